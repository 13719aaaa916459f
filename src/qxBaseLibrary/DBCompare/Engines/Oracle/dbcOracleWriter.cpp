// The script writer of Oracle.
#include "dbcScriptWriter.h"

#include "dbcCompColumn.h"
#include "dbcDBComparer.h"
#include "dbcCompObj.h"
#include "dbcComp_Rol.h"
#include "dbcComp_Gnr.h"
#include "dbcComp_Viw.h"
#include "dbcComp_Idx.h"
#include "dbcComp_Trg.h"
#include "dbcComp_Dmn.h"
#include "dbcComp_Prc.h"
#include "dbcDialects.h"

namespace qx::dbc {

namespace {

const char* const CRLF = "\r\n";

class TOracleWriter : public TScriptWriter {
public:
    std::string QuoteIdent(const std::string& name, TIBSQLServerVersionType serverVersion,
                           int sqlDialect) const override;
    std::string ColumnType(const TFldData& f) const override { return f.OracleTypeDef(); }
    void AlterColumn(TColumnChange& c) const override;
    std::string DropColumn(const TFldData& f, const std::string& table, const std::string& col) const override;
    std::string RoutineEmptyBody(const TPrcData&) const override { return " BEGIN EXIT; END;"; }
    std::string RoutineCreate(const TPrcData& p) const override { return "CREATE OR REPLACE " + p.Oracle_Def(p.Body); }
    std::string RoutineAlter(const TPrcData& p) const override { return p.Def(); }
    std::string RoutineEmpty(const TPrcData& p) const override;
    std::string RoutineDrop(const TPrcData& p) const override;
    std::string DomainCreate(const TDmnData& d) const override { return d.OracleDef(); }
    std::string DomainDrop(const TDmnData& d) const override { return "DROP TYPE " + d.GetObjName(); }
    std::string TriggerHeader(const TTrgData& t) const override { return t.OracleHeaderDef(); }
    std::string TriggerDrop(const TTrgData& t) const override {
        return "DROP TRIGGER " + (t.GetSchema().empty() ? std::string() : t.QuoteIdent(t.GetSchema()) + ".") +
               t.QuoteIdent(t.GetObjName());
    }
    // indexes are schema objects
    void IndexNames(const TIdxData&, const std::string& schema, std::string& name, std::string& table) const override {
        if (schema.empty()) return;
        name = schema + name;
        table = schema + table;
    }
    std::string ViewCreate(const TViwData& v) const override;
    std::string SequenceDrop(const TGnrData& g) const override {
        return "DROP SEQUENCE " + (g.GetSchema().empty() ? std::string() : g.QuoteIdent(g.GetSchema()) + ".") +
               g.QuoteIdent(g.GetObjName());
    }
    std::string GrantCreate(const TGntData& g) const override { return g.Oracle_Def(); }
    void ScriptHeader(TObjs& o, TStrings& s) const override;
    std::string ObjectKey(const TDbObj& o) const override {
        return o.GetSchema().empty() ? o.GetObjName() : o.GetSchema() + "." + o.GetObjName();
    }
    // -- constraints

    // -- tables and columns
    std::string ColumnTypeText(const TFldData& f) const override;
    std::string ColumnAdd(const TFldData& f) const override {
        return "ALTER TABLE " + SchemaTable(f) + " ADD " + f.Def();
    }
    std::string TableHead(const TTblData& t) const override;
    std::string TableClauses(const TTblData& t) const override;
    bool HasSchemas() const override { return true; }

    // -- routines and triggers

    // -- the script's layout, views and sequences

