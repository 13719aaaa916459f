// A master model of another engine rewritten into the target's engine before
// the comparison: names, types, defaults and the kinds still compared.
#include <gtest/gtest.h>

#include <algorithm>

#include "dbcComp_Ctr.h"
#include "dbcComp_Dmn.h"
#include "dbcComp_Idx.h"
#include "dbcComp_Tbl.h"
#include "dbcDBComparer.h"
#include "dbcIBOptions.h"

using namespace qx::dbc;

namespace {

// An extractor that reads nothing and reports success, so that ExtractDatabases works on the
// models just as a test has filled them.
class NoExtract : public TCustomExtract {
public:
    explicit NoExtract(TDatabaseType t) { DatabaseType = t; }
    bool ExtractDatabase() override { return true; }
};

// Two empty models, their extractors and a comparer, wired together for one conversion. Tests fill
// the master through the helpers, run the conversion, then look at the same objects through the
// pointers they kept. The comparer and its log callback hold addresses of members, so a Conversion
// must not be copied or moved.
struct Conversion {
    Conversion(TDatabaseType from, TDatabaseType to, TIBSQLServerVersionType version = st_FireBird_2x)
        : mext(from), text(to) {
        master.SetDatabaseType(from);
        target.SetDatabaseType(to);
        // The version is set on the target because its server decides which defaults and character
        // sets can be written.
        IBOptions(target.Objs->ServerOptions).SetServerVersion(version);
        cmp.SetDBMaster(&master);
        cmp.SetDBTarget(&target);
        cmp.SetExtractorMaster(&mext);
        cmp.SetExtractorTarget(&text);
        // Collects the lines the comparer logs, so a test can tell whether a conversion ran and
        // which one.
        cmp.OnLogNextLine = [this](TObjectBase*, const std::string& t) { log.push_back(t); };
    }
    TCustomObjs& M() { return *master.Objs; }
    // The master's collection owns the table; the pointer returned is for looking and changing.
    // Name and schema are set before AddObj because tables are found under them, as in "dbo.T".
    // The conversion renames the object in place, so the pointer can still be used afterwards.
    TTblData* Table(const std::string& schema, const std::string& name) {
        auto t = std::make_unique<TTblData>(&M());
        t->SetObjName(name);
        t->SetSchema(schema);
        return static_cast<TTblData*>(M().AddObj(std::move(t)));
    }
    // Sets what most cases need; length, scale, subtype and the like are filled in by the test
    // before it converts.
    TFldData* Column(TTblData* t, const std::string& name, TDBFieldType type, const std::string& def = {}) {
        TFldData* f = t->AddField(name);
        f->FieldType = type;
        f->DefaultValue = def;
        return f;
    }
    // The table is given by name and not by pointer, so a conversion that renames the table has to
    // change this name too.
    TCtrData* Constraint(TConstraintType type, const std::string& name, const std::string& table,
                         TStrings fields) {
        auto c = std::make_unique<TCtrData>(&M());
        c->SetCtType(type);
        c->SetObjName(name);
        c->SetTblName(table);
        c->Fields = std::move(fields);
        return static_cast<TCtrData*>(M().AddObj(std::move(c)));
    }

    NoExtract mext, text;
    TDBStructure master, target;
    // Declared after the extractors and models it points to, so it is destroyed before them.
    TDBComparer cmp;
    std::vector<std::string> log;
};

}  // namespace

