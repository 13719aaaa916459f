#include "dbcComp_Dmn.h"

#include "dbcCompColumn.h"
#include "dbcComp_Viw.h"
#include "dbcDBComparer.h"
#include "dbcScriptWriter.h"

namespace qx::dbc {

namespace {

const char* const CRLF = "\r\n";

std::string Lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return s;
}

bool IsCharType(TDBFieldType t) { return t == iftVarchar || t == iftChar || t == iftCstring; }

std::string PGLiteral(const std::string& s) { return QuotedStr(s); }

}  // namespace

// ---------------------------------------------------------------- PostgreSQL type options

TPGTypeOptions::TPGTypeOptions(TDmnData* owner)
    : Owner(owner), Element(std::make_unique<TFldData>(owner ? owner->Objs : nullptr)) {}

TPGTypeOptions::~TPGTypeOptions() { CompositeAttributes.clear(); }

std::string TPGTypeOptions::Def() const {
    if (!CompositeAttributes.empty()) {
        std::string r = std::string(" AS (") + CRLF;
        for (size_t i = 0; i < CompositeAttributes.size(); ++i)
            r += (i ? std::string(",") + CRLF : std::string()) + CompositeAttributes[i]->Def();
        return r + ")";
    }
    TStrings items;
    const std::pair<const char*, const std::string*> funcs[] = {{"INPUT = ", &InputFunc},
                                                                {"OUTPUT = ", &OutputFunc},
                                                                {"RECEIVE = ", &ReceiveFunc},
                                                                {"SEND = ", &SendFunc},
                                                                {"ANALYZE = ", &AnalyzeFunc}};
    for (const auto& [word, value] : funcs)
        if (!value->empty()) items.push_back(word + *value);
    if (InternalLength != -1) items.push_back("INTERNALLENGTH = " + std::to_string(InternalLength));
    if (ExternalLength != -1) items.push_back("EXTERNALLENGTH = " + std::to_string(ExternalLength));
    if (PassedByValue) items.push_back("PASSEDBYVALUE");
    items.push_back("ALIGNMENT = " + Lower(FieldTypeName(Alignment)));
    if (!Storage.empty()) items.push_back("STORAGE = " + Storage);
    if (!DefaultValue.empty()) items.push_back("DEFAULT = " + DefaultValue);
    if (Element && Element->FieldType != iftUnknown) items.push_back("ELEMENT = " + Element->Def());
    if (!Delimiter.empty()) items.push_back("DELIMITER = " + PGLiteral(Delimiter));
    return "(" + std::string(CRLF) + JoinLines(items, std::string(",") + CRLF) + ")";
}

// ---------------------------------------------------------------- Oracle member routines

std::string TMemberPrcData::Def() const {
    std::string r = "   " + Directive.Def() + "MEMBER " + (IsFunction ? "FUNCTION " : "PROCEDURE ") + GetObjName() +
                    ParamsText;
    if (IsFunction && !OutParams.empty()) r += " RETURN " + OutParams.front()->Def();
    return r;
}

// ---------------------------------------------------------------- domains

TDmnData::TDmnData(TCustomObjs* objs)
    : TDbObj(objs), TypeField(std::make_unique<TFldData>(objs)), PGOptions(std::make_unique<TPGTypeOptions>(this)) {
    KindCode = kcDomain;
    TypeField->OwnerObj = this;
}

TDmnData::~TDmnData() {
    PGOptions.reset();
    Members.clear();
    Attributes.clear();
    AddedAttributes.clear();
}

std::string TDmnData::TypeDef() const {
    const TDatabaseType e = GetDatabaseType();
    if (e == dbMSSQL || e == dbSybaseASE) return TypeText + (TypeField->Nullable ? " NULL" : " NOT NULL");
    return TypeField->TypeDef();
}

std::string TDmnData::PGTypeDef() const { return "CREATE TYPE " + GetObjFullName() + PGOptions->Def(); }

