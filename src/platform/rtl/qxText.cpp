/*
 * Converts text between UTF-8, GBK, UTF-7 and UTF-32, and offers ASCII-only case, compare and trim
 * helpers. GBK goes through iconv one character at a time, so that a bad or unmappable one can be
 * handled by itself; UTF-7 carries shift state and is converted as a whole. The UTF-32 functions
 * are hand-written and feed the GBK encoder and the GB2312 check. The iconv descriptors are kept
 * per thread and reused, so each conversion resets its descriptor before use.
 */
#include "qxText.h"

#include <iconv.h>

#include <cerrno>
#include <algorithm>

#include "qxException.h"

namespace qx::text {
namespace {

// iconv descriptors are not thread-safe; each thread keeps its own pair.
struct Converter {
    // Owned: closed once by the destructor, which is why copying is disabled.
    iconv_t cd;
    Converter(const char* to, const char* from) : cd(iconv_open(to, from)) {
        if (cd == reinterpret_cast<iconv_t>(-1))
            throw Exception(std::string("无法建立字符集转换: ") + from + " -> " + to);
    }
    ~Converter() { iconv_close(cd); }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;
};

// Opened at the thread's first call and closed when the thread ends. If opening throws, the next
// call tries again.
Converter& toGbk() {
    thread_local Converter c("CP936", "UTF-8");
    return c;
}
Converter& fromGbk() {
    thread_local Converter c("UTF-8", "CP936");
    return c;
}

Converter& toUtf7() {
    thread_local Converter c("UTF-7", "UTF-8");
    return c;
}
Converter& fromUtf7() {
    thread_local Converter c("UTF-8", "UTF-7");
    return c;
}

// The whole input through a stateful converter, the shift back to the initial
// state included; EConvertError(refusal) when iconv refuses or the input stops
// inside a character.
std::string convertWhole(Converter& c, std::string_view input, const char* refusal) {
    std::string out(input.size() * 4 + 16, '\0');
    // Clears shift state left by an earlier call on this thread, which may have ended in an
    // exception midway.
    iconv(c.cd, nullptr, nullptr, nullptr, nullptr);
    char* in = const_cast<char*>(input.data());
    size_t inLeft = input.size();
    size_t done = 0;
    for (bool flushing = false;;) {
        // Recomputed each round, because a resize may have moved the buffer.
        char* o = out.data() + done;
        size_t oLeft = out.size() - done;
        // The flushing call has no input and only writes what ends a shifted run. Without it,
        // UTF-7 text ending in Chinese could lack its closing sequence.
        const size_t r = flushing ? iconv(c.cd, nullptr, nullptr, &o, &oLeft) : iconv(c.cd, &in, &inLeft, &o, &oLeft);
        done = out.size() - oLeft;
        if (r == static_cast<size_t>(-1)) {
            if (errno != E2BIG) throw EConvertError(refusal);
            // Output was full. iconv has moved in and inLeft past what it converted, so the next
            // round goes on from there and nothing is written twice.
            out.resize(out.size() * 2);
            continue;
        }
        if (flushing) break;
        flushing = true;
    }
    out.resize(done);
    return out;
}

// What encodeGbk does with a character GBK lacks: put '?', throw EConvertError naming it, or write
// a decimal reference such as "&#128512;" for U+1F600.
enum class Unmappable { Question, Throw, CharRef };

// Converts one UTF-8 code point at a time so that unmappable characters can be
// replaced or reported without losing the position.
std::string encodeGbk(std::string_view utf8, Unmappable mode) {
    std::string out;
    out.reserve(utf8.size());
    iconv_t cd = toGbk().cd;
    // Malformed bytes arrive here as U+FFFD and then go through the same conversion as other
    // characters.
    std::u32string cps = Utf8ToUtf32(utf8);
    for (char32_t cp : cps) {
        // ASCII is the same byte in GBK, so it skips iconv.
        if (cp < 0x80) {
            out.push_back(static_cast<char>(cp));
            continue;
        }
        std::string one = CodePointToUtf8(cp);
        char buf[8];
        char* in = one.data();
        size_t inLeft = one.size();
        char* o = buf;
        size_t oLeft = sizeof buf;
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        size_t r = iconv(cd, &in, &inLeft, &o, &oLeft);
        if (r == static_cast<size_t>(-1) || inLeft != 0) {
            if (mode == Unmappable::Throw) throw EConvertError("字符 \"" + one + "\" 无法转换为GBK编码");
            if (mode == Unmappable::CharRef)
                out.append("&#").append(std::to_string(static_cast<uint32_t>(cp))).append(";");
            else
                out.push_back('?');
        } else {
            out.append(buf, o - buf);
        }
    }
    return out;
}

}  // namespace

std::string Utf8ToGbk(std::string_view utf8) { return encodeGbk(utf8, Unmappable::Question); }
std::string Utf8ToGbkStrict(std::string_view utf8) { return encodeGbk(utf8, Unmappable::Throw); }
std::string Utf8ToGbkCharRefs(std::string_view utf8) { return encodeGbk(utf8, Unmappable::CharRef); }

// Does not throw on bad bytes: what cannot be converted becomes U+FFFD and reading goes on. At
// most two bytes are handed to iconv at a time, the longest a GBK character can be.
std::string GbkToUtf8(std::string_view gbk) {
    std::string out;
    out.reserve(gbk.size() * 3 / 2 + 4);
    iconv_t cd = fromGbk().cd;
    std::size_t i = 0;
    while (i < gbk.size()) {
        unsigned char b = static_cast<unsigned char>(gbk[i]);
        if (b < 0x80) {
            out.push_back(static_cast<char>(b));
            ++i;
            continue;
        }
        std::size_t n = (i + 1 < gbk.size()) ? 2 : 1;
        char in2[2] = {gbk[i], n == 2 ? gbk[i + 1] : '\0'};
        char* in = in2;
        size_t inLeft = n;
        char buf[8];
        char* o = buf;
        size_t oLeft = sizeof buf;
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        size_t r = iconv(cd, &in, &inLeft, &o, &oLeft);
        // Failure counts only if nothing was written. When the first byte converts alone and the
        // second is refused, iconv also returns -1, but buf then holds a character to keep.
        if (r == static_cast<size_t>(-1) && o == buf) {
            out += "\xEF\xBF\xBD";
            ++i;  // skip the lead byte only; the next byte may start a character
        } else {
            out.append(buf, o - buf);
            // Advances by the bytes iconv consumed, so an unused second byte is looked at again as
            // the start of the next character.
            i += n - inLeft;
        }
    }
    return out;
}

std::string Utf8ToUtf7(std::string_view utf8) { return convertWhole(toUtf7(), utf8, "文本不是有效的UTF-8编码"); }
std::string Utf7ToUtf8(std::string_view utf7) { return convertWhole(fromUtf7(), utf7, "文本不是有效的UTF-7编码"); }

// Lenient decoder: the lead byte gives the length and the continuation bytes add six bits each. E4
// B8 AD gives 4, then 0x138, then 0x4E2D. It checks only the bit patterns; the exact ranges are
// tested by IsValidUtf8.
std::u32string Utf8ToUtf32(std::string_view s) {
    std::u32string out;
    out.reserve(s.size());
    std::size_t i = 0;
    while (i < s.size()) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        char32_t cp;
        int extra;
        if (c < 0x80) { cp = c; extra = 0; }
        else if ((c & 0xE0) == 0xC0) { cp = c & 0x1F; extra = 1; }
        else if ((c & 0xF0) == 0xE0) { cp = c & 0x0F; extra = 2; }
        else if ((c & 0xF8) == 0xF0) { cp = c & 0x07; extra = 3; }
        else { out.push_back(0xFFFD); ++i; continue; }
        // Too few bytes left. Only the lead byte is skipped, so a final E4 B8 gives two U+FFFD,
        // one for each byte.
        if (i + extra >= s.size()) { out.push_back(0xFFFD); ++i; continue; }
        bool ok = true;
        for (int k = 1; k <= extra; ++k) {
            unsigned char d = static_cast<unsigned char>(s[i + k]);
            if ((d & 0xC0) != 0x80) { ok = false; break; }
            cp = (cp << 6) | (d & 0x3F);
        }
        // Again only the lead byte is skipped: the byte that broke the sequence may itself start a
        // character and must not be lost.
        if (!ok) { out.push_back(0xFFFD); ++i; continue; }
        out.push_back(cp);
        i += extra + 1;
    }
    return out;
}

