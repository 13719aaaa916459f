#include "dbcPGSQLParser.h"

#include <algorithm>
#include <cctype>
#include <set>
#include <unordered_map>

#include "dbcMySQLOptions.h"

namespace qx::dbc {

namespace {

const char* const kResWords[] = {
    "ALL", "ANALYSE", "ANALYZE", "AND", "ANY", "ARRAY", "AS", "ASC", "ASYMMETRIC", "AUTHORIZATION", "BETWEEN",
    "BINARY", "BOTH", "CASE", "CAST", "CHECK", "COLLATE", "COLUMN", "CONSTRAINT", "CREATE", "CROSS", "CURRENT_DATE",
    "CURRENT_ROLE", "CURRENT_TIME", "CURRENT_TIMESTAMP", "CURRENT_USER", "DEFAULT", "DEFERRABLE", "DESC", "DISTINCT",
    "DO", "ELSE", "END", "EXCEPT", "FALSE", "FOR", "FOREIGN", "FREEZE", "FROM", "FULL", "GRANT", "GROUP", "HAVING",
    "ILIKE", "IN", "INITIALLY", "INNER", "INTERSECT", "INTO", "IS", "ISNULL", "JOIN", "LEADING", "LEFT", "LIKE",
    "LIMIT", "LOCALTIME", "LOCALTIMESTAMP", "NATURAL", "NEW", "NOT", "NOTNULL", "NULL", "OFF", "OFFSET", "OLD", "ON",
    "ONLY", "OR", "ORDER", "OUTER", "OVERLAPS", "PLACING", "PRIMARY", "REFERENCES", "RIGHT", "SELECT",
    "SESSION_USER", "SIMILAR", "SOME", "SYMMETRIC", "TABLE", "THEN", "TO", "TRAILING", "TRUE", "UNION", "UNIQUE",
    "USER", "USING", "VERBOSE", "WHEN", "WHERE"};
constexpr int kResCount = sizeof(kResWords) / sizeof(kResWords[0]);

int Code(const char* word) {
    for (int i = 0; i < kResCount; ++i)
        if (std::string(kResWords[i]) == word) return kPGFirstResWord + i;
    return syIdent;
}
const int pgALL = Code("ALL"), pgARRAY = Code("ARRAY"), pgAS = Code("AS"), pgASC = Code("ASC"),
          pgAUTHORIZATION = Code("AUTHORIZATION"), pgCHECK = Code("CHECK"), pgCOLLATE = Code("COLLATE"),
          pgCOLUMN = Code("COLUMN"), pgCONSTRAINT = Code("CONSTRAINT"), pgCREATE = Code("CREATE"),
          pgDEFAULT = Code("DEFAULT"), pgDEFERRABLE = Code("DEFERRABLE"), pgDESC = Code("DESC"), pgDO = Code("DO"),
          pgEND = Code("END"), pgFALSE = Code("FALSE"), pgFOR = Code("FOR"), pgFOREIGN = Code("FOREIGN"),
          pgFROM = Code("FROM"), pgGRANT = Code("GRANT"), pgIN = Code("IN"), pgINITIALLY = Code("INITIALLY"),
          pgINTO = Code("INTO"), pgIS = Code("IS"), pgNOT = Code("NOT"), pgNULL = Code("NULL"), pgON = Code("ON"),
          pgONLY = Code("ONLY"), pgOR = Code("OR"), pgPRIMARY = Code("PRIMARY"), pgREFERENCES = Code("REFERENCES"),
          pgSELECT = Code("SELECT"), pgTABLE = Code("TABLE"), pgTO = Code("TO"), pgTRUE = Code("TRUE"),
          pgUNIQUE = Code("UNIQUE"), pgUSING = Code("USING"), pgWHEN = Code("WHEN");

// Words PostgreSQL 15 reserves beyond the parser's table; a name equal to one
// is written in double quotes.
const std::set<std::string>& MoreReserved() {
    static const std::set<std::string> w = {"COLLATION",  "CONCURRENTLY", "CURRENT_CATALOG", "CURRENT_SCHEMA",
                                            "FETCH",      "LATERAL",      "RETURNING",       "SYSTEM_USER",
                                            "TABLESAMPLE", "VARIADIC",    "WINDOW",          "WITH"};
    return w;
}

std::string AsciiUpper(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    return s;
}
std::string AsciiLower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    return s;
}
bool IsAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsWordChar(char c) {
    return IsAsciiLetter(c) || (c >= '0' && c <= '9') || c == '_' || c == '$' || static_cast<unsigned char>(c) >= 0x80;
}
bool IsOpChar(char c) { return c && std::string("+-*/<>=~!@#%^&|`?").find(c) != std::string::npos; }

const std::pair<const char*, TDBFieldType> kTypes[] = {
    {"INTEGER", iftInteger},   {"INT", iftInteger},        {"INT4", iftInteger},       {"INT2", iftSmallInt},
    {"SMALLINT", iftSmallInt}, {"INT8", iftBigInt},        {"BIGINT", iftBigInt},      {"SERIAL", iftSerial},
    {"SERIAL4", iftSerial},    {"BIGSERIAL", iftBigSerial}, {"SERIAL8", iftBigSerial}, {"DECIMAL", iftDecimal},
    {"NUMERIC", iftNumeric},   {"REAL", iftReal},          {"FLOAT4", iftReal},        {"FLOAT", iftFloat},
    {"FLOAT8", iftDoublePrecision}, {"DOUBLE", iftDoublePrecision}, {"MONEY", iftMoney}, {"VARCHAR", iftVarchar},
    {"CHAR", iftChar},         {"CHARACTER", iftChar},     {"BPCHAR", iftChar},        {"TEXT", iftText},
    {"BYTEA", iftByteA},       {"TIME", iftTime},          {"TIMETZ", iftTimeTZ},      {"DATE", iftDate},
    {"TIMESTAMP", iftTimeStamp}, {"TIMESTAMPTZ", iftTimeStampTZ}, {"INTERVAL", iftInterval},
    {"BOOLEAN", iftBoolean},   {"BOOL", iftBoolean},       {"BIT", iftBit},            {"VARBIT", iftVarBit},
    {"CSTRING", iftCstring},   {"BLOB", iftBlob},          {"CLOB", iftClob},          {"DBCLOB", iftDbClob},
    {"GRAPHIC", iftGraphic},   {"VARGRAPHIC", iftVarGraphic}};

}  // namespace

int PGSQLSymbolByResWord(const std::string& word) {
    static const std::unordered_map<std::string, int> codes = [] {
        std::unordered_map<std::string, int> m;
        for (int i = 0; i < kResCount; ++i) m.emplace(kResWords[i], kPGFirstResWord + i);
        return m;
    }();
    if (word.size() > 17) return syIdent;  // longer than any reserved word
    const auto it = codes.find(AsciiUpper(word));
    return it == codes.end() ? syIdent : it->second;
}

std::string PGSQLQuoteIdent(const std::string& name) {
    if (name.empty()) return name;
    bool plain = (name[0] >= 'a' && name[0] <= 'z') || name[0] == '_';
    for (size_t i = 1; plain && i < name.size(); ++i) {
        const char c = name[i];
        plain = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '$';
    }
    if (plain && PGSQLSymbolByResWord(name) == syIdent && !MoreReserved().count(AsciiUpper(name))) return name;
    return DoubleQuotedIdent(name);
}

std::string PGReplaceDefault(const std::string& value) {
    // the spellings PostgreSQL 10 and later print, so that a default read back compares equal
    if (value == "('now'::text)::date") return "CURRENT_DATE";
    if (value == "''::character varying" || value == "''::text") return "''";
    if (value == "('now'::text)::timestamp(6) with time zone" || value == "now()") return "CURRENT_TIMESTAMP";
    return value;
}

std::string PGShownName(const std::string& schema, const std::string& name) {
    return PGSQLQuoteIdent(schema.empty() ? std::string("public") : schema) + "." + PGSQLQuoteIdent(name);
}

std::string PGObjKey(const std::string& schema, const std::string& name) {
    return KeyJoin({schema.empty() ? std::string("public") : schema, name});
}

// ---------------------------------------------------------------- tokens

TPGSQLParser::TPGSQLParser(TCustomObjs* objs) : TCustomSQLParser(objs) {
    SetDatabaseType(dbPostgreSQL);
    BuildResWords();
}

void TPGSQLParser::BuildResWords() {
    ResWords = TResWordList();
    TCustomSQLParser::BuildResWords();
    for (int i = 0; i < kResCount; ++i) ResWords.Add(kResWords[i], static_cast<uint8_t>(kPGFirstResWord + i));
    ResWords.Add("<Operator>", static_cast<uint8_t>(syPGOperator));
}

int TPGSQLParser::FindResWord(const std::string& upperWord) const {
    const int sy = PGSQLSymbolByResWord(upperWord);
    return sy == syIdent ? -1 : sy;
}

std::string TPGSQLParser::QuoteIdent(const std::string& name) const { return PGSQLQuoteIdent(name); }

void TPGSQLParser::DoGetSy() {
    quoted_ = false;
    if (CheckTermStr()) {
        Sy = syTerm;
        return;
    }
    const char c = CurChar;
    if ((c == 'E' || c == 'e') && CurCh() == '\'') {
        GetChar();
        // an escape string: its backslashes are kept as written
        GetStr();
        return;
    }
    if (c == '$' && (CurCh() == '$' || IsAsciiLetter(CurCh()) || CurCh() == '_')) {
        // dollar quoting: $$...$$ or $tag$...$tag$
        std::string tag = "$";
        size_t p = static_cast<size_t>(Position - 1);
        while (p < Text.size() && Text[p] != '$' && IsWordChar(Text[p])) tag += Text[p++];
        if (p < Text.size() && Text[p] == '$') {
            tag += '$';
            for (size_t i = 0; i < tag.size(); ++i) GetChar();
            const size_t start = static_cast<size_t>(Position - 2);
            const size_t end = Text.find(tag, start);
            const size_t stop = end == std::string::npos ? Text.size() : end;
            ValueText = Text.substr(start, stop - start);
            while (static_cast<size_t>(Position - 2) < stop && CurChar) GetChar();
            if (end != std::string::npos)
                for (size_t i = 0; i < tag.size(); ++i) GetChar();
            QuoteChar = '$';
            Sy = syString;
            return;
        }
    }
    if (IsAsciiLetter(c) || c == '_' || static_cast<unsigned char>(c) >= 0x80) {
        Ident.clear();
        while (CurChar && IsWordChar(CurChar)) {
            Ident += CurChar;
            GetChar();
        }
        // NEW, OLD and OFF stand in the word table, but PostgreSQL reserves none of
        // them: its own texts name a table old without quotes
        static const int unreserved[] = {Code("NEW"), Code("OLD"), Code("OFF")};
        int sy = PGSQLSymbolByResWord(Ident);
        if (std::find(std::begin(unreserved), std::end(unreserved), sy) != std::end(unreserved)) sy = syIdent;
        if (sy != syIdent) {
            Sy = sy;
        } else {
            Sy = syIdent;
            Ident = AsciiLower(Ident);
        }
        return;
    }
    if (c == '"') {
        GetStr();
        Sy = syIdent;
        Ident = ValueText;
        quoted_ = true;
        return;
    }
    if (c == ':' && CurCh() == ':') {  // a cast: one symbol
        GetChar();
        GetChar();
        Sy = syPGOperator;
        Ident = "::";
        return;
    }
    const bool baseOp = c == '+' || c == '*' || c == '/' || c == '=' || c == '<' || c == '>' ||
                        (c == '-' && CurCh() != '-');
    if (IsOpChar(c) && !(baseOp && !IsOpChar(CurCh())) && !(c == '|' && CurCh() == '|' && !IsOpChar(NextCh())) &&
        !((c == '<' && (CurCh() == '=' || CurCh() == '>')) || (c == '>' && CurCh() == '=') ||
          (c == '!' && CurCh() == '=')) &&
        !(c == '/' && CurCh() == '*')) {
        Ident.clear();
        while (IsOpChar(CurChar) && !(CurChar == '-' && CurCh() == '-') && !(CurChar == '/' && CurCh() == '*')) {
            Ident += CurChar;
            GetChar();
        }
        Sy = syPGOperator;
        return;
    }
    TCustomSQLParser::DoGetSy();
}

bool TPGSQLParser::SkipComment() {
    // a psql meta-command (\restrict, \connect ...) fills a line of its own: the client's, not SQL
    const size_t at = static_cast<size_t>(Position - 2);
    if (CurChar == '\\' && at < Text.size() && (at == 0 || Text[at - 1] == '\n' || Text[at - 1] == '\r')) {
        while (CurChar && CurChar != '\n' && CurChar != '\r') GetChar();
        return true;
    }
    return TCustomSQLParser::SkipComment();
}

bool TPGSQLParser::IsWord(const char* word) const {
    if (quoted_) return false;
    if (Sy == syIdent) return SameText(Ident, word);
    return Sy >= kPGFirstResWord && Sy < kPGFirstResWord + kResCount && AsciiUpper(word) == kResWords[Sy - kPGFirstResWord];
}

std::string TPGSQLParser::Name() {
    if (Sy == syIdent) {
        std::string n = Ident;
        GetSy();
        return n;
    }
    TestSy(syIdent);
    return {};
}

std::string TPGSQLParser::PeekWord() const {
    size_t i = static_cast<size_t>(Position - 2);
    if (Position < 2 || i >= Text.size()) return {};
    while (i < Text.size() && static_cast<unsigned char>(Text[i]) <= ' ') ++i;
    if (i < Text.size() && Text[i] == '"') return "\"";
    std::string w;
    while (i < Text.size() && IsWordChar(Text[i])) w += Text[i++];
    if (!w.empty() && w[0] >= '0' && w[0] <= '9') return {};
    return AsciiUpper(w);
}

std::string TPGSQLParser::ReadParens() {
    if (Sy != syLParent) return {};
    const int start = SyStart;
    int depth = 0;
    do {
        if (Sy == syLParent) ++depth;
        else if (Sy == syRParent) --depth;
        GetSy();
    } while (depth > 0 && Sy != syEOF && Sy != syTerm);
    return Trim(CopyTxtFrom(start));
}

bool TPGSQLParser::Obj_Ident(TDbObject kind) {
    SchemaPart = "public";
    NamePart.clear();
    ColumnPart.clear();
    auto part = [&]() -> std::string {
        if (Sy == syIdent || Sy == syStar) {
            std::string n = Sy == syStar ? "*" : Ident;
            GetSy();
            return n;
        }
        TestSy(syPoint);
        return {};
    };
    std::string a = part(), b, c;
    int parts = 1;
    if (Sy == syPoint) {
        GetSy();
        b = part();
        ++parts;
        if (kind == dboField && Sy == syPoint) {
            GetSy();
            c = part();
            ++parts;
        }
    }
    if (kind == dboField) {
        if (parts == 3) {
            SchemaPart = a;
            NamePart = b;
            ColumnPart = c;
        } else {
            SchemaPart.clear();
            NamePart = parts == 2 ? a : std::string();
            ColumnPart = parts == 2 ? b : a;
        }
    } else if (parts == 2) {
        SchemaPart = a;
        NamePart = b;
    } else {
        NamePart = a;
    }
    return !NamePart.empty() || !ColumnPart.empty();
}