TEST(DbcConvertToFirebird, ColumnTypesAndDefaults) {
    // The first three fields describe the column in the master, the rest what it must be after the
    // conversion.
    struct Case {
        TDBFieldType from;
        std::string def;
        int charLength;
        TDBFieldType to;
        std::string toDef;
        int subType, precision, scale;
        std::string charSet;
    };
    // Brackets around a default are taken off, so "((1))" becomes "1". A default with no
    // counterpart is dropped: "('yes')" on a bit that turns into a small integer, or newid(). A
    // varchar of length -1 has no upper limit and becomes a blob of subtype 1, as the text types
    // do. Money types become numerics with four decimals. The national types get a character set
    // of their own, while plain ones are left without.
    const std::vector<Case> cases = {
        {iftTinyInt, "", 0, iftSmallInt, "", 0, 0, 0, ""},
        {iftBoolean, "", 0, iftSmallInt, "", 0, 0, 0, ""},
        {iftBit, "((1))", 0, iftSmallInt, "1", 0, 0, 0, ""},
        {iftBit, "('yes')", 0, iftSmallInt, "", 0, 0, 0, ""},
        {iftReal, "", 0, iftFloat, "", 0, 0, 0, ""},
        {iftDouble, "", 0, iftDoublePrecision, "", 0, 0, 0, ""},
        {iftVarchar, "('a')", 20, iftVarchar, "'a'", 0, 0, 0, ""},
        {iftVarchar, "", -1, iftBlob, "", 1, 0, 0, ""},
        {iftNVarChar, "", 10, iftVarchar, "", 0, 0, 0, "UTF8"},
        {iftNChar, "", 2, iftChar, "", 0, 0, 0, "UTF8"},
        {iftText, "", 0, iftBlob, "", 1, 0, 0, ""},
        {iftNText, "", 0, iftBlob, "", 1, 0, 0, "UTF8"},
        {iftXml, "", 0, iftBlob, "", 1, 0, 0, "UTF8"},
        // GETDATE() has a time of day
        {iftDateTime, "((getdate()))", 0, iftTimeStamp, "CURRENT_TIMESTAMP", 0, 0, 0, ""},
        {iftMoney, "", 0, iftNumeric, "", 0, 18, 4, ""},
        {iftSmallMoney, "", 0, iftNumeric, "", 0, 9, 4, ""},
        {iftImage, "", 0, iftBlob, "", 0, 0, 0, ""},
        {iftUniqueIdent, "(newid())", 0, iftVarchar, "", 0, 0, 0, ""},
        {iftInteger, "((0))", 0, iftInteger, "0", 0, 0, 0, ""},
        // the types of later versions and of the other Transact-SQL and Oracle
        {iftDateTime2, "", 0, iftTimeStamp, "", 0, 0, 0, ""},
        {iftUniVarChar, "", 10, iftVarchar, "", 0, 0, 0, "UTF8"},
        {iftBinaryFloat, "", 0, iftFloat, "", 0, 0, 0, ""},
        {iftBinaryDouble, "", 0, iftDoublePrecision, "", 0, 0, 0, ""},
    };
    Conversion c(dbMSSQL, dbInterBase);
    TTblData* t = c.Table("dbo", "T");
    for (size_t i = 0; i < cases.size(); ++i) {
        TFldData* f = c.Column(t, "C" + std::to_string(i), cases[i].from, cases[i].def);
        f->CharLength = cases[i].charLength;
        // Set on all columns, numbers included, so the check below shows that the collation is
        // cleared whatever the type.
        f->Collation = "Chinese_PRC_CI_AS";
    }
    c.cmp.ConvertDatabases();
    // Case and column are matched by position, which holds because the conversion keeps the order
    // of the columns.
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(i);
        const TFldData& f = *t->Columns[i];
        EXPECT_EQ(f.FieldType, cases[i].to);
        EXPECT_EQ(f.DefaultValue, cases[i].toDef);
        EXPECT_EQ(f.SubType, cases[i].subType);
        EXPECT_EQ(f.Precision, cases[i].precision);
        EXPECT_EQ(f.Scale, cases[i].scale);
        EXPECT_EQ(f.CharSet, cases[i].charSet);
        EXPECT_EQ(f.Collation, "");
    }
    // The master model itself now counts as one of the target's engine, so what follows can treat
    // both sides alike.
    EXPECT_EQ(c.M().GetDatabaseType(), dbInterBase);
    EXPECT_EQ(c.log, std::vector<std::string>{"Convert master-database to IB/FB-database..."});
}

