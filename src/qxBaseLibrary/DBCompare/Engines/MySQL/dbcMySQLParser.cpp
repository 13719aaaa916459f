/*
 * Turns MySQL and MariaDB DDL into the comparer's model of tables, columns, indexes, constraints
 * and views. ParseText walks a script statement by statement and hands the bodies to the Parse
 * methods, which start on the current symbol Sy and leave it on the first one they do not use, so
 * the caller can test what follows. ParseObjText sends one object's source through the same
 * ParseTable and ParseView to fill an existing object. DoGetSy also sets quotedIdent_ and
 * identText_, which hold for the current symbol alone. The free functions work on raw text: they
 * cut a database's name, list a query's sources and quote names and texts.
 */
#include "dbcMySQLParser.h"

#include <cctype>

#include <algorithm>
#include <map>
#include <set>


namespace qx::dbc {

namespace {

// Pairs a word in upper case with its symbol. Several words may share a symbol, so a reader that
// must tell them apart has to look at the word as well.
struct KwEntry {
    const char* word;
    int sy;
};

// Words missing here arrive as plain identifiers and are tested with IsIdent, as TIMESTAMP,
// COMMENT and CHECK are. BIT and BOOL share the symbol of TINYINT, and ParseField separates BIT by
// its spelling. The last entry matches no word of a script: DoGetSy sets that symbol itself when
// it meets an underscore and a word.
const KwEntry kKeywords[] = {
    {"ADD", myADD}, {"ALTER", myALTER}, {"AS", myAS}, {"BIGINT", myBIGINT}, {"BINARY", myBINARY},
    {"BIT", myTINYINT}, {"BOOL", myTINYINT}, {"BLOB", myBLOB}, {"CALL", myCALL}, {"CASCADE", myCASCADE},
    {"CHAR", myCHAR}, {"CHARACTER", myCHAR}, {"COLLATE", myCOLLATE}, {"CONSTRAINT", myCONSTRAINT},
    {"CREATE", myCREATE}, {"DATABASE", myDATABASE}, {"DATE", myDATE}, {"DATETIME", myDATETIME},
    {"DEC", myDECIMAL}, {"DECIMAL", myDECIMAL}, {"DEFAULT", myDEFAULT}, {"DELETE", myDELETE},
    {"DOUBLE", myDOUBLE}, {"DROP", myDROP}, {"ENUM", myENUM}, {"EXISTS", myEXISTS}, {"FLOAT", myFLOAT},
    {"FOREIGN", myFOREIGN}, {"FROM", myFROM}, {"FULLTEXT", myFULLTEXT}, {"IF", myIF}, {"INDEX", myINDEX},
    {"INSERT", myINSERT}, {"INT", myINT}, {"INTEGER", myINT}, {"INTO", myINTO}, {"KEY", myKEY},
    {"LONGBLOB", myLONGBLOB}, {"LONGTEXT", myLONGTEXT}, {"MEDIUMBLOB", myMEDIUMBLOB}, {"MEDIUMINT", myMEDIUMINT},
    {"MEDIUMTEXT", myMEDIUMTEXT}, {"NATIONAL", myNATIONAL}, {"NOT", myNOT}, {"NULL", myNULL},
    {"NUMERIC", myNUMERIC}, {"ON", myON}, {"OR", myOR}, {"PRECISION", myPRECISION}, {"PRIMARY", myPRIMARY},
    {"REAL", myREAL}, {"REFERENCES", myREFERENCES}, {"REPLACE", myREPLACE}, {"RESTRICT", myRESTRICT},
    {"SET", mySET}, {"SELECT", mySELECT}, {"SMALLINT", mySMALLINT}, {"SPATIAL", mySPATIAL}, {"SQL", mySQL},
    {"TABLE", myTABLE}, {"TEMPORARY", myTEMPORARY}, {"TEXT", myTEXT}, {"TIME", myTIME}, {"TINYBLOB", myTINYBLOB},
    {"TINYINT", myTINYINT}, {"TINYTEXT", myTINYTEXT}, {"UPDATE", myUPDATE}, {"UNIQUE", myUNIQUE},
    {"UNSIGNED", myUNSIGNED}, {"USE", myUSE}, {"VARCHAR", myVARCHAR}, {"YEAR", myYEAR}, {"ZEROFILL", myZEROFILL},
    {"_<charset>", myCharsetIntro},
};

// Words that MySQLQuoteIdent must put in back quotes although their characters are plain. Upper
// case is enough, because a name with a small letter is quoted anyway. The list is wider than the
// parser's keywords: ORDER and GROUP are here and are no symbols there.
const std::set<std::string>& QuotingWords() {
    static const std::set<std::string> words = {
        "ADD", "ALL", "ALTER", "ANALYZE", "AND", "AS", "ASC", "ASENSITIVE", "BEFORE", "BETWEEN", "BIGINT", "BINARY",
        "BLOB", "BOTH", "BY", "CALL", "CASCADE", "CASE", "CHANGE", "CHAR", "CHARACTER", "CHECK", "COLLATE", "COLUMN",
        "CONDITION", "CONNECTION", "CONSTRAINT", "CONTINUE", "CONVERT", "CREATE", "CROSS", "CURRENT_DATE",
        "CURRENT_TIME", "CURRENT_TIMESTAMP", "CURRENT_USER", "CURSOR", "DATABASE", "DATABASES", "DAY_HOUR",
        "DAY_MICROSECOND", "DAY_MINUTE", "DAY_SECOND", "DEC", "DECIMAL", "DECLARE", "DEFAULT", "DELAYED", "DELETE",
        "DESC", "DESCRIBE", "DETERMINISTIC", "DISTINCT", "DISTINCTROW", "DIV", "DOUBLE", "DROP", "DUAL", "EACH",
        "ELSE", "ELSEIF", "ENCLOSED", "ESCAPED", "EXISTS", "EXIT", "EXPLAIN", "FALSE", "FETCH", "FLOAT", "FOR",
        "FORCE", "FOREIGN", "FROM", "FULLTEXT", "GOTO", "GRANT", "GROUP", "HAVING", "HIGH_PRIORITY",
        "HOUR_MICROSECOND", "HOUR_MINUTE", "HOUR_SECOND", "IF", "IGNORE", "IN", "INDEX", "INFILE", "INNER", "INOUT",
        "INSENSITIVE", "INSERT", "INT", "INTEGER", "INTERVAL", "INTO", "IS", "ITERATE", "JOIN", "KEY", "KEYS", "KILL",
        "LEADING", "LEAVE", "LEFT", "LIKE", "LIMIT", "LINES", "LOAD", "LOCALTIME", "LOCALTIMESTAMP", "LOCK", "LONG",
        "LONGBLOB", "LONGTEXT", "LOOP", "LOW_PRIORITY", "MATCH", "MEDIUMBLOB", "MEDIUMINT", "MEDIUMTEXT",
        "MIDDLEINT", "MINUTE_MICROSECOND", "MINUTE_SECOND", "MOD", "MODIFIES", "NATURAL", "NOT",
        "NO_WRITE_TO_BINLOG", "NULL", "NUMERIC", "ON", "OPTIMIZE", "OPTION", "OPTIONALLY", "OR", "ORDER", "OUT",
        "OUTER", "OUTFILE", "PRECISION", "PRIMARY", "PROCEDURE", "PURGE", "READ", "READS", "REAL", "REFERENCES",
        "REGEXP", "RELEASE", "RENAME", "REPEAT", "REPLACE", "REQUIRE", "RESTRICT", "RETURN", "REVOKE", "RIGHT",
        "RLIKE", "SCHEMA", "SCHEMAS", "SECOND_MICROSECOND", "SELECT", "SENSITIVE", "SEPARATOR", "SET", "SHOW",
        "SMALLINT", "SONAME", "SPATIAL", "SPECIFIC", "SQL", "SQLEXCEPTION", "SQLSTATE", "SQLWARNING",
        "SQL_BIG_RESULT", "SQL_CALC_FOUND_ROWS", "SQL_SMALL_RESULT", "SSL", "STARTING", "STRAIGHT_JOIN", "TABLE",
        "TERMINATED", "THEN", "TINYBLOB", "TINYINT", "TINYTEXT", "TO", "TRAILING", "TRIGGER", "TRUE", "UNDO",
        "UNION", "UNIQUE", "UNLOCK", "UNSIGNED", "UPDATE", "USAGE", "USE", "USING", "UTC_DATE", "UTC_TIME",
        "UTC_TIMESTAMP", "VALUES", "VARBINARY", "VARCHAR", "VARCHARACTER", "VARYING", "WHEN", "WHERE", "WHILE",
        "WITH", "WRITE", "XOR", "YEAR_MONTH", "ZEROFILL", "FIELD"};
    return words;
}

// Changes a to z and nothing else, so the bytes of a multi-byte character stay as they are and
// keyword matching does not depend on the locale.
std::string AsciiUpper(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    return s;
}

bool IsAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
// Bytes from 0x80 up count as part of a word, so a UTF-8 name is read in one piece. The cast is
// needed because char may be signed, and such a byte would then compare as negative.
bool IsWordChar(char c) {
    return IsAsciiLetter(c) || (c >= '0' && c <= '9') || c == '_' || c == '$' || static_cast<unsigned char>(c) >= 0x80;
}

// Words that begin a statement the model does not hold; it passes as a plain one.
const std::set<std::string>& PlainVerbs() {
    static const std::set<std::string> v = {"RENAME", "TRUNCATE", "GRANT", "REVOKE", "START", "BEGIN", "ROLLBACK",
                                            "LOCK", "UNLOCK", "FLUSH", "ANALYZE", "OPTIMIZE", "CHECK", "REPAIR",
                                            "SAVEPOINT", "RELEASE", "DO", "SELECT", "CALL", "XA", "INSTALL",
                                            "UNINSTALL", "PREPARE", "EXECUTE", "DEALLOCATE"};
    return v;
}

}  // namespace

namespace {
// A text read across a dump's versioned comments (... */ /*!50002 WITH ...)
// without their marks, as the server reads it.
std::string WithoutVersionMarks(const std::string& t) {
    std::string r;
    auto mark = [&r](size_t& i, size_t len, const std::string& text) {
        while (!r.empty() && std::isspace(static_cast<unsigned char>(r.back()))) r.pop_back();
        i += len;
        while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) ++i;
        while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
        if (!r.empty() && i < text.size()) r += ' ';
    };
    for (size_t i = 0; i < t.size();) {
        const char c = t[i];
        if (c == '\'' || c == '"' || c == '`') {
            // Quoted parts are copied whole, so that a mark inside a text or a name survives. A
            // backslash takes the next character with it except in back quotes, where it is an
            // ordinary character. A doubled quote reads as two quoted parts side by side, which
            // copies the same characters.
            const size_t start = i++;
            while (i < t.size() && t[i] != c) i += (t[i] == '\\' && c != '`') ? 2 : 1;
            // A backslash as the last character moves the index past the end, and an unclosed
            // quote stops at it; the limit keeps the copy inside the text in both cases.
            i = std::min(t.size(), i + 1);
            r.append(t, start, i - start);
        } else if (t.compare(i, 2, "*/") == 0) {
            mark(i, 2, t);
        } else if (t.compare(i, 3, "/*!") == 0) {
            mark(i, 3, t);
        } else if (t.compare(i, 4, "/*M!") == 0) {
            mark(i, 4, t);
        } else {
            r += c;
            ++i;
        }
    }
    return r;
}
}  // namespace

