// UTF-8 <-> GBK (code page 936) conversion: the only place in the system that
// converts between the two. Inside the program every text is UTF-8; GBK appears
// only at edges with a fixed byte form (GB2312 XML, cipher input, pinyin tables).
// All functions are pure and safe across threads.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace qx::text {

// A character without a GBK form becomes '?' (the code page's default character).
std::string Utf8ToGbk(std::string_view utf8);
// Strict form: throws EConvertError naming the first character without a GBK form.
std::string Utf8ToGbkStrict(std::string_view utf8);
// XML form: a character without a GBK form becomes its numeric character
// reference "&#N;", which reads back as the character.
std::string Utf8ToGbkCharRefs(std::string_view utf8);
// Bytes that are not valid GBK become U+FFFD.
std::string GbkToUtf8(std::string_view gbk);

// UTF-7 (RFC 2152) as the C library writes it: only letters, digits, '(),-./:?
// and the space set are written directly; every other character goes into a
// Base64 run of UTF-16 units opened by "+" and always closed by "-".
// Invalid UTF-8 throws EConvertError.
std::string Utf8ToUtf7(std::string_view utf8);
// Throws EConvertError for what the C library takes as ill-formed: a byte
// outside the direct, optional direct and space sets (also '~' and '\\'), a run
// closed by "-" whose spare bits are not zero or fill a whole Base64 character,
// a lone surrogate. A run left open at the end is not checked.
std::string Utf7ToUtf8(std::string_view utf7);

// Code points of a UTF-8 text; invalid sequences become U+FFFD.
std::u32string Utf8ToUtf32(std::string_view utf8);
std::string Utf32ToUtf8(std::u32string_view text);
std::string CodePointToUtf8(char32_t cp);
// Well-formed UTF-8: no overlong forms, surrogates or code points above U+10FFFF.
bool IsValidUtf8(std::string_view text);

// The characters of the text that the GB2312 character set (the account sets'
// character set) cannot hold, each once, in order of appearance; empty when all fit.
std::string CharsOutsideGb2312(std::string_view utf8);

// Number of bytes the text takes in GBK (the length fixed-format fields count).
std::size_t GbkLength(std::string_view utf8);

// ASCII-only case helpers (the system compares names without regard to case).
std::string UpperAscii(std::string_view s);
std::string LowerAscii(std::string_view s);
bool SameText(std::string_view a, std::string_view b);
int CompareText(std::string_view a, std::string_view b);
std::string Trim(std::string_view s);  // blanks and control characters, like the class library
// The text's first `chars` characters and "…" when it is longer (a long text
// named in a message by its start).
std::string Excerpt(std::string_view utf8, std::size_t chars);

}  // namespace qx::text
