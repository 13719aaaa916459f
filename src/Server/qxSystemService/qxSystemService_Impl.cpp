// The service class and registration; settings, rights, ids, named queries,
// printing support, the system log and notices.
#include "qxSystemService_Impl.h"

#include <cmath>
#include <cstdio>

#include "qxBillCodeManager.h"
#include "qxDateTime.h"
#include "qxFbError.h"
#include "qxFbStatement.h"
#include "qxFormat.h"
#include "qxLibrary_Invk.h"
#include "qxMessageTypes.h"
#include "qxServerLocks.h"
#include "qxServerMessageBroker.h"
#include "qxServerServices.h"
#include "qxServerUtils.h"
#include "qxSessionObjects.h"
#include "qxText.h"
#include "qxUtils.h"
#include "qxXml.h"

namespace qx {

namespace {

constexpr int64_t kAdministratorId = 0;
const char* const kAdminOnly = "只有系统管理员才能执行此操作！";

// The datasets that hold users' rights.
bool IsRightsDataset(const std::string& name) {
    for (const char* n : {"PERMIT", "PERMIT_SHOP", "PERMIT_STOREHOUSE", "USERPERMIT", "PRICEPERMIT", "DISCPERMIT"})
        if (text::SameText(name, n)) return true;
    return false;
}

void CheckLength(const std::string& value, size_t max, const std::string& what) {
    if (text::GbkLength(value) > max) throw Exception(what + "太长（最多" + std::to_string(max) + "个字节）！");
}

std::string BadSetting(const std::string& name, const std::string& value) {
    return "账套设置“" + name + "”的值“" + value + "”不正确！";
}

// A setting's value from the document as it is stored; throws for a value
// that does not fit the setting's kind.
std::string StoredValue(const PropInfo& p, const std::string& raw) {
    const std::string v = text::Trim(raw);
    switch (p.kind) {
        case PropKind::Integer:
        case PropKind::Int64:
        case PropKind::Enum: {
            if (v.empty()) return "0";
            try {
                return std::to_string(StrToInt64(v));
            } catch (const std::exception&) {
                throw Exception(BadSetting(p.name, raw));
            }
        }
        case PropKind::Boolean:
            if (text::SameText(v, "True") || v == "1") return "1";
            if (text::SameText(v, "False") || v == "0" || v.empty()) return "0";
            throw Exception(BadSetting(p.name, raw));
        case PropKind::DateTime: {
            if (v.empty()) return "0";
            if (auto n = TryStrToFloat(v)) return *n == 0 ? "0" : ConfigDateText(*n);
            try {
                return ConfigDateText(TqxUtils::DateTimeToFBDouble(qxStrToDate(v)));
            } catch (const std::exception&) {
                throw Exception(BadSetting(p.name, raw));
            }
        }
        case PropKind::Double:
        case PropKind::Currency: {
            if (v.empty()) return "0";
            auto n = TryStrToFloat(v);
            if (!n || !std::isfinite(*n)) throw Exception(BadSetting(p.name, raw));
            return FloatToStr(*n);
        }
        default:
            CheckLength(raw, 100, "账套设置“" + p.name + "”的值");
            return raw;
    }
}

}  // namespace

std::string ConfigDateText(double encoded) {
    const double n = encoded * 1e6;
    const double r = std::nearbyint(n);
    const double units = std::fabs(n - r) < 1e-3 ? r : std::ceil(n);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.6f", units / 1e6);
    return buf;
}

std::string ConfigFloatText(double value) { return FloatToStrF(value, TFloatFormat::ffGeneral, 6, 0); }

TqxSystemService::TqxSystemService() : TqxSuperService("TqxSystemService") {}

std::atomic<int64_t> TqxSystemService::MaxPrintStyleSize{5120 * 1024};

void TqxSystemService::DoBeforeProcessDeltaList(std::vector<data::Delta>& deltas) {
    const int64_t limit = MaxPrintStyleSize.load();
    for (const auto& d : deltas) {
        if (!text::SameText(d.name, "PRINTSTYLES")) continue;
        const int f = d.IndexOf("STYLE");
        if (f < 0) continue;
        for (const auto& c : d.changes)
            if (static_cast<size_t>(f) < c.newValues.size())
                if (auto* b = c.newValues[static_cast<size_t>(f)].Get<Bytes>(); b && static_cast<int64_t>(b->size()) > limit)
                    throw Exception("报表格式文件过大，不能保存！报表格式最大" + std::to_string(limit / 1024) + "KB。");
    }
    TqxSuperService::DoBeforeProcessDeltaList(deltas);
}

bool TqxSystemService::CanUpdateDataset(const data::DatasetDef& dataset) const {
    // The users' rights are edited by the administrator only.
    return text::SameText(dataset.targetTable, "PRINTSTYLES") ||
           (IsAdministrator() && IsRightsDataset(dataset.targetTable));
}

std::unique_ptr<remoting::Binary> TqxSystemService::UpdateData(const remoting::Binary* aDelta) {
    // The users' rights: the administrator's work, said in those words to anybody else.
    if (aDelta && !aDelta->data.empty() && !IsAdministrator())
        for (const auto& name : data::DataStreamReader(aDelta->data).DeltaNames())
            if (IsRightsDataset(name)) throw Exception(kAdminOnly);
    auto answer = TqxSuperService::UpdateData(aDelta);
    if (aDelta && !aDelta->data.empty())
        for (const auto& name : data::DataStreamReader(aDelta->data).DeltaNames())
            if (IsRightsDataset(name)) RightsChanged();
    return answer;
}

std::unique_ptr<remoting::Binary> TqxSystemService::GetData(const services::StringArray* aTableNameArray,
                                                            const services::TableRequestInfoArray* aTableRequestInfoArray) {
    if (aTableNameArray)
        for (int i = 0; i < aTableNameArray->Count(); ++i) {
            const std::string name = text::Trim(aTableNameArray->GetItems(i));
            // Opening these runs the year-end or the reset: only their operations may.
            if (text::SameText(name, "P_YEARBALANCE") || text::SameText(name, "P_PROFILERESET"))
                throw Exception("不支持的操作：GetData(" + name + ")");
            if (!IsAdministrator() && IsRightsDataset(name)) throw Exception(kAdminOnly);
        }
    return TqxSuperService::GetData(aTableNameArray, aTableRequestInfoArray);
}

bool TqxSystemService::IsAdministrator() const { return SessionObject && SessionObject->UserId == kAdministratorId; }

void TqxSystemService::RequireAdministrator() const {
    if (!IsAdministrator()) throw Exception(kAdminOnly);
}

void TqxSystemService::RequireAlone(const std::string& message) {
    if (SessionObjectList().GetSessionCount(ConnectionName()) > 1) throw Exception(message);
}

std::string TqxSystemService::Sender() { return Context().ClientId().ToString(); }

int64_t TqxSystemService::SessionShop() { return SessionObject ? SessionObject->GetShopId() : 2; }

std::unique_ptr<remoting::Binary> TqxSystemService::Stream(const std::vector<data::Dataset*>& datasets) {
    return std::make_unique<remoting::Binary>(WriteDataSets(datasets));
}

void TqxSystemService::Guarded(const std::function<void(fb::Transaction&)>& work) {
    try {
        InTransaction(work);
    } catch (const fb::FbError& e) {
        throw Exception(e.UserMessage());
    }
}

// ---- SQL ----

::qx::Variant TqxSystemService::GetDataSet(const std::string& ASQLString) {
    const TqxNamedQuery q = ParseNamedQuery(ASQLString);
    data::Dataset ds(*q.def);
    for (size_t i = 0; i < q.values.size(); ++i) ds.SetParam(NamedQueryParam(i + 1), q.values[i]);
    if (ds.HasParam("USERID")) ds.SetParam("USERID", Variant(SessionObject->UserId));
    if (ds.HasParam("SHOPID")) ds.SetParam("SHOPID", Variant(SessionObject->GetShopId()));
    return Variant(WriteDataSets({&ds}));
}

void TqxSystemService::ExecuteSQL(const std::string&) { throw Exception("不支持的操作：ExecuteSQL"); }

void TqxSystemService::ExecuteSQLWithTransaction(const std::string&) {
    throw Exception("不支持的操作：ExecuteSQLWithTransaction");
}

// ---- ids, time, state ----

int64_t TqxSystemService::GetId() { return TqxSuperService::GetId(1); }

int64_t TqxSystemService::GetStepId(int32_t AStep) {
    // A count below one would hand out ids already given.
    if (AStep < 1) throw Exception("申请的编号数量无效：" + std::to_string(AStep));
    return TqxSuperService::GetId(AStep);
}

TDateTime TqxSystemService::GetServerTime() { return Now(); }

bool TqxSystemService::IsPostingBill() { return ServerLocks().GetLockStatus(sltPostBill); }

std::unique_ptr<services::qxQueryParamList> TqxSystemService::GetQueryParamObject(int32_t AParamCount) {
    if (AParamCount < 0 || AParamCount > 1000) throw Exception("查询参数的个数无效：" + std::to_string(AParamCount));
    auto list = std::make_unique<services::qxQueryParamList>();
    for (int32_t i = 0; i < AParamCount; ++i) list->Add();
    return list;
}

// ---- settings ----

std::string TqxSystemService::LoadDBConfig(int64_t AShopId) {
    auto ds = NewDataSet("SYSCONFIG");
    ds->Where().Add("SHOPID", data::Condition::pcEqual, Variant(AShopId));
    ds->Where().Add("CONFIGTYPE", data::Condition::pcEqual, Variant(0));
    auto rows = CreateCDS(*ds);
    const services::DBConfig catalogue;
    const PropTable& props = catalogue.Properties();
    pugi::xml_document doc;
    pugi::xml_node root = doc.append_child("Root");
    std::vector<std::pair<std::string, std::string>> converted;
    for (int i = 0; i < rows->RecordCount(); ++i) {
        rows->MoveTo(i);
        const PropInfo* p = props.Find(text::Trim(rows->Value("NAME_").AsStringDef("")));
        if (!p) continue;
        const std::string cur = rows->Value("CURVALUE").AsStringDef("");
        const std::string v = text::Trim(cur);
        std::string out;
        switch (p->kind) {
            case PropKind::Integer:
            case PropKind::Int64:
            case PropKind::Enum: {
                int64_t n = 0;
                try {
                    n = StrToInt64(v);
                } catch (const std::exception&) {
                }
                out = std::to_string(n);
                break;
            }
            case PropKind::Boolean: out = v == "1" ? "True" : "False"; break;
            case PropKind::DateTime: {
                if (auto n = TryStrToFloat(v)) {
                    out = *n == 0 ? std::string() : ConfigDateText(*n);
                } else if (auto d = TryStrToDateTime(v); d && std::floor(d->value) != EncodeDate(1900, 1, 1).value) {
                    // A date stored as text: answered and stored back as the encoded number.
                    out = ConfigDateText(TqxUtils::DateTimeToFBDouble(*d));
                    converted.emplace_back(p->name, out);
                }
                break;
            }
            case PropKind::Double:
            case PropKind::Currency: out = ConfigFloatText(TryStrToFloat(v).value_or(0)); break;
            default: out = cur; break;
        }
        root.append_child(p->name.c_str()).text().set(out.c_str());
    }
    // Only the converted dates are stored back: the document's other numbers are rounded.
    if (!converted.empty()) StoreConfig(AShopId, converted);
    return xml::ForWire(xml::Save(doc));
}

void TqxSystemService::SaveDBConfig(int64_t AShopId, const std::string& AValues) {
    RequireAdministrator();
    StoreConfig(AShopId, AValues);
}

void TqxSystemService::StoreConfig(int64_t shopId, const std::string& document) {
    pugi::xml_document doc;
    try {
        xml::Load(doc, document);
    } catch (const xml::EXmlError& e) {
        throw Exception(std::string("账套设置的格式不正确：") + e.what());
    }
    const services::DBConfig catalogue;
    const PropTable& props = catalogue.Properties();
    std::vector<std::pair<std::string, std::string>> values;
    for (const auto& el : xml::Elements(doc.document_element()))
        if (const PropInfo* p = props.Find(el.name())) values.emplace_back(p->name, StoredValue(*p, xml::TextOf(el)));
    StoreConfig(shopId, values);
}

void TqxSystemService::StoreConfig(int64_t shopId, const std::vector<std::pair<std::string, std::string>>& values) {
    const data::CommandDef& save = SystemServiceSchema().Command("P_SAVEDBCONFIG");
    Guarded([&](fb::Transaction& tr) {
        for (const auto& [name, value] : values) {
            data::Command c(save);
            c.SetParam("ASHOPID", Variant(shopId));
            c.SetParam("AKEYNAME", Variant(name));
            c.SetParam("AVALUE", Variant(value));
            c.Execute(tr);
        }
    });
    RefreshBillCodeGenerators(GetBillCodeManager(ConnectionName(), shopId));
    MessageBroker().BroadcastMessageByType(Sender(), mtSysConfigChanged);
}

// ---- rights ----

std::unique_ptr<remoting::Binary> TqxSystemService::GetPermit(int64_t AUserId, const services::StringArray*) {
    if (!IsAdministrator() && AUserId != SessionObject->UserId)
        throw Exception("只有系统管理员才能查看其他用户的权限！");
    auto permit = NewDataSet("PERMIT");
    permit->Where().Add("USER_ID", data::Condition::pcEqual, Variant(AUserId));
    auto shops = NewDataSet("PERMIT_SHOP");
    shops->Where().Add("USER_ID", data::Condition::pcEqual, Variant(AUserId));
    auto stores = NewDataSet("PERMIT_STOREHOUSE");
    stores->Where().Add("USER_ID", data::Condition::pcEqual, Variant(AUserId));
    auto named = NewDataSet("USERPERMIT");
    named->Where().Add("USERID", data::Condition::pcEqual, Variant(AUserId));
    auto all = NewDataSet("STOREHOUSE");
    return Stream({permit.get(), shops.get(), stores.get(), named.get(), all.get()});
}

void TqxSystemService::SetUserPermit(int64_t AUserId, const std::string& APermitName, const ::qx::Variant& AValue) {
    RequireAdministrator();
    const std::string value = AValue.IsEmptyOrNull() ? std::string() : AValue.AsString();
    CheckLength(APermitName, 100, "权限名称");
    CheckLength(value, 510, "权限值");
    Guarded([&](fb::Transaction& tr) {
        data::Command c(SystemServiceSchema().Command("P_SET_USERPERMIT"));
        c.SetParam("AUSERID", Variant(AUserId));
        c.SetParam("APERMITNAME", Variant(APermitName));
        c.SetParam("APERMITVALUE", Variant(value));
        c.Execute(tr);
    });
    RightsChanged();
}

// ---- bill types ----

std::unique_ptr<remoting::Binary> TqxSystemService::GetBillTypeData(int64_t AShopId) {
    auto ds = NewDataSet("BILLTYPE");
    ds->Where().Add("SHOP_ID", data::Condition::pcEqual, Variant(AShopId));
    // The two retail bill types are left out.
    ds->Where().Add("ID_", data::Condition::pcDifferent, Variant(int64_t{1670}));
    ds->Where().Add("ID_", data::Condition::pcDifferent, Variant(int64_t{1671}));
    return Stream({ds.get()});
}

// ---- printing ----

std::unique_ptr<remoting::Binary> TqxSystemService::GetStyles(int64_t AObjectId) {
    auto ds = NewDataSet("PRINTSTYLES");
    ds->Where().Add("OWNER", data::Condition::pcEqual, Variant(AObjectId));
    return Stream({ds.get()});
}

std::unique_ptr<remoting::Binary> TqxSystemService::GetStyle(int64_t AStyleId) {
    auto ds = NewDataSet("PRINTSTYLES");
    ds->Where().Add("ID_", data::Condition::pcEqual, Variant(AStyleId));
    return Stream({ds.get()});
}

std::unique_ptr<remoting::Binary> TqxSystemService::GetReportAliasesDataSet(const std::string& ATableName) {
    auto ds = NewDataSet("REPORT_ALIASES");
    ds->Where().Add("TABLENAME", data::Condition::pcEqual, Variant(ATableName));
    return Stream({ds.get()});
}

std::unique_ptr<remoting::Binary> TqxSystemService::GetBaseInfoPrintAliases(const std::string& ATableName) {
    auto ds = NewDataSet("REPORT_ALIASES");
    ds->Where().Add("TABLENAME", data::Condition::pcEqual, Variant(text::UpperAscii(ATableName)));
    return Stream({ds.get()});
}

std::unique_ptr<remoting::Binary> TqxSystemService::GetBillPrintAliases(int64_t AActionId,
                                                                        const services::StringArray*) {
    // REPORT_ALIASES under the four logical names the bill printer reads.
    static const std::vector<data::DatasetDef> defs = [] {
        std::vector<data::DatasetDef> d;
        for (const char* name : {"BillAliases", "DetailAliases", "PartnerAliases", "ExtraAliases"}) {
            d.push_back(SystemServiceSchema().Dataset("REPORT_ALIASES"));
            d.back().name = name;
        }
        return d;
    }();
    data::Dataset bill(defs[0]), detail(defs[1]), partner(defs[2]), extra(defs[3]);
    bill.Where().Add("ACTION_ID", data::Condition::pcEqual, Variant(AActionId));
    bill.Where().Add("TABLENAME", data::Condition::pcEqual, Variant(std::string("BILL")));
    detail.Where().Add("ACTION_ID", data::Condition::pcEqual, Variant(AActionId));
    detail.Where().Add("TABLENAME", data::Condition::pcEqual, Variant(std::string("BILLDETAIL")));
    partner.Where().Add("TABLENAME", data::Condition::pcEqual, Variant(std::string("BILLPARTNER")));
    extra.Where().Add("TABLENAME", data::Condition::pcEqual, Variant(std::string("BILLEXTRA")));
    return Stream({&bill, &detail, &partner, &extra});
}

std::unique_ptr<services::StringArray> TqxSystemService::GetTableFields(const std::string& ATableName) {
    const std::string table = ATableName.size() > 6 ? ATableName.substr(6) : ATableName;
    // A name no table can have names no fields (table names are at most 63 plain characters).
    if (table.empty() || table.size() > 63 ||
        table.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_$") != std::string::npos)
        return std::make_unique<services::StringArray>();
    auto ds = NewDataSet("RDB_FIELDSINFO");
    ds->Where().Add("RDB$RELATION_NAME", data::Condition::pcEqual, Variant(table));
    auto rows = CreateCDS(*ds);
    auto r = std::make_unique<services::StringArray>();
    for (int i = 0; i < rows->RecordCount(); ++i) {
        rows->MoveTo(i);
        r->Add(rows->Value("RDB$FIELD_NAME").AsStringDef(""));
    }
    return r;
}

void TqxSystemService::LogPrint(int64_t, const ::qx::Variant& ABillId, const std::string& AActionName,
                                const std::string& APrinterName) {
    Variant bill = Variant::Null();
    if (!ABillId.IsEmptyOrNull()) {
        try {
            bill = Variant(ABillId.AsInt64());
        } catch (const std::exception&) {
            throw Exception("单据编号无效：" + ABillId.AsString());
        }
    }
    CheckLength(AActionName, 100, "功能名称");
    CheckLength(APrinterName, 255, "打印机名称");
    // The operator is the session's user, printing from the session's address.
    Guarded([&](fb::Transaction& tr) {
        fb::Statement st(tr, "EXECUTE PROCEDURE P_LOGPRINT(:AOPERATORID, :AACTIONNAME, :ABILLID, :ACLIENTADDRESS, "
                             ":APRINTERNAME)");
        st.Set("AOPERATORID", Variant(SessionObject->UserId));
        st.Set("AACTIONNAME", Variant(AActionName));
        st.Set("ABILLID", bill);
        st.Set("ACLIENTADDRESS", Variant(SessionObject->ClientAddress));
        st.Set("APRINTERNAME", Variant(APrinterName));
        st.Execute();
    });
}

std::unique_ptr<services::BILLPRINTEDINFO> TqxSystemService::GetBillPrintedInfo(int64_t ABillId) {
    auto r = std::make_unique<services::BILLPRINTEDINFO>();
    fb::Statement st(GetConnection().Transaction(),
                     "SELECT E.NAME_, L.PRINTTIME FROM PRINTLOG L JOIN EMPLOYEES E ON L.OPERATOR_ID = E.ID_ "
                     "WHERE L.BILL_ID = :ID ORDER BY L.PRINTTIME DESC, L.ID_ DESC");
    st.Set("ID", Variant(ABillId));
    st.Execute();
    int count = 0;
    while (st.Fetch()) {
        if (count++ == 0) {
            r->LASTOPERATORNAME = st.IsNull(0) ? std::string() : st.GetString(0);
            if (!st.IsNull(1)) r->LASTPRINTDATE = st.GetDateTime(1);
        }
    }
    r->PRINTCOUNT = count;
    return r;
}

int32_t TqxSystemService::GetTotalPrintCount() {
    Variant v = fb::QueryValue(GetConnection().Transaction(), "SELECT COUNT(1) AS CNT FROM PRINTLOG");
    return static_cast<int32_t>(v.AsInt64Def(0));
}

// ---- log and notices ----

void TqxSystemService::SaveSysLog(const std::string& ALogText) {
    CheckLength(ALogText, 2000, "日志内容");
    Guarded([&](fb::Transaction& tr) {
        data::Command c(SystemServiceSchema().Command("SaveSYSLOG"));
        c.SetParam("ID_", Variant(TqxSuperService::GetId(1)));
        c.SetParam("CD_", Variant(Now()));
        c.SetParam("USERID", Variant(SessionObject->UserId));
        c.SetParam("LOGTEXT", Variant(ALogText));
        c.Execute(tr);
    });
}

void TqxSystemService::NotifyBaseInfoChanged(const std::string& ALogicalName) {
    MessageBroker().NotifyBaseInfoChangedByLogicalName(Sender(), ALogicalName);
}

// ---- registration ----

std::vector<std::string> TqxSystemService::Operations() {
    std::vector<std::string> operations;
    for (const auto& s : services::qxLibraryServices())
        if (s.name == "qxSystemService")
            for (const auto& op : s.operations) operations.push_back(op.name);
    return operations;
}

namespace {

remoting::ServiceRegistration SystemServiceRegistration() {
    DeclareSystemServiceRights();
    return SuperServiceRegistration(
        "qxSystemService", [] { return std::unique_ptr<TqxSuperService>(std::make_unique<TqxSystemService>()); },
        services::TqxSystemService_Invoker::Get(), TqxSystemService::Operations(), false);
}

}  // namespace

QX_REGISTER_SERVICE(soSystemService, "qxSystemService", SystemServiceRegistration);

}  // namespace qx
