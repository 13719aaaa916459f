// The script writer of Firebird and InterBase.
#include "dbcScriptWriter.h"

#include "dbcCompColumn.h"
#include "dbcIBQuote.h"
#include "dbcIBWriter.h"
#include "dbcSQL_Exec.h"
#include "dbcDBComparer.h"
#include "dbcCompObj.h"
#include "dbcComp_Gnr.h"
#include "dbcComp_Ctr.h"
#include "dbcComp_Prc.h"
#include "dbcComp_Dmn.h"
#include "dbcComp_Rol.h"
#include "dbcComp_Viw.h"
#include <initializer_list>

#include "qxText.h"

namespace qx::dbc {

// Decides whether changes must go by DDL because the system tables are read-only. The target's ODS
// major counts first, then the one in the comparer's own options. ODS 11 gives false and 12 gives
// true; when both are 0 the version is unknown and the answer is true, so the script keeps to
// statements Firebird 3 accepts.
bool Firebird3Road(const TCustomDBComparer& cmp) {
    const TIBServerOptions& o = IBOptions(cmp.ServerOptions);
    if (cmp.DatabaseType != dbInterBase || o.GetServerVersion() != st_FireBird_2x) return false;
    int ods = 0;
    if (TCustomObjs* t = cmp.GetTObjs()) ods = IBOptions(t->ServerOptions).DatabaseOptions().ODSMajor;
    if (ods == 0) ods = o.DatabaseOptions().ODSMajor;
    return ods == 0 || ods >= 12;
}

// Picks the servers whose columns are changed by writing system tables, since they have no ALTER
// COLUMN to use. It reads the version from the comparer's options, as Firebird3Road does, so the
// two cannot both be true for one comparer.
bool OldIBServer(const TCustomDBComparer& cmp) {
    const TIBSQLServerVersionType v = IBOptions(cmp.ServerOptions).GetServerVersion();
    return v == st_InterBase_4x || v == st_InterBase_5x;
}

// The same test for code that holds a model and no comparer. The version comes from the model's
// own options and the ODS from IBTargetODSMajor; an ODS of 0 again counts as Firebird 3.
bool Firebird3Road(TCustomObjs& o) {
    if (o.GetDatabaseType() != dbInterBase || IBOptions(o.ServerOptions).GetServerVersion() != st_FireBird_2x) return false;
    const int ods = IBTargetODSMajor(o);
    return ods == 0 || ods >= 12;
}

namespace {

// This is a plain char pointer, and two pointers cannot be added. An expression that joins it to a
// literal therefore needs a std::string on one side, which is why many lines below start with
// std::string(...).
const char* const CRLF = "\r\n";

// A primary key without any name that a Firebird 3 script drops by looking its name up.
bool Firebird3Unnamed(const TCtrData& c) {
    // Without a model the server cannot be known, so the answer is false. UnnamedConstraintDrop
    // and ConstraintDropStatType both ask this function; they must go on sharing it, or the drop's
    // text and its statement type would stop matching.
    if (c.CtType != ctPKey || !c.GetObjName().empty() || !c.SysName.empty() || !c.Objs) return false;
    return Firebird3Road(*c.Objs);
}

// The writer holds no state and its methods are const, so one shared instance serves all
// comparisons. What it needs is read from the options of the comparer or of a model. A few methods
// change an option for a moment and put it back, so those options must not be read from elsewhere
// meanwhile.
class TIBWriter : public TScriptWriter {
public:
    // The comparer takes over the target's database options, dialect and character set, as the
    // script is written for the target. Firebird3Road falls back on the ODS copied here, and
    // QuoteIdent goes by a dialect held in such options.
    void TakeTargetOptions(TCustomDBComparer& cmp, TCustomObjs& t) const override {
        IBOptions(cmp.ServerOptions).SetDatabaseOptions(IBOptions(t.ServerOptions).DatabaseOptions());
        IBOptions(cmp.ServerOptions).SetSQLDialect(IBOptions(t.ServerOptions).SQLDialect());
        IBOptions(cmp.ServerOptions).SetDbCharSet(IBOptions(t.ServerOptions).DBCharSet());
    }
    // Unlike the comparer, which takes three settings, the executor gets the target's whole set of
    // options.
    void GiveExecutorTargetOptions(TSQLExec& exec, const TCustomObjs& t) const override {
        IBOptions(exec.ServerOptions).Assign(IBOptions(t.ServerOptions));
    }
    void AfterLinking(TCustomObjs& m, TCustomObjs& t) const override;
    void ComparisonHeader(TCustomDBComparer& cmp, TCustomSQLExec& exec, TCustomObjs& t) const override;
    void ComparisonWarnings(TCustomDBComparer& cmp) const override;
    void DatabaseCharSetChange(TCustomDBComparer& cmp, TCustomObjs& m, TCustomObjs& t,
                               TCustomSQLExec& exec) const override;
    TUpdateDescriptionType DescriptionMode(TCustomObjs& o) const override {
        const TUpdateDescriptionType mode = IBOptions(o.ServerOptions).IBCompareOptions().UpdateDescriptionMode;
        // Firebird 3 system tables are read-only: COMMENT ON does the same
        return mode == udSysTables && Firebird3Road(o) ? udComment : mode;
    }
    // a value that does not fit stops the copy of the column: nothing is cut
    bool WarnsNarrowedText() const override { return false; }
    // an added check holds for the rows to come: those there are not tested
    bool ChecksTestRows() const override { return false; }
    // The comparison relies on the version enumerators standing in order of age. The tests with <
    // and <= further down rely on the same order, so a new enumerator has to go in its place and
    // not simply at the end.
    bool AltersTriggerInPlace(const TCustomDBComparer& cmp) const override {
        return IBOptions(cmp.ServerOptions).GetServerVersion() >= st_InterBase_6x;
    }
    std::string DescriptionDef(const TDbObj& o) const override;
    std::string QuoteIdent(const std::string& name, const TEngineOptionSet& options) const override;
    std::string DatabaseCharSet(const TCustomObjs& o) const override { return IBOptions(o.ServerOptions).DBCharSet(); }
    bool ComparesColumnCharSets(const TCustomObjs& o) const override {
        return IBOptions(o.ServerOptions).IBCompareOptions().FldCharsetCompare;
    }
    void AlterColumn(TColumnChange& c) const override;
    std::string ValuesRefused(TCustomDBComparer& cmp, const TTblData& m, const TTblData& t) const override;
    bool ConvertsValuesOnTarget(const TCustomDBComparer& cmp, const TFldData& m, const TFldData& t) const override;
    // in the master's collation, where its character set is the column's (a collation of the set's
    // own name is its default one) and the script gives the column that collation (charsets
    // compared, and not the Firebird 3 road, where no DDL changes a collation, unless the column
    // goes through a new one); another character set is the new-column road's to try
    std::string ValueAsMasterHolds(const TFldData& m, const TFldData& t, const std::string& qualified) const override;
    std::string RoutineEmptyBody(const TPrcData& p) const override;
    std::string SequenceDrop(const TGnrData& g) const override;
    // The text starts with a line break, so it can be appended straight to the constraint's
    // definition. UsingIndex is not tested for being empty here; the caller has to ask only for
    // constraints that name an index.
    std::string ConstraintUsingIndex(const TCtrData& c) const override {
        return std::string(CRLF) + (c.UsingDescending ? "USING DESC INDEX " : "USING INDEX ") + c.QuoteIdent(c.UsingIndex);
    }
    void ScriptHeader(TObjs& o, TStrings& s) const override;
    // -- constraints
    // a target of ODS 8 or older takes no rules
    std::string ForeignKeyRules(const TCtrData& c) const override {
        // An unknown ODS, or a constraint without a model, gives 0 and keeps the rules. ODS 8
        // gives an empty text, while ODS 10 gives the base writer's rules.
        const int ods = c.Objs ? IBTargetODSMajor(*c.Objs) : 0;
        return ods > 0 && ods <= 8 ? std::string() : TScriptWriter::ForeignKeyRules(c);
    }
    std::string UnnamedConstraintDrop(const TCtrData& c) const override;
    // The drop that looks the name up is an EXECUTE BLOCK with semicolons inside its body, so it
    // is typed as a procedure and not as a plain statement.
    TStatType ConstraintDropStatType(const TCtrData& c) const override {
        return Firebird3Unnamed(c) ? stProcedure : stStatement;
    }
    std::string ConstraintKey(const TCtrData& c) const override;

    // -- tables and columns
    std::string ColumnTypeText(const TFldData& f) const override;
    std::string TableHead(const TTblData& t) const override;
    void UpdateColumnPositions(TCustomDBComparer& cmp) const override;
    // The external file is left out of this test on purpose of the rules here: ComparisonWarnings
    // names such a difference, and no statement is written for it.
    bool SameTableOptions(const TTblData& m, const TTblData& t) const override {
        return m.Temporary == t.Temporary && m.OnCommit == t.OnCommit;
    }

    // -- routines and triggers
    bool DescribesRoutines() const override { return true; }

    // -- the script's layout, views and sequences
    std::string BodyTerminator() const override { return std::string(CRLF) + "^"; }
    // Bodies contain semicolons, so ^ ends statements while they are written. A SET TERM line
    // itself ends with the terminator still in force, which is why the opening line ends in a
    // semicolon and the closing one in ^.
    std::string BodyRunOpen() const override { return std::string("SET TERM ^ ;") + CRLF; }
    std::string BodyRunClose() const override { return std::string("SET TERM ; ^") + CRLF; }
    void TableTrigger(const std::string& def, const std::string& terminator, TStrings& s) const override;
    std::string DatabaseCreate(const TDataBaseObj& d) const override;
    // the system tables' form is DESCRIBE before Firebird 2, COMMENT ON from it
    TUpdateDescriptionType AdaptDescriptionMode(TObjs& o) const override {
        // This changes the model's options in place and returns the mode found there, changed or
        // not. The caller has to hand that value to RestoreDescriptionMode afterwards, or the
        // model keeps the adapted mode.
        TIBServerOptions& ib = IBOptions(o.ServerOptions);
        const TUpdateDescriptionType saved = ib.IBCompareOptions().UpdateDescriptionMode;
        if (saved == udSysTables)
            ib.IBCompareOptions().UpdateDescriptionMode = ib.GetServerVersion() < st_FireBird_2x ? udDescribe : udComment;
        return saved;
    }
    void RestoreDescriptionMode(TObjs& o, TUpdateDescriptionType saved) const override {
        IBOptions(o.ServerOptions).IBCompareOptions().UpdateDescriptionMode = saved;
    }
    std::string SequenceHeading(bool create) const override {
        return create ? "/* Create generator... */" : "/* Drop generator... */";
    }

