// Tokenizer shared by filter expressions and the where builder's restricted
// texts: identifiers (optionally alias.name, or "quoted"), numbers, 'texts'
// with doubled quotes, comparison operators, parentheses and commas.
#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace qx::data::detail {

enum class Tok { Ident, Number, Text, Op, LParen, RParen, Comma, End };

struct Token {
    Tok kind = Tok::End;
    std::string text;  // identifier as written, number text, unquoted text, operator
    size_t pos = 0;
    bool IsWord(std::string_view upperWord) const;  // identifier equal to a keyword, case ignored
};

// Bounds of a client's condition text, checked before it is parsed: a longer text
// or a deeper nesting (parentheses, NOT, functions) is refused with an error.
inline constexpr size_t kMaxConditionLength = 65536;  // bytes
inline constexpr int kMaxConditionDepth = 100;

// The text as an error message quotes it: at most 200 bytes, cut before a character.
std::string Excerpt(std::string_view s);

// Throws EDataError with the given message prefix on an unknown character or an
// unterminated text.
std::vector<Token> Tokenize(std::string_view s, const std::string& errorPrefix);

}  // namespace qx::data::detail
