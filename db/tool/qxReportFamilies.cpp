/*
 * Reads a family declaration in one forward pass and turns it into a CREATE PROCEDURE script plus
 * a record of each procedure made. Run picks a clause method by the leading word; these methods
 * advance the shared position pos_ and fill the current family, which later clauses and later
 * families draw on, so a list has to stand before what uses it. Procedures with their own body and
 * one-line wrappers both end in Create, which records the procedure and appends its SQL together.
 * SHOWN BY is settled only after the pass. The functions at the end run the reader and translate
 * SQL types into field-list codes.
 */
#include "qxReportFamilies.h"

#include <cctype>
#include <map>
#include <stdexcept>
#include <vector>

#include "qxSqlItems.h"

namespace qx::dbtool {

namespace {

// What has been read of one family so far. `columns` and `shown` are both derived from `written`
// when COLUMNS is read; `written` is kept so that another family's COLUMNS OF can copy the
// captions and styles along with the types.
struct Family {
    std::vector<std::string> parameters;  // "NAME TYPE"
    std::vector<std::string> written;     // the columns as written, with what they say of the window
    std::vector<std::string> columns;     // "NAME TYPE"
    std::vector<ShownColumn> shown;       // the columns its report windows show
    std::map<std::string, std::vector<ShownColumn>> shownBy;  // SHOWN BY: a procedure's own
};

// A text written over several lines as one line (runs of blanks made one).
std::string OneLine(const std::string& s) {
    std::string out;
    for (char c : s) {
        const bool blank = std::isspace(static_cast<unsigned char>(c));
        // Each blank is stored as ' ', so testing for ' ' also catches a run of tabs or line ends.
        // Leading blanks are dropped here; a single trailing one can remain and is trimmed at the
        // end.
        if (blank && (out.empty() || out.back() == ' ')) continue;
        out += blank ? ' ' : c;
    }
    return Trim(out);
}

// An item that is a bare name, with no blank in it, comes back whole, because substr takes the
// npos as "to the end".
std::string NameOf(const std::string& item) { return item.substr(0, item.find_first_of(" \t\r\n")); }

std::vector<std::string> Words(std::string_view text) {
    std::vector<std::string> words;
    std::string cur;
    for (char c : text) {
        if (std::isspace(static_cast<unsigned char>(c))) {
            if (!cur.empty()) words.push_back(cur);
            cur.clear();
        } else {
            cur += c;
        }
    }
    // The last word has no blank after it to push it, so it is added here.
    if (!cur.empty()) words.push_back(cur);
    return words;
}

// Items joined by ", ", the first line starting at column `start`, wrapped before
// column 117 onto lines that begin with `indent`.
std::string Wrapped(const std::vector<std::string>& items, size_t start, const std::string& indent) {
    std::string out, line;
    size_t lead = start;  // what stands before `line` on its row
    for (size_t i = 0; i < items.size(); ++i) {
        const std::string piece = items[i] + (i + 1 < items.size() ? "," : "");
        // The 1 is the blank that would join the piece to the line. An item too long for any row
        // still gets out, since an empty line takes whatever comes; the row then simply runs past
        // the limit.
        if (!line.empty() && lead + line.size() + 1 + piece.size() > 117) {
            out += line + "\n" + indent;
            line = piece;
            // From the second row on only the indent stands before the items, so the room is
            // counted from there and no longer from `start`.
            lead = indent.size();
        } else {
            line += (line.empty() ? "" : " ") + piece;
        }
    }
    return out + line;
}

class Reader {
public:
    Reader(std::string_view text, std::string fileName) : text_(text), fileName_(std::move(fileName)) {}

