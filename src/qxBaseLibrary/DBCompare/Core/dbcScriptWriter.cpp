#include "dbcScriptWriter.h"

#include "dbcComp_Ctr.h"
#include "dbcComp_Dmn.h"
#include "dbcComp_Gnr.h"
#include "dbcComp_Idx.h"
#include "dbcComp_Prc.h"
#include "dbcComp_Rol.h"
#include "dbcComp_Tbl.h"
#include "dbcComp_Trg.h"
#include "dbcComp_Viw.h"

namespace qx::dbc {

namespace {

const char* const CRLF = "\r\n";

}  // namespace

void TScriptWriter::ScriptHeader(TObjs&, TStrings&) const {}

std::string TScriptWriter::ObjectKey(const TDbObj& o) const { return o.GetObjName(); }

std::string TScriptWriter::QuoteIdent(const std::string& name, TIBSQLServerVersionType, int) const { return name; }

std::string TScriptWriter::ColumnType(const TFldData& f) const { return f.IBTypeDef(); }

void TScriptWriter::AlterColumn(TColumnChange&) const {}

std::string TScriptWriter::DropColumn(const TFldData&, const std::string& table, const std::string& col) const {
    return "ALTER TABLE " + table + " DROP " + col;
}

std::string TScriptWriter::RoutineKey(const TPrcData& p) const { return p.TDbObj::ObjKeyDef(); }

std::string TScriptWriter::RoutineParams(const TPrcData& p, bool) const {
    std::string r;
    if (!p.InParams.empty()) r += "(" + JoinDefs(p.InParams, std::string(",") + CRLF) + ")" + CRLF;
    if (p.IsFunction) {
        if (!p.OutParams.empty())
            r += " RETURNS " + p.OutParams.front()->TypeDef() + (p.IsDeterministic ? " DETERMINISTIC" : "");
    } else if (!p.OutParams.empty()) {
        r += " RETURNS(" + JoinDefs(p.OutParams, std::string(",") + CRLF) + ")" + CRLF;
    }
    return r;
}

std::string TScriptWriter::RoutineEmptyBody(const TPrcData&) const { return " BEGIN EXIT; END"; }

std::string TScriptWriter::RoutineCreate(const TPrcData& p) const { return "CREATE " + p.IB_Def(p.Body); }

std::string TScriptWriter::RoutineAlter(const TPrcData& p) const { return "ALTER " + p.IB_Def(p.Body); }

std::string TScriptWriter::RoutineEmpty(const TPrcData& p) const {
    if (p.IsFunction)
        return "CREATE FUNCTION " + p.QuoteIdent(p.GetObjName()) + p.ParamDef() + CRLF + "AS" + CRLF + p.EmptyBody();
    return "CREATE PROCEDURE " + p.GetObjFullName() + p.ParamDef() + " AS" + CRLF + p.EmptyBody();
}

std::string TScriptWriter::RoutineDrop(const TPrcData& p) const {
    return (p.IsFunction ? "DROP FUNCTION " : "DROP PROCEDURE ") + p.QuoteIdent(p.GetObjName());
}

std::string TScriptWriter::DomainCreate(const TDmnData& d) const {
    return "CREATE DOMAIN " + d.QuoteIdent(d.GetObjName()) + " AS " + d.TypeField->Def();
}

std::string TScriptWriter::DomainCreateWithoutAs(const TDmnData& d) {
    return "CREATE DOMAIN " + d.QuoteIdent(d.GetObjName()) + " " + d.TypeField->Def();
}

std::string TScriptWriter::DomainDrop(const TDmnData& d) const { return d.TDbObj::DropDef(); }

std::string TScriptWriter::TriggerHeader(const TTrgData& t) const { return t.Ib_HeaderDef(); }

std::string TScriptWriter::TriggerDrop(const TTrgData& t) const { return "DROP TRIGGER " + t.QuoteIdent(t.GetObjName()); }

std::string TScriptWriter::IndexKey(const TIdxData& x) const { return x.TDbObj::ObjKeyDef(); }

void TScriptWriter::IndexNames(const TIdxData&, const std::string&, std::string&, std::string&) const {}

std::string TScriptWriter::IndexDrop(const TIdxData& x) const { return x.TDbObj::DropDef(); }

std::string TScriptWriter::ViewTail(const TViwData& v) { return v.GetFlds() + CRLF + " AS " + CRLF + v.Body; }

std::string TScriptWriter::ViewCreate(const TViwData& v) const {
    return "CREATE VIEW " + v.QuoteIdent(v.GetObjName()) + ViewTail(v);
}

std::string TScriptWriter::SequenceDrop(const TGnrData&) const { return {}; }

std::string TScriptWriter::ConstraintUsingIndex(const TCtrData& c) const { return " " + c.UsingIndex; }

std::string TScriptWriter::RoleCreate(const TRolData& r) const { return r.StandardDef(); }

std::string TScriptWriter::GrantCreate(const TGntData& g) const { return g.StandardDef(); }

// -- constraints

// -- tables and columns
std::string TScriptWriter::DomainTypeText(const TFldData& f) {
    return (f.TypeOf ? "TYPE OF " : "") + f.QuoteIdent(f.DomainName);
}

std::string TScriptWriter::BlobAndPrecisionText(const TFldData& f) {
    std::string r;
    if (f.FieldType == iftBlob) {
        if (f.SubType != 0) r += " SUB_TYPE " + std::to_string(f.SubType);
        const bool udf = f.OwnerObj && f.OwnerObj->KindCode == kcFunction;
        if (f.SegmentSize != 0 && f.SegmentSize != 80 && !udf) r += " SEGMENT SIZE " + std::to_string(f.SegmentSize);
    }
    if ((f.FieldType == iftNumber || f.FieldType == iftNumeric || f.FieldType == iftDecimal) && f.Precision != 0)
        r += PrecScale(f);
    return r;
}

std::string TScriptWriter::ColumnTypeText(const TFldData& f) const {
    if (f.FieldType == iftDomain) return DomainTypeText(f);
    if (f.Computed()) return "COMPUTED BY " + f.Body;
    std::string r = FieldTypeName(f.FieldType);
    switch (f.FieldType) {
        case iftVarchar: case iftChar: case iftVarChar2: case iftBinary: case iftNChar: case iftNVarChar:
        case iftCstring: case iftVarBinary:
            if (f.CharLength > 1) r += Paren(f.CharLength);
            else if (f.CharLength == -1) r += "(MAX)";
            break;
        default: break;
    }
    return r + BlobAndPrecisionText(f);
}

std::string TScriptWriter::NameAndType(const TFldData& f, bool bareParamName) {
    static const char* const dirs[] = {"", "in", "out", "inout"};
    std::string r;
    if (f.InOutFirst() && f.ParamType != ioUnknown) r += std::string(dirs[f.ParamType]) + " ";
    if (!f.GetObjName().empty()) {
        if (bareParamName && InProcedure(f)) r += f.GetObjName();
        else r += f.GetObjFullName();
        r += " ";
    }
    return r + f.TypeDef();
}

std::string TScriptWriter::ColumnDef(const TFldData& f) const { return NameAndType(f, false); }

std::string TScriptWriter::SchemaTable(const TFldData& f) {
    std::string table = f.QuoteIdent(f.TableName);
    if (f.OwnerObj && !f.OwnerObj->GetSchema().empty()) table = f.QuoteIdent(f.OwnerObj->GetSchema()) + "." + table;
    return table;
}

std::string TScriptWriter::ColumnAdd(const TFldData& f) const {
    return "ALTER TABLE " + f.QuoteIdent(f.TableName) + " ADD " + f.Def();
}

void TScriptWriter::MoveColumns(TCustomSQLExec&, const TTblData&, const TTblData&) const {}

void TScriptWriter::UpdateColumnPositions(TCustomDBComparer&) const {}

std::string TScriptWriter::TableCreate(const TTblData& t) const { return "CREATE " + t.TypeDef(); }

std::string TScriptWriter::TableHead(const TTblData&) const { return {}; }

std::string TScriptWriter::TableColumnKeys(const TTblData&) const { return {}; }

std::string TScriptWriter::QueryAndCommitClauses(const TTblData& t, bool deleteRows) {
    std::string r;
    if (!t.AsQuery.empty()) r += std::string(CRLF) + "AS " + t.AsQuery;
    if (t.WithOids) r += " WITH OIDS";
    if (t.OnCommit == tocDelete && deleteRows) r += std::string(CRLF) + " ON COMMIT DELETE ROWS";
    if (t.OnCommit == tocPreserve) r += std::string(CRLF) + " ON COMMIT PRESERVE ROWS";
    return r;
}

std::string TScriptWriter::TableClauses(const TTblData& t) const { return QueryAndCommitClauses(t, true); }

std::string TScriptWriter::TableAlterOptions(const TTblData&, const TTblData&) const { return {}; }

std::string TScriptWriter::SchemaCreate(const TSchData& s) const { return "CREATE SCHEMA " + s.QuoteIdent(s.GetObjName()); }

// -- routines and triggers

// -- the script's layout, views and sequences

// -- indexes, domains, roles and grants

const TScriptWriter& ScriptWriter(TDatabaseType engine) {
    static const TScriptWriter base;
    switch (engine) {
        case dbInterBase: return IBScriptWriter();
        case dbSybaseASA: return ASAScriptWriter();
        case dbSybaseASE: return ASEScriptWriter();
        case dbMySQL: return MySQLScriptWriter();
        case dbOracle: return OracleScriptWriter();
        case dbMSSQL: return MSSQLScriptWriter();
        case dbPostgreSQL: return PGSQLScriptWriter();
        case dbDB2: return DB2ScriptWriter();
        case dbParadox: case dbDBASE: return LocalSQLScriptWriter();
        case dbMSAccess: case dbCustomOLEDB: return OLEDBScriptWriter();
        default: return base;
    }
}

}  // namespace qx::dbc
