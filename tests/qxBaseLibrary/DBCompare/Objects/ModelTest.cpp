// Object model: keyed lists, names and keys, dependency links, quoting, statements.
#include <gtest/gtest.h>

#include "dbcCompObj.h"
#include "dbcIBOptions.h"
#include "dbcIBQuote.h"
#include "dbcMSSQLOptions.h"
#include "dbcSQL_Exec.h"

using namespace qx::dbc;

namespace {

// The name is set before filing because the list key is built from it. The model then owns the
// object and the caller gets a borrowed pointer, or null if the model refused it, in which case
// the object is already freed.
template <class T>
T* File(TObjs& m, const std::string& name) {
    auto o = std::make_unique<T>(&m);
    o->SetObjName(name);
    std::unique_ptr<TDbObj> p = std::move(o);
    return static_cast<T*>(m.AddObj(p, true));
}

}  // namespace

TEST(DbcModel, KeyedListsSortByteOrderAndKeepTheFirstObjectOfAKey) {
    TObjs m;
    for (const char* n : {"b", "B", "a", "_x", "Z", "商品"}) ASSERT_NE(File<TTblData>(m, n), nullptr) << n;
    std::vector<std::string> keys;
    for (const auto& e : m.Tables) keys.push_back(e.key);
    // Order goes by byte value: B is 0x42, Z 0x5A, the underscore 0x5F, a 0x61, and UTF-8 bytes of
    // Chinese text lie above them all. A locale-aware sort would give another order.
    EXPECT_EQ(keys, (std::vector<std::string>{"B", "Z", "_x", "a", "b", "商品"}));

    TTblData* first = m.GetTable("B");
    auto dup = std::make_unique<TTblData>(&m);
    dup->SetObjName("B");
    std::unique_ptr<TDbObj> p = std::move(dup);
    // The second argument decides what happens to a refused object: with false it stays in p, so
    // the next call can offer the same one again with true and see it freed.
    EXPECT_EQ(m.AddObj(p, false), nullptr);
    EXPECT_NE(p, nullptr) << "refused object stays with the caller";
    EXPECT_EQ(m.AddObj(p, true), nullptr);
    EXPECT_EQ(p, nullptr) << "refused object freed when asked";
    EXPECT_EQ(m.GetTable("B"), first);
    EXPECT_EQ(m.Tables.Count(), 6);
}

TEST(DbcModel, UnknownClassIsReportedAndNotFiled) {
    TObjs m;
    // A TDependObj describes a link between objects and has no list of its own, so there is
    // nowhere to file it.
    std::unique_ptr<TDbObj> p = std::make_unique<TDependObj>(&m);
    EXPECT_EQ(m.AddObj(p, false), nullptr);
    EXPECT_NE(p, nullptr);
}

TEST(DbcModel, CaseInsensitiveListsForSybaseAndMssql) {
    TObjs m;
    m.SetDatabaseType(dbSybaseASE);
    // The same name goes into three lists, because ignoring case is a matter of the single list:
    // tables do so for this engine, events and schemas do not.
    File<TTblData>(m, "orders");
    File<TEvtData>(m, "orders");
    File<TSchData>(m, "orders");
    EXPECT_NE(m.GetTable("ORDERS"), nullptr);
    EXPECT_EQ(m.GetEvent("ORDERS"), nullptr);
    EXPECT_EQ(m.GetSchema("ORDERS"), nullptr);
    // Changing the engine changes lookup for objects already filed; the stored name is still
    // "orders", so the upper-case spelling stops matching.
    m.SetDatabaseType(dbInterBase);
    EXPECT_EQ(m.GetTable("ORDERS"), nullptr);
    EXPECT_NE(m.GetTable("orders"), nullptr);
}

