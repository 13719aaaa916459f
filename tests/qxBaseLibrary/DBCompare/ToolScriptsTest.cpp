// Scripts in the forms SQL Server Management Studio, Oracle's DBMS_METADATA and ASE's ddlgen
// write, read into the model and written back so that they run; and every dialect's own
// fixtures read, written and read again into the same model.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "dbcDBComparer.h"
#include "dbcDialectExec.h"
#include "dbcMSSQLSQLExec.h"
#include "dbcIBParser.h"
#include "dbcSQL_Exec.h"
#include "ParsedScript.h"
#include "qxTestSupport.h"

using namespace qx;
using namespace qx::dbc;

namespace {

using parsed::ParseAs;
using parsed::Read;
using parsed::Written;

// White space collapsed, so that a body reads the same however it was laid out.
std::string Squash(const std::string& text) {
    std::string r;
    for (char c : text) {
        const bool blank = c == ' ' || c == '\t' || c == '\r' || c == '\n';
        if (blank) {
            // A blank is added only after a non-blank, so leading white space vanishes and a run
            // becomes one blank; the loop after this one drops a last trailing blank. "  a \r\n b
            // " gives "a b".
            if (!r.empty() && r.back() != ' ') r += ' ';
        } else {
            r += c;
        }
    }
    while (!r.empty() && r.back() == ' ') r.pop_back();
    return r;
}

// Names are joined with a bare comma, so two key fields A and B read "A,B" in a dump.
std::string Join(const TStrings& l) { return JoinLines(l, ","); }

// A column, parameter or type as the reader filled it (not as the writer writes it).
std::string Column(const TFldData& f) {
    // The four numbers are always written and the rest only when set, so an attribute lost on the
    // way changes the text. A NOT NULL column N of field type 3 and length 40, with precision and
    // scale 0, gives "N:3/40/0/0 NN".
    std::string r = f.GetObjName() + ":" + std::to_string(f.FieldType) + "/" + std::to_string(f.CharLength) + "/" +
                    std::to_string(f.Precision) + "/" + std::to_string(f.Scale) + (f.Nullable ? "" : " NN") +
                    (f.DefaultValue.empty() ? "" : " def=" + Squash(f.DefaultValue)) +
                    (f.DomainName.empty() ? "" : " dom=" + f.DomainSchema + "." + f.DomainName) +
                    (f.Body.empty() ? "" : " as=" + Squash(f.Body)) + (f.Collation.empty() ? "" : " coll=" + f.Collation);
    // Seed and increment count only for an identity column; IDENTITY(100,5) adds "
    // identity(100,5)".
    if (f.Identity)
        r += " identity(" + std::to_string(f.IdentitySeed) + "," + std::to_string(f.IdentityIncrement) + ")";
    if (f.Generated) r += std::string(" gen=") + f.Generated + Squash(f.GenerationExpr);
    if (f.Unsigned) r += " unsigned";
    if (f.LengthInChars) r += " chars";
    if (f.WithTimeZone) r += " tz";
    if (f.WithLocalTimeZone) r += " ltz";
    // Only a descending key part is marked, so an ascending one and one with no order given read
    // the same.
    if (f.SortOrder == 2) r += " desc";
    if (f.ParamType != ioUnknown) r += " dir=" + std::to_string(f.ParamType);
    // A table type is compared by its source text with white space collapsed, not column by
    // column.
    if (f.TableType) r += " table=" + Squash(f.TableType->Source);
    return r;
}

std::string Columns(const TFieldList& l) {
    // Each field starts a new indented line, which keeps the field order part of the comparison
    // and makes a failed one easy to read.
    std::string r;
    for (const auto& f : l) r += "\n    " + Column(*f);
    return r;
}

// Every object of the model by kind and key, with what its reader read.
std::string Dump(const TObjs& o) {
    // Two models are equal for these tests when their dumps are equal, so a property that is not
    // written here can get lost without the round trip noticing. A new model property that must
    // survive belongs in the matching entry below.
    std::string r;
    // The callback gets the base type and casts it down without a check, so each list must be
    // paired with the class its objects really have.
    auto each = [&r](const char* kind, const TObjList& list, const std::function<std::string(TDbObj&)>& what) {
        for (const auto& e : list) r += std::string(kind) + " " + e.key + ": " + what(*e.obj) + "\n";
    };
    each("schema", o.Schemas, [](TDbObj& x) { return static_cast<TSchData&>(x).Authorization; });
    each("domain", o.Domains, [](TDbObj& x) {
        auto& d = static_cast<TDmnData&>(x);
        // A domain is described by its type field as a column would be, then by its check, its
        // attributes and its members with their parameters and results.
        std::string s = Column(*d.TypeField) + " check=" + Squash(d.TypeField->CheckExpr) + Columns(d.Attributes);
        for (const auto& m : d.Members)
            s += "\n    member " + m->GetObjName() + Squash(m->ParamsText) + Columns(m->OutParams);
        return s + " varray=" + std::to_string(d.VArrayLimit) + " kind=" + std::to_string(d.TypeForm);
    });
    each("table", o.Tables, [](TDbObj& x) {
        auto& t = static_cast<TTblData&>(x);
        // Table options come before the columns: the temporary mark, the commit rule as a number,
        // then partition columns and partitions as one collapsed text.
        return std::string(t.Temporary ? "temporary " : "") + std::to_string(t.OnCommit) + " " +
               Squash(t.PartitionColumns + " " + t.Partitions) + Columns(t.Columns);
    });
    each("constraint", o.Constraints, [](TDbObj& x) {
        auto& c = static_cast<TCtrData&>(x);
        // The update and delete rules are written side by side without a separator, so rules 1 and
        // 2 read "12". The check mark shows only as nocheck; WithCheck is not part of the dump.
        return std::to_string(c.CtType) + " " + c.TblName + "(" + Join(c.Fields) + ") -> " + c.RefTblName + "(" +
               Join(c.RefFields) + ") " + std::to_string(c.UpdateRule) + std::to_string(c.DeleteRule) + " " +
               Squash(c.Body) + (c.WithNoCheck ? " nocheck" : "");
    });
    each("index", o.Indices, [](TDbObj& x) {
        auto& i = static_cast<TIdxData&>(x);
        // Key parts appear twice, as names and as field objects, because only the latter carry the
        // sort direction.
        return i.TableName + "(" + Join(i.Fields) + ")" + Columns(i.FieldObjs) + (i.Unique ? " unique" : "") +
               (i.Clustered ? " clustered" : "") + " include(" + Join(i.IncludeCols) + ")" +
               (i.Condition.empty() ? "" : " where " + i.Condition) + Squash(i.Body);
    });
    each("view", o.Views, [](TDbObj& x) { return Squash(x.Body); });
    each("routine", o.Procedures, [](TDbObj& x) {
        auto& p = static_cast<TPrcData&>(x);
        // Input and output parameters are listed apart, so a parameter that changes sides between
        // two readings shows as a difference.
        return std::string(p.IsFunction ? "function" : "procedure") + Columns(p.InParams) + Columns(p.OutParams) +
               "\n    " + Squash(p.Body);
    });
    each("trigger", o.Triggers, [](TDbObj& x) {
        auto& t = static_cast<TTrgData&>(x);
        return t.OwnName + " " + std::to_string(t.Timing) + "/" + std::to_string(t.Events) + " " + Squash(t.Body);
    });
    each("generator", o.Generators, [](TDbObj& x) {
        auto& g = static_cast<TGnrData&>(x);
        return g.StartWith + "/" + g.IncrementBy;
    });
    each("role", o.Roles, [](TDbObj& x) {
        auto& u = static_cast<TRolData&>(x);
        return std::to_string(u.UserType) + " " + u.RoleOwner;
    });
    // Grants are compared by the definition the model writes for them rather than by their fields.
    each("grant", o.Grants, [](TDbObj& x) { return Squash(x.Def()); });
    each("rule", o.Rules, [](TDbObj& x) { return Squash(static_cast<TRulData&>(x).Value); });
    each("default", o.Defaults, [](TDbObj& x) { return Squash(static_cast<TDefData&>(x).Value); });
    each("package", o.Packages, [](TDbObj& x) {
        auto& p = static_cast<TPkgData&>(x);
        return Squash(p.HeaderText) + " | " + Squash(p.BodyText);
    });
    // The remaining kinds share one label and are compared by their written definition, so a
    // difference in them shows in that text or in the key.
    for (const TObjList* l : {&o.UDFs, &o.Exceptions, &o.Events, &o.Publications, &o.Operators})
        each("object", *l, [](TDbObj& x) { return Squash(x.Def()); });
    return r;
}

// The statements the comparer writes to turn target into master (comments and the session
// settings of the script's head left out); its errors, one a line, into errors.
std::string Changes(std::unique_ptr<TObjs> master, std::unique_ptr<TObjs> target, TDatabaseType type,
                    std::string* errors = nullptr) {
    // The two structures take over the models, so the caller's pointers are empty afterwards and
    // whatever is needed from them must be read first.
    TCustomDBStructure m, t;
    m.Objs = std::move(master);
    t.Objs = std::move(target);
    TDBComparer cmp;
    cmp.SetDBMaster(&m);
    cmp.SetDBTarget(&t);
    cmp.DatabaseType = type;
    TSQLExec exec;
    exec.DatabaseType = type;
    // The comparer puts its statements into this executor, so it has to be set before
    // CompareDatabases runs.
    cmp.SetSQLExec(&exec);
    cmp.CompareDatabases();
    // Messages are appended to errors, not assigned, so the caller passes an empty string;
    // warnings are left out.
    if (errors)
        for (const auto& m : cmp.MsgManager.Messages())
            if (m.MsgType == mt_Err) *errors += m.MsgText + "\n";
    // An empty result means that the comparer found nothing to change. For SQL Server and ASE a GO
    // line follows each statement, so the text can be parsed again as a script of batches.
    std::string r;
    for (const auto& st : exec.Statements)
        if (st->StatType != stComment && st->StatType != stSet && st->StatType != stSqlDialect &&
            st->StatType != stSetNames)
            r += st->Text() + "\n" + (type == dbMSSQL || type == dbSybaseASE ? "GO\n" : "");
    return r;
}

std::filesystem::path Fixture(const std::string& name) {
    // Paths start at the source directory, so the tests do not depend on the directory they are
    // run from.
    return test::SourceDir() / "tests/qxBaseLibrary/DBCompare" / name;
}

std::string Tool(const std::string& name) { return test::ReadFile(Fixture("scripts/tools/" + name)); }

// The column's type as the model's engine writes it.
std::string TypeOf(TTblData& t, const std::string& column) {
    // A missing column gives a text instead of a null access, so the comparison fails with the
    // column's name in its message.
    TFldData* f = FindField(t.Columns, column);
    return f ? f->FieldTypeDef() : "(no column " + column + ")";
}

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

}  // namespace