    // -- indexes, domains, roles and grants
    bool ReconnectsBeforeIndexDrop() const override { return true; }
    void AlterDomain(TCustomDBComparer& cmp, TDmnData& M, TDmnData& T) const override;
    std::string GrantKey(const TGntData& g) const override;
};

}  // namespace

// The version and dialect both come from the options passed in. ConstraintKey and GrantKey build
// on this: they set the dialect to 1 for a moment to get names without double quotes.
std::string TIBWriter::QuoteIdent(const std::string& name, const TEngineOptionSet& options) const {
    const TIBServerOptions& ib = IBOptions(options);
    return IBQuoteIdent(name, ib.GetServerVersion(), ib.SQLDialect());
}

void TIBWriter::AlterColumn(TColumnChange& c) const { IBAlterColumn(c); }

// Firebird 3 compiles SELECT ... FROM a procedure only when it has SUSPEND
std::string TIBWriter::RoutineEmptyBody(const TPrcData& p) const {
    // A function gets the EXIT body whatever its parameters are, as does a procedure that returns
    // nothing. Only a procedure with output parameters can be selected from, and so needs the
    // SUSPEND.
    if (!p.IsFunction && !p.OutParams.empty()) return " BEGIN SUSPEND; END";
    return " BEGIN EXIT; END";
}

// InterBase before 6 has no DROP GENERATOR: its row goes from the system table.
std::string TIBWriter::SequenceDrop(const TGnrData& g) const {
    // A generator without a model is treated as one of a current Firebird and dropped by DDL. The
    // test is "greater than", so st_InterBase_6x itself still takes the DELETE from the system
    // table.
    const TIBSQLServerVersionType v = g.Objs ? IBOptions(g.Objs->ServerOptions).GetServerVersion() : st_FireBird_2x;
    if (v > st_InterBase_6x) return "DROP GENERATOR " + g.QuoteIdent(g.GetObjName());
    // The two uses of the name differ: in the comment it is an identifier, quoted by dialect, but
    // in the WHERE it is data in a system table and has to be a string literal.
    return "/* Drop generator: " + g.QuoteIdent(g.GetObjName()) + " */\r\n" +
           "DELETE FROM RDB$GENERATORS WHERE RDB$GENERATOR_NAME = " + QuotedStr(g.GetObjName());
}

// The order matters: the character set and the dialect have to be set before the connection line,
// as they apply to the connection opened after them. Each line depends on its own script option
// and on there being a value, and ends with the model's terminator.
void TIBWriter::ScriptHeader(TObjs& o, TStrings& s) const {
    const TConnectionOptions& c = *o.ConnectionOptions;
    const TScriptOptions& so = *o.ScriptOptions;
    const TIBServerOptions& ib = IBOptions(o.ServerOptions);
    const std::string T = o.Terminator + CRLF;
    if (so.DBCharSet && !ib.DBCharSetDef().empty()) s.push_back(ib.DBCharSetDef() + T);
    if (so.SQLDialect && ib.SQLDialect() == 3) s.push_back("SET SQL DIALECT 3" + T);
    if (so.Connect && !c.DatabaseName.empty()) s.push_back(ib.CreateDatabaseDef(c) + T);
    const TIBDatabaseOptions& d = ib.DatabaseOptions();
    // An ODS of 0 means the server's version was not read, so no version line is written. The line
    // is a comment and takes no terminator.
    if (d.ODSMajor > 0)
        s.push_back("/* Server Version: " + d.ServerVersionText + ".  ODS Version: " + std::to_string(d.ODSMajor) +
                    "." + std::to_string(d.ODSMinor) + ". */" + CRLF);
}

// -- constraints

// a primary key without a name: by the name the server gave it
std::string TIBWriter::UnnamedConstraintDrop(const TCtrData& c) const {
    // For other kinds of constraint there is no way to drop them without a name, and the empty
    // text tells the caller so.
    if (c.CtType != ctPKey) return {};
    if (Firebird3Unnamed(c)) {
        // the server named the key; look the name up and drop by it
        const std::string head = "ALTER TABLE " + DoubleQuotedIdent(c.TblName) + " DROP CONSTRAINT \"";
        // The block reads the key's name into N and drops the constraint by it. TRIM removes the
        // padding of the CHAR column, and REPLACE doubles quotes inside the name. A table has at
        // most one primary key, so the SELECT finds at most one row; with none, N stays NULL and
        // nothing runs. For table T1 with key INTEG_5 it executes ALTER TABLE "T1" DROP CONSTRAINT
        // "INTEG_5".
        return "EXECUTE BLOCK AS\r\nDECLARE VARIABLE N VARCHAR(63);\r\nBEGIN\r\n"
               "  SELECT TRIM(RDB$CONSTRAINT_NAME) FROM RDB$RELATION_CONSTRAINTS\r\n"
               "  WHERE RDB$RELATION_NAME = " + QuotedStr(c.TblName) +
               " AND RDB$CONSTRAINT_TYPE = 'PRIMARY KEY'\r\n  INTO :N;\r\n"
               "  IF (N IS NOT NULL) THEN\r\n    EXECUTE STATEMENT " + QuotedStr(head) +
               " || REPLACE(N, '\"', '\"\"') || '\"';\r\nEND";
    }
    return "Delete from Rdb$Relation_Constraints\r\nwhere Rdb$Relation_Name = " + QuotedStr(c.TblName) +
           "\r\nand Rdb$Constraint_Type = " + QuotedStr("PRIMARY KEY");
}

// no identifier in double quotes in the key of a constraint without a name
std::string TIBWriter::ConstraintKey(const TCtrData& c) const {
    // Without a name the constraint's definition is its key. Written under dialect 1, the same
    // constraint gives the same text whichever dialect its model has. A named constraint, or one
    // without a model to take the dialect from, keeps the base writer's key.
    if (!c.GetObjName().empty() || !c.Objs) return TScriptWriter::ConstraintKey(c);
    TIBServerOptions& ib = IBOptions(c.Objs->ServerOptions);
    const int dialect = ib.SQLDialect();
    ib.SetSQLDialect(1);
    std::string key = c.Def();
    ib.SetSQLDialect(dialect);
    return key;
}

// -- tables and columns
// Lengths without (MAX), array bounds, and DATE for any time type of dialect 1.
std::string TIBWriter::ColumnTypeText(const TFldData& f) const {
    // A column on a domain or a computed one has no type text of its own to build here, so the
    // base writer handles both.
    if (f.FieldType == iftDomain || f.Computed()) return TScriptWriter::ColumnTypeText(f);
    std::string r = FieldTypeName(f.FieldType);
    // CHAR without a length means one character, so a length of 1 is left off: CHAR stays CHAR,
    // while VARCHAR of length 1 becomes VARCHAR(1), as VARCHAR has no default length.
    if ((f.FieldType == iftChar || f.FieldType == iftNChar) && f.CharLength > 1) r += Paren(f.CharLength);
    if ((f.FieldType == iftVarchar || f.FieldType == iftNVarChar || f.FieldType == iftCstring) && f.CharLength > 0)
        r += Paren(f.CharLength);
    // Array bounds are written as lower:upper for each dimension. Bounds (1, 5) and (0, 3) give
    // [1:5, 0:3].
    if (!f.ArrayBounds.empty()) {
        r += " [";
        for (size_t i = 0; i < f.ArrayBounds.size(); ++i)
            r += (i ? ", " : "") + std::to_string(f.ArrayBounds[i].first) + ":" + std::to_string(f.ArrayBounds[i].second);
        r += "]";
    }
    r += BlobAndPrecisionText(f);
    // Outside dialect 3 the word DATE stands for a date with its time, and TIME and TIMESTAMP do
    // not exist as types there, so both are written as DATE.
    if (f.Objs && IBOptions(f.Objs->ServerOptions).SQLDialect() != 3 && (f.FieldType == iftTime || f.FieldType == iftTimeStamp))
        r = "DATE";
    return r;
}

namespace {

bool In(TDBFieldType t, std::initializer_list<TDBFieldType> set) {
    for (TDBFieldType x : set)
        if (x == t) return true;
    return false;
}

bool IsStr(TDBFieldType t) { return In(t, {iftChar, iftVarchar, iftCstring}); }

bool IsNum(TDBFieldType t) { return t == iftNumeric || t == iftDecimal; }
bool IsInt(TDBFieldType t) { return In(t, {iftSmallInt, iftInteger, iftBigInt}); }
bool IsFloat(TDBFieldType t) { return In(t, {iftFloat, iftDoublePrecision, iftDouble}); }
bool IsDateTime(TDBFieldType t) { return In(t, {iftDate, iftTime, iftTimeStamp}); }

// Declared ahead because ValueAsMasterHolds asks it before its definition further down. The
// definition has to stay in an unnamed namespace too; elsewhere it would be a second function and
// the call would be ambiguous.
bool IBGoesByCopy(const TFldData& M, const TFldData& T, bool fb3, bool charsetCmp);

std::string TIBWriter::ValueAsMasterHolds(const TFldData& m, const TFldData& t, const std::string& qualified) const {
    // The value is left as it is unless both columns are strings of one character set whose
    // collations differ. Names are compared without regard to case. A target column without a
    // model gives no options to decide by and is left alone too.
    if (!IsStr(m.FieldType) || !IsStr(t.FieldType) || UpperCase(m.CharSet) != UpperCase(t.CharSet) ||
        UpperCase(m.Collation) == UpperCase(t.Collation) || !t.Objs)
        return qualified;
    // the collation the script leaves the column
    const bool charsetCmp = ComparesColumnCharSets(*t.Objs), fb3 = Firebird3Road(*t.Objs);
    // On Firebird 3 a collation changes only when the column is replaced by a new one. If the
    // change goes another way, the column keeps its old collation and the value must be compared
    // in that one.
    if (!charsetCmp || (fb3 && !IBGoesByCopy(m, t, fb3, charsetCmp))) return qualified;
    // For T.NAME and a master collation of UNICODE_CI this gives T.NAME COLLATE UNICODE_CI. An
    // empty master collation falls back on the character set's name, so UTF8 gives COLLATE UTF8;
    // with both empty nothing is added.
    const std::string collation = m.Collation.empty() ? m.CharSet : m.Collation;
    return collation.empty() ? qualified : qualified + " COLLATE " + collation;
}

// The column, or for a column on a domain the domain's type; nullptr when the
// domain is missing from the column's model.
const TFldData* TypeOfColumn(const TFldData& f) {
    // The result points either at the column itself or into the domain that owns the type, so it
    // must not outlive the model. Callers compare it with the address of the column to tell the
    // two cases apart.
    if (f.DomainName.empty()) return &f;
    if (!f.Objs) return nullptr;
    auto* d = dynamic_cast<TDmnData*>(f.Objs->Domains.Find(f.Objs->KeyOf(f.DomainSchema, f.DomainName)));
    return d ? d->TypeField.get() : nullptr;
}

// The type of the column the new-column road adds: the master's, with its character set and
// collation where they are compared (else the target's).
std::string IBCopyType(const TFldData& M, const TFldData& T, bool charsetCmp) {
    // The result goes into ADD for the new column and into the DECLARE of the trial block in
    // ValuesRefused. Both must use the same text, or the trial would test another conversion than
    // the one the script performs.
    std::string type = M.FieldTypeDef();
    const TFldData* mt = TypeOfColumn(M);
    // A domain brings its own character set and collation, so the clauses are added just for a
    // plain string or a text BLOB. A master of VARCHAR(20), UTF8 and UNICODE_CI gives VARCHAR(20)
    // CHARACTER SET UTF8 COLLATE UNICODE_CI when character sets are compared.
    const bool text = M.DomainName.empty() && mt && (IsStr(mt->FieldType) || (mt->FieldType == iftBlob && mt->SubType == 1));
    if (text) {
        const std::string cs = charsetCmp ? M.CharSet : T.CharSet;
        const std::string coll = charsetCmp ? M.Collation : T.Collation;
        if (!cs.empty()) type += " CHARACTER SET " + cs;
        if (!coll.empty()) type += " COLLATE " + coll;
    }
    return type;
}

// NUMERIC and DECIMAL are stored as another type, so they are compared by it where it is known. A
// NUMERIC kept as an integer counts as iftInteger, and a change between it and INTEGER is then no
// change of type.
TDBFieldType EffectiveType(const TFldData& f) {
    if (IsNum(f.FieldType) && f.BaseType != iftUnknown) return f.BaseType;
    return f.FieldType;
}

// Storage width rank of an exact number (NUMERIC by its base type).
int IntRank(const TFldData& f) {
    switch (EffectiveType(f)) {
        case iftSmallInt: return 1;
        case iftInteger: return 2;
        case iftBigInt: return 3;
        default: break;
    }
    // Reached when the base type is unknown or is not an integer type. The rank then follows from
    // the precision: 4 gives 1, 9 gives 2 and 10 gives 3. The final 0 means the field is not an
    // exact number.
    if (IsNum(f.FieldType)) return f.Precision <= 4 ? 1 : f.Precision <= 9 ? 2 : 3;
    return 0;
}

// Digits and decimals an exact number can hold.
void Digits(const TFldData& f, int& precision, int& scale) {
    // For integer types the count is the digits that fit whatever they are: SMALLINT ends at
    // 32767, so four digits fit and not every number of five does. A NUMERIC without a precision
    // falls through to 18 digits and no decimals.
    if (IsNum(f.FieldType) && f.Precision > 0) {
        precision = f.Precision;
        scale = f.Scale;
        return;
    }
    scale = 0;
    switch (f.FieldType) {
        case iftSmallInt: precision = 4; break;
        case iftInteger: precision = 9; break;
        default: precision = 18; break;
    }
}

// A column change with what Firebird's road through it depends on.
struct TIBColumnChange : TColumnChange {
    // This is a copy of the caller's change with four settings read once. Flags set on the copy,
    // such as wrote and copied, do not reach the caller by themselves; IBAlterColumn passes them
    // back.
    TIBColumnChange(const TColumnChange& c, const TIBCompareOptions& co)
        : TColumnChange(c), fb3(Firebird3Road(c.cmp)), old(OldIBServer(c.cmp)), allow(co.AllowDataTypeConversion),
          charsetCmp(co.FldCharsetCompare) {}
    // The first two tell which server the script is for and cannot both be true: fb3 rules out
    // writes to system tables, and old rules out ALTER COLUMN. allow permits conversions that may
    // lose data, and charsetCmp says whether character sets and collations count.
    bool fb3, old, allow, charsetCmp;