TEST(DbcConvertToFirebird, DefaultRuleByServerVersion) {
    struct Case {
        TIBSQLServerVersionType version;
        std::string def, expected;
    };
    // The same getdate() becomes CURRENT_TIMESTAMP for Firebird 2.x and the literal 'NOW' for the
    // two InterBase versions. It is recognised in any case and under one or more pairs of
    // brackets. Empty brackets leave no default.
    for (const Case& k : std::vector<Case>{{st_FireBird_2x, "((GETDATE()))", "CURRENT_TIMESTAMP"},
                                           {st_InterBase_5x, "((getdate()))", "'NOW'"},
                                           {st_InterBase_4x, "(getdate())", "'NOW'"},
                                           {st_FireBird_2x, "(NEWID())", ""},
                                           {st_FireBird_2x, "('x')", "'x'"},
                                           {st_FireBird_2x, "()", ""}}) {
        // The version is fixed when the Conversion is made, so each case needs a new one. The rule
        // is called directly and needs no table.
        Conversion c(dbMSSQL, dbInterBase, k.version);
        EXPECT_EQ(c.cmp.ConvertIBDefault(k.def), k.expected) << k.def;
    }
    // the national character set of the older servers
    Conversion c(dbMSSQL, dbInterBase, st_InterBase_6x);
    TFldData* f = c.Column(c.Table("dbo", "T"), "N", iftNChar);
    c.cmp.ConvertDatabases();
    // The Firebird 2.x target of the first test gets UTF8 for the same column type.
    EXPECT_EQ(f->CharSet, "UNICODE_FSS");
}

TEST(DbcConvertToFirebird, NamesAreCutTo31AndFiledAgain) {
    Conversion c(dbMSSQL, dbInterBase);
    const std::string longName(40, 'A');
    TTblData* t = c.Table("dbo", longName);
    c.Column(t, "ID", iftInteger);
    // The type is unknown on purpose: it has to be worked out from the domain name, and sysname
    // gives a varchar of 256.
    TFldData* sys = c.Column(t, "OWNER", iftUnknown);
    sys->DomainName = "sysname";
    TFldData* when = c.Column(t, "AT", iftDateTime);
    // SQL Server keeps a default as a constraint object. The conversion has to carry its body over
    // to the column it names, here AT.
    TCtrData* df = c.Constraint(ctDefault, "DF_AT", longName, {"AT"});
    df->SetSchema("dbo");
    df->Body = "(getdate())";
    // Names a column the table doesn't have, so there is nowhere to put its body. That must not
    // count as an error.
    TCtrData* orphan = c.Constraint(ctDefault, "DF_GONE", longName, {"NOPE"});
    orphan->Body = "(1)";
    TCtrData* fk = c.Constraint(ctFKey, "FK_" + longName, longName, {"ID"});
    fk->SetRefTblName(longName);
    fk->SetRefSchema("dbo");
    c.cmp.ConvertDatabases();
    const std::string cut(31, 'A');
    // Tables are filed by name, so a rename must also move the entry: the old key finds nothing,
    // the new one finds the same object. The schema leaves the key together with the object, as
    // the target has none.
    EXPECT_EQ(c.M().Tables.Find("dbo." + longName), nullptr);
    ASSERT_EQ(c.M().Tables.Find(cut), t);
    EXPECT_EQ(t->GetSchema(), "");
    EXPECT_EQ(sys->FieldType, iftVarchar);
    EXPECT_EQ(sys->CharLength, 256);
    EXPECT_EQ(sys->CharSet, "UTF8");
    EXPECT_EQ(when->DefaultValue, "CURRENT_TIMESTAMP");
    // Both defaults are marked as created, the one without a column too.
    EXPECT_TRUE(df->GetObjCreated());
    EXPECT_TRUE(orphan->GetObjCreated());
    // The prefix counts towards the limit: "FK_" takes three characters and leaves room for 28 of
    // the 40 letters.
    EXPECT_EQ(fk->GetObjName(), "FK_" + std::string(28, 'A'));
    EXPECT_EQ(fk->TblName, cut);
    // The key's reference has to be cut in the same way as the table's own name, or it would point
    // to a table that no longer exists under that name.
    EXPECT_EQ(fk->RefTblName, cut);
    EXPECT_EQ(fk->RefSchema, "");
    EXPECT_EQ(c.M().Constraints.Find(fk->GetObjName()), fk);
    EXPECT_FALSE(c.cmp.MsgManager.GetIsErr());
    // Kinds that the conversion doesn't carry over are taken out of the comparison, while tables
    // and foreign keys stay in.
    EXPECT_FALSE(InCmpSet(c.cmp.GetCompareObjects(), coView));
    EXPECT_FALSE(InCmpSet(c.cmp.GetCompareObjects(), coCtrDefault));
    EXPECT_TRUE(InCmpSet(c.cmp.GetCompareObjects(), coTable));
    EXPECT_TRUE(InCmpSet(c.cmp.GetCompareObjects(), coForeignKey));
}