// Every fixture is read, written by the model and read again. The two models must have the same
// dump, and the comparer must find nothing to change between them, which also covers what the
// comparer sees and the dump leaves out.
TEST(ToolScripts, EveryDialectFixtureReadsWritesAndReadsBackTheSameModel) {
    struct Case {
        TDatabaseType type;
        std::string file;
    };
    // Most entries name a file under this test directory; the InterBase one names a directory
    // under the source root and is loaded differently below.
    const std::vector<Case> cases = {
        {dbMSSQL, "scripts/mssql/generated.sql"},      {dbMSSQL, "scripts/tools/ssms.sql"},
        {dbMSSQL, "fixtures/mssql2000.sql"},           {dbMSSQL, "fixtures/mssql2005_100.sql"},
        {dbSybaseASE, "scripts/ase/shop.sql"},         {dbSybaseASE, "scripts/tools/ddlgen16.sql"},
        {dbSybaseASE, "fixtures/ase15.sql"},           {dbSybaseASA, "scripts/asa/shop.sql"},
        {dbSybaseASA, "fixtures/asa9.sql"},            {dbOracle, "scripts/fixtures/oracle_shop.sql"},
        {dbOracle, "scripts/tools/oracle_metadata.sql"}, {dbDB2, "scripts/fixtures/db2_shop.sql"},
        {dbMySQL, "scripts/fixtures/mariadb1011_show_create.sql"},
        {dbPostgreSQL, "scripts/fixtures/pg15_definitions.sql"}, {dbPostgreSQL, "scripts/fixtures/pg15_dump.sql"},
        {dbInterBase, "db/schema"},  // the account set's own structure, all its files
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        std::string text;
        if (c.type == dbInterBase) {
            std::vector<std::filesystem::path> files;
            for (const auto& f : std::filesystem::directory_iterator(test::SourceDir() / c.file))
                if (f.path().extension() == ".sql") files.push_back(f.path());
            // A directory is listed in no fixed order, so the files are sorted by path before they
            // are joined and the script is the same on every run.
            std::sort(files.begin(), files.end());
            for (const auto& f : files) text += test::ReadFile(f) + "\n";
        } else {
            text = test::ReadFile(Fixture(c.file));
        }
        if (c.type == dbMySQL) {  // SHOW CREATE answers, one after each "-- name" line: statements of a script
            std::string script;
            // A name line becomes a lone semicolon that ends the answer before it. The last answer
            // gets none, so the reader must also take a final statement without a terminator.
            for (const auto& line : SplitLines(text)) script += line.rfind("-- ", 0) == 0 ? ";\n" : line + "\n";
            text = script;
        }
        Read first = ParseAs(c.type, text);
        EXPECT_EQ(first.errors, "");
        // The text is written before the models are moved away below, and it is the message shown
        // when a later step fails.
        const std::string written = Written(*first.objs);
        Read second = ParseAs(c.type, written);
        EXPECT_EQ(second.errors, "") << written;
        EXPECT_EQ(Dump(*first.objs), Dump(*second.objs)) << written;
        // Two empty models would be equal too, so the dump must hold something for the comparison
        // above to mean anything.
        EXPECT_NE(Dump(*first.objs), "");
        // This check comes last because it moves both models out of their readings. The empty
        // script shows that no change is asked for.
        EXPECT_EQ(Changes(std::move(first.objs), std::move(second.objs), c.type), "");
    }
}