TStrings TPGSQLParser::NameList() {
    TStrings r;
    if (!TestAndGetSy(syLParent)) return r;
    while (Sy == syIdent) {
        r.push_back(Ident);
        GetSy();
        if (Sy == pgASC) GetSy();
        else if (Sy == pgDESC) GetSy();
        if (Sy != syComma) break;
        GetSy();
    }
    TestAndGetSy(syRParent);
    return r;
}

void TPGSQLParser::ErrMsg(const std::string& text) {
    if (!curObj_) {
        TCustomSQLParser::ErrMsg(text);
        return;
    }
    if (!AdmitError()) return;
    std::string kind = curObj_->KindCode == kcTrigger ? "Trigger " : curObj_->KindCode == kcView ? "View " : "Function ";
    std::string name = curObj_->GetObjName();
    if (const auto* t = dynamic_cast<const TTrgData*>(curObj_)) name += " on " + PGObjKey(t->GetSchema(), t->OwnName);
    const std::string msg = kind + name + ": " + text;
    if (!MsgManager.GetIsErr()) DoErrorMessage(msg + GetScriptInfo());
    if (!ScriptFileName.empty())
        MsgManager.AddScriptMsg(msg, ScriptFileName, GetPosX(), PosY, mt_Err);
    else
        MsgManager.AddObjMsg(msg, curObj_, GetPosX(), PosY, mt_Err);
}

// ---------------------------------------------------------------- lookups

TTblData* TPGSQLParser::FindTable(const std::string& schema, const std::string& name) const {
    TObjs* o = GetObjs();
    return o ? o->GetTable(PGObjKey(schema, name)) : nullptr;
}

TDmnData* TPGSQLParser::FindDomain(const std::string& schema, const std::string& name) const {
    TObjs* o = GetObjs();
    return o ? o->GetDomain(PGObjKey(schema, name)) : nullptr;
}

TPrcData* TPGSQLParser::FindFunction(TPrcData& key) const {
    TObjs* o = GetObjs();
    if (!o) return nullptr;
    return o->GetProcedure(key.ObjKeyDef());
}

// ---------------------------------------------------------------- statements

void TPGSQLParser::ParseScript(const TStrings& script, TCustomObjs* objs) {
    if (auto* o = dynamic_cast<TObjs*>(objs); o && !o->GetSchema("public")) {
        auto s = std::make_unique<TSchData>(o);
        s->SetObjName("public");
        o->AddObj(std::move(s));
    }
    // the rows of a data dump (COPY ... FROM stdin; up to a line "\.") are
    // left out, their lines kept empty so that positions stay
    TStrings text = script;
    for (size_t i = 0; i < text.size(); ++i) {
        std::string head = AsciiUpper(Trim(text[i]));
        if (head.rfind("COPY ", 0) != 0 || head.find(" FROM STDIN") == std::string::npos) continue;
        for (++i; i < text.size(); ++i) {
            const bool end = Trim(text[i]) == "\\.";
            text[i].clear();
            if (end) break;
        }
    }
    Sequences.clear();
    SequenceOwners.clear();
    SequenceOptions.clear();
    partitions_.clear();
    warned_.clear();
    TCustomSQLParser::ParseScript(text, objs);
}

void TPGSQLParser::ParseText() {
    DefaultWithOids = false;
    GetSy();
    while (Sy != syEOF) {
        StatementStart = SyStart;
        aTyp = stStatement;
        aObjName.clear();
        aOwnName.clear();
        aObjType = dboUnknown;
        aOperation = odbUnknown;
        bool record = true;
        if (IsWord("COMMIT")) {
            aTyp = st_Commit;
            SkipToTerm();
        } else if (IsWord("BEGIN") || IsWord("START") || IsWord("ROLLBACK") || IsWord("SAVEPOINT") ||
                   IsWord("RELEASE") || Sy == pgEND) {
            SkipToTerm();
        } else if (IsWord("SET")) {
            ParseSet();
        } else if (IsWord("DROP")) {
            StatementDrop();
        } else if (IsWord("INSERT")) {
            GetSy();
            if (TestAndGetSy(pgINTO) && Obj_Ident()) aObjName = NamePart;
            aTyp = stInsert;
            aObjType = dboTable;
            aOperation = odbInsert;
            SkipToTerm();
        } else if (IsWord("UPDATE")) {
            GetSy();
            if (Sy == pgONLY) GetSy();
            if (Obj_Ident()) aObjName = NamePart;
            aTyp = stUpdate;
            aObjType = dboTable;
            aOperation = odbUpdate;
            SkipToTerm();
        } else if (IsWord("DELETE")) {
            GetSy();
            if (TestAndGetSy(pgFROM)) {
                if (Sy == pgONLY) GetSy();
                if (Obj_Ident()) aObjName = NamePart;
            }
            aTyp = stDelete;
            aObjType = dboTable;
            aOperation = odbDelete;
            SkipToTerm();
        } else if (IsWord("USE")) {
            GetSy();
            aObjName = Name();
            ConnectionOptions->DatabaseName = aObjName;
            aTyp = stConnect;
            aObjType = dboDatabase;
        } else if (IsWord("ALTER")) {
            StatementAlter();
        } else if (IsWord("COMMENT")) {
            ParseComment();
        } else if (Sy == pgGRANT) {
            ParseGrant(true);
        } else if (IsWord("REVOKE")) {
            ParseGrant(false);
        } else if (Sy == pgCREATE) {
            StatementCreate();
        } else if (IsWord("COPY")) {
            GetSy();
            if (Obj_Ident()) DoLogNextLine("Rows of table " + PGObjKey(SchemaPart, NamePart) + " are left out.");
            SkipToTerm();
            record = false;
        } else if (IsWord("TRUNCATE") || IsWord("ANALYZE") || IsWord("VACUUM") || IsWord("REINDEX") ||
                   IsWord("CLUSTER") || IsWord("REFRESH") || IsWord("LOCK") || IsWord("CALL") || Sy == pgDO ||
                   Sy == pgSELECT || IsWord("RESET") || IsWord("NOTIFY") || IsWord("SECURITY")) {
            SkipToTerm();
        } else if (Sy == syTerm) {
            record = false;
        } else {
            ErrMsg("Missing: DDL-statement. <Proc: ParseText>");
            GetSy();
            SkipToTerm();
            record = false;
        }
        if (record) DoAddStatement(aTyp, aObjName, aObjType, aOperation, aOwnName);
        if (Sy != syTerm && Sy != syEOF) {  // the last statement may go without one, as psql takes it
            TestSy(syTerm);
            SkipToTerm();
        }
        GetSy();
    }
    // a sequence owned by an integer column that it numbers makes the column a
    // serial one (as the extractor reads it); any other is not modelled
    for (const std::string& seq : Sequences) {
        auto owner = SequenceOwners.find(seq);
        TFldData* f = nullptr;
        if (owner != SequenceOwners.end() && owner->second.size() >= 2) {
            const auto& p = owner->second;
            const std::string schema = p.size() >= 3 ? p[p.size() - 3] : std::string();
            if (TTblData* t = FindTable(schema, p[p.size() - 2])) f = FindField(t->Columns, p.back());
        }
        const TFldData* options = SequenceOptions.count(seq) ? SequenceOptions[seq].get() : nullptr;
        const std::string bare = options ? options->Generator->GetObjName() : seq.substr(seq.find('.') + 1);
        if (f && (f->FieldType == iftInteger || f->FieldType == iftBigInt || f->FieldType == iftSmallInt) &&
            f->DefaultValue.rfind("nextval(", 0) == 0 && f->DefaultValue.find(bare) != std::string::npos) {
            if (f->FieldType == iftSmallInt) {
                f->FieldType = iftDomain;
                f->DomainName = "smallserial";
                f->DomainSchema = "pg_catalog";
            } else {
                f->FieldType = f->FieldType == iftBigInt ? iftBigSerial : iftSerial;
            }
            f->DefaultValue.clear();
            // the sequence's name, type and options go with the column, as an identity's do
            if (options) {
                f->SequenceType = options->SequenceType == PGSerialBase(*f) ? std::string() : options->SequenceType;
                f->Generator->SetSchema(options->Generator->GetSchema());
                f->Generator->SetObjName(options->Generator->GetObjName());
                f->IdentitySeed = options->IdentitySeed;
                f->IdentityIncrement = options->IdentityIncrement;
                f->IdentityMin = options->IdentityMin;
                f->IdentityMax = options->IdentityMax;
                f->IdentityCache = options->IdentityCache;
                f->IdentityCycle = options->IdentityCycle;
                PGNormalizeIdentity(*f);
            }
        } else if (!f) {
            WrnMsg("Sequence " + seq + " is left out.");
        }
    }
}

void TPGSQLParser::ParseSet() {
    GetSy();
    if (IsWord("BLOBFILE")) {
        GetSy();
        aTyp = stSetBlobFile;
        aObjName = Sy == syString ? ValueText : std::string();
        TestAndGetSy(syString);
        return;
    }
    auto value = [&](const char* err) {
        std::string v;
        if (Sy == syString) v = QuotedStr(ValueText);
        else if (Sy == syIdent) v = Ident;
        else {
            ErrMsg(err);
            return v;
        }
        GetSy();
        return v;
    };
    if (IsWord("NAMES")) {
        GetSy();
        aTyp = stSetNames;
        aObjName = value("Unknown/Invalid SET NAMES-statement.");
        if (Objs && !aObjName.empty()) MySQLOptions(Objs->ServerOptions).Names = aObjName;
        return;
    }
    if (IsWord("CHAR") || IsWord("CHARACTER")) {
        GetSy();
        if (IsWord("SET")) GetSy();
        aTyp = stCharSet;
        aObjName = value("Unknown/Invalid SET CHARACTER SET-statement.");
        if (Objs && !aObjName.empty()) MySQLOptions(Objs->ServerOptions).CharSet = aObjName;
        return;
    }
    if (IsWord("DEFAULT_WITH_OIDS")) {
        GetSy();
        if (Sy == syEqual || Sy == pgTO) GetSy();
        if (Sy == pgTRUE || Sy == pgFALSE) {
            DefaultWithOids = Sy == pgTRUE;
            GetSy();
        } else {
            TestSy(pgTRUE);
        }
        return;
    }
    aTyp = stSet;
    SkipToTerm();
}

void TPGSQLParser::StatementCreate() {
    GetSy();  // CREATE
    if (Sy == pgOR) {
        GetSy();
        if (IsWord("REPLACE")) GetSy();
        else TestIdent("REPLACE");
    }
    bool isDefault = false;
    if (Sy == pgDEFAULT) {
        isDefault = true;
        GetSy();
    }
    if (IsWord("SCHEMA")) {
        GetSy();
        if (IsWord("IF")) {
            GetSy();
            GetSy();
            GetSy();
        }
        auto s = std::make_unique<TSchData>(Objs);
        if (Sy == pgAUTHORIZATION) {
            GetSy();
            s->Authorization = Name();
            s->SetObjName(s->Authorization);
        } else {
            Obj_Ident();
            s->SetObjName(NamePart);
            if (Sy == pgAUTHORIZATION) {
                GetSy();
                s->Authorization = Name();
            }
        }
        aObjName = s->GetObjName();
        aObjType = dboSchema;
        aOperation = odbCreate;
        if (!(GetObjs() && GetObjs()->GetSchema(s->GetObjName()))) AddObj(std::move(s));
    } else if (IsWord("INDEX") || Sy == pgUNIQUE) {
        if (TIdxData* i = ParseIndex()) aObjName = i->GetObjName();
        aObjType = dboIndex;
        aOperation = odbCreate;
    } else if (IsWord("VIEW")) {
        if (TViwData* v = ParseView(nullptr)) aObjName = v->GetObjName();
        aObjType = dboView;
        aOperation = odbCreate;
    } else if (IsWord("CONVERSION")) {
        ParseConversion(isDefault);
    } else if (IsWord("FUNCTION")) {
        if (TPrcData* p = ParseFunc(nullptr)) aObjName = p->GetObjName();
        aObjType = dboProcedure;
        aOperation = odbCreate;
    } else if (IsWord("TRIGGER")) {
        if (TTrgData* t = ParseTrigger(nullptr)) aObjName = t->GetObjName();
        aObjType = dboTrigger;
        aOperation = odbCreate;
    } else if (IsWord("TYPE")) {
        ParseType();
    } else if (IsWord("DOMAIN")) {
        ParseDomain();
    } else if (IsWord("OPERATOR")) {
        ParseOperator();
    } else if (Sy == pgTABLE) {
        if (TTblData* t = ParseTable()) aObjName = t->GetObjName();
        aObjType = dboTable;
        aOperation = odbCreate;
    } else if (IsWord("DATABASE")) {
        GetSy();
        aObjName = Name();
        aObjType = dboDatabase;
        SkipToTerm();
    } else if (IsWord("SEQUENCE")) {
        GetSy();
        if (IsWord("IF")) {
            GetSy();
            if (Sy == pgNOT) GetSy();
            if (IsWord("EXISTS")) GetSy();
        }
        if (Obj_Ident()) {
            const std::string key = PGObjKey(SchemaPart, NamePart);
            Sequences.push_back(key);
            auto options = std::make_unique<TFldData>(Objs);
            options->Generator->SetSchema(SchemaPart.empty() ? std::string("public") : SchemaPart);
            options->Generator->SetObjName(NamePart);
            options->SequenceType = "bigint";  // without AS
            ReadIdentityOptions(*options, false, false);
            SequenceOptions[key] = std::move(options);
        }
        SkipToTerm();
    } else if (IsWord("UNLOGGED")) {
        GetSy();
        if (Sy == pgTABLE) {
            if (TTblData* t = ParseTable(true)) aObjName = t->GetObjName();
            aObjType = dboTable;
            aOperation = odbCreate;
        } else {
            SkipToTerm();
        }
    } else if (IsWord("MATERIALIZED") || IsWord("EXTENSION") || IsWord("RULE") || IsWord("PROCEDURE") ||
               IsWord("AGGREGATE") || IsWord("CAST") || IsWord("POLICY") || IsWord("COLLATION") ||
               IsWord("PUBLICATION") || IsWord("SUBSCRIPTION") || IsWord("STATISTICS") || IsWord("EVENT") ||
               IsWord("TEXT") || IsWord("FOREIGN") || IsWord("SERVER") || IsWord("ACCESS") || IsWord("TRANSFORM")) {
        // not held in the model: named in a warning, the statement passes as it is
        LeftOutStatement();
    } else if (IsWord("CONSTRAINT") && PeekWord() == "TRIGGER") {
        // a constraint trigger is left out, as the live reader leaves it
        GetSy();
        GetSy();
        const std::string name = Sy == syIdent ? PGSQLQuoteIdent(Ident) : std::string();
        while (Sy != pgON && Sy != syTerm && Sy != syEOF) GetSy();
        if (TestAndGetSy(pgON) && Obj_Ident()) LeftOut("Constraint trigger " + name + " on " + PGShownName(SchemaPart, NamePart));
        SkipToTerm();
    } else if (IsWord("TEMP") || IsWord("TEMPORARY") || IsWord("SEQUENCE") || IsWord("ROLE") || IsWord("USER") ||
               IsWord("PROCEDURAL") || IsWord("TRUSTED") || IsWord("LANGUAGE") || IsWord("CONSTRAINT") ||
               IsWord("GROUP") || IsWord("TABLESPACE")) {
        // not held in the model and no part of a database's structure: passes as it is
        SkipToTerm();
    } else {
        ErrMsg("Unknown/Invalid CREATE-statement.");
        GetSy();
        SkipToTerm();
    }
}

