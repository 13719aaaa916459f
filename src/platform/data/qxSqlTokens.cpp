/*
 * Cuts a condition or order text into tokens in one left-to-right pass, each branch consuming a
 * whole token and leaving the index on the byte after it. Quotes are removed on the way and
 * operators reduced to one spelling, so a parser compares plain strings. Whether a minus or a
 * point starts a number depends on the token before it. Bytes that fit no branch raise an error
 * with their position. An End token closes the list.
 */
#include "qxSqlTokens.h"

#include <cctype>

#include "qxDataTypes.h"
#include "qxText.h"

namespace qx::data::detail {

std::string Excerpt(std::string_view s) {
    if (s.size() <= 200) return std::string(s);
    // s[200] can be read because the text is longer than 200 bytes. A three-byte character
    // starting at byte 199 makes s[200] a continuation byte, so n drops to 199 and the whole
    // character is left out.
    size_t n = 200;
    while (n > 0 && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80) --n;  // not inside a character
    return std::string(s.substr(0, n)) + "…";
}

// The kind test keeps the literal 'AND' from being taken for the keyword.
bool Token::IsWord(std::string_view w) const { return kind == Tok::Ident && text::SameText(text, w); }

namespace {
// Bytes from 0x80 up count as letters, so names in multi-byte UTF-8 characters pass. The parameter
// is unsigned because isalpha is undefined for negative values.
bool identStart(unsigned char c) { return std::isalpha(c) || c == '_' || c >= 0x80; }
bool identChar(unsigned char c) { return std::isalnum(c) || c == '_' || c == '$' || c >= 0x80; }
}  // namespace

std::vector<Token> Tokenize(std::string_view s, const std::string& err) {
    std::vector<Token> out;
    size_t i = 0;
    // Positions are reported from 1: a fault at offset 0 reads as position 1.
    auto fail = [&](size_t at) { throw EDataError(err + "（位置 " + std::to_string(at + 1) + "）"); };
    while (i < s.size()) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        if (std::isspace(c)) { ++i; continue; }
        Token t;
        t.pos = i;
        if (identStart(c) || c == '"' || c == '[') {
            // one or two parts: name or alias.name; each part plain or quoted
            std::string word;
            for (;;) {
                if (i < s.size() && (s[i] == '"' || s[i] == '[')) {
                    char close = s[i] == '"' ? '"' : ']';
                    size_t e = s.find(close, i + 1);
                    // An unclosed quote and an empty quoted name are both refused.
                    if (e == std::string_view::npos || e == i + 1) fail(i);
                    word.append(s.substr(i + 1, e - i - 1));
                    i = e + 1;
                } else if (i < s.size() && identStart(static_cast<unsigned char>(s[i]))) {
                    size_t b = i;
                    while (i < s.size() && identChar(static_cast<unsigned char>(s[i]))) ++i;
                    word.append(s.substr(b, i - b));
                } else {
                    fail(i);
                }
                // The point joins two parts only when a name follows at once; otherwise it stays
                // unread and is refused as the start of the next token.
                if (i < s.size() && s[i] == '.' && i + 1 < s.size() &&
                    (identStart(static_cast<unsigned char>(s[i + 1])) || s[i + 1] == '"')) {
                    word.push_back('.');
                    ++i;
                    continue;
                }
                break;
            }
            t.kind = Tok::Ident;
            t.text = std::move(word);
        } else if (std::isdigit(c) || ((c == '-' || c == '.') && i + 1 < s.size() &&
                                       (std::isdigit(static_cast<unsigned char>(s[i + 1])) || s[i + 1] == '.') &&
                                       (out.empty() || out.back().kind == Tok::Op ||
                                        out.back().kind == Tok::LParen || out.back().kind == Tok::Comma ||
                                        (out.back().kind == Tok::Ident && (out.back().IsWord("AND") ||
                                         out.back().IsWord("OR") || out.back().IsWord("NOT") ||
                                         out.back().IsWord("LIKE") || out.back().IsWord("BETWEEN")))))) {
            // A minus or point opens a number only where a value can stand: first, or after an
            // operator, "(", a comma or one of the listed keywords. "A = -5" gives the number -5,
            // while the minus in "A -5" fits no branch and is refused.
            size_t b = i++;
            while (i < s.size() && (std::isdigit(static_cast<unsigned char>(s[i])) || s[i] == '.')) ++i;
            if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
                ++i;
                if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
                while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) ++i;
            }
            t.kind = Tok::Number;
            t.text = std::string(s.substr(b, i - b));
        } else if (c == '\'') {
            std::string v;
            ++i;
            for (;;) {
                // Reports the opening quote, since the end of the text would not show which
                // literal is unclosed.
                if (i >= s.size()) fail(t.pos);
                if (s[i] == '\'') {
                    // A doubled quote stands for one: 'it''s' becomes it's.
                    if (i + 1 < s.size() && s[i + 1] == '\'') { v.push_back('\''); i += 2; continue; }
                    ++i;
                    break;
                }
                v.push_back(s[i++]);
            }
            t.kind = Tok::Text;
            t.text = std::move(v);
        } else if (c == '(') { t.kind = Tok::LParen; ++i; }
        else if (c == ')') { t.kind = Tok::RParen; ++i; }
        else if (c == ',') { t.kind = Tok::Comma; ++i; }
        else if (c == '=') {
            static const std::string eq = "=";
            t.kind = Tok::Op;
            t.text = eq;
            ++i;
        }
        else if (c == '<' || c == '>' || c == '!') {
            ++i;
            char second = (i < s.size() && (s[i] == '=' || (c == '<' && s[i] == '>'))) ? s[i++] : 0;
            if (c == '!' && second != '=') fail(t.pos);
            t.kind = Tok::Op;
            static const std::string ops[] = {"<", ">", "<>", "<=", ">="};
            // Both != and <> give "<>" (index 2); < and > alone give 0 and 1, <= and >= give 3 and
            // 4.
            int k = c == '!' || second == '>' ? 2 : second == 0 ? (c == '<' ? 0 : 1) : (c == '<' ? 3 : 4);
            t.text = ops[k];
        } else {
            fail(i);
        }
        out.push_back(std::move(t));
    }
    // The default kind is End. Parsers may thus look one token past any other token without a
    // bounds check.
    Token end;
    end.pos = s.size();
    out.push_back(end);
    return out;
}

}  // namespace qx::data::detail