// The expected texts are what the model writes for a type, so they prove both that the size was
// read and that it is written in the engine's form.
TEST(ToolScripts, SsmsTypesAreReadWithTheirSizesAndTheTableWhole) {
    Read r = ParseAs(dbMSSQL, Tool("ssms.sql"));
    EXPECT_EQ(r.errors, "");
    TTblData* t = r.objs->GetTable("dbo.ALLTYPES");
    ASSERT_NE(t, nullptr);
    // The list below names all 36 columns, so a column that swallowed its neighbour is noticed
    // here and a wrong type there.
    ASSERT_EQ(t->Columns.size(), 36u);
    const std::vector<std::pair<std::string, std::string>> types = {
        {"C_BIGINT", "BIGINT"}, {"C_INT", "INTEGER"}, {"C_SMALLINT", "SMALLINT"}, {"C_TINYINT", "TINYINT"},
        {"C_BIT", "BIT"}, {"C_DECIMAL", "DECIMAL(18,4)"}, {"C_NUMERIC", "NUMERIC(9)"}, {"C_MONEY", "MONEY"},
        {"C_SMALLMONEY", "SMALLMONEY"}, {"C_FLOAT", "FLOAT(53)"}, {"C_FLOAT24", "REAL"}, {"C_REAL", "REAL"},
        {"C_DATE", "DATE"}, {"C_TIME", "TIME(0)"}, {"C_TIME7", "TIME(7)"}, {"C_DATETIME", "DATETIME"},
        {"C_DATETIME2", "DATETIME2(3)"}, {"C_DTO", "DATETIMEOFFSET(7)"}, {"C_SMALLDATETIME", "SMALLDATETIME"},
        {"C_CHAR", "CHAR(10)"}, {"C_VARCHAR", "VARCHAR(MAX)"}, {"C_NCHAR", "NCHAR(5)"},
        {"C_NVARCHAR", "NVARCHAR(200)"}, {"C_TEXT", "TEXT"}, {"C_NTEXT", "NTEXT"}, {"C_BINARY", "BINARY(16)"},
        {"C_VARBINARY", "VARBINARY(MAX)"}, {"C_IMAGE", "IMAGE"}, {"C_GUID", "UNIQUEIDENTIFIER"}, {"C_XML", "XML"},
        {"C_VARIANT", "SQL_VARIANT"}, {"C_HID", "HIERARCHYID"}, {"C_GEO", "GEOGRAPHY"}, {"C_GEOM", "Geometry"},
        {"C_RV", "TIMESTAMP"}, {"C_LAST", "NVARCHAR(20)"}};
    for (const auto& [column, type] : types) EXPECT_EQ(TypeOf(*t, column), type) << column;
    // nothing after the new types is lost: nullability, the key and the default
    EXPECT_FALSE(FindField(t->Columns, "C_LAST")->Nullable);
    // The key stands apart from the columns in the model, so finding it shows that reading went on
    // to the table's constraints.
    EXPECT_NE(r.objs->GetConstraint("dbo.PK_ALLTYPES"), nullptr);
    TTblData* c = r.objs->GetTable("dbo.CUSTOMER");
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(TypeOf(*c, "SINCE"), "DATETIME2(0)");
    EXPECT_FALSE(FindField(c->Columns, "SINCE")->Nullable);
    // The default is looked up as a named constraint of its own, not as a property of the column.
    EXPECT_NE(r.objs->GetConstraint("dbo.DF_CUSTOMER_SINCE"), nullptr);

    // time(7) and time are one type; time(0) and time(3) two
    Read a = ParseAs(dbMSSQL, "CREATE TABLE T (A time, B datetime2, C datetimeoffset(3), D rowversion)");
    EXPECT_EQ(a.errors, "");
    TTblData* at = a.objs->GetTable("dbo.T");
    ASSERT_NE(at, nullptr);
    // Without a precision, time and datetime2 get 7, the server's default, while the 3 given for C
    // is kept. A rowversion column is written under its other name, TIMESTAMP.
    EXPECT_EQ(TypeOf(*at, "A"), "TIME(7)");
    EXPECT_EQ(TypeOf(*at, "B"), "DATETIME2(7)");
    EXPECT_EQ(TypeOf(*at, "C"), "DATETIMEOFFSET(3)");
    EXPECT_EQ(TypeOf(*at, "D"), "TIMESTAMP");
    // Fractional seconds go up to 7 digits, so 8 is refused. The whole text is compared, which
    // means that this is the only error reported.
    EXPECT_EQ(ParseAs(dbMSSQL, "CREATE TABLE T (A time(8))").errors, "Unknown data-length @1\n");
}