std::string TDmnData::OracleDef() const {
    std::string r = "CREATE OR REPLACE TYPE " + GetObjName();
    if (!TimeStampText.empty() || !OidText.empty()) {
        r += CRLF;
        if (!TimeStampText.empty()) r += "   TIMESTAMP " + QuotedStr(TimeStampText);
        if (!OidText.empty()) r += " OID " + QuotedStr(OidText);
        r += CRLF;
    }
    auto attributes = [](const TFieldList& list, bool close) {
        std::string a = "  (";
        for (size_t i = 0; i < list.size(); ++i) a += (i ? std::string(",") + CRLF + "   " : std::string()) + list[i]->Def();
        return a + (close ? std::string(")") : std::string(",") + CRLF);
    };
    auto methods = [this] {
        std::string m;
        for (size_t i = 0; i < Members.size(); ++i) m += (i ? std::string(",") + CRLF : std::string()) + Members[i]->Def();
        return m + ")";
    };
    if (!SuperType.empty()) {
        r += " UNDER " + SuperType + CRLF;
        if (!Attributes.empty()) r += attributes(Attributes, Members.empty());
        if (!Members.empty()) r += methods();
    } else {
        r += OracleDataType == odIsTable ? " IS " : " AS ";
        switch (OracleDataType) {
            case odObject:
                r += std::string("OBJECT") + CRLF;
                if (!Attributes.empty()) r += attributes(Attributes, Members.empty());
                if (!Members.empty()) r += methods();
                break;
            case odVArray: r += "VARRAY(" + std::to_string(VArrayLimit) + ") OF " + TypeField->Def(); break;
            case odAsTable: case odIsTable: r += "TABLE OF " + TypeField->Def(); break;
            default: break;
        }
    }
    const std::string directive = Directive.Def();
    if (!directive.empty()) r += std::string(CRLF) + "   " + directive;
    if (!AddedAttributes.empty()) {
        r += std::string(";") + CRLF + CRLF + "ALTER TYPE " + GetObjName() + " ADD ATTRIBUTE" + CRLF +
             attributes(AddedAttributes, true);
        if (Cascade) r += std::string(CRLF) + "   CASCADE";
    }
    return r;
}

std::string TDmnData::Def() const { return ScriptWriter(GetDatabaseType()).DomainCreate(*this); }

std::string TDmnData::DropDef() const { return ScriptWriter(GetDatabaseType()).DomainDrop(*this); }

void TDmnData::DoBeforeCreate() {
    TDbObj::DoBeforeCreate();
    for (auto& l : DependsOn)
        if (l->Active && l->DependObj && l->DependObj != this && l->DependObj->KindCode == kcDomain) {
            l->DependObj->CreateDependDef();
            l->Active = false;
        }
}

void TDmnData::DoBeforeDrop() {
    TDbObj::DoBeforeDrop();
    for (auto& l : UsedBy) {
        TDbObj* d = l->DependObj;
        if (!l->Active || !d || d == this) continue;
        if (d->KindCode == kcDomain || d->KindCode == kcView) {
            d->DropDependDef();
            l->Active = false;
        } else if (d->KindCode == kcField) {
            d->DoBeforeDrop();
        }
    }
}

void TDmnData::CheckTableDomainChange(const std::string& tableName, const std::string& fieldName) {
    TCustomObjs* master = Objs ? Objs->GetObjsMaster() : nullptr;
    TCustomObjs* target = Objs ? Objs->GetObjsTarget() : nullptr;
    TCustomSQLExec* exec = GetSQLExec();
    if (!master || !target) return;
    auto* mt = dynamic_cast<TTblData*>(master->Tables.Find(tableName));
    auto* tt = dynamic_cast<TTblData*>(target->Tables.Find(tableName));
    TFldData* mc = mt ? FindField(mt->Columns, fieldName) : nullptr;
    TFldData* tc = tt ? FindField(tt->Columns, fieldName) : nullptr;
    if (!mc || !tc || mc->FieldType != iftDomain || tc->FieldType != iftDomain || mc->DomainName == tc->DomainName)
        return;
    if (TDbObj* d = master->Domains.Find(master->KeyOf(mc->DomainSchema, mc->DomainName)); d && !d->GetObjCreated()) d->CreateDependDef();
    std::string text;
    if (Objs->Firebird3Road())
        text = "ALTER TABLE " + QuoteIdent(tableName) + " ALTER COLUMN " + QuoteIdent(fieldName) + " TYPE " +
               QuoteIdent(mc->DomainName);
    else
        text = "update rdb$relation_fields set rdb$field_source='" + mc->DomainName + "'" + CRLF +
               "where rdb$relation_name='" + tableName + "' and rdb$field_name='" + fieldName + "'";
    if (!exec) return;
    TStatement* st = exec->Add(text, stStatement, tableName, dboTable, odbAlter);
    exec->DoMsgWrn("Assign table field to domain", st);
    for (TViwData* v : ObjectsOf<TViwData>(target->Views)) {
        bool uses = false;
        for (auto& l : v->DependsOn) {
            const TDbObj* d = l->DependObj;
            if (!d) continue;
            if (d == tt) uses = true;
            if (auto* c = dynamic_cast<const TFldData*>(d); c && c->OwnerObj == tt) uses = true;
        }
        if (!uses || !v->GetObjCreated()) continue;
        v->DropDependDef();
        v->SetReCreate(true);
    }
}