std::string MySQLWithoutDatabase(const std::string& text, const std::string& db, bool view,
                                 std::set<std::string>& others) {
    // Copies the text and drops db where it heads a chain of back-quoted names: with db shop,
    // `shop`.`t`.`c` becomes `t`.`c`. The comparison is exact, and a qualifier written without
    // back quotes passes unchanged. Other databases found on the way are added to others, which is
    // not cleared first, so a caller can collect over several texts.
    std::string r;
    std::string lastWord;  // the last plain word before a name
    const size_t n = text.size();
    for (size_t i = 0; i < n;) {
        const char c = text[i];
        // MySQL takes two dashes for a comment only when a blank follows, so 5--3 stays an
        // expression. Comments are stepped over as a whole because an apostrophe in one would
        // otherwise open a quoted text and hide the names after it.
        if ((c == '-' && i + 2 < n && text[i + 1] == '-' && std::isspace(static_cast<unsigned char>(text[i + 2]))) ||
            c == '#') {
            // a comment line stays as it is
            const size_t start = i;
            while (i < n && text[i] != '\n') ++i;
            r.append(text, start, i - start);
            lastWord.clear();
        } else if (c == '\'' || c == '"') {
            // Names inside a quoted text are data, so the text is copied without a look at them.
            // An escaped quote does not end it.
            const size_t start = i++;
            while (i < n && text[i] != c) i += text[i] == '\\' ? 2 : 1;
            i = std::min(n, i + 1);
            r.append(text, start, i - start);
            lastWord.clear();
        } else if (c == '`') {
            // a chain of back-quoted names joined by dots
            std::vector<std::string> parts, raw;
            size_t j = i;
            // Each name is kept twice: part without quotes and with doubled back quotes made
            // single, for the comparison with db, and raw as written, for the output. For `a``b`
            // part is a`b while raw keeps all its quotes.
            while (j < n && text[j] == '`') {
                const size_t start = j++;
                std::string part;
                while (j < n) {
                    if (text[j] == '`') {
                        if (j + 1 < n && text[j + 1] == '`') {
                            part += '`';
                            j += 2;
                            continue;
                        }
                        break;
                    }
                    part += text[j++];
                }
                j = std::min(n, j + 1);
                parts.push_back(part);
                raw.push_back(text.substr(start, j - start));
                // The dot is passed only if another back-quoted name follows. In `t`.id the chain
                // ends at `t`, and the dot and id are copied by the later rounds.
                if (j < n && text[j] == '.' && j + 1 < n && text[j + 1] == '`') ++j;
                else break;
            }
            size_t first = 0;
            // A single name is left alone even if it equals db, since it may be a table of that
            // name.
            if (parts.size() >= 2 && parts[0] == db) first = 1;
            else if (parts.size() >= 2) {
                // In a view's text `t`.`c` is as a rule a table and its column, so two parts name
                // a database only straight after FROM or JOIN; three parts do so anywhere. Outside
                // a view two parts are enough.
                const bool qualifies = !view || parts.size() >= 3 || lastWord == "FROM" || lastWord == "JOIN";
                if (qualifies) others.insert(parts[0]);
            }
            for (size_t k = first; k < raw.size(); ++k) r += (k > first ? "." : "") + raw[k];
            i = j;
            lastWord.clear();
        } else if (std::isalpha(static_cast<unsigned char>(c)) || c == '_') {
            const size_t start = i;
            while (i < n && (std::isalnum(static_cast<unsigned char>(text[i])) || text[i] == '_' || text[i] == '$')) ++i;
            lastWord = UpperCase(text.substr(start, i - start));
            r.append(text, start, i - start);
        } else {
            // Blanks keep the last word and other characters clear it, so FROM followed by a line
            // break and a name still counts as FROM before that name.
            if (!std::isspace(static_cast<unsigned char>(c))) lastWord.clear();
            r += c;
            ++i;
        }
    }
    return r;
}

std::vector<TMySQLToken> MySQLTokens(const std::string& query) {
    // Kind n is a back-quoted name without its quotes, w a word or number, p a punctuation
    // character or a quoted text. A quoted text gets an empty text field, so a bracket or comma
    // inside it cannot be taken for a real one. Comments and blanks give no token. The two numbers
    // are the start and the end, one past the last character, in the query.
    std::vector<TMySQLToken> tokens;
    const size_t n = query.size();
    for (size_t i = 0; i < n;) {
        const char c = query[i];
        const size_t start = i;
        if ((c == '-' && i + 2 < n && query[i + 1] == '-' && std::isspace(static_cast<unsigned char>(query[i + 2]))) ||
            c == '#') {
            while (i < n && query[i] != '\n') ++i;
        } else if (c == '/' && i + 1 < n && query[i + 1] == '*') {
            // An unclosed comment runs to the end of the query, which ends the loop instead of
            // searching again.
            const size_t end = query.find("*/", i + 2);
            i = end == std::string::npos ? n : end + 2;
        } else if (c == '\'' || c == '"') {
            for (++i; i < n && query[i] != c;) i += query[i] == '\\' ? 2 : 1;
            i = std::min(i + 1, n);
            tokens.push_back({"", 'p', start, i});
        } else if (c == '`') {
            std::string name;
            for (++i; i < n; ++i) {
                if (query[i] == '`') {
                    // The index steps to the second of two back quotes, and the line below adds
                    // that one to the name.
                    if (i + 1 < n && query[i + 1] == '`') ++i;
                    else break;
                }
                name += query[i];
            }
            i = std::min(i + 1, n);
            tokens.push_back({name, 'n', start, i});
        } else if (std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$' ||
                   static_cast<unsigned char>(c) >= 0x80) {
            while (i < n && (std::isalnum(static_cast<unsigned char>(query[i])) || query[i] == '_' || query[i] == '$' ||
                             static_cast<unsigned char>(query[i]) >= 0x80))
                ++i;
            tokens.push_back({query.substr(start, i - start), 'w', start, i});
        } else {
            ++i;
            if (!std::isspace(static_cast<unsigned char>(c))) tokens.push_back({std::string(1, c), 'p', start, i});
        }
    }
    return tokens;
}

std::vector<std::string> MySQLQuerySources(const std::string& query) {
    // Lists the names that stand where a table is expected. In "select a from t1, (select b from
    // db.t2) x where a = 1" FROM opens a list at depth 0 and gives t1, the comma expects another
    // table, the bracket opens a list at depth 1, and the inner FROM gives t2. The closing bracket
    // drops depth 1, x is no longer expected and so passes as an alias, and WHERE ends the outer
    // list. A name used twice is listed twice.
    const std::vector<TMySQLToken> tokens = MySQLTokens(query);
    static const std::set<std::string> ends = {"WHERE", "GROUP", "HAVING", "ORDER", "LIMIT", "UNION", "WINDOW",
                                               "ON",    "USING", "EXCEPT", "INTERSECT", "FOR", "INTO", "LOCK"};
    std::vector<std::string> r;
    std::vector<int> fromDepth;  // the depths whose FROM list is being read
    int depth = 0;
    bool expect = false;  // a table's name comes next
    for (size_t k = 0; k < tokens.size(); ++k) {
        const TMySQLToken& t = tokens[k];
        // Only unquoted words can be keywords; a table called `from` must not open a list.
        const std::string word = t.kind == 'w' ? UpperCase(t.text) : std::string();
        const bool inFrom = !fromDepth.empty() && fromDepth.back() == depth;
        if (word == "FROM" || word == "JOIN" || word == "STRAIGHT_JOIN") {
            // A JOIN within an open list adds no second entry for the same depth. After an ON has
            // closed the list, the next JOIN opens it again.
            if (!inFrom) fromDepth.push_back(depth);
            expect = true;
        } else if (t.text == "(" && t.kind == 'p') {
            ++depth;
            if (expect) fromDepth.push_back(depth);  // a parenthesised FROM list or a derived table
        } else if (t.text == ")" && t.kind == 'p') {
            while (!fromDepth.empty() && fromDepth.back() >= depth) fromDepth.pop_back();
            --depth;
            expect = false;
        } else if (t.text == "," && t.kind == 'p') {
            // A comma announces a table only within a FROM list; elsewhere it separates columns or
            // arguments.
            expect = inFrom;
        } else if (expect && (t.kind == 'n' || (t.kind == 'w' && word != "SELECT" && word != "LATERAL"))) {
            // db.name: the name after the dot
            size_t last = k;
            while (last + 2 < tokens.size() && tokens[last + 1].text == "." && tokens[last + 2].kind != 'p') last += 2;
            r.push_back(tokens[last].text);
            k = last;
            expect = false;
        } else {
            if (inFrom && ends.count(word)) fromDepth.pop_back();
            expect = false;
        }
    }
    return r;
}

void TMySQLParser::Link_Depend() {
    // Runs on the whole model, so a view may read one that the script defines later. After the
    // base class's links it warns of references to other databases and then links views to the
    // views they read.
    TCustomSQLParser::Link_Depend();
    TObjs* o = GetObjs();
    if (!o) return;
    // a text that names another database's object keeps it as it stands (a foreign key's
    // database is part of the key): said alike of a live database and of its dump
    const auto warnOthers = [&](const std::string& what, const std::vector<std::string>& texts, bool view) {
        std::set<std::string> others;
        // With an empty database name the function cuts nothing, and its returned text is not
        // used: it serves here to collect the names of other databases. The set makes a database
        // that is named in several texts of one object give a single warning.
        for (const auto& text : texts)
            if (!text.empty()) MySQLWithoutDatabase(text, std::string(), view, others);
        for (const auto& other : others) {
            const std::string w = what + " refers to database " + other + ": the reference is kept as it stands.";
            MsgManager.AddObjMsg(w, nullptr, 0, 0, mt_Wrn);
            DoLogNextLine(w);
        }
    };
    for (const auto& e : o->Tables) {
        auto* t = static_cast<TTblData*>(e.obj.get());
        std::vector<std::string> texts;
        for (const auto& c : t->Columns) {
            texts.push_back(c->DefaultValue);
            texts.push_back(c->GenerationExpr);
            texts.push_back(c->CheckExpr);
        }
        // Check constraints are held beside the tables and not in them, so those of this table are
        // picked out by its name.
        for (const auto& c : o->Constraints)
            if (auto* k = dynamic_cast<TCtrData*>(c.obj.get()); k && k->CtType == ctCheck && k->TblName == t->GetObjName())
                texts.push_back(k->Body);
        warnOthers("Table " + t->GetObjName(), texts, false);
    }
    for (const auto& e : o->Views) warnOthers("View " + e.obj->GetObjName(), {e.obj->Body}, true);
    for (const auto& e : o->Views) {
        auto* v = static_cast<TViwData*>(e.obj.get());
        // The lookup searches the views alone, so a table's name finds nothing and is passed over.
        // The name is folded in the same way as DoGetSy folds identifiers, or a view would be
        // missed when case does not matter. A view is not linked to itself.
        for (const std::string& name : MySQLQuerySources(v->Body))
            if (TDbObj* src = o->Views.Find(CaseSensitive() ? name : UpperCase(name)); src && src != v)
                LinkDepend(v, src, "");
    }
}

void TMySQLParser::ParseScript(const TStrings& script, TCustomObjs* objs) {
    // a dump of one database names it in its header: that name is taken out
    // of the names the texts qualify, as the live reader does
    std::string db;
    // The header line of mysqldump reads like "-- Host: localhost    Database: shop"; the ten
    // characters of "Database: " are skipped and trimming leaves shop. The search stops after 20
    // lines or at the first name found, so a later comment cannot set it.
    for (size_t i = 0; i < script.size() && i < 20 && db.empty(); ++i) {
        const std::string& l = script[i];
        const size_t at = l.find("Database: ");
        if (l.rfind("-- Host:", 0) == 0 && at != std::string::npos) db = Trim(l.substr(at + 10));
    }
    // Without such a header there is no name to cut, and the script goes on as it is.
    if (db.empty()) return TCustomSQLParser::ParseScript(script, objs);
    std::set<std::string> others;
    // The lines are joined first because a quoted text or a comment may span several of them, and
    // cutting line by line would lose track of it. The other databases found here are not used;
    // Link_Depend reports them from the model.
    TCustomSQLParser::ParseScript(SplitLines(MySQLWithoutDatabase(JoinLines(script, "\n"), db, true, others)), objs);
}