    std::string Run() {
        out_ = "SET TERM ^ ;\n";
        for (SkipBlank(); !AtEnd(); SkipBlank()) {
            const std::string word = Word();
            if (word == "FAMILY") {
                current_ = Word();
                if (current_.empty()) Fail("FAMILY without a name");
                if (families_.count(current_)) Fail("family " + current_ + " declared twice");
                // The lookup itself creates the family's empty entry, which the duplicate test
                // above and Named rely on.
                families_[current_];
                order_.push_back(current_);
                // A new family must give its own REPORTS clause before a bare name counts as a
                // wrapper; otherwise it would be made from the previous family's source or body.
                haveReports_ = false;
            } else if (word == "PARAMETERS" || word == "COLUMNS") {
                Family& f = Current(word);
                std::vector<std::string>& into = word == "PARAMETERS" ? f.parameters : f.written;
                if (!into.empty()) Fail(word + " of " + current_ + " given twice");
                into = OwnListOrOf(word);
                if (word == "COLUMNS") {
                    f.columns.clear();
                    f.shown.clear();
                    // Column splits each item: the bare "NAME TYPE" goes into columns, and what it
                    // says of the window, if anything, into shown. FieldType compares types as
                    // text, so an annotation left in the item would break it.
                    for (const std::string& item : f.written) f.columns.push_back(Column(item, &f.shown));
                }
            } else if (word == "SHOWN") {
                Shown();
            } else if (word == "PROCEDURE") {
                Procedure();
            } else if (word == "REPORTS") {
                // A wrapper has no keyword, so it is known by its place after a REPORTS clause and
                // by the "(" after its name. SkipBlank runs first so that blanks or comments may
                // stand between the two. The keywords are tested earlier and win over a wrapper of
                // the same name.
                Reports();
            } else if (haveReports_ && !word.empty() && (SkipBlank(), Peek() == '(')) {
                Report(word);
            } else {
                Fail("unexpected \"" + (word.empty() ? std::string(1, Peek()) : word) + "\"");
            }
        }
        // Each procedure shows the columns its SHOWN BY names, else its family's.
        for (MadeProcedure& m : made_) {
            // Done after the whole text is read, so SHOWN BY may stand before or after the
            // procedures it names.
            Family& f = families_[m.family];
            if (auto it = f.shownBy.find(m.name); it != f.shownBy.end()) {
                m.shown = it->second;
                // A used entry is removed, so whatever is left afterwards names no procedure of
                // that family. Create refuses a second procedure of the same name, so no later one
                // can need the entry.
                f.shownBy.erase(it);
            }
        }
        // This error carries the file name but no line, as the position is already at the end of
        // the text.
        for (const auto& [name, f] : families_)
            if (!f.shownBy.empty())
                throw std::runtime_error(fileName_ + ": SHOWN BY " + f.shownBy.begin()->first + " names no report of " + name);
        return out_ + "SET TERM ; ^\n";
    }

    std::vector<MadeProcedure> made_;
    std::vector<std::string> order_;  // the families, as declared

private:
    // The line is found by counting the line ends before pos_, so a caller that has read past the
    // faulty place must set pos_ back first, as Body and OwnListOrOf do.
    [[noreturn]] void Fail(const std::string& why) const {
        int line = 1;
        for (size_t i = 0; i < pos_ && i < text_.size(); ++i) line += text_[i] == '\n';
        throw std::runtime_error(fileName_ + ":" + std::to_string(line) + ": " + why);
    }

    bool AtEnd() const { return pos_ >= text_.size(); }
    char Peek() const { return AtEnd() ? '\0' : text_[pos_]; }

    void SkipBlank() {
        while (!AtEnd()) {
            if (std::isspace(static_cast<unsigned char>(Peek()))) {
                ++pos_;
            } else if (text_.substr(pos_, 2) == "/*") {
                const size_t end = text_.find("*/", pos_ + 2);
                if (end == std::string_view::npos) Fail("unterminated comment");
                pos_ = end + 2;
            } else if (text_.substr(pos_, 2) == "--") {
                const size_t end = text_.find('\n', pos_);
                // A comment on the last line may end with the text instead of a line end.
                pos_ = end == std::string_view::npos ? text_.size() : end + 1;
            } else {
                break;
            }
        }
    }

    // Returns an empty string when the next character cannot belong to a name, and leaves that
    // character unread. Blanks and comments before the word are consumed either way. Callers that
    // only look ahead save pos_ and restore it.
    std::string Word() {
        SkipBlank();
        const size_t start = pos_;
        while (!AtEnd() && (std::isalnum(static_cast<unsigned char>(Peek())) || Peek() == '_' || Peek() == '$')) ++pos_;
        return std::string(text_.substr(start, pos_ - start));
    }

