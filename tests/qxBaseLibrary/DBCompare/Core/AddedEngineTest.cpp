// An engine outside the list of kinds, added by its descriptor: the core makes
// its options for every holder, copies and clears them, and its one setting
// goes from the comparer to the models and into what its writer writes.
#include <gtest/gtest.h>

#include <algorithm>

#include "dbcDBComparer.h"
#include "dbcKinds.h"
#include "dbcSQL_Exec.h"
#include "dbcSampleEngine.h"

using namespace qx::dbc;

TEST(DbcAddedEngine, IsAddedOnceAfterTheListedKinds) {
    ASSERT_TRUE(AddSampleEngine());
    EXPECT_EQ(EngineDescriptor(dbSample).Name, "Sample");
    const auto& kinds = EngineKinds();
    EXPECT_NE(std::find(kinds.begin(), kinds.end(), dbSample), kinds.end());
    EXPECT_FALSE(AddEngine(dbSample, SampleEngine)) << "a kind is added once";
    EXPECT_FALSE(AddEngine(dbMySQL, SampleEngine)) << "a listed kind stays its engine's";
    EXPECT_EQ(EngineDescriptor(dbMySQL).Name, "MySQL");
    EXPECT_FALSE(AddEngine(TDatabaseType(32), SampleEngine)) << "beyond the engine sets' bits";
}

TEST(DbcAddedEngine, ItsSettingGoesFromTheComparerIntoTheScript) {
    ASSERT_TRUE(AddSampleEngine());
    TDBStructure master, target;
    for (TDBStructure* s : {&master, &target}) s->Objs->SetDatabaseType(dbSample);
    std::unique_ptr<TDbObj> made = std::make_unique<TTblData>(master.Objs.get());
    made->SetObjName("Goods");
    auto* goods = static_cast<TTblData*>(master.Objs->AddObj(made, true));
    ASSERT_NE(goods, nullptr);
    TFldData* name = goods->AddField("Name");
    name->FieldType = iftVarchar;
    name->CharLength = name->FieldLength = 20;

    TDBComparer cmp;
    cmp.SetDBMaster(&master);
    cmp.SetDBTarget(&target);
    cmp.DatabaseType = dbSample;
    TSQLExec exec;
    cmp.SetSQLExec(&exec);
    SampleOptions(cmp.ServerOptions).QuoteAllNames = true;
    cmp.CompareDatabases();

    EXPECT_TRUE(SampleOptions(master.Objs->ServerOptions).QuoteAllNames) << "the comparer hands it to the models";
    std::string script;
    for (const auto& st : exec.Statements)
        if (st->StatType != stComment) script += st->Text() + "\n";
    EXPECT_EQ(script, "CREATE TABLE \"Goods\"(\"Name\" VARCHAR(20))\n");

    // the executor keeps its own copy, which the adapter takes and Clear resets
    exec.ServerOptions.Assign(master.Objs->ServerOptions);
    TDBCCustomConnection adapter;
    adapter.ServerOptions.Assign(exec.ServerOptions);
    EXPECT_TRUE(SampleOptions(adapter.ServerOptions).QuoteAllNames);
    exec.Clear();
    EXPECT_FALSE(SampleOptions(exec.ServerOptions).QuoteAllNames);
    EXPECT_EQ(exec.QuoteIdent("Goods"), "Goods");
}