TEST(DbcConvertToFirebird, NamesThatCollideWhenCutFailTheExtraction) {
    Conversion c(dbMSSQL, dbInterBase);
    // The two names differ from the 32nd character on, so both are cut to the same 31 letters.
    c.Column(c.Table("dbo", std::string(31, 'B') + "_ONE"), "ID", iftInteger);
    c.Column(c.Table("dbo", std::string(31, 'B') + "_TWO"), "ID", iftInteger);
    // Goes through ExtractDatabases and not ConvertDatabases, to show that a failed conversion
    // makes the whole extraction fail and leaves its reason in the messages.
    EXPECT_FALSE(c.cmp.ExtractDatabases());
    EXPECT_FALSE(c.cmp.ExtractionSucceeded());
    EXPECT_NE(c.cmp.MsgManager.ErrSummary().find("collide"), std::string::npos) << c.cmp.MsgManager.ErrSummary();
}

TEST(DbcConvertDriver, AMasterOfAnotherEngineIsConvertedAndNarrowsTheComparedKinds) {
    Conversion c(dbMSSQL, dbInterBase);
    c.Column(c.Table("dbo", "ORDERS"), "ID", iftBit);
    // Starts from the full set, so that whatever is missing afterwards was removed by the
    // conversion.
    c.cmp.SetCompareObjects(kCmpAllObjects);
    // ConvertDatabases isn't called here: extraction starts it by itself when the two engines
    // differ.
    EXPECT_TRUE(c.cmp.ExtractDatabases()) << c.cmp.MsgManager.ErrSummary();
    EXPECT_EQ(c.M().GetDatabaseType(), dbInterBase);
    EXPECT_NE(c.M().Tables.Find("ORDERS"), nullptr);
    // the narrowed set stays until the caller sets it again
    EXPECT_FALSE(InCmpSet(c.cmp.GetCompareObjects(), coView));
    // The master's own set is narrowed along with the comparer's.
    EXPECT_FALSE(InCmpSet(c.M().CompareObjects, coProcedure));
    // one engine: nothing changes
    Conversion same(dbInterBase, dbInterBase);
    // A boolean would become a small integer if this column were converted, so its type shows that
    // a pair of equal engines is left alone.
    same.Column(same.Table("", "T"), "B", iftBoolean);
    EXPECT_TRUE(same.cmp.ExtractDatabases());
    EXPECT_EQ(same.M().Tables.Find("T") ? static_cast<TTblData*>(same.M().Tables.Find("T"))->Columns[0]->FieldType
                                        : iftUnknown,
              iftBoolean);
    EXPECT_TRUE(same.log.empty());
}

TEST(DbcConvertOtherEngines, LogLineKindsRemovedAndEngine) {
    struct Case {
        TDatabaseType from, to;
        std::string line;
        // Bit set of the kinds that must be gone from the comparison after this conversion.
        TCmpObjSetType removed;
    };
    for (const Case& k : std::vector<Case>{
             {dbInterBase, dbMySQL, "Convert master-database to MySQL-database...", 0x6EF},
             {dbInterBase, dbMSSQL, "Convert master-database to MSSQL-database...", 0x3CCE},
             {dbInterBase, dbSybaseASA, "Convert master-database to Sybase-database...", 0x4EE},
             {dbInterBase, dbPostgreSQL, "Convert master-database to PostgreSQL-database...", 0x3EEE},
             {dbMSSQL, dbInterBase, "Convert master-database to IB/FB-database...", 0x1804E2}}) {
        Conversion c(k.from, k.to);
        c.cmp.SetCompareObjects(kCmpAllObjects);
        c.cmp.ConvertDatabases();
        EXPECT_EQ(c.log, std::vector<std::string>{k.line});
        // Comparing the whole set catches a kind removed by mistake as well as one wrongly left
        // in.
        EXPECT_EQ(c.cmp.GetCompareObjects(), kCmpAllObjects & ~k.removed) << k.line;
        EXPECT_EQ(c.M().GetDatabaseType(), k.to) << k.line;
    }
}

