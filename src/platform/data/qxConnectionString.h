// The connection string of a connection definition:
// "Driver?Server=..;Database=..;UserID=..;Password=..;Name=Value;..".
// Header-only, standard library only, so programs that must not load the
// database client can read and rewrite definitions too.
#pragma once
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qx::data {

// The parts of a connection string. Keys compare without regard to case; parts
// other than the four known ones are kept in order in `extra`.
struct ConnectionString {
    std::string driver;
    std::string server, database, userId, password;
    std::vector<std::pair<std::string, std::string>> extra;

    static ConnectionString Parse(std::string_view text) {
        ConnectionString cs;
        std::string_view rest = text;
        size_t q = text.find('?');
        if (q != std::string_view::npos) {
            cs.driver = Trim(text.substr(0, q));
            rest = text.substr(q + 1);
        }
        size_t b = 0;
        while (b <= rest.size()) {
            size_t e = rest.find(';', b);
            std::string_view part = rest.substr(b, e == std::string_view::npos ? std::string_view::npos : e - b);
            size_t eq = part.find('=');
            if (eq != std::string_view::npos) {
                std::string key = Trim(part.substr(0, eq));
                std::string value(part.substr(eq + 1));
                if (SameKey(key, "Server")) cs.server = value;
                else if (SameKey(key, "Database")) cs.database = value;
                else if (SameKey(key, "UserID")) cs.userId = value;
                else if (SameKey(key, "Password")) cs.password = value;
                else if (!key.empty()) cs.extra.emplace_back(key, value);
            }
            if (e == std::string_view::npos) break;
            b = e + 1;
        }
        return cs;
    }

    // driver "?" then "Server=", "Database=", "UserID=", "Password=" parts that are
    // not empty, each closed by ";", then the extra parts the same way.
    std::string Build() const {
        std::string s = driver + "?";
        auto part = [&](std::string_view key, const std::string& v) {
            if (!v.empty()) s.append(key).append("=").append(v).append(";");
        };
        part("Server", server);
        part("Database", database);
        part("UserID", userId);
        part("Password", password);
        for (const auto& [k, v] : extra) part(k, v);
        return s;
    }

    // The database name for the Firebird layer: "server:database" or the path.
    std::string FbDatabase() const { return server.empty() ? database : server + ":" + database; }

    // The text rules of the parser: blanks and control characters trimmed, names
    // compared without regard to ASCII case.
    static std::string Trim(std::string_view s) {
        size_t b = 0, e = s.size();
        while (b < e && static_cast<unsigned char>(s[b]) <= ' ') ++b;
        while (e > b && static_cast<unsigned char>(s[e - 1]) <= ' ') --e;
        return std::string(s.substr(b, e - b));
    }
    static bool SameKey(std::string_view a, std::string_view b) {
        if (a.size() != b.size()) return false;
        for (size_t i = 0; i < a.size(); ++i) {
            char x = a[i], y = b[i];
            if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 32);
            if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 32);
            if (x != y) return false;
        }
        return true;
    }
};

}  // namespace qx::data