TEST(DbcModel, MssqlUpperCasesNamesUnlessCaseSensitive) {
    TObjs m;
    m.SetDatabaseType(dbMSSQL);
    // The object is not filed; it needs the model just for the engine type and options that
    // SetObjName consults.
    TTblData t(&m);
    t.SetObjName("Orders");
    EXPECT_EQ(t.GetObjName(), "ORDERS");
    MSSQLOptions(m.ServerOptions).MSSQLCompareOptions->CaseSensitiveIdentifiers = true;
    // The folding happens when a name is set, and the earlier spelling is not kept, so the name
    // has to be set again after the option changes.
    t.SetObjName("Orders");
    EXPECT_EQ(t.GetObjName(), "Orders");
    TObjs fb;
    fb.SetDatabaseType(dbInterBase);
    TTblData u(&fb);
    u.SetObjName("Orders");
    EXPECT_EQ(u.GetObjName(), "Orders");
}

TEST(DbcModel, KeysCaptionsAndFullNames) {
    TObjs m;
    m.SetDatabaseType(dbOracle);
    TTblData t(&m);
    t.SetObjName("GOODS");
    t.SetSchema("SHOP");
    EXPECT_EQ(t.ObjKeyDef(), "SHOP.GOODS");
    EXPECT_EQ(t.GetObjFullName(), "SHOP.GOODS");
    EXPECT_EQ(t.GetCaption(), "GOODS");
    // The schema is still set on the object, yet the key drops it, as InterBase has no schemas.
    // Keys thus depend on the engine at the time they are asked for.
    m.SetDatabaseType(dbInterBase);
    EXPECT_EQ(t.ObjKeyDef(), "GOODS");
    TCtrData c(&m);
    // With no name given, the caption falls back on the system name.
    c.SysName = "INTEG_12";
    EXPECT_EQ(c.GetCaption(), "INTEG_12");
    // An object without a model must still answer: it has no engine to follow, so it leaves names
    // unquoted and takes defaults for the rest.
    TDbObj loose(nullptr);
    EXPECT_EQ(loose.GetDatabaseType(), dbAbstract);
    EXPECT_EQ(loose.GetCompareObjects(), kCmpAllObjects);
    EXPECT_EQ(loose.QuoteIdent("a b"), "a b");
    EXPECT_EQ(loose.GenComment("x"), "/* x */");
    EXPECT_EQ(loose.AlterDef(), "/* Alter <...> */");
}

