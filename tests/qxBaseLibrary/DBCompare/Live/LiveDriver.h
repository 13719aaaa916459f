// The comparer driver over two live databases of one engine reached through
// ODBC: both read by their extractor, the change script written into a
// TSQLExec on the target and run there.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dbcCompObj.h"
#include "dbcConnection_ADO.h"
#include "dbcDBComparer.h"
#include "dbcSQL_Exec.h"
#include "qxSqlServers.h"

namespace qx::dbc::live {

template <class Extract>
struct DriverRun {
    DriverRun(TDatabaseType engine, const std::string& masterConnection, const std::string& targetConnection) {
        mconn.ConnectionString = masterConnection;
        tconn.ConnectionString = targetConnection;
        madapter.SetConnection(&mconn);
        tadapter.SetConnection(&tconn);
        for (TDBCConnectionADO* a : {&madapter, &tadapter}) {
            a->SetDatabaseType(engine);
            a->ConnectionOptions->Password = "secret";  // never copied into a model
        }
        mext.SetDBCConnection(&madapter);
        text.SetDBCConnection(&tadapter);
        for (Extract* e : {&mext, &text}) {
            e->ShowFullLog = false;
            e->OnErrorMessage = [this](TObjectBase*, const std::string& t) { errors.push_back(t); };
        }
        cmp.SetDBMaster(&master);
        cmp.SetDBTarget(&target);
        cmp.SetExtractorMaster(&mext);
        cmp.SetExtractorTarget(&text);
        cmp.SetShowFullLog(false);
        cmp.OnErrorMessage = [this](TObjectBase*, const std::string& t) { errors.push_back(t); };
        exec.DatabaseType = engine;
        exec.BreakOnError = true;
        exec.OnErrorMessage = [this](TObjectBase*, const std::string& t) { errors.push_back(t); };
        exec.SetConnection(&tadapter);
        exec.OnLogNextLine = [this](TObjectBase*, const std::string& t) { log += t + "\n"; };
        cmp.OnLogNextLine = [this](TObjectBase*, const std::string& t) { log += t + "\n"; };
        cmp.SetSQLExec(&exec);
    }

    // Extracts and compares; the script's text.
    std::string Compare() {
        cmp.ExtractAndCompareDatabases();
        TStrings lines;
        exec.GetScript(lines, false);
        return JoinLines(lines, "\n");
    }
    // Statements that change something (no comments, no header).
    int Body() const {
        int n = 0;
        for (const auto& s : exec.Statements)
            if (s->StatType != stComment && s->StatType != stSetNames && s->StatType != stCharSet &&
                s->StatType != stConnect && s->StatType != stSet)
                ++n;
        return n;
    }
    std::string Errors() const {
        std::string r;
        for (const auto& e : errors) r += e + "\n";
        return r;
    }
    TObjs& Master() { return *static_cast<TObjs*>(master.Objs.get()); }
    TObjs& Target() { return *static_cast<TObjs*>(target.Objs.get()); }

    // The full road: compare, run the script on the target, compare again.
    void RoundTrip() {
        const std::string script = Compare();
        ASSERT_TRUE(errors.empty()) << Errors();
        ASSERT_GT(Body(), 0) << script;
        for (TCustomObjs* o : {master.Objs.get(), target.Objs.get()})
            EXPECT_TRUE(o->ConnectionOptions->Password.empty());
        ASSERT_TRUE(exec.ExecuteScript()) << Errors() << "\n" << script;
        const std::string again = Compare();
        EXPECT_TRUE(errors.empty()) << Errors();
        EXPECT_EQ(Body(), 0) << "first script:\n" << script << "\nsecond script:\n" << again;
    }

    TADOConnection mconn, tconn;
    TDBCConnectionADO madapter, tadapter;
    Extract mext, text;
    TDBStructure master, target;
    TDBComparer cmp;
    TSQLExec exec;
    std::vector<std::string> errors;
    std::string log;  // the comparer's and the executor's
};

// The first column of the first row of a query, as text.
inline std::string Scalar(const std::string& connection, const std::string& sql) {
    auto c = test::Connect(connection);
    odbc::Query q(*c);
    q.Open(sql);
    return q.Eof() ? std::string() : q.Value(0).AsString();
}

}  // namespace qx::dbc::live