// ---------------------------------------------------------------- domain steps

namespace {

std::string CreateHeading(TDatabaseType e) {
    if (e == dbMSSQL) return "/* Create User datatypes... */";
    if (e == dbOracle) return "/* Create types... */";
    return "/* Create Domains... */";
}

std::string DropHeading(TDatabaseType e) {
    if (e == dbMSSQL) return "/* Drop user datatypes... */";
    if (e == dbOracle) return "/* Drop types... */";
    return "/* Drop domains... */";
}

// One domain's alteration on Firebird/InterBase.
struct DomainAlter {
    TCustomDBComparer& cmp;
    TCustomSQLExec* exec;
    TDmnData& M;
    TDmnData& T;
    const TFldData& m;
    const TFldData& t;
    bool fb3, ib5, ib6, allow, charsets;
    std::string name, q;
    bool usersHandled = false;
    bool charsetWritten = false;  // the type statement already carried the new character set
    bool charsetDone = false, collationDone = false;  // each change is scripted once

    DomainAlter(TCustomDBComparer& c, TDmnData& master, TDmnData& target)
        : cmp(c), exec(c.GetSQLExec()), M(master), T(target), m(*master.TypeField), t(*target.TypeField) {
        const TIBSQLServerVersionType v = c.Options.IB->GetServerVersion();
        fb3 = Firebird3Road(c);
        ib5 = v <= st_InterBase_5x;
        ib6 = v <= st_InterBase_6x;
        allow = c.Options.IB->IBCompareOptions().AllowDataTypeConversion;
        charsets = c.Options.IB->IBCompareOptions().FldCharsetCompare;
        name = M.GetObjName();
        q = M.QuoteIdent(name);
    }

    TStatement* Add(const std::string& text) {
        return exec ? exec->Add(text, stStatement, name, dboDomain, odbAlter) : nullptr;
    }
    void Note(const std::string& text, TStatement* st) { AddConversionNote(cmp, "Domain " + q + ": " + text, st); }
    void Comment(const std::string& text) { AddStepComment(exec, cmp.DatabaseType, text); }
    // Users of the domain are emptied or dropped before its type changes.
    void Users() {
        if (usersHandled) return;
        usersHandled = true;
        T.DoBeforeDrop();
    }
    // The target columns and parameters that use the domain.
    std::string UsedBy() const {
        std::string r;
        if (TCustomObjs* tm = cmp.GetTObjs())
            for (const auto& e : tm->Tables)
                for (const auto& c : static_cast<TTblData*>(e.obj.get())->Columns)
                    if (c->DomainName == name) r += (r.empty() ? "" : ", ") + c->TableName + "." + c->GetObjName();
        return r.empty() ? std::string("no column") : r;
    }
    void Refused() {
        const std::string text = "Cannot alter domain " + name + " from " + t.FieldTypeDef() + " to " +
                                 m.FieldTypeDef() + ": the server refuses the change (used by " + UsedBy() + ").";
        cmp.MsgManager.AddMsg(text, mt_Err, &M);
        cmp.DoLogNextLine("Error: " + text);
        Comment(text);
    }
    // The character set the new type is written with: ALTER DOMAIN ... TYPE
    // without one gives the database's default.
    std::string CharSetClause() const {
        if (!IsCharType(m.FieldType)) return {};
        const std::string cs = !m.CharSet.empty() ? m.CharSet : !charsets ? t.CharSet : std::string();
        return cs.empty() ? std::string() : " CHARACTER SET " + cs;
    }