// Statements that the model has no place for must give a warning that names the object, while the
// error text stays empty, so the rest of the script is still read.
TEST(ToolScripts, SsmsStatementsTheModelHoldsAreReadTheOthersReportedAsLeftOut) {
    Read r = ParseAs(dbMSSQL, Tool("ssms.sql"));
    EXPECT_EQ(r.errors, "");
    for (const char* left : {"Sequence BILLNO is left out.", "Table type GOODSLIST is left out.",
                             "Full-text catalog FTGOODS is left out.",
                             "Columnstore index NCCI_ORDERS on SALES.ORDERS is left out.",
                             "Full-text index DBO.CUSTOMER is left out."})
        EXPECT_TRUE(Has(r.warnings, left)) << left << "\n" << r.warnings;
    // The reference points into r, so r must keep its model for the rest of the test.
    TObjs& o = *r.objs;
    // CREATE OR ALTER: the later text stands
    TViwData* v = o.GetView("dbo.BIGORDERS");
    // The view must exist before its body is looked at; ASSERT leaves the test here, where EXPECT
    // would go on to a null pointer.
    ASSERT_NE(v, nullptr);
    EXPECT_TRUE(Has(v->Body, "> 1000")) << v->Body;
    EXPECT_NE(o.GetProcedure("dbo.PING"), nullptr);
    // CREATE ROLE and ALTER ROLE ... ADD MEMBER
    auto* clerks = dynamic_cast<TRolData*>(o.Roles.Find("Role: CLERKS"));
    ASSERT_NE(clerks, nullptr);
    // RoleOwner holds the role that this one is a member of: CLERKS belongs to DB_DATAREADER and
    // ANNA to CLERKS.
    EXPECT_EQ(clerks->RoleOwner, "DB_DATAREADER");
    auto* anna = dynamic_cast<TRolData*>(o.Roles.Find("User: ANNA"));
    ASSERT_NE(anna, nullptr);
    EXPECT_EQ(anna->RoleOwner, "CLERKS");
    // Membership is added and taken away in one script, so the model must follow the statements in
    // order and end with an empty RoleOwner.
    Read dropped = ParseAs(dbMSSQL, "CREATE ROLE r\nGO\nCREATE USER u\nGO\nALTER ROLE r ADD MEMBER u\nGO\n"
                                    "ALTER ROLE r DROP MEMBER u\nGO\n");
    EXPECT_EQ(dropped.errors, "");
    auto* u = dynamic_cast<TRolData*>(dropped.objs->Roles.Find("User: U"));
    ASSERT_NE(u, nullptr);
    EXPECT_EQ(u->RoleOwner, "");
    // WITH NOCHECK is the constraint's; WITH CHECK, the default, adds nothing to what is written
    TCtrData* fk = o.GetConstraint("sales.FK_ORDERS_CUSTOMER");
    ASSERT_NE(fk, nullptr);
    // The two marks are separate fields. The foreign key must be written with NOCHECK, while the
    // check constraint keeps WithCheck in the model and yet adds no words to the script.
    EXPECT_TRUE(fk->WithNoCheck);
    TCtrData* ck = o.GetConstraint("sales.CK_ORDERS_AMOUNT");
    ASSERT_NE(ck, nullptr);
    EXPECT_TRUE(ck->WithCheck);
    EXPECT_FALSE(ck->WithNoCheck);
    const std::string written = Written(o);
    EXPECT_TRUE(Has(written, "ALTER TABLE SALES.ORDERS WITH NOCHECK ADD CONSTRAINT FK_ORDERS_CUSTOMER")) << written;
    // The text searched for has a blank between WITH and CHECK, so the WITH NOCHECK expected above
    // does not match it.
    EXPECT_FALSE(Has(written, "WITH CHECK")) << written;
    // a schema gets no owner it was not given
    EXPECT_TRUE(Has(written, "CREATE SCHEMA SALES\r\n")) << written;
    // AUDIT was given an owner and keeps it, whereas SALES above must end right after its name.
    EXPECT_TRUE(Has(written, "CREATE SCHEMA AUDIT AUTHORIZATION dbo")) << written;
}