TEST(DbcModel, FirebirdDialect3QuotesNamesThatNeedIt) {
    // Dialect 3 quotes a name that has lower-case letters, starts with a digit, holds other
    // characters or is reserved. MY "Q" has each inner quote doubled before the outer pair is
    // added. An empty name stays empty, and dialect 1 has no quoted names.
    struct Case {
        std::string name;
        int dialect;
        std::string expected;
    } cases[] = {
        {"GOODS", 3, "GOODS"},
        {"GOODS_1$", 3, "GOODS_1$"},
        {"goods", 3, "\"goods\""},
        {"1ST", 3, "\"1ST\""},
        {"MY \"Q\"", 3, "\"MY \"\"Q\"\"\""},
        {"ROWS", 3, "\"ROWS\""},
        {"", 3, ""},
        {"goods", 1, "goods"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IBQuoteIdent(c.name, st_FireBird_2x, c.dialect), c.expected) << c.name;
    // Whether a word is reserved depends on the server version: ROWS is quoted for st_FireBird_2x
    // above but not for st_FireBird_15.
    EXPECT_EQ(IBQuoteIdent("ROWS", st_FireBird_15, 3), "ROWS");
    EXPECT_EQ(Quote_Ident("a b", dbOracle, TEngineOptionSet()), "\"a b\"");
    EXPECT_EQ(Quote_Ident("a b", dbMySQL, TEngineOptionSet()), "`a b`");
    EXPECT_EQ(Quote_Ident("a b", dbPostgreSQL, TEngineOptionSet()), "\"a b\"");
    TObjs m;
    m.SetDatabaseType(dbCustomOLEDB);
    TTblData t(&m);
    // For this engine the quote style comes from the model rather than from the engine type.
    m.IdentQuoteType = iqBrackQuote;
    EXPECT_EQ(t.QuoteIdent("x"), "[x]");
}

TEST(DbcModel, LinkDependStoresEachLinkTwiceAndOnlyOnce) {
    TObjs m;
    auto* t = File<TTblData>(m, "GOODS");
    t->AddField("ID");
    auto* v = File<TViwData>(m, "V_GOODS");
    auto* p = File<TPrcData>(m, "P_X");
    // One call stores the link at both ends, in DependsOn of the user and UsedBy of the used. The
    // repeated call must find the existing link and add nothing.
    m.LinkDepend(v, t);
    m.LinkDepend(v, t);
    ASSERT_EQ(v->DependsOn.size(), 1u);
    ASSERT_EQ(t->UsedBy.size(), 1u);
    EXPECT_EQ(v->DependsOn[0]->DependObj, t);
    EXPECT_EQ(v->DependsOn[0]->GetObjName(), "GOODS");
    EXPECT_EQ(v->DependsOn[0]->KindCode, kcTable);
    EXPECT_EQ(t->UsedBy[0]->DependObj, v);
    EXPECT_EQ(t->UsedBy[0]->GetCaption(), "V_GOODS");

    m.LinkDepend(p, t, "NOPE");
    EXPECT_TRUE(p->DependsOn.empty()) << "unknown column: no link at all";
    // A known column narrows the link to that column, so the table itself gains no entry from it.
    // The last argument, 9, is kept as the line and read back as PosY.
    m.LinkDepend(p, t, "ID", 4, 9);
    ASSERT_EQ(p->DependsOn.size(), 1u);
    EXPECT_EQ(p->DependsOn[0]->DependObj, t->Columns[0].get()) << "a column use links the column";
    EXPECT_EQ(t->Columns[0]->UsedBy[0]->PosY, 9);
    // Null at either end is accepted and leaves the links as they are.
    m.LinkDepend(nullptr, t);
    m.LinkDepend(p, nullptr);

    auto* c = File<TCtrData>(m, "PK_GOODS");
    // Here the column belongs to the dependent table, not to the used object, so the table and its
    // ID column both get a link to the constraint.
    m.LinkDepend(t, c, "ID");
    EXPECT_EQ(t->DependsOn.size(), 1u) << "table linked to the constraint as a whole";
    EXPECT_EQ(t->Columns[0]->DependsOn.size(), 1u) << "and its column too";

    // Removes the links that end at the table itself. The procedure is linked to column ID, a
    // separate object, so its single link remains.
    m.RemoveDepend(t);
    EXPECT_TRUE(v->DependsOn.empty());
    EXPECT_TRUE(p->DependsOn.size() == 1u) << "links to the column stay";
}

TEST(DbcModel, DestroyingAnObjectClearsLinksAndCounterpart) {
    TObjs master, target;
    auto* t = File<TTblData>(master, "GOODS");
    auto* v = File<TViwData>(master, "V");
    auto* twin = File<TTblData>(target, "GOODS");
    t->RefObj = twin;
    twin->RefObj = t;
    master.LinkDepend(v, t);
    // The created state is shared with the counterpart through RefObj, which is why the twin in
    // the other model reads false too.
    t->SetObjCreated(false);
    EXPECT_FALSE(twin->ObjCreated);
    // Extract takes the object out of the list and hands over ownership, so the reset below runs
    // the destructor, and that is what clears the view's link and the twin's RefObj.
    std::unique_ptr<TDbObj> gone = master.Tables.Extract(t);
    gone.reset();
    EXPECT_TRUE(v->DependsOn.empty());
    EXPECT_EQ(twin->RefObj, nullptr);
    EXPECT_FALSE(v->UseOfActive());
}

TEST(DbcModel, RolesAndOppositeModels) {
    TObjs m;
    auto* r = File<TRolData>(m, "MANAGER");
    // Roles and logins are filed alike and told apart by UserType, so changing it after filing
    // moves the object from one getter to the other.
    r->UserType = usrLgn;
    EXPECT_EQ(m.GetRole("MANAGER"), nullptr);
    EXPECT_EQ(m.GetLogin("MANAGER"), r);
    // Without an opposite model the target version is unknown, which reads as 0.
    EXPECT_EQ(IBTargetODSMajor(m), 0);
    TObjs t;
    t.SetCompareRole(crTargetRole);
    IBOptions(t.ServerOptions).DatabaseOptions().ODSMajor = 12;
    m.Opposite = &t;
    EXPECT_EQ(IBTargetODSMajor(m), 12);
    EXPECT_EQ(m.GetObjsTarget(), &t);
    EXPECT_EQ(m.GetObjsMaster(), &t);
    // m merely borrows t, and t, declared later, is destroyed first, so the pointer is cleared
    // while both still exist.
    m.Opposite = nullptr;
    EXPECT_EQ(m.ConnectionOptions->UserName, "SYSDBA");
}

TEST(DbcModel, GrantsMergeIntoExistingOnes) {
    TObjs m;
    // Returns the base pointer type because AddGrant takes a reference to exactly that type and
    // may move out of it.
    auto grant = [&](const std::string& who, TGrantPrivilegeSet privs, TStrings cols) {
        auto g = std::make_unique<TGntData>(&m);
        g->Grantee = who;
        g->GrantObjName = "GOODS";
        g->Privileges = privs;
        g->Columns = std::move(cols);
        return std::unique_ptr<TDbObj>(std::move(g));
    };
    auto g1 = grant("CLERK", GntBit(gntSelect), {});
    auto* filed = dynamic_cast<TGntData*>(m.AddGrant(g1));
    ASSERT_NE(filed, nullptr);
    auto g2 = grant("CLERK", GntBit(gntInsert), {});
    // Null here means merged, not failed: the insert right is added to the grant filed first, as
    // grantee, object and empty column list agree.
    EXPECT_EQ(m.AddGrant(g2), nullptr);
    EXPECT_EQ(filed->Privileges, GntBit(gntSelect) | GntBit(gntInsert));
    // A grant on columns is kept apart from one on the whole object, so this one is filed as a
    // second entry.
    auto g3 = grant("CLERK", GntBit(gntUpdate), {"PRICE"});
    ASSERT_NE(m.AddGrant(g3), nullptr);
    // The same right for the same grantee on PRICE and NAME joins the PRICE grant, so four calls
    // leave two grants.
    auto g4 = grant("CLERK", GntBit(gntUpdate), {"PRICE", "NAME"});
    EXPECT_EQ(m.AddGrant(g4), nullptr);
    EXPECT_EQ(m.Grants.Count(), 2);
}

TEST(DbcModel, StatementCaptions) {
    TStatement s(nullptr);
    s.ObjType = dboField;
    s.ObjName = "PRICE";
    s.OwnerName = "GOODS";
    // The operation was not set, so this also pins the default, alter. With an owner the form is
    // owner, then the name in brackets.
    EXPECT_EQ(s.GetCaption(), "GOODS (PRICE): alter");
    TStatement p(nullptr);
    p.ObjName = "P_X";
    p.Operation = odbEmptyCreate;
    EXPECT_EQ(p.GetCaption(), "P_X: create empty");
    TStatement q(nullptr);
    // A statement without a name takes its first line as caption, and with no lines either the
    // caption is empty.
    q.Lines = {"COMMIT WORK", "x"};
    EXPECT_EQ(q.GetCaption(), "COMMIT WORK");
    TStatement e(nullptr);
    EXPECT_EQ(e.GetCaption(), "");
}

TEST(DbcModel, CatalogueNamesInDescriptionsAreQuotedAsTheirPlaceNeeds) {
    TObjs m;
    m.SetDatabaseType(dbInterBase);
    IBOptions(m.ServerOptions).SetServerVersion(st_FireBird_2x);
    TTblData t(&m);
    // The name holds both kinds of quote, because each place doubles a different one: the
    // apostrophe inside a string literal, the double quote inside a quoted identifier.
    t.SetObjName("O'Brien \"Goods\"");
    TFldData* f = t.AddField("note");
    f->Description = "it's";
    struct Case {
        TUpdateDescriptionType mode;
        std::string expected;
    } cases[] = {
        {udSysTables,
         "UPDATE RDB$RELATION_FIELDS SET RDB$DESCRIPTION = \r\n'it''s'\r\n"
         "WHERE RDB$RELATION_NAME = 'O''Brien \"Goods\"' AND RDB$FIELD_NAME = 'note'"},
        {udDescribe, "DESCRIBE FIELD \"note\" TABLE \"O'Brien \"\"Goods\"\"\"\r\n'it''s'"},
        {udComment, "COMMENT ON COLUMN \"O'Brien \"\"Goods\"\"\".\"note\" IS\r\n'it''s'"},
    };
    m.SetCompareRole(crTargetRole);
    IBOptions(m.ServerOptions).DatabaseOptions().ODSMajor = 11;  // Firebird 2.5 lets a script write its catalogue
    for (const auto& c : cases) {
        IBOptions(m.ServerOptions).IBCompareOptions().UpdateDescriptionMode = c.mode;
        EXPECT_EQ(f->DescriptionDef(), c.expected) << int(c.mode);
    }
    IBOptions(m.ServerOptions).DatabaseOptions().ODSMajor = 12;  // Firebird 3 does not
    IBOptions(m.ServerOptions).IBCompareOptions().UpdateDescriptionMode = udSysTables;
    // The catalogue update is still the chosen mode, but at ODS 12 the text comes out in the
    // COMMENT form, the third case above.
    EXPECT_EQ(f->DescriptionDef(), cases[2].expected);
    TExcData e(&m);
    e.SetObjName("e\"x");
    // The leading comment shows the name as it is, while the statement carries it quoted with the
    // inner quote doubled.
    EXPECT_EQ(e.DropDef(), "/* Drop: e\"x (TExcData) */\r\nDROP EXCEPTION \"e\"\"x\"");
}

namespace {
// Kinds whose texts come later; the steps only need a text to write.
template <class Base>
struct Named : Base {
    explicit Named(TCustomObjs* o) : Base(o) {}
    // ClassName still gives the base class, so a view's text starts with CREATE TViwData, the form
    // expected below.
    std::string Def() const override { return std::string("CREATE ") + this->ClassName() + " " + this->GetObjName(); }
};

struct Steps {
    // Both models write into one executor, so the recorded order covers steps from either side.
    // Each needs its role and its opposite, since a step looks at the other model to decide what
    // to write.
    Steps() {
        for (TObjs* m : {&master, &target}) {
            m->SetDatabaseType(dbInterBase);
            m->SQLExec = &exec;
        }
        master.SetCompareRole(crMasterRole);
        target.SetCompareRole(crTargetRole);
        master.Opposite = &target;
        target.Opposite = &master;
        exec.DatabaseType = dbInterBase;
    }
    // Statements written so far: operation and the first line of the text.
    std::vector<std::string> Written() const {
        std::vector<std::string> r;
        // Comments are left out. An operation other than the three named here reads as create, and
        // just the first line of a text is kept.
        for (const auto& s : exec.Statements) {
            if (s->StatType == stComment) continue;
            const std::string op = s->Operation == odbEmptyCreate ? "empty-create"
                                   : s->Operation == odbEmpty   ? "empty"
                                   : s->Operation == odbDrop    ? "drop"
                                                                : "create";
            r.push_back(op + " " + s->Lines.front());
        }
        return r;
    }
    TObjs master, target;
    TSQLExec exec;
};
}  // namespace

TEST(DbcBaseSteps, CreatingAViewCreatesItsTableFirstAndAnEmptyProcedure) {
    Steps s;
    auto* goods = File<Named<TTblData>>(s.master, "GOODS");
    auto* list = File<TPrcData>(s.master, "P_LIST");
    list->AddOutParam("ID")->FieldType = iftInteger;
    list->Body = "BEGIN FOR SELECT ID FROM GOODS INTO :ID DO SUSPEND; END";
    auto* view = File<Named<TViwData>>(s.master, "V_GOODS");
    // The casts give the list a single element type. Marking the objects as not created makes the
    // steps treat them as still to be written.
    for (TDbObj* o : {static_cast<TDbObj*>(goods), static_cast<TDbObj*>(list), static_cast<TDbObj*>(view)})
        o->SetObjCreated(false);
    s.master.LinkDepend(list, goods);
    s.master.LinkDepend(view, goods);
    s.master.LinkDepend(view, list);
    // Called on the view alone. It reaches GOODS directly and through P_LIST but must write it
    // once, and the procedure comes out with an empty body, enough for the view to refer to.
    view->CreateDependDef();
    EXPECT_EQ(s.Written(), (std::vector<std::string>{"create CREATE TABLE GOODS", "empty-create CREATE PROCEDURE P_LIST RETURNS(ID INTEGER)",
                                                     "create CREATE TViwData V_GOODS"}));
    EXPECT_TRUE(list->RestoreBody) << "its full body comes back later";
    EXPECT_TRUE(list->GetObjCreated());
}

TEST(DbcBaseSteps, DropsEmptyWhatUsesTheObjectAndKeepWhatTheMasterHas) {
    Steps s;
    // a table the master still has is not dropped
    File<Named<TTblData>>(s.master, "KEEP");
    // The lookup in the master finds KEEP, so the call writes nothing.
    File<Named<TTblData>>(s.target, "KEEP")->DropDependDef();
    EXPECT_TRUE(s.Written().empty());
    // a table used by a procedure and a trigger: both are emptied, neither dropped
    auto* old = File<Named<TTblData>>(s.target, "OLD_STOCK");
    auto* prc = File<TPrcData>(s.target, "P_STOCK");
    prc->AddInParam("A")->FieldType = iftInteger;
    prc->Body = "BEGIN DELETE FROM OLD_STOCK; END";
    auto* trg = File<TTrgData>(s.target, "OLD_STOCK_BI");
    trg->Body = "AS BEGIN NEW.ID = 1; END";
    s.target.LinkDepend(prc, old);
    s.target.LinkDepend(trg, old);
    // a domain used by a view: the view goes first and is marked for re-creation
    auto* dmn = File<TDmnData>(s.target, "D_OLD");
    auto* view = File<Named<TViwData>>(s.target, "V_OLD");
    s.target.LinkDepend(view, dmn);
    // The procedure and trigger are emptied first, so that nothing refers to OLD_STOCK by the time
    // it is dropped.
    old->DropDependDef();
    // A view cannot be emptied like a procedure, so V_OLD is dropped before the domain. With the
    // three statements for the table that makes five.
    dmn->DropDependDef();
    const auto w = s.Written();
    ASSERT_EQ(w.size(), 5u);
    EXPECT_EQ(w[0], "empty ALTER PROCEDURE P_STOCK(A INTEGER)");
    EXPECT_EQ(w[1], "empty ALTER TRIGGER OLD_STOCK_BI");
    EXPECT_EQ(w[2], "drop DROP TABLE OLD_STOCK");
    EXPECT_EQ(w[3], "drop DROP VIEW V_OLD");
    EXPECT_EQ(w[4], "drop /* Drop: D_OLD (TDmnData) */");
    EXPECT_TRUE(prc->GetObjCreated()) << "emptied, not dropped";
    // The body is replaced in the model as well, so the model matches what the target will hold
    // after the script.
    EXPECT_EQ(prc->Body, prc->EmptyBody());
    // The header keeps its parameter, so callers of the procedure still fit while its body is
    // empty.
    EXPECT_EQ(s.exec.Statements[0]->Text(), "ALTER PROCEDURE P_STOCK(A INTEGER)\r\n AS\r\n BEGIN EXIT; END");
    EXPECT_EQ(s.exec.Statements[1]->Text(), "ALTER TRIGGER OLD_STOCK_BI\r\n AS Declare variable I integer;\r\nBEGIN I = 0; END");
    EXPECT_TRUE(trg->RestoreBody);
    EXPECT_FALSE(view->GetObjCreated());
}