    void A1() {
        auto isTime = [](TDBFieldType x) { return x == iftDate || x == iftTime || x == iftTimeStamp; };
        auto isNum = [](TDBFieldType x) { return x == iftNumeric || x == iftDecimal; };
        Users();
        if (isTime(m.FieldType) && isTime(t.FieldType) && M.Objs && M.Objs->IBServerOptions->SQLDialect() == 3) {
            const char* code = m.FieldType == iftDate ? "12" : m.FieldType == iftTime ? "13" : "35";
            TStatement* st = Add(std::string("UPDATE RDB$FIELDS SET RDB$FIELD_TYPE=") + code + CRLF +
                                 "  WHERE RDB$FIELD_NAME = " + QuotedStr(name));
            Note("Date/Time/TimeStamp conversion", st);
        } else if (isNum(m.FieldType) && isNum(t.FieldType)) {
            if (m.Scale != t.Scale) {
                Comment("Alter Domain: " + q + " - scale conversion");
                TStatement* st = Add("UPDATE RDB$FIELDS SET RDB$FIELD_SCALE = " + std::to_string(-m.Scale) + CRLF +
                                     "  WHERE RDB$FIELD_NAME = " + QuotedStr(name));
                Note("Scale conversion", st);
            }
            if (m.Precision != t.Precision) {
                Comment("Alter Domain: " + q + " - precision conversion");
                TStatement* st = Add("UPDATE RDB$FIELDS SET RDB$FIELD_PRECISION = " + std::to_string(m.Precision) +
                                     CRLF + "  WHERE RDB$FIELD_NAME = " + QuotedStr(name));
                Note("Precision conversion", st);
            }
        }
    }

    void A2() {
        if (m.FieldType == iftBlob && t.FieldType == iftBlob) return;
        if (m.FieldTypeDef() != t.FieldTypeDef()) {
            const bool refused = IBAllowDataTypeAlter(m, t) == -1 || (fb3 && !IBAlterTypeWidens(m, t));
            if (refused) {
                Refused();
            } else {
                Users();
                TStatement* st = Add("ALTER DOMAIN " + q + " TYPE " + m.FieldTypeDef() + (fb3 ? CharSetClause() : ""));
                charsetWritten = fb3 && IsCharType(m.FieldType) && (!m.CharSet.empty() || charsets);
                Note("DataType conversion " + t.TypeDef() + " -> " + m.FieldTypeDef(), st);
            }
        }
        if (charsets && !fb3) {
            if (m.CharSet != t.CharSet) B1();
            if (m.Collation != t.Collation) B2();
        }
    }

    void A3() {
        Users();
        TStatement* st = Add("UPDATE RDB$FIELDS SET RDB$FIELD_LENGTH=" + std::to_string(m.FieldLength) + ", " +
                             "RDB$CHARACTER_LENGTH=" + std::to_string(m.CharLength) + CRLF +
                             "  WHERE RDB$FIELD_NAME=" + "'" + name + "'");
        Note("character length alter", st);
    }

    void B1() {
        if (charsetDone) return;
        charsetDone = true;
        if (fb3) {
            if (!IsCharType(m.FieldType) || charsetWritten) return;
            Users();
            const std::string cs = m.CharSet.empty() ? DbCharSet() : m.CharSet;
            TStatement* st = Add("ALTER DOMAIN " + q + " TYPE " + m.FieldTypeDef() +
                                 (cs.empty() ? std::string() : " CHARACTER SET " + cs));
            Note("CharSet difference", st);
            return;
        }
        TStatement* st = nullptr;
        if (m.CharSet.empty() && t.CharSet != "NONE")
            st = Add(std::string("Update Rdb$Fields set Rdb$Character_Set_ID = NULL") + CRLF + "where Rdb$Field_Name='" +
                     name + "'");
        else if (!m.CharSet.empty() && m.CharSet != "NONE")
            st = Add(std::string("Update Rdb$Fields set Rdb$Character_Set_ID =") + CRLF +
                     "(Select C.Rdb$Character_Set_ID from Rdb$Character_Sets C" + CRLF +
                     "where C.Rdb$Character_Set_Name='" + m.CharSet + "')" + CRLF + "where Rdb$Field_Name='" + name +
                     "'");
        Note("CharSet difference", st);
    }

    // The target database's default character set.
    std::string DbCharSet() const {
        TCustomObjs* tm = cmp.GetTObjs();
        return tm ? tm->IBServerOptions->DBCharSet() : std::string();
    }