// Three kinds of function differ in what follows RETURNS: a type, a table variable with its
// columns, or the bare word TABLE. Each must be written in its own form, and none may be given the
// OUTPUT of a procedure's parameter.
TEST(ToolScripts, SqlServerFunctionsAreWrittenBackSoThatTheyRun) {
    Read r = ParseAs(dbMSSQL, Tool("ssms.sql"));
    const std::string written = Written(*r.objs);
    EXPECT_TRUE(Has(written, "RETURNS DECIMAL(18,2)\r\n")) << written;
    EXPECT_TRUE(Has(written, "RETURNS @T TABLE (OrderID int PRIMARY KEY, Amount decimal(18,2) NULL)")) << written;
    EXPECT_TRUE(Has(written, " RETURNS TABLE\r\n")) << written;
    // This is the counterpart of the refused texts below: OUTPUT is wrong after a function's
    // result but must stay on a procedure's parameter.
    EXPECT_TRUE(Has(written, "@NEWID INTEGER OUTPUT")) << written;  // a procedure's output parameter keeps it
    for (const char* wrong : {"DECIMAL(18,2) OUTPUT", "RETURNS TABLE\r\nAS begin", "RETURNS INTEGER OUTPUT"})
        EXPECT_FALSE(Has(written, wrong)) << wrong;
    // what the comparer writes reads back without a message: the change script for an empty
    // database, and each routine's empty form, which a table function fills its variable in
    std::string empties;
    // The empty forms are gathered before r.objs is moved into the comparison further down.
    for (const auto& e : r.objs->Procedures) empties += static_cast<TPrcData*>(e.obj.get())->EmptyDef() + "\nGO\n";
    EXPECT_TRUE(Has(empties, "RETURNS @T TABLE (OrderID int PRIMARY KEY, Amount decimal(18,2) NULL)\r\nas\r\nbegin Return end"))
        << empties;
    // An inline table function has no block to leave empty, so its empty form returns a one-column
    // select instead.
    EXPECT_TRUE(Has(empties, "RETURNS TABLE\r\nas\r\nReturn (select 0 as Result)")) << empties;
    Read emptyRead = ParseAs(dbMSSQL, empties);
    EXPECT_EQ(emptyRead.errors, "") << empties;
    // Nothing is parsed into this model, so its database type has to be set by hand. Compared with
    // it, every object of the master that the comparer handles is new.
    auto empty = std::make_unique<TObjs>();
    empty->SetDatabaseType(dbMSSQL);
    const std::string changes = Changes(std::move(r.objs), std::move(empty), dbMSSQL);
    Read again = ParseAs(dbMSSQL, changes);
    // Only errors are checked here; the text of the change script is the message if reading it
    // back fails.
    EXPECT_EQ(again.errors, "") << changes;

    // ASE: a function's result is not an output parameter either
    Read ase = ParseAs(dbSybaseASE, Tool("ddlgen16.sql"));
    const std::string aseText = Written(*ase.objs);
    EXPECT_TRUE(Has(aseText, "returns INT") || Has(aseText, "RETURNS INTEGER")) << aseText;
    EXPECT_FALSE(Has(aseText, "INTEGER output")) << aseText;
}

// The filter must survive reading and writing, and a difference in nothing but the filter must be
// enough to make the comparer replace the index.
TEST(ToolScripts, FilteredIndexKeepsItsCondition) {
    Read master = ParseAs(dbMSSQL, Tool("ssms.sql"));
    TIdxData* ix = master.objs->GetIndex("dbo.CUSTOMER.UX_CUSTOMER_EMAIL");
    ASSERT_NE(ix, nullptr);
    EXPECT_TRUE(ix->Unique);
    // The condition is kept as written, with its parentheses and brackets, although the column's
    // name in the key is written in capitals without them.
    EXPECT_EQ(ix->Condition, "([Email] IS NOT NULL)");
    EXPECT_TRUE(Has(Written(*master.objs), "(EMAIL)\r\n  WHERE ([Email] IS NOT NULL)"));
    // a target whose index has no filter gets the filtered one
    Read target = ParseAs(dbMSSQL, Tool("ssms.sql"));
    // The same script is read twice and the condition is cleared in one model, so the filter is
    // the only difference between the two.
    target.objs->GetIndex("dbo.CUSTOMER.UX_CUSTOMER_EMAIL")->Condition.clear();
    const std::string changes = Changes(std::move(master.objs), std::move(target.objs), dbMSSQL);
    // The change must both drop the old index and bring the condition into the script.
    EXPECT_TRUE(Has(changes, "DROP INDEX")) << changes;
    EXPECT_TRUE(Has(changes, "WHERE ([Email] IS NOT NULL)")) << changes;
}

