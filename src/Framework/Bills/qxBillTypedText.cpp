/*
 * Turns typed text into the value to store and tells whether an editor's text still matches a
 * stored value; both trim the text first, so surrounding blanks neither fail a number nor count as
 * a change.
 */
#include "qxBillTypedText.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <optional>

#include "qxClientUtils.h"
#include "qxDateTime.h"
#include "qxException.h"
#include "qxFormat.h"
#include "qxText.h"

namespace qx {

Variant ReadTypedText(TqxTypedKind AKind, const std::string& AText, const std::string& ANoId) {
    const std::string t = text::Trim(AText);
    if (t.empty()) return Variant::Null();
    switch (AKind) {
        case TqxTypedKind::Text: break;
        case TqxTypedKind::Number:
            if (!TryStrToFloat(t)) throw Exception("“" + t + "”不是有效的数字！");
            break;
        case TqxTypedKind::Date: {
            const bool digits = t.size() == 10 && t[4] == '-' && t[7] == '-' &&
                                std::all_of(t.begin(), t.end(), [](char ch) { return ch == '-' || std::isdigit(static_cast<unsigned char>(ch)); });
            if (!digits) throw Exception("“" + t + "”不是有效的日期！");
            const int y = std::stoi(t.substr(0, 4)), m = std::stoi(t.substr(5, 2)), d = std::stoi(t.substr(8, 2));
            // A month of 13 has the right shape and gets this far, so EncodeDate's exception is
            // turned into the same refusal the shape check gives.
            try {
                return Variant(EncodeDate(y, m, d));
            } catch (const std::exception&) {
                throw Exception("“" + t + "”不是有效的日期！");
            }
        }
        case TqxTypedKind::Id: {
            char* end = nullptr;
            errno = 0;
            const long long id = std::strtoll(t.c_str(), &end, 10);
            // The whole text must be consumed: "12a" stops at the "a" and is refused, and errno
            // catches a number too large for the type.
            if (errno != 0 || !end || *end != 0) throw Exception(FormatF(ANoId, {Variant(t)}));
            return Variant(int64_t(id));
        }
    }
    return Variant(t);
}

bool HoldsHeaderValue(const Variant& stored, const Variant& typed) {
    const std::string text = typed.IsEmptyOrNull() ? std::string() : text::Trim(typed.AsString());
    if (stored.IsEmptyOrNull()) return text.empty();
    if (stored.IsNumeric()) {
        // Compared as numbers, so a stored 1234.5 matches "1,234.50"; text that is no number never
        // matches.
        std::string plain = text;
        std::erase(plain, ',');  // the digit grouping the editor shows
        const std::optional<double> n = TryStrToFloat(plain);
        return n && std::abs(*n - stored.AsDouble()) < 1e-9;
    }
    return text == text::Trim(stored.AsString());
}

}  // namespace qx