    void B2() {
        if (collationDone) return;
        collationDone = true;
        if (fb3) {
            AddCannotBeDone(cmp, "Cannot be done: domain " + name + ": no DDL changes the collation (" +
                                     (t.Collation.empty() ? std::string("default") : t.Collation) + " -> " +
                                     (m.Collation.empty() ? std::string("default") : m.Collation) + ")");
            return;
        }
        TStatement* st;
        if (!m.Collation.empty())
            st = Add(std::string("Update Rdb$Fields set Rdb$Collation_ID =") + CRLF +
                     "(Select C.Rdb$Collation_ID from Rdb$Collations C" + CRLF +
                     "where C.Rdb$Collation_Name=" + QuotedStr(m.Collation) + ")" + CRLF +
                     "where Rdb$Field_Name=" + QuotedStr(name));
        else
            st = Add(std::string("Update Rdb$Fields set Rdb$Collation_ID = NULL") + CRLF +
                     "where Rdb$Field_Name = " + QuotedStr(name));
        Note("Collation difference", st);
    }

    void C() {
        if (m.SubType != t.SubType) {
            if (fb3) {
                AddCannotBeDone(cmp, "Cannot be done: domain " + name + ": no DDL changes a BLOB sub-type (" +
                                         std::to_string(t.SubType) + " -> " + std::to_string(m.SubType) + ")");
            } else {
                TStatement* st = Add("Update Rdb$Fields set RDB$FIELD_SUB_TYPE = " + std::to_string(m.SubType) + CRLF +
                                     "where Rdb$Field_Name='" + name + "'");
                Note("Blob SUB_TYPE difference", st);
            }
        }
        if (m.SegmentSize != t.SegmentSize) {
            if (fb3) {
                AddCannotBeDone(cmp, "Cannot be done: domain " + name + ": no DDL changes a BLOB segment size (" +
                                         std::to_string(t.SegmentSize) + " -> " + std::to_string(m.SegmentSize) + ")");
            } else {
                TStatement* st = Add("Update Rdb$Fields set RDB$SEGMENT_LENGTH = " + std::to_string(m.SegmentSize) +
                                     CRLF + "where Rdb$Field_Name='" + name + "'");
                Note("Blob SEGMENT SIZE difference", st);
            }
        }
    }

    // M's definition under the temporary name.
    std::string TempDef() {
        const std::string saved = M.GetObjName();
        M.SetObjName("IBC$TEMP");
        std::string r = M.Def();
        M.SetObjName(saved);
        return r;
    }

    void D() {
        if (m.CheckExpr == t.CheckExpr) return;
        Comment("Alter Domain: " + q + " - Check(...)");
        if (ib6) {
            Add(TempDef());
            TStatement* st = Add(std::string("Update RDB$Fields set Rdb$Validation_Source =") + CRLF +
                                 "(Select Rdb$Validation_Source from Rdb$Fields where Rdb$Field_Name='IBC$TEMP')," +
                                 CRLF + "Rdb$Validation_BLR =" + CRLF +
                                 "(Select Rdb$Validation_BLR from Rdb$Fields where Rdb$Field_Name='IBC$TEMP')" + CRLF +
                                 "where RDB$FIELD_NAME='" + name + "'");
            Add("DROP DOMAIN IBC$TEMP");
            Note("check expression alter", st);
            return;
        }
        if (!t.CheckExpr.empty()) Add("ALTER DOMAIN " + q + " DROP CONSTRAINT");
        if (!m.CheckExpr.empty()) Add("ALTER DOMAIN " + q + " ADD CHECK" + m.CheckExpr);
    }

    void E() {
        if (m.GetDefValue() == t.GetDefValue()) return;
        if (ib5) {
            Add(TempDef());
            TStatement* st = Add(std::string("Update RDB$Fields set Rdb$Default_Source =") + CRLF +
                                 "(Select Rdb$Default_Source from Rdb$Fields where Rdb$Field_Name='IBC$TEMP')," + CRLF +
                                 "Rdb$Default_Value =" + CRLF +
                                 "(Select Rdb$Default_Value from Rdb$Fields where Rdb$Field_Name='IBC$TEMP')" + CRLF +
                                 "where RDB$FIELD_NAME='" + name + "'");
            Add("DROP DOMAIN IBC$TEMP");
            Note("Default-value alter", st);
            return;
        }
        if (!m.GetDefValue().empty()) Add("ALTER DOMAIN " + q + " SET DEFAULT " + m.GetDefValue());
        else Add("ALTER DOMAIN " + q + " DROP DEFAULT");
    }