// The script's type names, table options and check marks are tested together, as one reading has
// to get through all of them without losing a column.
TEST(ToolScripts, AseDdlgenTypesOptionsAndCheckMarks) {
    Read r = ParseAs(dbSybaseASE, Tool("ddlgen16.sql"));
    EXPECT_EQ(r.errors, "");
    // No warning is allowed either, so a default option must be accepted silently; the short
    // script at the end shows the opposite case.
    EXPECT_EQ(r.warnings, "");  // the options written are the defaults
    TTblData* g = r.objs->GetTable("GOODS");
    ASSERT_NE(g, nullptr);
    ASSERT_EQ(g->Columns.size(), 12u);
    const std::vector<std::pair<std::string, std::string>> types = {
        {"NAME", "UNIVARCHAR(40)"}, {"CODE", "UNICHAR(10)"}, {"MEMO", "UNITEXT"}, {"QTY", "UNSIGNED INTEGER"},
        {"BIG", "UNSIGNED BIGINT"}, {"SMALL", "UNSIGNED SMALLINT"}, {"MADE", "BIGDATETIME"}, {"AT", "BIGTIME"},
        {"D", "DATE"}, {"T", "TIME"}, {"PRICE", "NUMERIC(12,2)"}};
    for (const auto& [column, type] : types) EXPECT_EQ(TypeOf(*g, column), type) << column;
    // PRICE is checked for nullability as well as type, which shows that reading did not stop
    // after the size.
    EXPECT_FALSE(FindField(g->Columns, "PRICE")->Nullable);
    EXPECT_NE(r.objs->GetConstraint("GOODS_PK"), nullptr);
    TCtrData* ck = r.objs->GetConstraint("GOODS_QTY");
    ASSERT_NE(ck, nullptr);
    // The check constraint was added without checking the existing rows and the foreign key with
    // it, and each must set its own mark.
    EXPECT_TRUE(ck->WithNoCheck);
    TCtrData* fk = r.objs->GetConstraint("STOCK_GOODS");
    ASSERT_NE(fk, nullptr);
    EXPECT_TRUE(fk->WithCheck);
    EXPECT_TRUE(Has(Written(*r.objs), "WITH NOCHECK ADD CONSTRAINT GOODS_QTY"));

    // an option the model cannot keep is named
    Read minimal = ParseAs(dbSybaseASE, "create table t (a int) lock datarows with dml_logging = minimal on 'default'\ngo\n"
                                        "create index i on t (a) with index_compression = page\ngo\n");
    // An option that cannot be kept is no error: the table and index are read, and the warning
    // names the option with its value.
    EXPECT_EQ(minimal.errors, "");
    EXPECT_TRUE(Has(minimal.warnings, "Table option dml_logging = minimal of T is left out.")) << minimal.warnings;
    EXPECT_TRUE(Has(minimal.warnings, "Index option index_compression = page is left out.")) << minimal.warnings;
}

// Identity, virtual columns and length units are part of an Oracle column's definition, so whole
// definitions are compared here and not just type names.
TEST(ToolScripts, OracleMetadataIdentityVirtualColumnsLengthUnitsAndTypes) {
    Read r = ParseAs(dbOracle, Tool("oracle_metadata.sql"));
    EXPECT_EQ(r.errors, "");
    TTblData* g = r.objs->GetTable("GOODS");
    ASSERT_NE(g, nullptr);
    ASSERT_EQ(g->Columns.size(), 26u);
    // TypeDef is used instead of the helper TypeOf because it also gives NOT NULL, the identity
    // clause and the expression of a virtual column. The lambda refers to g, which lives as long
    // as r.
    auto def = [&](const std::string& c) {
        TFldData* f = FindField(g->Columns, c);
        return f ? f->TypeDef() : "(no column " + c + ")";
    };
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"ID", "NUMBER GENERATED BY DEFAULT ON NULL AS IDENTITY NOT NULL"},
        {"CODE", "NUMBER GENERATED ALWAYS AS IDENTITY (START WITH 100 INCREMENT BY 5) NOT NULL"},
        {"NAME", "VARCHAR2(80 CHAR) NOT NULL"}, {"SPEC", "VARCHAR2(80)"}, {"QTY", "NUMBER(12,3)"},
        {"PRICE", "NUMBER(38,2)"}, {"UNITS", "NUMBER(38)"}, {"RATE", "FLOAT(63)"}, {"BF", "BINARY_FLOAT"},
        {"BD", "BINARY_DOUBLE"}, {"NOTE", "NVARCHAR2(100)"}, {"FLAG", "CHAR(1)"}, {"NFLAG", "NCHAR(2)"},
        {"TXT", "CLOB"}, {"NTXT", "NCLOB"}, {"PIC", "BLOB"}, {"HASH", "RAW(16)"}, {"MADE", "DATE"},
        {"STAMP", "TIMESTAMP(3)"}, {"STAMPTZ", "TIMESTAMP(6) WITH TIME ZONE"},
        {"STAMPLTZ", "TIMESTAMP(9) WITH LOCAL TIME ZONE"}, {"YM", "INTERVAL YEAR(3) TO MONTH"},
        {"DS", "INTERVAL DAY(2) TO SECOND(6)"}, {"RID", "ROWID"}, {"DOC", "XMLTYPE"},
        {"TOTAL", "NUMBER GENERATED ALWAYS AS (\"QTY\"*\"PRICE\") VIRTUAL"}};
    // ID is written without start and increment, whereas CODE keeps its START WITH 100 INCREMENT
    // BY 5, so both forms of the identity clause are covered.
    for (const auto& [column, text] : cases) EXPECT_EQ(def(column), text) << column;
    // 80 characters and 80 bytes are two types
    EXPECT_NE(FindField(g->Columns, "NAME")->FieldTypeDef(), FindField(g->Columns, "SPEC")->FieldTypeDef());
    // The description is not ASCII and must come through reading byte for byte.
    EXPECT_EQ(FindField(g->Columns, "NAME")->Description, "品名");
    EXPECT_EQ(TypeOf(*r.objs->GetTable("OLD_NOTES"), "BODY"), "LONG");

    TTblData* s = r.objs->GetTable("SALES");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->PartitionColumns, "(\"SOLD\")");
    // rfind with position 0 tests for a prefix: the interval clause has to come first, followed by
    // the first partition.
    EXPECT_EQ(s->Partitions.rfind("INTERVAL (NUMTOYMINTERVAL(1,'MONTH')) (PARTITION \"P0\"", 0), 0u) << s->Partitions;
    // The written form puts the stored columns and partitions together again, with the interval
    // after the column list.
    EXPECT_TRUE(Has(Written(*r.objs), "PARTITION BY RANGE (\"SOLD\") INTERVAL (NUMTOYMINTERVAL(1,'MONTH'))"));
    EXPECT_TRUE(Has(r.warnings, "Partitioning of table REGIONS (LIST) is left out.")) << r.warnings;
    EXPECT_TRUE(Has(r.warnings, "Materialized view SALES_MV is left out.")) << r.warnings;
    // A kind of partitioning that is left out must leave nothing behind in the table, or the
    // writer would produce half a clause.
    EXPECT_TRUE(r.objs->GetTable("REGIONS")->Partitions.empty());
    // a member function's result is a PL/SQL type, without a length
    const std::string written = Written(*r.objs);
    // What follows the result depends on how the type's members are laid out, so a line end, a
    // parenthesis, a comma or a blank is accepted after the bare type.
    EXPECT_TRUE(Has(written, "MEMBER FUNCTION SHOWN RETURN VARCHAR2\r\n") || Has(written, "RETURN VARCHAR2)") ||
                Has(written, "RETURN VARCHAR2,") || Has(written, "RETURN VARCHAR2 "))
        << written;
    // The search covers the whole script, so no length of 1 may be made up for any VARCHAR2 in it.
    EXPECT_FALSE(Has(written, "VARCHAR2(1)")) << written;
    // the last statement, which has no terminator, is read
    EXPECT_NE(r.objs->GetTable("TAIL"), nullptr);
}