// Returns syIdent for a word that is no keyword, where FindResWord gives -1.
int MySQLSymbolByResWord(const std::string& word) {
    const std::string up = AsciiUpper(word);
    for (const auto& k : kKeywords)
        if (up == k.word) return k.sy;
    return syIdent;
}

std::string MySQLQuoteIdent(const std::string& name) {
    if (name.empty()) return name;
    // A name goes bare if it consists of capitals, digits, underscore and dollar, is not made of
    // digits alone and is no reserved word. So ORDERS stays, while orders, 123 and ORDER are put
    // in back quotes. An empty name comes back empty, without quotes.
    bool plain = true, digitsOnly = true;
    for (char c : name) {
        const bool ok = (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '$';
        if (!ok) plain = false;
        if (c < '0' || c > '9') digitsOnly = false;
    }
    if (plain && !digitsOnly && !QuotingWords().count(name)) return name;
    return MySQLBackQuoted(name);
}

std::string MySQLBackQuoted(const std::string& name) {
    // Doubles a back quote inside the name, since a single one would end it: a`b becomes `a``b`.
    // Unlike MySQLQuoteIdent it quotes an empty name as well.
    std::string r = "`";
    for (char c : name) {
        if (c == '`') r += '`';
        r += c;
    }
    return r + "`";
}

std::string MySQLQuoteText(const std::string& text) {
    // A backslash has to be escaped itself, or the server would join it with the next character:
    // C:\new is written 'C:\\new', as a single backslash would make \n a line feed. The result
    // relies on the server reading backslash escapes.
    std::string r;
    for (char c : text) {
        switch (c) {
            case '\0': r += "\\0"; break;
            case '\b': r += "\\b"; break;
            case '\t': r += "\\t"; break;
            case '\n': r += "\\n"; break;
            case '\r': r += "\\r"; break;
            case 26: r += "\\z"; break;
            case '"': case '\'': case '\\': r += '\\'; r += c; break;
            default: r += c;
        }
    }
    return "'" + r + "'";
}

void MySQLNamesIn(const std::string& text, std::set<std::string>& names) {
    // Gathers the words and back-quoted names of a text in upper case, keywords and numbers
    // included. It is meant for asking whether a name occurs, not where or as what. Quoted texts
    // and comments are passed over, so a name mentioned there does not count. The set is added to
    // and not cleared.
    const auto word = [](unsigned char c) { return std::isalnum(c) || c == '_' || c == '$' || c >= 0x80; };
    for (size_t i = 0; i < text.size();) {
        const char c = text[i];
        if (c == '\'' || c == '"') {
            for (++i; i < text.size(); ++i) {
                if (text[i] == '\\') ++i;
                else if (text[i] == c) {
                    // Two quotes in a row stand for one quote within the text, so the text goes on
                    // after them.
                    if (i + 1 < text.size() && text[i + 1] == c) ++i;
                    else break;
                }
            }
            ++i;
        } else if (c == '`') {
            std::string name;
            for (++i; i < text.size(); ++i) {
                if (text[i] == '`') {
                    if (i + 1 < text.size() && text[i + 1] == '`') ++i;
                    else break;
                }
                name += text[i];
            }
            ++i;
            names.insert(UpperCase(name));
        } else if (text.compare(i, 2, "/*") == 0) {
            const size_t e = text.find("*/", i + 2);
            i = e == std::string::npos ? text.size() : e + 2;
        } else if (c == '#' || text.compare(i, 3, "-- ") == 0) {
            const size_t e = text.find('\n', i);
            i = e == std::string::npos ? text.size() : e + 1;
        } else if (word(static_cast<unsigned char>(c))) {
            const size_t b = i;
            while (i < text.size() && word(static_cast<unsigned char>(text[i]))) ++i;
            names.insert(UpperCase(text.substr(b, i - b)));
        } else {
            ++i;
        }
    }
}

// ---------------------------------------------------------------- tokens

TMySQLParser::TMySQLParser(TCustomObjs* objs)
    : TCustomSQLParser(objs), MySQLServerOptions(std::make_unique<TMySQLServerOptions>()) {
    // The server options made above serve while no object set is attached; with one, CaseSensitive
    // and ParseSet use the set's own. The word list is built here because a virtual call made in a
    // base constructor would not reach this class's BuildResWords.
    SetDatabaseType(dbMySQL);
    BuildResWords();
}

TMySQLParser::~TMySQLParser() = default;

void TMySQLParser::BuildResWords() {
    // Starts from an empty list, so that a second call does not add the words twice. Symbols are
    // stored in one byte, so a new keyword's number must stay below 256.
    ResWords = TResWordList();
    TCustomSQLParser::BuildResWords();
    for (const auto& k : kKeywords) ResWords.Add(k.word, static_cast<uint8_t>(k.sy));
}

int TMySQLParser::FindResWord(const std::string& upperWord) const {
    // Words of the base parser alone count as not found, so they remain usable as names in this
    // dialect. The input is folded here, and the caller may pass it as written.
    const int sy = ResWords.Find(AsciiUpper(upperWord));
    return sy >= kBaseSymbolCount && sy != myCharsetIntro ? sy : -1;
}

bool TMySQLParser::CaseSensitive() const {
    // Decides whether names keep their spelling or are folded to upper case. Scanning and lookups
    // both depend on it, so the setting must not change between reading the objects and searching
    // for them.
    const TMySQLServerOptions* o = Objs ? &MySQLOptions(Objs->ServerOptions) : MySQLServerOptions.get();
    return o->MySQLCompareOptions->CaseSensitiveIdentifiers;
}

std::string TMySQLParser::QuoteIdent(const std::string& name) const { return MySQLQuoteIdent(name); }

bool TMySQLParser::SkipComment() {
    // /*!50001 CREATE VIEW ... */: the server runs what such a comment holds
    if (CurChar == '/' && CurCh() == '*' && NextCh() == '!') {
        // Only the opening mark and its version digits are skipped, and the content is then read
        // as ordinary SQL. The counter remembers that a closing mark is still to come.
        GetChar();
        GetChar();
        GetChar();
        while (std::isdigit(static_cast<unsigned char>(CurChar))) GetChar();
        ++versioned_;
        return true;
    }
    // /*M!100301 COMPRESSED*/: what MariaDB alone runs (999999 marks a client's note, no SQL)
    if (CurChar == '/' && CurCh() == '*' && NextCh() == 'M' && Position + 1 < static_cast<int>(Text.size()) &&
        Text[Position + 1] == '!' && Text.compare(Position + 2, 6, "999999") != 0) {
        for (int k = 0; k < 4; ++k) GetChar();
        while (std::isdigit(static_cast<unsigned char>(CurChar))) GetChar();
        ++versioned_;
        return true;
    }
    // A closing mark is skipped only while a version comment is open. GetSy can therefore step out
    // of such a comment while looking for the next symbol, which lowers the counter before the
    // statement has been fully handled.
    if (versioned_ > 0 && CurChar == '*' && CurCh() == '/') {
        GetChar();
        GetChar();
        --versioned_;
        return true;
    }
    if (CurChar == '#') {
        std::string c;
        GetChar();
        while (CurChar && !(CurChar == '\r' && CurCh() == '\n')) {
            c += CurChar;
            GetChar();
        }
        if (DebugLog & dlComment) DoDbgMsg("Comment: " + c);
        Comment = c;
        return true;
    }
    return TCustomSQLParser::SkipComment();
}

bool TMySQLParser::SkipText() {
    bool any = false;
    // A comment may follow blanks and blanks a comment, so both are tried until a round skips
    // neither.
    for (;;) {
        bool a = TCustomParser::SkipText();
        bool b = SkipComment();
        if (!a && !b) break;
        any = true;
    }
    return any;
}

void TMySQLParser::DoGetSy() {
    quotedIdent_ = false;
    // The terminator is tested before anything else, because after a DELIMITER statement it may
    // consist of characters that would otherwise be read as symbols.
    if (CheckTermStr()) {
        Sy = syTerm;
        return;
    }
    const char c = CurChar;
    // In _utf8mb4'abc' the underscore and the word form one symbol, with the underscore put back
    // in front of the word. An unquoted word that starts with an underscore takes this path too.
    if (c == '_' && IsWordChar(CurCh())) {  // character-set introducer
        GetChar();
        GetIdent();
        Ident = "_" + Ident;
        Sy = myCharsetIntro;
        return;
    }
    if (IsAsciiLetter(c)) {
        Ident.clear();
        while (CurChar && IsWordChar(CurChar)) {
            Ident += CurChar;
            GetChar();
        }
        // Keeps the spelling as written, since Ident is changed below: a keyword becomes upper
        // case, and a name does so when case does not matter.
        identText_ = Ident;
        const int sy = FindResWord(Ident);
        if (sy >= kBaseSymbolCount) {
            Sy = sy;
            Ident = AsciiUpper(Ident);
        } else {
            Sy = syIdent;
            if (!CaseSensitive()) Ident = UpperCase(Ident);
        }
        return;
    }
    if (c == '`') {
        GetStr();
        Sy = syIdent;
        // A back-quoted word is an identifier even if it spells a keyword. The flag lets the
        // callers tell a column `check` from the word CHECK, which is an identifier too because it
        // has no symbol of its own.
        quotedIdent_ = true;
        identText_ = ValueText;
        Ident = CaseSensitive() ? ValueText : UpperCase(ValueText);
        return;
    }
    TCustomSQLParser::DoGetSy();
}

// MySQL allows many of its keywords as names, so any keyword passes. A caller that expects a
// certain keyword must therefore test for it first, as ParseIndex does with ON.
bool TMySQLParser::IsName() const { return Sy == syIdent || (Sy >= kBaseSymbolCount && Sy != myCharsetIntro); }

std::string TMySQLParser::Name() {
    if (Sy == syIdent || Sy >= kBaseSymbolCount) {
        // An unquoted keyword used as a name comes back in upper case, as DoGetSy folded it;
        // identText_ holds the original, but only until GetSy below moves on. If no name stands
        // here, the error is reported and the result is empty.
        std::string n = Ident;
        if (Sy != syIdent && !CaseSensitive()) n = UpperCase(n);
        GetSy();
        return n;
    }
    TestSy(syIdent);
    return {};
}

void TMySQLParser::SkipParens() {
    if (Sy != syLParent) return;
    // Ends on the symbol after the matching bracket: for (a + (b)) the depth goes 1, 2, 1, 0.
    // Brackets inside quoted texts do not count, since a text is one symbol. A missing bracket
    // stops the loop at the terminator or the end of the text.
    int depth = 0;
    do {
        if (Sy == syLParent) ++depth;
        else if (Sy == syRParent) --depth;
        GetSy();
    } while (depth > 0 && Sy != syEOF && Sy != syTerm);
}

void TMySQLParser::ErrMsg(const std::string& text) {
    // curObj_ is set while ParseObjText reads a single object's source. Outside of that the base
    // class reports the error by its place in the script; here the message names the object, for a
    // column with its table, as in "Field orders/id: ...".
    if (!curObj_) {
        TCustomSQLParser::ErrMsg(text);
        return;
    }
    if (!AdmitError()) return;
    std::string prefix;
    switch (curObj_->KindCode) {
        case kcView: prefix = "View "; break;
        case kcIndex: prefix = "Index "; break;
        default: break;
    }
    if (auto* f = dynamic_cast<TFldData*>(curObj_)) prefix = "Field " + f->TableName + "/";
    const std::string msg = prefix + curObj_->GetObjName() + ": " + text;
    if (!MsgManager.GetIsErr()) DoErrorMessage(msg + GetScriptInfo());
    if (!ScriptFileName.empty())
        MsgManager.AddScriptMsg(msg, ScriptFileName, GetPosX(), PosY, mt_Err);
    else
        MsgManager.AddObjMsg(msg, curObj_, GetPosX(), PosY, mt_Err);
}

// ---------------------------------------------------------------- statements

TTblData* TMySQLParser::FindTable(const std::string& name) const {
    TObjs* o = GetObjs();
    return o ? o->GetTable(name) : nullptr;
}

void TMySQLParser::ParseText() {
    // A version comment left open in an earlier text must not let a stray closing mark pass in
    // this one.
    versioned_ = 0;
    GetSy();
    while (Sy != syEOF) {
        StatementStart = SyStart;
        TStatType type = stStatement;
        std::string objName, owner;
        TDbObject kind = dboUnknown;
        TDbOperation op = odbUnknown;
        bool record = true;
        if (Sy == syIdent && IsIdent("COMMIT")) {
            type = st_Commit;
            SkipToTerm();
        } else if (Sy == syIdent && IsIdent("DELIMITER")) {
            // the mysql client's DELIMITER ;; : the rest of the line ends statements
            while (CurChar == ' ' || CurChar == '\t') GetChar();
            // The new terminator is read character by character, since it need not form a symbol.
            // The word DELIMITER is the current symbol, so the scanner stands right behind it. The
            // statement has no terminator of its own, and the loop therefore goes on without the
            // check at its end.
            std::string t;
            while (CurChar && CurChar != ' ' && CurChar != '\t' && CurChar != '\r' && CurChar != '\n') {
                t += CurChar;
                GetChar();
            }
            if (t.empty()) {
                ErrMsg("Missing: new terminator in DELIMITER");
            } else {
                SetTermStr(t);
            }
            GetSy();
            continue;
        } else if (Sy == mySET) {
            ParseSet();
            record = false;  // ParseSet records
        } else if (Sy == myCREATE) {
            GetSy();
            if (Sy == myOR) {
                GetSy();
                TestAndGetSy(myREPLACE);
            }
            if (Sy == myTEMPORARY || Sy == myTABLE) {
                if (TTblData* t = ParseTable(nullptr)) objName = t->GetObjName();
                kind = dboTable;
                op = odbCreate;
            } else if (Sy == myUNIQUE || Sy == myFULLTEXT || Sy == mySPATIAL || Sy == myINDEX) {
                // Noted before GetSy moves off the word. INDEX is left to ParseIndex, which steps
                // over it itself.
                const bool unique = Sy == myUNIQUE, ft = Sy == myFULLTEXT, sp = Sy == mySPATIAL;
                if (Sy != myINDEX) GetSy();
                if (TIdxData* i = ParseIndex(nullptr, ft, sp, unique)) objName = i->GetObjName();
                kind = dboIndex;
                op = odbCreate;
            } else if (IsIdent("ALGORITHM") || IsIdent("DEFINER") || Sy == mySQL || IsIdent("VIEW")) {
                // A statement with DEFINER may turn out to be a trigger or a routine. ParseView
                // then passes it to LeftOutRoutine and returns null, and the name stays empty.
                if (TViwData* v = ParseView(nullptr)) objName = v->GetObjName();
                kind = dboView;
                op = odbCreate;
            } else if (Sy == myDATABASE || IsIdent("SCHEMA")) {
                GetSy();
                if (Sy == myIF) {
                    GetSy();
                    TestAndGetSy(myNOT);
                    TestAndGetSy(myEXISTS);
                }
                objName = Name();
                kind = dboDatabase;
                op = odbCreate;
                SkipToTerm();
            } else if (IsIdent("SEQUENCE")) {
                // left out, as the live reader leaves it out
                GetSy();
                if (Sy == myIF) {
                    GetSy();
                    TestAndGetSy(myNOT);
                    TestAndGetSy(myEXISTS);
                }
                std::string name = Name();
                if (Sy == syPoint) {
                    GetSy();
                    name = Name();
                }
                WrnMsg("Sequence " + name + " is left out.");
                SkipToTerm();
            } else if (IsName()) {
                LeftOutRoutine();  // triggers, routines, events, users ...
            } else {
                ErrMsg("Invalid/Unknown CREATE-statement.");
                SkipToTerm();
            }
        } else if (Sy == myDROP) {
            GetSy();
            op = odbDrop;
            if (Sy == myTABLE || IsIdent("VIEW")) {
                // Taken now, because reading the view's name also skips the closing mark behind it
                // and brings the counter back to 0.
                const bool inDump = versioned_ > 0;
                kind = Sy == myTABLE ? dboTable : dboView;
                GetSy();
                if (Sy == myIF) {
                    GetSy();
                    TestAndGetSy(myEXISTS);
                }
                objName = Name();
                if (Sy == syPoint) {
                    GetSy();
                    objName = Name();
                }
                // mysqldump writes a stand-in view and drops it (in a /*!50001
                // comment) before it writes the view itself
                if (TObjs* o = GetObjs(); o && kind == dboView && inDump)
                    if (TDbObj* gone = o->Views.Find(objName)) o->Views.Extract(gone);
            } else if (Sy == myINDEX) {
                GetSy();
                kind = dboIndex;
                objName = Name();
                // The index is recorded together with its table, since MySQL's index names are
                // unique within a table only.
                if (TestAndGetSy(myON)) owner = Name();
            } else if (!IsName()) {
                ErrMsg("Invalid DROP-statement.");
            }
            SkipToTerm();
        } else if (Sy == myINSERT || Sy == myREPLACE) {
            GetSy();
            if (Sy == myINTO) GetSy();
            objName = Name();
            type = stInsert;
            kind = dboTable;
            op = odbInsert;
            SkipToTerm();
        } else if (Sy == myUPDATE) {
            GetSy();
            objName = Name();
            type = stUpdate;
            kind = dboTable;
            op = odbUpdate;
            SkipToTerm();
        } else if (Sy == myDELETE) {
            GetSy();
            if (TestAndGetSy(myFROM)) objName = Name();
            type = stDelete;
            kind = dboTable;
            op = odbDelete;
            SkipToTerm();
        } else if (Sy == myUSE) {
            GetSy();
            // a database is named as written: its case is the server's, a quoted keyword is a name
            const std::string database = IsName() ? identText_ : std::string();
            // Name moves to the next symbol and overwrites identText_, so the spelling had to be
            // saved above.
            objName = Name();
            if (!database.empty()) objName = database;
            ConnectionOptions->DatabaseName = objName;
            type = stConnect;
        } else if (Sy == myALTER) {
            GetSy();
            if (Sy == myTABLE) {
                GetSy();
                objName = Name();
                kind = dboTable;
                op = odbAlter;
                ParseAlterTable(objName);
            } else {
                SkipToTerm();
            }
        } else if (Sy == syIdent && PlainVerbs().count(AsciiUpper(Ident))) {
            SkipToTerm();
        } else if (Sy == syTerm) {
            record = false;  // an empty statement
        } else {
            ErrMsg("Missing: DDL-statement. <Proc: ParseText>");
            SkipToTerm();
            record = false;
        }
        if (record) DoAddStatement(type, objName, kind, op, owner);
        // A branch that stops early is caught here: the error is reported and the rest skipped, so
        // one bad statement does not disturb the next.
        if (Sy != syTerm && Sy != syEOF) {  // the last statement may go without one, as mysql takes it
            TestSy(syTerm);
            SkipToTerm();
        }
        GetSy();
    }
}

void TMySQLParser::ParseSet() {
    GetSy();
    // Takes a quoted text or a name and puts a quoted one back into quotes, so that the result can
    // follow SET NAMES in a script as it is: utf8 stays utf8, and 'utf8' keeps its quotes.
    auto value = [&](std::string& out, const char* err) {
        if (Sy == syString) {
            out = QuotedStr(ValueText);
            GetSy();
            return true;
        }
        if (Sy == syIdent) {
            out = Ident;
            GetSy();
            return true;
        }
        ErrMsg(err);
        return false;
    };
    // The values land in the options of the object set being filled, where the connection and the
    // script writer's head can find them.
    TMySQLServerOptions* opts = Objs ? &MySQLOptions(Objs->ServerOptions) : MySQLServerOptions.get();
    if (IsIdent("BLOBFILE")) {
        GetSy();
        std::string file = Sy == syString ? ValueText : std::string();
        TestAndGetSy(syString);
        DoAddStatement(stSetBlobFile, file, dboUnknown, odbSet, {});
    } else if (IsIdent("NAMES")) {
        GetSy();
        std::string v;
        // If no value can be read, the option keeps what it held.
        if (value(v, "Unknown/Invalid SET NAMES-statement.")) opts->Names = v;
        // A COLLATE clause behind the name is passed over here, so it is not part of the recorded
        // value.
        SkipToTerm();
        DoAddStatement(stSetNames, v, dboUnknown, odbSet, {});
    } else if (Sy == myCHAR || IsIdent("CHARSET")) {
        if (Sy == myCHAR) {
            GetSy();
            TestAndGetSy(mySET);
        } else {
            GetSy();
        }
        std::string v;
        if (value(v, "Unknown/Invalid SET CHARACTER SET-statement.")) opts->CharSet = v;
        SkipToTerm();
        DoAddStatement(stCharSet, v, dboUnknown, odbSet, {});
    } else if (IsName() || Sy == syAt) {
        SkipToTerm();  // FOREIGN_KEY_CHECKS, SQL_MODE, @variables ...
        DoAddStatement(stSet, {}, dboUnknown, odbSet, {});
    } else {
        ErrMsg("Unknown/Invalid SET-statement.");
        SkipToTerm();
    }
}

void TMySQLParser::ParseAlterTable(const std::string& tableName) {
    TTblData* table = FindTable(tableName);
    std::unique_ptr<TTblData> scratch;
    if (!table) {
        scratch = std::make_unique<TTblData>(Objs);
        scratch->SetObjName(tableName);
        table = scratch.get();
    }
    for (;;) {
        if (Sy == myADD) {
            GetSy();
            if (Sy == myPRIMARY) ParsePrimaryKey(table, nullptr);
            else if (Sy == myFOREIGN) ParseForeignKey(table, nullptr);
            else if (Sy == myCONSTRAINT) ParseConstraint(table);
            else if (Sy == myUNIQUE) ParseUnique(table, nullptr);
            else if (Sy == myINDEX || Sy == myKEY) ParseIndex(table, false, false);
            else if (Sy == myFULLTEXT || Sy == mySPATIAL) {
                // Noted before GetSy passes the word; the two kinds exclude each other, so one
                // flag gives both arguments.
                const bool ft = Sy == myFULLTEXT;
                GetSy();
                ParseIndex(table, ft, !ft);
            } else if (IsIdent("CHECK") && !quotedIdent_) ParseCheck(table, {});
            else {
                if (IsIdent("COLUMN")) GetSy();
                if (Sy == syIdent) {
                    const std::string n = Ident;
                    // A column is added if the model's table lacks it. Otherwise the definition is
                    // read into a temporary field, which keeps the parser in step without touching
                    // the existing column.
                    if (table && !FindField(table->Columns, n) && !scratch) {
                        TFldData* f = table->AddField(n);
                        ParseField(f, table);
                    } else {
                        TFldData tmp(Objs);
                        ParseField(&tmp, table);
                    }
                    // The position is read over; the column stays where AddField put it.
                    if (IsIdent("FIRST")) GetSy();
                    else if (IsIdent("AFTER")) {
                        GetSy();
                        Name();
                    }
                } else {
                    ErrMsg("Unknown/Invalid symbol in ALTER: " + SyWord);
                    SkipToTerm();
                    return;
                }
            }
        } else if (IsIdent("MODIFY") || IsIdent("CHANGE")) {
            const bool change = IsIdent("CHANGE");
            GetSy();
            if (IsIdent("COLUMN")) GetSy();
            std::string n = Sy == syIdent ? Ident : std::string();
            if (change && Sy == syIdent) {
                GetSy();  // the old name; the new one follows
            }
            TFldData* f = table && !scratch ? FindField(table->Columns, n) : nullptr;
            if (f && !change) {
                // ParseField switches the flags on but not off, and it adds an ON UPDATE to a
                // default already there. Without this reset an UNSIGNED or a default that the new
                // definition omits would survive from the old one.
                f->Nullable = true;
                f->DefaultValue.clear();
                f->AutoIncrement = f->Unsigned = f->ZeroFill = f->BinaryAttr = false;
                f->CharSet.clear();
                f->Collation.clear();
                ParseField(f, table);
            } else {
                TFldData tmp(Objs);
                ParseField(&tmp, table);
            }
            if (IsIdent("FIRST")) GetSy();
            else if (IsIdent("AFTER")) {
                GetSy();
                Name();
            }
        } else {
            // DROP ..., RENAME ..., ENGINE=, ALTER COLUMN ...: passed to the server as written
            int depth = 0;
            // Runs to the comma that separates two actions. A comma within brackets, as in a
            // column list, belongs to the action and is passed.
            while (Sy != syEOF && Sy != syTerm && !(depth == 0 && Sy == syComma)) {
                if (Sy == syLParent) ++depth;
                if (Sy == syRParent) --depth;
                GetSy();
            }
        }
        if (Sy != syComma) break;
        GetSy();
    }
}

// ---------------------------------------------------------------- tables

TTblData* TMySQLParser::ParseTable(TTblData* given) {
    bool temporary = false;
    if (Sy == myTEMPORARY) {
        temporary = true;
        GetSy();
    }
    TestAndGetSy(myTABLE);
    if (Sy == myIF) {
        GetSy();
        TestAndGetSy(myNOT);
        TestAndGetSy(myEXISTS);
    }
    std::unique_ptr<TTblData> own;
    TTblData* t = given;
    // Without a given table a new one is made and filed in the model at the end. A given one
    // belongs to its caller: it is filled in place and keeps its name, under which the model knows
    // it.
    if (!t) {
        own = std::make_unique<TTblData>(Objs);
        t = own.get();
    }
    std::string name = Name();
    if (Sy == syPoint) {  // database.table
        GetSy();
        name = Name();
    }
    if (!given) t->SetObjName(name);
    if (temporary) t->Temporary = true;
    if (TestAndGetSy(syLParent)) {
        for (;;) {
            // a bare CHECK is a table's check; a column of that name is written in back quotes
            if (IsIdent("CHECK") && !quotedIdent_) ParseCheck(t, {});
            else if (Sy == syIdent) {
                // Copied because ParseField moves on and changes Ident.
                const std::string n = Ident;
                TFldData* f = FindField(t->Columns, n) ? nullptr : t->AddField(n);
                if (f) ParseField(f, t);
                else {
                    ErrMsg("Duplicate column: " + n);
                    // The repeated column is still read, into a field that is thrown away, so that
                    // the list can go on at the next comma.
                    TFldData tmp(Objs);
                    ParseField(&tmp, t);
                }
            } else if (Sy == myPRIMARY) ParsePrimaryKey(t, nullptr);
            else if (Sy == myUNIQUE) ParseUnique(t, nullptr);
            else if (Sy == myFOREIGN) ParseForeignKey(t, nullptr);
            else if (Sy == myKEY) ParseKey(t);
            else if (Sy == myINDEX) ParseIndex(t, false, false);
            else if (Sy == myFULLTEXT) {
                GetSy();
                ParseIndex(t, true, false);
            } else if (Sy == mySPATIAL) {
                GetSy();
                ParseIndex(t, false, true);
            } else if (Sy == myREFERENCES) ParseReferences(t);
            else if (Sy == myCONSTRAINT) ParseConstraint(t);
            else break;
            if (Sy != syComma) break;
            GetSy();
        }
        TestAndGetSy(syRParent);
    }
    ParseTableOptions(t);
    DoLogNextLine("Table: " + t->GetObjName());
    if (own) {
        TObjs* o = GetObjs();
        // Without an object set there is nowhere to file the table, and it is freed on return.
        if (!o) return nullptr;
        std::unique_ptr<TDbObj> obj(own.release());
        // The table joins the model after its body has been read, so the keys and indexes of the
        // body are filed by then, also when the table proves to be a duplicate. The pointer t is
        // not used after a failed Add.
        if (!o->Tables.Add(t->GetObjName(), obj)) {
            ErrMsg("Duplicate table: " + t->GetObjName());
            return nullptr;
        }
    }
    return t;
}

void TMySQLParser::ParseEnumValues(TFldData* field) {
    if (!TestAndGetSy(syLParent)) return;
    while (Sy == syString) {
        // The values are kept with their quotes, ready to be written into a definition again.
        field->EnumValues.push_back(QuotedStr(ValueText));
        GetSy();
        if (Sy != syComma) break;
        GetSy();
    }
    TestAndGetSy(syRParent);
}

void TMySQLParser::ParseField(TFldData* field, TTblData* table) {
    TDbObj* savedObj = curObj_;
    if (Sy == syIdent) {
        // A field that already has its name keeps it; one made for reading past a definition takes
        // the name from the text.
        if (field->GetObjName().empty()) field->SetObjName(Ident);
        GetSy();
    } else {
        TestSy(syIdent);
    }
    if (table) {
        field->TableName = table->GetObjName();
        field->OwnerObj = table;
    }
    // Saved before the type's symbol is passed, since it is needed to tell BIT from TINYINT and to
    // find the types that have no symbol of their own.
    const std::string word = Sy == syIdent ? UpperCase(Ident) : AsciiUpper(Ident);
    bool charType = false;
    auto set = [&](TDBFieldType t) {
        field->FieldType = t;
        GetSy();
    };
    switch (Sy) {
        case myTINYINT:
            field->FieldType = word == "BIT" ? iftBit : iftTinyInt;
            GetSy();
            break;
        case mySMALLINT: set(iftSmallInt); break;
        case myMEDIUMINT: set(iftMediumInt); break;
        case myINT: set(iftInteger); break;
        case myBIGINT: set(iftBigInt); break;
        case myREAL: set(iftReal); break;
        case myFLOAT: set(iftFloat); break;
        case myDOUBLE:
            set(iftDouble);
            if (Sy == myPRECISION) GetSy();
            break;
        case myDECIMAL: set(iftDecimal); break;
        case myNUMERIC: set(iftNumeric); break;
        case myCHAR:
            set(iftChar);
            charType = true;
            // CHAR VARYING(20) is another spelling of VARCHAR(20) and must give the same type.
            if (IsIdent("VARYING")) {
                field->FieldType = iftVarchar;
                GetSy();
            }
            break;
        case myNATIONAL:
            GetSy();
            if (TestSy(myCHAR)) GetSy();
            field->FieldType = iftNationalChar;
            charType = true;
            break;
        case myVARCHAR: set(iftVarchar); charType = true; break;
        case myBINARY: set(iftBinary); break;
        case myDATE: set(iftDate); break;
        case myTIME: set(iftTime); break;
        case myDATETIME: set(iftDateTime); break;
        case myYEAR: set(iftYear); break;
        case myTINYBLOB: set(iftTinyBlob); break;
        case myBLOB: set(iftBlob); break;
        case myMEDIUMBLOB: set(iftMediumBlob); break;
        case myLONGBLOB: set(iftLongBlob); break;
        case myTINYTEXT: set(iftTinyText); break;
        case myTEXT: set(iftText); break;
        case myMEDIUMTEXT: set(iftMediumText); break;
        case myLONGTEXT: set(iftLongText); break;
        case myENUM:
            GetSy();
            field->FieldType = iftEnum;
            ParseEnumValues(field);
            break;
        case mySET:
            GetSy();
            field->FieldType = iftSet;
            ParseEnumValues(field);
            break;
        case syIdent: {
            static const std::pair<const char*, TDBFieldType> words[] = {
                {"TIMESTAMP", iftTimeStamp}, {"VARBINARY", iftVarBinary}, {"BOOLEAN", iftTinyInt},
                {"GEOMETRY", iftGeometry}, {"POINT", iftPoint}, {"CURVE", iftCurve}, {"LINESTRING", iftLineString},
                {"SURFACE", iftSurface}, {"POLYGON", iftPolygon}, {"GEOMETRYCOLLECTION", iftGeometryCollection},
                {"MULTIPOINT", iftMultiPoint}, {"MULTICURVE", iftMultiCurve},
                {"MULTILINESTRING", iftMultiLineString}, {"MULTISURFACE", iftMultiSurface},
                {"MULTIPOLYGON", iftMultiPolygon}, {"NCHAR", iftNationalChar}, {"NVARCHAR", iftVarchar}};
            // JSON is MariaDB's name for a LONGTEXT of utf8mb4_bin that holds valid JSON, as the server
            // makes and prints it
            if (word == "JSON") {
                field->FieldType = iftLongText;
                field->CharSet = "utf8mb4";
                field->Collation = "utf8mb4_bin";
                std::string name;
                // The back quote in a name is doubled, so that a column a`b gives
                // (json_valid(`a``b`)).
                for (char c : field->GetObjName()) name += c == '`' ? std::string("``") : std::string(1, c);
                field->CheckExpr = "(json_valid(`" + name + "`))";
                GetSy();
                break;
            }
            // MariaDB's own types keep their names
            if (word == "UUID" || word == "INET4" || word == "INET6") {
                field->FieldType = iftDomain;
                field->DomainName = word;
                GetSy();
                break;
            }
            bool found = false;
            for (const auto& w : words)
                if (word == w.first) {
                    field->FieldType = w.second;
                    found = true;
                    break;
                }
            if (found) {
                charType = word == "NCHAR" || word == "NVARCHAR";
                GetSy();
                break;
            }
            [[fallthrough]];
        }
        default:
            ErrMsg("Invalid field-type: " + SyWord + " " + UpperCase(Sy == syIdent ? Ident : ValueText));
            // Steps over the unknown word, so that a size and the attributes behind it can still
            // be read.
            GetSy();
    }
    if (Sy == syLParent) {
        int n = 0, m = 0;
        // VARCHAR(20) gives CharLength 20, while DECIMAL(10,2) gives Precision 10 and Scale 2.
        // Without brackets the field's sizes are left alone.
        GetSizeScale(n, m);
        if (charType) field->CharLength = n;
        else field->Precision = n;
        field->Scale = m;
    }
    // INT(11) and INT are the same type, and servers differ in whether they print the width. It is
    // therefore dropped below, so that the two compare equal, and remembered here for ZEROFILL.
    const int displayWidth = charType ? 0 : field->Precision;
    switch (field->FieldType) {
        case iftInteger: case iftBigInt: case iftTinyInt: case iftSmallInt:
            field->Precision = 0;
            field->Scale = 0;
            break;
        default: break;
    }
    // A column may hold null unless NOT NULL says otherwise.
    field->Nullable = true;
    // attributes, in the order the server prints them or any other
    for (bool more = true; more;) {
        switch (Sy) {
            case myCHAR:
                GetSy();
                TestAndGetSy(mySET);
                field->CharSet = Name();
                break;
            case myCOLLATE:
                GetSy();
                field->Collation = Name();
                break;
            case myUNSIGNED: field->Unsigned = true; GetSy(); break;
            case myZEROFILL: field->ZeroFill = true; GetSy(); break;
            case myBINARY: field->BinaryAttr = true; GetSy(); break;
            case myNOT:
                GetSy();
                if (TestAndGetSy(myNULL)) field->Nullable = false;
                break;
            case myNULL: GetSy(); break;
            case myDEFAULT: {
                GetSy();
                // Takes in an ON UPDATE that follows directly; the next case handles one that
                // stands apart.
                field->DefaultValue = ExtractDefaultValue();
                break;
            }
            case myON:  // ON UPDATE without a DEFAULT before it
                GetSy();
                if (TestAndGetSy(myUPDATE)) {
                    std::string v = OneDefault();
                    // Joined to an earlier default in the form that ExtractDefaultValue makes.
                    // DEFAULT current_timestamp() NOT NULL ON UPDATE current_timestamp() thus
                    // gives the same value as with the NOT NULL behind it.
                    field->DefaultValue += (field->DefaultValue.empty() ? "" : " ") + std::string("ON UPDATE ") + v;
                }
                break;
            case myPRIMARY: {
                GetSy();
                TestAndGetSy(myKEY);
                if (table) {
                    // A key written at the column becomes a constraint of its own, as if it stood
                    // in the table's list. Without a table there is nothing to attach it to, and
                    // the words are just read.
                    auto c = std::make_unique<TCtrData>(Objs);
                    c->SetCtType(ctPKey);
                    c->SetTblName(table->GetObjName());
                    c->Fields.push_back(field->GetObjName());
                    DoLogNextLine("Primary Key: " + c->Def());
                    AddObj(std::move(c));
                }
                break;
            }
            case myUNIQUE: {
                GetSy();
                if (Sy == myKEY) GetSy();
                if (table) {
                    auto c = std::make_unique<TCtrData>(Objs);
                    c->SetCtType(ctUnique);
                    c->SetTblName(table->GetObjName());
                    c->Fields.push_back(field->GetObjName());
                    // The key has no name in the text, so one is made from the table and the
                    // column: orders and code give orders_code_UNQ. It goes to SysName and leaves
                    // the object's own name empty.
                    c->SysName = table->GetObjName() + "_" + field->GetObjName() + "_UNQ";
                    DoLogNextLine("Unique: " + c->Def());
                    AddObj(std::move(c));
                }
                break;
            }
            case myREFERENCES: {
                GetSy();
                auto c = std::make_unique<TCtrData>(Objs);
                c->SetCtType(ctFKey);
                if (table) c->SetTblName(table->GetObjName());
                // The column that carries the clause is the key's single column, and at most one
                // referenced column is read.
                c->Fields.push_back(field->GetObjName());
                c->SetRefTblName(Name());
                if (TestAndGetSy(syLParent)) {
                    c->RefFields.push_back(Name());
                    TestAndGetSy(syRParent);
                }
                c->SysName = c->TblName + "_" + field->GetObjName() + "_FK";
                DoLogNextLine("Foreign Key: " + c->Def());
                AddObj(std::move(c));
                break;
            }
            default:
                if (Sy == syIdent && IsIdent("AUTO_INCREMENT")) {
                    field->AutoIncrement = true;
                    GetSy();
                } else if (Sy == syIdent && IsIdent("COMMENT")) {
                    GetSy();
                    if (Sy == syString) field->Description = ValueText;
                    TestAndGetSy(syString);
                } else if (Sy == syIdent && IsIdent("CHECK")) {
                    GetSy();
                    // The place of the opening bracket is noted before SkipParens passes it. The
                    // expression is then copied from the text, with its brackets and spelling, and
                    // not rebuilt from symbols.
                    const int start = SyStart;
                    SkipParens();
                    field->CheckExpr = Trim(CopyTxtFrom(start));
                } else if (Sy == syIdent && IsIdent("CHARSET")) {
                    GetSy();
                    field->CharSet = Name();
                } else if (Sy == syIdent && IsIdent("INVISIBLE")) {
                    field->Invisible = true;
                    GetSy();
                } else if (Sy == syIdent && IsIdent("COMPRESSED")) {
                    WrnMsg("Compression of column " + field->TableName + "." + field->GetObjName() + " is left out.");
                    GetSy();
                    // The method may follow, as in COMPRESSED=zlib; the two steps pass the sign
                    // and the word.
                    if (Sy == syEqual) {
                        GetSy();
                        GetSy();
                    }
                } else if (Sy == syIdent && (IsIdent("VISIBLE") || IsIdent("PERSISTENT") || IsIdent("STORED") ||
                                              IsIdent("VIRTUAL"))) {
                    GetSy();
                } else if ((Sy == syIdent && IsIdent("GENERATED")) || Sy == myAS) {
                    // [GENERATED ALWAYS] AS (expr) [VIRTUAL | STORED | PERSISTENT]
                    if (Sy == syIdent && IsIdent("GENERATED")) {
                        GetSy();
                        if (Sy == syIdent && IsIdent("ALWAYS")) GetSy();
                    }
                    TestAndGetSy(myAS);
                    const int start = SyStart;
                    SkipParens();
                    field->GenerationExpr = Trim(CopyTxtFrom(start));
                    // A generated column is virtual unless STORED or its MariaDB synonym
                    // PERSISTENT follows, so the clause without either word gives V.
                    field->Generated = 'V';
                    if (Sy == syIdent && (IsIdent("STORED") || IsIdent("PERSISTENT"))) {
                        field->Generated = 'S';
                        GetSy();
                    } else if (Sy == syIdent && IsIdent("VIRTUAL")) {
                        GetSy();
                    }
                } else {
                    // The symbol belongs to the caller, for example a comma, the closing bracket
                    // or AFTER, and is left in place.
                    more = false;
                }
        }
    }
    // ZEROFILL shows an integer's display width in its values: the width is part of the type
    if (field->ZeroFill) {
        // Used where the definition gives no width: INT ZEROFILL gets 10, while INT(5) ZEROFILL
        // gets back the 5 that was cleared above.
        static const std::map<TDBFieldType, int> widths = {
            {iftTinyInt, 3}, {iftSmallInt, 5}, {iftMediumInt, 8}, {iftInteger, 10}, {iftBigInt, 20}};
        if (auto w = widths.find(field->FieldType); w != widths.end())
            field->Precision = displayWidth > 0 ? displayWidth : w->second;
    }
    curObj_ = savedObj;
}

std::string TMySQLParser::OneDefault() {
    // Reads one value and returns it as a script would write it, so a quoted text keeps its quotes
    // and an expression its brackets. An unsuitable symbol is reported and gives an empty value.
    std::string v;
    // b'101' and x'1F': a bit or hex literal, the letter next to the quote
    if (Sy == syIdent && (IsIdent("B") || IsIdent("X"))) {
        const int start = SyStart;
        const std::string letter = Ident;
        GetSy();
        // In b'101' the quote starts one position after the letter; if the letter is at 40, the
        // text must be at 41. Otherwise the letter is an ordinary name or a function, and its text
        // is copied. The letter is written small, so X'1F' and x'1F' compare equal.
        if (Sy == syString && SyStart == start + 1) {
            v = std::string(1, static_cast<char>(std::tolower(static_cast<unsigned char>(letter[0])))) +
                QuotedStr(ValueText);
            GetSy();
        } else {
            if (Sy == syLParent) SkipParens();
            v = Trim(CopyTxtFrom(start));
        }
    } else if (Sy == syIdent || (Sy >= kBaseSymbolCount && Sy != myCharsetIntro && Sy != myNOT && Sy != myNULL &&
                          Sy != myON && Sy != myCOLLATE && Sy != myCHAR && Sy != myPRIMARY && Sy != myUNIQUE &&
                          Sy != myREFERENCES)) {
        // CURRENT_TIMESTAMP, current_timestamp(6), uuid() ...
        const int start = SyStart;
        // The text is copied with its arguments, so current_timestamp(6) keeps its precision. The
        // keywords excluded above are those that would begin the next attribute of the column.
        GetSy();
        if (Sy == syLParent) SkipParens();
        v = Trim(CopyTxtFrom(start));
    } else if (Sy == syFloat || Sy == syInteger) {
        v = ValueText;
        GetSy();
    } else if (Sy == syString) {
        v = QuotedStr(ValueText);
        GetSy();
    } else if (Sy == myCharsetIntro) {
        // The introducer is dropped: _utf8mb4'abc' gives the same value as 'abc'.
        GetSy();
        if (Sy == syString) v = QuotedStr(ValueText);
        TestAndGetSy(syString);
    } else if (Sy == syMinus || Sy == syPlus) {
        const bool minus = Sy == syMinus;
        GetSy();
        if (Sy == syFloat || Sy == syInteger) {
            // A minus is kept and a plus dropped, so +5 and 5 give the same value.
            v = (minus ? "-" : "") + ValueText;
            GetSy();
        } else {
            ErrMsg(std::string("DEFAUT ") + (minus ? "-" : "+") + SyWord + " error...");
        }
    } else if (Sy == myNULL) {
        v = "NULL";
        GetSy();
    } else if (Sy == syLParent) {
        const int start = SyStart;
        SkipParens();
        v = Trim(CopyTxtFrom(start));
    } else {
        ErrMsg("DEFAUT " + SyWord + " error...");
    }
    return v;
}

std::string TMySQLParser::ExtractDefaultValue() {
    std::string v = OneDefault();
    if (Sy == myON) {
        GetSy();
        if (TestAndGetSy(myUPDATE)) v += " ON UPDATE " + OneDefault();
    }
    // DEFAULT NULL says the same as no default, so it becomes empty and the two compare equal. The
    // quoted text 'NULL' still has its quotes here and is not affected.
    return v == "NULL" ? std::string() : v;
}

void TMySQLParser::ParseIdxFlds(TIdxData* index, TStrings* names) {
    // Reads a bracketed column list into names, into index, or into both; either may be null. Keys
    // and the column list of a view pass names alone, so prefix lengths and sort orders are kept
    // for indexes only. Without an opening bracket nothing is read and no error is raised.
    if (Sy != syLParent) return;
    GetSy();
    for (;;) {
        if (!IsName()) {
            TestSy(syIdent);
            break;
        }
        std::string n = Name();
        auto f = std::make_unique<TFldData>(Objs);
        f->SetObjName(n);
        if (Sy == syLParent) {
            GetSy();
            if (TestSy(syInteger)) {
                // A prefix length, as in name(10), which indexes only the first 10 characters.
                f->CharLength = IntValue;
                GetSy();
            }
            TestAndGetSy(syRParent);
        }
        if (IsIdent("ASC")) GetSy();
        else if (IsIdent("DESC")) {
            f->SortOrder = 2;
            GetSy();
        }
        if (names) names->push_back(n);
        if (index) {
            index->Fields.push_back(n);
            // Fields and FieldObjs grow together, so the same position in both stands for the same
            // column. Without an index the field object is freed at the end of the round.
            index->FieldObjs.push_back(std::move(f));
        }
        if (Sy != syComma) break;
        GetSy();
    }
    TestAndGetSy(syRParent);
}

namespace {
// USING BTREE, COMMENT '...', KEY_BLOCK_SIZE=n, WITH PARSER p, [NOT] IGNORED, [IN]VISIBLE.
void ReadIndexOptions(TMySQLParser& p, TIdxData* index) {
    // an option kept as written, after those read before it
    const auto keep = [index](const std::string& option) {
        // Unique and primary key constraints pass no index; their options are then read and
        // dropped. Options kept here are joined by single spaces in the order of the text.
        if (index) index->Parameters += (index->Parameters.empty() ? "" : " ") + option;
    };
    for (;;) {
        if (p.IsIdent("USING")) {
            p.GetSy();
            if (index) index->IndexType = UpperCase(p.Ident);
            p.GetSy();
        } else if (p.IsIdent("COMMENT")) {
            p.GetSy();
            if (index && p.Sy == syString) index->Description = p.ValueText;
            p.GetSy();
        } else if (p.IsIdent("KEY_BLOCK_SIZE")) {
            p.GetSy();
            if (p.Sy == syEqual) p.GetSy();
            keep("KEY_BLOCK_SIZE=" + p.ValueText);
            p.GetSy();
        } else if (p.Sy == syIdent && p.IsIdent("IGNORED")) {
            // an index the optimizer does not use: kept, as the server prints it
            p.GetSy();
            keep("IGNORED");
        } else if (p.Sy == syIdent && (p.IsIdent("VISIBLE") || p.IsIdent("INVISIBLE") || p.IsIdent("CLUSTERING"))) {
            // These settings are read over and not kept. CLUSTERING=YES carries a value, which the
            // two steps below pass.
            p.GetSy();
            if (p.Sy == syEqual) {
                p.GetSy();
                p.GetSy();
            }
        } else if (p.Sy == myNOT) {
            // NOT IGNORED is the server's default, so both words are passed and nothing is kept.
            p.GetSy();
            p.GetSy();
        } else if (p.IsIdent("WITH")) {
            p.GetSy();
            p.GetSy();  // PARSER
            keep("WITH PARSER " + p.Ident);
            p.GetSy();
        } else {
            // The first symbol that is no index option ends the list and stays current for the
            // caller.
            return;
        }
    }
}
}  // namespace

TIdxData* TMySQLParser::ParseIndex(TTblData* table, bool fullText, bool spatial, bool unique) {
    // Serves CREATE INDEX, where table is null and the table's name follows ON, as well as the
    // entries of a table's body, where the table is given.
    if (Sy == myKEY || Sy == myINDEX) GetSy();
    auto idx = std::make_unique<TIdxData>(Objs);
    idx->Unique = unique;
    idx->FullText = fullText;
    idx->Spatial = spatial;
    // ON is a keyword and would pass as a name, so an index without one has to be recognised by
    // the ON or USING that follows.
    if (IsName() && Sy != myON && !IsIdent("USING")) idx->SetObjName(Name());
    if (IsIdent("USING")) {
        GetSy();
        idx->IndexType = UpperCase(Ident);
        GetSy();
    }
    if (table) {
        idx->TableName = table->GetObjName();
    } else if (TestAndGetSy(myON)) {
        idx->TableName = Name();
    }
    ParseIdxFlds(idx.get(), nullptr);
    ReadIndexOptions(*this, idx.get());
    return FileIndex(idx);
}

TIdxData* TMySQLParser::FileIndex(std::unique_ptr<TIdxData>& idx) {
    // Hands the index to the model and returns a pointer that the model owns. Null means that
    // there is no object set or that the key is already in use; the caller must not use the index
    // through its own pointer after that.
    DoLogNextLine("Index: " + idx->Def());
    TObjs* o = GetObjs();
    if (!o) return nullptr;
    // Kept because the ownership moves to the model, while the key and the result still need the
    // object.
    TIdxData* raw = idx.get();
    std::unique_ptr<TDbObj> obj(idx.release());
    const std::string key = raw->ObjKeyDef();
    if (!o->Indices.Add(key, obj)) {
        ErrMsg("Duplicate index: " + key);
        return nullptr;
    }
    return raw;
}

void TMySQLParser::ParseKey(TTblData* table) {
    GetSy();  // KEY
    auto idx = std::make_unique<TIdxData>(Objs);
    if (IsName() && !IsIdent("USING")) idx->SetObjName(Name());
    if (IsIdent("USING")) {
        GetSy();
        idx->IndexType = UpperCase(Ident);
        GetSy();
    }
    idx->TableName = table ? table->GetObjName() : std::string();
    ParseIdxFlds(idx.get(), nullptr);
    ReadIndexOptions(*this, idx.get());
    // An unnamed key gets the name of its first column, as the server itself does: KEY (a, b) is
    // called a.
    if (idx->GetObjName().empty() && !idx->Fields.empty()) idx->SetObjName(idx->Fields[0]);
    FileIndex(idx);
}

void TMySQLParser::ParseUnique(TTblData* table, TCtrData* given) {
    // Makes one of two things. UNIQUE KEY or UNIQUE INDEX outside a CONSTRAINT becomes a unique
    // index; a plain UNIQUE, or one that ParseConstraint passes with its own object, becomes a
    // unique constraint.
    GetSy();  // UNIQUE
    if (!given && (Sy == myKEY || Sy == myINDEX)) {
        GetSy();
        auto idx = std::make_unique<TIdxData>(Objs);
        idx->Unique = true;
        if (IsName() && !IsIdent("USING")) idx->SetObjName(Name());
        else ErrMsg("Missing: index name");
        if (IsIdent("USING")) {
            GetSy();
            idx->IndexType = UpperCase(Ident);
            GetSy();
        }
        idx->TableName = table ? table->GetObjName() : std::string();
        ParseIdxFlds(idx.get(), nullptr);
        ReadIndexOptions(*this, idx.get());
        DoLogNextLine("Index: " + idx->Def());
        if (TObjs* o = GetObjs()) {
            std::unique_ptr<TDbObj> obj(idx.release());
            // The key is taken before Add, which may take the object over, because the error text
            // needs it.
            const std::string key = obj->ObjKeyDef();
            if (!o->Indices.Add(key, obj)) ErrMsg("Duplicate index: " + key);
        }
        return;
    }
    if (Sy == myKEY || Sy == myINDEX) GetSy();
    std::unique_ptr<TCtrData> own;
    TCtrData* c = given;
    if (!c) {
        own = std::make_unique<TCtrData>(Objs);
        c = own.get();
    }
    c->SetCtType(ctUnique);
    if (table) c->SetTblName(table->GetObjName());
    if (IsName()) c->UsingIndex = Name();
    TStrings cols;
    ParseIdxFlds(nullptr, &cols);
    ReadIndexOptions(*this, nullptr);
    c->Fields = cols;
    // A constraint without a name is called after its index if that is given, otherwise after its
    // table: orders_UNQ.
    if (c->GetObjName().empty()) c->SysName = c->UsingIndex.empty() ? c->TblName + "_UNQ" : c->UsingIndex;
    DoLogNextLine("Unique: " + c->Def());
    // A given constraint is filed by the caller. Adding it here as well would file it twice.
    if (own) AddObj(std::move(own));
}

void TMySQLParser::ParsePrimaryKey(TTblData* table, TCtrData* given) {
    GetSy();  // PRIMARY
    TestAndGetSy(myKEY);
    std::unique_ptr<TCtrData> own;
    TCtrData* c = given;
    if (!c) {
        own = std::make_unique<TCtrData>(Objs);
        c = own.get();
    }
    c->SetCtType(ctPKey);
    if (table) c->SetTblName(table->GetObjName());
    if (IsIdent("USING")) {
        // Passes USING and the index type, which a primary key does not keep.
        GetSy();
        GetSy();
    }
    TStrings cols;
    ParseIdxFlds(nullptr, &cols);
    ReadIndexOptions(*this, nullptr);
    c->Fields = cols;
    // The server gives a table's primary key this name, whatever the script says.
    if (c->GetObjName().empty()) c->SysName = "PRIMARY";
    DoLogNextLine("Primary Key: " + c->Def());
    if (own) AddObj(std::move(own));
}

namespace {
TCtrData* FindPrimaryKey(TCustomObjs* objs, const std::string& table) {
    // Compares the table's name exactly and returns the first match, or null if the table has no
    // primary key in the model or was not read yet.
    if (!objs) return nullptr;
    for (const auto& e : objs->Constraints)
        if (auto* c = dynamic_cast<TCtrData*>(e.obj.get()); c && c->CtType == ctPKey && c->TblName == table) return c;
    return nullptr;
}
}  // namespace

void TMySQLParser::ParseForeignKey(TTblData* table, TCtrData* given) {
    GetSy();  // FOREIGN
    TestAndGetSy(myKEY);
    std::unique_ptr<TCtrData> own;
    TCtrData* c = given;
    if (!c) {
        own = std::make_unique<TCtrData>(Objs);
        c = own.get();
    }
    c->SetCtType(ctFKey);
    if (table) c->SetTblName(table->GetObjName());
    // The name of the supporting index is allowed here, but it is read and not kept.
    if (IsName()) Name();  // index name
    TStrings cols;
    ParseIdxFlds(nullptr, &cols);
    c->Fields = cols;
    if (TestAndGetSy(myREFERENCES)) {
        // a table of another database keeps its database
        std::string database, ref = Name();
        if (Sy == syPoint) {
            GetSy();
            database = ref;
            ref = Name();
        }
        c->SetRefTblName(ref);
        c->RefSchema = database;
        TStrings refCols;
        // REFERENCES t without a column list means the primary key of t. It can be filled in only
        // if t was read before this table and is in the same database; otherwise the referenced
        // columns stay empty.
        if (Sy == syLParent) ParseIdxFlds(nullptr, &refCols);
        else if (TCtrData* pk = database.empty() ? FindPrimaryKey(Objs, ref) : nullptr) refCols = pk->Fields;
        c->RefFields = refCols;
    }
    while (Sy == myON) {
        GetSy();
        // Points at the rule that the clause sets, so the actions below are written once for both.
        // The two clauses may come in either order, and one that is missing leaves its rule
        // unchanged.
        TUDAction* rule = nullptr;
        if (Sy == myUPDATE) rule = &c->UpdateRule;
        else if (Sy == myDELETE) rule = &c->DeleteRule;
        else {
            ErrMsg("Missing: UPDATE/DELETE");
            break;
        }
        GetSy();
        if (IsIdent("NO")) {
            GetSy();
            if (IsIdent("ACTION")) GetSy();
            else ErrMsg("Must be: ACTION");
            *rule = udaNoAction;
        } else if (Sy == myCASCADE) {
            *rule = udaCascade;
            GetSy();
        } else if (Sy == myRESTRICT) {
            *rule = udaRestrict;
            GetSy();
        } else if (Sy == mySET) {
            GetSy();
            if (Sy == myNULL) *rule = udaNull;
            else if (Sy == myDEFAULT) *rule = udaDefault;
            else ErrMsg("Missing: DEFAULT/NULL");
            GetSy();
        } else {
            ErrMsg("Unknown action into UPDATE/DELETE rule.");
            GetSy();
        }
    }
    // For table orders and columns a and b the made name is orders_a_b_FK.
    if (c->GetObjName().empty()) c->SysName = c->TblName + "_" + JoinLines(c->Fields, "_") + "_FK";
    DoLogNextLine("Foreign Key: " + c->Def());
    if (own) AddObj(std::move(own));
}

void TMySQLParser::ParseReferences(TTblData* table) {
    // Handles REFERENCES as an entry of its own in the table's list. The result has a referenced
    // table and its columns, but no columns of this table.
    GetSy();  // REFERENCES
    auto c = std::make_unique<TCtrData>(Objs);
    c->SetCtType(ctReferences);
    if (table) c->SetTblName(table->GetObjName());
    c->SetRefTblName(Name());
    TStrings cols;
    ParseIdxFlds(nullptr, &cols);
    c->RefFields = cols;
    c->SysName = c->TblName + "_" + c->RefTblName + "_REF";
    DoLogNextLine("References: " + c->Def());
    AddObj(std::move(c));
}

void TMySQLParser::ParseCheck(TTblData* table, const std::string& name) {
    GetSy();  // CHECK
    auto c = std::make_unique<TCtrData>(Objs);
    c->SetCtType(ctCheck);
    if (!name.empty()) c->SetObjName(name);
    if (table) c->SetTblName(table->GetObjName());
    const int start = SyStart;
    SkipParens();
    c->Body = Trim(CopyTxtFrom(start));
    // The position of the bracket in the text tells several unnamed checks of one table apart, as
    // in orders_CHECK_120. Such a name moves with the text before it, so it does not identify the
    // check across two scripts.
    if (name.empty()) c->SysName = c->TblName + "_CHECK_" + std::to_string(start);
    DoLogNextLine("Check constraint: " + c->Def());
    AddObj(std::move(c));
}

void TMySQLParser::ParseConstraint(TTblData* table) {
    GetSy();  // CONSTRAINT
    std::string name;
    // The name may be missing. PRIMARY, FOREIGN and UNIQUE would pass as names and are therefore
    // ruled out first, and so is CHECK unless it is in back quotes.
    if (IsName() && Sy != myPRIMARY && Sy != myFOREIGN && Sy != myUNIQUE && !(IsIdent("CHECK") && !quotedIdent_))
        name = Name();
    if (Sy == myPRIMARY || Sy == myFOREIGN || Sy == myUNIQUE) {
        auto c = std::make_unique<TCtrData>(Objs);
        // Set before the body is read, because the methods below make up a name only if this one
        // is empty.
        c->SetObjName(name);
        if (Sy == myPRIMARY) ParsePrimaryKey(table, c.get());
        else if (Sy == myFOREIGN) ParseForeignKey(table, c.get());
        else ParseUnique(table, c.get());
        AddObj(std::move(c));
    } else if (IsIdent("CHECK")) {
        // ParseCheck files its constraint itself, in contrast to the three above.
        ParseCheck(table, name);
    }
}

void TMySQLParser::ParseTableOptions(TTblData* t) {
    // Reads pairs of a name and a value, with the equals sign and the commas between pairs
    // optional. In ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 the first round stores the engine, the
    // second passes DEFAULT, and the third stores the character set.
    for (;;) {
        if (Sy == syComma) {
            GetSy();
            continue;
        }
        if (Sy == myDEFAULT) {
            GetSy();
            continue;
        }
        if (Sy == syTerm || Sy == syEOF || !IsName()) return;
        std::string opt = AsciiUpper(Ident);
        if (Sy == myCHAR) {
            // CHARACTER SET is two words; both are read, and the option continues under its
            // one-word spelling.
            GetSy();
            TestAndGetSy(mySET);
            opt = "CHARSET";
        } else if (Sy == syIdent && opt == "PARTITION") {
            WrnMsg("Partitions of table " + t->GetObjName() + " are not read.");
            // what the partitioning reads is kept: every unique key must hold it
            TMySQLTableOptions& o = MySQLTableOptionsOf(*t);
            o.Partitioned = true;
            GetSy();
            if (IsIdent("BY")) GetSy();
            if (IsIdent("LINEAR")) GetSy();
            if (IsName()) GetSy();  // HASH, KEY, RANGE, LIST
            while (IsName() || Sy == syEqual || Sy == syInteger) GetSy();  // COLUMNS, ALGORITHM=n
            if (Sy == syLParent) {
                // A word is kept for one symbol before it counts as a column, because a bracket
                // behind it shows it to be a function. In (TO_DAYS(d)) the second bracket clears
                // TO_DAYS, and the bracket after d adds d.
                int depth = 0;
                std::string name;
                do {
                    if (Sy == syLParent) {
                        ++depth;
                        name.clear();  // a function's name
                    } else if (Sy == syRParent) {
                        --depth;
                    }
                    if (!name.empty()) o.PartitionColumns.push_back(name);
                    name = Sy == syIdent ? Ident : std::string();
                    GetSy();
                } while (depth > 0 && Sy != syEOF && Sy != syTerm);
            }
            // The definitions of the single partitions are skipped. They come last in the
            // statement, so no option is lost.
            SkipToTerm();
            return;
        } else if (Sy == syIdent && opt == "WITH") {
            GetSy();
            if (IsIdent("SYSTEM")) GetSy();
            if (IsIdent("VERSIONING")) GetSy();
            WrnMsg("System versioning of table " + t->GetObjName() + " is left out.");
            // Marks the table, so that later steps can tell that its model is not the full
            // definition.
            t->LeftOutForm = "system-versioned";
            continue;
        } else {
            GetSy();
        }
        if (Sy == syEqual) GetSy();
        std::string value;
        if (Sy == syString) value = ValueText;
        else if (Sy == syInteger || Sy == syFloat) value = ValueText;
        else if (IsName()) value = Sy == syIdent ? Ident : AsciiUpper(Ident);
        else if (Sy == syLParent) {
            // A bracketed value, as in UNION=(t1,t2), is passed over and not stored.
            SkipParens();
            continue;
        } else {
            TestSy(syIdent);
            return;
        }
        GetSy();
        // HEAP is the old name of MEMORY, and TYPE an old spelling of ENGINE; both are brought to
        // one form so that they compare equal. The options below treat DEFAULT in a similar way,
        // as if the option had not been given.
        if (opt == "ENGINE" || opt == "TYPE") MySQLTableOptionsOf(*t).Engine = UpperCase(value) == "HEAP" ? "MEMORY" : value;
        else if (opt == "COMMENT") t->Description = value;
        else if (opt == "CHARSET") MySQLTableOptionsOf(*t).CharSet = value;
        else if (opt == "COLLATE") MySQLTableOptionsOf(*t).Collation = value;
        else if (opt == "AUTO_INCREMENT") MySQLTableOptionsOf(*t).AutoIncrement = TextToInt64(value);
        else if (opt == "PACK_KEYS") MySQLTableOptionsOf(*t).PackKeys = AsciiUpper(value) == "DEFAULT" ? "" : value;
        // ROW_FORMAT and the like: kept as read, so that a difference is told
        else if (AsciiUpper(value) != "DEFAULT") MySQLTableOptionsOf(*t).OtherOptions[opt] = value;
    }
}

// ---------------------------------------------------------------- views

void TMySQLParser::LeftOutRoutine() {
    static const std::pair<const char*, const char*> kinds[] = {
        {"TRIGGER", "Trigger "}, {"PROCEDURE", "Procedure "}, {"FUNCTION", "Function "}, {"EVENT", "Event "}};
    for (const auto& [word, kind] : kinds)
        if (IsIdent(word) || (Sy != syIdent && UpperCase(SyWord) == word)) {
            // For these four kinds the object's name is read and reported. Other statements that
            // reach this method, such as CREATE USER, match no entry and are skipped without a
            // warning.
            GetSy();
            if (Sy == myIF) {
                GetSy();
                TestAndGetSy(myNOT);
                TestAndGetSy(myEXISTS);
            }
            std::string name = Name();
            if (Sy == syPoint) {
                GetSy();
                name = Name();
            }
            WrnMsg(kind + name + " is left out.");
            if (std::string(word) == "TRIGGER") {
                // BEFORE | AFTER event ON table: the trigger is kept with its table, so that a column
                // it reads and the script drops is named
                while (Sy != myON && Sy != syTerm && Sy != syEOF) GetSy();
                if (Sy != myON) break;
                GetSy();
                std::string table = Name();
                if (Sy == syPoint) {
                    GetSy();
                    table = Name();
                }
                // The copy starts behind the table's name and so holds the trigger's FOR EACH ROW
                // part and its body. The body contains semicolons, so the script must have set
                // another terminator for SkipToTerm to find the real end.
                const int start = SyStart;
                SkipToTerm();
                // The table must have been read before its trigger. It is looked up as written and
                // then in upper case; if neither is found, the warning is all that remains of the
                // trigger.
                TDbObj* t = Objs ? Objs->Tables.Find(table) : nullptr;
                if (!t && Objs) t = Objs->Tables.Find(UpperCase(table));
                if (auto* tbl = dynamic_cast<TTblData*>(t))
                    MySQLTableOptionsOf(*tbl).LeftOutTriggers.push_back({name, CopyTxtFrom(start)});
                return;
            }
            break;
        }
    SkipToTerm();
}

TViwData* TMySQLParser::ParseView(TViwData* given) {
    std::unique_ptr<TViwData> own;
    TViwData* v = given;
    if (!v) {
        own = std::make_unique<TViwData>(Objs);
        v = own.get();
    }
    // Clauses are expected in the order ALGORITHM, DEFINER, SQL SECURITY, VIEW, which is how the
    // server prints them. The values that are the server's defaults are stored empty, so a view
    // that spells them out equals one that does not.
    if (IsIdent("ALGORITHM")) {
        GetSy();
        TestAndGetSy(syEqual);
        const std::string a = UpperCase(Ident);
        GetSy();
        v->Algorithm = a == "UNDEFINED" ? std::string() : a;
    }
    if (IsIdent("DEFINER")) {
        GetSy();
        TestAndGetSy(syEqual);
        // DEFINER=`root`@`localhost` gives root@`localhost`: the user loses its quotes, while the
        // host is put into back quotes again. CURRENT_USER may have empty brackets behind it,
        // which are passed.
        std::string user = Sy == syString ? ValueText : Ident;
        if (IsIdent("CURRENT_USER")) {
            GetSy();
            if (Sy == syLParent) SkipParens();
        } else {
            GetSy();
        }
        if (Sy == syAt) {
            GetSy();
            std::string host = Sy == syString ? ValueText : Ident;
            GetSy();
            user += "@`" + host + "`";
        }
        v->OwnerName = user;
        if (Sy != mySQL && !IsIdent("VIEW")) {
            LeftOutRoutine();  // CREATE DEFINER=... TRIGGER / PROCEDURE / FUNCTION / EVENT
            return nullptr;
        }
    }
    if (Sy == mySQL) {
        GetSy();
        if (TestIdent("SECURITY")) GetSy();
        const std::string s = UpperCase(Ident);
        GetSy();
        v->SqlSecurity = s == "DEFINER" ? std::string() : s;
    }
    if (TestIdent("VIEW")) GetSy();
    std::string name = Name();
    if (Sy == syPoint) {
        GetSy();
        name = Name();
    }
    if (!given) v->SetObjName(name);
    if (Sy == syLParent) {
        TStrings cols;
        ParseIdxFlds(nullptr, &cols);
        // Cleared first, as a given view may have columns already and AddField would add to them.
        v->Columns.clear();
        for (const auto& c : cols) v->AddField(c);
    }
    if (TestSy(myAS)) {
        GetSy();
        // The query is not parsed here but copied as text from the symbol after AS up to the
        // terminator. Link_Depend looks into it later for the views it reads.
        const int start = SyStart;
        while (Sy != syTerm && Sy != syEOF) GetSy();
        v->Body = WithoutVersionMarks(Trim(CopyTxtFrom(start)));
        // the end of a /*!50001 ... */ comment that held the statement
        auto count = [&](const char* p) {
            size_t n = 0;
            for (size_t at = v->Body.find(p); at != std::string::npos; at = v->Body.find(p, at + 2)) ++n;
            return n;
        };
        if (v->Body.size() >= 2 && v->Body.compare(v->Body.size() - 2, 2, "*/") == 0 && count("*/") > count("/*"))
            v->Body = Trim(v->Body.substr(0, v->Body.size() - 2));
    }
    DoLogNextLine("View: " + v->GetObjName());
    if (own) {
        // The model takes the view over, and a null result means that the name was in use. The
        // cast below passes a null pointer on as null.
        TDbObj* added = AddObj(std::move(own));
        if (!added) ErrMsg("Duplicate view: " + name);
        return dynamic_cast<TViwData*>(added);
    }
    return v;
}

void TMySQLParser::ParseObjText(TDbObj* obj) {
    if (!obj || obj->Source.empty()) return;
    // The scanner may still have the terminator of an earlier script's DELIMITER, so it is set
    // back before the new text is read.
    SetTermStr(";");
    AssignTxt(obj->Source);
    // From here on ErrMsg names this object in its messages, until the pointer is cleared at the
    // end. It has to be cleared because the object may be gone when the next text is parsed.
    curObj_ = obj;
    Guarded([&] {
        GetSy();
        StatementStart = SyStart;
        // Fills the object in place. A source that does not start with CREATE is reported, and an
        // object that is neither a table nor a view is left as it is.
        if (TestAndGetSy(myCREATE)) {
            if (Sy == myOR) {
                GetSy();
                TestAndGetSy(myREPLACE);
            }
            if (auto* t = dynamic_cast<TTblData*>(obj)) ParseTable(t);
            else if (auto* v = dynamic_cast<TViwData*>(obj)) ParseView(v);
        }
    });
    curObj_ = nullptr;
}

}  // namespace qx::dbc