    // A parenthesised list's inside, parentheses and quotes balanced.
    std::string Parenthesised() {
        SkipBlank();
        if (Peek() != '(') Fail("\"(\" expected");
        int depth = 0;
        const size_t start = pos_;
        for (; !AtEnd(); ++pos_) {
            const char c = Peek();
            if (c == '\'') {
                // A quoted text is jumped over whole, so a parenthesis inside it does not count. A
                // doubled quote reads as two texts side by side, which leaves the balance right.
                const size_t end = text_.find('\'', pos_ + 1);
                if (end == std::string_view::npos) Fail("unterminated text");
                pos_ = end;
            } else if (c == '(') {
                ++depth;
            } else if (c == ')' && --depth == 0) {
                ++pos_;
                // pos_ is now one past the closing parenthesis, so 2 takes off both parentheses:
                // for "(A, B)" at 0, pos_ is 6 and the 4 characters from 1 are "A, B".
                return std::string(text_.substr(start + 1, pos_ - start - 2));
            }
        }
        Fail("unbalanced parentheses");
    }

    // The rest of the line.
    std::string Line() {
        const size_t end = text_.find('\n', pos_);
        const std::string line(text_.substr(pos_, end == std::string_view::npos ? std::string_view::npos : end - pos_));
        pos_ = end == std::string_view::npos ? text_.size() : end + 1;
        return Trim(line);
    }

    // A body from its "AS" line (the word already read when asRead) through the line "END^".
    std::string Body(bool asRead = false) {
        if (!asRead && Word() != "AS") Fail("\"AS\" expected");
        const size_t start = pos_;
        std::string body = "AS\n";
        // Drops what is left of the AS line; the body's text starts on the next line and is copied
        // with its indentation.
        Line();
        while (!AtEnd()) {
            const size_t end = text_.find('\n', pos_);
            std::string line(text_.substr(pos_, end == std::string_view::npos ? std::string_view::npos : end - pos_));
            pos_ = end == std::string_view::npos ? text_.size() : end + 1;
            body += line + "\n";
            if (Trim(line) == "END^") return body;
        }
        // Back to the AS line, so that the error names where the body began and not the end of the
        // file.
        pos_ = start;
        Fail("a body without its \"END^\"");
    }

    // What a column's annotation (after its declaration) says of the window showing it.
    ShownColumn Annotation(const std::string& field, std::string_view text) {
        // Two forms are taken. "'Total' StyleMoney SUM" gives the caption Total, the style
        // StyleMoney and a footer sum; the words after the caption may come in either order, but a
        // second style is refused. HIDDEN alone gives a hidden column whose caption is its field
        // name.
        ShownColumn c;
        c.field = field;
        std::string rest(text);
        if (!rest.empty() && rest.front() == '\'') {
            const size_t end = rest.find('\'', 1);
            if (end == std::string::npos) Fail("unterminated caption of " + field);
            c.caption = rest.substr(1, end - 1);
            rest = rest.substr(end + 1);
            for (const std::string& w : Words(rest)) {
                if (w == "SUM") c.sum = true;
                else if (w.rfind("Style", 0) == 0 && c.style.empty()) c.style = w;
                else Fail("\"" + w + "\" says nothing of how " + field + " is shown");
            }
        } else if (Trim(rest) == "HIDDEN") {
            c.hidden = true;
            c.caption = field;
        } else {
            Fail("'caption' [Style] [SUM] or HIDDEN expected for " + field);
        }
        return c;
    }

    // A written column without what it says of its window ("NAME TYPE"); that goes to `shown`.
    std::string Column(const std::string& written, std::vector<ShownColumn>* shown) {
        // The annotation starts at the first quote, or at a final word HIDDEN. "QTY INTEGER
        // 'Quantity' SUM" returns "QTY INTEGER" and adds a shown column QTY; "QTY INTEGER" alone
        // is returned as it is and adds nothing, so the column stays in the result but not in the
        // window.
        size_t at = written.find('\'');
        if (at == std::string::npos) {
            const std::vector<std::string> w = Words(written);
            if (w.empty() || w.back() != "HIDDEN") return written;
            // The last word is known to be HIDDEN here, so the last occurrence is that word even
            // if the column's name contains the same letters.
            at = written.rfind("HIDDEN");
        }
        const std::string item = Trim(written.substr(0, at));
        if (Words(item).size() < 2) Fail("a column without its type: " + written);
        if (shown) shown->push_back(Annotation(NameOf(item), std::string_view(written).substr(at)));
        return item;
    }