void TPGSQLParser::StatementDrop() {
    GetSy();  // DROP
    aOperation = odbDrop;
    if (Sy == pgTABLE) aObjType = dboTable;
    else if (IsWord("VIEW")) aObjType = dboView;
    else if (IsWord("INDEX")) aObjType = dboIndex;
    else if (IsWord("FUNCTION")) aObjType = dboProcedure;
    else if (IsWord("TRIGGER")) aObjType = dboTrigger;
    else if (IsWord("DOMAIN") || IsWord("TYPE")) aObjType = dboDomain;
    else if (IsWord("SCHEMA")) aObjType = dboSchema;
    else if (!(Sy == syIdent)) {
        ErrMsg("Unknown DROP-statement.");
        GetSy();
        SkipToTerm();
        return;
    }
    if (aObjType != dboUnknown) {
        GetSy();
        if (IsWord("IF")) {
            GetSy();
            if (IsWord("EXISTS")) GetSy();
        }
        if (Sy == syIdent && Obj_Ident()) aObjName = NamePart;
    }
    SkipToTerm();
}

// ---------------------------------------------------------------- tables

TTblData* TPGSQLParser::ParseTable(bool unlogged) {
    GetSy();  // TABLE
    if (IsWord("IF")) {
        GetSy();
        if (Sy == pgNOT) GetSy();
        if (IsWord("EXISTS")) GetSy();
    }
    if (Sy == pgONLY) GetSy();
    Obj_Ident();
    auto own = std::make_unique<TTblData>(Objs);
    TTblData* t = own.get();
    t->SetObjName(NamePart);
    t->SetSchema(SchemaPart);
    t->WithOids = DefaultWithOids;
    // a partition takes its columns from its partitioned table
    const bool partition = IsWord("PARTITION") && PeekWord() == "OF";
    if (!partition && TestAndGetSy(syLParent)) {
        for (;;) {
            if (Sy == syIdent && !IsWord("LIKE")) {
                const std::string n = Ident;
                if (FindField(t->Columns, n)) {
                    ErrMsg("Duplicate column: " + n);
                    TFldData tmp(Objs);
                    ParseField(&tmp, t);
                } else {
                    TFldData* f = t->AddField(n);
                    ParseField(f, t);
                }
            } else if (Sy == pgPRIMARY || Sy == pgUNIQUE || Sy == pgFOREIGN || Sy == pgREFERENCES ||
                       Sy == pgCONSTRAINT || Sy == pgCHECK) {
                ParseTableConstraint(t, t->GetObjName(), t->GetSchema());
            } else {
                break;
            }
            if (Sy != syComma) break;
            GetSy();
        }
        TestAndGetSy(syRParent);
    }
    const std::string key = PGObjKey(t->GetSchema(), t->GetObjName());
    const std::string shown = PGShownName(t->GetSchema(), t->GetObjName());
    if (unlogged) LeftOut("Unlogged state of table " + shown);
    for (;;) {
        if (IsWord("INHERITS")) {
            // the parents' columns come first, as the server reads them
            GetSy();
            if (TestAndGetSy(syLParent))
                while (Obj_Ident()) {
                    if (TTblData* p = FindTable(SchemaPart, NamePart)) {
                        TFieldList inherited;
                        for (const auto& pc : p->Columns)
                            if (!FindField(t->Columns, pc->GetObjName())) {
                                auto f = std::make_unique<TFldData>(Objs);
                                f->Assign(*pc);
                                f->GenerationExpr = pc->GenerationExpr;
                                f->Identity = pc->Identity;
                                f->Generated = pc->Generated;
                                f->ArrayBounds = pc->ArrayBounds;
                                f->DomainSchema = pc->DomainSchema;
                                f->OwnerObj = t;
                                f->TableName = t->GetObjName();
                                inherited.push_back(std::move(f));
                            }
                        for (auto& c : t->Columns) inherited.push_back(std::move(c));
                        t->Columns = std::move(inherited);
                        MarkInheritance(*t, *p);
                    }
                    if (Sy != syComma) break;
                    GetSy();
                }
            TestAndGetSy(syRParent);
            LeftOut("Inheritance of table " + shown);
        } else if (IsWord("WITH")) {
            GetSy();
            if (Sy == syLParent) {
                ReadParens();
                LeftOut("Storage parameters of table " + shown, true);
            } else if (IsWord("OIDS")) {
                t->WithOids = true;
                GetSy();
            }
        } else if (IsWord("WITHOUT")) {
            GetSy();
            if (IsWord("OIDS")) GetSy();
            t->WithOids = false;
        } else if (IsWord("TABLESPACE")) {
            GetSy();
            t->TableSpaceName = Name();
        } else if (IsWord("PARTITION") && PeekWord() == "OF") {
            // a partition: its bounds go with its partitioned table
            GetSy();
            GetSy();
            LeftOut("Partition " + shown);
            if (Obj_Ident()) {
                TTblData* parent = FindTable(SchemaPart, NamePart);
                if (Sy == syLParent) ReadParens();
                const int start = SyStart;
                while (Sy != syTerm && Sy != syEOF) {
                    if (Sy == syLParent) ReadParens();
                    else GetSy();
                }
                if (parent) AddPartition(*parent, key, Trim(CopyTxtFrom(start)));
            }
            SkipToTerm();
            return nullptr;
        } else if (IsWord("PARTITION")) {
            // read with its key, so that a change to it is told; never written
            LeftOut("Partitioned table " + shown);
            GetSy();
            if (IsWord("BY")) GetSy();
            const int start = SyStart;
            if (Sy == syIdent) GetSy();
            if (Sy == syLParent) ReadParens();
            t->PartitionColumns = Trim(CopyTxtFrom(start));
            t->LeftOutForm = "partitioned by " + t->PartitionColumns;
        } else {
            break;
        }
    }
    DoLogNextLine("Table: " + t->GetObjName());
    TObjs* o = GetObjs();
    if (!o) return nullptr;
    std::unique_ptr<TDbObj> obj(own.release());
    if (!o->Tables.Add(key, obj)) {
        ErrMsg("Duplicate table: " + key);
        return nullptr;
    }
    return t;
}

void TPGSQLParser::ParseTypeName(TFldData* field) {
    const bool quotedName = quoted_;
    const std::string raw = Ident;
    std::string word = AsciiUpper(Ident);
    std::string schema;
    GetSy();
    if (Sy == syPoint) {  // a schema-qualified type
        GetSy();
        schema = AsciiLower(word) == "pg_catalog" ? std::string() : word;
        word = Sy == syIdent ? AsciiUpper(Ident) : std::string();
        GetSy();
    }
    TDBFieldType type = iftDomain;
    // a built-in type the model has no type for, kept as PostgreSQL spells it
    std::string builtIn;
    if (schema.empty()) {
        if (quotedName && raw == "char") {
            builtIn = "\"char\"";  // one byte, not character(1)
        } else {
            for (const auto& t : kTypes)
                if (word == t.first) {
                    type = t.second;
                    break;
                }
            if (word == "SMALLSERIAL" || word == "SERIAL2") builtIn = "smallserial";
        }
    }
    if (type == iftDoublePrecision && word == "DOUBLE" && IsWord("PRECISION")) GetSy();
    if ((type == iftChar || type == iftBit) && IsWord("VARYING")) {
        type = type == iftChar ? iftVarchar : iftVarBit;
        GetSy();
    }
    // interval fields: YEAR, MONTH ... DAY TO SECOND
    std::string fields;
    auto isField = [&] {
        return IsWord("YEAR") || IsWord("MONTH") || IsWord("DAY") || IsWord("HOUR") || IsWord("MINUTE") ||
               IsWord("SECOND");
    };
    if (type == iftInterval && isField()) {
        fields = AsciiLower(Ident);
        GetSy();
        if (Sy == pgTO) {
            GetSy();
            if (isField()) {
                fields += " to " + AsciiLower(Ident);
                GetSy();
            } else {
                TestSy(syIdent);
            }
        }
        builtIn = "interval " + fields;
    }
    if (!builtIn.empty()) type = iftDomain;
    field->FieldType = type;
    if (type == iftDomain) {
        field->DomainName = builtIn.empty() ? AsciiLower(word) : builtIn;
        field->DomainSchema = builtIn.empty() ? AsciiLower(schema) : std::string("pg_catalog");
    }
    bool sized = false;
    if (Sy == syLParent) {
        sized = true;
        int n = 0, m = 0;
        GetSizeScale(n, m);
        switch (type) {
            case iftVarchar: case iftChar: case iftGraphic: case iftVarGraphic: case iftBlob: case iftClob:
            case iftDbClob: case iftVarBit: case iftBit:
                field->CharLength = n;
                break;
            case iftDomain:
                // a precision of seconds: six is the default
                if (!fields.empty() && n != 6) field->DomainName += "(" + std::to_string(n) + ")";
                break;
            default:
                field->Precision = n;
                field->Scale = m;
        }
    }
    if (IsWord("WITH") || IsWord("WITHOUT")) {
        const bool with = IsWord("WITH");
        GetSy();
        if (IsWord("TIME")) GetSy();
        if (IsWord("ZONE")) GetSy();
        if (with && field->FieldType == iftTime) field->FieldType = iftTimeTZ;
        if (with && field->FieldType == iftTimeStamp) field->FieldType = iftTimeStampTZ;
    }
    switch (field->FieldType) {
        case iftInteger: case iftBigInt: case iftTinyInt: case iftSmallInt:
            field->Precision = 0;
            field->Scale = 0;
            break;
        // PostgreSQL's spellings of one type read as one: decimal is numeric, float
        // double precision or real by its binary digits
        case iftDecimal: field->FieldType = iftNumeric; break;
        case iftFloat:
            field->FieldType = sized && field->Precision <= 24 ? iftReal : iftDoublePrecision;
            field->Precision = 0;
            break;
        // the seconds of times and intervals keep six digits unless told otherwise
        case iftTime: case iftTimeStamp: case iftTimeTZ: case iftTimeStampTZ: case iftInterval:
            if (!sized) field->Precision = 6;
            break;
        // char and bit are one long; a bpchar without a length has none
        case iftChar:
            if (!sized && word == "BPCHAR") {
                field->FieldType = iftDomain;
                field->DomainName = "bpchar";
                field->DomainSchema = "pg_catalog";
            } else if (!sized) {
                field->CharLength = 1;
            }
            break;
        case iftBit:
            if (!sized) field->CharLength = 1;
            break;
        default: break;
    }
}

// The sequence options of an identity: ( START WITH n INCREMENT BY n
// [NO] MINVALUE [n] [NO] MAXVALUE [n] CACHE n [NO] CYCLE SEQUENCE NAME s AS type ).
void TPGSQLParser::ReadIdentityOptions(TFldData& f, bool inParens, bool normalize) {
    if (inParens) GetSy();  // (
    const auto number = [this]() -> int64_t {
        bool minus = false;
        if (Sy == syMinus) {
            minus = true;
            GetSy();
        } else if (Sy == syPlus) {
            GetSy();
        }
        int64_t v = 0;
        if (Sy == syInteger) v = TextToInt64(ValueText);
        TestAndGetSy(syInteger);
        return minus ? -v : v;
    };
    while ((!inParens || Sy != syRParent) && Sy != syEOF && Sy != syTerm) {
        if (IsWord("START") || IsWord("RESTART")) {
            const bool start = IsWord("START");
            GetSy();
            if (IsWord("WITH")) GetSy();
            const int64_t v = number();
            if (start) f.IdentitySeed = v;
        } else if (IsWord("INCREMENT")) {
            GetSy();
            if (IsWord("BY")) GetSy();
            f.IdentityIncrement = number();
        } else if (IsWord("MINVALUE")) {
            GetSy();
            f.IdentityMin = number();
        } else if (IsWord("MAXVALUE")) {
            GetSy();
            f.IdentityMax = number();
        } else if (IsWord("CACHE")) {
            GetSy();
            f.IdentityCache = number();
        } else if (IsWord("CYCLE")) {
            GetSy();
            f.IdentityCycle = true;
        } else if (Sy == pgNOT || IsWord("NO")) {
            GetSy();
            if (IsWord("MINVALUE")) f.IdentityMin.reset();
            else if (IsWord("MAXVALUE")) f.IdentityMax.reset();
            else if (IsWord("CYCLE")) f.IdentityCycle = false;
            GetSy();
        } else if (IsWord("SEQUENCE")) {
            // the identity's own sequence
            GetSy();
            GetSy();  // NAME
            if (Obj_Ident()) {
                f.Generator->SetSchema(SchemaPart);
                f.Generator->SetObjName(NamePart);
            }
        } else if (Sy == pgAS || IsWord("AS")) {
            // an identity's sequence takes the column's type; a sequence of its own has one
            GetSy();
            Obj_Ident();
            if (!inParens) f.SequenceType = PGIntegerTypeName(NamePart);
        } else if (Sy == syLParent) {
            ReadParens();
        } else {
            GetSy();
        }
    }
    if (inParens) TestAndGetSy(syRParent);
    // the defaults are not kept, so a script that names them and one that does not read alike
    if (normalize) PGNormalizeIdentity(f);
}

// COLLATE name: a built-in collation by its name, any other with its schema.
std::string TPGSQLParser::ReadCollation() {
    GetSy();  // COLLATE
    std::string first = Sy == syIdent ? Ident : std::string();
    TestAndGetSy(syIdent);
    if (Sy != syPoint) return first;
    GetSy();
    const std::string name = Sy == syIdent ? Ident : std::string();
    TestAndGetSy(syIdent);
    return first == "pg_catalog" ? name : first + "." + name;
}