    // The system-table conditions on the column's domain.
    std::string Where1() const;
    std::string Where2() const;
    std::string Where3() const;
    void ConvertByAlterType();
    void ConvertBySystemTables();
    void ConvertByCopy();
    void TypeChangeFirebird3();
    // A temporary column's name that neither form of the table holds (a stopped run may have left
    // one: it is the target's column the master lacks, dropped with a warning).
    std::string TempName() const;
};

// A character set or collation that differs where the option leaves them out: named, not written.
void CharsetLeftOut(TCustomDBComparer& cmp, const std::string& what, const TFldData& m, const TFldData& t) {
    // Trim takes away the blank left when either part is empty, so a column of WIN1252 without a
    // collation shows as WIN1252 and not with a trailing space. Columns and domains share this
    // message.
    AddCannotBeDone(cmp, "Left out: " + what + ": its character set and collation (" + Trim(t.CharSet + " " + t.Collation) +
                             " -> " + Trim(m.CharSet + " " + m.Collation) + ") are compared only with FldCharsetCompare");
}

}  // namespace

std::string TIBColumnChange::TempName() const {
    const TTblData* target = T.ParentTable();
    // The names tried are IBCTEMP, IBCTEMP1, IBCTEMP2 and so on. Both tables are searched, as a
    // name taken from the master would clash with a column still to be added. The lists are
    // finite, so the loop ends. The names are in capitals and can stand in a statement without
    // quotes.
    for (int n = 0;; ++n) {
        const std::string name = n ? "IBCTEMP" + std::to_string(n) : std::string("IBCTEMP");
        if ((!target || !FindField(target->Columns, name)) && !FindField(table.Columns, name)) return name;
    }
}

// The type of a column is kept in RDB$FIELDS, in the row RDB$FIELD_SOURCE names. For a column of a
// plain type the server made that row for this column alone, so changing it touches no other. With
// a named domain the same update would change all columns on the domain.
std::string TIBColumnChange::Where1() const {
    return std::string(CRLF) + "  WHERE RDB$FIELD_NAME=(SELECT RDB$FIELD_SOURCE FROM RDB$RELATION_FIELDS" + CRLF +
           "  WHERE RDB$FIELD_NAME='" + col + "' AND RDB$RELATION_NAME='" + tbl + "')";
}
std::string TIBColumnChange::Where2() const {
    return std::string(CRLF) + "  WHERE RDB$FIELD_NAME=(SELECT RDB$FIELD_SOURCE FROM RDB$RELATION_FIELDS" + CRLF +
           "  WHERE RDB$FIELD_NAME=" + QuotedStr(col) + " AND RDB$RELATION_NAME=" + QuotedStr(tbl) + ")";
}
std::string TIBColumnChange::Where3() const {
    return std::string(CRLF) + "  WHERE RDB$FIELD_NAME = (SELECT RDB$FIELD_SOURCE FROM RDB$RELATION_FIELDS" +
           CRLF + "  WHERE RDB$FIELD_NAME = " + QuotedStr(col) + " AND RDB$RELATION_NAME = " + QuotedStr(tbl) +
           ")";
}

// ALTER COLUMN ... TYPE.
void TIBColumnChange::ConvertByAlterType() {
    // Equal type texts leave nothing to convert. Otherwise the method either writes the ALTER,
    // turns to the system tables, or leaves the statement in the script as a comment when the
    // conversion is not supported.
    if (M.FieldTypeDef() == T.FieldTypeDef()) return;
    // Gives the length of a string column, taken from its domain when it has one, and 0 for all
    // other types. Testing both results for being above 0 therefore also tests that both sides are
    // strings.
    auto strLen = [](const TFldData& f) {
        if (IsStr(f.FieldType) && !f.Computed()) return f.CharLength;
        if (const TFldData* d = TypeOfColumn(f); d && d != &f && IsStr(d->FieldType)) return d->CharLength;
        return 0;
    };
    const int ml = strLen(M), tl = strLen(T);
    auto isBlob = [](const TFldData& f) {
        const TFldData* d = TypeOfColumn(f);
        return f.FieldType == iftBlob || (d && d->FieldType == iftBlob);
    };
    const std::string statement = AlterHead() + " TYPE " + M.FieldTypeDef();
    TStatement* st = nullptr;
    if (isBlob(M) || isBlob(T)) {
        st = Comment("BLOB-datatype conversion not supported:\r\n" + statement);
    } else if (ml > 0 && tl > 0 && ml < tl) {
        // The server refuses to shorten a string by ALTER TYPE. From VARCHAR(50) to VARCHAR(20)
        // the lengths are 20 and 50: with allow the system table is written instead, without it
        // the statement is only shown as a comment.
        if (allow) {
            ConvertBySystemTables();
            return;
        }
        st = Comment("String-length truncation not supported:\r\n" + statement);
    } else {
        // This comes before the statement is added, so that whatever it scripts for the column's
        // dependents stands ahead of the type change.
        T.DoBeforeDrop();
        // INTEGER to SMALLINT narrows the value, which ALTER TYPE refuses, so with the conversion
        // allowed it goes through the system tables as a shortened string does.
        if (allow && M.FieldType == iftSmallInt && T.FieldType == iftInteger) {
            ConvertBySystemTables();
            return;
        }
        st = M.ArrayBoundsDiff(T) ? Comment("Array conversion not supported:\r\n" + statement) : Add(statement);
    }
    Note("DataType conversion: " + T.FieldTypeDef() + " -> " + M.FieldTypeDef() + Where(), st);
}

// Direct writes of the system tables (servers that allow them).
void TIBColumnChange::ConvertBySystemTables() {
    // The four combinations of plain type and domain need different writes. When both columns are
    // on domains nothing is done here: AlterIBColumn repoints such a column itself.
    const bool mDomain = !M.DomainName.empty(), tDomain = !T.DomainName.empty();
    if (!mDomain && tDomain) {
        // Leaving a domain needs a type row that belongs to the column alone. A temporary column
        // with the master's definition makes the server create one; the real column is then
        // pointed at that row and the temporary one dropped. The update has to run while the
        // temporary column exists, since it reads the row's name from it.
        auto temp = std::make_unique<TFldData>(M.Objs);
        temp->Assign(M);
        const std::string name = TempName();
        temp->SetObjName(name);
        Add("Alter Table " + Q(tbl) + " ADD " + temp->Def());
        TStatement* st = Add(std::string("Update Rdb$Relation_Fields Set Rdb$Field_Source=\r\n") +
                             "(Select R.Rdb$Field_Source from Rdb$Relation_Fields R\r\nwhere R.Rdb$Relation_Name = '" +
                             tbl + "' and R.Rdb$Field_Name='" + name + "')" + CRLF + "WHERE RDB$FIELD_NAME='" + col +
                             "' AND RDB$RELATION_NAME='" + tbl + "'");
        Add("Alter Table " + Q(tbl) + " DROP " + name);
        Note("Domain > SimpleType conversion", st);
        Views();
    } else if (!mDomain && !tDomain) {
        if (M.FieldTypeDef() == T.FieldTypeDef() || M.Computed()) return;
        const std::string heading =
            "Alter Field: " + Q(tbl) + "." + Q(col) + ": (" + T.TypeDef() + " -> " + M.TypeDef() + ")";
        Comment(heading);
        TStatement* last = nullptr;
        // The three conditions select the same row and differ just in spacing and in how the names
        // are quoted.
        const std::string W1 = Where1(), W2 = Where2(), W3 = Where3();
        const std::string head = std::string("UPDATE RDB$FIELDS SET") + CRLF;
        const bool dialect1 = M.Objs && IBOptions(M.Objs->ServerOptions).SQLDialect() == 1;
        // The type codes are the ones IBCatalogFieldType reads, such as 8 for INTEGER and 27 for
        // DOUBLE PRECISION. The length beside each is the storage size in bytes and has to be
        // changed together with the code.
        switch (M.FieldType) {
            case iftDoublePrecision: last = Add(head + " RDB$FIELD_LENGTH=8, RDB$FIELD_TYPE=27" + W1); break;
            case iftFloat: last = Add(head + " RDB$FIELD_LENGTH=4, RDB$FIELD_TYPE=10" + W1 + CRLF); break;
            case iftBigInt: last = Add(head + " RDB$FIELD_LENGTH=8, RDB$FIELD_TYPE=16" + W1); break;
            case iftInteger: last = Add(head + " RDB$FIELD_LENGTH=4, RDB$FIELD_TYPE=8" + W2); break;
            case iftSmallInt: last = Add(head + " RDB$FIELD_LENGTH=2, RDB$FIELD_TYPE=7" + W1); break;
            case iftVarchar: case iftChar:
                // Two lengths are stored: bytes and characters. Ten characters of UTF8 at four
                // bytes each are 40 and 10. When the byte length is unknown nothing is written, as
                // a wrong one would not match the character count.
                if (M.FieldLength > 0)
                    last = Add(head + " RDB$FIELD_LENGTH=" + std::to_string(M.FieldLength) + "," +
                               " RDB$CHARACTER_LENGTH=" + std::to_string(M.CharLength) + "," + CRLF +
                               (M.FieldType == iftVarchar ? " RDB$FIELD_TYPE=37" : " RDB$FIELD_TYPE=14") + W1 + CRLF);
                break;
            case iftBlob:
                last = Add(std::string("UPDATE RDB$FIELDS") + CRLF + " SET RDB$FIELD_LENGTH=8," + CRLF +
                           " RDB$FIELD_TYPE=261, RDB$FIELD_SUB_TYPE=" + std::to_string(M.SubType) + W1 + CRLF);
                break;
            case iftDate: case iftTime: case iftTimeStamp: {
                // The starting values are those of a timestamp, which is also what DATE means in
                // dialect 1. In other dialects a DATE is code 12 in 4 bytes, and TIME is code 13
                // in 4 bytes.
                std::string code = "35", len = "8";
                if (M.FieldType == iftDate && !dialect1) code = "12", len = "4";
                if (M.FieldType == iftTime) code = "13", len = "4";
                last = Add(std::string("UPDATE RDB$FIELDS") + " SET RDB$FIELD_LENGTH=" + len + "," + CRLF +
                           "  RDB$FIELD_TYPE = " + code + W3 + CRLF);
                break;
            }
            case iftNumeric: case iftDecimal: {
                // The storage follows the precision: up to 4 digits in 2 bytes, 5 to 9 in 4 bytes,
                // 10 and more in 8 bytes. Before ODS 10 the longest ones are stored as a double,
                // code 27. The scale is stored negated, so NUMERIC(12,2) on a newer ODS gives code
                // 16, length 8, precision 12, scale -2 and sub-type 1.
                std::string code = "7", len = "2";
                if (M.Precision >= 5 && M.Precision <= 9) code = "8", len = "4";
                if (M.Precision >= 10) {
                    const bool ge10 = IBOptions(cmp.ServerOptions).ODS_GE10();
                    code = ge10 ? "16" : "27";
                    len = "8";
                }
                last = Add("UPDATE RDB$FIELDS SET RDB$FIELD_LENGTH=" + len + ", RDB$FIELD_TYPE=" + code + "," + CRLF +
                           "RDB$CHARACTER_LENGTH=0, " + "RDB$FIELD_PRECISION=" + std::to_string(M.Precision) + ", " +
                           "RDB$FIELD_SCALE=" + std::to_string(-M.Scale) + ", " + "RDB$FIELD_SUB_TYPE=" +
                           (M.FieldType == iftNumeric ? "1" : "2") + W2);
                break;
            }
            default: break;
        }
        if (IsNum(M.FieldType) && IsNum(T.FieldType)) {
            // These two steps need exact numbers on both sides. Whichever statement is written
            // last is kept in last, and the conversion note below is tied to it.
            if (M.Scale != T.Scale) {
                last = Add("UPDATE RDB$FIELDS SET RDB$FIELD_SCALE = " + std::to_string(-M.Scale) + W3 + CRLF);
                Views();
            }
            if (M.Precision != T.Precision)
                last = Add("UPDATE RDB$FIELDS SET RDB$FIELD_PRECISION = " + std::to_string(M.Precision) + W3 + CRLF);
        }
        if (M.ArrayBoundsDiff(T)) {
            if (M.ArrayBounds.size() == T.ArrayBounds.size()) {
                // Bounds can be rewritten only while the number of dimensions stays the same.
                // Dimensions are numbered from 0 in the system table, as i is: changing [1:5] to
                // [1:8] writes lower bound 1 and upper bound 8 for dimension 0.
                for (size_t i = 0; i < M.ArrayBounds.size(); ++i) {
                    if (M.ArrayBounds[i] == T.ArrayBounds[i]) continue;
                    last = Add("update rdb$field_dimensions set rdb$lower_bound = " +
                               std::to_string(M.ArrayBounds[i].first) + ", rdb$upper_bound = " +
                               std::to_string(M.ArrayBounds[i].second) + CRLF +
                               "where rdb$field_name = (select rdb$field_source from rdb$relation_fields" + CRLF +
                               "where rdb$relation_name = " + QuotedStr(tbl) + " and rdb$field_name = " +
                               QuotedStr(col) + ")" + CRLF + "and rdb$dimension = " + std::to_string(i));
                }
            } else {
                Comment("Array conversion - not supported: " + Q(tbl) + "(" + Q(col) + ")");
            }
        }
        // The note is added even when no statement was written and last is null. The views are
        // handled only after a real change.
        Note(heading, last);
        if (last) Views();
    } else if (mDomain && !tDomain) {
        // A move onto a domain needs no temporary column: the domain's row exists under its own
        // name, and the column is simply pointed at it.
        TStatement* st = Add("Update rdb$Relation_Fields set Rdb$Field_Source = '" + M.DomainName + "'" + CRLF +
                             "WHERE RDB$FIELD_NAME='" + col + "' AND RDB$RELATION_NAME='" + tbl + "'");
        Note("SimpleType > Domain conversion", st);
        Views();
    }
}

// A new column of the master's type takes the values; the old one goes and the
// new one takes its name. A value that does not fit stops the copy with the
// engine's error and leaves the old column as it was.
void TIBColumnChange::ConvertByCopy() {
    // For a column PRICE going from INTEGER to SMALLINT the script adds IBCTEMP SMALLINT, sets it
    // from PRICE, commits, drops PRICE and renames IBCTEMP to PRICE. The order cannot be changed:
    // a failed UPDATE has to stop the run while PRICE still exists.
    T.DoBeforeDrop();
    const std::string type = IBCopyType(M, T, charsetCmp);
    const std::string temp = TempName();
    Add("ALTER TABLE " + Q(tbl) + " ADD " + temp + " " + type);
    TStatement* copy = Add("UPDATE " + Q(tbl) + " SET " + temp + " = " + Q(col), odbUpdate);
    if (exec) exec->Add_Commit();  // the rows are in before the old column goes
    Add("ALTER TABLE " + Q(tbl) + " DROP " + Q(col));
    Add("ALTER TABLE " + Q(tbl) + " ALTER COLUMN " + temp + " TO " + Q(col));
    // The new column is NULL in existing rows until the UPDATE has filled it, so NOT NULL can be
    // set only now. The default follows for the same column under its final name; an identity
    // takes none.
    if (!M.Nullable) Add("ALTER TABLE " + Q(tbl) + " ALTER " + Q(col) + " SET NOT NULL");
    if (!M.Identity && !M.GetDefValue().empty()) Add(AlterHead() + " SET DEFAULT " + M.GetDefValue());
    // An added column stands last in the table. The mark makes UpdateColumnPositions write the
    // positions of the table's columns again.
    table.SetUpdFldPos(true);
    Views();
    wrote = true;
    // AlterIBColumn reads this flag to skip the collation, nullability, default and domain steps,
    // as the new column was already made with the master's settings.
    copied = true;
    Note("DataType conversion: " + T.FieldTypeDef() + " -> " + M.FieldTypeDef() + Where() + " (new column)", copy);
}

// Chooses one of three ways: name the change as impossible, use ALTER TYPE when the new type holds
// all old values, or copy through a new column. The decision is made on the types behind the
// domains. IBGoesByCopy predicts the outcome for the checks made beforehand, so a new case here
// has to be added there as well.
void TIBColumnChange::TypeChangeFirebird3() {
    const TFldData* n = TypeOfColumn(M);
    const TFldData* o = TypeOfColumn(T);
    // A domain that is missing from its model leaves nothing to compare, so the ALTER is written
    // and the server decides.
    if (!n || !o) {
        ConvertByAlterType();
        return;
    }
    const bool floatTime = (IsFloat(n->FieldType) && IsDateTime(o->FieldType)) ||
                           (IsFloat(o->FieldType) && IsDateTime(n->FieldType));
    if (n->FieldType == iftBlob && o->FieldType == iftBlob)
        return;  // sub-type and segment size: below
    if (n->FieldType == iftBlob || o->FieldType == iftBlob)
        CannotBeDone("no DDL turns a BLOB into another type or back");
    else if (floatTime)
        CannotBeDone("no DDL turns a floating-point number into a date or time or back");
    else if (M.ArrayBoundsDiff(T) || !n->ArrayBounds.empty() || !o->ArrayBounds.empty())
        CannotBeDone("no DDL changes array bounds");
    else if (IBAlterTypeWidens(*n, *o))
        ConvertByAlterType();
    else
        ConvertByCopy();
}

namespace {
void AlterIBColumn(TIBColumnChange& c);
}  // namespace

void IBAlterColumn(TColumnChange& change) {
    // The work is done on a copy, so the two results are carried back afterwards. Without that the
    // caller would not learn that the column was written or replaced.
    TIBColumnChange c(change, IBOptions(change.cmp.ServerOptions).IBCompareOptions());
    AlterIBColumn(c);
    change.wrote = c.wrote;
    change.copied = c.copied;
}

namespace {
// The steps run in a fixed order: identity, computed columns, then one of type, domain, body,
// length or character set, and after these collation, BLOB settings, nullability, default and a
// move onto a domain. Earlier steps may replace the column, and the later ones check for that.
void AlterIBColumn(TIBColumnChange& c) {
    TFldData& M = c.M;
    TFldData& T = c.T;
    // This is a reference, not a copy of the value: ConvertByCopy sets the flag while the method
    // runs, and the later steps must see the new value, or they would alter again what the copy
    // has already set.
    const bool& copied = c.copied;
    // An identity difference is only reported. The method goes on, so other differences of the
    // same column are still scripted.
    if (c.fb3 && M.Identity != T.Identity) c.CannotBeDone("no DDL adds or removes an identity");
    // RESTART moves the numbering, never the start the engine keeps
    if (c.fb3 && M.Identity && T.Identity && M.IdentitySeed != T.IdentitySeed)
        c.CannotBeDone("no DDL of Firebird 3 changes an identity's start (" + std::to_string(T.IdentitySeed) + " -> " +
                       std::to_string(M.IdentitySeed) + ")");
    // the column dropped and made again from the master
    auto rebuild = [&] {
        c.Comment("Alter Field (Computed)...");
        // The old column goes first, since the new one has the same name. The master's column is
        // then marked as not created, ready to be written again together with what depends on it.
        T.DropDependDef();
        M.SetObjCreated(false);
        M.CreateDependDef();
        c.Views();
        c.wrote = true;
    };
    if (M.Computed() != T.Computed()) {
        // a computed column and a stored one are different columns
        rebuild();
        // The column has just been made anew from the master, so the steps below would find
        // nothing left to change.
        return;
    }
    if (M.FieldTypeDef() != T.FieldTypeDef() && !M.Computed() && M.FieldType != iftDomain) {
        // The rule is 1 when the server can alter the type, 0 when there is no real difference and
        // -1 when it refuses. It is worked out on the types behind the domains.
        const int rule = IBAllowDataTypeAlter(M, T);
        const TFldData* n = TypeOfColumn(M);
        const TFldData* o = TypeOfColumn(T);
        const bool floatTime = n && o &&
                               ((In(n->FieldType, {iftFloat, iftDoublePrecision, iftDouble}) && o->FieldType == iftTimeStamp) ||
                                (In(o->FieldType, {iftFloat, iftDoublePrecision, iftDouble}) && n->FieldType == iftTimeStamp));
        if (c.fb3) {
            // Firebird 3 has its own way of choosing. The branches after it may write system
            // tables, which that server refuses, so this test has to stay first.
            c.TypeChangeFirebird3();
        } else if (c.old) {
            // These servers have no ALTER TYPE, so even a harmless widening is written into the
            // system tables. Without the option, a change the rule refuses is passed over.
            if (c.allow || rule >= 0) c.ConvertBySystemTables();
        } else if (floatTime) {
            c.ConvertBySystemTables();
        } else if (c.allow) {
            // From INTEGER to SMALLINT the rule is -1, so the system tables are written; from
            // INTEGER to BIGINT it is 1 and the ALTER is enough. Without the option the first case
            // ends in the message below.
            if (rule == -1) c.ConvertBySystemTables();
            else c.ConvertByAlterType();
        } else if (rule >= 0) {
            c.ConvertByAlterType();
        } else {
            c.CannotBeDone("the server cannot change this type");
        }
    } else if (M.FieldType == iftDomain && T.FieldType == iftDomain && M.DomainName != T.DomainName) {
        // Both columns are on domains here. Where system tables can be written the column is
        // pointed at the master's domain by name; otherwise ALTER TYPE names the new domain.
        if (c.fb3) {
            c.TypeChangeFirebird3();
        } else if (c.old || c.allow) {
            TStatement* st = c.Add("UPDATE RDB$RELATION_FIELDS SET RDB$FIELD_SOURCE='" + M.DomainName +
                                   "' WHERE RDB$FIELD_NAME='" + c.col + "' AND RDB$RELATION_NAME='" + c.tbl + "'" + CRLF);
            c.Note("DataType conversion: replace DOMAIN /" + c.tbl + " (" + c.col + ")/", st);
        } else {
            c.ConvertByAlterType();
        }
        c.Views();
    } else if (M.Body != T.Body) {
        rebuild();
    } else {
        const bool sameStrKind = (M.FieldType == iftChar && T.FieldType == iftChar) ||
                                 (M.FieldType == iftVarchar && T.FieldType == iftVarchar) ||
                                 (M.FieldType == iftCstring && T.FieldType == iftCstring);
        if (M.CharLength != T.CharLength && !M.Computed() && sameStrKind) {
            c.Comment("Alter Field (Length): from " + std::to_string(T.CharLength) + " to " +
                      std::to_string(M.CharLength) + "...");
            // On the old servers the byte length and the character length are written together,
            // since the table stores both. Firebird 3 refuses to shorten a string in place, so
            // that case copies the values, and the rest is left to ALTER TYPE.
            if (c.old) {
                TStatement* st = c.Add("UPDATE RDB$FIELDS SET RDB$FIELD_LENGTH=" + std::to_string(M.FieldLength) +
                                       ", " + "RDB$CHARACTER_LENGTH=" + std::to_string(M.CharLength) + CRLF +
                                       "  WHERE RDB$FIELD_NAME=(SELECT RDB$FIELD_SOURCE FROM RDB$RELATION_FIELDS" +
                                       CRLF + "  WHERE RDB$RELATION_NAME='" + c.tbl + "' AND  RDB$FIELD_NAME='" +
                                       c.col + "')" + CRLF);
                c.Note("DataType conversion: field LENGTH change /" + c.tbl + "(" + c.col + ")/ from " +
                           std::to_string(T.CharLength) + " to " + std::to_string(M.CharLength),
                       st);
            } else if (c.fb3 && M.CharLength < T.CharLength) {
                c.ConvertByCopy();
            } else {
                c.ConvertByAlterType();
            }
            c.Views();
            c.wrote = true;
        } else if (c.charsetCmp && M.CharSet != T.CharSet &&
                   In(M.FieldType, {iftVarchar, iftChar, iftBlob, iftCstring})) {
            if (c.fb3) {
                // the engine's ALTER TYPE keeps the old character set
                if (M.FieldType == iftBlob || T.FieldType == iftBlob) {
                    c.CannotBeDone("no DDL changes the character set of a BLOB");
                } else {
                    c.ConvertByCopy();
                }
            } else {
                TStatement* st = nullptr;
                // A master without a character set, or with NONE, clears the ID in the type row.
                // If the target has NONE as well, neither branch applies and no statement is
                // written, though the difference is still noted.
                if ((M.CharSet.empty() || M.CharSet == "NONE") && T.CharSet != "NONE") {
                    T.DoBeforeDrop();
                    st = c.Add(std::string("UPDATE RDB$FIELDS SET RDB$Character_Set_ID = NULL\r\n") +
                               "  WHERE RDB$FIELD_NAME=(SELECT RDB$FIELD_SOURCE FROM RDB$RELATION_FIELDS\r\n" +
                               "  WHERE RDB$RELATION_NAME='" + c.tbl + "' and RDB$FIELD_NAME='" + c.col + "')" + CRLF);
                } else if (!M.CharSet.empty() && M.CharSet != "NONE") {
                    T.DoBeforeDrop();
                    // The row stores the character set by number, so the number is looked up by
                    // name when the script runs and the script does not depend on its value.
                    st = c.Add(std::string("UPDATE RDB$FIELDS SET RDB$Character_Set_ID =\r\n") +
                               "(Select C.Rdb$Character_Set_ID from Rdb$Character_Sets C\r\n" +
                               "where C.Rdb$Character_Set_Name='" + M.CharSet + "')" + CRLF +
                               "  WHERE RDB$FIELD_NAME=(SELECT RDB$FIELD_SOURCE FROM RDB$RELATION_FIELDS" + CRLF +
                               "  WHERE RDB$FIELD_NAME='" + c.col + "' AND RDB$RELATION_NAME='" + c.tbl + "')" + CRLF);
                }
                c.Note("DataType conversion: Charset difference /" + c.tbl + "(" + c.col + ")/", st);
            }
            c.Views();
        }
    }
    // character sets and collations are compared only where the option says so; a difference is named
    if (!c.charsetCmp && !M.Computed() && (M.CharSet != T.CharSet || M.Collation != T.Collation) &&
        In(M.FieldType, {iftChar, iftVarchar, iftCstring, iftBlob}))
        CharsetLeftOut(c.cmp, "column " + c.tbl + "." + c.col, M, T);
    // 5. collation
    if (c.charsetCmp && M.Collation != T.Collation && In(M.FieldType, {iftChar, iftVarchar, iftCstring}) &&
        !M.Computed() && !copied) {
        // A column that went through a new one does not get here, as copied is set and the new
        // column was created with the master's collation. What remains cannot be changed by
        // Firebird 3 DDL and is named.
        if (c.fb3) {
            c.CannotBeDone("no DDL changes a collation");
        } else if (!M.Collation.empty()) {
            // The collation is written at the column, in RDB$RELATION_FIELDS, whereas the
            // character set above belongs to the type row in RDB$FIELDS. An empty master collation
            // clears the column's entry in the branch below.
            TStatement* st = c.Add(std::string("UPDATE RDB$RELATION_FIELDS SET RDB$Collation_ID =\r\n") +
                                   "(Select C.Rdb$Collation_ID from Rdb$Collations C\r\nwhere C.Rdb$Collation_Name=" +
                                   QuotedStr(M.Collation) + ")" + CRLF + "  WHERE RDB$FIELD_NAME=" + QuotedStr(c.col) +
                                   " AND RDB$RELATION_NAME=" + QuotedStr(c.tbl) + CRLF);
            c.Note("DataType conversion: Collation difference (replace) /" + c.tbl + "(" + c.col + ")/", st);
        } else {
            TStatement* st = c.Add(std::string("UPDATE RDB$RELATION_FIELDS SET RDB$Collation_ID = Null\r\n") +
                                   "  WHERE RDB$FIELD_NAME=" + QuotedStr(c.col) +
                                   " AND RDB$RELATION_NAME=" + QuotedStr(c.tbl) + CRLF);
            c.Note("DataType conversion: Collation difference (clear) /" + c.tbl + "(" + c.col + ")/", st);
        }
        c.Views();
    }
    // 6, 7. BLOB sub-type and segment size
    if (M.FieldType == iftBlob && T.FieldType == iftBlob) {
        if (M.SubType != T.SubType) {
            if (c.fb3) {
                c.CannotBeDone("no DDL changes a BLOB sub-type");
            } else {
                TStatement* st = c.Add("UPDATE RDB$FIELDS SET RDB$FIELD_SUB_TYPE = " + std::to_string(M.SubType) +
                                       c.Where1() + CRLF);
                c.Note("DataType conversion: Blob SUB_TYPE /" + c.tbl + "(" + c.col + ")/", st);
            }
        }
        // A segment size of 0 in the master means it gives none, so the target keeps its own
        // instead of being set to 0.
        if (M.SegmentSize != T.SegmentSize && M.SegmentSize != 0) {
            if (c.fb3) {
                c.CannotBeDone("no DDL changes a BLOB segment size");
            } else {
                TStatement* st = c.Add("UPDATE RDB$FIELDS SET RDB$SEGMENT_LENGTH = " +
                                       std::to_string(M.SegmentSize) + c.Where1() + CRLF);
                c.Note("DataType conversion: Blob SEGMENT_SIZE /" + c.tbl + "(" + c.col + ")/", st);
            }
        }
    }
    // 8. two columns of unknown type on different domains
    if (M.FieldType == iftUnknown && T.FieldType == iftUnknown && M.DomainName != T.DomainName)
        c.Note("-- Table: " + c.tbl + " Field: " + c.col + " [Domain-defined Field's difference]", nullptr);
    // 9. NULL / NOT NULL
    if (M.Nullable != T.Nullable && !M.Computed() && !copied) {
        c.Comment("Alter Field (Null / Not Null)...");
        TStatement* st;
        if (c.fb3)
            st = c.Add("ALTER TABLE " + c.Q(c.tbl) + " ALTER " + c.Q(c.col) +
                       (M.Nullable ? " DROP NOT NULL" : " SET NOT NULL"));
        else
            st = c.Add(std::string("UPDATE RDB$RELATION_FIELDS SET RDB$NULL_FLAG = ") + (M.Nullable ? "NULL" : "1") +
                       " WHERE RDB$FIELD_NAME='" + c.col + "' AND RDB$RELATION_NAME='" + c.tbl + "'" + CRLF);
        c.Note("DataType conversion: Nullable difference /" + c.tbl + "(" + c.col + ")/", st);
        c.wrote = true;
    }
    // 10. default
    if (M.GetDefValue() != T.GetDefValue() && !M.Computed() && !copied && !M.Identity) {
        const std::string note = "DataType conversion: DEFAULT difference /" + c.tbl + "(" + c.col + ")/";
        // The test is on the server version and not on the Firebird 3 road, so a Firebird with an
        // older ODS takes the ALTER as well. An empty default in the master drops the target's.
        if (IBOptions(c.cmp.ServerOptions).GetServerVersion() == st_FireBird_2x) {
            T.DoBeforeDrop();
            TStatement* st = c.Add(c.AlterHead() + " " +
                                   (M.GetDefValue().empty() ? std::string("DROP DEFAULT") : "SET DEFAULT " + M.GetDefValue()));
            c.Note(note, st);
        } else {
            // CREATE DOMAIN cannot be based on another domain, so for a column on a domain the
            // type behind it is used. If that domain is missing, the column itself serves.
            const TFldData& src = M.DomainName.empty() ? M : *(TypeOfColumn(M) ? TypeOfColumn(M) : &M);
            // The system table keeps a default both as source text and in compiled form, and the
            // compiled form cannot be written by hand. A temporary domain with the new default
            // makes the server compile it; both values are then copied to the column. The domain
            // can be dropped only after the copy.
            auto temp = std::make_unique<TFldData>(M.Objs);
            temp->Assign(src);
            temp->SetObjName("IBCXXX");
            temp->DefaultValue = M.GetDefValue();
            temp->OwnerObj = nullptr;
            c.Add("CREATE DOMAIN " + temp->Def());
            TStatement* st = c.Add(
                std::string("UPDATE RDB$RELATION_FIELDS SET RDB$DEFAULT_SOURCE=\r\n") +
                "(SELECT RDB$DEFAULT_SOURCE FROM RDB$FIELDS where RDB$FIELD_NAME='IBCXXX'),\r\nRDB$DEFAULT_VALUE=\r\n" +
                "(SELECT RDB$DEFAULT_VALUE FROM RDB$FIELDS where RDB$FIELD_NAME='IBCXXX')\r\nWHERE RDB$FIELD_NAME='" +
                c.col + "' AND RDB$RELATION_NAME='" + c.tbl + "'");
            c.Add("DROP DOMAIN IBCXXX");
            // The type row of a plain column may carry a default too. It is cleared, so that the
            // value stored at the column is the one left.
            if (M.DomainName.empty())
                c.Add(std::string("UPDATE RDB$FIELDS SET RDB$DEFAULT_VALUE = NULL,\r\nRDB$DEFAULT_SOURCE = '' ") +
                      "WHERE RDB$FIELD_NAME =\r\n(SELECT RDB$FIELD_SOURCE FROM RDB$RELATION_FIELDS\r\n" +
                      "WHERE RDB$FIELD_NAME = '" + c.col + "' AND RDB$RELATION_NAME = '" + c.tbl + "')");
            c.Note(note, st);
        }
    }
    // 11. plain type to domain
    TCustomObjs* master = M.Objs ? M.Objs->GetObjsMaster() : nullptr;
    // The change from a plain type to a domain was passed over above, where the type step leaves
    // out master columns on domains. It is made here if the master's model really holds the domain
    // and the column was not copied.
    if (!copied && !M.DomainName.empty() && T.DomainName.empty() && master && master->Domains.Find(master->KeyOf(M.DomainSchema, M.DomainName))) {
        const int rule = IBAllowDataTypeAlter(M, T);
        if (c.fb3) {
            c.TypeChangeFirebird3();
        } else if (c.allow) {
            // The choice follows the one for plain types: a refused conversion or an old server
            // writes the system tables, the rest alter the type. Without the option a refused
            // conversion stays in the script as a comment.
            if (rule == -1 || c.old) c.ConvertBySystemTables();
            else c.ConvertByAlterType();
        } else if (rule == -1) {
            c.Comment("DataType conversion not supported: \r\nALTER TABLE " + c.Q(c.tbl) + " ALTER COLUMN " +
                      c.Q(c.col) + " TYPE " + M.FieldTypeDef());
        } else if (c.old) {
            c.ConvertBySystemTables();
        } else {
            c.ConvertByAlterType();
        }
    }
}
}  // namespace

TDBFieldType IBCatalogFieldType(const TFldData& f, int ibType) {
    switch (ibType) {
        case 7: return iftSmallInt;
        case 8: return iftInteger;
        case 9: return iftQuad;
        case 10: return iftFloat;
        case 12: return iftDate;
        case 13: return iftTime;
        case 14: return iftChar;
        case 16: return iftBigInt;
        case 17: case 23: return iftBoolean;
        case 27: return iftDoublePrecision;
        // Code 35 is a date with its time. Dialect 3 calls it TIMESTAMP; in other dialects, and
        // for a field without a model, it is DATE, which matches what ColumnTypeText writes.
        case 35: return f.Objs && IBOptions(f.Objs->ServerOptions).SQLDialect() == 3 ? iftTimeStamp : iftDate;
        case 37: return iftVarchar;
        case 40: return iftCstring;
        case 261: return iftBlob;
        default: return iftUnknown;
    }
}

// Returns 1 when the server can alter the type, 0 for no difference and -1 for a change it
// refuses. INTEGER to BIGINT gives 1, BIGINT to INTEGER gives -1. If a domain cannot be found the
// answer is 1, which leaves the decision to the server.
int IBAllowDataTypeAlter(const TFldData& newCol, const TFldData& oldCol) {
    const TFldData* n = TypeOfColumn(newCol);
    const TFldData* o = TypeOfColumn(oldCol);
    if (!n || !o) return 1;
    const TDBFieldType nt = EffectiveType(*n), ot = EffectiveType(*o);
    int r;
    if (nt != ot) {
        // The switch goes by the old type and tests the new one. Between VARCHAR and CHAR the
        // length is not looked at: CHAR(20) to VARCHAR(10) still gives 1, and ConvertByAlterType
        // catches the shortening by its own length check.
        switch (ot) {
            case iftInteger: r = In(nt, {iftFloat, iftDoublePrecision, iftSmallInt}) ? -1 : 1; break;
            case iftBigInt: r = In(nt, {iftInteger, iftFloat, iftDoublePrecision, iftSmallInt}) ? -1 : 1; break;
            case iftFloat: r = nt == iftDoublePrecision ? 1 : -1; break;
            case iftDoublePrecision: case iftBlob: r = -1; break;
            case iftVarchar: case iftChar: r = In(nt, {iftVarchar, iftChar}) ? 1 : -1; break;
            case iftSmallInt: r = In(nt, {iftInteger, iftBigInt, iftFloat, iftDoublePrecision}) ? 1 : -1; break;
            default: r = 1; break;
        }
    } else if (In(ot, {iftVarchar, iftChar})) {
        // For the same string type the length decides: 10 to 20 characters gives 1, 20 to 10 gives
        // -1, and equal lengths give 0.
        r = o->CharLength < n->CharLength ? 1 : o->CharLength > n->CharLength ? -1 : 0;
    } else {
        r = 0;
    }
    // This comes last so that it overrides the answers above: a change of array bounds is refused
    // even where the element type could be altered.
    if (n->ArrayBoundsDiff(*o)) r = -1;
    return r;
}

// Stricter than IBAllowDataTypeAlter: true means that the new type holds every value of the old
// one. Pairs that are not listed give false, even equal types such as DATE and DATE, so a move
// between two DATE domains goes by copy.
bool IBAlterTypeWidens(const TFldData& n, const TFldData& o) {
    const TDBFieldType nt = n.FieldType, ot = o.FieldType;
    // CSTRING may change only into CSTRING, while CHAR and VARCHAR may replace each other. In both
    // cases the new length must not be shorter.
    if (IsStr(nt) && IsStr(ot)) return n.CharLength >= o.CharLength && (nt != iftCstring) == (ot != iftCstring);
    if ((IsInt(nt) || IsNum(nt)) && (IsInt(ot) || IsNum(ot))) {
        int np, ns, op, os;
        Digits(n, np, ns);
        Digits(o, op, os);
        if (IsInt(nt) && !IsInt(ot)) return false;
        // Decimals, digits before the point and storage must all be kept. NUMERIC(9,2) to
        // NUMERIC(12,2) passes with 2 against 2, 10 against 7 and rank 3 against 2. NUMERIC(9,2)
        // to NUMERIC(9,4) fails, as 5 digits before the point are fewer than 7.
        return ns >= os && np - ns >= op - os && IntRank(n) >= IntRank(o);
    }
    if (ot == iftFloat && nt == iftDoublePrecision) return true;
    if (ot == iftDate && nt == iftTimeStamp) return true;
    return false;
}

namespace {

// Whether the Firebird 3 road changes the column through a new one whose UPDATE converts each
// value (AlterIBColumn's choice: a type its ALTER refuses or that may not keep every value, be
// it a plain type, another domain or a domain for a plain type; a shorter string; another
// character set).
bool IBGoesByCopy(const TFldData& M, const TFldData& T, bool fb3, bool charsetCmp) {
    // This repeats the choices of AlterIBColumn and TypeChangeFirebird3 without writing anything.
    // ValuesRefused tests only the columns it names, so if the two drift apart, values would go
    // untested or be tested for nothing.
    if (!fb3 || M.Computed() || T.Computed()) return false;
    const TFldData* n = TypeOfColumn(M);
    const TFldData* o = TypeOfColumn(T);
    // Matches the last step of AlterIBColumn, which moves a plain column onto a domain the master
    // holds. A different body is excluded, because that leads to a rebuild.
    const bool toDomain = !M.DomainName.empty() && T.DomainName.empty() && M.Objs &&
                          M.Objs->Domains.Find(M.Objs->KeyOf(M.DomainSchema, M.DomainName)) && M.Body == T.Body;
    const bool typeChange = (M.FieldTypeDef() != T.FieldTypeDef() && M.FieldType != iftDomain) ||
                            (M.FieldType == iftDomain && T.FieldType == iftDomain && M.DomainName != T.DomainName) ||
                            toDomain;
    if (typeChange) {
        // Each of these answers false for the same reasons TypeChangeFirebird3 does not copy: an
        // unknown domain goes to ALTER TYPE, and BLOBs, float against time and arrays are only
        // named or handled elsewhere.
        if (!n || !o || n->FieldType == iftBlob || o->FieldType == iftBlob) return false;
        if ((IsFloat(n->FieldType) && IsDateTime(o->FieldType)) || (IsFloat(o->FieldType) && IsDateTime(n->FieldType)))
            return false;
        if (M.ArrayBoundsDiff(T) || !n->ArrayBounds.empty() || !o->ArrayBounds.empty()) return false;
        return !IBAlterTypeWidens(*n, *o);
    }
    if (M.Body != T.Body) return false;
    const bool sameStrKind = M.FieldType == T.FieldType && IsStr(M.FieldType);
    if (sameStrKind && M.CharLength < T.CharLength) return true;
    // With equal types and lengths, another character set is the one remaining reason for a copy,
    // and only when character sets are compared.
    return charsetCmp && M.CharSet != T.CharSet && IsStr(M.FieldType) && T.FieldType != iftBlob;
}

// A message of the engine on one line, as UTF-8: the engine writes a value it names in the
// character set of its column (charset), a GB2312 or GBK one read as such.
std::string OneLine(const std::string& message, const std::string& charset) {
    std::string r;
    for (char c : message) {
        // Carriage returns are dropped and a line feed becomes one blank, unless the text is still
        // empty or ends in one. Two lines "a" and "b" become "a b".
        if (c == '\r') continue;
        if (c == '\n') {
            if (!r.empty() && r.back() != ' ') r += ' ';
            continue;
        }
        r += c;
    }
    // where in the comparer's own block the engine stopped says nothing of the rows
    if (const size_t at = r.find(" -At block line"); at != std::string::npos) r.erase(at);
    while (!r.empty() && (r.back() == ' ' || r.back() == '.')) r.pop_back();
    // Text that is already UTF-8 is returned untouched; converting it as GBK would garble it. If
    // the bytes are still invalid after the attempt, they pass through UTF-32 and back.
    if (text::IsValidUtf8(r)) return r;
    const std::string cs = UpperCase(charset);
    if (cs == "GB_2312" || cs == "GBK" || cs == "GB18030") r = text::GbkToUtf8(r);
    return text::IsValidUtf8(r) ? r : text::Utf32ToUtf8(text::Utf8ToUtf32(r));
}

}  // namespace

bool TIBWriter::ConvertsValuesOnTarget(const TCustomDBComparer& cmp, const TFldData& m, const TFldData& t) const {
    return IBGoesByCopy(m, t, Firebird3Road(cmp), IBOptions(cmp.ServerOptions).IBCompareOptions().FldCharsetCompare);
}

// The values the new-column road copies are converted on the target first, each distinct value
// (told apart by their bytes) assigned to a variable of the new type as the UPDATE assigns it to
// the new column: the rows that hold one the engine refuses, the first value and the keys of the
// first rows that hold it, and the engine's word on it. Nothing is changed: the blocks only read.
std::string TIBWriter::ValuesRefused(TCustomDBComparer& cmp, const TTblData& m, const TTblData& t) const {
    // Returns the message for the first column with refused values, so later columns are not tried
    // once one fails. An empty result means that no refusal was found.
    const bool charsetCmp = IBOptions(cmp.ServerOptions).IBCompareOptions().FldCharsetCompare;
    for (const auto& mc : m.Columns) {
        const TFldData* tc = FindField(t.Columns, mc->GetObjName());
        // A column missing from the target has no values to convert, and one not changed by copy
        // has no UPDATE that could fail.
        if (!tc || !IBGoesByCopy(*mc, *tc, Firebird3Road(cmp), charsetCmp)) continue;
        const std::string table = t.QuoteIdent(t.GetObjName()), column = t.QuoteIdent(tc->GetObjName());
        // a domain the target lacks yet (the script makes it) is tried by its type
        std::string type = IBCopyType(*mc, *tc, charsetCmp);
        if (!mc->DomainName.empty() && cmp.GetTObjs() &&
            !cmp.GetTObjs()->Domains.Find(cmp.GetTObjs()->KeyOf(mc->DomainSchema, mc->DomainName)))
            if (const TFldData* d = TypeOfColumn(*mc)) type = d->FieldTypeDef();
        // The old column's type decides how values are grouped and shown, also when it comes from
        // a domain. If that domain is missing, the values are treated as not being text.
        const TFldData* old = TypeOfColumn(*tc);
        const bool text = old && IsStr(old->FieldType);
        // values told apart by their bytes, as a case- or accent-blind collation would join them
        const int bytes = text ? std::max(1, old->FieldLength > 0 ? old->FieldLength : old->CharLength * 4) : 0;
        // Without a known byte length the width is four bytes a character, so 20 characters give
        // 80. It is capped at 32765, the longest VARCHAR Firebird takes, and is at least 1.
        const auto octets = [&](const std::string& v) {
            return "CAST(" + v + " AS VARCHAR(" + std::to_string(std::min(bytes, 32765)) + ") CHARACTER SET OCTETS)";
        };
        // Under a collation that ignores case, 'a' and 'A' would fall into one group and just one
        // of them would be tried. Grouping by the bytes as well keeps them apart.
        const std::string group = text ? "GROUP BY " + column + ", " + octets(column) : "GROUP BY " + column;
        // V has the type of the existing column and N that of the new one, so the assignment of V
        // to N is the conversion under test.
        const std::string declare = "DECLARE V TYPE OF COLUMN " + table + "." + column + ";\r\nDECLARE N " + type + ";\r\n";
        const std::string shown = text ? "SUBSTRING(V FROM 1 FOR 61)" : "CAST(V AS VARCHAR(60))";
        // the first rows that hold the first value refused, named by the table's key
        const TStrings key = RefusalKey(cmp, t);
        std::string outputs, keys, into;
        // Two key columns give the outputs K0 and K1, two casts to text and the target list ":K0,
        // :K1". The three strings have to keep the same order, or key values would be shown under
        // the wrong column.
        for (size_t i = 0; i < key.size(); ++i) {
            const std::string k = "K" + std::to_string(i);
            outputs += ", " + k + " VARCHAR(100) CHARACTER SET UTF8";
            keys += std::string(i ? ", " : "") + "CAST(" + t.QuoteIdent(key[i]) + " AS VARCHAR(100) CHARACTER SET UTF8)";
            into += std::string(i ? ", :" : ":") + k;
        }
        // Rows are matched to the refused value by its bytes too. By the collation alone, rows
        // with a merely equal value would be listed as holding the refused one.
        const std::string same = text ? column + " = :W AND " + octets(column) + " = " + octets(":W") : column + " = :W";
        // A table without a key returns one row with the count and the value. With a key, up to
        // three rows come back, each repeating the count and the value beside its key.
        const std::string rows = key.empty() ? std::string("SUSPEND;")
                                             : "FOR SELECT FIRST 3 " + keys + " FROM " + table + " WHERE " + same +
                                                   " INTO " + into + " DO SUSPEND;";
        TTargetSession session(cmp.GetSQLExec());
        std::string error;
        // The block walks the distinct values and assigns each to N. A refusal is caught by WHEN
        // ANY, which adds the number of rows with that value to BAD and keeps the first such value
        // in W. With 5 in three rows and 40000 in two, INTEGER to SMALLINT gives BAD 2 and
        // FIRST_BAD 40000. If the value cannot be turned into text, a question mark is shown.
        const auto counted = session.Rows(
            "EXECUTE BLOCK RETURNS (BAD BIGINT, FIRST_BAD VARCHAR(62) CHARACTER SET UTF8" + outputs + ") AS\r\n" +
                declare + "DECLARE W TYPE OF COLUMN " + table + "." + column +
                ";\r\nDECLARE C BIGINT;\r\nDECLARE FOUND SMALLINT = 0;\r\nBEGIN\r\n  BAD = 0;\r\n  FOR SELECT " +
                column + ", COUNT(*) FROM " + table + " " + group +
                " INTO :V, :C DO\r\n  BEGIN\r\n    N = V;\r\n    WHEN ANY DO\r\n    BEGIN\r\n      BAD = BAD + C;\r\n"
                "      IF (FOUND = 0) THEN\r\n      BEGIN\r\n        FOUND = 1;\r\n        W = V;\r\n        FIRST_BAD = " +
                shown + ";\r\n        WHEN ANY DO FIRST_BAD = '?';\r\n      END\r\n    END\r\n  END\r\n"
                "  IF (FOUND = 0) THEN SUSPEND;\r\n  ELSE " + rows + "\r\nEND",
            4, error);
        const std::string what = "column " + TableCaption(t) + "." + mc->GetObjName() + " is converted (" +
                                 ShownType(*tc) + " -> " + ShownType(*mc) + ")";
        // the target cannot be asked (a script's model): nothing to count
        if (!counted && error.empty()) continue;
        // what cannot be tried is not run untried
        const std::string charset = !old || old->CharSet.empty() ? IBOptions(cmp.ServerOptions).DBCharSet() : old->CharSet;
        // An error here means the trial itself failed, for example in preparing the block. It is
        // reported as a refusal, since nothing is then known about the values.
        if (!counted) return what + " and its values cannot be tried on the target: " + OneLine(error, charset);
        // A count of 0, or no usable first row, means the column converts, and the loop goes on to
        // the next one. The count arrives as text, hence the comparison with "0".
        if (counted->empty() || counted->front().empty() || !counted->front()[0] || *counted->front()[0] == "0") continue;
        const int64_t n = std::strtoll(counted->front()[0]->c_str(), nullptr, 10);
        // each row read: the value, then the key; as a refusal reads them, the key first
        TReadRows read;
        for (const auto& row : *counted) {
            // A row comes as count, value and key parts. For count 2, value 40000 and key 7 the
            // result is 7, 40000. The min keeps the start inside a row shorter than two fields.
            std::vector<std::optional<std::string>> r(row.begin() + std::min<std::ptrdiff_t>(2, row.size()), row.end());
            r.push_back(row.size() > 1 ? row[1] : std::nullopt);
            read.push_back(std::move(r));
        }
        // the engine's own word on the first value it refuses: the same values, without a handler
        session.FirstRow("EXECUTE BLOCK AS\r\n" + declare + "BEGIN\r\n  FOR SELECT " + column + " FROM " + table + " " +
                             group + " INTO :V DO\r\n    N = V;\r\nEND",
                         error);
        return what + " and rows hold values it refuses: " +
               RefusedRowsText(RefusedRowsOfTable(t, key, {tc->GetObjName()}, n, read)) +
               (error.empty() ? std::string() : ": " + OneLine(error, charset));
    }
    return {};
}

std::string TIBWriter::TableHead(const TTblData& t) const {
    if (t.ExternalFile.empty()) return {};
    return std::string(CRLF) + "EXTERNAL FILE " + QuotedStr(t.ExternalFile) + CRLF;
}

// Servers before ALTER COLUMN ... POSITION have the position written into the system table.
void TIBWriter::UpdateColumnPositions(TCustomDBComparer& cmp) const {
    // Writes the column order of the tables marked by a change such as ConvertByCopy. With the
    // option off, or without an executor or master, it returns at once and leaves the marks as
    // they are.
    TCustomSQLExec* exec = cmp.GetSQLExec();
    TCustomObjs* master = cmp.GetMObjs();
    if (!IBOptions(cmp.ServerOptions).IBCompareOptions().UpdateFieldPosition || !exec || !master) return;
    const bool old = OldIBServer(cmp);
    for (const auto& e : master->Tables) {
        auto* m = dynamic_cast<TTblData*>(e.obj.get());
        if (!m || !m->UpdFldPos) continue;
        // Positions count from 1 in the master's order, and all columns of the table are written,
        // not just the moved one. Going upwards is needed: from B, C, A the first step puts A at
        // 1, and B at 2 and C at 3 then confirm the rest.
        int n = 0;
        for (auto& c : m->Columns) {
            ++n;
            std::string text;
            if (old)
                text = "UPDATE RDB$RELATION_FIELDS SET RDB$FIELD_POSITION = " + std::to_string(n) + CRLF +
                       " WHERE RDB$RELATION_NAME = " + QuotedStr(m->GetObjName()) +
                       " AND RDB$FIELD_NAME = " + QuotedStr(c->GetObjName());
            else
                text = "ALTER TABLE " + m->QuoteIdent(m->GetObjName()) + " ALTER COLUMN " +
                       m->QuoteIdent(c->GetObjName()) + " POSITION " + std::to_string(n);
            exec->Add(text, stStatement, c->GetObjName(), dboField, odbAlter, m->GetObjName());
        }
        // Clearing the mark keeps a second call from writing the same positions again.
        m->UpdFldPos = false;
    }
}

// -- the script's layout, views and sequences

// A table's trigger stands alone between SET TERM lines.
void TIBWriter::TableTrigger(const std::string& def, const std::string&, TStrings& s) const {
    // The terminator handed in is not used: the trigger's body contains semicolons, so it is ended
    // by the ^ that the line before it sets.
    s.push_back("");
    s.push_back("SET TERM ^ ;");
    s.push_back("");
    s.push_back(def);
    s.push_back("^");
    s.push_back("");
    s.push_back("SET TERM ; ^");
}

std::string TIBWriter::DatabaseCreate(const TDataBaseObj& db) const {
    const TIBServerOptions& o = IBOptions(db.ServerOptions);
    const TIBDatabaseOptions& d = o.DatabaseOptions();
    const TConnectionOptions& c = *db.ConnectionOptions;
    std::string r;
    // The character set and dialect are written before CREATE DATABASE, because the new database
    // is created under the settings in force at that moment. Dialect 1 gets no line.
    if (!o.DBCharSet().empty()) r += "SET NAMES " + o.DBCharSet() + ";" + CRLF;
    if (o.SQLDialect() == 2 || o.SQLDialect() == 3) r += "SET SQL DIALECT " + std::to_string(o.SQLDialect()) + ";" + CRLF;
    if (!c.DatabaseName.empty()) {
        r += "CREATE DATABASE " + QuotedStr(c.DatabaseName) + CRLF;
        // The real password is not written: kMaskedPassword takes its place, and an empty password
        // stays empty. The user has to fill it in before the script can create the database.
        r += "USER " + QuotedStr(c.UserName) + " PASSWORD " + QuotedStr(c.Password.empty() ? "" : kMaskedPassword);
        if (d.PageSize) r += std::string(CRLF) + "PAGE_SIZE " + std::to_string(d.PageSize);
        if (!o.DBCharSet().empty()) r += "  DEFAULT CHARACTER SET " + o.DBCharSet();
        r += std::string(";") + CRLF;
    }
    if (!d.ServerVersionText.empty()) {
        r += "/* Server: " + d.ServerVersionText + ".  ODS: " + std::to_string(d.ODSMajor) + "." +
             std::to_string(d.ODSMinor) + ".";
        r += d.ForcedWrites ? " Forced Writes: Enabled. " : " Forced Writes: Disabled.";
        r += " */";
    }
    return r;
}

// -- indexes, domains, roles and grants

namespace {

bool IsCharType(TDBFieldType t) { return t == iftVarchar || t == iftChar || t == iftCstring; }

// One domain's alteration on Firebird/InterBase.
struct DomainAlter {
    // Holds references to the comparer and both domains and lives for the one call in AlterDomain,
    // so it must not be stored.
    TCustomDBComparer& cmp;
    TCustomSQLExec* exec;
    TDmnData& M;
    TDmnData& T;
    // Capital M and T are the domains, small m and t their type fields. Both are dereferenced in
    // the constructor, so each domain must have a type field.
    const TFldData& m;
    const TFldData& t;
    // ib5 implies ib6, as both are "up to" tests. Old servers thus take the ib5 branch where there
    // is one, and the ib6 branch covers them as well.
    bool fb3, ib5, ib6, allow, charsets;
    std::string name, q;
    bool usersHandled = false;
    bool charsetWritten = false;  // the type statement already carried the new character set
    bool charsetDone = false, collationDone = false;  // each change is scripted once

