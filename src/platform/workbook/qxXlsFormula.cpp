#include "qxXlsFormula.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace qx::workbook::detail {

bool FormulaResults::MayGiveNumber(double v) const {
    return !known || anyNumber || std::find(numbers.begin(), numbers.end(), v) != numbers.end();
}

bool FormulaResults::MayGiveText(bool empty) const { return !known || otherText || (empty && emptyText); }

namespace {

// Built-in functions read here (their index in the format's function table).
constexpr unsigned kIf = 1, kChoose = 100;

FormulaResults Unknown() { return {}; }

FormulaResults Known() {
    FormulaResults r;
    r.known = true;
    return r;
}

FormulaResults AnyNumber() {
    FormulaResults r = Known();
    r.anyNumber = true;
    return r;
}

FormulaResults Union(FormulaResults a, const FormulaResults& b) {
    if (!a.known || !b.known) return Unknown();
    a.anyNumber = a.anyNumber || b.anyNumber;
    a.numbers.insert(a.numbers.end(), b.numbers.begin(), b.numbers.end());
    a.emptyText = a.emptyText || b.emptyText;
    a.otherText = a.otherText || b.otherText;
    a.other = a.other || b.other;
    return a;
}

// The tokens, followed on a stack of what each operand may be.
class FormulaTokens {
public:
    FormulaTokens(const unsigned char* p, size_t n) : p_(p), end_(p + n) {}

    FormulaResults Read() {
        while (p_ < end_) {
            if (!Token()) return Unknown();
        }
        return stack_.size() == 1 ? stack_.back() : Unknown();
    }

private:
    bool Take(size_t n) {
        if (static_cast<size_t>(end_ - p_) < n) return false;
        p_ += n;
        return true;
    }
    bool Pop(size_t n, std::vector<FormulaResults>* into = nullptr) {
        if (stack_.size() < n) return false;
        if (into) into->assign(stack_.end() - static_cast<std::ptrdiff_t>(n), stack_.end());
        stack_.resize(stack_.size() - n);
        return true;
    }
    bool Push(FormulaResults r) {
        stack_.push_back(std::move(r));
        return true;
    }
    bool Operator(size_t operands, FormulaResults result) { return Pop(operands) && Push(std::move(result)); }

    // One token; false where the reading stops (then nothing is known).
    bool Token() {
        const unsigned ptg = *p_++;
        if (ptg >= 0x20) return Operand(ptg);
        switch (ptg) {
            case 0x03: case 0x04: case 0x05: case 0x06: case 0x07:  // + - * / ^
            case 0x13: case 0x14:                                    // unary minus, percent
                return Operator(ptg >= 0x13 ? 1 : 2, AnyNumber());
            case 0x08: {  // &
                FormulaResults r = Known();
                r.emptyText = r.otherText = true;
                return Operator(2, r);
            }
            case 0x09: case 0x0A: case 0x0B: case 0x0C: case 0x0D: case 0x0E: {  // comparisons
                FormulaResults r = Known();
                r.other = true;
                return Operator(2, r);
            }
            case 0x12:  // unary plus
            case 0x15:  // parentheses
                return !stack_.empty();
            case 0x16: {  // a missing argument counts as 0
                FormulaResults r = Known();
                r.numbers.push_back(0);
                return Push(r);
            }
            case 0x17: {  // a text constant
                if (end_ - p_ < 2) return false;
                const size_t chars = p_[0];
                const bool wide = (p_[1] & 1) != 0;
                if (!Take(2) || !Take(chars * (wide ? 2 : 1))) return false;
                FormulaResults r = Known();
                (chars == 0 ? r.emptyText : r.otherText) = true;
                return Push(r);
            }
            case 0x19:
                return Attribute();
            case 0x1C: case 0x1D: {  // an error, a Boolean
                if (!Take(1)) return false;
                FormulaResults r = Known();
                r.other = true;
                return Push(r);
            }
            case 0x1E: {  // a whole number
                if (end_ - p_ < 2) return false;
                const double v = p_[0] | (p_[1] << 8);
                p_ += 2;
                FormulaResults r = Known();
                r.numbers.push_back(v);
                return Push(r);
            }
            case 0x1F: {  // a number
                if (end_ - p_ < 8) return false;
                double v;
                uint64_t bits = 0;
                for (int i = 7; i >= 0; --i) bits = (bits << 8) | p_[i];
                std::memcpy(&v, &bits, 8);
                p_ += 8;
                FormulaResults r = Known();
                r.numbers.push_back(v);
                return Push(r);
            }
            default:
                return false;  // shared and table formulas, ranges, extended tokens
        }
    }

    // tAttr: IF's and CHOOSE's jumps and spaces leave the stack as it is; a
    // SUM of one argument gives a number.
    bool Attribute() {
        if (end_ - p_ < 3) return false;
        const unsigned kind = p_[0], data = p_[1] | (p_[2] << 8);
        p_ += 3;
        if (kind & 0x04) return Take(2 * (static_cast<size_t>(data) + 1));  // CHOOSE's jump table
        if (kind & 0x10) return Operator(1, AnyNumber());
        return true;
    }

    // Operand and function tokens of any class (reference, value, array).
    bool Operand(unsigned ptg) {
        switch ((ptg & 0x1F) | 0x20) {
            case 0x22: {  // a function of a variable number of arguments
                if (end_ - p_ < 3) return false;
                const size_t args = p_[0] & 0x7F;
                const unsigned fn = (p_[1] | (p_[2] << 8)) & 0x7FFF;
                p_ += 3;
                std::vector<FormulaResults> a;
                if (!Pop(args, &a)) return false;
                if (fn == kIf && (args == 2 || args == 3)) {
                    FormulaResults no = Known();
                    no.other = true;  // FALSE without a third argument
                    return Push(Union(a[1], args == 3 ? a[2] : no));
                }
                if (fn == kChoose && args >= 2) {
                    FormulaResults r = a[1];
                    for (size_t i = 2; i < args; ++i) r = Union(r, a[i]);
                    return Push(r);
                }
                return Push(Unknown());
            }
            case 0x23: case 0x24: case 0x2A: case 0x2C:  // name, cell, deleted cell, relative cell
                return Take(4) && Push(Unknown());
            case 0x25: case 0x2B: case 0x2D:  // areas
                return Take(8) && Push(Unknown());
            case 0x39: case 0x3A: case 0x3C:  // external name, cells of another sheet
                return Take(6) && Push(Unknown());
            case 0x3B: case 0x3D:  // areas of another sheet
                return Take(10) && Push(Unknown());
            default:
                return false;  // arrays, fixed-argument functions, sub-expressions
        }
    }

    const unsigned char* p_;
    const unsigned char* end_;
    std::vector<FormulaResults> stack_;
};

}  // namespace

FormulaResults ReadFormulaResults(const unsigned char* rgce, size_t size) { return FormulaTokens(rgce, size).Read(); }

}  // namespace qx::workbook::detail
