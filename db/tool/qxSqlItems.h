// What the database build tools read of SQL text: a text without the blanks
// around it, and the items of a list.
#pragma once
#include <cctype>
#include <string>
#include <string_view>
#include <vector>

namespace qx::dbtool {

inline std::string Trim(std::string_view s) {
    size_t b = 0, e = s.size();
    while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
    while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) --e;
    return std::string(s.substr(b, e - b));
}

// The items of a list, split at the commas outside parentheses and quotes; an
// empty list has none.
inline std::vector<std::string> Items(std::string_view list) {
    std::vector<std::string> out;
    std::string cur;
    int depth = 0;
    for (size_t i = 0; i < list.size(); ++i) {
        const char c = list[i];
        if (c == '\'') {
            const size_t end = list.find('\'', i + 1);
            cur += list.substr(i, end == std::string_view::npos ? std::string_view::npos : end - i + 1);
            if (end == std::string_view::npos) break;
            i = end;
            continue;
        }
        if (c == '(') ++depth;
        if (c == ')') --depth;
        if (c == ',' && depth == 0) {
            out.push_back(Trim(cur));
            cur.clear();
        } else {
            cur += c;
        }
    }
    if (!Trim(cur).empty() || !out.empty()) out.push_back(Trim(cur));
    return out;
}

}  // namespace qx::dbtool