    DomainAlter(TCustomDBComparer& c, TDmnData& master, TDmnData& target)
        : cmp(c), exec(c.GetSQLExec()), M(master), T(target), m(*master.TypeField), t(*target.TypeField) {
        // The version and options are read once. name is the bare name, used as data in
        // system-table statements, and q is the quoted one for DDL.
        const TIBSQLServerVersionType v = IBOptions(c.ServerOptions).GetServerVersion();
        fb3 = Firebird3Road(c);
        ib5 = v <= st_InterBase_5x;
        ib6 = v <= st_InterBase_6x;
        allow = IBOptions(c.ServerOptions).IBCompareOptions().AllowDataTypeConversion;
        charsets = IBOptions(c.ServerOptions).IBCompareOptions().FldCharsetCompare;
        name = M.GetObjName();
        q = M.QuoteIdent(name);
    }

    // Without an executor nothing is written and the result is null; the notes then carry no
    // statement.
    TStatement* Add(const std::string& text) {
        return exec ? exec->Add(text, stStatement, name, dboDomain, odbAlter) : nullptr;
    }
    void Note(const std::string& text, TStatement* st) { AddConversionNote(cmp, "Domain " + q + ": " + text, st); }
    void Comment(const std::string& text) { AddStepComment(exec, cmp.DatabaseType, text); }
    // Users of the domain are emptied or dropped before its type changes.
    void Users() {
        // Several steps can touch the type of one domain, for example its length and then its
        // character set. The flag makes sure the users are prepared once, before the first of
        // them.
        if (usersHandled) return;
        usersHandled = true;
        T.DoBeforeDrop();
    }
    // The target columns and parameters that use the domain.
    std::string UsedBy() const {
        // Searches the columns of the target's tables and lists them as table.column, separated by
        // commas. Without a target, or with no match, the text reads "no column", so the message
        // stays a full sentence.
        std::string r;
        if (TCustomObjs* tm = cmp.GetTObjs())
            for (const auto& e : tm->Tables)
                for (const auto& c : static_cast<TTblData*>(e.obj.get())->Columns)
                    if (c->DomainName == name) r += (r.empty() ? "" : ", ") + c->TableName + "." + c->GetObjName();
        return r.empty() ? std::string("no column") : r;
    }
    void Refused() {
        // The refusal is reported as an error message, in the log and as a comment in the script.
        // No statement is written, so the domain keeps its type.
        const std::string text = "Cannot alter domain " + name + " from " + t.FieldTypeDef() + " to " +
                                 m.FieldTypeDef() + ": the server refuses the change (used by " + UsedBy() + ").";
        cmp.MsgManager.AddMsg(text, mt_Err, &M);
        cmp.DoLogNextLine("Error: " + text);
        Comment(text);
    }
    // The character set the new type is written with: ALTER DOMAIN ... TYPE
    // without one gives the database's default.
    std::string CharSetClause() const {
        if (!IsCharType(m.FieldType)) return {};
        // The master's set comes first. If it has none and character sets are not compared, the
        // target's own is written, so that the ALTER does not change it unasked: with WIN1251 in
        // the target the clause is CHARACTER SET WIN1251. If they are compared, no clause is
        // written and the default applies.
        const std::string cs = !m.CharSet.empty() ? m.CharSet : !charsets ? t.CharSet : std::string();
        return cs.empty() ? std::string() : " CHARACTER SET " + cs;
    }

