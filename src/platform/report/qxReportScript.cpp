/*
 * Turns the expressions and event scripts of a template into trees, and computes the expression
 * trees. A Lexer keeps one token of lookahead over the source text; Parser reads one expression
 * from it by recursive descent, and ScriptParser reads procedures and statements, starting a new
 * Parser on the same Lexer for each expression. ParseText cuts an object's text into literal and
 * expression parts. Evaluate walks a finished tree and asks an EvalContext for field values, names
 * and sums. Source that does not parse raises EReportFormat, while unknown names and functions are
 * found only on evaluation. Statements are built here but not run.
 */
#include "qxReportScript.h"

#include <cmath>

#include "qxDateTime.h"
#include "qxFormat.h"

namespace qx::report {

// Changes only a to z, so the bytes of Chinese names in UTF-8 stay intact. Keywords, function
// names and procedure names are compared in this form.
std::string UpperAscii(std::string s) {
    for (auto& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return s;
}

namespace {

// Bounds of what a template may hold: nesting (parentheses, calls, NOT, minus
// signs, nested statements), the nodes of one expression, the text of one.
constexpr int kMaxNesting = 64;
// The nesting bound does not catch flat chains: 1+1+1+... adds no nesting but builds a tree that
// leans left one level per operator, and Evaluate recurses down it. This count keeps that depth
// finite.
constexpr int kMaxExpressionNodes = 2000;
// Counted in bytes, so a Chinese character in UTF-8 uses up three.
constexpr size_t kMaxExpressionLength = 4000;

// Str is text in single quotes, a string constant. QStr is text in double quotes, which the parser
// accepts only as a field name after a dot. A default token is End, so the lexer reports the end
// of the text by returning one unfilled.
struct Token {
    enum Kind { End, Ident, Number, Str, QStr, Op } Kind = End;
    std::string Text;
    double Num = 0;
};

// Bytes from 0x80 up count as letters, which lets Chinese names in UTF-8 be identifiers.
// Full-width punctuation therefore also becomes part of a name. The parameter is unsigned because
// isalpha is undefined for negative values.
bool IdentStart(unsigned char c) { return std::isalpha(c) || c == '_' || c >= 0x80; }
bool IdentChar(unsigned char c) { return IdentStart(c) || std::isdigit(c); }

class Lexer {
public:
    // Reads the first token at once, so Cur is valid from the start and a bad first symbol throws
    // from the constructor.
    explicit Lexer(const std::string& s) : s_(s) { Advance(); }
    const Token& Cur() const { return cur_; }
    void Advance() { cur_ = Read(); }
    bool IsOp(const char* op) const { return cur_.Kind == Token::Op && cur_.Text == op; }
    // Only the token is folded to upper case, so w must be passed in upper case.
    bool IsWord(const char* w) const { return cur_.Kind == Token::Ident && UpperAscii(cur_.Text) == w; }
    void Expect(const char* op) {
        if (!IsOp(op)) Fail(std::string("缺少“") + op + "”");
        Advance();
    }
    void ExpectWord(const char* w) {
        if (!IsWord(w)) Fail(std::string("缺少“") + w + "”");
        Advance();
    }
    [[noreturn]] void Fail(const std::string& what) const {
        // Quotes the start of the whole source, up to 60 bytes, and not the spot where reading
        // stopped.
        throw EReportFormat("（" + what + "：" + s_.substr(0, 60) + "）");
    }

private:
    Token Read() {
        while (pos_ < s_.size()) {
            const unsigned char c = s_[pos_];
            if (std::isspace(c)) {
                ++pos_;
            } else if (c == '/' && pos_ + 1 < s_.size() && s_[pos_ + 1] == '/') {
                while (pos_ < s_.size() && s_[pos_] != '\n') ++pos_;
            } else if (c == '{') {
                const auto e = s_.find('}', pos_);
                // A brace comment that is never closed runs to the end of the text.
                pos_ = e == std::string::npos ? s_.size() : e + 1;
            } else {
                break;
            }
        }
        Token t;
        if (pos_ >= s_.size()) return t;
        const unsigned char c = s_[pos_];
        if (std::isdigit(c)) {
            // A number starts with a digit and has no sign or exponent: -5 is an operator and a
            // number, and 1e5 is the number 1 followed by the name e5. Digits and dots are
            // gathered greedily, and TryStrToFloat decides whether they make a number.
            size_t e = pos_;
            while (e < s_.size() && (std::isdigit(static_cast<unsigned char>(s_[e])) || s_[e] == '.')) ++e;
            t.Kind = Token::Number;
            t.Text = s_.substr(pos_, e - pos_);
            auto v = TryStrToFloat(t.Text);
            if (!v) Fail("数字无效");
            t.Num = *v;
            pos_ = e;
        } else if (IdentStart(c)) {
            size_t e = pos_;
            while (e < s_.size() && IdentChar(static_cast<unsigned char>(s_[e]))) ++e;
            t.Kind = Token::Ident;
            t.Text = s_.substr(pos_, e - pos_);
            pos_ = e;
        } else if (c == '\'' || c == '"') {
            t.Kind = c == '\'' ? Token::Str : Token::QStr;
            ++pos_;
            for (;;) {
                if (pos_ >= s_.size()) Fail("字符串没有结束");
                if (s_[pos_] == static_cast<char>(c)) {
                    // A doubled quote stands for one quote inside the text: 'it''s' gives it's.
                    if (pos_ + 1 < s_.size() && s_[pos_ + 1] == static_cast<char>(c)) {
                        t.Text += static_cast<char>(c);
                        pos_ += 2;
                        continue;
                    }
                    ++pos_;
                    break;
                }
                t.Text += s_[pos_++];
            }
        } else {
            // Tried before the single characters, otherwise <= would be read as < and then =.
            static const char* two[] = {":=", "<>", "<=", ">="};
            t.Kind = Token::Op;
            for (const char* op : two)
                if (s_.compare(pos_, 2, op) == 0) {
                    t.Text = op;
                    pos_ += 2;
                    return t;
                }
            if (std::string("+-*/=<>(),.;<>").find(static_cast<char>(c)) == std::string::npos)
                Fail(std::string("无法识别的符号“") + static_cast<char>(c) + "”");
            t.Text = std::string(1, static_cast<char>(c));
            ++pos_;
        }
        return t;
    }
    // Held by reference, so the source string must outlive the lexer. Tokens hold copies of their
    // text.
    const std::string& s_;
    size_t pos_ = 0;
    Token cur_;
};

// Nodes are const once made, so a tree can be evaluated many times without changing.
NodePtr Make(Node n) { return std::make_shared<const Node>(std::move(n)); }

// Counts one level of nesting while it lives; too deep a level is refused.
class Nested {
public:
    Nested(int& depth, const Lexer& l) : depth_(depth) {
        // When Fail throws here the destructor does not run and the count stays one too high. That
        // does no harm, as the exception ends the parse and discards the parser.
        if (++depth_ > kMaxNesting) l.Fail("嵌套超过" + std::to_string(kMaxNesting) + "层");
    }
    ~Nested() { --depth_; }
    Nested(const Nested&) = delete;
    Nested& operator=(const Nested&) = delete;

private:
    int& depth_;
};

// One method per level of precedence, loosest first: OR, AND, NOT, comparison, sum, product, sign,
// operand. Unlike in Pascal, comparisons bind tighter than AND and NOT, so a = 1 AND b = 2 needs
// no parentheses and NOT a = b means NOT (a = b).
class Parser {
public:
    explicit Parser(Lexer& l) : l_(l) {}
    // Also entered again for parentheses and call arguments, which is where those levels of
    // nesting are counted. It stops at the first token that cannot continue the expression, and
    // the caller must check that token.
    NodePtr Expr() {
        Nested level(depth_, l_);
        return Or();
    }

private:
    NodePtr Make(Node n) {
        // Every node of the expression passes through here to be counted. The counter belongs to
        // the Parser, so each expression of a script starts from zero.
        if (++nodes_ > kMaxExpressionNodes) l_.Fail("表达式过长（最多" + std::to_string(kMaxExpressionNodes) + "项）");
        return report::Make(std::move(n));
    }
    NodePtr Bin(const std::string& op, NodePtr a, NodePtr b) {
        Node n;
        n.Kind = Node::Binary;
        n.Op = op;
        n.Args = {std::move(a), std::move(b)};
        return Make(std::move(n));
    }
    NodePtr Or() {
        auto a = And();
        while (l_.IsWord("OR")) {
            l_.Advance();
            a = Bin("OR", a, And());
        }
        return a;
    }
    NodePtr And() {
        auto a = Not();
        while (l_.IsWord("AND")) {
            l_.Advance();
            a = Bin("AND", a, Not());
        }
        return a;
    }
    NodePtr Not() {
        if (l_.IsWord("NOT")) {
            // NOT recurses into itself without passing through Expr, so it has to count its own
            // level. Unary does the same for minus signs.
            Nested level(depth_, l_);
            l_.Advance();
            Node n;
            n.Kind = Node::Unary;
            n.Op = "NOT";
            n.Args = {Not()};
            return Make(std::move(n));
        }
        return Cmp();
    }
    // Takes at most one comparison. In a = b = c the second = is left unread, and the caller
    // refuses it as unexpected.
    NodePtr Cmp() {
        auto a = Add();
        for (const char* op : {"=", "<>", "<=", ">=", "<", ">"})
            if (l_.IsOp(op)) {
                l_.Advance();
                return Bin(op, a, Add());
            }
        return a;
    }
    // The loop makes operators of equal rank group to the left: 10 - 3 - 2 becomes (10 - 3) - 2,
    // which is 5. Or, And and Mul work the same way.
    NodePtr Add() {
        auto a = Mul();
        while (l_.IsOp("+") || l_.IsOp("-")) {
            const std::string op = l_.Cur().Text;
            l_.Advance();
            a = Bin(op, a, Mul());
        }
        return a;
    }
    NodePtr Mul() {
        auto a = Unary();
        while (l_.IsOp("*") || l_.IsOp("/") || l_.IsWord("DIV") || l_.IsWord("MOD")) {
            // Stored in upper case because Evaluate compares with DIV and MOD exactly.
            const std::string op = UpperAscii(l_.Cur().Text);
            l_.Advance();
            a = Bin(op, a, Unary());
        }
        return a;
    }
    NodePtr Unary() {
        if (l_.IsOp("-")) {
            Nested level(depth_, l_);
            l_.Advance();
            Node n;
            n.Kind = Node::Unary;
            n.Op = "-";
            n.Args = {Unary()};
            return Make(std::move(n));
        }
        return Primary();
    }
    NodePtr Primary() {
        // A copy, because Advance overwrites the token that Cur refers to.
        const Token t = l_.Cur();
        Node n;
        switch (t.Kind) {
        case Token::Number:
            l_.Advance();
            n.Constant = Value::Of(t.Num);
            return Make(std::move(n));
        case Token::Str:
            l_.Advance();
            n.Constant = Value::Of(t.Text);
            return Make(std::move(n));
        case Token::Op:
            if (t.Text == "(") {
                l_.Advance();
                auto e = Expr();
                l_.Expect(")");
                return e;
            }
            // Where an operand is due, < cannot be a comparison, so it opens a bracketed
            // reference. FieldRef takes no comparison itself and leaves the closing > to Expect.
            if (t.Text == "<") {  // <数据集."别名">
                l_.Advance();
                auto e = FieldRef();
                l_.Expect(">");
                return e;
            }
            break;
        case Token::Ident: {
            if (l_.IsWord("TRUE") || l_.IsWord("FALSE")) {
                // Must come before Advance, since it looks at the current word again.
                n.Constant = Value::OfBool(l_.IsWord("TRUE"));
                l_.Advance();
                return Make(std::move(n));
            }
            return FieldRef();
        }
        default:
            break;
        }
        l_.Fail("表达式不完整");
    }
    // Reads a name and decides by the next token: a dot makes it a dataset field, an opening
    // parenthesis a call, anything else a plain name. Whether the field, function or name exists
    // is not checked here.
    NodePtr FieldRef() {
        const Token t = l_.Cur();
        if (t.Kind != Token::Ident) l_.Fail("缺少名称");
        l_.Advance();
        Node n;
        if (l_.IsOp(".")) {
            l_.Advance();
            const Token f = l_.Cur();
            if (f.Kind != Token::Ident && f.Kind != Token::QStr) l_.Fail("缺少字段名");
            l_.Advance();
            n.Kind = Node::Field;
            n.A = t.Text;
            n.B = f.Text;
            return Make(std::move(n));
        }
        if (l_.IsOp("(")) {
            l_.Advance();
            n.Kind = Node::Call;
            n.Op = UpperAscii(t.Text);
            if (!l_.IsOp(")")) {
                n.Args.push_back(Expr());
                while (l_.IsOp(",")) {
                    l_.Advance();
                    n.Args.push_back(Expr());
                }
            }
            l_.Expect(")");
            return Make(std::move(n));
        }
        n.Kind = Node::Name;
        n.Op = t.Text;
        return Make(std::move(n));
    }
    Lexer& l_;
    int depth_ = 0, nodes_ = 0;
};

bool AnyMasked(const std::vector<Value>& v) {
    for (const auto& x : v)
        if (x.Masked) return true;
    return false;
}

// Compares as text only when at least one side is a string and neither is a number; otherwise both
// go through AsNumber. As text '10' sorts before '9', because the characters 1 and 9 decide, while
// a number on either side makes the comparison numeric.
int Compare(const Value& a, const Value& b) {
    if ((a.Type == Value::String || b.Type == Value::String) && a.Type != Value::Number &&
        b.Type != Value::Number) {
        const auto x = a.AsText(), y = b.AsText();
        return x < y ? -1 : x > y ? 1 : 0;
    }
    const double x = a.AsNumber(), y = b.AsNumber();
    return x < y ? -1 : x > y ? 1 : 0;
}

// Tries the built-in functions, and clears handled when the name is none of them so that the
// caller can go on to the registered ones. A registered function with a built-in's name is
// therefore never reached.
Value CallBuiltIn(const Node& n, EvalContext& ctx, bool& handled) {
    handled = true;
    // Evaluates the argument anew on every call, so fetch each one once and keep the result.
    auto arg = [&](size_t i) { return i < n.Args.size() ? Evaluate(n.Args[i], ctx) : Value(); };
    auto need = [&](size_t count) {
        if (n.Args.size() != count)
            throw Exception("函数" + n.Op + "需要" + std::to_string(count) + "个参数");
    };
    if (n.Op == "IIF") {
        need(3);
        // Only the chosen branch is evaluated, so an unknown name in the other one does not throw.
        // A masked condition masks the result, since the branch taken would tell something about
        // the hidden value.
        const Value c = arg(0);
        if (c.Masked) return Value::MaskedValue();
        return c.AsBool() ? arg(1) : arg(2);
    }
    if (n.Op == "SUM") {
        need(1);
        // Passes the unevaluated tree, because a sum needs the expression itself and not its value
        // for one row.
        return ctx.Sum(n.Args[0]);
    }
    if (n.Op == "FORMATFLOAT") {
        need(2);
        const Value f = arg(0), v = arg(1);
        if (v.Masked) return Value::MaskedValue();
        return Value::Of(FormatFloat(f.AsText(), v.AsNumber()));
    }
    if (n.Op == "FORMATDATETIME") {
        need(2);
        const Value f = arg(0), v = arg(1);
        if (v.Masked) return Value::MaskedValue();
        return Value::Of(FormatDateTime(f.AsText(), TDateTime(v.AsNumber())));
    }
    if (n.Op == "ROUND") {
        need(1);
        const Value v = arg(0);
        if (v.Masked) return v;
        // Rounds to a whole number, halves away from zero: 2.5 gives 3 and -2.5 gives -3.
        return Value::Of(std::round(v.AsNumber()));
    }
    handled = false;
    return {};
}

}  // namespace

NodePtr ParseExpression(const std::string& text) {
    if (text.size() > kMaxExpressionLength)
        throw EReportFormat("（表达式过长，最多" + std::to_string(kMaxExpressionLength) + "个字符）");
    Lexer l(text);
    Parser p(l);
    auto e = p.Expr();
    // Without this check, text after a complete expression, such as the b in "a b", would be
    // silently ignored. Empty text fails earlier, in Primary.
    if (l.Cur().Kind != Token::End) l.Fail("表达式后有多余的内容");
    return e;
}

Value Evaluate(const NodePtr& np, EvalContext& ctx) {
    const Node& n = *np;
    switch (n.Kind) {
    case Node::Const:
        return n.Constant;
    case Node::Field:
        return ctx.FieldValue(n.A, n.B);
    case Node::Name: {
        Value v;
        // Names are resolved only now, so a misspelled one parses without complaint and throws
        // when its expression is evaluated.
        if (!ctx.NameValue(n.Op, v)) throw Exception("报表中有未知的名称：" + n.Op);
        return v;
    }
    case Node::Unary: {
        const Value a = Evaluate(n.Args[0], ctx);
        if (a.Masked) return a;
        return n.Op == "NOT" ? Value::OfBool(!a.AsBool()) : Value::Of(-a.AsNumber());
    }
    case Node::Binary: {
        // Both sides are evaluated before the operator is looked at, so AND and OR do not
        // short-circuit: an unknown name on the right throws even when the left side already
        // decides the result.
        const Value a = Evaluate(n.Args[0], ctx), b = Evaluate(n.Args[1], ctx);
        // Comes before every operator, comparisons included, so that neither a sum nor a yes or no
        // answer reveals a masked operand.
        if (a.Masked || b.Masked) return Value::MaskedValue();
        const auto& op = n.Op;
        if (op == "+") {
            // One string operand is enough to join instead of add: 1 + '2' is not 3. Grouping to
            // the left matters here, as 1 + 2 + 'x' adds the numbers first and then joins.
            if (a.Type == Value::String || b.Type == Value::String) return Value::Of(a.AsText() + b.AsText());
            return Value::Of(a.AsNumber() + b.AsNumber());
        }
        if (op == "-") return Value::Of(a.AsNumber() - b.AsNumber());
        if (op == "*") return Value::Of(a.AsNumber() * b.AsNumber());
        // Division by zero gives 0 instead of infinity or an error; DIV and MOD below do the same.
        if (op == "/") return b.AsNumber() == 0 ? Value::Of(0.0) : Value::Of(a.AsNumber() / b.AsNumber());
        if (op == "DIV" || op == "MOD") {
            // Fractions are dropped before dividing: 7.9 DIV 2 is 7 / 2, giving 3. MOD takes the
            // sign of the left operand, so -7 MOD 2 is -1.
            const auto x = static_cast<long long>(a.AsNumber()), y = static_cast<long long>(b.AsNumber());
            if (y == 0) return Value::Of(0.0);
            return Value::Of(static_cast<double>(op == "DIV" ? x / y : x % y));
        }
        if (op == "AND") return Value::OfBool(a.AsBool() && b.AsBool());
        if (op == "OR") return Value::OfBool(a.AsBool() || b.AsBool());
        const int c = Compare(a, b);
        if (op == "=") return Value::OfBool(c == 0);
        if (op == "<>") return Value::OfBool(c != 0);
        if (op == "<") return Value::OfBool(c < 0);
        if (op == ">") return Value::OfBool(c > 0);
        if (op == "<=") return Value::OfBool(c <= 0);
        // Reached by >=, but also by any operator not handled above, so a new one needs its own
        // line before Compare.
        return Value::OfBool(c >= 0);
    }
    case Node::Call: {
        bool handled = false;
        Value r = CallBuiltIn(n, ctx, handled);
        if (handled) return r;
        // The first function whose name matches without regard to ASCII case is used. The number
        // of arguments is not checked here, so the function must cope with what the template
        // passes.
        for (const auto& f : RegisteredFunctions())
            if (UpperAscii(f.Name) == n.Op) {
                std::vector<Value> args;
                for (const auto& a : n.Args) args.push_back(Evaluate(a, ctx));
                // The function is not called at all when an argument is masked, so it never sees
                // the masked value.
                if (AnyMasked(args)) return Value::MaskedValue();
                return f.Call(args);
            }
        throw Exception("报表中有未知的函数：" + n.Op);
    }
    }
    return {};
}

namespace {

// Reads a script as a series of procedures, each turned into the list of its statements. An empty
// script gives an empty map.
class ScriptParser {
public:
    explicit ScriptParser(Lexer& l) : l_(l) {}
    std::map<std::string, Handler> Parse() {
        std::map<std::string, Handler> r;
        while (l_.Cur().Kind != Token::End) {
            // The main block may be missing altogether, and so may the dot after its END.
            if (l_.IsWord("BEGIN")) {  // an empty main block ends the script
                l_.Advance();
                l_.ExpectWord("END");
                if (l_.IsOp(".")) l_.Advance();
                if (l_.Cur().Kind != Token::End) l_.Fail("脚本结束后还有内容");
                break;
            }
            l_.ExpectWord("PROCEDURE");
            if (l_.Cur().Kind != Token::Ident) l_.Fail("缺少过程名");
            const std::string name = UpperAscii(l_.Cur().Text);
            l_.Advance();
            if (l_.IsOp("(")) {  // (Sender: TfrxComponent)
                while (!l_.IsOp(")") && l_.Cur().Kind != Token::End) l_.Advance();
                l_.Expect(")");
            }
            l_.Expect(";");
            l_.ExpectWord("BEGIN");
            Handler h = Statements();
            l_.ExpectWord("END");
            l_.Expect(";");
            // Keys are in upper case, so look handlers up that way. A later procedure of the same
            // name replaces the earlier one.
            r[name] = std::move(h);
        }
        return r;
    }

private:
    // Stops in front of END and leaves it to the caller. It also stops at the end of the text,
    // where the caller's ExpectWord then reports the missing END.
    Handler Statements() {
        Handler h;
        while (!l_.IsWord("END") && l_.Cur().Kind != Token::End) {
            if (l_.IsOp(";")) {
                l_.Advance();
                continue;
            }
            h.push_back(Stmt());
            // The last statement before END may go without its semicolon, as in Pascal.
            if (!l_.IsWord("END")) l_.Expect(";");
        }
        return h;
    }
    // Reads one statement and leaves the semicolon after it to Statements. There is no ELSE: after
    // a THEN branch it stands where a semicolon is due and is refused.
    std::shared_ptr<Statement> Stmt() {
        Nested level(depth_, l_);
        auto s = std::make_shared<Statement>();
        if (l_.IsWord("IF")) {
            l_.Advance();
            s->Kind = Statement::If;
            // The temporary Parser shares this lexer and stops at THEN, which is no operator. Its
            // nesting count is its own and does not add to depth_ here.
            s->Expr = Parser(l_).Expr();
            l_.ExpectWord("THEN");
            s->Body.push_back(Stmt());
            return s;
        }
        if (l_.IsWord("BEGIN")) {
            l_.Advance();
            s->Kind = Statement::Block;
            s->Body = Statements();
            l_.ExpectWord("END");
            return s;
        }
        // Tested before the assignment, so this word cannot serve as a variable name. The band
        // name keeps its case.
        if (l_.IsWord("FILLBLANKLINES")) {
            l_.Advance();
            l_.Expect("(");
            if (l_.Cur().Kind != Token::Ident) l_.Fail("缺少数据带名称");
            s->Kind = Statement::Fill;
            s->Name = l_.Cur().Text;
            l_.Advance();
            l_.Expect(",");
            s->Expr = Parser(l_).Expr();
            l_.Expect(")");
            return s;
        }
        if (l_.Cur().Kind != Token::Ident) l_.Fail("只允许赋值、if 和 FillBlankLines 语句");
        s->Kind = Statement::Assign;
        s->Name = l_.Cur().Text;
        l_.Advance();
        l_.Expect(":=");
        s->Expr = Parser(l_).Expr();
        return s;
    }
    Lexer& l_;
    int depth_ = 0;
};

}  // namespace

std::map<std::string, Handler> ParseScript(const std::string& script) {
    Lexer l(script);
    return ScriptParser(l).Parse();
}

// Returns the parts in text order: "共[N]行" gives the literal 共, the expression N and the literal
// 行. An expression part keeps its source next to its tree. A bad or empty expression throws, so
// "[]" is refused.
std::vector<TextPart> ParseText(const std::string& text) {
    std::vector<TextPart> parts;
    std::string lit;
    size_t i = 0;
    while (i < text.size()) {
        if (text[i] != '[') {
            lit += text[i++];
            continue;
        }
        // Find the closing bracket outside quotes.
        size_t j = i + 1;
        // The quote character now open, or 0. A ] inside quotes does not end the expression, as in
        // [IIF(a = 1, ']', 'x')]. A doubled quote closes and reopens at once, which leaves the
        // state right.
        char quote = 0;
        for (; j < text.size(); ++j) {
            const char c = text[j];
            if (quote) {
                if (c == quote) quote = 0;
            } else if (c == '\'' || c == '"') {
                quote = c;
            } else if (c == ']') {
                break;
            }
        }
        // Everything from the bracket on is kept as plain text. This also happens when a quote
        // left open hides the closing bracket, as in "[a'b]".
        if (j >= text.size()) {  // no closing bracket: literal
            lit += text.substr(i);
            break;
        }
        // The clear is needed because a moved-from string has no specified content. Empty literals
        // are not stored, so neighbouring expressions follow each other directly.
        if (!lit.empty()) parts.push_back({false, std::move(lit), nullptr}), lit.clear();
        const std::string expr = text.substr(i + 1, j - i - 1);
        parts.push_back({true, expr, ParseExpression(expr)});
        i = j + 1;
    }
    if (!lit.empty()) parts.push_back({false, std::move(lit), nullptr});
    return parts;
}

// Uses the lexer's own character rules, so a name that passes is read back as one identifier.
// Keywords such as END pass too.
bool IsScriptName(const std::string& name) {
    if (name.empty() || !IdentStart(static_cast<unsigned char>(name[0]))) return false;
    for (char c : name)
        if (!IdentChar(static_cast<unsigned char>(c))) return false;
    return true;
}

}  // namespace qx::report