    void F() {
        if (m.Nullable == t.Nullable) return;
        if (fb3) {
            // the server refuses NOT NULL while a column holds NULL, and the run stops there
            Add("ALTER DOMAIN " + q + (m.Nullable ? " DROP NOT NULL" : " SET NOT NULL"));
            return;
        }
        TStatement* st = Add(std::string("Update Rdb$Fields set Rdb$Null_Flag = ") + (m.Nullable ? "NULL" : "1") + CRLF +
                             "where Rdb$Field_Name='" + name + "'");
        Note("Nullable difference", st);
    }

    void Run() {
        const bool sameCharType = IsCharType(m.FieldType) && m.FieldType == t.FieldType;
        if (m.CharLength == t.CharLength || !sameCharType) {
            if (m.TypeDef() != t.TypeDef()) {
                if (ib5) {
                    if (m.FieldTypeDef() != t.FieldTypeDef()) A1();
                } else {
                    A2();
                }
            }
        } else if (ib5) {
            A3();
        } else if (m.CharLength >= t.CharLength || fb3 || !allow) {
            A2();
        } else {
            A3();
        }
        if (charsets) {
            if (m.CharSet != t.CharSet) B1();
            if (m.Collation != t.Collation) B2();
        }
        if (m.FieldType == iftBlob && t.FieldType == iftBlob) C();
        D();
        E();
        F();
    }
};

// One domain's or type's alteration on PostgreSQL: ALTER DOMAIN for the
// default, NOT NULL and the checks; a new type, collation or composite only for
// one that no column of the target uses (dropped and made again), otherwise an
// error of the comparison, since PostgreSQL has no statement for it.
void PGDomainAlter(TCustomDBComparer& cmp, TDmnData& M, TDmnData& T) {
    TCustomSQLExec* exec = cmp.GetSQLExec();
    const TFldData& m = *M.TypeField;
    const TFldData& t = *T.TypeField;
    const std::string q = M.GetObjFullName();
    auto add = [&](const std::string& text) {
        if (exec) exec->Add("ALTER DOMAIN " + q + " " + text, stStatement, M.GetObjName(), dboDomain, odbAlter);
    };
    const bool typeDiff = M.PGOptions->IsType != T.PGOptions->IsType ||
                          (M.PGOptions->IsType ? M.Def() != T.Def()
                                               : m.PGTypeText() != t.PGTypeText() || m.Collation != t.Collation);
    if (typeDiff) {
        std::string users;
        if (TCustomObjs* tm = cmp.GetTObjs())
            for (TTblData* tb : ObjectsOf<TTblData>(tm->Tables))
                for (const auto& c : tb->Columns)
                    if (c->FieldType == iftDomain && c->DomainName == T.GetObjName() &&
                        tm->KeyOf(c->DomainSchema, c->DomainName) == T.ObjKeyDef())
                        users += (users.empty() ? "" : ", ") + tb->GetObjFullName() + "." + c->GetObjName();
        if (users.empty()) {
            T.DropDependDef();
            M.CreateDependDef();
            return;
        }
        const std::string text = "Cannot be done: " + std::string(M.PGOptions->IsType ? "type " : "domain ") + q +
                                 ": PostgreSQL cannot change its type in place (" +
                                 (T.PGOptions->IsType ? T.Def() : t.PGTypeText()) + " -> " +
                                 (M.PGOptions->IsType ? M.Def() : m.PGTypeText()) + "; used by " + users + ").";
        cmp.MsgManager.AddMsg(text, mt_Err, &M);
        cmp.DoErrorMessage(text);
        cmp.DoLogNextLine("Error: " + text);
        if (exec) exec->AddComment(GenCommentText(cmp.DatabaseType, text));
        return;
    }
    if (M.PGOptions->IsType) return;
    if (m.GetDefValue() != t.GetDefValue())
        add(m.GetDefValue().empty() ? std::string("DROP DEFAULT") : "SET DEFAULT " + m.GetDefValue());
    // the server refuses NOT NULL while a column holds NULL, and the script stops there
    if (m.Nullable != t.Nullable) add(m.Nullable ? "DROP NOT NULL" : "SET NOT NULL");
    for (const auto& [name, expr] : T.Checks) {
        auto it = M.Checks.find(name);
        if (it == M.Checks.end() || it->second != expr) add("DROP CONSTRAINT " + M.QuoteIdent(name));
    }
    for (const auto& [name, expr] : M.Checks) {
        auto it = T.Checks.find(name);
        if (it == T.Checks.end() || it->second != expr) add("ADD CONSTRAINT " + M.QuoteIdent(name) + " CHECK " + expr);
    }
}

}  // namespace

