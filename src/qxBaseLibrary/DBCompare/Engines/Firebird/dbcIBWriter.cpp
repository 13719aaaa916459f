// The script writer of Firebird and InterBase.
#include "dbcScriptWriter.h"

#include "dbcCompColumn.h"
#include "dbcDBComparer.h"
#include "dbcCompObj.h"
#include "dbcComp_Gnr.h"
#include "dbcComp_Ctr.h"
#include "dbcComp_Prc.h"
#include "dbcComp_Dmn.h"
#include <initializer_list>

namespace qx::dbc {

namespace {

const char* const CRLF = "\r\n";

class TIBWriter : public TScriptWriter {
public:
    std::string QuoteIdent(const std::string& name, TIBSQLServerVersionType serverVersion,
                           int sqlDialect) const override;
    void AlterColumn(TColumnChange& c) const override;
    std::string RoutineEmptyBody(const TPrcData& p) const override;
    std::string SequenceDrop(const TGnrData& g) const override;
    std::string ConstraintUsingIndex(const TCtrData& c) const override {
        return std::string(CRLF) + (c.UsingDescending ? "USING DESC INDEX " : "USING INDEX ") + c.QuoteIdent(c.UsingIndex);
    }
    void ScriptHeader(TObjs& o, TStrings& s) const override;
    // -- constraints

    // -- tables and columns
    std::string ColumnTypeText(const TFldData& f) const override;
    std::string TableHead(const TTblData& t) const override;
    void UpdateColumnPositions(TCustomDBComparer& cmp) const override;
    bool SameTableOptions(const TTblData& m, const TTblData& t) const override {
        return m.Temporary == t.Temporary && m.OnCommit == t.OnCommit;
    }

    // -- routines and triggers

    // -- the script's layout, views and sequences

