/*
 * Loads the tables and views of a live MySQL database into the model and then links their
 * dependencies. The server's list of names and kinds comes first, then the CREATE text of each is
 * parsed into a new object. Later catalogue queries add collations, incoming foreign keys and
 * triggers to tables already in the model, so they depend on that first pass. Names are stored and
 * looked up by one shared case rule. A second parser does the linking once the objects are loaded,
 * and messages from both parsers end up in MsgManager.
 */
#include "dbcMySQLDatabaseExtract.h"

#include <set>
#include <vector>

#include "dbcCompObj.h"

namespace qx::dbc {

TMySQLDBExtract::TMySQLDBExtract() { DatabaseType = dbMySQL; }

void TMySQLDBExtract::PrepareModel(TCustomObjs* objs) {
    // the password stays with the connection, not in the model
    objs->ConnectionOptions->Password.clear();
}

// The parser has to exist before ExtractTbl, which uses it for each CREATE text. A Step that
// returns false ends the run at once, so neither the linking nor the copying of the parser's
// messages takes place.
bool TMySQLDBExtract::ExtractDB() {
    parser_ = std::make_unique<TMySQLParser>(DBStructure->Objs.get());
    parser_->OnErrorMessage = OnErrorMessage;
    ExtractHeader();
    // Views are loaded in ExtractTbl as well, so leaving out coTable skips both kinds there.
    if (InCmpSet(GetCompareObjects(), coTable)) ExtractTbl();
    for (int v : {1, 2, 5, 6, 7, 8, 9, 10, 11})
        if (!Step(v)) return false;
    ParseBodies();
    DoProgressUpdate(progressMax_, progressMax_);
    if (parser_) MsgManager.CopyFrom(&parser_->MsgManager);
    return true;
}

void TMySQLDBExtract::ExtractHeader() {
    TakeConnection();
}

void TMySQLDBExtract::ExtractTbl() {
    DoLogNextLine("Extracting tables...");
    auto* objs = dynamic_cast<TObjs*>(DBStructure->Objs.get());
    // Decides the key under which objects are stored and found: Orders is kept as ORDERS unless
    // identifiers are case sensitive. The Find calls below must follow the same rule or they would
    // miss their table.
    const bool caseSensitive = MySQLOptions(objs->ServerOptions).MySQLCompareOptions->CaseSensitiveIdentifiers;
    // the kind of every name comes from SHOW FULL TABLES, never from the text
    query_->SetSQL("SHOW FULL TABLES");
    query_->Open();
    // The list is read to its end and its query closed before further statements are sent, so the
    // loop over the names does not run inside an open result set. The kind is upper-cased for the
    // exact comparisons below.
    std::vector<std::pair<std::string, std::string>> names;
    for (; !query_->GetEof(); query_->Next()) {
        const auto* f = query_->GetFields();
        if (!f || f->size() < 2) break;
        names.emplace_back((*f)[0].AsString(), UpperCase((*f)[1].AsString()));
    }
    query_->Close();
    std::unique_ptr<TDBCQuery> q = DBCConnection->CreateQuery();
    q->SetSQL("SELECT DATABASE()");
    q->Open();
    const auto* dbField = q->GetFields();
    const std::string database = dbField && !dbField->empty() && !q->GetEof() ? (*dbField)[0].AsString() : std::string();
    q->Close();
    for (const auto& [name, kind] : names) {
        // Skipped with a warning before its CREATE text is requested, so it never reaches the
        // parser as a table.
        if (kind == "SEQUENCE") {
            MsgManager.AddObjMsg("Sequence " + name + " is left out.", nullptr, 0, 0, mt_Wrn);
            DoLogNextLine("Sequence " + name + " is left out.");
            continue;
        }
        // SHOW CREATE TABLE also accepts a view, and in both cases the text is the second column.
        // That is why one statement and one index serve both kinds.
        q->SetSQL("SHOW CREATE TABLE " + MySQLBackQuoted(name));
        q->Open();
        const auto* f = q->GetFields();
        std::set<std::string> others;
        const std::string text =
            MySQLWithoutDatabase(f && f->size() >= 2 ? (*f)[1].AsString() : std::string(), database, kind == "VIEW", others);
        q->Close();
        const std::string key = caseSensitive ? name : UpperCase(name);
        std::unique_ptr<TDbObj> obj;
        // Only VIEW is told apart here; other kinds that get this far become tables.
        if (kind == "VIEW") {
            obj = std::make_unique<TViwData>(objs);
            DoLogNextLine("View: " + name);
        } else {
            obj = std::make_unique<TTblData>(objs);
            DoLogNextLine("Table: " + name);
        }
        obj->SetObjName(key);
        obj->Source = text;
        // Parsed while obj is still held here, before its pointer is handed to the list.
        parser_->ParseObjText(obj.get());
        TObjList& list = kind == "VIEW" ? objs->Views : objs->Tables;
        // With case-insensitive keys, Orders and orders both become ORDERS, and the second one is
        // reported as an error.
        if (!list.Add(key, obj)) MsgManager.AddObjMsg("Duplicate name: " + key, nullptr, 0, 0, mt_Err);
    }
    // the collations the server gives each table and text column (its CREATE text names
    // a column's only where it differs from the table's default)
    q->SetSQL("SELECT t.TABLE_NAME, t.TABLE_COLLATION, c.COLUMN_NAME, c.COLLATION_NAME FROM "
              "information_schema.TABLES t LEFT JOIN information_schema.COLUMNS c ON c.TABLE_SCHEMA = t.TABLE_SCHEMA "
              "AND c.TABLE_NAME = t.TABLE_NAME AND c.COLLATION_NAME IS NOT NULL WHERE t.TABLE_SCHEMA = DATABASE() "
              "AND t.TABLE_TYPE <> 'VIEW'");
    // The left join returns a row even for a table without text columns, so its table collation is
    // still read; the column name is then NULL.
    q->Open();
    for (; !q->GetEof(); q->Next()) {
        const auto* f = q->GetFields();
        if (!f || f->size() < 4) break;
        const std::string name = (*f)[0].AsString();
        auto* t = dynamic_cast<TTblData*>(objs->Tables.Find(caseSensitive ? name : UpperCase(name)));
        if (!t) continue;
        TMySQLTableOptions& o = MySQLTableOptionsOf(*t);
        // A collation already taken from the CREATE text wins. As a table has one row per text
        // column, this also means that only the first row can fill it.
        if (o.Collation.empty()) o.Collation = (*f)[1].AsString();
        if (const std::string column = (*f)[2].AsString(); !column.empty())
            o.ColumnCollations[column] = (*f)[3].AsString();
    }
    q->Close();
    // the foreign keys of other databases that reference these tables (those the login may see)
    q->SetSQL("SELECT TABLE_SCHEMA, TABLE_NAME, CONSTRAINT_NAME, REFERENCED_TABLE_NAME, COLUMN_NAME, "
              "REFERENCED_COLUMN_NAME FROM information_schema.KEY_COLUMN_USAGE WHERE REFERENCED_TABLE_SCHEMA = "
              "DATABASE() AND TABLE_SCHEMA <> DATABASE() ORDER BY TABLE_SCHEMA, TABLE_NAME, CONSTRAINT_NAME, "
              "ORDINAL_POSITION");
    // The ORDER BY matters: it keeps the rows of one foreign key together and in column order,
    // which the grouping below relies on.
    q->Open();
    for (; !q->GetEof(); q->Next()) {
        const auto* f = q->GetFields();
        if (!f || f->size() < 6) break;
        const std::string name = (*f)[3].AsString();
        auto* t = dynamic_cast<TTblData*>(objs->Tables.Find(caseSensitive ? name : UpperCase(name)));
        if (!t) continue;
        auto& refs = MySQLTableOptionsOf(*t).IncomingReferences;
        const std::string db = (*f)[0].AsString(), table = (*f)[1].AsString(), fk = (*f)[2].AsString();
        // A new reference starts when the database, table or key name differs from the last one. A
        // key over two columns arrives as two rows and gives one reference with two entries in
        // both lists, where equal positions belong together.
        if (refs.empty() || refs.back().Database != db || refs.back().Table != table || refs.back().Name != fk)
            refs.push_back(TMySQLReference{db, table, fk, {}, {}});
        refs.back().Columns.push_back((*f)[4].AsString());
        refs.back().RefColumns.push_back((*f)[5].AsString());
    }
    q->Close();
    // routines, triggers and events are not read: each is named (a trigger kept with its table, so
    // that a column it reads and the script drops is named too)
    q->SetSQL("SELECT CASE ROUTINE_TYPE WHEN 'PROCEDURE' THEN 'Procedure' ELSE 'Function' END, ROUTINE_NAME, NULL, "
              "NULL FROM information_schema.ROUTINES WHERE ROUTINE_SCHEMA = DATABASE() UNION ALL "
              "SELECT 'Trigger', TRIGGER_NAME, EVENT_OBJECT_TABLE, ACTION_STATEMENT FROM information_schema.TRIGGERS "
              "WHERE TRIGGER_SCHEMA = DATABASE() UNION ALL SELECT 'Event', EVENT_NAME, NULL, NULL FROM "
              "information_schema.EVENTS WHERE EVENT_SCHEMA = DATABASE() ORDER BY 1, 2");
    q->Open();
    // The notices are collected first and sent out only after the query is closed.
    std::vector<std::string> leftOut;
    for (; !q->GetEof(); q->Next())
        if (const auto* f = q->GetFields(); f && f->size() >= 4) {
            leftOut.push_back((*f)[0].AsString() + " " + (*f)[1].AsString() + " is left out.");
            const std::string table = (*f)[2].AsString();
            // Routines and events come with NULL as their table, so only trigger rows go on to be
            // stored with a table.
            if (table.empty()) continue;
            if (auto* t = dynamic_cast<TTblData*>(objs->Tables.Find(caseSensitive ? table : UpperCase(table))))
                MySQLTableOptionsOf(*t).LeftOutTriggers.push_back({(*f)[1].AsString(), (*f)[3].AsString()});
        }
    q->Close();
    for (const auto& w : leftOut) {
        MsgManager.AddObjMsg(w, nullptr, 0, 0, mt_Wrn);
        DoLogNextLine(w);
    }
}

// Runs after the tables and views are loaded, so a link can be found whatever order the objects
// were read in. It uses a parser of its own on the same model, which needs the model's server
// options assigned before linking.
void TMySQLDBExtract::ParseBodies() {
    TMySQLParser linker(DBStructure->Objs.get());
    linker.MySQLServerOptions->Assign(MySQLOptions(DBStructure->Objs->ServerOptions));
    linker.OnErrorMessage = OnErrorMessage;
    linker.ShowProgress = false;
    DoLogNextLine("Linking dependencies...");
    linker.Link_Depend();
    // The linker is destroyed on return, so its messages have to be copied out first.
    MsgManager.CopyFrom(&linker.MsgManager);
}

}  // namespace qx::dbc
