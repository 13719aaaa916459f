// What a BIFF8 formula can give, read from its tokens without computing it:
// the kinds of value (numbers, texts, other) and, where they come only from
// constants, which ones. Used to tell a result a file keeps with a formula from
// a placeholder the formula cannot give (a number kept for ="", an empty text
// kept for =C2*D2). Private to the .xls reader; plain values.
#pragma once
#include <cstddef>
#include <vector>

namespace qx::workbook::detail {

struct FormulaResults {
    // False when the tokens do not tell (a cell reference, a function whose
    // result is not known here, a token this reading does not follow): then
    // anything may come of the formula.
    bool known = false;
    // Any number, or only the constants listed.
    bool anyNumber = false;
    std::vector<double> numbers;
    // An empty text; a text that is not (or may not be) empty.
    bool emptyText = false, otherText = false;
    // A Boolean or an error value.
    bool other = false;

    bool MayGiveNumber(double v) const;
    bool MayGiveText(bool empty) const;
    // Whether the only value the formula can give is the empty text.
    bool OnlyEmptyText() const { return known && emptyText && !otherText && !anyNumber && numbers.empty() && !other; }
};

// The formula's tokens (rgce, BIFF8) as a FORMULA record holds them.
FormulaResults ReadFormulaResults(const unsigned char* rgce, size_t size);

}  // namespace qx::workbook::detail
