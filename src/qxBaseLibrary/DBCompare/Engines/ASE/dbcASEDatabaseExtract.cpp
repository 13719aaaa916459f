#include "dbcASEDatabaseExtract.h"

#include <map>
#include <stdexcept>

#include "dbcMsgMngr.h"

namespace qx::dbc {

namespace {
std::string Lines(std::initializer_list<std::string> lines) {
    std::string r;
    for (const auto& l : lines) r += (r.empty() ? "" : "\r\n") + l;
    return r;
}

// A result column's name: a letter and a number.
std::string Col(char letter, int n) {
    std::string r(1, letter);
    r.append(std::to_string(n));
    return r;
}

// "c1 = index_col(o.name, i.indid, 1)," ... for every key column ASE keeps.
std::string IndexColumns() {
    std::string r;
    for (const char* fn : {"index_col", "index_colorder"})
        for (int n = 1; n <= TASEDBExtract::kMaxIndexKeys; ++n) {
            const std::string num = std::to_string(n);
            r.append(std::string(fn) == "index_colorder" ? "o" : "c").append(num).append(" = ").append(fn);
            r.append("(o.name, i.indid, ").append(num).append("),\r\n");
        }
    return r;
}

std::string FKColumns() {
    std::string r;
    for (int n = 1; n <= 16; ++n) {
        const std::string num = std::to_string(n);
        r.append("f").append(num).append(" = col_name(r.tableid, r.fokey").append(num).append("),\r\n");
    }
    for (int n = 1; n <= 16; ++n) {
        const std::string num = std::to_string(n);
        r.append("r").append(num).append(" = col_name(r.reftabid, r.refkey").append(num).append(")");
        if (n < 16) r.append(",\r\n");
    }
    return r;
}
}  // namespace

TASEDBExtract::TASEDBExtract() { DatabaseType = dbSybaseASE; }

TObjs* TASEDBExtract::GetObjs() const {
    return DBStructure ? dynamic_cast<TObjs*>(DBStructure->Objs.get()) : nullptr;
}

void TASEDBExtract::AddToLog(const std::string& text) {
    if (OnLogNextLine) OnLogNextLine(this, text);
}

std::string TASEDBExtract::UpperCaseIf(const std::string& s) const {
    TObjs* o = GetObjs();
    return o && ASEOptions(o->ServerOptions).ASECompareOptions->CaseSensitiveIdentifiers ? s : UpperCase(s);
}

// ---------------------------------------------------------------- frame

bool TASEDBExtract::StartExtract() {
    StopSeen = false;
    TObjs* o = GetObjs();
    if (!o) {
        DoErrorMessage(ClassName() + ".ExtractDatabase(): DBStructure not assigned.");
        return false;
    }
    caseSensitive_ = ASEOptions(o->ServerOptions).ASECompareOptions->CaseSensitiveIdentifiers;
    return true;
}

void TASEDBExtract::PrepareModel(TCustomObjs* objs) {
    TObjs* o = static_cast<TObjs*>(objs);
    ASEOptions(o->ServerOptions).ASECompareOptions->CaseSensitiveIdentifiers = caseSensitive_;
    if (caseSensitive_)
        for (TObjList* l : {&o->Domains, &o->Triggers, &o->Procedures, &o->Tables, &o->Indices, &o->Views, &o->Roles,
                            &o->Grants, &o->Constraints, &o->Rules, &o->Defaults})
            l->SetCaseSensitive(true);
    o->ConnectionOptions->Password.clear();  // the password stays with the connection
}

void TASEDBExtract::Connect() {
    if (!query_) throw std::runtime_error("The connection makes no queries.");
    DBCConnection->SetConnected(false);
    if (!DBCConnection->Connect()) throw std::runtime_error("Cannot connect to the database.");
}

bool TASEDBExtract::ExtractDB() {
    const TCmpObjSetType set = GetCompareObjects();
    ExtractHeader();
    struct Step {
        TCmpObjType kind;
        std::function<void()> run;
        int progress;
    };
    const std::vector<Step> steps = {
        {coDomain, [this] { ExtractRul(); ExtractDef(); ExtractTyp(); }, 2},
        {coTable, [this] { ExtractTbl(); }, 3},
        {coView, [this] { ExtractViw(); }, 4},
        {coProcedure, [this] { ExtractPrc(); }, 5},
        {coTrigger, [this] { ExtractTrg(); }, 6},
        {coIndex, [this] { ExtractKeys(0); }, 7},
        {coPrimaryKey, [this] { ExtractKeys(1); }, 8},
        {coUnique, [this] { ExtractKeys(2); }, 9},
        {coForeignKey, [this] { Extract_FK(); }, 10},
        {coCheck, [this] { ExtractChk(); }, 11},
        {coRole, [this] { ExtractRolUsr(); }, 12},
        {coGrant, [this] { ExtractGnt(); }, 13},
    };
    for (const auto& s : steps) {
        if (InCmpSet(set, s.kind)) s.run();
        DoProgressUpdate(s.progress, kProgressMax);
        if (TerminateRunning || StopSeen) {
            StopSeen = true;
            break;
        }
    }
    if (!StopSeen) {
        ExtractDependencies();
        ParseBodies();
    }
    // a stopped run still shows its progress full
    if (StopSeen) DoProgressUpdate(kProgressMax, kProgressMax);
    return !StopSeen;
}

void TASEDBExtract::Run(const std::string& sql, const std::vector<std::pair<std::string, Variant>>& params,
                        const std::function<void(TDBCQuery&)>& row) {
    auto rows = ReadQueryRows(*query_, sql, params);
    for (auto& r : rows) {
        if (TerminateRunning) {
            StopSeen = true;
            return;
        }
        TRowQuery rq(std::move(r));
        row(rq);
        ProcessMessages();
    }
}

std::string TASEDBExtract::Str(TDBCQuery& q, const char* name) {
    const TDBCField* f = q.FieldByName(name);
    return f ? f->AsString() : std::string();
}

int64_t TASEDBExtract::Int(TDBCQuery& q, const char* name) {
    const TDBCField* f = q.FieldByName(name);
    if (!f || f->IsNull()) return 0;
    return f->AsInteger();
}

void TASEDBExtract::File(std::unique_ptr<TDbObj> obj, bool byDef) {
    TObjs* o = GetObjs();
    std::string name = obj->GetObjName(), owner = obj->OwnerName;
    const std::string shown = byDef ? obj->Def() : obj->GetObjFullName();
    // keys hold no owner: of two tables of one name the database owner's is kept
    if (auto* t = dynamic_cast<TTblData*>(obj.get()); t && SameText(owner, "dbo")) {
        if (TTblData* other = o->GetTable(name); other && !SameText(other->OwnerName, "dbo")) {
            owner = other->OwnerName;
            o->Tables.Extract(other);
            o->AddObj(obj, true);
            if (ShowFullLog) AddToLog("---" + shown);
            obj.reset();
        }
    }
    if (!obj) {
        MsgManager.AddMsg("A second object of this name is not kept: " + owner + "." + name, mt_Wrn);
    } else if (o->AddObj(obj, true)) {
        if (ShowFullLog) AddToLog("---" + shown);
    } else if (!name.empty()) {
        // keys hold no owner: a second owner's object of one name is reported
        MsgManager.AddMsg("A second object of this name is not kept: " + (owner.empty() ? name : owner + "." + name),
                          mt_Wrn);
    }
}

TDbObj* TASEDBExtract::ObjByID(int id) const {
    TObjs* o = GetObjs();
    if (!o || id == 0) return nullptr;
    for (TObjList* l : {&o->Rules, &o->Defaults, &o->Domains, &o->Tables, &o->Indices, &o->Views, &o->Procedures,
                        &o->Triggers, &o->Constraints})
        for (const auto& e : *l)
            if (e.obj->ObjId == id) return e.obj.get();
    return nullptr;
}

std::string TASEDBExtract::ObjHelpText(int id) {
    std::unique_ptr<TDBCQuery> q = DBCConnection->CreateQuery();
    q->SetSQL(Lines({"Select c.id, c.colid, c.text", "from syscomments c", "where c.id = :ID", "order by c.colid"}));
    q->SetParamCheck(true);
    if (TDBCParam* p = q->ParamByName("ID")) p->Value = Variant(static_cast<int64_t>(id));
    q->Open();
    std::string text;
    for (q->First(); !q->GetEof(); q->Next()) text += Str(*q, "TEXT");
    q->Close();
    return TrimSQLText(text);
}

void TASEDBExtract::ColumnType(TFldData* f, const std::string& typeName, int length, int precision, int scale,
                               bool nullable) {
    static const std::map<std::string, TDBFieldType> types = {
        {"bigint", iftBigInt}, {"binary", iftBinary}, {"bit", iftBit}, {"char", iftChar},
        {"datetime", iftDateTime}, {"decimal", iftDecimal}, {"float", iftFloat}, {"image", iftImage},
        {"int", iftInteger}, {"money", iftMoney}, {"nchar", iftNChar}, {"ntext", iftNText},
        {"numeric", iftNumeric}, {"nvarchar", iftNVarChar}, {"real", iftReal}, {"smalldatetime", iftSmallDateTime},
        {"smallint", iftSmallInt}, {"smallmoney", iftSmallMoney}, {"sql_variant", iftSqlVariant},
        {"sysname", iftSysName}, {"text", iftText}, {"timestamp", iftTimeStamp}, {"tinyint", iftTinyInt},
        {"uniqueidentifier", iftUniqueIdent}, {"varbinary", iftVarBinary}, {"varchar", iftVarchar},
        {"date", iftDate}, {"time", iftTime}, {"bigdatetime", iftBigDateTime}, {"bigtime", iftBigTime},
        {"unichar", iftUniChar}, {"univarchar", iftUniVarChar}, {"unitext", iftUniText},
        {"usmallint", iftSmallInt}, {"uint", iftInteger}, {"ubigint", iftBigInt}};
    auto it = types.find(typeName);
    if (it != types.end()) {
        f->FieldType = it->second;
        f->Unsigned = typeName.size() > 3 && typeName[0] == 'u' && typeName.compare(0, 3, "uni") != 0;
    } else if (TObjs* o = GetObjs(); o && o->GetDomain(typeName)) {
        f->FieldType = iftDomain;
        f->DomainName = UpperCaseIf(typeName);
    } else {
        return;
    }
    switch (f->FieldType) {
        case iftVarchar: case iftChar: case iftBinary: case iftVarBinary: f->CharLength = length; break;
        case iftNChar: case iftNVarChar: case iftUniChar: case iftUniVarChar: f->CharLength = length / 2; break;
        case iftFloat: case iftNumeric: case iftDecimal:
            f->Precision = precision;
            f->Scale = scale;
            break;
        default: break;
    }
    f->Nullable = nullable;
}

// ---------------------------------------------------------------- steps

void TASEDBExtract::ExtractHeader() {
    TObjs* o = GetObjs();
    TASEDatabaseOptions& d = *ASEOptions(o->ServerOptions).DatabaseOptions;
    Run("select @@version", {}, [&](TDBCQuery& q) {
        if (const auto* f = q.GetFields(); f && !f->empty()) d.Comment = (*f)[0].AsString();
    });
    // the name is a quoted literal: a quote in it cannot end the statement
    Run("exec sp_helpdb " + QuotedStr(DBCConnection->ConnectionOptions->DatabaseName), {}, [&](TDBCQuery& q) {
        if (!d.Size.empty() || !d.Owner.empty()) return;  // the first row
        d.Size = Trim(Str(q, "DB_SIZE"));
        d.Options = Str(q, "STATUS");
        d.Owner = Str(q, "OWNER");
        d.Created = Str(q, "CREATED");
    });
    Run(Lines({"select d.crdate, d.status, d.status2, d.status3", "from master.dbo.sysdatabases d",
               "where d.dbid = db_id()"}),
        {}, [&](TDBCQuery& q) {
            struct Bit {
                int word, mask;
                TASEDBOption option;
            };
            static const Bit bits[] = {
                {1, 0x4, asedboSelectIntoBulkCopyPllSort}, {1, 0x8, asedboTruncLogOnChkpt},
                {1, 0x10, asedboNoChkptOnRecovery}, {1, 0x200, asedboDdlInTran}, {1, 0x400, asedboReadOnly},
                {1, 0x800, asedboDboUseOnly}, {1, 0x1000, asedboSingleUser}, {1, 0x2000, asedboAllowNullsByDefault},
                {2, 0x1, asedboAbortTranOnLogFull}, {2, 0x2, asedboNoFreeSpaceAcctg}, {2, 0x4, asedboAutoIdentity},
                {2, 0x8, asedboIdentityInNonUniqueIndex}, {2, 0x40, asedboUniqueAutoIdentityIndex},
                {2, 0x800, asedboDisableAliasAccess}, {3, 0x400, asedboAsyncLogService}};
            const int64_t words[] = {0, Int(q, "STATUS"), Int(q, "STATUS2"), Int(q, "STATUS3")};
            d.DBOptions = 0;
            for (const auto& b : bits)
                if (words[b.word] & b.mask) d.DBOptions |= static_cast<TASEDBOptions>(1u << b.option);
        });
}

void TASEDBExtract::ExtractRul() {
    TObjs* o = GetObjs();
    AddToLog("Extracting rules...");
    Run(Lines({"select o.id, o.name", "from dbo.sysobjects o", "left join sysconstraints c on c.constrid = o.id",
               "where o.type = 'R ' and c.constrid is null"}),
        {}, [&](TDBCQuery& q) {
            auto r = std::make_unique<TRulData>(o);
            r->ObjId = static_cast<int>(Int(q, "ID"));
            r->SetObjName(Str(q, "NAME"));
            r->Source = ObjHelpText(r->ObjId);
            File(std::move(r));
        });
}

void TASEDBExtract::ExtractDef() {
    TObjs* o = GetObjs();
    AddToLog("Extracting defaults...");
    Run(Lines({"select o.id, o.name", "from sysobjects o", "where (o.type = 'D')",
               "and o.id not in (select c.constrid from sysconstraints c)",
               "and o.name not like ('%' || Convert(varchar(20), o.id))"}),
        {}, [&](TDBCQuery& q) {
            auto r = std::make_unique<TDefData>(o);
            r->ObjId = static_cast<int>(Int(q, "ID"));
            r->SetObjName(Str(q, "NAME"));
            r->Source = ObjHelpText(r->ObjId);
            r->Body = r->Source;
            File(std::move(r));
        });
}

void TASEDBExtract::ExtractTyp() {
    TObjs* o = GetObjs();
    AddToLog("Extracting user datatypes...");
    Run(Lines({"select u.name, t.name type_name,", "u.length, u.prec, u.scale, u.allownulls nullable",
               "from dbo.systypes u, dbo.systypes t", "where t.type = u.type and u.usertype > 100 and t.usertype < 100 and",
               "t.variable = u.variable and", "t.name not in ('sysname', 'intn', 'nvarchar', 'nchar')", "order by u.name"}),
        {}, [&](TDBCQuery& q) {
            auto d = std::make_unique<TDmnData>(o);
            d->SetObjName(Str(q, "NAME"));
            TFldData* f = d->TypeField.get();
            const std::string type = Str(q, "TYPE_NAME");
            ColumnType(f, type, static_cast<int>(Int(q, "LENGTH")), static_cast<int>(Int(q, "PREC")),
                       static_cast<int>(Int(q, "SCALE")), Int(q, "NULLABLE") != 0);
            d->TypeText = UpperCase(type);
            if (f->CharLength > 0) d->TypeText.append("(").append(std::to_string(f->CharLength)).append(")");
            if ((f->FieldType == iftNumeric || f->FieldType == iftDecimal) && f->Precision != 0)
                d->TypeText.append("(").append(std::to_string(f->Precision)).append(",").append(
                    std::to_string(f->Scale)).append(")");
            File(std::move(d));
        });
}

void TASEDBExtract::ExtractTbl() {
    TObjs* o = GetObjs();
    AddToLog("Extracting tables...");
    Run(Lines({"Select o.id, o.name, u.name uname", "from dbo.sysobjects o, dbo.sysusers u",
               "where o.type = 'U ' and u.uid = o.uid", "order by o.name, u.name"}),
        {}, [&](TDBCQuery& tq) {
            if (StopSeen) return;
            auto t = std::make_unique<TTblData>(o);
            t->SetObjName(Str(tq, "NAME"));
            t->OwnerName = Str(tq, "UNAME");
            t->ObjId = static_cast<int>(Int(tq, "ID"));
            TTblData* table = t.get();
            // the default's text is read by its id: it may span several syscomments rows
            Run(Lines({"select c.colid, c.name COLUMN_NAME, t.name TYPE_NAME, Nulls = convert(int, (c.status & 8)),",
                       "c.length, c.cdefault,", "c.status, t.prec, t.scale,", "c.prec cprec, c.scale cscale",
                       "from syscolumns c", "left join systypes t on t.usertype=c.usertype", "where c.id = :ID",
                       "order by c.colid"}),
                {{"ID", Variant(static_cast<int64_t>(table->ObjId))}}, [&](TDBCQuery& q) {
                    TFldData* f = table->AddField(Str(q, "COLUMN_NAME"));
                    if (!f) return;
                    f->TableName = table->GetObjName();
                    f->OwnerObj = table;
                    ColumnType(f, Str(q, "TYPE_NAME"), static_cast<int>(Int(q, "LENGTH")),
                               static_cast<int>(Int(q, "CPREC")), static_cast<int>(Int(q, "CSCALE")),
                               Int(q, "NULLS") != 0);
                    if (const int def = static_cast<int>(Int(q, "CDEFAULT")); def != 0) {
                        std::string text = Trim(ObjHelpText(def));
                        if (UpperCase(text).rfind("DEFAULT", 0) == 0) text = Trim(text.substr(7));
                        f->DefaultValue = text;
                    }
                    f->Identity = (Int(q, "STATUS") & 0x80) != 0;
                });
            File(std::move(t));
        });
}

void TASEDBExtract::ExtractViw() {
    TObjs* o = GetObjs();
    AddToLog("Extracting views...");
    Run(Lines({"Select o.id, o.name", "from sysobjects o", "where o.type = 'V '", "order by o.name"}), {},
        [&](TDBCQuery& q) {
            auto v = std::make_unique<TViwData>(o);
            v->ObjId = static_cast<int>(Int(q, "ID"));
            v->SetObjName(Str(q, "NAME"));
            v->Source = ObjHelpText(v->ObjId);
            File(std::move(v));
        });
}

void TASEDBExtract::ExtractPrc() {
    TObjs* o = GetObjs();
    AddToLog("Extracting procedures...");
    Run(Lines({"Select o.id, o.name, o.type", "from sysobjects o", "where o.type in ('P ','FN')", "order by o.name"}),
        {}, [&](TDBCQuery& q) {
            auto p = std::make_unique<TPrcData>(o);
            p->ObjId = static_cast<int>(Int(q, "ID"));
            p->SetObjName(Str(q, "NAME"));
            p->IsFunction = Str(q, "TYPE") == "FN";
            p->Source = ObjHelpText(p->ObjId);
            File(std::move(p));
        });
}

void TASEDBExtract::ExtractTrg() {
    TObjs* o = GetObjs();
    AddToLog("Extracting triggers...");
    Run(Lines({"select o.id, o.name TRG_NAME, u.name USR_NAME", "from dbo.sysobjects o, dbo.sysusers u",
               "where o.type = 'TR' and u.uid = o.uid", "order by o.name"}),
        {}, [&](TDBCQuery& q) {
            auto t = std::make_unique<TTrgData>(o);
            t->ObjId = static_cast<int>(Int(q, "ID"));
            t->SetObjName(Str(q, "TRG_NAME"));
            t->OwnerName = Str(q, "USR_NAME");
            t->Source = ObjHelpText(t->ObjId);
            File(std::move(t));
        });
}

void TASEDBExtract::ExtractKeys(int kind) {
    TObjs* o = GetObjs();
    static const char* const logs[] = {"Extracting indexes...", "Extracting primary keys...",
                                       "Extracting unique constraints..."};
    AddToLog(logs[kind]);
    const std::string filter =
        kind == 0 ? "where i.indid > 0 and i.indid < 255 and ((i.status2 & 0x03) = 0)"
        : kind == 1 ? "where i.indid > 0 and i.indid < 255\r\nand (i.status2 & 0x2 = 0x02) and i.status & 2048 = 2048"
                    : "where i.indid > 0 and i.indid < 255\r\nand (i.status2 & 0x2 = 0x02) and i.status & 2048 = 0";
    Run("select i.name idx_name, o.name tbl_name, i.status2, i.keys1,\r\n" + IndexColumns() +
            "i.indid, i.status\r\n from dbo.sysindexes i\r\njoin dbo.sysobjects o on o.id = i.id and (o.type = 'U ')\r\n" +
            filter,
        {}, [&](TDBCQuery& q) {
            TStrings names;
            std::vector<bool> desc;
            for (int n = 1; n <= kMaxIndexKeys; ++n) {
                const std::string c = Str(q, Col('C', n).c_str());
                if (c.empty()) continue;
                names.push_back(UpperCaseIf(c));
                desc.push_back(Str(q, Col('O', n).c_str()) == "DESC");
            }
            const bool clustered = Int(q, "INDID") == 1;
            if (kind == 0) {
                auto i = std::make_unique<TIdxData>(o);
                i->SetObjName(Str(q, "IDX_NAME"));
                i->TableName = Str(q, "TBL_NAME");
                i->Clustered = clustered;
                i->Unique = (Int(q, "STATUS") & 0x2) != 0;
                for (size_t n = 0; n < names.size(); ++n) {
                    i->Fields.push_back(names[n]);
                    auto f = std::make_unique<TFldData>(o);
                    f->SetObjName(names[n]);
                    if (desc[n]) f->SortOrder = 2;
                    i->FieldObjs.push_back(std::move(f));
                }
                File(std::move(i));
                return;
            }
            auto c = std::make_unique<TCtrData>(o);
            c->SetCtType(kind == 1 ? ctPKey : ctUnique);
            c->SetObjName(Str(q, "IDX_NAME"));
            c->SetTblName(Str(q, "TBL_NAME"));
            c->Clustered = clustered;
            c->Fields = names;
            c->CheckSysName();
            File(std::move(c), true);
        });
}

void TASEDBExtract::Extract_FK() {
    TObjs* o = GetObjs();
    AddToLog("Extracting foreign keys...");
    Run("select id = r.constrid, r.indexid, fkname = o1.name,\r\ntblname = t1.name, reftblname = t2.name,\r\n" +
            FKColumns() + "\r\n" +
            Lines({"from sysreferences r", "join sysobjects o1 on o1.id = r.constrid",
                   "join sysobjects t1 on t1.id = r.tableid and t1.type = 'U ' ",
                   "join sysobjects t2 on t2.id = r.reftabid"}),
        {}, [&](TDBCQuery& q) {
            auto c = std::make_unique<TCtrData>(o);
            c->ObjId = static_cast<int>(Int(q, "ID"));
            c->SetCtType(ctFKey);
            c->SetObjName(Str(q, "FKNAME"));
            c->SetTblName(Str(q, "TBLNAME"));
            c->SetRefTblName(Str(q, "REFTBLNAME"));
            for (int n = 1; n <= 16; ++n) {
                const std::string f = Str(q, Col('F', n).c_str());
                const std::string r = Str(q, Col('R', n).c_str());
                if (!f.empty()) c->Fields.push_back(f);
                if (!r.empty()) c->RefFields.push_back(r);
            }
            c->CheckSysName();
            File(std::move(c), true);
        });
}

void TASEDBExtract::ExtractChk() {
    TObjs* o = GetObjs();
    AddToLog("Extracting check constraints...");
    // the text is read by id: one constraint even when it spans several syscomments rows
    Run(Lines({"select o.id, cname = o.name, tname = t.name", "from sysobjects o",
               "join sysconstraints c on c.constrid = o.id", "join sysobjects t on t.id = c.tableid",
               "where o.type = 'R ' and t.type = 'U ' and ((c.status & 0x80) <> 0)"}),
        {}, [&](TDBCQuery& q) {
            auto c = std::make_unique<TCtrData>(o);
            c->ObjId = static_cast<int>(Int(q, "ID"));
            c->SetCtType(ctCheck);
            c->SetObjName(Str(q, "CNAME"));
            c->SetTblName(Str(q, "TNAME"));
            c->Source = ObjHelpText(c->ObjId);
            // "[CONSTRAINT name] CHECK (expression)": the expression is the body
            const std::string up = UpperCase(c->Source);
            for (size_t at = up.find("CHECK"); at != std::string::npos; at = up.find("CHECK", at + 5)) {
                const char before = at ? up[at - 1] : ' ';
                const char after = at + 5 < up.size() ? up[at + 5] : ' ';
                if ((before == ' ' || before == '\n' || before == '\t') &&
                    (after == ' ' || after == '(' || after == '\r' || after == '\n' || after == '\t')) {
                    c->Body = Trim(c->Source.substr(at + 5));
                    break;
                }
            }
            c->CheckSysName();
            File(std::move(c), true);
        });
}

void TASEDBExtract::ExtractRolUsr() {
    TObjs* o = GetObjs();
    AddToLog("Extracting roles...");
    // role passwords are not read: nothing here uses them
    Run(Lines({"select u.name, r.id srid, u.suid", "from sysusers u", "join sysroles r on r.lrid = u.uid",
               "join master.dbo.syssrvroles sr on sr.srid = r.id", "where sr.srid >= 32 and u.uid = u.gid", "union",
               "select r.name, lr.srid, lr.suid", "from master.dbo.sysloginroles lr",
               "join master.dbo.syssrvroles r on r.srid = lr.srid", "join master.dbo.syslogins l on l.suid = lr.suid",
               "join sysusers u on u.suid = lr.suid", "where lr.srid >= 32"}),
        {}, [&](TDBCQuery& q) {
            if (o->GetRole(Str(q, "NAME"))) return;  // one row for every login that holds it
            auto r = std::make_unique<TRolData>(o);
            r->UserType = usrRol;
            r->SetObjName(Str(q, "NAME"));
            File(std::move(r));
        });
    AddToLog("Extracting logins/users...");
    Run(Lines({"SELECT sl.name lname, su.name uname, sg.name gname", "FROM sysusers su, sysusers sg, master.dbo.syslogins sl",
               "WHERE su.uid  <= 16383 AND su.uid   > 1", "AND su.suid *= sl.suid AND su.gid  *= sg.uid"}),
        {}, [&](TDBCQuery& q) {
            const std::string login = Str(q, "LNAME");
            if (!o->GetLogin(login)) {
                auto l = std::make_unique<TRolData>(o);
                l->UserType = usrLgn;
                l->SetObjName(login);
                File(std::move(l));
            }
            auto u = std::make_unique<TRolData>(o);
            u->UserType = usrUsr;
            u->SetObjName(Str(q, "UNAME"));
            u->RoleOwner = Str(q, "GNAME");
            u->LoginName = login;
            File(std::move(u));
        });
}

void TASEDBExtract::ExtractGnt() {
    TObjs* o = GetObjs();
    AddToLog("Extracting privileges...");
    auto add = [&](std::unique_ptr<TDbObj> g) {
        if (ShowFullLog) AddToLog("---" + g->Def());
        o->AddGrant(g);
    };
    Run(Lines({"select lr.srid, lr.suid, r.name rname, l.name lname, u.name uname", "from master.dbo.sysloginroles lr",
               "join master.dbo.syssrvroles r on r.srid = lr.srid", "join master.dbo.syslogins l on l.suid = lr.suid",
               "join sysusers u on u.suid = lr.suid", "where lr.srid >= 32"}),
        {}, [&](TDBCQuery& q) {
            auto g = std::make_unique<TGntData>(o);
            g->Grantee = Str(q, "UNAME");
            g->GranteeType = 8;
            g->GrantObjName = Str(q, "RNAME");
            g->GrantObjType = 13;
            add(std::move(g));
        });
    static const std::map<int, TGrantPrivilege> actions = {
        {151, gntReferences}, {193, gntSelect}, {195, gntInsert}, {196, gntDelete}, {197, gntUpdate},
        {198, gntCreateTable}, {203, gntCreateDatabase}, {207, gntCreateView}, {222, gntCreateProcedure},
        {224, gntExecute}, {228, gntDumpDatabase}, {233, gntCreateDefault}, {235, gntDumpTransaction},
        {236, gntCreateRule}, {282, gntDeleteStatistics}, {320, gntTruncateTable}, {326, gntUpdateStatistics}};
    // protecttype 0 grant with grant option, 1 grant, 2 revoke; columns is a bit map (bit n: colid n)
    auto privilege = [&](TDBCQuery& q, int granteeType) {
        const int action = static_cast<int>(Int(q, "ACTION"));
        const int64_t protect = Int(q, "PROTECTTYPE");
        const std::string what = std::to_string(action) + " on " + Str(q, "ONAME") + " to " + Str(q, "UNAME");
        if (protect == 2) {
            MsgManager.AddMsg("REVOKE " + what + " is not kept.", mt_Wrn);
            return;
        }
        auto it = actions.find(action);
        if (it == actions.end()) {
            MsgManager.AddMsg("Unknown privilege " + what + " is not kept.", mt_Wrn);
            return;
        }
        auto g = std::make_unique<TGntData>(o);
        g->Grantee = Str(q, "UNAME");
        g->GranteeType = granteeType;
        g->GrantObjName = Str(q, "ONAME");
        const std::string t = Str(q, "OTYPE");
        g->GrantObjType = t == "P " ? 5 : t == "U " ? 0 : t == "V " ? 1 : t == "TR" ? 2 : -1;
        g->GrantOption = protect == 0;
        g->Privileges = GntBit(it->second);
        const std::string col = Str(q, "COLNAME");
        if (!col.empty()) g->Columns.push_back(UpperCaseIf(col));
        add(std::move(g));
    };
    // one row per column of a column grant: the bit map is matched against syscolumns
    const std::string columns =
        "left join syscolumns sc on sc.id = p.id and p.columns is not null and p.columns <> 0x01 and "
        "convert(int, substring(p.columns, sc.colid / 8 + 1, 1)) & power(2, sc.colid % 8) <> 0";
    Run(Lines({"select p.id, p.uid, u.gid, r.id srid, p.action, p.protecttype, p.grantor,",
               "u.name uname, o.name oname, o.type otype, sc.name colname", "from sysprotects p",
               "join sysusers u on u.uid = p.uid", "join sysroles r on r.lrid = u.uid and r.id >= 32",
               "left join sysobjects o on o.id = p.id", columns, "where u.uid = u.gid"}),
        {}, [&](TDBCQuery& q) { privilege(q, 13); });
    Run(Lines({"select p.id, p.uid, u.suid, u.name uname, p.action, p.protecttype,",
               "p.grantor, o.name oname, o.type otype, sc.name colname", "from dbo.sysprotects p",
               "join dbo.sysusers u on u.uid = p.uid", "join master.dbo.syslogins sl on sl.suid = u.suid",
               "left join dbo.sysobjects o on o.id = p.id", columns, "where u.uid > 1 and u.uid <= 16383"}),
        {}, [&](TDBCQuery& q) { privilege(q, 8); });
    o->SortGrants();
}

void TASEDBExtract::ExtractDependencies() {
    TObjs* o = GetObjs();
    AddToLog("Extracting dependencies...");
    Run(Lines({"select d.id, d.depid, o1.type, o2.type, o1.name o1name, o2.name o2name", "from sysdepends d",
               "join sysobjects o1 on o1.id = d.id and o1.type in('U ', 'V ','TR', 'P ')",
               "join sysobjects o2 on o2.id = d.depid and o2.type in('U ', 'V ','TR', 'P ')"}),
        {}, [&](TDBCQuery& q) {
            TDbObj* a = ObjByID(static_cast<int>(Int(q, "ID")));
            TDbObj* b = ObjByID(static_cast<int>(Int(q, "DEPID")));
            if (!a || !b) return;
            for (const auto& d : a->DependsOn)
                if (d->DependObj == b) return;
            o->LinkDepend(a, b, {}, 0, 0);
        });
}

void TASEDBExtract::ParseBodies() {
    TObjs* o = GetObjs();
    AddToLog("Parsing bodies...");
    TASEParser p(o);
    p.OnErrorMessage = OnErrorMessage;
    for (TObjList* l : {&o->Rules, &o->Defaults, &o->Indices})
        for (const auto& e : *l) {
            p.ParseObjText(e.obj.get());
            ProcessMessages();
        }
    std::vector<TDbObj*> ctrs;
    for (const auto& e : o->Constraints) ctrs.push_back(e.obj.get());
    for (TDbObj* c : ctrs) p.ParseObjText(c);
    o->Constraints.Rekey([](const TDbObj& x) { return x.ObjKeyDef(); });
    for (TObjList* l : {&o->Views, &o->Procedures, &o->Triggers})
        for (const auto& e : *l) {
            p.ParseObjText(e.obj.get());
            ProcessMessages();
        }
    AddToLog("Linking dependencies...");
    p.Link_Depend();
    for (const auto& m : p.MsgManager.Messages()) MsgManager.AddMsg(m.MsgText, m.MsgType);
}

}  // namespace qx::dbc