TEST(DbcConvertOtherEngines, FirebirdMasterIntoMySQL) {
    Conversion c(dbInterBase, dbMySQL);
    TTblData* t = c.Table("", "ORDERS");
    TFldData* id = c.Column(t, "ID", iftInteger);
    // This column stays a timestamp and becomes not null. AT2, with 'NOW', turns into a datetime
    // and loses its default.
    TFldData* at = c.Column(t, "AT", iftTimeStamp, "CURRENT_TIMESTAMP");
    TFldData* at2 = c.Column(t, "AT2", iftTimeStamp, "'NOW'");
    TFldData* memo = c.Column(t, "MEMO", iftBlob);
    // Subtype 1 marks a text blob, which is why a long text is expected and not a binary type.
    memo->SubType = 1;
    // The default is written out to the column's scale and put in quotes: 2 with a scale of 2
    // becomes '2.00'.
    TFldData* price = c.Column(t, "PRICE", iftNumeric, "2");
    price->Scale = 2;
    TFldData* day = c.Column(t, "DAY", iftDate, "'TODAY'");
    // KEY is a reserved word in MySQL, so the column gets an underscore after its name. Its length
    // of 10 is expected in Precision after the conversion.
    TFldData* key = c.Column(t, "KEY", iftVarchar);
    key->CharLength = 10;
    // ID isn't marked as not null by the test itself; it is in the primary key, and the last check
    // expects it to refuse nulls.
    c.Constraint(ctPKey, "PK_ORDERS", "ORDERS", {"ID"});
    c.cmp.ConvertDatabases();
    // The table name is put in lower case, while the column name checked below keeps its capitals.
    EXPECT_EQ(t->GetObjName(), "orders");
    EXPECT_EQ(at->FieldType, iftTimeStamp);
    EXPECT_FALSE(at->Nullable);
    EXPECT_EQ(at2->FieldType, iftDateTime);
    EXPECT_EQ(at2->DefaultValue, "");
    EXPECT_EQ(memo->FieldType, iftLongText);
    EXPECT_EQ(price->FieldType, iftDecimal);
    EXPECT_EQ(price->DefaultValue, "'2.00'");
    EXPECT_EQ(day->DefaultValue, "");
    EXPECT_EQ(key->GetObjName(), "KEY_");
    EXPECT_EQ(key->Precision, 10);
    EXPECT_FALSE(id->Nullable);
}