void TPGSQLParser::ParseField(TFldData* field, TDbObj* owner, bool domainType) {
    if (!domainType) {
        if (Sy == syIdent && field->GetObjName().empty()) field->SetObjName(Ident);
        if (Sy == syIdent) GetSy();
        else TestSy(syIdent);
    }
    if (owner) {
        field->OwnerObj = owner;
        field->TableName = owner->GetObjName();
    }
    if (Sy == syIdent) ParseTypeName(field);
    else TestSy(syIdent);
    if (Sy == pgCOLLATE) field->Collation = ReadCollation();
    if (Sy == pgARRAY) GetSy();
    while (Sy == syLBracket) {
        GetSy();
        int upper = 0;
        if (Sy == syInteger) {
            upper = IntValue;
            GetSy();
        }
        TestAndGetSy(syRBracket);
        field->ArrayBounds.emplace_back(1, upper);
    }
    field->Nullable = true;
    auto* table = dynamic_cast<TTblData*>(owner);
    std::vector<TCtrData*> own;  // column-level constraints of this column
    for (;;) {
        if (Sy == pgDEFAULT) {
            field->DefaultValue = ExtractDefaultValue();
        } else if (Sy == pgNOT) {
            GetSy();
            if (TestAndGetSy(pgNULL)) field->Nullable = false;
        } else if (Sy == pgNULL) {
            GetSy();
        } else if (Sy == pgCOLLATE) {
            field->Collation = ReadCollation();
        } else if (IsWord("GENERATED")) {
            GetSy();
            char gen = 'A';
            if (IsWord("ALWAYS")) GetSy();
            else if (IsWord("BY")) {
                GetSy();
                if (Sy == pgDEFAULT) GetSy();
                gen = 'D';
            }
            TestAndGetSy(pgAS);
            if (IsWord("IDENTITY")) {
                GetSy();
                field->Identity = true;
                field->Generated = gen;
                if (Sy == syLParent) ReadIdentityOptions(*field);
            } else {
                field->GenerationExpr = ReadParens();
                if (IsWord("STORED")) GetSy();
            }
        } else if (domainType && (Sy == pgCHECK || Sy == pgCONSTRAINT)) {
            std::string name;
            if (Sy == pgCONSTRAINT) {
                GetSy();
                name = Name();
            }
            if (TestAndGetSy(pgCHECK)) {
                if (auto* d = dynamic_cast<TDmnData*>(owner)) AddDomainCheck(*d, name, ReadParens());
                else field->CheckExpr = ReadParens();
            }
        } else if (table && (Sy == pgPRIMARY || Sy == pgREFERENCES || Sy == pgCHECK || Sy == pgUNIQUE ||
                             Sy == pgCONSTRAINT)) {
            if (TCtrData* c = ParseTableConstraint(table, table->GetObjName(), table->GetSchema())) own.push_back(c);
        } else {
            break;
        }
    }
    // a column-level constraint names its column
    for (TCtrData* c : own)
        if (c->Fields.empty() && c->CtType != ctCheck) c->Fields.push_back(field->GetObjName());
}

std::string TPGSQLParser::ExtractDefaultValue() {
    GetSy();  // DEFAULT
    const int start = SyStart;
    int depth = 0;
    bool any = false;
    while (Sy != syEOF && Sy != syTerm) {
        if (depth == 0 && (Sy == syComma || Sy == syRParent || Sy == pgNOT || Sy == pgPRIMARY ||
                           Sy == pgREFERENCES || Sy == pgCHECK || Sy == pgUNIQUE || Sy == pgCONSTRAINT ||
                           Sy == pgCOLLATE || IsWord("GENERATED") || (Sy == pgNULL && any)))
            break;
        if (Sy == syLParent) ++depth;
        if (Sy == syRParent) --depth;
        any = true;
        GetSy();
    }
    if (!any) {
        ErrMsg("DEFAUT " + SyWord + " error...");
        return {};
    }
    std::string v = PGReplaceDefault(Trim(CopyTxtFrom(start)));
    return SameText(v, "NULL") ? std::string() : v;
}

TCtrData* TPGSQLParser::ParseTableConstraint(TTblData* table, const std::string& tableName,
                                             const std::string& schema) {
    auto c = std::make_unique<TCtrData>(Objs);
    c->SetTblName(tableName);
    c->SetSchema(schema);
    if (Sy == pgCONSTRAINT) {
        GetSy();
        c->SetObjName(Name());
    }
    const char* label = "";
    if (Sy == pgPRIMARY) {
        GetSy();
        if (IsWord("KEY")) GetSy();
        c->SetCtType(ctPKey);
        if (Sy == syLParent) c->Fields = NameList();
        label = "Primary Key: ";
    } else if (Sy == pgUNIQUE) {
        GetSy();
        if (IsWord("KEY")) GetSy();
        c->SetCtType(ctUnique);
        if (IsWord("NULLS")) {
            GetSy();
            if (Sy == pgNOT) {
                GetSy();
                c->NullsNotDistinct = true;
            }
            GetSy();  // DISTINCT
        }
        if (Sy == syLParent) c->Fields = NameList();
        label = "Unique: ";
    } else if (Sy == pgFOREIGN || Sy == pgREFERENCES) {
        c->SetCtType(ctFKey);
        if (Sy == pgFOREIGN) {
            GetSy();
            if (IsWord("KEY")) GetSy();
            c->Fields = NameList();
        }
        if (TestAndGetSy(pgREFERENCES)) {
            Obj_Ident();
            c->SetRefTblName(NamePart);
            c->SetRefSchema(SchemaPart);
            if (Sy == syLParent) {
                c->RefFields = NameList();
            } else if (Objs) {
                for (const auto& e : Objs->Constraints)
                    if (auto* pk = dynamic_cast<TCtrData*>(e.obj.get());
                        pk && pk->CtType == ctPKey && pk->TblName == c->RefTblName) {
                        c->RefFields = pk->Fields;
                        break;
                    }
            }
            if (IsWord("MATCH")) {
                GetSy();
                if (IsWord("FULL")) c->Match = maFull;
                else if (IsWord("PARTIAL")) c->Match = maPartial;
                GetSy();
            }
            ParseFKAction(c.get());
        }
        label = "Foreign key: ";
    } else if (Sy == pgCHECK) {
        GetSy();
        c->SetCtType(ctCheck);
        c->Body = ReadParens();
        if (IsWord("NO")) {
            GetSy();
            if (IsWord("INHERIT")) GetSy();
            c->NoInherit = true;
        }
        label = "Check constraint: ";
    } else if (IsWord("EXCLUDE")) {
        LeftOut("Exclusion constraint " + PGShownName(schema, tableName) + "." + PGSQLQuoteIdent(c->GetObjName()));
        GetSy();
        while (Sy != syComma && Sy != syRParent && Sy != syTerm && Sy != syEOF) {
            if (Sy == syLParent) ReadParens();
            else GetSy();
        }
        return nullptr;
    } else {
        ErrMsg("Unknown constraint: " + SyWord);
        return nullptr;
    }
    // INCLUDE, DEFERRABLE, INITIALLY DEFERRED, NOT VALID ...
    for (;;) {
        if (Sy == pgDEFERRABLE) {
            GetSy();
            c->Deferrable = true;
        } else if (Sy == pgINITIALLY) {
            GetSy();
            if (IsWord("DEFERRED")) c->Deferred = c->Deferrable = true;
            GetSy();
        } else if (IsWord("INCLUDE") && (c->CtType == ctPKey || c->CtType == ctUnique)) {
            GetSy();
            if (Sy == syLParent) c->IncludeFields = NameList();
        } else if (Sy == pgNOT) {
            // NOT DEFERRABLE / NOT VALID; NOT NULL belongs to the column
            const std::string next = PeekWord();
            if (next != "DEFERRABLE" && next != "VALID") break;
            GetSy();
            if (Sy == pgDEFERRABLE) {
                GetSy();
                c->Deferrable = false;
            } else if (IsWord("VALID")) {
                GetSy();
                c->NotValid = true;
            } else {
                ErrMsg("Missing: DEFERRABLE");
                break;
            }
        } else if (Sy == pgUSING) {
            GetSy();
            if (IsWord("INDEX")) GetSy();
            if (IsWord("TABLESPACE")) GetSy();
            Name();
        } else {
            break;
        }
    }
    c->CheckSysName();
    DoLogNextLine(std::string(label) + c->Def());
    (void)table;
    const std::string caption = (c->GetObjName().empty() ? c->Def() : c->GetObjName()) + " on " + PGObjKey(schema, tableName);
    auto* added = dynamic_cast<TCtrData*>(AddObj(std::move(c)));
    if (!added) ErrMsg("Duplicate constraint: " + caption);
    return added;
}

void TPGSQLParser::ParseFKAction(TCtrData* c) {
    while (Sy == pgON) {
        GetSy();
        TUDAction* rule = nullptr;
        if (IsWord("UPDATE")) rule = &c->UpdateRule;
        else if (IsWord("DELETE")) rule = &c->DeleteRule;
        else {
            ErrMsg("Missing: UPDATE/DELETE");
            return;
        }
        GetSy();
        if (IsWord("NO")) {
            GetSy();
            if (IsWord("ACTION")) GetSy();
            else ErrMsg("Must be: ACTION");
        } else if (IsWord("CASCADE")) {
            *rule = udaCascade;
            GetSy();
        } else if (IsWord("RESTRICT")) {
            *rule = udaRestrict;
            GetSy();
        } else if (IsWord("SET")) {
            GetSy();
            if (Sy == pgDEFAULT) *rule = udaDefault;
            else if (Sy == pgNULL) *rule = udaNull;
            else ErrMsg("Missing: DEFAULT/NULL");
            GetSy();
            // ON DELETE SET NULL (columns): only those columns are set
            if (Sy == syLParent) {
                const TStrings cols = NameList();
                if (rule == &c->DeleteRule) c->DeleteRuleColumns = cols;
            }
        } else {
            ErrMsg("Unknown action into UPDATE/DELETE rule.");
            GetSy();
        }
    }
}

TIdxData* TPGSQLParser::ParseIndex() {
    auto idx = std::make_unique<TIdxData>(Objs);
    if (Sy == pgUNIQUE) {
        idx->Unique = true;
        GetSy();
    }
    if (IsWord("INDEX")) GetSy();
    else TestIdent("INDEX");
    if (IsWord("CONCURRENTLY")) GetSy();
    if (IsWord("IF")) {
        GetSy();
        if (Sy == pgNOT) GetSy();
        if (IsWord("EXISTS")) GetSy();
    }
    if (Sy == syIdent) {
        Obj_Ident();
        idx->SetObjName(NamePart);
    }
    TestAndGetSy(pgON);
    if (Sy == pgONLY) GetSy();
    Obj_Ident();
    idx->TableName = NamePart;
    idx->SetSchema(SchemaPart);
    if (Sy == pgUSING) {
        GetSy();
        const std::string m = Name();
        if (m != "btree") idx->IndexType = m;
    }
    bool expression = false, options = false;
    if (TestAndGetSy(syLParent)) {
        for (;;) {
            if (Sy == syIdent) {
                auto f = std::make_unique<TFldData>(Objs);
                f->SetObjName(Ident);
                GetSy();
                if (Sy == pgCOLLATE) {
                    GetSy();
                    Obj_Ident();
                    options = true;
                }
                if (Sy == syIdent) {  // operator class
                    Obj_Ident();
                    options = true;
                }
                if (Sy == pgASC) GetSy();
                else if (Sy == pgDESC) {
                    f->SortOrder = 2;
                    GetSy();
                }
                if (IsWord("NULLS")) {
                    GetSy();
                    GetSy();
                    options = true;
                }
                idx->Fields.push_back(f->GetObjName());
                idx->FieldObjs.push_back(std::move(f));
            } else if (Sy == syLParent) {
                expression = true;
                ReadParens();
            } else {
                TestSy(syIdent);
                break;
            }
            if (Sy != syComma) break;
            GetSy();
        }
        if (Sy != syRParent) expression = true;
        while (Sy != syRParent && Sy != syTerm && Sy != syEOF) {
            if (Sy == syLParent) ReadParens();
            else GetSy();
        }
        TestAndGetSy(syRParent);
    }
    if (IsWord("INCLUDE")) {
        GetSy();
        idx->IncludeCols = NameList();
    }
    while (IsWord("WITH") || IsWord("TABLESPACE") || IsWord("NULLS")) {
        GetSy();
        if (Sy == syLParent) ReadParens();
        else GetSy();
        if (Sy == pgNOT) GetSy();
        if (IsWord("DISTINCT")) GetSy();
        options = true;
    }
    if (Sy == pgWHEN || IsWord("WHERE")) expression = true;
    if (expression) {
        WrnMsg("Index " + idx->GetObjName() + " on an expression or with a condition is left out.");
        SkipToTerm();
        return nullptr;
    }
    if (IsPartition(idx->GetSchema(), idx->TableName)) return nullptr;
    // collations, operator classes, NULLS order, storage parameters and the table space
    if (options) LeftOut("Options of index " + PGShownName(idx->GetSchema(), idx->GetObjName()), true);
    DoLogNextLine("Index: " + idx->Def());
    TObjs* o = GetObjs();
    if (!o) return nullptr;
    TIdxData* raw = idx.get();
    std::unique_ptr<TDbObj> obj(idx.release());
    const std::string key = PGObjKey(raw->GetSchema(), raw->GetObjName());
    if (!o->Indices.Add(key, obj)) {
        ErrMsg("Duplicate index: " + key);
        return nullptr;
    }
    return raw;
}

TViwData* TPGSQLParser::ParseView(TViwData* given) {
    GetSy();  // VIEW
    Obj_Ident();
    std::unique_ptr<TViwData> own;
    TViwData* v = given;
    if (!v) {
        own = std::make_unique<TViwData>(Objs);
        v = own.get();
        v->SetObjName(NamePart);
        v->SetSchema(SchemaPart);
    }
    if (Sy == syLParent) {
        v->Columns.clear();
        for (const auto& c : NameList()) v->AddField(c);
    }
    const std::string viewKey = PGObjKey(v->GetSchema(), v->GetObjName());
    bool options = false;
    if (IsWord("WITH")) {
        GetSy();
        ReadParens();
        options = true;
    }
    if (TestAndGetSy(pgAS)) {
        const int start = SyStart;
        int depth = 0, withAt = -1;
        while (Sy != syTerm && Sy != syEOF) {
            if (Sy == syLParent) ++depth;
            if (Sy == syRParent) --depth;
            if (depth == 0 && IsWord("WITH")) withAt = SyStart;
            GetSy();
        }
        v->Body = Trim(CopyTxtFrom(start));
        // WITH [LOCAL | CASCADED] CHECK OPTION, as pg_dump writes a view's check option
        if (withAt >= start) {
            const std::string tail = AsciiUpper(Trim(v->Body.substr(static_cast<size_t>(withAt - start))));
            if (tail == "WITH CHECK OPTION" || tail == "WITH LOCAL CHECK OPTION" || tail == "WITH CASCADED CHECK OPTION") {
                v->Body = Trim(v->Body.substr(0, static_cast<size_t>(withAt - start)));
                options = true;
            }
        }
    }
    if (options) LeftOut("Options of view " + PGShownName(v->GetSchema(), v->GetObjName()), true);
    if (!own) return v;
    TObjs* o = GetObjs();
    if (!o) return nullptr;
    std::unique_ptr<TDbObj> obj(own.release());
    const std::string key = PGObjKey(v->GetSchema(), v->GetObjName());
    if (!o->Views.Add(key, obj)) {
        ErrMsg("Duplicate view: " + key);
        return nullptr;
    }
    return v;
}

