// The comparer driver over two live databases of one engine reached through
// ODBC: both read by their extractor, the change script written into a
// TSQLExec on the target and run there.
#pragma once
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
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

// The standard output of a command.
inline std::string Output(const std::string& command) {
    std::string out;
    FILE* p = popen(command.c_str(), "r");
    if (!p) return out;
    char buf[4096];
    for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
    pclose(p);
    return out;
}

// Every message of a message manager, one a line.
inline std::string Messages(const TMsgManager& m) {
    std::string w;
    for (const auto& e : m.Messages()) w += e.MsgText + " (line " + std::to_string(e.PosY) + ")\n";
    return w;
}

// The warnings of a message manager, without their places.
inline std::set<std::string> Warnings(const TMsgManager& m) {
    std::set<std::string> r;
    for (const auto& e : m.Messages())
        if (e.MsgType == mt_Wrn) r.insert(e.MsgText);
    return r;
}

// What the servers' dump tools write of a test database.
inline std::string MariaDBDump(const std::string& db, const std::string& flags = std::string()) {
    return Output("/usr/bin/mariadb-dump --no-defaults -h 127.0.0.1 -P " + std::to_string(test::MariaDBServer().Port()) +
                  " -u qxtest -pqxtest-pw --no-tablespaces --triggers " + flags + db);
}
inline std::string PgDump(const std::string& db, const std::string& flags = std::string()) {
    return Output("PGPASSWORD=qxtest-pw /usr/lib/postgresql/15/bin/pg_dump -h 127.0.0.1 -p " +
                  std::to_string(test::PostgreSQLServer().Port()) + " -U qxtest " + flags + db);
}

// A script read by a dialect's parser into a model of its own.
template <class Parser>
struct ReadScript {
    TObjs objs;
    Parser parser{&objs};
    ReadScript(TDatabaseType engine, const std::string& script) {
        objs.SetDatabaseType(engine);
        parser.OnErrorMessage = [](TObjectBase*, const std::string&) {};
        parser.ParseScript(SplitLines(script), &objs);
        parser.Link_Depend();
    }
};

// Every object of the live model is in the dump's, with the same text, and no other.
inline void ExpectSameModel(TObjs& live, TObjs& dump) {
    for (TObjList TCustomObjs::*list : {&TCustomObjs::Tables, &TCustomObjs::Views, &TCustomObjs::Indices,
                                        &TCustomObjs::Triggers, &TCustomObjs::Procedures, &TCustomObjs::Domains,
                                        &TCustomObjs::Constraints}) {
        for (const auto& e : live.*list) {
            TDbObj* twin = (dump.*list).Find(e.key);
            ASSERT_NE(twin, nullptr) << e.key;
            EXPECT_EQ(twin->CreateDef(), e.obj->CreateDef()) << e.key;
            // and what is compared beside a column's text (a serial column's sequence)
            if (auto* t = dynamic_cast<TTblData*>(e.obj.get())) {
                for (const auto& c : t->Columns) {
                    if (const TFldData* d = FindField(static_cast<TTblData*>(twin)->Columns, c->GetObjName())) {
                        EXPECT_EQ(d->CompareDef(), c->CompareDef()) << e.key;
                    }
                }
            }
        }
        for (const auto& e : dump.*list) EXPECT_NE((live.*list).Find(e.key), nullptr) << e.key;
    }
}

// The first column of the first row of a query, as text.
inline std::string Scalar(const std::string& connection, const std::string& sql) {
    auto c = test::Connect(connection);
    odbc::Query q(*c);
    q.Open(sql);
    return q.Eof() ? std::string() : q.Value(0).AsString();
}

// Runs statements on a test database of each server.
inline void RunPg(const std::string& db, const std::vector<std::string>& sql) {
    auto c = test::Connect(test::PostgreSQLServer().ConnectionString(db));
    for (const auto& s : sql) c->Execute(s);
}
inline void RunMy(const std::string& db, const std::vector<std::string>& sql) {
    auto c = test::Connect(test::MariaDBServer().ConnectionString(db));
    for (const auto& s : sql) c->Execute(s);
}

// The structure of a MariaDB database as the catalogue tells it: its tables, columns (types,
// character sets, collations), indexes, foreign keys and checks.
inline std::string MyStructure(const std::string& db) {
    return Scalar(test::MariaDBServer().AdminConnectionString(db),
                  "SELECT concat_ws('|', (SELECT group_concat(table_name ORDER BY table_name) FROM "
                  "information_schema.tables WHERE table_schema = database()), (SELECT group_concat(concat_ws(' ', "
                  "table_name, column_name, column_type, character_set_name, collation_name, is_nullable, extra, "
                  "generation_expression) ORDER BY table_name, ordinal_position) FROM information_schema.columns WHERE "
                  "table_schema = database()), (SELECT group_concat(concat_ws(' ', table_name, index_name, "
                  "column_name) ORDER BY table_name, index_name, seq_in_index) FROM information_schema.statistics "
                  "WHERE table_schema = database()), (SELECT group_concat(concat_ws(' ', table_name, constraint_name, "
                  "referenced_table_name, delete_rule) ORDER BY table_name, constraint_name) FROM "
                  "information_schema.referential_constraints WHERE constraint_schema = database()), (SELECT "
                  "group_concat(concat_ws(' ', table_name, constraint_name, check_clause) ORDER BY table_name, "
                  "constraint_name) FROM information_schema.check_constraints WHERE constraint_schema = database()))");
}

// The comparer's scratch databases on the MariaDB server ("" for none).
inline std::string MyScratchDatabases() {
    return Scalar(test::MariaDBServer().AdminConnectionString(""),
                  "SELECT coalesce(group_concat(SCHEMA_NAME ORDER BY SCHEMA_NAME), '') FROM information_schema.SCHEMATA "
                  "WHERE SCHEMA_NAME LIKE 'qx\\_rehearsal%'");
}

// A digest of a table's rows in a fixed order.
inline std::string PgRows(const std::string& db, const std::string& table) {
    return Scalar(test::PostgreSQLServer().ConnectionString(db),
                  "SELECT count(*) || ' ' || md5(string_agg(t::text, '|' ORDER BY t::text)) FROM " + table + " t");
}
inline std::string MyRows(const std::string& db, const std::string& table, const std::string& columns) {
    return Scalar(test::MariaDBServer().ConnectionString(db),
                  "SELECT concat(count(*), ' ', md5(group_concat(concat_ws(',', " + columns + ") ORDER BY " + columns +
                      " SEPARATOR '|'))) FROM " + table);
}

}  // namespace qx::dbc::live