TEST(DbcConvertOtherEngines, FirebirdMasterIntoMSSQLAndPostgreSQL) {
    Conversion ms(dbInterBase, dbMSSQL);
    // With the master's database in UTF8, a plain varchar has to become the national type to hold
    // the same characters.
    IBOptions(ms.M().ServerOptions).SetDbCharSet("UTF8");
    TTblData* t = ms.Table("", "T");
    TFldData* v = ms.Column(t, "NAME", iftVarchar, "'x'");
    TFldData* at = ms.Column(t, "AT", iftTimeStamp, "CURRENT_DATE");
    TCtrData* fk = ms.Constraint(ctFKey, "FK_T", "T", {"ID"});
    // The delete rule is expected to give way to no action, while the update rule beside it stays
    // as it is.
    fk->DeleteRule = udaCascade;
    fk->UpdateRule = udaNull;
    ms.cmp.ConvertDatabases();
    EXPECT_EQ(v->FieldType, iftNVarChar);
    EXPECT_EQ(at->FieldType, iftDateTime);
    // The opposite of the way to Firebird: the default leaves the column and becomes a constraint
    // object, with brackets around its body.
    EXPECT_EQ(v->DefaultValue, "");
    EXPECT_EQ(fk->DeleteRule, udaNoAction);
    EXPECT_EQ(fk->UpdateRule, udaNull);
    std::vector<std::string> bodies;
    // Foreign keys are filed in the same collection, so FK_T has to be passed over. The bodies are
    // sorted so that the check doesn't depend on the order in which the constraints were added.
    for (TCtrData* d : ObjectsOf<TCtrData>(ms.M().Constraints))
        if (d->CtType == ctDefault) bodies.push_back(d->Body);
    std::sort(bodies.begin(), bodies.end());
    EXPECT_EQ(bodies, (std::vector<std::string>{"('x')", "(getdate())"}));

    Conversion pg(dbInterBase, dbPostgreSQL);
    TTblData* p = pg.Table("", "CUSTOMER");
    // No subtype is set, so this blob counts as binary and becomes a bytea, where the text blob in
    // the MySQL test became long text.
    TFldData* b = pg.Column(p, "PHOTO", iftBlob);
    TFldData* d = pg.Column(p, "DAY", iftDate, "'TODAY'");
    pg.cmp.ConvertDatabases();
    EXPECT_EQ(p->GetObjName(), "customer");
    EXPECT_EQ(p->GetSchema(), "public");
    EXPECT_EQ(b->FieldType, iftByteA);
    // PostgreSQL has a counterpart for 'TODAY', so the default is translated here and not dropped
    // as for MySQL.
    EXPECT_EQ(d->DefaultValue, "current_date");
    EXPECT_EQ(d->GetObjName(), "day");
    // names PostgreSQL takes bare fold to lower case; its reserved words and other characters keep theirs
    Conversion names(dbInterBase, dbPostgreSQL);
    TTblData* n = names.Table("", "NOTES");
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"COMMENT", "comment"}, {"LIMIT", "LIMIT"}, {"A#B", "A#B"}, {"NAME_1", "name_1"}};
    for (const auto& [name, converted] : cases) names.Column(n, name, iftInteger);
    names.cmp.ConvertDatabases();
    for (size_t i = 0; i < cases.size(); ++i) EXPECT_EQ(n->Columns[i]->GetObjName(), cases[i].second);
}

TEST(DbcAssignDiffs, OracleMasterTakesTheTargetSchemaAndTableSpaceNamesAgree) {
    struct Case {
        std::string database, host, schema;
    };
    // The schema comes from the target's database name, as for SHOP. When that name equals the
    // host name it isn't taken for a schema, and the table stays without one.
    for (const Case& k : std::vector<Case>{{"SHOP", "srv", "SHOP"}, {"srv", "srv", ""}}) {
        // Both sides are Oracle, so no types are converted; the checks concern what extraction
        // brings into line between the two models.
        Conversion c(dbOracle, dbOracle);
        c.target.Objs->ConnectionOptions->DatabaseName = k.database;
        c.target.Objs->ConnectionOptions->HostName = k.host;
        TTblData* m = c.Table("", "T");
        m->TableSpaceName = "USERS";
        m->TableSpace.PctFree = 10;
        // The target's table is left without schema and table space name, so the values checked
        // below come from the alignment.
        auto t = std::make_unique<TTblData>(c.target.Objs.get());
        t->SetObjName("T");
        auto* tt = static_cast<TTblData*>(c.target.Objs->AddObj(std::move(t)));
        EXPECT_TRUE(c.cmp.ExtractDatabases());
        SCOPED_TRACE(k.database);
        EXPECT_EQ(m->GetSchema(), k.schema);
        // A table that gains a schema must be filed again under the longer key, here "SHOP.T".
        EXPECT_EQ(c.M().Tables.Find(k.schema.empty() ? "T" : k.schema + ".T"), m);
        // The two tables are paired although the master's name has a schema by now and the
        // target's has none.
        EXPECT_EQ(m->RefObj, tt);
        // The two adjustments run in opposite directions: the master takes the target's table
        // space name, here an empty one in place of USERS, while the target takes the master's
        // PctFree of 10. Neither then shows up as a difference.
        EXPECT_EQ(m->TableSpaceName, "");
        EXPECT_EQ(tt->TableSpace.PctFree, 10);
    }
}
