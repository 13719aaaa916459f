// The master model rewritten into the target's engine before it is linked:
// names, data types and defaults; the kinds that cannot be carried over are
// taken out of the compared objects.
#include <algorithm>
#include <cstdlib>
#include <set>
#include <sstream>

#include "dbcComp_Ctr.h"
#include "dbcComp_Dmn.h"
#include "dbcComp_Idx.h"
#include "dbcComp_Tbl.h"
#include "dbcComp_Viw.h"
#include "dbcDBComparer.h"
#include "dbcDialects.h"

namespace qx::dbc {

namespace {

constexpr TCmpObjSetType Bits(std::initializer_list<TCmpObjType> kinds) {
    TCmpObjSetType r = 0;
    for (TCmpObjType k : kinds) r |= CmpBit(k);
    return r;
}

std::string LowerCase(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return s;
}

// The first n characters (UTF-8 code points) of a name.
std::string CutName(const std::string& s, size_t n) {
    size_t chars = 0;
    for (size_t i = 0; i < s.size(); ++i) {
        if ((static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) continue;
        if (chars++ == n) return s.substr(0, i);
    }
    return s;
}

std::string StripParens(std::string s) {
    while (s.size() >= 2 && s.front() == '(' && s.back() == ')') s = s.substr(1, s.size() - 2);
    return s;
}

bool IsInteger(const std::string& s) {
    int v = 0;
    return TryStrToInt(Trim(s), v);
}

bool IsNowDefault(const std::string& d) {
    const std::string u = UpperCase(Trim(d));
    return u == "CURRENT_TIMESTAMP" || u == "'NOW'";
}

TTblData* FindTable(TCustomObjs& m, const std::string& name) {
    for (TTblData* t : ObjectsOf<TTblData>(m.Tables))
        if (t->GetObjName() == name) return t;
    for (TTblData* t : ObjectsOf<TTblData>(m.Tables))
        if (SameText(t->GetObjName(), name)) return t;
    return nullptr;
}

bool IsNumericType(TDBFieldType t) { return t == iftNumeric || t == iftDecimal; }

// MySQL words that cannot name an object unquoted.
bool MySQLReserved(const std::string& upper) {
    static const std::set<std::string> words = {
        "ADD", "ALL", "ALTER", "AND", "AS", "ASC", "BETWEEN", "BY", "CASE", "CHECK", "COLUMN", "CONSTRAINT",
        "CREATE", "CROSS", "DATABASE", "DEFAULT", "DELETE", "DESC", "DISTINCT", "DROP", "ELSE", "EXISTS", "FOR",
        "FOREIGN", "FROM", "GROUP", "HAVING", "IN", "INDEX", "INNER", "INSERT", "INTERVAL", "INTO", "IS", "JOIN",
        "KEY", "KEYS", "LEFT", "LIKE", "LIMIT", "LOCK", "MATCH", "NOT", "NULL", "ON", "OPTION", "OR", "ORDER",
        "OUTER", "PRIMARY", "REFERENCES", "RENAME", "REPLACE", "RIGHT", "SELECT", "SET", "SHOW", "TABLE", "THEN",
        "TO", "UNION", "UNIQUE", "UPDATE", "USAGE", "USE", "USING", "VALUES", "WHEN", "WHERE", "WITH", "READ",
        "WRITE", "CONDITION", "DESCRIBE", "RANGE", "RELEASE", "REPEAT", "RETURN", "SCHEMA", "SIGNAL", "TRIGGER"};
    return words.count(upper) > 0;
}

void ReduceFkRules(TCtrData& c) {
    if (c.DeleteRule == udaNull || c.DeleteRule == udaCascade) c.DeleteRule = udaNoAction;
    if (c.UpdateRule == udaCascade) c.UpdateRule = udaNoAction;
}

// MSSQL and Sybase type text of a domain.
std::string DomainTypeText(const TFldData& f) {
    std::string t = f.FieldType == iftInteger ? std::string("INT") : FieldTypeName(f.FieldType);
    if (f.FieldType == iftVarchar || f.FieldType == iftChar) t += "(" + std::to_string(f.CharLength) + ")";
    return t;
}

// The types of later SQL Server, ASE and Oracle versions as the nearest type every
// conversion below knows, so that no engine gets a type name it does not have.
void PlainLateType(TFldData& f) {
    switch (f.FieldType) {
        case iftDateTime2: case iftBigDateTime: f.FieldType = iftTimeStamp; f.Precision = 0; break;
        case iftBigTime: f.FieldType = iftTime; f.Precision = 0; break;
        case iftUniChar: f.FieldType = iftNChar; break;
        case iftUniVarChar: f.FieldType = iftNVarChar; break;
        case iftUniText: f.FieldType = iftNText; break;
        case iftBinaryFloat: f.FieldType = iftReal; break;
        case iftBinaryDouble: f.FieldType = iftDoublePrecision; break;
        default: break;
    }
}

}  // namespace

void TDBComparer::ConvertDatabases() {
    TCustomObjs* m = GetMObjs();
    TCustomObjs* t = GetTObjs();
    if (!m || !t || m->GetDatabaseType() == t->GetDatabaseType()) return;
    for (TDmnData* d : ObjectsOf<TDmnData>(m->Domains))
        if (d->TypeField) PlainLateType(*d->TypeField);
    for (TTblData* tb : ObjectsOf<TTblData>(m->Tables))
        for (auto& c : tb->Columns) PlainLateType(*c);
    switch (t->GetDatabaseType()) {
        case dbInterBase: ConvertToIB_Db(); break;
        case dbSybaseASA: ConvertToSybaseDb(); break;
        case dbMySQL: ConvertToMySQLDb(); break;
        case dbMSSQL: ConvertToMsSQLDb(); break;
        case dbPostgreSQL: ConvertToPGSQLDb(); break;
        default: return;
    }
    // Every renamed object is filed under its new key; two under one key
    // would hide one of them from the comparison.
    for (TObjList TCustomObjs::*list : {&TCustomObjs::Domains, &TCustomObjs::Tables, &TCustomObjs::Views,
                                        &TCustomObjs::Indices, &TCustomObjs::Constraints}) {
        TObjList& l = m->*list;
        l.Rekey([](const TDbObj& o) { return o.ObjKeyDef(); });
        for (int i = 1; i < l.Count(); ++i) {
            const bool same = l.CaseSensitive() ? l.Key(i) == l.Key(i - 1) : SameText(l.Key(i), l.Key(i - 1));
            if (same && !l.Key(i).empty())
                MsgManager.AddMsg("Converted names collide: " + l[i - 1]->GetCaption() + " and " +
                                      l[i]->GetCaption() + " are both " + l.Key(i) + ".",
                                  mt_Err);
        }
    }
}

void TDBComparer::NarrowCompareObjects(TCmpObjSetType removed) {
    SetCompareObjects(GetCompareObjects() & ~removed);
    for (TCustomObjs* o : {GetMObjs(), GetTObjs()})
        if (o) o->CompareObjects &= ~removed;
}

std::string TDBComparer::ConvertIBDefault(const std::string& value) const {
    const std::string s = StripParens(value);
    const std::string u = UpperCase(Trim(s));
    if (u == "GETDATE()") {
        // GETDATE() has a time of day: the current time stamp, not the date.
        const TCustomObjs* t = GetTObjs();
        const TIBSQLServerVersionType v = t ? t->IBServerOptions->GetServerVersion() : st_FireBird_2x;
        return v == st_InterBase_4x || v == st_InterBase_5x ? "'NOW'" : "CURRENT_TIMESTAMP";
    }
    if (u == "NEWID()") return {};
    return s;
}

void TDBComparer::ConvertToIB_Db() {
    TCustomObjs& m = *GetMObjs();
    TCustomObjs& t = *GetTObjs();
    DoLogNextLine("Convert master-database to IB/FB-database...");
    NarrowCompareObjects(Bits({coFunction, coView, coProcedure, coTrigger, coGrant, coDefault, coCtrDefault}));
    const std::string national = t.IBServerOptions->GetServerVersion() == st_FireBird_2x ? "UTF8" : "UNICODE_FSS";
    const bool fromMSSQL = m.GetDatabaseType() == dbMSSQL;
    auto name = [](TDbObj& o) {
        o.SetObjName(CutName(o.GetObjName(), 31));
        o.SetSchema({});
    };
    auto column = [&](TFldData& f) {
        switch (f.FieldType) {
            case iftTinyInt: case iftBoolean: f.FieldType = iftSmallInt; break;
            case iftBit:
                f.FieldType = iftSmallInt;
                if (!f.DefaultValue.empty() && !IsInteger(StripParens(f.DefaultValue))) f.DefaultValue.clear();
                break;
            case iftReal: f.FieldType = iftFloat; break;
            case iftDouble: f.FieldType = iftDoublePrecision; break;
            case iftVarchar: case iftNVarChar:
                if (f.CharLength == -1 && fromMSSQL) {
                    f.FieldType = iftBlob;
                    f.SubType = 1;
                    f.CharLength = 0;
                } else {
                    f.FieldType = iftVarchar;
                }
                break;
            case iftNChar: f.FieldType = iftChar; f.CharSet = national; break;
            case iftText: f.FieldType = iftBlob; f.SubType = 1; break;
            case iftNText: case iftXml: f.FieldType = iftBlob; f.SubType = 1; f.CharSet = national; break;
            case iftDateTime: f.FieldType = iftTimeStamp; break;
            case iftMoney: f.FieldType = iftNumeric; f.Precision = 18; f.Scale = 4; break;
            case iftSmallMoney: f.FieldType = iftNumeric; f.Precision = 9; f.Scale = 4; break;
            case iftVarBinary: case iftImage: f.FieldType = iftBlob; break;
            case iftUniqueIdent: f.FieldType = iftVarchar; f.CharLength = 38; break;
            default: break;
        }
        if (!f.DefaultValue.empty()) f.DefaultValue = ConvertIBDefault(f.DefaultValue);
        f.Collation.clear();
    };
    for (TDmnData* d : ObjectsOf<TDmnData>(m.Domains)) {
        name(*d);
        if (!d->TypeField) continue;
        const bool nchar = d->TypeField->FieldType == iftNVarChar;
        column(*d->TypeField);
        if (nchar) d->TypeField->CharSet = national;
        if (d->GetXmlSchemaCollection()) d->TypeField->FieldType = iftBlob;
        d->TypeField->SubType = 1;
    }
    for (TTblData* tb : ObjectsOf<TTblData>(m.Tables)) {
        name(*tb);
        for (auto& c : tb->Columns) {
            if (fromMSSQL && (UpperCase(c->DomainName) == "SYSNAME" || c->FieldType == iftSysName)) {
                c->FieldType = iftVarchar;
                c->CharLength = 256;
                c->CharSet = national;
                c->DomainName.clear();
            }
            const bool nchar = c->FieldType == iftNVarChar;
            column(*c);
            if (nchar) c->CharSet = national;
            c->TableName = tb->GetObjName();
        }
    }
    for (TIdxData* x : ObjectsOf<TIdxData>(m.Indices)) {
        name(*x);
        x->TableName = CutName(x->TableName, 31);
    }
    for (TCtrData* c : ObjectsOf<TCtrData>(m.Constraints)) {
        name(*c);
        c->SysName = CutName(c->SysName, 31);
        c->TblName = CutName(c->TblName, 31);
        c->RefTblName = CutName(c->RefTblName, 31);
        c->RefSchema.clear();
        if (c->CtType == ctDefault && !c->Fields.empty()) {
            // Found under its converted name: the schema is gone.
            TTblData* tb = FindTable(m, c->TblName);
            if (TFldData* f = tb ? FindField(tb->Columns, c->Fields.front()) : nullptr)
                f->DefaultValue = ConvertIBDefault(c->Body);
            c->SetObjCreated(true);
        }
    }
    m.SetDatabaseType(dbInterBase);
}

void TDBComparer::ConvertToMySQLDb() {
    TCustomObjs& m = *GetMObjs();
    DoLogNextLine("Convert master-database to MySQL-database...");
    NarrowCompareObjects(Bits({coDomain, coFunction, coGenerator, coException, coView, coProcedure, coTrigger, coRole,
                               coGrant}));
    const TDatabaseType from = m.GetDatabaseType();
    const bool dialect1 = from == dbInterBase && m.IBServerOptions->SQLDialect() == 1;
    m.SetDatabaseType(dbMySQL);
    auto rule = [](std::string n) {
        if (MySQLReserved(UpperCase(n))) n += "_";
        std::replace(n.begin(), n.end(), ' ', '_');
        return n;
    };
    for (TTblData* tb : ObjectsOf<TTblData>(m.Tables)) {
        tb->SetObjName(rule(LowerCase(tb->GetObjName())));
        bool nowTaken = false;
        for (auto& cp : tb->Columns) {
            TFldData& c = *cp;
            c.SetObjName(rule(c.GetObjName()));
            c.TableName = tb->GetObjName();
            c.Body.clear();
            if (c.FieldType == iftDomain || !c.DomainName.empty()) {
                if (auto* d = dynamic_cast<TDmnData*>(m.Domains.Find(c.DomainName)); d && d->TypeField) {
                    const TFldData& s = *d->TypeField;
                    c.FieldType = s.FieldType;
                    c.FieldLength = s.FieldLength;
                    c.CharLength = s.CharLength;
                    c.Precision = s.Precision;
                    c.Scale = s.Scale;
                    c.Nullable = s.Nullable;
                    if (c.DefaultValue.empty()) c.DefaultValue = s.DefaultValue;
                }
                c.DomainName.clear();
            }
            c.CharSet.clear();
            c.Collation.clear();
            switch (c.FieldType) {
                case iftDoublePrecision: case iftMoney: c.FieldType = iftDouble; break;
                case iftNumeric: c.FieldType = iftDecimal; break;
                case iftNChar: c.FieldType = iftChar; c.CharSet = "UTF8"; break;
                case iftNVarChar: c.FieldType = iftVarchar; c.CharSet = "UTF8"; break;
                case iftNText: c.FieldType = iftText; c.CharSet = "UTF8"; break;
                case iftBit: c.FieldType = iftTinyInt; break;
                case iftImage: c.FieldType = iftLongBlob; break;
                case iftBlob:
                    if (from == dbInterBase) {
                        c.FieldType = c.SubType == 1 || UpperCase(c.SubTypeName) == "TEXT" ? iftLongText : iftLongBlob;
                        c.SegmentSize = 0;
                    }
                    break;
                case iftDate:
                    if (dialect1) c.FieldType = iftTimeStamp;
                    break;
                default: break;
            }
            if (c.FieldType == iftVarchar || c.FieldType == iftChar) c.Precision = c.CharLength;
            // One column per table may take the current time as default.
            if (IsNowDefault(c.DefaultValue)) {
                if (!nowTaken && c.FieldType == iftTimeStamp) {
                    nowTaken = true;
                    c.DefaultValue = "CURRENT_TIMESTAMP";
                    c.Nullable = false;
                } else {
                    c.DefaultValue.clear();
                }
            }
            if (c.FieldType == iftTimeStamp && c.DefaultValue != "CURRENT_TIMESTAMP") c.FieldType = iftDateTime;
            const std::string u = UpperCase(Trim(c.DefaultValue));
            if (u == "'TODAY'" || u == "CURRENT_DATE" || u == "CURRENT_TIME") {
                c.DefaultValue.clear();
            } else if (!c.DefaultValue.empty() && c.DefaultValue != "CURRENT_TIMESTAMP" && c.DefaultValue[0] != '\'') {
                char* end = nullptr;
                const double v = std::strtod(c.DefaultValue.c_str(), &end);
                const bool number = end && *end == 0;
                std::string text = c.DefaultValue;
                if (number && c.FieldType == iftDouble && v == static_cast<double>(static_cast<long long>(v)))
                    text = std::to_string(static_cast<long long>(v));
                else if (number && c.FieldType == iftDecimal) {
                    std::ostringstream o;
                    o.setf(std::ios::fixed);
                    o.precision(c.Scale);
                    o << v;
                    text = o.str();
                }
                c.DefaultValue = QuotedStr(text);
            }
        }
    }
    for (TViwData* v : ObjectsOf<TViwData>(m.Views)) v->SetObjName(rule(v->GetObjName()));
    auto constraints = ObjectsOf<TCtrData>(m.Constraints);
    for (auto it = constraints.rbegin(); it != constraints.rend(); ++it) {
        TCtrData& c = **it;
        if (c.CtType == ctPKey) c.SetObjName({});
        c.TblName = LowerCase(c.TblName);
        c.RefTblName = LowerCase(c.RefTblName);
        if (c.CtType == ctPKey && c.Fields.size() == 1)
            if (TTblData* tb = FindTable(m, c.TblName))
                if (TFldData* f = FindField(tb->Columns, c.Fields.front()); f && f->FieldType == iftInteger)
                    f->Nullable = false;
    }
    for (TIdxData* x : ObjectsOf<TIdxData>(m.Indices)) {
        x->TableName = LowerCase(x->TableName);
        if (!x->Descending) continue;
        x->Descending = false;
        for (auto& f : x->FieldObjs) f->SortOrder = f->SortOrder == 2 ? 1 : 2;
    }
}

void TDBComparer::ConvertToMsSQLDb() {
    TCustomObjs& m = *GetMObjs();
    DoLogNextLine("Convert master-database to MSSQL-database...");
    NarrowCompareObjects(Bits({coFunction, coGenerator, coException, coProcedure, coTrigger, coGrant, coRoleGrant,
                               coUserGrant, coObjGrant}));
    const TDatabaseType from = m.GetDatabaseType();
    const std::string dbCharSet = UpperCase(m.IBServerOptions->DBCharSet());
    auto unicode = [](const std::string& cs) { return cs == "UNICODE_FSS" || cs == "UTF8"; };
    auto type = [&](TFldData& f) {
        const std::string cs = UpperCase(f.CharSet);
        switch (f.FieldType) {
            case iftFloat: case iftDoublePrecision: case iftDouble: f.FieldType = iftFloat; break;
            case iftVarchar:
                if (from == dbInterBase && (unicode(cs) || (cs.empty() && unicode(dbCharSet))))
                    f.FieldType = iftNVarChar;
                break;
            case iftDate: case iftTime: case iftTimeStamp: f.FieldType = iftDateTime; break;
            case iftBlob:
                f.FieldType = f.SubType == 1 ? (cs == "UNICODE_FSS" ? iftNText : iftText) : iftImage;
                break;
            default: break;
        }
        f.Description.clear();
        f.CharSet.clear();
        f.Collation.clear();
        if (!IsNumericType(f.FieldType)) f.Precision = f.Scale = 0;
    };
    m.SetDatabaseType(dbMSSQL);
    for (TDmnData* d : ObjectsOf<TDmnData>(m.Domains)) {
        d->Description.clear();
        if (!d->TypeField) continue;
        type(*d->TypeField);
        d->TypeText = DomainTypeText(*d->TypeField);
    }
    std::vector<std::unique_ptr<TCtrData>> defaults;
    for (TTblData* tb : ObjectsOf<TTblData>(m.Tables)) {
        tb->Description.clear();
        for (auto& c : tb->Columns) {
            type(*c);
            if (c->DefaultValue.empty()) continue;
            const std::string d = Trim(c->DefaultValue), u = UpperCase(d);
            auto ctr = std::make_unique<TCtrData>(&m);
            ctr->SetCtType(ctDefault);
            ctr->TblName = tb->GetObjName();
            ctr->SetSchema(tb->GetSchema());
            ctr->Fields.push_back(c->GetObjName());
            ctr->Body = u == "CURRENT_TIMESTAMP" || u == "CURRENT_DATE" ? "(getdate())"
                        : d.front() == '('                            ? StripParens(d)
                        : d.front() == '-'                            ? "((" + d + "))"
                                                                      : "(" + d + ")";
            c->DefaultValue.clear();
            defaults.push_back(std::move(ctr));
        }
    }
    for (auto& c : defaults) m.AddObj(std::unique_ptr<TDbObj>(c.release()));
    for (TIdxData* x : ObjectsOf<TIdxData>(m.Indices)) x->Descending = false;
    for (TCtrData* c : ObjectsOf<TCtrData>(m.Constraints)) {
        if (c->CtType == ctPKey) c->Clustered = true;
        if (c->CtType == ctFKey) ReduceFkRules(*c);
    }
}

void TDBComparer::ConvertToSybaseDb() {
    TCustomObjs& m = *GetMObjs();
    m.SetDatabaseType(dbSybaseASA);
    DoLogNextLine("Convert master-database to Sybase-database...");
    NarrowCompareObjects(Bits({coFunction, coGenerator, coException, coView, coProcedure, coTrigger, coGrant}));
    auto type = [](TFldData& f) {
        switch (f.FieldType) {
            case iftDoublePrecision: f.FieldType = iftDouble; break;
            case iftBlob:
                f.FieldType = f.SubType == 1 ? (UpperCase(f.CharSet) == "UNICODE_FSS" ? iftNText : iftLongVarchar)
                                             : iftLongBinary;
                break;
            default: break;
        }
        f.Description.clear();
        f.CharSet.clear();
        f.Collation.clear();
        f.Body.clear();
        if (!IsNumericType(f.FieldType)) f.Precision = f.Scale = 0;
    };
    for (TDmnData* d : ObjectsOf<TDmnData>(m.Domains)) {
        d->OwnerName = "DBA";
        if (!d->TypeField) continue;
        type(*d->TypeField);
        d->TypeText = DomainTypeText(*d->TypeField);
    }
    for (TTblData* tb : ObjectsOf<TTblData>(m.Tables)) {
        tb->OwnerName = "DBA";
        for (auto& c : tb->Columns) type(*c);
    }
    for (TIdxData* x : ObjectsOf<TIdxData>(m.Indices)) {
        x->OwnerName = "DBA";
        x->Descending = false;
    }
    for (TCtrData* c : ObjectsOf<TCtrData>(m.Constraints)) {
        c->OwnerName = "DBA";
        if (c->CtType == ctPKey) c->Clustered = true;
        if (c->CtType == ctFKey) {
            c->RefOwner = "DBA";
            ReduceFkRules(*c);
            c->FKeyRole = c->GetObjName();
            c->SetObjName({});
        }
        if (c->CtType == ctUnique) {
            TTblData* tb = FindTable(m, c->TblName);
            if (!tb) continue;
            TStrings ordered;
            for (auto& col : tb->Columns)
                if (std::find(c->Fields.begin(), c->Fields.end(), col->GetObjName()) != c->Fields.end()) {
                    col->Nullable = false;
                    ordered.push_back(col->GetObjName());
                }
            if (ordered.size() == c->Fields.size()) c->Fields = ordered;
        }
    }
    // ASA tables, views, procedures and triggers are filed under owner "." name
    for (TObjList* l : {&m.Tables, &m.Views, &m.Procedures, &m.Triggers})
        l->Rekey([](const TDbObj& o) { return o.ObjKeyDef(); });
}

void TDBComparer::ConvertToPGSQLDb() {
    TCustomObjs& m = *GetMObjs();
    DoLogNextLine("Convert master-database to PostgreSQL-database...");
    NarrowCompareObjects(Bits({coFunction, coGenerator, coException, coView, coProcedure, coTrigger, coRole, coGrant,
                               coRoleGrant, coUserGrant, coObjGrant}));
    m.SetDatabaseType(dbSybaseASA);
    auto plain = [](const std::string& n) { return Quote_Ident(n, dbSybaseASA, st_FireBird_2x, 3) == n; };
    auto rule = [&](const std::string& n) { return plain(n) ? LowerCase(n) : n; };
    auto type = [](TFldData& f) {
        f.CharSet.clear();
        f.Collation.clear();
        f.Body.clear();
        switch (f.FieldType) {
            case iftVarChar2: f.FieldType = iftVarchar; break;
            case iftLongText: f.FieldType = iftText; break;
            case iftBlob: f.FieldType = f.SubType == 1 ? iftText : iftByteA; break;
            case iftNumber: f.FieldType = f.Scale != 0 ? iftNumeric : iftInteger; break;
            default: break;
        }
        if (!IsNumericType(f.FieldType)) f.Precision = f.Scale = 0;
        // seconds keep PostgreSQL's six digits
        if (f.FieldType == iftTime || f.FieldType == iftTimeStamp || f.FieldType == iftTimeTZ ||
            f.FieldType == iftTimeStampTZ || f.FieldType == iftInterval)
            f.Precision = 6;
        const std::string u = UpperCase(Trim(f.DefaultValue));
        if (u == "CURRENT_TIMESTAMP" || u == "'NOW'") f.DefaultValue = "current_timestamp";
        if (u == "CURRENT_DATE" || u == "'TODAY'") f.DefaultValue = "current_date";
    };
    for (TDmnData* d : ObjectsOf<TDmnData>(m.Domains)) {
        d->SetObjName(rule(d->GetObjName()));
        if (d->TypeField) type(*d->TypeField);
    }
    for (TTblData* tb : ObjectsOf<TTblData>(m.Tables)) {
        if (plain(tb->GetObjName())) {
            tb->SetObjName(LowerCase(tb->GetObjName()));
            if (tb->GetSchema().empty()) tb->SetSchema("public");
        }
        for (auto& c : tb->Columns) {
            c->SetObjName(rule(c->GetObjName()));
            c->TableName = rule(c->TableName);
            c->DomainName = rule(c->DomainName);
            type(*c);
        }
    }
    for (TIdxData* x : ObjectsOf<TIdxData>(m.Indices)) {
        x->SetObjName(rule(x->GetObjName()));
        x->TableName = rule(x->TableName);
        for (auto& f : x->Fields) f = rule(f);
        x->Descending = false;
    }
    for (TCtrData* c : ObjectsOf<TCtrData>(m.Constraints)) {
        if (c->GetSchema().empty()) c->SetSchema("public");
        if (plain(c->GetObjName())) c->SetObjName(LowerCase(c->GetObjName()));
        if (plain(c->TblName)) c->TblName = LowerCase(c->TblName);
        if (plain(c->RefTblName)) c->RefTblName = LowerCase(c->RefTblName);
        for (auto& f : c->Fields) f = rule(f);
        for (auto& f : c->RefFields) f = rule(f);
    }
    m.SetDatabaseType(dbPostgreSQL);
}

}  // namespace qx::dbc