    // SHOWN BY <procedure>, ... (<field> <shown>, ...): how those reports of the family show its columns.
    void Shown() {
        Family& f = Current("SHOWN");
        if (Word() != "BY") Fail("SHOWN BY <procedure>, ... expected");
        std::vector<std::string> names;
        // Starting with "," makes the loop read at least one name; it goes on as long as a comma
        // follows, and that comma is consumed here.
        for (std::string more = ","; more == ",";) {
            names.push_back(Word());
            if (names.back().empty()) Fail("a procedure's name expected");
            SkipBlank();
            more = Peek() == ',' ? "," : "";
            if (!more.empty()) ++pos_;
        }
        std::vector<ShownColumn> shown;
        for (const std::string& item : Items(Parenthesised())) {
            const std::string field = NameOf(item);
            bool known = false;
            // The fields are checked against the columns read so far, so COLUMNS has to come
            // before SHOWN BY. The procedures' names are not checked here but at the end of Run.
            for (const std::string& c : f.columns) known = known || NameOf(c) == field;
            if (!known) Fail(field + " is not a column of " + current_);
            shown.push_back(Annotation(field, Trim(item.substr(field.size()))));
        }
        // Each procedure named gets its own copy of the list, which later replaces the family's
        // shown columns as a whole: a column left out here is not shown for it.
        for (const std::string& name : names)
            if (!f.shownBy.emplace(name, shown).second) Fail(name + " shown twice");
    }

    // The reference stays good while further families are added, because a std::map does not move
    // its entries.
    Family& Current(const std::string& what) {
        if (current_.empty()) Fail(what + " outside a FAMILY");
        return families_[current_];
    }

    const Family& Named(const std::string& name) {
        auto it = families_.find(name);
        if (it == families_.end()) Fail("no family " + name + " before this");
        return it->second;
    }

    // A list of its own, or another family's: "OF <family>", columns perhaps
    // "RENAMING <name> AS <name>, ..." (the types stay).
    std::vector<std::string> OwnListOrOf(const std::string& what) {
        SkipBlank();
        if (Peek() == '(') return Items(Parenthesised());
        if (Word() != "OF") Fail(what + " takes a list or OF <family>");
        const Family& other = Named(Word());
        // Columns are copied as written, annotations included, so the borrowing family shows them
        // with the same captions and styles unless SHOWN BY says otherwise.
        std::vector<std::string> list = what == "PARAMETERS" ? other.parameters : other.written;
        const size_t keep = pos_;
        if (Word() != "RENAMING") {
            pos_ = keep;
            return list;
        }
        const size_t at = pos_;
        // The pairs are taken from the rest of this one line, so a RENAMING list cannot continue
        // on the next.
        for (const std::string& pair : Items(Line())) {
            const size_t as = pair.find(" AS ");
            // Line has already stepped past the line end, which would make Fail report the
            // following line. The position goes back for the checks, and the Line call after the
            // loop moves past the renamings again.
            pos_ = at;  // a fault is the line's
            if (as == std::string::npos) Fail("RENAMING <name> AS <name> expected");
            const std::string from = Trim(pair.substr(0, as)), to = Trim(pair.substr(as + 4));
            bool found = false;
            for (std::string& item : list)
                if (NameOf(item) == from) {
                    // Only the name is exchanged: with "A AS B", the item "A BIGINT 'Code'"
                    // becomes "B BIGINT 'Code'".
                    item = to + item.substr(from.size());
                    found = true;
                }
            if (!found) Fail(from + " is not a column of that family");
        }
        Line();
        return list;
    }

    // "..." in a list or a call stands for the family's parameters (declared, or passed by name).
    std::string Expanded(const std::string& text, bool asArguments) {
        // With the parameters "D1 DATE" and "D2 DATE", "..., X INTEGER" becomes "D1 DATE, D2 DATE,
        // X INTEGER" as a declaration, and "..., $1" becomes ":D1, :D2, $1" as arguments.
        const Family& f = Current("\"...\"");
        std::string joined;
        for (const std::string& p : f.parameters)
            joined += (joined.empty() ? "" : ", ") + (asArguments ? ":" + NameOf(p) : p);
        std::string out = text;
        for (size_t at = out.find("..."); at != std::string::npos; at = out.find("...", at + joined.size()))
            out.replace(at, 3, joined);
        return out;
    }