void TPGSQLParser::StatementAlter() {
    GetSy();  // ALTER
    if (Sy == pgTABLE) {
        GetSy();
        if (IsWord("IF")) {
            GetSy();
            if (IsWord("EXISTS")) GetSy();
        }
        if (Sy == pgONLY) GetSy();
        Obj_Ident();
        aObjName = NamePart;
        aObjType = dboTable;
        aOperation = odbAlter;
        TTblData* t = FindTable(SchemaPart, NamePart);
        const std::string tableName = NamePart, schema = SchemaPart;
        for (;;) {
            if (IsWord("ADD")) {
                GetSy();
                if (Sy == pgCONSTRAINT || Sy == pgFOREIGN || Sy == pgPRIMARY || Sy == pgUNIQUE || Sy == pgCHECK) {
                    if (!t && IsPartition(schema, tableName)) {
                        while (Sy != syComma && Sy != syTerm && Sy != syEOF) {
                            if (Sy == syLParent) ReadParens();
                            else GetSy();
                        }
                    } else {
                        ParseTableConstraint(t, tableName, schema);
                    }
                } else {
                    if (Sy == pgCOLUMN) GetSy();
                    if (Sy == syIdent) {
                        if (t && !FindField(t->Columns, Ident)) {
                            ParseField(t->AddField(Ident), t);
                        } else {
                            TFldData tmp(Objs);
                            ParseField(&tmp, nullptr);
                        }
                    } else {
                        ErrMsg("Unknown symbol in ALTER TABLE ADD...: " + SyWord);
                        SkipToTerm();
                        return;
                    }
                }
            } else if (IsWord("OWNER")) {
                // pg_dump gives a view's (and a sequence's) owner by ALTER TABLE
                TDbObj* owned = t;
                if (!owned && GetObjs()) owned = GetObjs()->GetView(PGObjKey(schema, tableName));
                ParseOwner(owned);
            } else if (IsWord("ALTER")) {
                GetSy();
                if (Sy == pgCOLUMN) GetSy();
                TFldData* f = t && Sy == syIdent ? FindField(t->Columns, Ident) : nullptr;
                Name();
                if (IsWord("SET")) {
                    GetSy();
                    if (Sy == pgDEFAULT) {
                        const std::string v = ExtractDefaultValue();
                        if (f) f->DefaultValue = v;
                    } else if (Sy == pgNOT) {
                        GetSy();
                        TestAndGetSy(pgNULL);
                        if (f) f->Nullable = false;
                    } else if (IsWord("DATA")) {
                        GetSy();
                        if (IsWord("TYPE")) GetSy();
                        TFldData tmp(Objs);
                        if (Sy == syIdent) ParseTypeName(f ? f : &tmp);
                    } else if (IsWord("STATISTICS") || IsWord("STORAGE") || IsWord("COMPRESSION")) {
                        const std::string what = IsWord("STATISTICS") ? "Statistics target"
                                                 : IsWord("STORAGE")  ? "Storage"
                                                                      : "Compression";
                        if (f) LeftOut(what + " of column " + PGShownName(schema, tableName) + "." + PGSQLQuoteIdent(f->GetObjName()));
                    }
                } else if (IsWord("DROP")) {
                    GetSy();
                    if (Sy == pgDEFAULT) {
                        if (f) f->DefaultValue.clear();
                        GetSy();
                    } else if (Sy == pgNOT) {
                        GetSy();
                        TestAndGetSy(pgNULL);
                        if (f) f->Nullable = true;
                    }
                } else if (IsWord("ADD")) {
                    GetSy();
                    if (IsWord("GENERATED")) {
                        GetSy();
                        char gen = 'A';
                        if (IsWord("BY")) {
                            GetSy();
                            GetSy();  // DEFAULT
                            gen = 'D';
                        } else if (IsWord("ALWAYS")) {
                            GetSy();
                        }
                        if (f) {
                            f->Identity = true;
                            f->Generated = gen;
                            f->DefaultValue.clear();
                        }
                        if (Sy == pgAS) GetSy();
                        if (IsWord("IDENTITY")) GetSy();
                        TFldData tmp(Objs);
                        if (Sy == syLParent) ReadIdentityOptions(f ? *f : tmp);
                    }
                } else if (IsWord("TYPE")) {
                    GetSy();
                    TFldData tmp(Objs);
                    if (Sy == syIdent) ParseTypeName(f ? f : &tmp);
                    if (Sy == pgUSING) {
                        while (Sy != syComma && Sy != syTerm && Sy != syEOF) {
                            if (Sy == syLParent) ReadParens();
                            else GetSy();
                        }
                    }
                }
                while (Sy != syComma && Sy != syTerm && Sy != syEOF) {
                    if (Sy == syLParent) ReadParens();
                    else GetSy();
                }
            } else if (IsWord("ENABLE") && PeekWord() == "ROW") {
                LeftOut("Row level security of table " + PGShownName(schema, tableName));
                while (Sy != syComma && Sy != syTerm && Sy != syEOF) GetSy();
            } else if ((IsWord("ENABLE") || IsWord("DISABLE")) &&
                       (PeekWord() == "TRIGGER" || PeekWord() == "ALWAYS" || PeekWord() == "REPLICA")) {
                // a trigger's state other than enabled, as the live reader names it
                GetSy();
                if (IsWord("ALWAYS") || IsWord("REPLICA")) GetSy();
                GetSy();  // TRIGGER
                if (Sy == syIdent && !IsWord("ALL") && !IsWord("USER"))
                    LeftOut("State of trigger " + PGSQLQuoteIdent(Ident) + " on " + PGShownName(schema, tableName));
                while (Sy != syComma && Sy != syTerm && Sy != syEOF) GetSy();
            } else if (IsWord("ATTACH") && PeekWord() == "PARTITION") {
                // a partition is left out; its bounds go with its partitioned table
                GetSy();
                GetSy();
                std::string child;
                if (Obj_Ident()) {
                    child = PGObjKey(SchemaPart, NamePart);
                    if (TTblData* p = FindTable(SchemaPart, NamePart); p && GetObjs()) {
                        LeftOut("Partition " + PGShownName(SchemaPart, NamePart));
                        // its own keys and checks go with it, as the live reader leaves them out
                        TObjs* o = GetObjs();
                        std::vector<TDbObj*> own;
                        for (const auto& e : o->Constraints)
                            if (auto* c = dynamic_cast<TCtrData*>(e.obj.get());
                                c && c->TblName == p->GetObjName() &&
                                PGObjKey(c->GetSchema(), c->TblName) == PGObjKey(p->GetSchema(), p->GetObjName()))
                                own.push_back(c);
                        for (TDbObj* c : own) {
                            o->RemoveDepend(c);
                            o->Constraints.Extract(c);
                        }
                        o->RemoveDepend(p);
                        o->Tables.Extract(p);
                    }
                }
                const int start = SyStart;
                while (Sy != syComma && Sy != syTerm && Sy != syEOF) {
                    if (Sy == syLParent) ReadParens();
                    else GetSy();
                }
                if (t && !child.empty()) AddPartition(*t, child, Trim(CopyTxtFrom(start)));
            } else if (IsWord("DROP") || IsWord("RENAME") || IsWord("ENABLE") || IsWord("DISABLE") ||
                       Sy == pgSELECT || IsWord("SET") || IsWord("RESET") || IsWord("VALIDATE") ||
                       IsWord("CLUSTER") || IsWord("INHERIT") || IsWord("NO") || IsWord("REPLICA") ||
                       IsWord("FORCE") || IsWord("ATTACH") || IsWord("DETACH") || IsWord("OF") ||
                       IsWord("NOT")) {
                // passed to the server as written
                while (Sy != syComma && Sy != syTerm && Sy != syEOF) {
                    if (Sy == syLParent) ReadParens();
                    else GetSy();
                }
            } else {
                ErrMsg("Unknown symbol in ALTER TABLE...");
                SkipToTerm();
                return;
            }
            if (Sy != syComma) break;
            GetSy();
        }
    } else if (IsWord("FUNCTION")) {
        ParseAlterFunc();
    } else if (IsWord("TYPE")) {
        ParseType();
    } else if (IsWord("DOMAIN")) {
        ParseDomain();
    } else if (IsWord("OPERATOR")) {
        ParseAlterOperator();
    } else if (IsWord("SEQUENCE")) {
        GetSy();
        if (IsWord("IF")) {
            GetSy();
            if (IsWord("EXISTS")) GetSy();
        }
        const std::string seq = Obj_Ident() ? PGObjKey(SchemaPart, NamePart) : std::string();
        if (IsWord("OWNED")) {
            GetSy();
            if (IsWord("BY")) GetSy();
            std::vector<std::string> parts;
            while (Sy == syIdent) {
                parts.push_back(Ident);
                GetSy();
                if (Sy != syPoint) break;
                GetSy();
            }
            if (!seq.empty()) SequenceOwners[seq] = parts;
        }
        SkipToTerm();
    } else if ((IsWord("SCHEMA") || IsWord("VIEW")) && !quoted_) {
        const bool view = IsWord("VIEW");
        GetSy();
        Obj_Ident();
        TDbObj* o = nullptr;
        if (TObjs* objs = GetObjs()) o = view ? static_cast<TDbObj*>(objs->GetView(PGObjKey(SchemaPart, NamePart)))
                                               : static_cast<TDbObj*>(objs->GetSchema(NamePart));
        if (IsWord("OWNER")) ParseOwner(o);
        SkipToTerm();
    } else if (Sy == pgDEFAULT && PeekWord() == "PRIVILEGES") {
        WarnOnce("Default privileges are left out.");
        SkipToTerm();
    } else if (IsWord("SEQUENCE") || IsWord("VIEW") || IsWord("INDEX") || IsWord("SCHEMA") || IsWord("TRIGGER") ||
               IsWord("DATABASE") || IsWord("ROLE") || IsWord("USER") || IsWord("DEFAULT") ||
               IsWord("MATERIALIZED") || IsWord("EXTENSION") || IsWord("CONVERSION") || IsWord("PROCEDURE") ||
               IsWord("AGGREGATE") || Sy == pgDEFAULT || IsWord("COLLATION") || IsWord("STATISTICS") ||
               IsWord("TEXT") || IsWord("PUBLICATION") || IsWord("SUBSCRIPTION") || IsWord("EVENT") ||
               IsWord("FOREIGN") || IsWord("SERVER") || IsWord("POLICY") || IsWord("RULE") || IsWord("LANGUAGE") ||
               IsWord("LARGE") || IsWord("TABLESPACE") || IsWord("GROUP")) {
        // the CREATE of what the model does not hold was named already
        SkipToTerm();
    } else {
        ErrMsg("Unknown/Invalid ALTER statement.");
        SkipToTerm();
    }
}

void TPGSQLParser::ParseAlterOperator() {
    GetSy();  // OPERATOR
    if (IsWord("CLASS")) {
        ParseAlterOpClass();
    } else if (IsWord("FAMILY")) {
        SkipToTerm();
    } else {
        // ALTER OPERATOR schema.name (left, right) OWNER TO role
        std::string schema = "public";
        if (Sy == syIdent) {
            schema = Ident;
            GetSy();
            TestAndGetSy(syPoint);
        }
        const std::string name = GetOperatorName();
        std::string args[2];
        if (TestAndGetSy(syLParent)) {
            for (int i = 0; i < 2 && Sy != syRParent && Sy != syEOF && Sy != syTerm; ++i) {
                if (IsWord("NONE")) GetSy();
                else if (Obj_Ident()) args[i] = NamePart;
                if (Sy == syComma) GetSy();
            }
            TestAndGetSy(syRParent);
        }
        TDbObj* op = nullptr;
        if (Objs)
            for (const auto& e : Objs->Operators)
                if (auto* o = dynamic_cast<TOprData*>(e.obj.get());
                    o && o->GetSchema() == schema && o->GetObjName() == name && o->LeftArg == args[0] &&
                    o->RightArg == args[1])
                    op = o;
        aObjName = name;
        if (IsWord("OWNER")) ParseOwner(op);
        else SkipToTerm();
    }
}

void TPGSQLParser::ParseAlterOpClass() {
    GetSy();  // CLASS
    Obj_Ident();
    const std::string name = NamePart;
    std::string method;
    if (TestAndGetSy(pgUSING)) method = Name();
    TDbObj* c = Objs ? Objs->OperatorClasses.Find(name + "(" + method + ")") : nullptr;
    if (IsWord("OWNER")) ParseOwner(c);
    else SkipToTerm();
}

void TPGSQLParser::ParseComment() {
    GetSy();  // COMMENT
    TestAndGetSy(pgON);
    aTyp = stDescription;
    TObjs* o = GetObjs();
    TDbObj* target = nullptr;
    if (IsWord("SCHEMA")) {
        GetSy();
        aObjType = dboSchema;
        aObjName = Name();
        if (o) target = o->GetSchema(aObjName);
    } else if (IsWord("DOMAIN") || IsWord("TYPE")) {
        GetSy();
        aObjType = dboDomain;
        Obj_Ident();
        aObjName = NamePart;
        target = FindDomain(SchemaPart, NamePart);
    } else if (Sy == pgTABLE) {
        GetSy();
        Obj_Ident();
        aObjType = dboTable;
        aObjName = SchemaPart;
        aOwnName = NamePart;
        target = FindTable(SchemaPart, NamePart);
    } else if (Sy == pgCOLUMN) {
        GetSy();
        Obj_Ident(dboField);
        aObjType = dboField;
        aObjName = NamePart;
        aOwnName = ColumnPart;
        const std::string schema = SchemaPart.empty() ? "public" : SchemaPart;
        if (TTblData* t = FindTable(schema, NamePart)) {
            target = FindField(t->Columns, ColumnPart);
        } else if (TViwData* v = o ? o->GetView(PGObjKey(schema, NamePart)) : nullptr) {
            // a view's columns are named by its query, which the model does not read
            target = FindField(v->Columns, ColumnPart);
            if (!target) WarnOnce("Comments of the columns of view " + PGShownName(schema, NamePart) + " are left out.");
        }
    } else if (IsWord("VIEW")) {
        GetSy();
        Obj_Ident();
        aObjType = dboView;
        aObjName = NamePart;
        if (o) target = o->GetView(PGObjKey(SchemaPart, NamePart));
    } else if (IsWord("TRIGGER")) {
        GetSy();
        Obj_Ident();
        aObjType = dboTrigger;
        aObjName = NamePart;
        if (TestAndGetSy(pgON)) Obj_Ident();
        if (o) target = o->GetTrigger(KeyJoin({SchemaPart.empty() ? std::string("public") : SchemaPart, NamePart, aObjName}));
    } else if (IsWord("INDEX")) {
        GetSy();
        Obj_Ident();
        aObjType = dboIndex;
        aObjName = NamePart;
        if (o) target = o->GetIndex(PGObjKey(SchemaPart, NamePart));
    } else if (IsWord("FUNCTION")) {
        // the function is found by its parameter types
        TPrcData key(Objs);
        key.IsFunction = true;
        GetSy();
        Obj_Ident();
        key.SetObjName(NamePart);
        key.SetSchema(SchemaPart);
        if (Sy == syLParent) ParseParams(&key, true);
        aObjType = dboProcedure;
        aObjName = NamePart;
        target = FindFunction(key);
    } else {
        while (Sy != pgIS && Sy != syTerm && Sy != syEOF) GetSy();
    }
    if (TestAndGetSy(pgIS)) {
        if (Sy == syString) {
            if (target) target->Description = ValueText;
            GetSy();
        } else if (Sy == pgNULL) {
            if (target) target->Description.clear();
            GetSy();
        } else {
            TestSy(syString);
        }
    }
}