    // -- indexes, domains, roles and grants
};

}  // namespace

std::string TIBWriter::QuoteIdent(const std::string& name, TIBSQLServerVersionType serverVersion,
                                  int sqlDialect) const {
    if (sqlDialect == 3 && IdentDialect3(name, serverVersion)) return DoubleQuotedIdent(name);
    return name;
}

void TIBWriter::AlterColumn(TColumnChange& c) const { IBAlterColumn(c); }

// Firebird 3 compiles SELECT ... FROM a procedure only when it has SUSPEND
std::string TIBWriter::RoutineEmptyBody(const TPrcData& p) const {
    if (!p.IsFunction && !p.OutParams.empty()) return " BEGIN SUSPEND; END";
    return " BEGIN EXIT; END";
}

std::string TPrcData::IB_Def(const std::string& body) const {
    return KindWord() + QuoteIdent(GetObjName()) + ParamDef() + " AS" + CRLF + body;
}

// InterBase before 6 has no DROP GENERATOR: its row goes from the system table.
std::string TIBWriter::SequenceDrop(const TGnrData& g) const {
    const TIBServerOptions* ib = g.GetIBServerOptions();
    const TIBSQLServerVersionType v = ib ? ib->GetServerVersion() : st_FireBird_2x;
    if (v > st_InterBase_6x) return "DROP GENERATOR " + g.QuoteIdent(g.GetObjName());
    return "/* Drop generator: " + g.QuoteIdent(g.GetObjName()) + " */\r\n" +
           "DELETE FROM RDB$GENERATORS WHERE RDB$GENERATOR_NAME = " + QuotedStr(g.GetObjName());
}

void TIBWriter::ScriptHeader(TObjs& o, TStrings& s) const {
    const TConnectionOptions& c = *o.ConnectionOptions;
    const TScriptOptions& so = *o.ScriptOptions;
    const std::string T = o.Terminator + CRLF;
    if (so.DBCharSet && !o.IBServerOptions->DBCharSetDef().empty()) s.push_back(o.IBServerOptions->DBCharSetDef() + T);
    if (so.SQLDialect && o.IBServerOptions->SQLDialect() == 3) s.push_back("SET SQL DIALECT 3" + T);
    if (so.Connect && !c.DatabaseName.empty()) s.push_back(o.IBServerOptions->CreateDatabaseDef(c) + T);
    const TIBDatabaseOptions& d = o.IBServerOptions->DatabaseOptions();
    if (d.ODSMajor > 0)
        s.push_back("/* Server Version: " + d.ServerVersionText + ".  ODS Version: " + std::to_string(d.ODSMajor) +
                    "." + std::to_string(d.ODSMinor) + ". */" + CRLF);
}

// -- constraints

// -- tables and columns
// Lengths without (MAX), array bounds, and DATE for any time type of dialect 1.
std::string TIBWriter::ColumnTypeText(const TFldData& f) const {
    if (f.FieldType == iftDomain || f.Computed()) return TScriptWriter::ColumnTypeText(f);
    std::string r = FieldTypeName(f.FieldType);
    if ((f.FieldType == iftChar || f.FieldType == iftNChar) && f.CharLength > 1) r += Paren(f.CharLength);
    if ((f.FieldType == iftVarchar || f.FieldType == iftNVarChar || f.FieldType == iftCstring) && f.CharLength > 0)
        r += Paren(f.CharLength);
    if (!f.ArrayBounds.empty()) {
        r += " [";
        for (size_t i = 0; i < f.ArrayBounds.size(); ++i)
            r += (i ? ", " : "") + std::to_string(f.ArrayBounds[i].first) + ":" + std::to_string(f.ArrayBounds[i].second);
        r += "]";
    }
    r += BlobAndPrecisionText(f);
    if (f.Objs && f.Objs->IBServerOptions->SQLDialect() != 3 && (f.FieldType == iftTime || f.FieldType == iftTimeStamp))
        r = "DATE";
    return r;
}

namespace {

bool In(TDBFieldType t, std::initializer_list<TDBFieldType> set) {
    for (TDBFieldType x : set)
        if (x == t) return true;
    return false;
}

bool IsStr(TDBFieldType t) { return In(t, {iftChar, iftVarchar, iftCstring}); }
bool IsNum(TDBFieldType t) { return t == iftNumeric || t == iftDecimal; }
bool IsInt(TDBFieldType t) { return In(t, {iftSmallInt, iftInteger, iftBigInt}); }
bool IsFloat(TDBFieldType t) { return In(t, {iftFloat, iftDoublePrecision, iftDouble}); }
bool IsDateTime(TDBFieldType t) { return In(t, {iftDate, iftTime, iftTimeStamp}); }

// The column, or for a column on a domain the domain's type; nullptr when the
// domain is missing from the column's model.
const TFldData* TypeOfColumn(const TFldData& f) {
    if (f.DomainName.empty()) return &f;
    if (!f.Objs) return nullptr;
    auto* d = dynamic_cast<TDmnData*>(f.Objs->Domains.Find(f.Objs->KeyOf(f.DomainSchema, f.DomainName)));
    return d ? d->TypeField.get() : nullptr;
}

TDBFieldType EffectiveType(const TFldData& f) {
    if (IsNum(f.FieldType) && f.BaseType != iftUnknown) return f.BaseType;
    return f.FieldType;
}

// Storage width rank of an exact number (NUMERIC by its base type).
int IntRank(const TFldData& f) {
    switch (EffectiveType(f)) {
        case iftSmallInt: return 1;
        case iftInteger: return 2;
        case iftBigInt: return 3;
        default: break;
    }
    if (IsNum(f.FieldType)) return f.Precision <= 4 ? 1 : f.Precision <= 9 ? 2 : 3;
    return 0;
}

// Digits and decimals an exact number can hold.
void Digits(const TFldData& f, int& precision, int& scale) {
    if (IsNum(f.FieldType) && f.Precision > 0) {
        precision = f.Precision;
        scale = f.Scale;
        return;
    }
    scale = 0;
    switch (f.FieldType) {
        case iftSmallInt: precision = 4; break;
        case iftInteger: precision = 9; break;
        default: precision = 18; break;
    }
}

bool FldCharsetCompare(const TDbObj& o) {
    const TIBServerOptions* ib = o.GetIBServerOptions();
    return ib && ib->IBCompareOptions().FldCharsetCompare;
}
}  // namespace

std::string TColumnChange::Where1() const {
    return std::string(CRLF) + "  WHERE RDB$FIELD_NAME=(SELECT RDB$FIELD_SOURCE FROM RDB$RELATION_FIELDS" + CRLF +
           "  WHERE RDB$FIELD_NAME='" + col + "' AND RDB$RELATION_NAME='" + tbl + "')";
}
std::string TColumnChange::Where2() const {
    return std::string(CRLF) + "  WHERE RDB$FIELD_NAME=(SELECT RDB$FIELD_SOURCE FROM RDB$RELATION_FIELDS" + CRLF +
           "  WHERE RDB$FIELD_NAME=" + QuotedStr(col) + " AND RDB$RELATION_NAME=" + QuotedStr(tbl) + ")";
}
std::string TColumnChange::Where3() const {
    return std::string(CRLF) + "  WHERE RDB$FIELD_NAME = (SELECT RDB$FIELD_SOURCE FROM RDB$RELATION_FIELDS" +
           CRLF + "  WHERE RDB$FIELD_NAME = " + QuotedStr(col) + " AND RDB$RELATION_NAME = " + QuotedStr(tbl) +
           ")";
}

// ALTER COLUMN ... TYPE.
void TColumnChange::ConvertByAlterType() {
    if (M.FieldTypeDef() == T.FieldTypeDef()) return;
    auto strLen = [](const TFldData& f) {
        if (IsStr(f.FieldType) && !f.Computed()) return f.CharLength;
        if (const TFldData* d = TypeOfColumn(f); d && d != &f && IsStr(d->FieldType)) return d->CharLength;
        return 0;
    };
    const int ml = strLen(M), tl = strLen(T);
    auto isBlob = [](const TFldData& f) {
        const TFldData* d = TypeOfColumn(f);
        return f.FieldType == iftBlob || (d && d->FieldType == iftBlob);
    };
    const std::string statement = AlterHead() + " TYPE " + M.FieldTypeDef();
    TStatement* st = nullptr;
    if (isBlob(M) || isBlob(T)) {
        st = Comment("BLOB-datatype conversion not supported:\r\n" + statement);
    } else if (ml > 0 && tl > 0 && ml < tl) {
        if (allow) {
            ConvertBySystemTables();
            return;
        }
        st = Comment("String-length truncation not supported:\r\n" + statement);
    } else {
        T.DoBeforeDrop();
        if (allow && M.FieldType == iftSmallInt && T.FieldType == iftInteger) {
            ConvertBySystemTables();
            return;
        }
        st = M.ArrayBoundsDiff(T) ? Comment("Array conversion not supported:\r\n" + statement) : Add(statement);
    }
    Note("DataType conversion: " + T.FieldTypeDef() + " -> " + M.FieldTypeDef() + Where(), st);
}

// Direct writes of the system tables (servers that allow them).
void TColumnChange::ConvertBySystemTables() {
    const bool mDomain = !M.DomainName.empty(), tDomain = !T.DomainName.empty();
    if (!mDomain && tDomain) {
        auto temp = std::make_unique<TFldData>(M.Objs);
        temp->Assign(M);
        temp->SetObjName("IBCTEMP");
        Add("Alter Table " + Q(tbl) + " ADD " + temp->Def());
        TStatement* st = Add(std::string("Update Rdb$Relation_Fields Set Rdb$Field_Source=\r\n") +
                             "(Select R.Rdb$Field_Source from Rdb$Relation_Fields R\r\nwhere R.Rdb$Relation_Name = '" +
                             tbl + "' and R.Rdb$Field_Name='IBCTEMP')" + CRLF + "WHERE RDB$FIELD_NAME='" + col +
                             "' AND RDB$RELATION_NAME='" + tbl + "'");
        Add("Alter Table " + Q(tbl) + " DROP IBCTEMP");
        Note("Domain > SimpleType conversion", st);
        Views();
    } else if (!mDomain && !tDomain) {
        if (M.FieldTypeDef() == T.FieldTypeDef() || M.Computed()) return;
        const std::string heading =
            "Alter Field: " + Q(tbl) + "." + Q(col) + ": (" + T.TypeDef() + " -> " + M.TypeDef() + ")";
        Comment(heading);
        TStatement* last = nullptr;
        const std::string W1 = Where1(), W2 = Where2(), W3 = Where3();
        const std::string head = std::string("UPDATE RDB$FIELDS SET") + CRLF;
        const bool dialect1 = M.Objs && M.Objs->IBServerOptions->SQLDialect() == 1;
        switch (M.FieldType) {
            case iftDoublePrecision: last = Add(head + " RDB$FIELD_LENGTH=8, RDB$FIELD_TYPE=27" + W1); break;
            case iftFloat: last = Add(head + " RDB$FIELD_LENGTH=4, RDB$FIELD_TYPE=10" + W1 + CRLF); break;
            case iftBigInt: last = Add(head + " RDB$FIELD_LENGTH=8, RDB$FIELD_TYPE=16" + W1); break;
            case iftInteger: last = Add(head + " RDB$FIELD_LENGTH=4, RDB$FIELD_TYPE=8" + W2); break;
            case iftSmallInt: last = Add(head + " RDB$FIELD_LENGTH=2, RDB$FIELD_TYPE=7" + W1); break;
            case iftVarchar: case iftChar:
                if (M.FieldLength > 0)
                    last = Add(head + " RDB$FIELD_LENGTH=" + std::to_string(M.FieldLength) + "," +
                               " RDB$CHARACTER_LENGTH=" + std::to_string(M.CharLength) + "," + CRLF +
                               (M.FieldType == iftVarchar ? " RDB$FIELD_TYPE=37" : " RDB$FIELD_TYPE=14") + W1 + CRLF);
                break;
            case iftBlob:
                last = Add(std::string("UPDATE RDB$FIELDS") + CRLF + " SET RDB$FIELD_LENGTH=8," + CRLF +
                           " RDB$FIELD_TYPE=261, RDB$FIELD_SUB_TYPE=" + std::to_string(M.SubType) + W1 + CRLF);
                break;
            case iftDate: case iftTime: case iftTimeStamp: {
                std::string code = "35", len = "8";
                if (M.FieldType == iftDate && !dialect1) code = "12", len = "4";
                if (M.FieldType == iftTime) code = "13", len = "4";
                last = Add(std::string("UPDATE RDB$FIELDS") + " SET RDB$FIELD_LENGTH=" + len + "," + CRLF +
                           "  RDB$FIELD_TYPE = " + code + W3 + CRLF);
                break;
            }
            case iftNumeric: case iftDecimal: {
                std::string code = "7", len = "2";
                if (M.Precision >= 5 && M.Precision <= 9) code = "8", len = "4";
                if (M.Precision >= 10) {
                    const bool ge10 = cmp.IBServerOptions().ODS_GE10();
                    code = ge10 ? "16" : "27";
                    len = "8";
                }
                last = Add("UPDATE RDB$FIELDS SET RDB$FIELD_LENGTH=" + len + ", RDB$FIELD_TYPE=" + code + "," + CRLF +
                           "RDB$CHARACTER_LENGTH=0, " + "RDB$FIELD_PRECISION=" + std::to_string(M.Precision) + ", " +
                           "RDB$FIELD_SCALE=" + std::to_string(-M.Scale) + ", " + "RDB$FIELD_SUB_TYPE=" +
                           (M.FieldType == iftNumeric ? "1" : "2") + W2);
                break;
            }
            default: break;
        }
        if (IsNum(M.FieldType) && IsNum(T.FieldType)) {
            if (M.Scale != T.Scale) {
                last = Add("UPDATE RDB$FIELDS SET RDB$FIELD_SCALE = " + std::to_string(-M.Scale) + W3 + CRLF);
                Views();
            }
            if (M.Precision != T.Precision)
                last = Add("UPDATE RDB$FIELDS SET RDB$FIELD_PRECISION = " + std::to_string(M.Precision) + W3 + CRLF);
        }
        if (M.ArrayBoundsDiff(T)) {
            if (M.ArrayBounds.size() == T.ArrayBounds.size()) {
                for (size_t i = 0; i < M.ArrayBounds.size(); ++i) {
                    if (M.ArrayBounds[i] == T.ArrayBounds[i]) continue;
                    last = Add("update rdb$field_dimensions set rdb$lower_bound = " +
                               std::to_string(M.ArrayBounds[i].first) + ", rdb$upper_bound = " +
                               std::to_string(M.ArrayBounds[i].second) + CRLF +
                               "where rdb$field_name = (select rdb$field_source from rdb$relation_fields" + CRLF +
                               "where rdb$relation_name = " + QuotedStr(tbl) + " and rdb$field_name = " +
                               QuotedStr(col) + ")" + CRLF + "and rdb$dimension = " + std::to_string(i));
                }
            } else {
                Comment("Array conversion - not supported: " + Q(tbl) + "(" + Q(col) + ")");
            }
        }
        Note(heading, last);
        if (last) Views();
    } else if (mDomain && !tDomain) {
        TStatement* st = Add("Update rdb$Relation_Fields set Rdb$Field_Source = '" + M.DomainName + "'" + CRLF +
                             "WHERE RDB$FIELD_NAME='" + col + "' AND RDB$RELATION_NAME='" + tbl + "'");
        Note("SimpleType > Domain conversion", st);
        Views();
    }
}

// A new column of the master's type takes the values; the old one goes and the
// new one takes its name. A value that does not fit stops the copy with the
// engine's error and leaves the old column as it was.
void TColumnChange::ConvertByCopy() {
    T.DoBeforeDrop();
    std::string type = M.FieldTypeDef();
    const TFldData* mt = TypeOfColumn(M);
    const bool text = M.DomainName.empty() && mt && (IsStr(mt->FieldType) || (mt->FieldType == iftBlob && mt->SubType == 1));
    if (text) {
        const std::string cs = charsetCmp ? M.CharSet : T.CharSet;
        const std::string coll = charsetCmp ? M.Collation : T.Collation;
        if (!cs.empty()) type += " CHARACTER SET " + cs;
        if (!coll.empty()) type += " COLLATE " + coll;
    }
    Add("ALTER TABLE " + Q(tbl) + " ADD IBCTEMP " + type);
    TStatement* copy = Add("UPDATE " + Q(tbl) + " SET IBCTEMP = " + Q(col), odbUpdate);
    if (exec) exec->Add_Commit();  // the rows are in before the old column goes
    Add("ALTER TABLE " + Q(tbl) + " DROP " + Q(col));
    Add("ALTER TABLE " + Q(tbl) + " ALTER COLUMN IBCTEMP TO " + Q(col));
    if (!M.Nullable) Add("ALTER TABLE " + Q(tbl) + " ALTER " + Q(col) + " SET NOT NULL");
    if (!M.Identity && !M.GetDefValue().empty()) Add(AlterHead() + " SET DEFAULT " + M.GetDefValue());
    table.SetUpdFldPos(true);
    Views();
    wrote = true;
    copied = true;
    Note("DataType conversion: " + T.FieldTypeDef() + " -> " + M.FieldTypeDef() + Where() + " (new column)", copy);
}

void TColumnChange::TypeChangeFirebird3() {
    const TFldData* n = TypeOfColumn(M);
    const TFldData* o = TypeOfColumn(T);
    if (!n || !o) {
        ConvertByAlterType();
        return;
    }
    const bool floatTime = (IsFloat(n->FieldType) && IsDateTime(o->FieldType)) ||
                           (IsFloat(o->FieldType) && IsDateTime(n->FieldType));
    if (n->FieldType == iftBlob && o->FieldType == iftBlob)
        return;  // sub-type and segment size: below
    if (n->FieldType == iftBlob || o->FieldType == iftBlob)
        CannotBeDone("no DDL turns a BLOB into another type or back");
    else if (floatTime)
        CannotBeDone("no DDL turns a floating-point number into a date or time or back");
    else if (M.ArrayBoundsDiff(T) || !n->ArrayBounds.empty() || !o->ArrayBounds.empty())
        CannotBeDone("no DDL changes array bounds");
    else if (IBAlterTypeWidens(*n, *o))
        ConvertByAlterType();
    else
        ConvertByCopy();
}

void IBAlterColumn(TColumnChange& c) {
    TFldData& M = c.M;
    TFldData& T = c.T;
    const bool& copied = c.copied;
    if (c.fb3 && M.Identity != T.Identity) c.CannotBeDone("no DDL adds or removes an identity");
    if (M.Computed() != T.Computed()) {
        // a computed column and a stored one are different columns
        c.Comment("Alter Field (Computed)...");
        T.DropDependDef();
        M.SetObjCreated(false);
        M.CreateDependDef();
        c.Views();
        c.wrote = true;
        return;
    }
    if (M.FieldTypeDef() != T.FieldTypeDef() && !M.Computed() && M.FieldType != iftDomain) {
        const int rule = IBAllowDataTypeAlter(M, T);
        const TFldData* n = TypeOfColumn(M);
        const TFldData* o = TypeOfColumn(T);
        const bool floatTime = n && o &&
                               ((In(n->FieldType, {iftFloat, iftDoublePrecision, iftDouble}) && o->FieldType == iftTimeStamp) ||
                                (In(o->FieldType, {iftFloat, iftDoublePrecision, iftDouble}) && n->FieldType == iftTimeStamp));
        if (c.fb3) {
            c.TypeChangeFirebird3();
        } else if (c.old) {
            if (c.allow || rule >= 0) c.ConvertBySystemTables();
        } else if (floatTime) {
            c.ConvertBySystemTables();
        } else if (c.allow) {
            if (rule == -1) c.ConvertBySystemTables();
            else c.ConvertByAlterType();
        } else if (rule >= 0) {
            c.ConvertByAlterType();
        } else {
            c.CannotBeDone("the server cannot change this type");
        }
    } else if (M.FieldType == iftDomain && T.FieldType == iftDomain && M.DomainName != T.DomainName) {
        if (c.fb3) {
            c.TypeChangeFirebird3();
        } else if (c.old || c.allow) {
            TStatement* st = c.Add("UPDATE RDB$RELATION_FIELDS SET RDB$FIELD_SOURCE='" + M.DomainName +
                                   "' WHERE RDB$FIELD_NAME='" + c.col + "' AND RDB$RELATION_NAME='" + c.tbl + "'" + CRLF);
            c.Note("DataType conversion: replace DOMAIN /" + c.tbl + " (" + c.col + ")/", st);
        } else {
            c.ConvertByAlterType();
        }
        c.Views();
    } else if (M.Body != T.Body) {
        c.Comment("Alter Field (Computed)...");
        T.DropDependDef();
        M.SetObjCreated(false);
        M.CreateDependDef();
        c.Views();
        c.wrote = true;
    } else {
        const bool sameStrKind = (M.FieldType == iftChar && T.FieldType == iftChar) ||
                                 (M.FieldType == iftVarchar && T.FieldType == iftVarchar) ||
                                 (M.FieldType == iftCstring && T.FieldType == iftCstring);
        if (M.CharLength != T.CharLength && !M.Computed() && sameStrKind) {
            c.Comment("Alter Field (Length): from " + std::to_string(T.CharLength) + " to " +
                      std::to_string(M.CharLength) + "...");
            if (c.old) {
                TStatement* st = c.Add("UPDATE RDB$FIELDS SET RDB$FIELD_LENGTH=" + std::to_string(M.FieldLength) +
                                       ", " + "RDB$CHARACTER_LENGTH=" + std::to_string(M.CharLength) + CRLF +
                                       "  WHERE RDB$FIELD_NAME=(SELECT RDB$FIELD_SOURCE FROM RDB$RELATION_FIELDS" +
                                       CRLF + "  WHERE RDB$RELATION_NAME='" + c.tbl + "' AND  RDB$FIELD_NAME='" +
                                       c.col + "')" + CRLF);
                c.Note("DataType conversion: field LENGTH change /" + c.tbl + "(" + c.col + ")/ from " +
                           std::to_string(T.CharLength) + " to " + std::to_string(M.CharLength),
                       st);
            } else if (c.fb3 && M.CharLength < T.CharLength) {
                c.ConvertByCopy();
            } else {
                c.ConvertByAlterType();
            }
            c.Views();
            c.wrote = true;
        } else if (c.charsetCmp && M.CharSet != T.CharSet &&
                   In(M.FieldType, {iftVarchar, iftChar, iftBlob, iftCstring})) {
            if (c.fb3) {
                // the engine's ALTER TYPE keeps the old character set
                if (M.FieldType == iftBlob || T.FieldType == iftBlob) {
                    c.CannotBeDone("no DDL changes the character set of a BLOB");
                } else {
                    c.ConvertByCopy();
                }
            } else {
                TStatement* st = nullptr;
                if ((M.CharSet.empty() || M.CharSet == "NONE") && T.CharSet != "NONE") {
                    T.DoBeforeDrop();
                    st = c.Add(std::string("UPDATE RDB$FIELDS SET RDB$Character_Set_ID = NULL\r\n") +
                               "  WHERE RDB$FIELD_NAME=(SELECT RDB$FIELD_SOURCE FROM RDB$RELATION_FIELDS\r\n" +
                               "  WHERE RDB$RELATION_NAME='" + c.tbl + "' and RDB$FIELD_NAME='" + c.col + "')" + CRLF);
                } else if (!M.CharSet.empty() && M.CharSet != "NONE") {
                    T.DoBeforeDrop();
                    st = c.Add(std::string("UPDATE RDB$FIELDS SET RDB$Character_Set_ID =\r\n") +
                               "(Select C.Rdb$Character_Set_ID from Rdb$Character_Sets C\r\n" +
                               "where C.Rdb$Character_Set_Name='" + M.CharSet + "')" + CRLF +
                               "  WHERE RDB$FIELD_NAME=(SELECT RDB$FIELD_SOURCE FROM RDB$RELATION_FIELDS" + CRLF +
                               "  WHERE RDB$FIELD_NAME='" + c.col + "' AND RDB$RELATION_NAME='" + c.tbl + "')" + CRLF);
                }
                c.Note("DataType conversion: Charset difference /" + c.tbl + "(" + c.col + ")/", st);
            }
            c.Views();
        }
    }
    // 5. collation
    if (c.charsetCmp && M.Collation != T.Collation && In(M.FieldType, {iftChar, iftVarchar, iftCstring}) &&
        !M.Computed() && !copied) {
        if (c.fb3) {
            c.CannotBeDone("no DDL changes a collation");
        } else if (!M.Collation.empty()) {
            TStatement* st = c.Add(std::string("UPDATE RDB$RELATION_FIELDS SET RDB$Collation_ID =\r\n") +
                                   "(Select C.Rdb$Collation_ID from Rdb$Collations C\r\nwhere C.Rdb$Collation_Name=" +
                                   QuotedStr(M.Collation) + ")" + CRLF + "  WHERE RDB$FIELD_NAME=" + QuotedStr(c.col) +
                                   " AND RDB$RELATION_NAME=" + QuotedStr(c.tbl) + CRLF);
            c.Note("DataType conversion: Collation difference (replace) /" + c.tbl + "(" + c.col + ")/", st);
        } else {
            TStatement* st = c.Add(std::string("UPDATE RDB$RELATION_FIELDS SET RDB$Collation_ID = Null\r\n") +
                                   "  WHERE RDB$FIELD_NAME=" + QuotedStr(c.col) +
                                   " AND RDB$RELATION_NAME=" + QuotedStr(c.tbl) + CRLF);
            c.Note("DataType conversion: Collation difference (clear) /" + c.tbl + "(" + c.col + ")/", st);
        }
        c.Views();
    }
    // 6, 7. BLOB sub-type and segment size
    if (M.FieldType == iftBlob && T.FieldType == iftBlob) {
        if (M.SubType != T.SubType) {
            if (c.fb3) {
                c.CannotBeDone("no DDL changes a BLOB sub-type");
            } else {
                TStatement* st = c.Add("UPDATE RDB$FIELDS SET RDB$FIELD_SUB_TYPE = " + std::to_string(M.SubType) +
                                       c.Where1() + CRLF);
                c.Note("DataType conversion: Blob SUB_TYPE /" + c.tbl + "(" + c.col + ")/", st);
            }
        }
        if (M.SegmentSize != T.SegmentSize && M.SegmentSize != 0) {
            if (c.fb3) {
                c.CannotBeDone("no DDL changes a BLOB segment size");
            } else {
                TStatement* st = c.Add("UPDATE RDB$FIELDS SET RDB$SEGMENT_LENGTH = " +
                                       std::to_string(M.SegmentSize) + c.Where1() + CRLF);
                c.Note("DataType conversion: Blob SEGMENT_SIZE /" + c.tbl + "(" + c.col + ")/", st);
            }
        }
    }
    // 8. two columns of unknown type on different domains
    if (M.FieldType == iftUnknown && T.FieldType == iftUnknown && M.DomainName != T.DomainName)
        c.Note("-- Table: " + c.tbl + " Field: " + c.col + " [Domain-defined Field's difference]", nullptr);
    // 9. NULL / NOT NULL
    if (M.Nullable != T.Nullable && !M.Computed() && !copied) {
        c.Comment("Alter Field (Null / Not Null)...");
        TStatement* st;
        if (c.fb3)
            st = c.Add("ALTER TABLE " + c.Q(c.tbl) + " ALTER " + c.Q(c.col) +
                       (M.Nullable ? " DROP NOT NULL" : " SET NOT NULL"));
        else
            st = c.Add(std::string("UPDATE RDB$RELATION_FIELDS SET RDB$NULL_FLAG = ") + (M.Nullable ? "NULL" : "1") +
                       " WHERE RDB$FIELD_NAME='" + c.col + "' AND RDB$RELATION_NAME='" + c.tbl + "'" + CRLF);
        c.Note("DataType conversion: Nullable difference /" + c.tbl + "(" + c.col + ")/", st);
        c.wrote = true;
    }
    // 10. default
    if (M.GetDefValue() != T.GetDefValue() && !M.Computed() && !copied && !M.Identity) {
        const std::string note = "DataType conversion: DEFAULT difference /" + c.tbl + "(" + c.col + ")/";
        if (c.cmp.IBServerOptions().GetServerVersion() == st_FireBird_2x) {
            T.DoBeforeDrop();
            TStatement* st = c.Add(c.AlterHead() + " " +
                                   (M.GetDefValue().empty() ? std::string("DROP DEFAULT") : "SET DEFAULT " + M.GetDefValue()));
            c.Note(note, st);
        } else {
            const TFldData& src = M.DomainName.empty() ? M : *(TypeOfColumn(M) ? TypeOfColumn(M) : &M);
            auto temp = std::make_unique<TFldData>(M.Objs);
            temp->Assign(src);
            temp->SetObjName("IBCXXX");
            temp->DefaultValue = M.GetDefValue();
            temp->OwnerObj = nullptr;
            c.Add("CREATE DOMAIN " + temp->Def());
            TStatement* st = c.Add(
                std::string("UPDATE RDB$RELATION_FIELDS SET RDB$DEFAULT_SOURCE=\r\n") +
                "(SELECT RDB$DEFAULT_SOURCE FROM RDB$FIELDS where RDB$FIELD_NAME='IBCXXX'),\r\nRDB$DEFAULT_VALUE=\r\n" +
                "(SELECT RDB$DEFAULT_VALUE FROM RDB$FIELDS where RDB$FIELD_NAME='IBCXXX')\r\nWHERE RDB$FIELD_NAME='" +
                c.col + "' AND RDB$RELATION_NAME='" + c.tbl + "'");
            c.Add("DROP DOMAIN IBCXXX");
            if (M.DomainName.empty())
                c.Add(std::string("UPDATE RDB$FIELDS SET RDB$DEFAULT_VALUE = NULL,\r\nRDB$DEFAULT_SOURCE = '' ") +
                      "WHERE RDB$FIELD_NAME =\r\n(SELECT RDB$FIELD_SOURCE FROM RDB$RELATION_FIELDS\r\n" +
                      "WHERE RDB$FIELD_NAME = '" + c.col + "' AND RDB$RELATION_NAME = '" + c.tbl + "')");
            c.Note(note, st);
        }
    }
    // 11. plain type to domain
    TCustomObjs* master = M.Objs ? M.Objs->GetObjsMaster() : nullptr;
    if (!copied && !M.DomainName.empty() && T.DomainName.empty() && master && master->Domains.Find(master->KeyOf(M.DomainSchema, M.DomainName))) {
        const int rule = IBAllowDataTypeAlter(M, T);
        if (c.fb3) {
            c.TypeChangeFirebird3();
        } else if (c.allow) {
            if (rule == -1 || c.old) c.ConvertBySystemTables();
            else c.ConvertByAlterType();
        } else if (rule == -1) {
            c.Comment("DataType conversion not supported: \r\nALTER TABLE " + c.Q(c.tbl) + " ALTER COLUMN " +
                      c.Q(c.col) + " TYPE " + M.FieldTypeDef());
        } else if (c.old) {
            c.ConvertBySystemTables();
        } else {
            c.ConvertByAlterType();
        }
    }
}

int IBAllowDataTypeAlter(const TFldData& newCol, const TFldData& oldCol) {
    const TFldData* n = TypeOfColumn(newCol);
    const TFldData* o = TypeOfColumn(oldCol);
    if (!n || !o) return 1;
    const TDBFieldType nt = EffectiveType(*n), ot = EffectiveType(*o);
    int r;
    if (nt != ot) {
        switch (ot) {
            case iftInteger: r = In(nt, {iftFloat, iftDoublePrecision, iftSmallInt}) ? -1 : 1; break;
            case iftBigInt: r = In(nt, {iftInteger, iftFloat, iftDoublePrecision, iftSmallInt}) ? -1 : 1; break;
            case iftFloat: r = nt == iftDoublePrecision ? 1 : -1; break;
            case iftDoublePrecision: case iftBlob: r = -1; break;
            case iftVarchar: case iftChar: r = In(nt, {iftVarchar, iftChar}) ? 1 : -1; break;
            case iftSmallInt: r = In(nt, {iftInteger, iftBigInt, iftFloat, iftDoublePrecision}) ? 1 : -1; break;
            default: r = 1; break;
        }
    } else if (In(ot, {iftVarchar, iftChar})) {
        r = o->CharLength < n->CharLength ? 1 : o->CharLength > n->CharLength ? -1 : 0;
    } else {
        r = 0;
    }
    if (n->ArrayBoundsDiff(*o)) r = -1;
    return r;
}

bool IBAlterTypeWidens(const TFldData& n, const TFldData& o) {
    const TDBFieldType nt = n.FieldType, ot = o.FieldType;
    if (IsStr(nt) && IsStr(ot)) return n.CharLength >= o.CharLength && (nt != iftCstring) == (ot != iftCstring);
    if ((IsInt(nt) || IsNum(nt)) && (IsInt(ot) || IsNum(ot))) {
        int np, ns, op, os;
        Digits(n, np, ns);
        Digits(o, op, os);
        if (IsInt(nt) && !IsInt(ot)) return false;
        return ns >= os && np - ns >= op - os && IntRank(n) >= IntRank(o);
    }
    if (ot == iftFloat && nt == iftDoublePrecision) return true;
    if (ot == iftDate && nt == iftTimeStamp) return true;
    return false;
}

std::string TFldData::IBTypeDef() const {
    std::string r = FieldTypeDef();
    if (ReturnParam != 0) return r;
    if (ByDescriptor) r += " BY DESCRIPTOR";
    if (ByValue) r += " BY VALUE";
    const bool cmpCharset = FldCharsetCompare(*this);
    const std::string db = Objs ? Objs->IBServerOptions->DBCharSet() : std::string();
    // A set other than the database's is part of the type even when character
    // sets are not compared: a column made without it would take the default.
    if (!CharSet.empty() && DomainName.empty() && !Computed() && (CharSet != db || (cmpCharset && !Collation.empty())))
        r += " CHARACTER SET " + CharSet;
    if (Identity) {
        // Firebird 3: an identity column takes no default
        r += " GENERATED BY DEFAULT AS IDENTITY";
        if (IdentitySeed != 0) r += " (START WITH " + std::to_string(IdentitySeed) + ")";
    } else {
        std::string domainDefault;
        if (!DomainName.empty() && Objs)
            if (auto* d = dynamic_cast<TDmnData*>(Objs->Domains.Find(Objs->KeyOf(DomainSchema, DomainName)))) domainDefault = d->TypeField->GetDefValue();
        const std::string def = GetDefValue();
        if (!def.empty() && (def != domainDefault || TypeOf))
            r += (ParamType != ioUnknown && InProcedure(*this) ? " = " : " DEFAULT ") + def;
    }
    if (!Nullable) r += " NOT NULL";
    if (!CheckExpr.empty()) r += " CHECK" + CheckExpr;
    if (!Collation.empty() && DomainName.empty() && cmpCharset) r += " COLLATE " + Collation;
    return r;
}

std::string TIBWriter::TableHead(const TTblData& t) const {
    if (t.ExternalFile.empty()) return {};
    return std::string(CRLF) + "EXTERNAL FILE " + QuotedStr(t.ExternalFile) + CRLF;
}

// Servers before ALTER COLUMN ... POSITION have the position written into the system table.
void TIBWriter::UpdateColumnPositions(TCustomDBComparer& cmp) const {
    TCustomSQLExec* exec = cmp.GetSQLExec();
    TCustomObjs* master = cmp.GetMObjs();
    if (!cmp.IBServerOptions().IBCompareOptions().UpdateFieldPosition || !exec || !master) return;
    const bool old = OldIBServer(cmp);
    for (const auto& e : master->Tables) {
        auto* m = dynamic_cast<TTblData*>(e.obj.get());
        if (!m || !m->UpdFldPos) continue;
        int n = 0;
        for (auto& c : m->Columns) {
            ++n;
            std::string text;
            if (old)
                text = "UPDATE RDB$RELATION_FIELDS SET RDB$FIELD_POSITION = " + std::to_string(n) + CRLF +
                       " WHERE RDB$RELATION_NAME = " + QuotedStr(m->GetObjName()) +
                       " AND RDB$FIELD_NAME = " + QuotedStr(c->GetObjName());
            else
                text = "ALTER TABLE " + m->QuoteIdent(m->GetObjName()) + " ALTER COLUMN " +
                       m->QuoteIdent(c->GetObjName()) + " POSITION " + std::to_string(n);
            exec->Add(text, stStatement, c->GetObjName(), dboField, odbAlter, m->GetObjName());
        }
        m->UpdFldPos = false;
    }
}

// -- routines and triggers

// -- the script's layout, views and sequences

// -- indexes, domains, roles and grants

const TScriptWriter& IBScriptWriter() {
    static const TIBWriter writer;
    return writer;
}

}  // namespace qx::dbc