    // -- indexes, domains, roles and grants
};

}  // namespace

std::string TOracleWriter::QuoteIdent(const std::string& name, TIBSQLServerVersionType, int) const {
    return OracleQuoteIdent(name);
}

void TOracleWriter::AlterColumn(TColumnChange& c) const {
    TFldData& M = c.M;
    TFldData& T = c.T;
    const bool typeDiff = M.FieldTypeDef() != T.FieldTypeDef();
    const bool defDiff = M.GetDefValue() != T.GetDefValue();
    c.GenerationRefused("Oracle");
    if (typeDiff) {
        c.Add("ALTER TABLE " + c.tbl + " MODIFY(" + c.col + " " + M.FieldTypeDef() + ")");
        c.Views();
    }
    if (defDiff) c.Add("ALTER TABLE " + c.tbl + " MODIFY(" + c.col + " DEFAULT " + M.GetDefValue() + ")");
}

std::string TOracleWriter::DropColumn(const TFldData&, const std::string& table, const std::string& col) const {
    return "ALTER TABLE " + table + " DROP (" + col + ")";
}

std::string TOracleWriter::RoutineEmpty(const TPrcData& p) const {
    return "CREATE OR REPLACE PROCEDURE " + p.GetObjFullName() + p.ParamDef() + " AS" + CRLF + p.EmptyBody();
}

std::string TOracleWriter::RoutineDrop(const TPrcData& p) const {
    return (p.IsFunction ? "DROP FUNCTION " : "DROP PROCEDURE ") +
           (p.GetSchema().empty() ? std::string() : p.QuoteIdent(p.GetSchema()) + ".") + p.QuoteIdent(p.GetObjName());
}

std::string TPrcData::Oracle_Def(const std::string& body) const {
    return KindWord() + GetObjName() + CRLF + body;
}

std::string TOracleWriter::ViewCreate(const TViwData& v) const {
    std::string r = "CREATE OR REPLACE VIEW " + v.GetObjFullName();
    if (!v.OfType.empty()) r += " OF " + v.OfType;
    if (!v.ObjectIdColumns.empty())
        r += std::string(CRLF) + "   WITH OBJECT " +
             (v.ObjectIdPrefix.empty() ? std::string("IDENTIFIER(") : v.ObjectIdPrefix + "(") +
             JoinLines(v.ObjectIdColumns, ", ") + ")";
    return r + v.GetFlds() + CRLF + "   AS " + CRLF + v.Body;
}

void TOracleWriter::ScriptHeader(TObjs& o, TStrings& s) const {
    const TConnectionOptions& c = *o.ConnectionOptions;
    const TScriptOptions& so = *o.ScriptOptions;
    const std::string T = o.Terminator + CRLF;
    if (so.Connect && !c.UserName.empty() && !c.Password.empty())
        s.push_back("-- CONNECT " + c.UserName + "/*****@" + c.DatabaseName + T);
}

// -- constraints

// -- tables and columns
namespace {

// The type with its size in Oracle.
std::string OracleType(const TFldData& f) {
    std::string r = FieldTypeName(f.FieldType);
    switch (f.FieldType) {
        case iftChar: case iftVarchar: case iftVarChar2: case iftNChar: case iftNVarChar: case iftNVarChar2:
        case iftRaw:
            // a PL/SQL parameter or result has no length
            if (f.CharLength > 0) r += "(" + std::to_string(f.CharLength) + (f.LengthInChars ? " CHAR)" : ")");
            break;
        case iftIntervalYearToMonth: return "INTERVAL YEAR(" + std::to_string(f.Precision) + ") TO MONTH";
        case iftIntervalDayToSecond:
            return "INTERVAL DAY(" + std::to_string(f.Precision) + ") TO SECOND(" + std::to_string(f.Scale) + ")";
        case iftFloat: case iftNumber: case iftNumeric: case iftDecimal: case iftURowID:
            if (f.Precision != 0) r += PrecScale(f);
            break;
        case iftTimeStamp: case iftTimeStampTZ:
            r = "TIMESTAMP" + Paren(f.Precision);
            if (f.WithTimeZone) r += " WITH TIME ZONE";
            else if (f.WithLocalTimeZone) r += " WITH LOCAL TIME ZONE";
            break;
        case iftXml: return "XMLTYPE";
        default: break;
    }
    return r;
}

}  // namespace

std::string TOracleWriter::ColumnTypeText(const TFldData& f) const {
    if (f.FieldType == iftDomain || f.Computed()) return TScriptWriter::ColumnTypeText(f);
    return OracleType(f);
}

std::string TFldData::OracleTypeDef() const {
    std::string r = IsRef ? "REF " : "";
    if (!DomainName.empty()) r += DomainName;
    else if (FieldType != iftUnknown || Generated != 'V') r += OracleType(*this);  // a virtual column may have none
    if (Generated == 'V') {
        r += (r.empty() ? "" : " ") + std::string("GENERATED ALWAYS AS ") + GenerationExpr + " VIRTUAL";
    } else if (Identity) {
        r += Generated == 'A' ? " GENERATED ALWAYS" : Generated == 'N' ? " GENERATED BY DEFAULT ON NULL"
                                                                       : " GENERATED BY DEFAULT";
        r += " AS IDENTITY";
        if (IdentitySeed != 1 || IdentityIncrement != 1)
            r += " (START WITH " + std::to_string(IdentitySeed) + " INCREMENT BY " + std::to_string(IdentityIncrement) +
                 ")";
    } else if (const std::string def = GetDefValue(); !def.empty()) {
        r += " DEFAULT " + def;
    }
    if (!Nullable) r += " NOT NULL";
    return r;
}

// An object table's type and a nested table's storage.
std::string TOracleWriter::TableHead(const TTblData& t) const {
    std::string r;
    if (!t.OfType.empty()) r += " OF " + t.OfType;
    if (!t.NestedTable.empty()) r += std::string(CRLF) + "NESTED TABLE " + t.NestedTable;
    return r;
}

// Storage, clustering and partitions, a line each.
std::string TOracleWriter::TableClauses(const TTblData& t) const {
    std::string r = QueryAndCommitClauses(t, true);
    auto line = [&r](const std::string& text) { r += CRLF + text; };
    if (!t.TableSpace.IsEmpty()) line(t.TableSpace.Def());
    if (!t.TableSpaceName.empty()) line("TABLESPACE " + t.TableSpaceName);
    if (t.Compress) line("COMPRESS");
    if (t.NoLogging) line("NOLOGGING");
    if (!t.Storage.empty()) line("STORAGE" + t.Storage);
    if (!t.Cluster.empty()) line("CLUSTER " + t.Cluster + t.ClusterColumns);
    if (!t.LobClause.empty()) line("LOB" + t.LobClause);
    if (!t.StoreAs.empty()) line("STORE AS " + t.StoreAs);
    if (!t.PhysicalClause.empty()) line(t.PhysicalClause);
    if (!t.PartitionColumns.empty()) line("PARTITION BY RANGE " + t.PartitionColumns + " " + t.Partitions);
    return r;
}

// -- routines and triggers

// -- the script's layout, views and sequences

// -- indexes, domains, roles and grants

const TScriptWriter& OracleScriptWriter() {
    static const TOracleWriter writer;
    return writer;
}

}  // namespace qx::dbc