    void A1() {
        auto isTime = [](TDBFieldType x) { return x == iftDate || x == iftTime || x == iftTimeStamp; };
        auto isNum = [](TDBFieldType x) { return x == iftNumeric || x == iftDecimal; };
        // Run calls this for servers up to InterBase 5, where a domain's type can only be changed
        // in its system row.
        Users();
        if (isTime(m.FieldType) && isTime(t.FieldType) && M.Objs && IBOptions(M.Objs->ServerOptions).SQLDialect() == 3) {
            // The codes are those IBCatalogFieldType reads: 12 for DATE, 13 for TIME and 35 for
            // TIMESTAMP.
            const char* code = m.FieldType == iftDate ? "12" : m.FieldType == iftTime ? "13" : "35";
            TStatement* st = Add(std::string("UPDATE RDB$FIELDS SET RDB$FIELD_TYPE=") + code + CRLF +
                                 "  WHERE RDB$FIELD_NAME = " + QuotedStr(name));
            Note("Date/Time/TimeStamp conversion", st);
        } else if (isNum(m.FieldType) && isNum(t.FieldType)) {
            // Scale and precision are separate columns of the row and are written by separate
            // statements. The scale is stored negated, so two decimals are written as -2.
            if (m.Scale != t.Scale) {
                Comment("Alter Domain: " + q + " - scale conversion");
                TStatement* st = Add("UPDATE RDB$FIELDS SET RDB$FIELD_SCALE = " + std::to_string(-m.Scale) + CRLF +
                                     "  WHERE RDB$FIELD_NAME = " + QuotedStr(name));
                Note("Scale conversion", st);
            }
            if (m.Precision != t.Precision) {
                Comment("Alter Domain: " + q + " - precision conversion");
                TStatement* st = Add("UPDATE RDB$FIELDS SET RDB$FIELD_PRECISION = " + std::to_string(m.Precision) +
                                     CRLF + "  WHERE RDB$FIELD_NAME = " + QuotedStr(name));
                Note("Precision conversion", st);
            }
        }
    }

