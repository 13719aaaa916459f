// The expression language of report texts and the restricted report script:
// handlers made of assignments, "if ... then" and FillBlankLines; nothing else.
#pragma once
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "qxReport.h"

namespace qx::report {

struct Node;
using NodePtr = std::shared_ptr<const Node>;

struct Node {
    enum Kind { Const, Name, Field, Call, Unary, Binary } Kind = Const;
    Value Constant;
    std::string Op;     // operator or function name (upper case) or variable name
    std::string A, B;   // Field: dataset and field alias
    std::vector<NodePtr> Args;
};

// What an expression reads while it is evaluated.
class EvalContext {
public:
    virtual ~EvalContext() = default;
    virtual Value FieldValue(const std::string& dataSet, const std::string& field) = 0;
    // Page, TotalPages, Line and script variables; false when unknown.
    virtual bool NameValue(const std::string& name, Value& v) = 0;
    // SUM over the rows of the data band in scope.
    virtual Value Sum(const NodePtr& arg) = 0;
};

NodePtr ParseExpression(const std::string& text);
Value Evaluate(const NodePtr& n, EvalContext& ctx);

struct Statement {
    enum Kind { Assign, If, Fill, Block } Kind = Assign;
    std::string Name;  // variable, or the band of Fill
    NodePtr Expr;      // value, condition, or reserve
    std::vector<std::shared_ptr<Statement>> Body;  // If: one; Block: many
};
using Handler = std::vector<std::shared_ptr<Statement>>;

// Handlers by name (case-insensitive keys in upper case); a bad script throws EReportFormat.
std::map<std::string, Handler> ParseScript(const std::string& script);

// The parts of a text: literal text and [expression] pieces.
struct TextPart {
    bool IsExpr = false;
    std::string Text;
    NodePtr Expr;
};
std::vector<TextPart> ParseText(const std::string& text);

std::string UpperAscii(std::string s);
// A name the script can write: a letter (any non-ASCII character counts as
// one) or "_", then letters, digits and "_".
bool IsScriptName(const std::string& name);

}  // namespace qx::report