void TPGSQLParser::ParseGrant(bool grant) {
    // privileges are not kept in the model: each object that has them is named
    (void)grant;
    LeftOutPrivileges();
}

// ---------------------------------------------------------------- routines

void TPGSQLParser::ParseParams(TPrcData* prc, bool store) {
    if (store) prc->ClearParams();
    if (!TestAndGetSy(syLParent)) return;
    static const char* const twoWord[][2] = {{"DOUBLE", "PRECISION"}, {"CHARACTER", "VARYING"}, {"BIT", "VARYING"},
                                             {"CHAR", "VARYING"},     {"TIMESTAMP", "WITH"},    {"TIMESTAMP", "WITHOUT"},
                                             {"TIME", "WITH"},        {"TIME", "WITHOUT"}};
    while (Sy == syIdent || Sy == pgIN) {
        auto p = std::make_unique<TFldData>(Objs);
        p->ParamType = ioIn;
        if (Sy == pgIN) {
            GetSy();
            if (IsWord("OUT")) {
                p->ParamType = ioInout;
                GetSy();
            }
        } else if (IsWord("OUT")) {
            p->ParamType = ioOut;
            GetSy();
        } else if (IsWord("INOUT")) {
            p->ParamType = ioInout;
            GetSy();
        } else if (IsWord("VARIADIC")) {
            GetSy();
        }
        // a name when another word (not the second word of a type) follows
        if (Sy == syIdent) {
            const std::string first = AsciiUpper(Ident), next = PeekWord();
            bool name = !next.empty();
            for (const auto& tw : twoWord)
                if (first == tw[0] && next == tw[1]) name = false;
            if (name) {
                p->SetObjName(Ident);
                GetSy();
            }
        }
        p->OwnerObj = prc;
        p->TableName = prc->GetObjName();
        if (Sy == syIdent) ParseTypeName(p.get());
        else TestSy(syIdent);
        if (Sy == pgARRAY) GetSy();
        while (Sy == syLBracket) {
            GetSy();
            int upper = 0;
            if (Sy == syInteger) {
                upper = IntValue;
                GetSy();
            }
            TestAndGetSy(syRBracket);
            p->ArrayBounds.emplace_back(1, upper);
        }
        if (Sy == pgDEFAULT || Sy == syEqual) {
            if (Sy == syEqual) {
                GetSy();
                const int start = SyStart;
                while (Sy != syComma && Sy != syRParent && Sy != syEOF && Sy != syTerm) {
                    if (Sy == syLParent) ReadParens();
                    else GetSy();
                }
                p->DefaultValue = Trim(CopyTxtFrom(start));
            } else {
                p->DefaultValue = ExtractDefaultValue();
            }
        }
        // every parameter in order with its mode; OutParams holds the result type
        if (store) prc->InParams.push_back(std::move(p));
        if (Sy != syComma) break;
        GetSy();
    }
    TestAndGetSy(syRParent);
    if (IsWord("RETURNS")) {
        GetSy();
        if (IsWord("SETOF")) {
            prc->ReturnsSetOf = true;
            GetSy();
        }
        if (Sy == pgTABLE) {
            GetSy();
            ReadParens();
            WrnMsg("Function " + prc->GetObjName() + " returns a table: its columns are not read.");
            return;
        }
        auto r = std::make_unique<TFldData>(Objs);
        r->OwnerObj = prc;
        if (Sy == syIdent) ParseTypeName(r.get());
        else TestSy(syIdent);
        while (Sy == syLBracket) {
            GetSy();
            TestAndGetSy(syRBracket);
            r->ArrayBounds.emplace_back(1, 0);
        }
        if (store) prc->OutParams.insert(prc->OutParams.begin(), std::move(r));
    }
}

TPrcData* TPGSQLParser::ParseFunc(TPrcData* given) {
    GetSy();  // FUNCTION
    Obj_Ident();
    std::unique_ptr<TPrcData> own;
    TPrcData* f = given;
    if (!f) {
        own = std::make_unique<TPrcData>(Objs);
        f = own.get();
    }
    f->IsFunction = true;
    if (!SchemaPart.empty()) f->SetSchema(SchemaPart);
    f->SetObjName(NamePart);
    if (Sy == syLParent) ParseParams(f, true);
    std::map<std::string, std::string> options;
    for (;;) {
        if (Sy == pgAS) {
            GetSy();
            if (Sy == syString) {
                f->Body = ValueText;
                GetSy();
                if (Sy == syComma) {
                    GetSy();
                    f->ExternalFile = f->Body;
                    f->Body.clear();
                    if (Sy == syString) f->ExternalSymbol = ValueText;
                    TestAndGetSy(syString);
                }
            } else {
                TestSy(syString);
                break;
            }
        } else if (IsWord("LANGUAGE")) {
            GetSy();
            f->Language = Sy == syString ? ValueText : Ident;
            GetSy();
        } else if (IsWord("IMMUTABLE") || IsWord("STABLE")) {
            f->Volatility = AsciiUpper(Ident);
            GetSy();
        } else if (IsWord("VOLATILE")) {
            f->Volatility.clear();
            GetSy();
        } else if (IsWord("CALLED")) {
            GetSy();
            GetSy();  // ON
            GetSy();  // NULL
            GetSy();  // INPUT
            f->IsStrict = false;
        } else if (IsWord("RETURNS")) {
            GetSy();
            GetSy();  // NULL
            GetSy();  // ON
            GetSy();  // NULL
            GetSy();  // INPUT
            f->IsStrict = true;
        } else if (IsWord("STRICT")) {
            f->IsStrict = true;
            GetSy();
        } else if (IsWord("WITH")) {
            GetSy();
            if (TestAndGetSy(syLParent)) {
                while (Sy == syIdent) {
                    if (IsWord("ISSTRICT")) f->IsStrict = true;
                    if (IsWord("ISCACHABLE")) f->Volatility = "IMMUTABLE";
                    GetSy();
                    if (Sy != syComma) break;
                    GetSy();
                }
                TestAndGetSy(syRParent);
            }
        } else if (ParseRoutineOption(options)) {
        } else if (IsWord("WINDOW") || (Sy == pgNOT && PeekWord() != "LEAKPROOF")) {
            GetSy();
            if (Sy == syIdent) GetSy();
        } else {
            break;
        }
    }
    // the defaults are not kept: a cost of 100 (1 in C), ROWS 1000 of a set
    const bool c = AsciiLower(f->Language) == "c" || AsciiLower(f->Language) == "internal";
    if (auto it = options.find("4 COST"); it != options.end() && it->second == (c ? "COST 1" : "COST 100"))
        options.erase(it);
    if (auto it = options.find("5 ROWS"); it != options.end() && (it->second == "ROWS 1000" || !f->ReturnsSetOf))
        options.erase(it);
    f->Attributes.clear();
    for (const auto& [order, text] : options) f->Attributes += (f->Attributes.empty() ? "" : " ") + text;
    if (!own) return f;
    TDbObj* added = AddObj(std::move(own));
    if (!added) ErrMsg("Duplicate function: " + NamePart);
    return dynamic_cast<TPrcData*>(added);
}

void TPGSQLParser::ParseAlterFunc() {
    GetSy();  // FUNCTION
    Obj_Ident();
    TPrcData key(Objs);
    key.IsFunction = true;
    key.SetObjName(NamePart);
    key.SetSchema(SchemaPart);
    if (Sy == syLParent) ParseParams(&key, true);
    TPrcData* f = FindFunction(key);
    if (IsWord("OWNER")) ParseOwner(f);
    else SkipToTerm();
}

TTrgData* TPGSQLParser::ParseTrigger(TTrgData* given) {
    GetSy();  // TRIGGER
    Obj_Ident();
    std::unique_ptr<TTrgData> own;
    TTrgData* t = given;
    if (!t) {
        own = std::make_unique<TTrgData>(Objs);
        t = own.get();
        t->SetObjName(NamePart);
    }
    t->Events = 0;
    t->ForEachRow = t->ForEachStatement = false;
    t->UpdateColumns.clear();
    if (IsWord("BEFORE")) {
        t->Timing = baBefore;
        GetSy();
    } else if (IsWord("AFTER")) {
        t->Timing = baAfter;
        GetSy();
    } else if (IsWord("INSTEAD")) {
        GetSy();
        if (IsWord("OF")) GetSy();
        t->Timing = baInsteadOf;
    } else {
        ErrMsg("Must be: BEFORE / AFTER");
    }
    for (;;) {
        if (IsWord("INSERT")) t->Events |= IudBit(iudInsert);
        else if (IsWord("DELETE")) t->Events |= IudBit(iudDelete);
        else if (IsWord("TRUNCATE")) t->Events |= kPgTruncateEvent;
        else if (IsWord("UPDATE")) {
            t->Events |= IudBit(iudUpdate);
            GetSy();
            if (IsWord("OF")) {
                GetSy();
                while (Sy == syIdent) {
                    t->UpdateColumns.push_back(Ident);
                    GetSy();
                    if (Sy != syComma) break;
                    GetSy();
                }
            }
            if (Sy != pgOR) break;
            GetSy();
            continue;
        } else break;
        GetSy();
        if (Sy != pgOR) break;
        GetSy();
    }
    if (TestAndGetSy(pgON)) {
        Obj_Ident();
        t->SetSchema(SchemaPart);
        t->SetOwnName(NamePart);
    }
    if (IsWord("FROM")) {  // constraint triggers
        GetSy();
        Obj_Ident();
    }
    while (Sy == pgDEFERRABLE || Sy == pgINITIALLY || Sy == pgNOT) GetSy();
    if (IsWord("REFERENCING")) {
        GetSy();
        while (IsWord("NEW") || IsWord("OLD") || Sy == syIdent) {
            GetSy();
            if (IsWord("TABLE")) GetSy();
            if (Sy == pgAS) GetSy();
            Name();
        }
    }
    if (Sy == pgFOR) {
        GetSy();
        if (IsWord("EACH")) GetSy();
        if (IsWord("ROW")) t->ForEachRow = true;
        else if (IsWord("STATEMENT")) t->ForEachStatement = true;
        else ErrMsg("Must be: For each STATEMENT / ROW");
        GetSy();
    }
    t->WhenClause.clear();
    if (Sy == pgWHEN) {
        GetSy();
        t->WhenClause = ReadParens();
    }
    if (IsWord("EXECUTE")) {
        const int start = SyStart;
        GetSy();
        if (IsWord("PROCEDURE") || IsWord("FUNCTION")) GetSy();
        else TestIdent("FUNCTION");
        Obj_Ident();
        TPrcData key(Objs);
        key.IsFunction = true;
        key.SetObjName(NamePart);
        key.SetSchema(SchemaPart);
        ReadParens();  // trigger arguments are constants, not parameter types
        t->Body = Trim(CopyTxtFrom(start));
        if (TPrcData* f = FindFunction(key)) LinkDepend(t, f);
    } else {
        TestIdent("EXECUTE");
    }
    if (!own || IsPartition(t->GetSchema(), t->OwnName)) return own ? nullptr : t;
    const std::string caption = t->GetObjName() + " on " + PGObjKey(t->GetSchema(), t->OwnName);
    TDbObj* added = AddObj(std::move(own));
    if (!added) ErrMsg("Duplicate trigger: " + caption);
    return dynamic_cast<TTrgData*>(added);
}

void TPGSQLParser::ParseType() {
    GetSy();  // TYPE
    if (!TestSy(syIdent)) return;
    Obj_Ident();
    TDmnData* d = FindDomain(SchemaPart, NamePart);
    aObjName = NamePart;
    aObjType = dboDomain;
    aOperation = d ? odbAlter : odbCreate;
    std::unique_ptr<TDmnData> own;
    if (!d) {
        own = std::make_unique<TDmnData>(Objs);
        d = own.get();
        d->SetObjName(NamePart);
        d->SetSchema(SchemaPart);
    }
    PGTypeOptions(*d).IsType = true;
    if (IsWord("OWNER") && own) {
        ParseOwner(nullptr);  // of a type not in the model (an enum, a range)
        return;
    }
    if (IsWord("OWNER")) {
        ParseOwner(d);
    } else if (Sy == pgAS) {
        GetSy();
        if (IsWord("RANGE")) {
            LeftOut("Type " + PGShownName(d->GetSchema(), d->GetObjName()) + " (range)");  // as the live reader names it
            SkipToTerm();
            return;
        }
        if (IsWord("ENUM")) {
            GetSy();
            TPGTypeOptions& o = PGTypeOptions(*d);
            o.IsEnum = true;
            o.EnumValues.clear();
            if (TestAndGetSy(syLParent)) {
                while (Sy == syString) {
                    o.EnumValues.push_back(ValueText);
                    GetSy();
                    if (Sy != syComma) break;
                    GetSy();
                }
                TestAndGetSy(syRParent);
            }
        } else if (TestAndGetSy(syLParent)) {
            PGTypeOptions(*d).CompositeAttributes.clear();
            while (Sy == syIdent) {
                auto f = std::make_unique<TFldData>(Objs);
                ParseField(f.get(), d);
                PGTypeOptions(*d).CompositeAttributes.push_back(std::move(f));
                if (Sy != syComma) break;
                GetSy();
            }
            TestAndGetSy(syRParent);
        }
    } else if (Sy == syLParent) {
        GetSy();
        while (Sy == syIdent || Sy == pgDEFAULT) {
            const std::string opt = AsciiUpper(Sy == pgDEFAULT ? std::string("DEFAULT") : Ident);
            GetSy();
            auto eq = [&] { return TestAndGetSy(syEqual); };
            TPGTypeOptions& o = PGTypeOptions(*d);
            if (opt == "INPUT" || opt == "OUTPUT" || opt == "SEND" || opt == "RECEIVE" || opt == "ANALYZE") {
                eq();
                Obj_Ident();
                std::string& dest = opt == "INPUT" ? o.InputFunc : opt == "OUTPUT" ? o.OutputFunc
                                  : opt == "SEND"  ? o.SendFunc  : opt == "RECEIVE" ? o.ReceiveFunc : o.AnalyzeFunc;
                dest = NamePart;
            } else if (opt == "INTERNALLENGTH" || opt == "EXTERNALLENGTH") {
                eq();
                int v = -1;
                bool minus = false;
                if (Sy == syMinus || Sy == syPlus) {
                    minus = Sy == syMinus;
                    GetSy();
                }
                if (Sy == syInteger) {
                    v = minus ? -IntValue : IntValue;
                    GetSy();
                } else if (IsWord("VARIABLE")) {
                    GetSy();
                } else {
                    ErrMsg("Unknown/Invalid value for INTERNALLENGTH");
                    GetSy();
                }
                (opt == "INTERNALLENGTH" ? o.InternalLength : o.ExternalLength) = v;
            } else if (opt == "PASSEDBYVALUE") {
                o.PassedByValue = true;
            } else if (opt == "ALIGNMENT") {
                eq();
                std::string n = Name();
                if (n == "double") o.Alignment = iftDouble;
                else if (n == "char") o.Alignment = iftChar;
                else if (n == "int2") o.Alignment = iftInt2;
                else if (n == "int4") o.Alignment = iftInt4;
                else o.Alignment = FieldTypeByName(n);
            } else if (opt == "STORAGE") {
                eq();
                o.Storage = Name();
            } else if (opt == "DELIMITER") {
                eq();
                if (Sy == syString) o.Delimiter = ValueText;
                TestAndGetSy(syString);
            } else if (opt == "DEFAULT") {
                eq();
                if (Sy == syString) o.DefaultValue = QuotedStr(ValueText);
                else if (Sy == syInteger || Sy == syFloat || Sy == syIdent) o.DefaultValue = Sy == syIdent ? Ident : ValueText;
                GetSy();
            } else if (opt == "ELEMENT") {
                eq();
                o.Element = std::make_unique<TFldData>(Objs);
                if (Sy == syIdent) ParseTypeName(o.Element.get());
            } else {
                ErrMsg("Unknown option for TYPE-declaration");
                if (Sy == syEqual) {
                    GetSy();
                    GetSy();
                }
            }
            if (Sy != syComma) break;
            GetSy();
        }
        TestAndGetSy(syRParent);
    } else if (IsWord("RENAME") || IsWord("ADD") || IsWord("SET") || IsWord("DROP") || IsWord("ALTER")) {
        SkipToTerm();
    }
    if (own) AddObj(std::move(own));
}