    void A2() {
        // Two BLOBs differ by sub-type or segment size, which Run handles in a later step.
        if (m.FieldType == iftBlob && t.FieldType == iftBlob) return;
        if (m.FieldTypeDef() != t.FieldTypeDef()) {
            // A column can be replaced by a new one, but a domain cannot without touching all its
            // users. On Firebird 3 a change that does not clearly widen the type is therefore
            // refused, even where the general rule would allow it.
            const bool refused = IBAllowDataTypeAlter(m, t) == -1 || (fb3 && !IBAlterTypeWidens(m, t));
            if (refused) {
                Refused();
            } else {
                Users();
                TStatement* st = Add("ALTER DOMAIN " + q + " TYPE " + m.FieldTypeDef() + (fb3 ? CharSetClause() : ""));
                // True when the ALTER has settled the character set: either the master's was
                // named, or sets are compared and leaving the clause out gives the default.
                // Without this flag the next step would alter the type a second time.
                charsetWritten = fb3 && IsCharType(m.FieldType) && (!m.CharSet.empty() || charsets);
                Note("DataType conversion " + t.TypeDef() + " -> " + m.FieldTypeDef(), st);
            }
        }
        // Other servers keep the character set and collation in the system row, apart from the
        // type. Run asks for the same steps later, and the flags inside them prevent a repeat.
        if (charsets && !fb3) {
            if (m.CharSet != t.CharSet) B1();
            if (m.Collation != t.Collation) B2();
        }
    }

