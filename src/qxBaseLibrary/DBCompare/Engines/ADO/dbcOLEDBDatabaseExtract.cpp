/*
 * Fills the comparer's model from ODBC catalogue results, with views as the only part read by a
 * plain select. Connect supplies the one query that every reader shares through Call, and each
 * Call closes the previous result. Readers therefore copy the rows they need before starting the
 * next call. ExtractADOX_DB takes the header first, then tables, then views; each table is added
 * to the model before its primary key and indexes are read. A stop request makes the readers
 * return early, so the model may then be partly filled.
 */
#include "dbcOLEDBDatabaseExtract.h"

#include <algorithm>
#include <map>

#include "dbcCompObj.h"
#include "dbcConnection_ADO.h"
#include "dbcDB_ADO.h"

namespace qx::dbc {

// The ODBC 2 and ODBC 3 codes for dates and times both appear, since a driver may report either: 9
// and 91 both give iftDate. Some distinctions are lost on the way, for example -3 and -4 both
// become iftVarBinary. A code not listed gives iftUnknown, which ExtractADOX_Tbl logs.
int OdbcSqlTypeToModelType(int t) {
    switch (t) {
        case 5: return iftSmallInt;                  // SQL_SMALLINT
        case 4: return iftInteger;                   // SQL_INTEGER
        case -5: return iftBigInt;                   // SQL_BIGINT
        case 7: return iftReal;                      // SQL_REAL
        case 6: case 8: return iftDouble;            // SQL_FLOAT, SQL_DOUBLE
        case 9: case 91: return iftDate;             // SQL_DATE, SQL_TYPE_DATE
        case 10: case 92: return iftTime;            // SQL_TIME, SQL_TYPE_TIME
        case 11: case 93: return iftTimeStamp;       // SQL_TIMESTAMP, SQL_TYPE_TIMESTAMP
        case -7: return iftBoolean;                  // SQL_BIT
        case 3: return iftDecimal;                   // SQL_DECIMAL
        case 2: return iftNumeric;                   // SQL_NUMERIC
        case -6: return iftTinyInt;                  // SQL_TINYINT
        case -11: return iftGuid;                    // SQL_GUID
        case -2: return iftBinary;                   // SQL_BINARY
        case -3: case -4: return iftVarBinary;       // SQL_VARBINARY, SQL_LONGVARBINARY
        case 1: return iftChar;                      // SQL_CHAR
        case -8: return iftNChar;                    // SQL_WCHAR
        case 12: return iftVarchar;                  // SQL_VARCHAR
        case -1: return iftLongVarchar;              // SQL_LONGVARCHAR
        case -9: case -10: return iftNVarChar;       // SQL_WVARCHAR, SQL_WLONGVARCHAR
        default: return iftUnknown;
    }
}

// TMSAccessDBExtract changes only Engine, the value PrepareModel puts on the model, so
// DatabaseType stays dbCustomOLEDB there too.
TOLEDBExtract::TOLEDBExtract() { DatabaseType = dbCustomOLEDB; }

// Arguments are matched to markers by position, not by name, so args must follow the order of the
// markers in the text. The parameter check is switched on before the text is set because the
// parameter list is built from the text only while it is on. Surplus arguments are ignored, and
// without a parameter list the text is opened as it stands.
void TOLEDBExtract::Call(const std::string& text, const std::vector<std::string>& args) {
    query_->Close();
    query_->SetParamCheck(true);
    query_->SetSQL(text);
    TDBCParams* ps = query_->GetParams();
    for (int i = 0; ps && i < ps->Count() && i < static_cast<int>(args.size()); ++i) (*ps)[i].Value = args[i];
    query_->Open();
}

bool TOLEDBExtract::StartExtract() {
    if (DBCConnection->ConnectionType == cnADO) return true;
    DoErrorMessage("Connection.ConnectionType must be: cnADO.");
    return false;
}

void TOLEDBExtract::Connect() {
    // an ADO adapter without its ODBC connection would give an empty model,
    // which as a master drops every table
    const bool adoAdapter =
        dynamic_cast<TDBCConnection*>(DBCConnection) || dynamic_cast<TDBCConnectionADO*>(DBCConnection);
    // A connected adapter is closed and opened again, so the extract starts on a new connection.
    // An ADO adapter with nothing behind it skips this and ends in the exception below.
    if (!adoAdapter || FindADOConnection(DBCConnection)) {
        DBCConnection->SetConnected(false);
        DBCConnection->SetConnected(true);
    }
    if (adoAdapter && !FindADOConnection(DBCConnection)) throw Exception("ADOConnection not assigned.");
    if (!DBCConnection->GetConnected()) throw Exception("Cannot connect to the database.");
    query_ = DBCConnection->CreateQuery();
    if (!query_) throw Exception("The connection gives no query.");
}

void TOLEDBExtract::ExtractHeader() {
    TakeConnection();
    DBStructure->Objs->ConnectionOptions->Password = DBCConnection->ConnectionOptions->Password;
}

// Indexes and primary keys are read from within ExtractADOX_Tbl, so leaving coTable out of the
// compared objects leaves them out as well. False means the run was stopped.
bool TOLEDBExtract::ExtractADOX_DB() {
    ExtractHeader();
    if (InCmpSet(GetCompareObjects(), coTable) && !ExtractADOX_Tbl()) return false;
    DoProgressUpdate(1, progressMax_);
    if (TerminateRunning) return false;
    if (InCmpSet(GetCompareObjects(), coView) && !ExtractADOX_Viw()) return false;
    DoProgressUpdate(2, progressMax_);
    // These steps read nothing; they carry the progress on to 6 and give a stop request four more
    // chances to end the run.
    for (int v : {3, 4, 5, 6}) {
        DoProgressUpdate(v, progressMax_);
        if (TerminateRunning) return false;
    }
    return true;
}

bool TOLEDBExtract::ExtractADOX_Tbl() {
    Call("SQLTables :TABLE_TYPE", {""});
    struct Name {
        std::string schema, name;
    };
    // The names are collected in full first, because the SQLColumns call below reuses the same
    // query and would end this result after the first table.
    std::vector<Name> names;
    for (; !query_->GetEof(); query_->Next()) {
        const std::string type = UpperCase(query_->FieldByName("TABLE_TYPE")->AsString());
        if (type == "TABLE" || (AllowSystemTables && type == "SYSTEM TABLE"))
            names.push_back({query_->FieldByName("TABLE_SCHEM") ? query_->FieldByName("TABLE_SCHEM")->AsString() : "",
                             query_->FieldByName("TABLE_NAME")->AsString()});
        if (TerminateRunning) return false;
    }
    TCustomObjs* objs = DBStructure->Objs.get();
    for (const auto& n : names) {
        auto t = std::make_unique<TTblData>(objs);
        t->SetObjName(n.name);
        Call("SQLColumns :TABLE_SCHEM, :TABLE_NAME", {n.schema, n.name});
        for (; !query_->GetEof(); query_->Next()) {
            // A missing column and a null both read as 0, so below a size of 0 means that the
            // driver gave none.
            auto num = [this](const char* c) {
                const TDBCField* f = query_->FieldByName(c);
                return f && !f->IsNull() ? static_cast<int>(f->AsInteger()) : 0;
            };
            const std::string col = query_->FieldByName("COLUMN_NAME")->AsString();
            TFldData* f = t->AddField(col);
            f->TableName = n.name;
            const int sqlType = num("DATA_TYPE");
            const int type = OdbcSqlTypeToModelType(sqlType);
            // A column of unknown type stays in the table, with its FieldType left as AddField
            // made it; only the log tells of it.
            if (type == iftUnknown)
                DoLogNextLine("Unknown datatype: " + n.name + " / " + col + ": " + std::to_string(sqlType));
            else f->FieldType = static_cast<TDBFieldType>(type);
            const int size = num("COLUMN_SIZE");
            // For numbers the size is the count of digits: a numeric(10,2) column reports 10 and
            // 2, giving Precision 10 and Scale 2. With no size, Scale is left alone too, since it
            // means nothing without a precision.
            if (type == iftNumeric || type == iftDecimal) {
                if (size) f->Precision = size;
                if (size) f->Scale = num("DECIMAL_DIGITS");
            } else if (size && (type == iftChar || type == iftVarchar || type == iftNChar || type == iftNVarChar ||
                                type == iftBinary || type == iftVarBinary || type == iftLongVarchar)) {
                f->CharLength = size;
                f->FieldLength = size;
            }
            // ODBC reports 0 for no nulls, 1 for nullable and 2 for unknown, so an unknown column
            // counts as nullable.
            if (query_->FieldByName("NULLABLE")) f->Nullable = num("NULLABLE") != 0;
        }
        if (ShowFullLog) DoLogNextLine("---" + n.name);
        // The plain pointer is taken before the move, which leaves t empty.
        TTblData* table = t.get();
        objs->AddObj(std::move(t));
        ExtractADOX_Idx(table, n.schema);
        ProcessMessages();
        if (TerminateRunning) return false;
    }
    return true;
}

void TOLEDBExtract::ExtractADOX_Idx(TTblData* table, const std::string& schema) {
    TCustomObjs* objs = DBStructure->Objs.get();
    const std::string tname = table->GetObjName();
    std::string pkName;
    TStrings pkCols;
    Call("SQLPrimaryKeys :TABLE_SCHEM, :TABLE_NAME", {schema, tname});
    // Keyed by KEY_SEQ so that the key columns come out in key order whatever the row order: rows
    // (2, B) and (1, A) give A, B.
    std::map<int, std::string> ordered;
    for (; !query_->GetEof(); query_->Next()) {
        pkName = query_->FieldByName("PK_NAME") ? query_->FieldByName("PK_NAME")->AsString() : "";
        ordered[static_cast<int>(query_->FieldByName("KEY_SEQ")->AsInteger())] =
            query_->FieldByName("COLUMN_NAME")->AsString();
    }
    for (const auto& [k, c] : ordered) pkCols.push_back(c);
    Call("SQLStatistics :TABLE_SCHEM, :TABLE_NAME", {schema, tname});
    struct Idx {
        bool unique = false;
        std::map<int, std::string> cols;
    };
    // A vector rather than a map, so indexes keep the order in which the driver first names them.
    // The rows of one index are gathered under its name, one row per column.
    std::vector<std::pair<std::string, Idx>> idx;
    for (; !query_->GetEof(); query_->Next()) {
        const TDBCField* name = query_->FieldByName("INDEX_NAME");
        const TDBCField* type = query_->FieldByName("TYPE");
        if (!name || name->IsNull() || (type && type->AsInteger() == 0)) continue;  // table statistics
        const std::string n = name->AsString();
        auto it = std::find_if(idx.begin(), idx.end(), [&](const auto& p) { return p.first == n; });
        if (it == idx.end()) {
            idx.push_back({n, Idx{}});
            it = idx.end() - 1;
        }
        it->second.unique = query_->FieldByName("NON_UNIQUE")->AsInteger() == 0;
        it->second.cols[static_cast<int>(query_->FieldByName("ORDINAL_POSITION")->AsInteger())] =
            query_->FieldByName("COLUMN_NAME")->AsString();
    }
    query_->Close();
    if (!pkCols.empty()) {
        auto c = std::make_unique<TCtrData>(objs);
        c->SetCtType(ctPKey);
        // Access names every key "PrimaryKey", MySQL "PRIMARY": such a name is no name
        if (pkName == "PrimaryKey" || pkName == "PRIMARY" || pkName.empty())
            c->SysName = pkName.empty() ? "PrimaryKey" : pkName;
        else c->SetObjName(pkName);
        c->SetTblName(tname);
        c->Fields = pkCols;
        if (ShowFullLog) DoLogNextLine("--- " + tname + ": " + c->Def());
        objs->AddObj(std::move(c));
    }
    for (const auto& [name, i] : idx) {
        // The index behind the primary key is left out, as the constraint already stands for it.
        // With a key named PK_A, the index PK_A is skipped; when the driver gives no key name, an
        // index called PrimaryKey is taken to be the key's.
        if (name == pkName || (pkName.empty() && name == "PrimaryKey" && !pkCols.empty())) continue;
        auto x = std::make_unique<TIdxData>(objs);
        x->SetObjName(name);
        x->TableName = tname;
        for (const auto& [k, c] : i.cols) x->Fields.push_back(c);
        x->Unique = i.unique;
        if (ShowFullLog) DoLogNextLine("--- " + tname + ": " + x->Def());
        objs->AddObj(std::move(x));
        ProcessMessages();
        // Nothing is returned here; ExtractADOX_Tbl checks the same flag after the call and ends
        // the run.
        if (TerminateRunning) return;
    }
}

bool TOLEDBExtract::ExtractADOX_Viw() {
    Call("SQLTables :TABLE_TYPE", {"VIEW"});
    std::vector<std::string> names;
    for (; !query_->GetEof(); query_->Next())
        if (UpperCase(query_->FieldByName("TABLE_TYPE")->AsString()) == "VIEW")
            names.push_back(query_->FieldByName("TABLE_NAME")->AsString());
    TCustomObjs* objs = DBStructure->Objs.get();
    // Cleared by the first failed read of a view text, so a source without
    // INFORMATION_SCHEMA.VIEWS costs one failed statement and one log line, and the remaining
    // views are added by name alone.
    bool texts = true;
    for (const auto& n : names) {
        auto v = std::make_unique<TViwData>(objs);
        v->SetObjName(n);
        if (texts) {
            try {
                Call("select VIEW_DEFINITION from INFORMATION_SCHEMA.VIEWS where TABLE_NAME = :TABLE_NAME", {n});
                if (!query_->GetEof()) v->SetBody(query_->FieldByName("VIEW_DEFINITION")->AsString());
            } catch (const std::exception& e) {
                texts = false;
                DoLogNextLine("View texts cannot be read (" + std::string(e.what()) + "): views are read without them.");
            }
        }
        if (ShowFullLog) DoLogNextLine("---" + n);
        objs->AddObj(std::move(v));
        ProcessMessages();
        if (TerminateRunning) return false;
    }
    return true;
}

}  // namespace qx::dbc