// Chooses the length by the size of cp and spreads its bits, six to each trailing byte. U+4E2D
// takes three bytes: E4 B8 AD.
std::string CodePointToUtf8(char32_t cp) {
    std::string o;
    if (cp < 0x80) {
        o.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        o.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        o.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        o.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        o.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        o.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        o.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        o.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        o.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        o.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
    return o;
}

// Strict check by lead byte. The special second-byte ranges rule out overlong forms (after E0 and
// F0), surrogates (after ED) and values above U+10FFFF (after F4); C0 and C1 could only begin
// overlong forms and are refused outright. Empty text is valid.
bool IsValidUtf8(std::string_view s) {
    std::size_t i = 0;
    const std::size_t n = s.size();
    auto at = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    while (i < n) {
        unsigned char c = at(i);
        if (c < 0x80) { ++i; continue; }
        int extra;
        unsigned char lo = 0x80, hi = 0xBF;  // range of the second byte
        if (c >= 0xC2 && c <= 0xDF) extra = 1;
        else if (c == 0xE0) { extra = 2; lo = 0xA0; }
        else if (c == 0xED) { extra = 2; hi = 0x9F; }  // no surrogates
        else if (c >= 0xE1 && c <= 0xEF) extra = 2;
        else if (c == 0xF0) { extra = 3; lo = 0x90; }
        else if (c >= 0xF1 && c <= 0xF3) extra = 3;
        else if (c == 0xF4) { extra = 3; hi = 0x8F; }
        else return false;
        // The character needs extra + 1 bytes, so having only extra left means it is cut off.
        if (n - i <= static_cast<std::size_t>(extra)) return false;
        if (at(i + 1) < lo || at(i + 1) > hi) return false;
        for (int k = 2; k <= extra; ++k)
            if ((at(i + k) & 0xC0) != 0x80) return false;
        i += extra + 1;
    }
    return true;
}

std::string Utf32ToUtf8(std::u32string_view text) {
    std::string o;
    o.reserve(text.size());
    for (char32_t c : text) o += CodePointToUtf8(c);
    return o;
}

// Bytes the text takes in GBK, with an unmappable character counted as the one byte of its '?':
// "中A" gives 3.
std::size_t GbkLength(std::string_view utf8) { return Utf8ToGbk(utf8).size(); }

// Answers each character outside once, in order of first appearance; an empty answer means the
// text fits.
std::string CharsOutsideGb2312(std::string_view utf8) {
    std::u32string outside;
    for (char32_t cp : Utf8ToUtf32(utf8)) {
        if (cp < 0x80 || outside.find(cp) != std::u32string::npos) continue;
        // GB2312 is the part of GBK with both bytes from 0xA1 up, its rows 0xAA-0xAF and
        // those above 0xF7 left empty.
        const std::string g = Utf8ToGbk(CodePointToUtf8(cp));
        // An unmappable character comes back as the single byte '?', so its lead is 0 and it fails
        // the range test. 中 is D6 D0 and passes.
        const auto lead = g.size() == 2 ? static_cast<unsigned char>(g[0]) : 0;
        const auto trail = g.size() == 2 ? static_cast<unsigned char>(g[1]) : 0;
        const bool fits = lead >= 0xA1 && lead <= 0xF7 && !(lead >= 0xAA && lead <= 0xAF) && trail >= 0xA1 && trail <= 0xFE;
        // U+FFFD is reported whatever its GBK form, so malformed input does not pass as fitting.
        if (!fits || cp == 0xFFFD) outside.push_back(cp);
    }
    return Utf32ToUtf8(outside);
}

// Bytes from 0x80 up are left alone, so multi-byte UTF-8 characters come through whole.
std::string UpperAscii(std::string_view s) {
    std::string r(s);
    for (char& c : r)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    return r;
}
std::string LowerAscii(std::string_view s) {
    std::string r(s);
    for (char& c : r)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    return r;
}
// Orders by bytes after folding a-z to capitals, so '_' (0x5F) sorts after letters: "a_" comes
// after "ab". When one text begins the other, the shorter comes first.
int CompareText(std::string_view a, std::string_view b) {
    std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
        if (x >= 'a' && x <= 'z') x -= 32;
        if (y >= 'a' && y <= 'z') y -= 32;
        if (x != y) return x < y ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}
bool SameText(std::string_view a, std::string_view b) {
    // Different lengths cannot match, because folding keeps the length; the comparison is then
    // skipped.
    return a.size() == b.size() && CompareText(a, b) == 0;
}
// Strips bytes up to the space, control characters included. The unsigned casts matter: where char
// is signed, UTF-8 bytes would be negative and be trimmed too.
std::string Trim(std::string_view s) {
    std::size_t b = 0, e = s.size();
    while (b < e && static_cast<unsigned char>(s[b]) <= ' ') ++b;
    while (e > b && static_cast<unsigned char>(s[e - 1]) <= ' ') --e;
    return std::string(s.substr(b, e - b));
}

// Counts characters by bytes that are not continuation bytes and cuts just before the first one
// too many, so no character is split. "你好吗" with chars 2 is cut at byte 6, giving "你好…"; the
// ellipsis comes on top of the limit. Text within the limit is returned unchanged.
std::string Excerpt(std::string_view utf8, std::size_t chars) {
    std::size_t seen = 0;
    for (std::size_t i = 0; i < utf8.size(); ++i)
        if ((static_cast<unsigned char>(utf8[i]) & 0xC0) != 0x80 && ++seen > chars)
            return std::string(utf8.substr(0, i)) + "…";
    return std::string(utf8);
}

}  // namespace qx::text