    // The one place where a procedure is recorded and its SQL written, which keeps the list and
    // the script in the same order. Names must be unique across all families of the file, not only
    // within one.
    void Create(const std::string& name, const std::vector<std::string>& parameters,
                const std::vector<std::string>& columns, const std::string& body,
                const std::vector<ShownColumn>& shown, bool written) {
        if (columns.empty()) Fail(name + " answers no columns");
        for (const MadeProcedure& m : made_)
            if (m.name == name) Fail(name + " made twice");
        made_.push_back({name, current_, parameters, columns, shown, written});
        // The start columns are the lengths of the text before each list: "CREATE PROCEDURE " is
        // 17 characters and " (" is 2, which with the name makes 19 + name.size(); "RETURNS (" is
        // 9.
        out_ += "\nCREATE PROCEDURE " + name + " (" + Wrapped(parameters, 19 + name.size(), "  ") + ")\n";
        out_ += "RETURNS (" + Wrapped(columns, 9, "  ") + ")\n" + body;
    }

    void Procedure() {
        const std::string name = Word();
        Family& f = Current("PROCEDURE");
        SkipBlank();
        // Copies of the family's lists, so that a procedure's own parameters or RETURNS replace
        // them for this procedure alone.
        std::vector<std::string> parameters = f.parameters, columns = f.columns;
        std::vector<ShownColumn> shown = f.shown;
        if (Peek() == '(') parameters = Items(Expanded(Parenthesised(), false));
        const size_t keep = pos_;
        if (Word() == "RETURNS") {
            // The procedure's own columns bring their own annotations; the family's shown columns
            // could name fields it does not return.
            columns.clear();
            shown.clear();
            for (const std::string& item : Items(Parenthesised())) columns.push_back(Column(item, &shown));
        } else {
            pos_ = keep;
        }
        Create(name, parameters, columns, WithColumns(Body(), columns, columns), shown, true);
    }

    // A body's {COLUMNS} and {INTO}: the columns selected, and the variables they go into.
    static std::string WithColumns(const std::string& body, const std::vector<std::string>& selected,
                                   const std::vector<std::string>& into) {
        // The two lists are matched by position when the SQL runs: the first selected column goes
        // into the first variable. 13 and 11 are the widths of "  FOR SELECT " and "      INTO ",
        // the rows that hold the marks in the body Report builds.
        std::vector<std::string> names, vars;
        for (const std::string& c : selected) names.push_back(NameOf(c));
        for (const std::string& c : into) vars.push_back(":" + NameOf(c));
        return Replace(Replace(body, "{COLUMNS}", Wrapped(names, 13, "    ")), "{INTO}", Wrapped(vars, 11, "        "));
    }

    void Reports() {
        const std::string how = Word();
        Current("REPORTS");
        if (how == "FROM") {
            const std::string source = Word();
            // "..." is filled in now, once for the clause, while $1, $2 stay in the text for each
            // wrapper to fill. The arguments are made one line because they go into a single FROM
            // row.
            from_ = Expanded(source + "(" + OneLine(Parenthesised()) + ")", true);
            selecting_.clear();
            const size_t keep = pos_;
            if (Word() == "SELECTING") {
                selecting_ = Word();
                // Called only for its check, so an unknown family is reported at this clause and
                // not at the first wrapper.
                Named(selecting_);
            } else {
                pos_ = keep;
            }
            template_.clear();
        } else if (how == "AS") {
            template_ = Body(true);
            // The two kinds of clause exclude each other: Report uses the template whenever it is
            // not empty, so each kind clears what the other left.
            from_.clear();
            selecting_.clear();
        } else {
            Fail("REPORTS FROM <source> or REPORTS AS <body> expected");
        }
        haveReports_ = true;
    }

    static std::string Replace(std::string text, const std::string& what, const std::string& with) {
        // The search goes on after the inserted text, so a replacement that itself contains the
        // mark is not expanded again and the loop ends.
        for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size()))
            text.replace(at, what.size(), with);
        return text;
    }