    void A3() {
        Users();
        // Changes both lengths in the domain's own row. It is used where ALTER DOMAIN is not
        // available, and to shorten a string when conversions are allowed, as the ALTER would be
        // refused.
        TStatement* st = Add("UPDATE RDB$FIELDS SET RDB$FIELD_LENGTH=" + std::to_string(m.FieldLength) + ", " +
                             "RDB$CHARACTER_LENGTH=" + std::to_string(m.CharLength) + CRLF +
                             "  WHERE RDB$FIELD_NAME=" + "'" + name + "'");
        Note("character length alter", st);
    }

    void B1() {
        if (charsetDone) return;
        charsetDone = true;
        if (fb3) {
            // A type without characters has no character set to write, and after a type change the
            // ALTER may already have set it.
            if (!IsCharType(m.FieldType) || charsetWritten) return;
            Users();
            // If the master names no set, the target database's default is written out. When that
            // is unknown too, the clause is left off and the server applies its default.
            const std::string cs = m.CharSet.empty() ? DbCharSet() : m.CharSet;
            TStatement* st = Add("ALTER DOMAIN " + q + " TYPE " + m.FieldTypeDef() +
                                 (cs.empty() ? std::string() : " CHARACTER SET " + cs));
            Note("CharSet difference", st);
            return;
        }
        // When the master has NONE, or both sides have nothing to write, no statement is added and
        // the note goes out with a null statement.
        TStatement* st = nullptr;
        if (m.CharSet.empty() && t.CharSet != "NONE")
            st = Add(std::string("Update Rdb$Fields set Rdb$Character_Set_ID = NULL") + CRLF + "where Rdb$Field_Name='" +
                     name + "'");
        else if (!m.CharSet.empty() && m.CharSet != "NONE")
            st = Add(std::string("Update Rdb$Fields set Rdb$Character_Set_ID =") + CRLF +
                     "(Select C.Rdb$Character_Set_ID from Rdb$Character_Sets C" + CRLF +
                     "where C.Rdb$Character_Set_Name='" + m.CharSet + "')" + CRLF + "where Rdb$Field_Name='" + name +
                     "'");
        Note("CharSet difference", st);
    }

    // The target database's default character set.
    std::string DbCharSet() const {
        TCustomObjs* tm = cmp.GetTObjs();
        return tm ? IBOptions(tm->ServerOptions).DBCharSet() : std::string();
    }

    void B2() {
        if (collationDone) return;
        collationDone = true;
        // Neither the type change nor any other DDL here sets a domain's collation on Firebird 3,
        // so the difference is named once and left.
        if (fb3) {
            AddCannotBeDone(cmp, "Cannot be done: domain " + name + ": no DDL changes the collation (" +
                                     (t.Collation.empty() ? std::string("default") : t.Collation) + " -> " +
                                     (m.Collation.empty() ? std::string("default") : m.Collation) + ")");
            return;
        }
        TStatement* st;
        if (!m.Collation.empty())
            st = Add(std::string("Update Rdb$Fields set Rdb$Collation_ID =") + CRLF +
                     "(Select C.Rdb$Collation_ID from Rdb$Collations C" + CRLF +
                     "where C.Rdb$Collation_Name=" + QuotedStr(m.Collation) + ")" + CRLF +
                     "where Rdb$Field_Name=" + QuotedStr(name));
        else
            st = Add(std::string("Update Rdb$Fields set Rdb$Collation_ID = NULL") + CRLF +
                     "where Rdb$Field_Name = " + QuotedStr(name));
        Note("Collation difference", st);
    }

    void C() {
        // Run calls this for two BLOBs only. Sub-type and segment size are checked separately, so
        // one can be written or reported without the other.
        if (m.SubType != t.SubType) {
            if (fb3) {
                AddCannotBeDone(cmp, "Cannot be done: domain " + name + ": no DDL changes a BLOB sub-type (" +
                                         std::to_string(t.SubType) + " -> " + std::to_string(m.SubType) + ")");
            } else {
                TStatement* st = Add("Update Rdb$Fields set RDB$FIELD_SUB_TYPE = " + std::to_string(m.SubType) + CRLF +
                                     "where Rdb$Field_Name='" + name + "'");
                Note("Blob SUB_TYPE difference", st);
            }
        }
        if (m.SegmentSize != t.SegmentSize) {
            if (fb3) {
                AddCannotBeDone(cmp, "Cannot be done: domain " + name + ": no DDL changes a BLOB segment size (" +
                                         std::to_string(t.SegmentSize) + " -> " + std::to_string(m.SegmentSize) + ")");
            } else {
                TStatement* st = Add("Update Rdb$Fields set RDB$SEGMENT_LENGTH = " + std::to_string(m.SegmentSize) +
                                     CRLF + "where Rdb$Field_Name='" + name + "'");
                Note("Blob SEGMENT SIZE difference", st);
            }
        }
    }

    // M's definition under the temporary name.
    std::string TempDef() {
        const std::string saved = M.GetObjName();
        // Def takes the name from the object, so the domain is renamed while its text is made and
        // gets its own name back afterwards. The name must match the one the statements in D and E
        // look up and drop.
        M.SetObjName("IBC$TEMP");
        std::string r = M.Def();
        M.SetObjName(saved);
        return r;
    }

    void D() {
        if (m.CheckExpr == t.CheckExpr) return;
        Comment("Alter Domain: " + q + " - Check(...)");
        // Up to InterBase 6 a check is replaced through a temporary domain: the server compiles
        // the master's check there, and source and compiled form are copied over. The temporary
        // domain can be dropped only after the copy.
        if (ib6) {
            Add(TempDef());
            TStatement* st = Add(std::string("Update RDB$Fields set Rdb$Validation_Source =") + CRLF +
                                 "(Select Rdb$Validation_Source from Rdb$Fields where Rdb$Field_Name='IBC$TEMP')," +
                                 CRLF + "Rdb$Validation_BLR =" + CRLF +
                                 "(Select Rdb$Validation_BLR from Rdb$Fields where Rdb$Field_Name='IBC$TEMP')" + CRLF +
                                 "where RDB$FIELD_NAME='" + name + "'");
            Add("DROP DOMAIN IBC$TEMP");
            Note("check expression alter", st);
            return;
        }
        // A domain has room for one check, so the old one is dropped before the new one is added.
        // Nothing is put between CHECK and the expression, so CheckExpr has to bring its own
        // parentheses.
        if (!t.CheckExpr.empty()) Add("ALTER DOMAIN " + q + " DROP CONSTRAINT");
        if (!m.CheckExpr.empty()) Add("ALTER DOMAIN " + q + " ADD CHECK" + m.CheckExpr);
    }

    void E() {
        if (m.GetDefValue() == t.GetDefValue()) return;
        // The temporary domain is needed only up to InterBase 5 here, one version less than for
        // the check: from version 6 on the default is set or dropped by ALTER DOMAIN.
        if (ib5) {
            Add(TempDef());
            TStatement* st = Add(std::string("Update RDB$Fields set Rdb$Default_Source =") + CRLF +
                                 "(Select Rdb$Default_Source from Rdb$Fields where Rdb$Field_Name='IBC$TEMP')," + CRLF +
                                 "Rdb$Default_Value =" + CRLF +
                                 "(Select Rdb$Default_Value from Rdb$Fields where Rdb$Field_Name='IBC$TEMP')" + CRLF +
                                 "where RDB$FIELD_NAME='" + name + "'");
            Add("DROP DOMAIN IBC$TEMP");
            Note("Default-value alter", st);
            return;
        }
        if (!m.GetDefValue().empty()) Add("ALTER DOMAIN " + q + " SET DEFAULT " + m.GetDefValue());
        else Add("ALTER DOMAIN " + q + " DROP DEFAULT");
    }

    void F() {
        if (m.Nullable == t.Nullable) return;
        if (fb3) {
            // the server refuses NOT NULL while a column holds NULL, and the run stops there
            Add("ALTER DOMAIN " + q + (m.Nullable ? " DROP NOT NULL" : " SET NOT NULL"));
            return;
        }
        TStatement* st = Add(std::string("Update Rdb$Fields set Rdb$Null_Flag = ") + (m.Nullable ? "NULL" : "1") + CRLF +
                             "where Rdb$Field_Name='" + name + "'");
        Note("Nullable difference", st);
    }

