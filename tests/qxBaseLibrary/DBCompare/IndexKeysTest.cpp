// Index names belong to their table on SQL Server, ASE, SQL Anywhere and
// MySQL: two tables' indexes of one name are both kept, each under its table's
// key, and a second index of one name on one table is reported, never dropped
// quietly. Where indexes are schema objects (PostgreSQL) the schema keys them.
#include <gtest/gtest.h>

#include <memory>

#include "dbcASAParser.h"
#include "dbcASEParser.h"
#include "dbcCompObj.h"
#include "dbcMSSQLParser.h"
#include "dbcMySQLParser.h"
#include "dbcPGSQLParser.h"

using namespace qx;
using namespace qx::dbc;

namespace {

struct Case {
    TDatabaseType engine;
    const char* script;
    const char* first;   // the key of the first table's index
    const char* second;  // the key of the second table's
    const char* twice;   // the message for the same name twice on one table
};

std::unique_ptr<TCustomSQLParser> MakeParser(TDatabaseType engine, TObjs* objs) {
    switch (engine) {
        case dbMSSQL: return std::make_unique<TMSSQLParser>(objs);
        case dbSybaseASE: return std::make_unique<TASEParser>(objs);
        case dbSybaseASA: return std::make_unique<TASAParser>(objs);
        case dbMySQL: return std::make_unique<TMySQLParser>(objs);
        default: return std::make_unique<TPGSQLParser>(objs);
    }
}

}  // namespace

TEST(IndexKeys, TwoTablesIndexesOfOneNameAreBothKept) {
    const Case cases[] = {
        {dbMSSQL,
         "CREATE TABLE dbo.A (c int)\nGO\nCREATE TABLE sales.B (c int)\nGO\nCREATE INDEX IX_C ON dbo.A (c)\nGO\n"
         "CREATE INDEX IX_C ON sales.B (c)\nGO\nCREATE INDEX IX_C ON sales.B (c)\nGO\n",
         "dbo.A.IX_C", "sales.B.IX_C", "Duplicate index: SALES.B.IX_C"},
        {dbSybaseASE,
         "create table A (c int)\ngo\ncreate table B (c int)\ngo\ncreate index IX_C on A (c)\ngo\n"
         "create index IX_C on B (c)\ngo\ncreate index IX_C on B (c)\ngo\n",
         "A.IX_C", "B.IX_C", "A second object of this name is not kept: B.IX_C"},
        {dbSybaseASA,
         "CREATE TABLE DBA.a (c int);\nCREATE TABLE DBA.b (c int);\nCREATE INDEX ix_c ON DBA.a (c);\n"
         "CREATE INDEX ix_c ON DBA.b (c);\nCREATE INDEX ix_c ON DBA.b (c);\n",
         "DBA.a.ix_c", "DBA.b.ix_c", "Index ix_c of DBA.b is not kept: the name is taken"},
        {dbMySQL,
         "CREATE TABLE a (c int, KEY ix_c (c));\nCREATE TABLE b (c int, KEY ix_c (c));\nCREATE INDEX ix_c ON b (c);\n",
         "a.ix_c", "b.ix_c", "Duplicate index: b.ix_c"},
        {dbPostgreSQL,
         "CREATE SCHEMA sales;\nCREATE TABLE public.a (c int);\nCREATE TABLE sales.b (c int);\n"
         "CREATE INDEX ix_c ON public.a (c);\nCREATE INDEX ix_c ON sales.b (c);\nCREATE INDEX ix_c ON sales.b (c);\n",
         "public.ix_c", "sales.ix_c", "Duplicate index: sales.ix_c"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        TObjs objs;
        objs.SetDatabaseType(c.engine);
        auto parser = MakeParser(c.engine, &objs);
        parser->OnErrorMessage = [](TObjectBase*, const std::string&) {};
        parser->ParseScript(SplitLines(c.script), &objs);
        EXPECT_EQ(objs.Indices.Count(), 2);
        for (const char* key : {c.first, c.second}) EXPECT_NE(objs.GetIndex(key), nullptr) << key;
        std::string messages;
        for (const auto& m : parser->MsgManager.Messages()) messages += m.MsgText + "\n";
        EXPECT_NE(messages.find(c.twice), std::string::npos) << messages;
    }
}