// The partitions of a partitioned table, one a line in their names' order.
void TPGSQLParser::AddPartition(TTblData& parent, const std::string& partition, const std::string& bounds) {
    partitions_.insert(partition);
    TStrings lines = parent.Partitions.empty() ? TStrings() : SplitLines(parent.Partitions);
    lines.push_back(partition + " " + bounds);
    std::sort(lines.begin(), lines.end());
    parent.Partitions = JoinLines(lines, "\n");
}

void TPGSQLParser::WarnOnce(const std::string& text) {
    if (warned_.insert(text).second) WrnMsg(text);
}

void TPGSQLParser::LeftOutPrivileges() {
    // GRANT | REVOKE [GRANT OPTION FOR] privileges [(columns)] ON [kind] name, ... TO | FROM ...
    GetSy();
    while (Sy != pgON && Sy != syTerm && Sy != syEOF) {
        if (Sy == syLParent) ReadParens();
        else GetSy();
    }
    if (Sy != pgON) return;  // a role granted to a role: no object of the database
    GetSy();
    std::string kind;
    if (Sy == pgTABLE || IsWord("SEQUENCE")) GetSy();
    else if (IsWord("FUNCTION") || IsWord("PROCEDURE") || IsWord("ROUTINE")) kind = "function ";
    else if (IsWord("SCHEMA")) kind = "schema ";
    else if (IsWord("TYPE") || IsWord("DOMAIN")) kind = "type ";
    else if (IsWord("ALL") || IsWord("DATABASE") || IsWord("LANGUAGE") || IsWord("LARGE") || IsWord("FOREIGN") ||
             IsWord("TABLESPACE") || IsWord("PARAMETER")) {
        SkipToTerm();
        return;
    }
    if (!kind.empty()) GetSy();
    if (Obj_Ident())
        WarnOnce("Privileges of " + kind + (kind == "schema " ? PGSQLQuoteIdent(NamePart) : PGShownName(SchemaPart, NamePart)) +
                 " are left out.");
    SkipToTerm();
}

bool TPGSQLParser::ParseRoutineOption(std::map<std::string, std::string>& options) {
    const auto number = [this]() {
        std::string v = Sy == syInteger || Sy == syFloat ? ValueText : std::string();
        if (!v.empty()) GetSy();
        return v;
    };
    if (IsWord("SECURITY") || (IsWord("EXTERNAL") && PeekWord() == "SECURITY")) {
        if (IsWord("EXTERNAL")) GetSy();
        GetSy();
        if (IsWord("DEFINER")) options["1 SECURITY"] = "SECURITY DEFINER";
        else options.erase("1 SECURITY");
        GetSy();
    } else if (IsWord("LEAKPROOF")) {
        GetSy();
        options["2 LEAKPROOF"] = "LEAKPROOF";
    } else if (Sy == pgNOT && PeekWord() == "LEAKPROOF") {
        GetSy();
        GetSy();
        options.erase("2 LEAKPROOF");
    } else if (IsWord("PARALLEL")) {
        GetSy();
        const std::string how = AsciiUpper(Ident);
        GetSy();
        if (how == "UNSAFE") options.erase("3 PARALLEL");
        else options["3 PARALLEL"] = "PARALLEL " + how;
    } else if (IsWord("COST")) {
        GetSy();
        options["4 COST"] = "COST " + number();
    } else if (IsWord("ROWS")) {
        GetSy();
        options["5 ROWS"] = "ROWS " + number();
    } else if (IsWord("SUPPORT")) {
        GetSy();
        Obj_Ident();
        options["6 SUPPORT"] = "SUPPORT " + PGObjKey(SchemaPart, NamePart);
    } else if (IsWord("SET")) {
        // SET name TO value [, value] | SET name FROM CURRENT
        const int start = SyStart;
        GetSy();
        const std::string name = AsciiLower(Name());
        if (Sy == pgTO || Sy == syEqual) {
            GetSy();
            std::string values;
            while (Sy == syIdent || Sy == syString || Sy == syInteger || Sy == syFloat || Sy == syComma) {
                values += Sy == syComma ? std::string(", ")
                          : Sy == syString ? QuotedStr(ValueText)
                                           : (Sy == syIdent ? QuotedStr(Ident) : ValueText);
                GetSy();
            }
            options["7 SET " + name] = "SET " + PGSQLQuoteIdent(name) + " TO " + values;
        } else {
            if (Sy == pgFROM) GetSy();
            GetSy();  // CURRENT
            options["7 SET " + name] = Trim(CopyTxtFrom(start));
        }
    } else {
        return false;
    }
    return true;
}

void TPGSQLParser::LeftOut(const std::string& what, bool plural) {
    WrnMsg(what + (plural ? " are left out." : " is left out."));
}

namespace {

// A routine's argument list as the server names the routine ("(IN days integer)"):
// the arguments without their defaults, blanks collapsed.
std::string IdentityArguments(const std::string& parens) {
    if (parens.size() < 2 || parens.front() != '(' || parens.back() != ')') return parens;
    const std::string text = parens.substr(1, parens.size() - 2);
    const auto wordChar = [&](size_t at) {
        return at < text.size() && (std::isalnum(static_cast<unsigned char>(text[at])) || text[at] == '_');
    };
    TStrings args;
    std::string arg;
    bool defaulted = false;  // past DEFAULT or =: the rest of the argument is its default
    const auto close = [&]() {
        std::string a;
        for (char ch : arg) {
            const bool blank = std::isspace(static_cast<unsigned char>(ch));
            if (blank && (a.empty() || a.back() == ' ')) continue;
            a += blank ? ' ' : ch;
        }
        while (!a.empty() && a.back() == ' ') a.pop_back();
        if (!a.empty()) args.push_back(a);
        arg.clear();
        defaulted = false;
    };
    int depth = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const char ch = text[i];
        if (ch == '\'' || ch == '"') {  // a literal or a quoted name, whole
            const size_t end = text.find(ch, i + 1);
            const size_t stop = end == std::string::npos ? text.size() : end + 1;
            if (!defaulted) arg += text.substr(i, stop - i);
            i = stop - 1;
            continue;
        }
        if (ch == '(') ++depth;
        if (ch == ')') --depth;
        if (depth == 0 && ch == ',') {
            close();
            continue;
        }
        if (depth == 0 && (ch == '=' || (!wordChar(i - 1) && AsciiUpper(text.substr(i, 7)) == "DEFAULT" &&
                                         !wordChar(i + 7))))
            defaulted = true;
        if (!defaulted) arg += ch;
    }
    close();
    return "(" + JoinLines(args, ", ") + ")";
}

}  // namespace

void TPGSQLParser::LeftOutStatement() {
    // the kind's words up to the name, as the live reader names them
    std::string kind;
    if (IsWord("MATERIALIZED")) kind = "Materialized";
    else if (IsWord("EXTENSION")) kind = "Extension";
    else if (IsWord("RULE")) kind = "Rule";
    else if (IsWord("PROCEDURE")) kind = "Procedure";
    else if (IsWord("AGGREGATE")) kind = "Aggregate";
    else if (IsWord("CAST")) kind = "Cast";
    else if (IsWord("POLICY")) kind = "Policy";
    else if (IsWord("COLLATION")) kind = "Collation";
    else if (IsWord("PUBLICATION")) kind = "Publication";
    else if (IsWord("SUBSCRIPTION")) kind = "Subscription";
    else if (IsWord("STATISTICS")) kind = "Statistics object";
    else if (IsWord("EVENT")) kind = "Event";
    else if (IsWord("TEXT")) kind = "Text";
    else if (IsWord("FOREIGN")) kind = "Foreign";
    else if (IsWord("SERVER")) kind = "Server";
    else if (IsWord("ACCESS")) kind = "Access";
    else kind = "Transform";
    GetSy();
    // the words that go on naming the kind: VIEW, TRIGGER, SEARCH CONFIGURATION, TABLE, DATA WRAPPER, METHOD ...
    while ((Sy == syIdent || Sy == pgTABLE) && !quoted_ &&
           (Sy == pgTABLE || IsWord("VIEW") || IsWord("TRIGGER") || IsWord("SEARCH") || IsWord("CONFIGURATION") || IsWord("DICTIONARY") ||
            IsWord("PARSER") || IsWord("TEMPLATE") || IsWord("TABLE") || IsWord("DATA") || IsWord("WRAPPER") ||
            IsWord("METHOD"))) {
        kind += " " + AsciiLower(Ident);
        GetSy();
    }
    if (IsWord("IF")) {
        GetSy();
        if (Sy == pgNOT) GetSy();
        if (IsWord("EXISTS")) GetSy();
    }
    std::string name;
    if (kind == "Cast" && Sy == syLParent) {
        name = "(" + Trim(ReadParens().substr(1));
        if (!name.empty() && name.back() != ')') name += ")";
    } else if (Obj_Ident()) {
        name = kind == "Extension" || kind == "Publication" || kind == "Subscription" || kind == "Event trigger" ||
                       kind == "Server" || kind == "Rule" || kind == "Policy" || kind == "Foreign data wrapper" ||
                       kind == "Access method"
                   ? PGSQLQuoteIdent(NamePart)
                   : PGShownName(SchemaPart, NamePart);
        // a procedure or aggregate with its arguments, as the server names one of its overloads
        if ((kind == "Procedure" || kind == "Aggregate") && Sy == syLParent) name += IdentityArguments(ReadParens());
    }
    // the table of a rule or policy
    std::string on;
    for (; Sy != syTerm && Sy != syEOF; GetSy())
        if ((kind == "Rule" || kind == "Policy") && Sy == (kind == "Rule" ? pgTO : pgON) && on.empty()) {
            GetSy();
            if (Obj_Ident()) on = " on " + PGShownName(SchemaPart, NamePart);
            break;
        }
    if (kind != "Extension" || name != "plpgsql") LeftOut(kind + " " + name + on);
    SkipToTerm();
}

void TPGSQLParser::AddDomainCheck(TDmnData& d, std::string name, const std::string& expr) {
    // an unnamed check is named as the server names it: domain_check, domain_check1 ...
    if (name.empty()) {
        name = d.GetObjName() + "_check";
        for (int n = 1; d.Checks.count(name); ++n) name = d.GetObjName() + "_check" + std::to_string(n);
    }
    d.Checks[name] = expr;
}

void TPGSQLParser::ParseDomain() {
    GetSy();  // DOMAIN
    Obj_Ident();
    TDmnData* d = FindDomain(SchemaPart, NamePart);
    aObjName = NamePart;
    aObjType = dboDomain;
    aOperation = d ? odbAlter : odbCreate;
    std::unique_ptr<TDmnData> own;
    if (!d) {
        own = std::make_unique<TDmnData>(Objs);
        d = own.get();
        d->SetObjName(NamePart);
        d->SetSchema(SchemaPart);
    }
    if (Sy == pgAS) GetSy();
    if (own && Sy == syIdent) {
        ParseField(d->TypeField.get(), d, true);
    } else if (IsWord("OWNER")) {
        ParseOwner(d);
    } else if (IsWord("SET")) {
        GetSy();
        if (Sy == pgDEFAULT) d->TypeField->DefaultValue = ExtractDefaultValue();
        else if (Sy == pgNOT) {
            GetSy();
            TestAndGetSy(pgNULL);
            d->TypeField->Nullable = false;
        }
    } else if (IsWord("DROP")) {
        GetSy();
        if (Sy == pgDEFAULT) {
            d->TypeField->DefaultValue.clear();
            GetSy();
        } else if (Sy == pgNOT) {
            GetSy();
            TestAndGetSy(pgNULL);
            d->TypeField->Nullable = true;
        } else if (Sy == pgCONSTRAINT) {
            GetSy();
            if (IsWord("IF")) {
                GetSy();
                if (IsWord("EXISTS")) GetSy();
            }
            d->Checks.erase(Name());
            SkipToTerm();
        } else {
            SkipToTerm();
        }
    } else if (IsWord("ADD")) {
        GetSy();
        std::string name;
        if (Sy == pgCONSTRAINT) {
            GetSy();
            name = Name();
        }
        if (TestAndGetSy(pgCHECK)) AddDomainCheck(*d, name, ReadParens());
        SkipToTerm();
    } else {
        SkipToTerm();
    }
    if (own) AddObj(std::move(own));
}

