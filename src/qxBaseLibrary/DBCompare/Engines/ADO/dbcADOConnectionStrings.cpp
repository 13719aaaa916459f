/*
 * Builds connection strings from separate settings, leaving out those that are empty or zero.
 * Values pass through ConnectionStringValue, so a semicolon or brace inside one can't end its
 * keyword early.
 */
#include "dbcADOConnectionStrings.h"

#include "dbcDBOptions.h"

namespace qx::dbc {

namespace {

// Blanks at either end need braces as well, because they could be lost around a bare value.
bool NeedsBraces(const std::string& v) {
    if (v.empty()) return false;
    if (v.front() == ' ' || v.back() == ' ') return true;
    return v.find_first_of(";={}\"") != std::string::npos;
}

}  // namespace

std::string ConnectionStringValue(const std::string& value) {
    if (!NeedsBraces(value)) return value;
    // A closing brace inside the value is doubled so that it doesn't end the value: "a}b" becomes
    // "{a}}b}".
    std::string r = "{";
    for (char c : value) {
        r += c;
        if (c == '}') r += '}';
    }
    return r + "}";
}

std::string ConnectionStringKeyword(const std::string& key, const std::string& value) {
    return key + ConnectionStringValue(value) + ";";
}

std::string OLEDBUserAndPassword(const TOLEDBLogin& l) {
    std::string r;
    if (!l.User.empty()) r += ConnectionStringKeyword("User ID=", l.User);
    if (!l.Password.empty())
        r += l.MaskPassword ? std::string("Password=*******;") : ConnectionStringKeyword("Password=", l.Password);
    return r;
}

std::string ODBCServerConnectionString(const std::string& driver, const TConnectionOptions& o,
                                       const std::string& driverSettings) {
    const auto kw = ConnectionStringKeyword;
    std::string r = "DRIVER={" + driver + "};";
    r += kw("SERVER=", o.HostName.empty() ? std::string("localhost") : o.HostName);
    if (o.Port != 0) r += "PORT=" + std::to_string(o.Port) + ";";
    if (!o.DatabaseName.empty()) r += kw("DATABASE=", o.DatabaseName);
    if (!o.UserName.empty()) r += kw("UID=", o.UserName);
    if (!o.Password.empty()) r += kw("PWD=", o.Password);
    // The settings are appended unchanged, so they must already be complete "key=value;" pairs.
    return r + driverSettings;
}

}  // namespace qx::dbc