// (Firebird's isql runs no statement without its terminator, and nor does the comparer.)
TEST(ToolScripts, ALastStatementWithoutTerminatorIsRead) {
    // In each script the first statement is ended in the dialect's own way and the second just
    // stops, so only the end of the text can finish it.
    const std::vector<std::pair<TDatabaseType, std::string>> cases = {
        {dbMSSQL, "CREATE TABLE dbo.A (ID int)\nGO\nCREATE TABLE dbo.TAIL (ID int NOT NULL)"},
        {dbSybaseASE, "create table a (id int)\ngo\ncreate table tail (id int not null)"},
        {dbOracle, "CREATE TABLE A (ID NUMBER);\nCREATE TABLE TAIL (ID NUMBER NOT NULL)"},
        {dbSybaseASA, "CREATE TABLE A (ID int)\nGO\nCREATE TABLE TAIL (ID int NOT NULL)"},
        {dbDB2, "CREATE TABLE A (ID INTEGER);\nCREATE TABLE TAIL (ID INTEGER NOT NULL)"},
        {dbMySQL, "CREATE TABLE a (id int);\nCREATE TABLE TAIL (id int NOT NULL)"},
        {dbPostgreSQL, "CREATE TABLE a (id int);\nCREATE TABLE \"TAIL\" (id int NOT NULL)"},
    };
    for (const auto& [type, script] : cases) {
        SCOPED_TRACE(script);
        Read r = ParseAs(type, script);
        EXPECT_EQ(r.errors, "");
        // Both tables must be there, so the last statement is neither dropped nor merged into the
        // first.
        ASSERT_EQ(r.objs->Tables.Count(), 2);
        bool found = false;
        for (const auto& e : r.objs->Tables) {
            auto* t = static_cast<TTblData*>(e.obj.get());
            // The list is walked and names are compared in capitals because the dialects differ in
            // how they store a name's case. NOT NULL is the very end of each script, so asking for
            // it shows that the statement was read to its last word.
            if (UpperCase(t->GetObjName()) == "TAIL") found = t->Columns.size() == 1 && !t->Columns[0]->Nullable;
        }
        EXPECT_TRUE(found);
    }
}