    void Report(const std::string& name) {
        const Family& f = families_[current_];
        const std::vector<std::string> args = Items(Parenthesised());
        // With SELECTING the select list takes the source family's names while INTO keeps this
        // family's: columns A, B read into C, D give "SELECT A, B" and "INTO :C, :D".
        const std::vector<std::string>& selected = selecting_.empty() ? f.columns : Named(selecting_).columns;
        std::string body = WithColumns(template_.empty() ? "AS\nBEGIN\n  FOR SELECT {COLUMNS}\n      FROM " + from_ +
                                                               "\n      INTO {INTO} DO\n    SUSPEND;\nEND^\n"
                                                         : template_,
                                       selected, f.columns);
        // Highest number first: with ten arguments, replacing $1 before $10 would turn "$10" into
        // the first argument followed by a 0.
        for (size_t i = args.size(); i > 0; --i) body = Replace(body, "$" + std::to_string(i), args[i - 1]);
        // A "$" with a digit after it is an argument nobody gave. A "$" before anything else is
        // left alone, since names may contain it.
        for (size_t at = body.find('$'); at != std::string::npos; at = body.find('$', at + 1))
            if (at + 1 < body.size() && std::isdigit(static_cast<unsigned char>(body[at + 1])))
                Fail(name + " is given fewer arguments than its body takes");
        Create(name, f.parameters, f.columns, body, f.shown, false);
    }

    // A view, not a copy: the declaration's text must outlive the reader.
    std::string_view text_;
    std::string fileName_;
    size_t pos_ = 0;
    std::string out_;
    std::map<std::string, Family> families_;
    std::string current_;
    bool haveReports_ = false;
    std::string template_;  // the wrappers' body of a REPORTS AS clause
    std::string from_;      // the source of a REPORTS FROM clause
    // The family whose columns the source answers; empty when they are the wrapping family's own.
    std::string selecting_;
};

}  // namespace

// Exact, case-sensitive match. The pointer leads into `procedures`, so it holds only as long as
// that vector is neither changed nor destroyed; null when no procedure has the name.
const MadeProcedure* ReportFamilies::Find(std::string_view name) const {
    for (const MadeProcedure& m : procedures)
        if (m.name == name) return &m;
    return nullptr;
}

ReportFamilies ReadReportFamilies(std::string_view declaration, const std::string& sourceName) {
    Reader r(declaration, sourceName);
    ReportFamilies out;
    // Run has to come first, as it fills the two lists moved out below.
    out.sql = r.Run();
    out.families = std::move(r.order_);
    out.procedures = std::move(r.made_);
    return out;
}

std::string ReportFamiliesSql(std::string_view declaration, const std::string& sourceName) {
    return ReadReportFamilies(declaration, sourceName).sql;
}

// Only the type is put in capitals, and it is compared as text: "NAME varchar(60)" gives "S60" and
// "SUM1 NUMERIC(15,2)" gives "C", its precision dropped.
std::string FieldType(const std::string& item) {
    std::string type = Trim(item.substr(NameOf(item).size()));
    for (char& c : type) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    const std::string name = NameOf(item);
    auto size = [&](const std::string& t) {
        const size_t open = t.find('('), close = t.find(')');
        // A character type written without a length counts as 255 long.
        if (open == std::string::npos || close == std::string::npos) return std::string("255");
        return Trim(t.substr(open + 1, close - open - 1));
    };
    if (type == "BIGINT") return "L";
    if (type == "INTEGER") return "I";
    if (type == "SMALLINT") return "N";
    if (type == "DOUBLE PRECISION" || type == "FLOAT") return "F";
    if (type.rfind("NUMERIC", 0) == 0 || type.rfind("DECIMAL", 0) == 0) return "C";
    if (type == "TIMESTAMP" || type == "DATE") return "D";
    if (type.rfind("VARCHAR", 0) == 0 || type.rfind("CHAR", 0) == 0) return "S" + size(type);
    throw std::runtime_error(name + " is of a type no service schema takes: " + type);
}

// "ID BIGINT" and "NAME VARCHAR(60)" give "ID L, NAME S60". No items give an empty text, and the
// first type that has no code throws out of the whole list.
std::string FieldList(const std::vector<std::string>& items) {
    std::string list;
    for (const std::string& item : items) list += (list.empty() ? "" : ", ") + NameOf(item) + " " + FieldType(item);
    return list;
}

}  // namespace qx::dbtool