    void Run() {
        // Type and length come first, then character set and collation, BLOB settings, check,
        // default and NOT NULL. The later steps rely on the type already being the master's, for
        // instance when a new default has to suit it.
        const bool sameCharType = IsCharType(m.FieldType) && m.FieldType == t.FieldType;
        if (m.CharLength == t.CharLength || !sameCharType) {
            if (m.TypeDef() != t.TypeDef()) {
                if (ib5) {
                    // TypeDef may differ where the bare type does not, so the type is compared
                    // once more before the system row is touched.
                    if (m.FieldTypeDef() != t.FieldTypeDef()) A1();
                } else {
                    A2();
                }
            }
        } else if (ib5) {
            A3();
        } else if (m.CharLength >= t.CharLength || fb3 || !allow) {
            // A longer string goes by ALTER DOMAIN. So does a shorter one on Firebird 3 or without
            // the option, where that method reports it as refused: 50 to 20 characters then gives
            // the message and no statement.
            A2();
        } else {
            A3();
        }
        if (charsets) {
            // On servers other than Firebird 3 these steps may have run during the type change.
            // Their own flags make a second call do nothing.
            if (m.CharSet != t.CharSet) B1();
            if (m.Collation != t.Collation) B2();
        } else if (m.CharSet != t.CharSet || m.Collation != t.Collation) {
            // compared only with the option; a difference is named
            CharsetLeftOut(cmp, "domain " + name, m, t);
        }
        if (m.FieldType == iftBlob && t.FieldType == iftBlob) C();
        D();
        E();
        F();
    }
};

}  // namespace

void TIBWriter::AlterDomain(TCustomDBComparer& cmp, TDmnData& M, TDmnData& T) const { DomainAlter(cmp, M, T).Run(); }

// The grant's text without identifier quoting (dialect 1), as every dialect reads it.
std::string TIBWriter::GrantKey(const TGntData& g) const {
    if (!g.Objs) return g.Def();
    TIBServerOptions& o = IBOptions(g.Objs->ServerOptions);
    // The dialect belongs to the model and is used by all its objects, so it is put back on both
    // ways out, also when Def throws. Otherwise names written later would lose their quotes.
    const TIBSQLDialectType saved = o.SQLDialect();
    o.SetSQLDialect(1);
    std::string r;
    try {
        r = g.Def();
    } catch (...) {
        o.SetSQLDialect(saved);
        throw;
    }
    o.SetSQLDialect(saved);
    return r;
}

// Firebird 3 alters the column; older servers move it in the system table.
void TDmnData::CheckTableDomainChange(const std::string& tableName, const std::string& fieldName) {
    TCustomObjs* master = Objs ? Objs->GetObjsMaster() : nullptr;
    TCustomObjs* target = Objs ? Objs->GetObjsTarget() : nullptr;
    TCustomSQLExec* exec = GetSQLExec();
    // Both models are needed, as the column is looked up by name in each. From here on Objs is
    // known to be set, since both pointers came from it.
    if (!master || !target) return;
    auto* mt = dynamic_cast<TTblData*>(master->Tables.Find(tableName));
    auto* tt = dynamic_cast<TTblData*>(target->Tables.Find(tableName));
    TFldData* mc = mt ? FindField(mt->Columns, fieldName) : nullptr;
    TFldData* tc = tt ? FindField(tt->Columns, fieldName) : nullptr;
    // Only a change from one domain to another is handled. A column missing on either side, a
    // plain type or the same domain ends the call without any statement.
    if (!mc || !tc || mc->FieldType != iftDomain || tc->FieldType != iftDomain || mc->DomainName == tc->DomainName)
        return;
    // The column is about to refer to the master's domain, so a domain not yet created is written
    // first; otherwise the statement would name something the target does not have.
    if (TDbObj* d = master->Domains.Find(master->KeyOf(mc->DomainSchema, mc->DomainName)); d && !d->GetObjCreated()) d->CreateDependDef();
    std::string text;
    if (Firebird3Road(*Objs))
        text = "ALTER TABLE " + QuoteIdent(tableName) + " ALTER COLUMN " + QuoteIdent(fieldName) + " TYPE " +
               QuoteIdent(mc->DomainName);
    else
        text = "update rdb$relation_fields set rdb$field_source='" + mc->DomainName + "'" + CRLF +
               "where rdb$relation_name='" + tableName + "' and rdb$field_name='" + fieldName + "'";
    if (!exec) return;
    TStatement* st = exec->Add(text, stStatement, tableName, dboTable, odbAlter);
    exec->DoMsgWrn("Assign table field to domain", st);
    // A view that uses the table or one of its columns is dropped and marked to be made again
    // after the change. The dependency may point at the table itself or at a column whose owner is
    // the table, so both are tested. A view no longer marked as created is skipped.
    for (TViwData* v : ObjectsOf<TViwData>(target->Views)) {
        bool uses = false;
        for (auto& l : v->DependsOn) {
            const TDbObj* d = l->DependObj;
            if (!d) continue;
            if (d == tt) uses = true;
            if (auto* c = dynamic_cast<const TFldData*>(d); c && c->OwnerObj == tt) uses = true;
        }
        if (!uses || !v->GetObjCreated()) continue;
        v->DropDependDef();
        v->SetReCreate(true);
    }
}

// UPDATE of the system tables, DESCRIBE or COMMENT ON, as the options choose.
std::string TIBWriter::DescriptionDef(const TDbObj& o) const {
    // Three forms exist for the same description. The system tables hold names as data, so there
    // the name is a string literal, while DESCRIBE and COMMENT ON take it as an identifier.
    const std::string Q = QuotedStr(o.Description);
    const std::string QN = QuotedStr(o.GetObjName());
    const TFldData* col = dynamic_cast<const TFldData*>(&o);
    // One class stands for columns and for procedure parameters; a set ParamType marks the latter.
    // For a parameter TableName holds the procedure's name, which is how owner is used below.
    bool isParam = col && col->ParamType != ioUnknown;
    std::string owner = col ? col->TableName : "";
    bool ownerIsView = col && col->OwnerObj && col->OwnerObj->KindCode == kcView;
    switch (o.GetUpdateDescriptionType()) {
        case udSysTables: {
            // Covers the kinds found by a single name. Columns and parameters need the owner's
            // name too, as the same name may occur under several owners, and have their own texts
            // below.
            auto upd = [&](const char* table, const char* where) {
                return std::string("UPDATE ") + table + " SET RDB$DESCRIPTION = \r\n" + Q + "\r\nWHERE " + where + " = " + QN;
            };
            switch (o.KindCode) {
                case kcDomain: return upd("RDB$FIELDS", "RDB$FIELD_NAME");
                case kcTable: case kcView: return upd("RDB$RELATIONS", "RDB$RELATION_NAME");
                case kcProcedure: return upd("RDB$PROCEDURES", "RDB$PROCEDURE_NAME");
                case kcTrigger: return upd("RDB$TRIGGERS", "RDB$TRIGGER_NAME");
                case kcException: return upd("RDB$EXCEPTIONS", "RDB$EXCEPTION_NAME");
                case kcIndex: return upd("RDB$INDICES", "RDB$INDEX_NAME");
                case kcFunction: return upd("RDB$FUNCTIONS", "RDB$FUNCTION_NAME");
                case kcGenerator: return upd("RDB$GENERATORS", "RDB$GENERATOR_NAME");
                case kcRole: return upd("RDB$ROLES", "RDB$ROLE_NAME");
                case kcField:
                    if (isParam)
                        return "UPDATE RDB$PROCEDURE_PARAMETERS SET RDB$DESCRIPTION = \r\n" + Q +
                               "\r\nWHERE RDB$PROCEDURE_NAME = " + QuotedStr(owner) + " AND RDB$PARAMETER_NAME = " + QN;
                    return "UPDATE RDB$RELATION_FIELDS SET RDB$DESCRIPTION = \r\n" + Q +
                           "\r\nWHERE RDB$RELATION_NAME = " + QuotedStr(owner) + " AND RDB$FIELD_NAME = " + QN;
                // A kind without a form of its own does not lose its description: it goes into the
                // script as a comment. The other two modes end the same way.
                default: return o.GenComment(o.Description);
            }
        }
        case udDescribe: {
            const char* word = nullptr;
            switch (o.KindCode) {
                case kcDomain: word = "DESCRIBE DOMAIN "; break;
                case kcTable: word = "DESCRIBE TABLE "; break;
                case kcProcedure: word = "DESCRIBE PROCEDURE "; break;
                case kcTrigger: word = "DESCRIBE TRIGGER "; break;
                case kcException: word = "DESCRIBE EXCEPTION "; break;
                case kcIndex: word = "DESCRIBE INDEX "; break;
                case kcFunction: word = "DESCRIBE FUNCTION "; break;
                case kcView: word = "DESCRIBE VIEW "; break;
                case kcGenerator: word = "DESCRIBE GENERATOR "; break;
                case kcRole: word = "DESCRIBE ROLE "; break;
                case kcField:
                    if (isParam)
                        return "DESCRIBE PARAMETER " + o.QuoteIdent(o.GetObjName()) + " PROCEDURE " + o.QuoteIdent(owner) + "\r\n" + Q;
                    // DESCRIBE FIELD has to say whether the owner is a view or a table. COMMENT ON
                    // COLUMN below makes no such difference.
                    return "DESCRIBE FIELD " + o.QuoteIdent(o.GetObjName()) + (ownerIsView ? " VIEW " : " TABLE ") +
                           o.QuoteIdent(owner) + "\r\n" + Q;
                default: return o.GenComment(o.Description);
            }
            return word + o.QuoteIdent(o.GetObjName()) + "\r\n" + Q;
        }
        case udComment: {
            const char* word = nullptr;
            switch (o.KindCode) {
                // This is the one mode with a statement for the database's own description; the
                // other two write it as a comment.
                case kcDatabase: return "COMMENT ON DATABASE IS\r\n" + Q;
                case kcDomain: word = "COMMENT ON DOMAIN "; break;
                case kcTable: word = "COMMENT ON TABLE "; break;
                case kcView: word = "COMMENT ON VIEW "; break;
                case kcProcedure: word = "COMMENT ON PROCEDURE "; break;
                case kcTrigger: word = "COMMENT ON TRIGGER "; break;
                case kcFunction: word = "COMMENT ON EXTERNAL FUNCTION "; break;
                case kcException: word = "COMMENT ON EXCEPTION "; break;
                case kcGenerator: word = "COMMENT ON GENERATOR "; break;
                case kcIndex: word = "COMMENT ON INDEX "; break;
                case kcRole: word = "COMMENT ON ROLE "; break;
                case kcField:
                    return std::string(isParam ? "COMMENT ON PARAMETER " : "COMMENT ON COLUMN ") + o.QuoteIdent(owner) +
                           "." + o.QuoteIdent(o.GetObjName()) + " IS\r\n" + Q;
                default: return o.GenComment(o.Description);
            }
            return word + o.QuoteIdent(o.GetObjName()) + " IS\r\n" + Q;
        }
    }
    // Reached for a mode other than the three above; the empty text means that no description is
    // written.
    return {};
}

// No DDL moves an external table to another file: a difference is named, not written.
void TIBWriter::ComparisonWarnings(TCustomDBComparer& cmp) const {
    TCustomObjs* master = cmp.GetMObjs();
    if (!master) return;
    // RefObj is the table in the target that was matched with this one. A table without a match is
    // new and has no old file to compare.
    for (TTblData* m : ObjectsOf<TTblData>(master->Tables))
        if (auto* t = dynamic_cast<TTblData*>(m->RefObj); t && t->ExternalFile != m->ExternalFile) {
            AddComparisonWarning(cmp, "Warning: the external file of table " + m->GetObjName() + " is left out (" +
                                          QuotedStr(t->ExternalFile) + " -> " + QuotedStr(m->ExternalFile) + ")");
        }
}

// The database's description, character set, dialect and connection, and SET AUTODDL where no COMMIT is written.
void TIBWriter::ComparisonHeader(TCustomDBComparer& cmp, TCustomSQLExec& exec, TCustomObjs& t) const {
    // The order matters here as in ScriptHeader: character set and dialect come before the
    // connection they apply to. The options are the target's, as the script runs there. Lines
    // whose text is empty are skipped.
    const std::string term = GenScriptTerm(cmp.DatabaseType);
    const TIBServerOptions& o = IBOptions(t.ServerOptions);
    const std::string info = o.DBInfoDef();
    if (!Trim(info).empty()) exec.AddComment(info + "\r\n");
    const std::string cs = o.DBCharSetDef();
    if (!Trim(cs).empty()) exec.Add(cs, stSetNames, o.DBCharSet(), dboUnknown, odbUnknown, {}, term);
    if (o.SQLDialect() == 3) {
        const std::string d = o.SQLDialectDef();
        if (!d.empty()) exec.Add(d, stSqlDialect, "3", dboUnknown, odbUnknown, {}, term);
    }
    const std::string con = o.ConnectDatabaseDef(*t.ConnectionOptions);
    if (!con.empty()) exec.Add(con, stConnect, {}, dboUnknown, odbUnknown, {}, term);
    // If the script has no COMMIT of its own, AUTODDL makes the tool that runs it commit after
    // each DDL statement, so later statements see the new objects.
    if (!IBOptions(cmp.ServerOptions).IBCompareOptions().GenerateCOMMIT)
        exec.Add("SET AUTODDL ON", stSet, {}, dboUnknown, odbUnknown, {}, term);
}

// Firebird 3: ALTER DATABASE; older servers: the system table.
void TIBWriter::DatabaseCharSetChange(TCustomDBComparer& cmp, TCustomObjs& m, TCustomObjs& t,
                                      TCustomSQLExec& exec) const {
    if (!IBOptions(cmp.ServerOptions).IBCompareOptions().DbCharsetCompare) return;
    const std::string mc = IBOptions(m.ServerOptions).DBCharSet(), tc = IBOptions(t.ServerOptions).DBCharSet();
    if (mc == tc) return;
    // An empty character set is written as NONE in the statements but as NULL in the system table,
    // so the older road below tests mc and not this text.
    const std::string set = mc.empty() ? std::string("NONE") : mc;
    if (Firebird3Road(cmp))
        exec.Add("ALTER DATABASE SET DEFAULT CHARACTER SET " + set, stStatement, set, dboDatabase, odbAlter);
    else
        exec.Add("UPDATE RDB$DATABASE SET RDB$CHARACTER_SET_NAME = " +
                      (mc.empty() ? std::string("Null") : QuotedStr(mc)),
                  stStatement);
    // The session still works with the old character set after the change. The new one is set
    // first and then the connection is opened again, since it takes effect on connecting.
    exec.Add("SET NAMES " + set, stCharSet, set);
    exec.AddReConnect();
}

// A view's WITH CHECK OPTION written in another case is the same.
void TIBWriter::AfterLinking(TCustomObjs& m, TCustomObjs&) const {
    static const std::string tail = "WITH CHECK OPTION";
    for (const auto& e : m.Views) {
        TDbObj* v = e.obj.get();
        TDbObj* w = v->RefObj;
        // The length is tested before the tails are cut out. The sizes are unsigned, so for a
        // shorter body the subtraction would wrap round to a huge position and substr would throw.
        if (!w || v->Body.size() < tail.size() || w->Body.size() < tail.size()) continue;
        const std::string a = v->Body.substr(v->Body.size() - tail.size());
        const std::string b = w->Body.substr(w->Body.size() - tail.size());
        // The matched view takes the spelling of the first model's, so the later comparison of
        // bodies finds no difference: "with check option" becomes "WITH CHECK OPTION" if that is
        // how the other one has it. The text before the tail is not changed.
        if (SameText(a, tail) && SameText(b, tail) && a != b) w->Body.replace(w->Body.size() - tail.size(), tail.size(), a);
    }
}

const TScriptWriter& IBScriptWriter() {
    // The one instance is made on the first call and lives until the program ends, so callers may
    // keep the reference.
    static const TIBWriter writer;
    return writer;
}

}  // namespace qx::dbc
