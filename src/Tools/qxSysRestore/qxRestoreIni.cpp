/*
 * Turns INI text into a list of sections with their entries, and answers lookups by walking that
 * list in file order. Parse first checks the bytes of the whole text, then reads it line by line
 * even when that check failed; Load only fetches the bytes for it. Repeated sections stay separate
 * in the list and are joined by the lookups.
 */
#include "qxRestoreIni.h"

#include <fstream>
#include <sstream>

#include "qxConnectionString.h"

namespace qx {

namespace {

// Length of the UTF-8 sequence at s[i], 0 when it is malformed.
size_t Utf8Length(std::string_view s, size_t i) {
    const auto b = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char c = b(i);
    if (c < 0x80) return 1;
    size_t n;
    unsigned min;
    unsigned cp;
    // min is the smallest code point that needs n bytes. It rejects overlong forms: C0 80 decodes
    // to 0, below 0x80, so line ends or NULs cannot hide in a longer spelling.
    if ((c & 0xE0) == 0xC0) n = 2, min = 0x80, cp = c & 0x1F;
    else if ((c & 0xF0) == 0xE0) n = 3, min = 0x800, cp = c & 0x0F;
    else if ((c & 0xF8) == 0xF0) n = 4, min = 0x10000, cp = c & 0x07;
    else return 0;
    if (i + n > s.size()) return 0;
    for (size_t k = 1; k < n; ++k) {
        if ((b(i + k) & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (b(i + k) & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    return n;
}

}  // namespace

bool SameAsciiText(std::string_view a, std::string_view b) { return data::ConnectionString::SameKey(a, b); }

std::string TrimText(std::string_view s) { return data::ConnectionString::Trim(s); }

TqxIniFile TqxIniFile::Parse(std::string_view text) {
    TqxIniFile ini;
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    for (size_t i = 0; i < text.size();) {
        if (text[i] == '\0') {
            ini.problem_ = "含有空字符";
            break;
        }
        const size_t n = Utf8Length(text, i);
        if (n == 0) {
            ini.problem_ = "不是UTF-8编码的文本";
            break;
        }
        i += n;
    }
    size_t lineNo = 0;
    // With "<=" a last line without a newline is still read; text that ends in one yields an extra
    // empty line, which is skipped below.
    for (size_t b = 0; b <= text.size();) {
        size_t e = text.find('\n', b);
        if (e == std::string_view::npos) e = text.size();
        ++lineNo;
        const std::string line = TrimText(text.substr(b, e - b));
        b = e + 1;
        if (line.empty() || line[0] == ';' || line[0] == '#') continue;
        // The size test leaves "[]" to the key check, which reports it as a problem instead of
        // opening a nameless section.
        if (line.front() == '[' && line.back() == ']' && line.size() > 2) {
            ini.sections_.push_back({TrimText(std::string_view(line).substr(1, line.size() - 2)), {}});
            continue;
        }
        const size_t eq = line.find('=');
        std::string key = eq == std::string::npos ? std::string() : TrimText(std::string_view(line).substr(0, eq));
        if (key.empty() || ini.sections_.empty()) {
            // Only the first problem is kept, so an encoding problem found above is not replaced
            // by a later line's.
            if (ini.problem_.empty()) ini.problem_ = "第" + std::to_string(lineNo) + "行不是节、键或注释";
            continue;
        }
        // The first "=" divides the line: "a=b=c" gives key "a" and value "b=c".
        ini.sections_.back().entries.emplace_back(std::move(key), TrimText(std::string_view(line).substr(eq + 1)));
    }
    return ini;
}

TqxIniFile TqxIniFile::Load(const std::filesystem::path& file) {
    std::ifstream f(file, std::ios::binary);
    if (!f) {
        TqxIniFile ini;
        ini.problem_ = "不能读取";
        return ini;
    }
    std::ostringstream s;
    s << f.rdbuf();
    return Parse(s.str());
}

std::string TqxIniFile::ReadString(std::string_view section, std::string_view key, std::string_view def) const {
    for (const auto& s : sections_) {
        if (!SameAsciiText(s.name, section)) continue;
        // The first match in file order wins, also across repeated sections. A key written as "k="
        // returns its empty value, not def.
        for (const auto& [k, v] : s.entries)
            if (SameAsciiText(k, key)) return v;
    }
    return std::string(def);
}

TqxIniFile::Entries TqxIniFile::Section(std::string_view section) const {
    Entries out;
    for (const auto& s : sections_)
        if (SameAsciiText(s.name, section)) out.insert(out.end(), s.entries.begin(), s.entries.end());
    return out;
}

bool TqxIniFile::HasSection(std::string_view section) const {
    for (const auto& s : sections_)
        if (SameAsciiText(s.name, section)) return true;
    return false;
}

}  // namespace qx