std::string TPGSQLParser::GetOperatorName() {
    std::string n;
    if (Sy == syString) {
        n = ValueText;
        GetSy();
    } else {
        // the current symbol and the operator characters joined to it
        const int start = SyStart;
        while (Sy == syPGOperator || Sy == syPlus || Sy == syMinus || Sy == syStar || Sy == sySlash ||
               Sy == syLess || Sy == syGreater || Sy == syEqual || Sy == syLessEqual || Sy == syGreaterEqual ||
               Sy == syNotEqual || Sy == syEqualEqual || Sy == syAt || Sy == syPercent || Sy == syAmpersand ||
               Sy == syConcat) {
            const int before = Position;
            GetSy();
            if (SyStart != before - 1) break;  // a blank ends the name
        }
        n = Trim(CopyTxtFrom(start));
    }
    if (n == "!=") n = "<>";
    if (n.empty()) ErrMsg("Missing OPERATOR-name");
    return n;
}

void TPGSQLParser::ParseOperator() {
    GetSy();  // OPERATOR
    if (IsWord("CLASS")) {
        ParseOpClass("public");
        return;
    }
    if (IsWord("FAMILY")) {
        SkipToTerm();
        return;
    }
    std::string schema = "public";
    if (Sy == syIdent) {
        schema = Ident;
        GetSy();
        TestAndGetSy(syPoint);
    }
    auto op = std::make_unique<TOprData>(Objs);
    op->SetSchema(schema);
    op->SetObjName(GetOperatorName());
    if (TestAndGetSy(syLParent)) {
        while (Sy == syIdent) {
            const std::string opt = AsciiUpper(Ident);
            GetSy();
            if (opt == "HASHES") op->Hashes = true;
            else if (opt == "MERGES") op->Merges = true;
            else {
                TestAndGetSy(syEqual);
                std::string v;
                if (opt == "COMMUTATOR" || opt == "NEGATOR" || opt == "SORT1" || opt == "SORT2" || opt == "LTCMP" ||
                    opt == "GTCMP") {
                    if (IsWord("OPERATOR")) {
                        GetSy();
                        const std::string inner = ReadParens();
                        v = inner.size() >= 2 ? inner.substr(1, inner.size() - 2) : inner;
                        const size_t dot = v.rfind('.');
                        if (dot != std::string::npos) v = v.substr(dot + 1);
                    } else {
                        v = GetOperatorName();
                    }
                } else {
                    Obj_Ident();
                    v = NamePart;
                    if (opt == "LEFTARG" || opt == "RIGHTARG") {
                        TFldData tmp(Objs);
                        (void)tmp;
                    }
                }
                if (opt == "PROCEDURE" || opt == "FUNCTION") op->ProcName = v;
                else if (opt == "LEFTARG") op->LeftArg = v;
                else if (opt == "RIGHTARG") op->RightArg = v;
                else if (opt == "COMMUTATOR") op->Commutator = v;
                else if (opt == "NEGATOR") op->Negator = v;
                else if (opt == "RESTRICT") op->RestrictFunc = v;
                else if (opt == "JOIN") op->JoinFunc = v;
                else if (opt == "SORT1") op->Sort1 = v;
                else if (opt == "SORT2") op->Sort2 = v;
                else if (opt == "LTCMP") op->LtCmp = v;
                else if (opt == "GTCMP") op->GtCmp = v;
                else break;
            }
            if (Sy != syComma) break;
            GetSy();
        }
        TestAndGetSy(syRParent);
    }
    AddObj(std::move(op));
}

void TPGSQLParser::ParseOpClass(const std::string& schema) {
    GetSy();  // CLASS
    Obj_Ident();
    auto c = std::make_unique<TOpcData>(Objs);
    c->SetObjName(NamePart);
    c->SetSchema(SchemaPart.empty() ? schema : SchemaPart);
    if (Sy == pgDEFAULT) {
        c->IsDefault = true;
        GetSy();
    }
    if (TestAndGetSy(pgFOR)) {
        if (IsWord("TYPE")) GetSy();
        TFldData tmp(Objs);
        if (Sy == syIdent) {
            Obj_Ident();
            c->ForType = NamePart;
        }
    }
    if (TestAndGetSy(pgUSING)) c->IndexMethod = Name();
    if (IsWord("FAMILY")) {
        GetSy();
        Obj_Ident();
    }
    TestAndGetSy(pgAS);
    for (;;) {
        if (IsWord("STORAGE")) {
            GetSy();
            Obj_Ident();
            c->StorageType = NamePart;
        } else if (IsWord("OPERATOR")) {
            GetSy();
            const int n = Sy == syInteger ? IntValue : 0;
            TestAndGetSy(syInteger);
            const std::string name = GetOperatorName();
            std::string left, right;
            if (Sy == syLParent) {
                GetSy();
                if (Sy == syIdent) {
                    Obj_Ident();
                    left = NamePart;
                }
                if (TestAndGetSy(syComma) && Sy == syIdent) {
                    Obj_Ident();
                    right = NamePart;
                }
                TestAndGetSy(syRParent);
            }
            c->AddOperator(n, name, left, right);
            if (IsWord("RECHECK")) GetSy();
            if (Sy == pgFOR) {  // FOR SEARCH / FOR ORDER BY
                GetSy();
                GetSy();
                if (IsWord("BY")) {
                    GetSy();
                    Obj_Ident();
                }
            }
        } else if (IsWord("FUNCTION")) {
            GetSy();
            const int n = Sy == syInteger ? IntValue : 0;
            TestAndGetSy(syInteger);
            if (Sy == syLParent) ReadParens();  // the operand types pg_dump writes before the name
            Obj_Ident();
            const std::string name = NamePart;
            TStrings types;
            if (TestAndGetSy(syLParent)) {
                while (Sy == syIdent) {
                    TFldData tmp(Objs);
                    ParseTypeName(&tmp);
                    types.push_back(tmp.FieldType == iftDomain ? tmp.DomainName : AsciiLower(FieldTypeName(tmp.FieldType)));
                    if (Sy != syComma) break;
                    GetSy();
                }
                TestAndGetSy(syRParent);
            }
            c->AddFunction(n, name, types);
        } else {
            break;
        }
        if (Sy != syComma) break;
        GetSy();
    }
    AddObj(std::move(c));
}

void TPGSQLParser::ParseConversion(bool isDefault) {
    GetSy();  // CONVERSION
    Obj_Ident();
    auto c = std::make_unique<TCnvData>(Objs);
    c->IsDefault = isDefault;
    c->SetObjName(NamePart);
    c->SetSchema(SchemaPart);
    auto encoding = [&]() {
        std::string v;
        if (Sy == syString || Sy == syIdent) {
            v = Sy == syString ? ValueText : Ident;
            GetSy();
        } else {
            ErrMsg("Must be: <conversion_name>");
        }
        for (char& ch : v)
            if (ch == '-') ch = '_';
        return v;
    };
    if (TestAndGetSy(pgFOR)) c->ForEncoding = encoding();
    if (TestAndGetSy(pgTO)) c->ToEncoding = encoding();
    if (TestAndGetSy(pgFROM)) {
        Obj_Ident();
        c->FuncName = SchemaPart == c->GetSchema() ? NamePart : QuoteIdent(SchemaPart) + "." + QuoteIdent(NamePart);
    }
    AddObj(std::move(c));
}

bool TPGSQLParser::ParseOwner(TDbObj* obj) {
    if (!IsWord("OWNER")) return false;
    GetSy();
    TestAndGetSy(pgTO);
    const std::string owner = Sy == syIdent ? Ident : std::string();
    if (TestSy(syIdent)) {
        if (obj) obj->OwnerName = owner;
        GetSy();
    }
    return true;
}

// ---------------------------------------------------------------- object texts, dependencies

void TPGSQLParser::ParseObjText(TDbObj* obj) {
    if (!obj || obj->Source.empty()) return;
    SetTermStr(";");
    AssignTxt(obj->Source);
    curObj_ = obj;
    Guarded([&] {
        GetSy();
        StatementStart = SyStart;
        if (!TestAndGetSy(pgCREATE)) return;
        if (Sy == pgOR) {
            GetSy();
            if (IsWord("REPLACE")) GetSy();
        }
        if (auto* t = dynamic_cast<TTrgData*>(obj)) {
            if (IsWord("CONSTRAINT")) GetSy();
            ParseTrigger(t);
        } else if (auto* v = dynamic_cast<TViwData*>(obj)) {
            ParseView(v);
        } else if (auto* p = dynamic_cast<TPrcData*>(obj)) {
            ParseFunc(p);
        }
    });
    curObj_ = nullptr;
}

namespace {

// The names a view's query text holds, each as its dotted parts (quoted parts
// as written, others folded to lower case); texts and comments left out. The
// names a "(" follows (the functions it calls) also go to `calls`.
std::vector<std::vector<std::string>> NameChains(const std::string& text,
                                                 std::vector<std::vector<std::string>>* calls = nullptr) {
    std::vector<std::vector<std::string>> chains;
    std::vector<std::string> chain;
    bool dot = false;
    auto called = [&](size_t at) {
        while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at]))) ++at;
        if (calls && at < text.size() && text[at] == '(') calls->push_back(chain);
    };
    auto close = [&] {
        if (!chain.empty()) chains.push_back(chain);
        chain.clear();
        dot = false;
    };
    const auto isWord = [](unsigned char c) { return std::isalnum(c) || c == '_' || c == '$' || c >= 0x80; };
    for (size_t i = 0; i < text.size();) {
        const unsigned char c = text[i];
        if (c == '\'') {
            close();
            for (++i; i < text.size(); ++i)
                if (text[i] == '\'') {
                    if (i + 1 < text.size() && text[i + 1] == '\'') ++i;
                    else break;
                }
            ++i;
        } else if (c == '-' && i + 1 < text.size() && text[i + 1] == '-') {
            close();
            while (i < text.size() && text[i] != '\n') ++i;
        } else if (c == '"') {
            if (!dot) close();
            std::string part;
            for (++i; i < text.size(); ++i)
                if (text[i] == '"') {
                    if (i + 1 < text.size() && text[i + 1] == '"') part += text[i++];
                    else break;
                } else {
                    part += text[i];
                }
            ++i;
            chain.push_back(part);
            dot = false;
            called(i);
        } else if (isWord(c) && !std::isdigit(c)) {
            if (!dot) close();
            std::string part;
            for (; i < text.size() && isWord(static_cast<unsigned char>(text[i])); ++i)
                part += static_cast<char>(std::tolower(static_cast<unsigned char>(text[i])));
            chain.push_back(part);
            dot = false;
            called(i);
        } else if (c == '.' && !chain.empty()) {
            dot = true;
            ++i;
        } else {
            if (!std::isspace(c)) close();
            ++i;
        }
    }
    close();
    return chains;
}

}  // namespace

void TPGSQLParser::Link_Depend() {
    TCustomSQLParser::Link_Depend();
    TObjs* o = GetObjs();
    if (!o) return;
    // a view depends on the tables and views its query names, and on each of
    // their columns it names: a change of such a column takes the view down
    // and back
    // an object depends on every function of a name its text calls
    const auto linkCalls = [&](TDbObj* obj, const std::vector<std::vector<std::string>>& calls) {
        for (const auto& c : calls) {
            const std::string schema = c.size() >= 2 ? c[c.size() - 2] : std::string("public");
            for (const auto& p : o->Procedures)
                if (p.obj->GetObjName() == c.back() &&
                    (p.obj->GetSchema().empty() ? std::string("public") : p.obj->GetSchema()) == schema)
                    LinkDepend(obj, p.obj.get());
        }
    };
    const auto linkCallsIn = [&](TDbObj* obj, const std::string& text) {
        if (text.find('(') == std::string::npos) return;
        std::vector<std::vector<std::string>> calls;
        NameChains(text, &calls);
        linkCalls(obj, calls);
    };
    // checks, defaults and generated columns: a function they call cannot go while they stand
    for (const auto& e : o->Constraints)
        if (auto* c = dynamic_cast<TCtrData*>(e.obj.get()); c && c->CtType == ctCheck) linkCallsIn(c, c->Body);
    for (const auto& e : o->Tables)
        for (const auto& f : static_cast<TTblData*>(e.obj.get())->Columns) {
            linkCallsIn(f.get(), f->DefaultValue);
            linkCallsIn(f.get(), f->GenerationExpr);
        }
    // a trigger's WHEN: the trigger goes and comes back with a function it calls there
    for (const auto& e : o->Triggers)
        if (auto* t = dynamic_cast<TTrgData*>(e.obj.get())) linkCallsIn(t, t->WhenClause);
    for (const auto& e : o->Views) {
        auto* v = static_cast<TViwData*>(e.obj.get());
        std::vector<std::vector<std::string>> calls;
        const auto chains = NameChains(v->Body, &calls);
        linkCalls(v, calls);
        std::set<std::string> words;
        for (const auto& c : chains) words.insert(c.back());
        std::set<TDbObj*> sources;
        for (const auto& c : chains) {
            const std::string key = c.size() >= 2 ? PGObjKey(c[c.size() - 2], c.back()) : PGObjKey("", c.back());
            TDbObj* src = o->Tables.Find(key);
            if (!src) src = o->Views.Find(key);
            if (src && src != v) sources.insert(src);
        }
        for (TDbObj* src : sources) {
            LinkDepend(v, src, "");
            const TFieldList* cols = nullptr;
            if (auto* t = dynamic_cast<TTblData*>(src)) cols = &t->Columns;
            else if (auto* w = dynamic_cast<TViwData*>(src)) cols = &w->Columns;
            for (const auto& f : *cols)
                if (words.count(f->GetObjName())) LinkDepend(v, src, f->GetObjName());
        }
    }
    auto byName = [&](TDbObj* obj, const std::string& name) {
        if (name.empty()) return;
        for (const auto& e : o->Procedures)
            if (e.obj->GetObjName() == name) LinkDepend(obj, e.obj.get());
    };
    for (const auto& e : o->Domains)
        if (auto* d = dynamic_cast<TDmnData*>(e.obj.get()); d && PGTypeOptions(*d).IsType)
            for (const std::string* f : {&PGTypeOptions(*d).InputFunc, &PGTypeOptions(*d).OutputFunc,
                                         &PGTypeOptions(*d).ReceiveFunc, &PGTypeOptions(*d).SendFunc,
                                         &PGTypeOptions(*d).AnalyzeFunc})
                byName(d, *f);
    for (const auto& e : o->Conversions)
        if (auto* c = dynamic_cast<TCnvData*>(e.obj.get())) byName(c, c->FuncName);
    for (const auto& e : o->Operators)
        if (auto* op = dynamic_cast<TOprData*>(e.obj.get()))
            for (const std::string* f : {&op->ProcName, &op->RestrictFunc, &op->JoinFunc, &op->Sort1, &op->Sort2,
                                         &op->LtCmp, &op->GtCmp})
                byName(op, *f);
    for (const auto& e : o->OperatorClasses)
        if (auto* c = dynamic_cast<TOpcData*>(e.obj.get())) {
            for (const auto& f : c->FunctionEntries)
                if (TDbObj* p = o->Procedures.Find(f->ObjKeyDef())) LinkDepend(c, p);
            for (const auto& op : c->OperatorEntries)
                if (TDbObj* p = o->Operators.Find(op->ObjKeyDef())) LinkDepend(c, p);
        }
}

}  // namespace qx::dbc