void GenScriptDmnCreate(TCustomDBComparer& cmp) {
    TCustomSQLExec* exec = cmp.GetSQLExec();
    TCustomObjs* master = cmp.GetMObjs();
    if (!master) return;
    TStepHeading heading(exec, CreateHeading(cmp.DatabaseType), false);
    for (TDmnData* d : ObjectsOf<TDmnData>(master->Domains)) {
        if (d->RefObj || d->GetObjCreated()) continue;
        heading.Write();
        d->CreateDependDef();
        if (exec && InCmpSet(cmp.GetCompareObjects(), coDescription) && !d->Description.empty()) exec->AddDescription(d);
    }
}

void GenScriptDmnAlter(TCustomDBComparer& cmp) {
    TCustomSQLExec* exec = cmp.GetSQLExec();
    TCustomObjs* master = cmp.GetMObjs();
    if (!master) return;
    for (TDmnData* M : ObjectsOf<TDmnData>(master->Domains)) {
        auto* T = dynamic_cast<TDmnData*>(M->RefObj);
        if (!T) continue;
        if (cmp.DatabaseType == dbInterBase) DomainAlter(cmp, *M, *T).Run();
        if (cmp.DatabaseType == dbPostgreSQL) PGDomainAlter(cmp, *M, *T);
        if (exec && InCmpSet(cmp.GetCompareObjects(), coDescription) && M->Description != T->Description)
            exec->AddDescription(M);
    }
}

void GenScriptDmnDrop(TCustomDBComparer& cmp) {
    TCustomObjs* master = cmp.GetMObjs();
    TCustomObjs* target = cmp.GetTObjs();
    TCustomSQLExec* exec = cmp.GetSQLExec();
    if (!target) return;
    std::vector<TDmnData*> gone;
    for (TDmnData* d : ObjectsOf<TDmnData>(target->Domains))
        if (!d->RefObj && d->GetObjCreated()) gone.push_back(d);
    for (TDmnData* d : gone)
        for (auto& l : d->UsedBy)
            if (auto* v = dynamic_cast<TViwData*>(l->DependObj); v && master && master->Views.Find(v->ObjKeyDef()))
                v->SetReCreate(true);
    TStepHeading heading(exec, DropHeading(cmp.DatabaseType), false);
    for (TDmnData* d : gone) {
        heading.Write();
        d->DropDependDef();
    }
    for (TViwData* v : ObjectsOf<TViwData>(target->Views)) {
        if (!v->ReCreate) continue;
        v->DropDependDef();
        if (auto* m = dynamic_cast<TViwData*>(v->RefObj)) {
            m->CreateDependDef();
            v->CurrentDefinition = m->CurrentDefinition;
            m->ReCreate = false;
        }
        v->ReCreate = false;
    }
}

// ---------------------------------------------------------------- PostgreSQL conversions

std::string TCnvData::Def() const {
    return std::string("CREATE ") + (IsDefault ? "DEFAULT " : "") + "CONVERSION " + QuoteIdent(GetSchema()) + "." +
           QuoteIdent(GetObjName()) + " FOR " + QuotedStr(ForEncoding) + " TO " + QuotedStr(ToEncoding) + " FROM " +
           // a function of another schema is kept with its schema
           (FuncName.find('.') != std::string::npos ? FuncName : QuoteIdent(GetSchema()) + "." + QuoteIdent(FuncName));
}

std::string TCnvData::DropDef() const {
    return "DROP CONVERSION " + QuoteIdent(GetSchema()) + "." + QuoteIdent(GetObjName());
}

void GenScriptCnvCreate(TCustomDBComparer& cmp) { CreateMissing(cmp, &TCustomObjs::Conversions); }
void GenScriptCnvAlter(TCustomDBComparer& cmp) { RecreateChanged(cmp, &TCustomObjs::Conversions); }
void GenScriptCnvDrop(TCustomDBComparer& cmp) { DropUnpaired(cmp, &TCustomObjs::Conversions); }

}  // namespace qx::dbc