// The same text is encoded in several ways and must decode to the same UTF-8 each time. The emoji
// lies above U+FFFF and so needs two UTF-16 units, a case the Chinese names do not cover.
TEST(ToolScripts, UnicodeScriptsWithAByteOrderMarkAreRead) {
    // what SQL Server Management Studio saves as "Unicode": UTF-16LE after FF FE
    const std::string text = "CREATE TABLE [dbo].[商品](\r\n\t[编号] [int] NOT NULL,\r\n\t[名称] [nvarchar](40) NULL\r\n)\r\nGO\r\n"
                             "CREATE TABLE [dbo].[Emoji]([😀] [int] NULL)\r\nGO\r\n";
    std::u32string wide;
    for (size_t i = 0; i < text.size();) {  // UTF-8 to code points
        const auto c = static_cast<unsigned char>(text[i]);
        // The lead byte gives the length of the sequence. The text is the literal above, so it is
        // known to be well formed and the following bytes are read without a bounds check.
        const int n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        // The mask keeps the lead byte's payload and each further byte adds six bits. For F0 9F 98
        // 80, n is 4 and the mask is 7, which leaves 0, and the other bytes build 1F600.
        char32_t cp = n == 1 ? c : c & (0xFF >> (n + 1));
        for (int k = 1; k < n; ++k) cp = (cp << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
        wide += cp;
        i += n;
    }
    auto utf16 = [&](bool le) {
        // The byte order mark is written first in the same order as the units, since the reader
        // has nothing else to tell the order from.
        std::string b = le ? "\xFF\xFE" : "\xFE\xFF";
        auto unit = [&](char32_t u) {
            const char hi = static_cast<char>(u >> 8), lo = static_cast<char>(u & 0xFF);
            // The letter A, 0041, becomes the bytes 41 00 in little endian and 00 41 in big
            // endian.
            b += le ? std::string{lo, hi} : std::string{hi, lo};
        };
        for (char32_t cp : wide) {
            if (cp >= 0x10000) {
                // A code point above FFFF is split into a surrogate pair. 1F600 less 10000 is
                // F600; its upper bits, 3D, give D83D and its lower ten bits, 200, give DE00.
                unit(0xD800 + ((cp - 0x10000) >> 10));
                unit(0xDC00 + ((cp - 0x10000) & 0x3FF));
            } else {
                unit(cp);
            }
        }
        return b;
    };
    // Both byte orders and UTF-8 with its mark must lose the mark and give the original text, and
    // a text without a mark must pass unchanged.
    EXPECT_EQ(ScriptFileText(utf16(true)), text);
    EXPECT_EQ(ScriptFileText(utf16(false)), text);
    EXPECT_EQ(ScriptFileText("\xEF\xBB\xBF" + text), text);
    EXPECT_EQ(ScriptFileText(text), text);

    // The same text now goes through a real file, so that the extractor's own loading is tested
    // and not just the decoding function.
    test::TempDir dir;
    test::WriteFile(dir / "unicode.sql", utf16(true));
    TCustomDBStructure s;
    // The structure needs a model before the extraction, and the cast further down relies on that
    // model being a TObjs.
    s.Objs = std::make_unique<TObjs>();
    TDialectScriptExtract e(dbMSSQL);
    e.SetDBStructure(&s);
    std::vector<std::string> errors;
    // Errors are collected by reference, so that a failed extraction can show the first one; the
    // executor below adds to the same list.
    e.OnErrorMessage = [&](TObjectBase*, const std::string& t) { errors.push_back(t); };
    e.SetScriptFileName((dir / "unicode.sql").string());
    ASSERT_TRUE(e.ExtractDatabase()) << (errors.empty() ? "" : errors[0]);
    TTblData* t = static_cast<TObjs&>(*s.Objs).GetTable("dbo.商品");
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(t->Columns.size(), 2u);
    EXPECT_EQ(t->Columns[1]->GetObjName(), "名称");
    // The length counts characters: nvarchar(40) is 40 here, not the 80 bytes it takes on the
    // server.
    EXPECT_EQ(t->Columns[1]->CharLength, 40);

    // the executor loads its script the same way
    TMSSQLExec exec;
    exec.OnErrorMessage = [&](TObjectBase*, const std::string& t) { errors.push_back(t); };
    exec.LoadFromFile((dir / "unicode.sql").string());
    // The list must hold something before its first element is used. The statement keeps the
    // script's own brackets and lower-case type, unlike text written from the model.
    ASSERT_FALSE(exec.Statements.empty());
    EXPECT_TRUE(Has(exec.Statements[0]->Text(), "[名称] [nvarchar](40)")) << exec.Statements[0]->Text();
}

// Where the server cannot alter a column, the comparison must report an error and write no ALTER;
// where it can, the statement must appear and there must be no error.
TEST(ToolScripts, ColumnChangesTheServerCannotMakeAreErrorsOfTheComparison) {
    struct Case {
        TDatabaseType type;
        // The master is the wanted state and the target the one to be changed, so the statement
        // turns the target's column into the master's.
        std::string master, target;
        std::string statement;  // a part of the change script; empty: none
        std::string error;      // a part of the comparison's error; empty: none
    };
    // Each entry fills either the statement or the error. The datetime2 case is the counterpart to
    // the uniqueidentifier one: both change a type, but only the first can be done in place.
    const std::vector<Case> cases = {
        {dbMSSQL, "CREATE TABLE dbo.T (A uniqueidentifier NULL)", "CREATE TABLE dbo.T (A int NULL)", "",
         "Cannot be done: T.A: SQL Server does not convert this type in place (INTEGER -> UNIQUEIDENTIFIER)"},
        {dbMSSQL, "CREATE TABLE dbo.T (A int IDENTITY(1,1) NOT NULL)", "CREATE TABLE dbo.T (A int NOT NULL)", "",
         "no ALTER of SQL Server makes or changes an identity or generated column"},
        {dbMSSQL, "CREATE TABLE dbo.T (A datetime2(3) NULL)", "CREATE TABLE dbo.T (A datetime NULL)",
         "ALTER TABLE DBO.T ALTER COLUMN A DATETIME2(3) NULL", ""},
        {dbSybaseASE, "create table t (a bigint not null)", "create table t (a int null)",
         "ALTER TABLE T MODIFY A BIGINT NOT NULL", ""},
        {dbSybaseASE, "create table t (a int identity)", "create table t (a int not null)", "",
         "no ALTER of ASE makes or changes an identity or generated column"},
        {dbOracle, "CREATE TABLE G (ID NUMBER GENERATED ALWAYS AS IDENTITY NOT NULL);", "CREATE TABLE G (ID NUMBER NOT NULL);",
         "", "no ALTER of Oracle makes or changes an identity or generated column"},
        {dbOracle, "CREATE TABLE G (N VARCHAR2(80 CHAR));", "CREATE TABLE G (N VARCHAR2(80 BYTE));",
         "ALTER TABLE G MODIFY(N VARCHAR2(80 CHAR))", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.master);
        Read m = ParseAs(c.type, c.master), t = ParseAs(c.type, c.target);
        // Both error texts are joined, so one check stops the case if either script fails to
        // parse, before a half-read model is compared.
        ASSERT_EQ(m.errors + t.errors, "");
        std::string errors;
        const std::string changes = Changes(std::move(m.objs), std::move(t.objs), c.type, &errors);
        // With no statement expected, the word ALTER must not occur anywhere in the script, which
        // is stricter than looking for one column's change.
        if (c.statement.empty()) EXPECT_FALSE(Has(changes, "ALTER")) << changes;
        else EXPECT_TRUE(Has(changes, c.statement)) << changes;
        // An expected error is searched for as a part of the text, while a case without one
        // demands that the error text be completely empty.
        if (c.error.empty()) EXPECT_EQ(errors, "");
        else EXPECT_TRUE(Has(errors, c.error)) << errors;
    }
}
