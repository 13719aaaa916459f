/*
 * Gives the client one object through which it reaches the application server: login, ids,
 * settings, lookups, print data and goods information. A typical method packs its arguments into a
 * named request, runs it on a service cached by GetROService and converts the result; adapters and
 * tables are made on first use and kept in the module. The host needs a channel, which InitChannel
 * can supply, before a service can be created. InitLookup then fills the lookup tables, and
 * RefreshLookupByName later reloads one in the same object, so pointers handed out earlier stay
 * usable.
 */
#include "qxSystemModule.h"

#include "qxSystemImages.h"

#include <algorithm>
#include <charconv>
#include <map>
#include <optional>
#include <set>

#include "qxBuildVersion.h"
#include "qxChangePassword.h"
#include "qxUserPermit.h"
#include "qxClientClasses.h"
#include "qxClientLog.h"
#include "qxDataStream.h"
#include "qxFramework.h"
#include "qxServerCoreLib_Intf.h"
#include "qxText.h"

QX_EXPORT_MODULE_CONTROLLER(qx::TqxSystemModule)

namespace qx {

using remoting::NamedRequest;
using remoting::ScalarOf;

namespace {

// Hands each pushed message text to the framework's message broker.
class TqxSystemEventSink : public ISendMessageSink {
public:
    void NotifyMessage(const std::string& AMessageXMLString) override {
        // Both the framework instance and its sink are tested, so a message that arrives while
        // either is absent is dropped instead of creating or dereferencing something.
        if (TqxFramework::HasInstance())
            if (IqxClientEventSink* sink = Framework().EventSink()) sink->NotifyMessage(AMessageXMLString);
    }
};

std::string Upper(const std::string& s) { return text::UpperAscii(s); }

// "tbl_X" / "ds_X" name the lookup table of dataset X.
std::string DataSetOf(const std::string& name, const char* prefix) {
    // The prefix is cut only when something is left after it: "tbl_PARTNER" gives "PARTNER", while
    // "tbl_" alone stays as "TBL_". The result is in upper case because Lookup keys its map that
    // way.
    const std::string p = prefix;
    if (name.size() > p.size() && text::SameText(name.substr(0, p.size()), p)) return Upper(name.substr(p.size()));
    return Upper(name);
}

}  // namespace

TqxSystemModule::TqxSystemModule() {
    // Registered by name, since GetEditStyle and GetColorStyle find the styles by these texts; a
    // name changed here must change wherever it is asked for.
    for (const char* n : {"StyleMoney", "StyleMoneyEx", "StylePrice", "StyleQty", "StyleRate", "StyleCostPrice",
                          "StyleCostSum", "StyleProfitRate"})
        styles_.AddSpinStyle(n);
    styles_.AddColorStyle("ColEven").Color = QColor(0xF4, 0xFD, 0xFF);
    styles_.AddColorStyle("ColOdd").Color = Qt::white;
    styles_.AddColorStyle("ColSelected").Color = QColor(0, 0, 0x80);
}

TqxSystemModule::~TqxSystemModule() = default;

void TqxSystemModule::RegisterModuleActions() {
    TqxClientModuleController::RegisterModuleActions();
    RegisterActions({ActionClassOf<TqxChangePasswordAction>(), ActionClassOf<TqxUserPermitAction>()});
}

const std::vector<std::string>& TqxSystemModule::LookupDataSets() {
    // One list serves three uses: the names InitLookup requests, the tables it reads from the
    // answer, and the filter in RefreshLookupByName. Names go to the server as spelled here, while
    // the local map uses upper case. To be refreshed by type as well, a new entry also needs a
    // line in RefreshLookup.
    static const std::vector<std::string> names = {
        "FACTORYCLASS", "GOODSCLASS",  "PARTNERCLASS", "STOREHOUSECLASS", "REPAIRFAULTCLASS", "MaterialFlowCompany",
        "PARTNER",      "BILLTYPE",    "EMPLOYEES",    "DEPARTMENT",      "STOREHOUSE",       "POS",
        "SHOP",         "ACCOUNT",     "PAYMENTTYPE",  "FACTORY",         "VIPCARDCLASS",     "BASEINFOEXPPROPERTIES",
        "PRICENAMES",   "DISCNAMES"};
    return names;
}

// ---- remoting ----

void TqxSystemModule::InitChannel() {
    TqxClientModuleManager* host = ClientHost();
    // A channel that is already set is kept, so a second call does not split the services between
    // two channels.
    if (!host || host->Channel()) return;
    // Transport settings both ends share: compression on, the large maximum
    // package; the waits for a connection and an answer are client settings.
    remoting::ClientOptions o;
    o.host = "127.0.0.1";
    o.port = 7798;
    o.compression = true;
    o.maxPackage = remoting::kDefaultMaxPackage;
    o.ackWait = std::chrono::milliseconds(ClientConfig().AckWaitTimeout);
    o.connectTimeout = std::chrono::milliseconds(ClientConfig().ConnectionWaitTimeout);
    host->SetChannel(std::make_shared<remoting::RemoteChannel>(o));
}

std::shared_ptr<remoting::RemoteService> TqxSystemModule::GetROService(const std::string& name) {
    // A service is built once per name, and the exact spelling is the key. A name found here skips
    // the channel check below, so the cached service goes on with the channel it was built on.
    auto it = services_.find(name);
    if (it != services_.end()) return it->second;
    TqxClientModuleManager* host = ClientHost();
    if (!host || !host->Channel()) throw Exception("远程通道没有初始化！");
    // The library decides which definition the service works from: the message service belongs to
    // the server core library, other names to qxLibrary.
    const std::string library = text::SameText(name, "qxMessageService") ? kServerCoreLibName : "qxLibrary";
    auto s = std::make_shared<remoting::RemoteService>(host->Channel(), name, library);
    services_[name] = s;
    return s;
}

NamedRequest TqxSystemModule::Call(const std::string& service, const std::string& operation,
                                   std::initializer_list<std::pair<const char*, Variant>> in) {
    // Returns the finished request itself, not just its result, because the answer lives in it. A
    // caller that keeps pointers into the result, as GetGoodsInfoList does, has to hold the
    // request for as long as it uses them.
    NamedRequest r(*GetROService(service), operation);
    for (auto& [n, v] : in) r.SetParam(n, v);
    r.Execute();
    return r;
}

data::RemoteDataAdapter& TqxSystemModule::Adapter(std::unique_ptr<data::RemoteDataAdapter>& slot, const char* service) {
    // The slot is a member of the module, so the adapter outlives the call and the returned
    // reference stays good. The service name counts only on the first call for a slot.
    if (!slot) slot = std::make_unique<data::RemoteDataAdapter>(*GetROService(service));
    return *slot;
}

// ---- IqxClientSystem ----

ui::ImageList* TqxSystemModule::GetSmallImageList() {
    // Both lists are filled in one go, so the count of the small one answers for both, whichever
    // is asked for first.
    if (small_.Count() == 0) FillSystemImages(small_, large_);
    return &small_;
}

ui::ImageList* TqxSystemModule::GetLargeImageList() {
    if (small_.Count() == 0) FillSystemImages(small_, large_);
    return &large_;
}

ui::EditStyle* TqxSystemModule::GetEditStyle(const std::string& n) { return styles_.Find(QString::fromStdString(n)); }

ui::ColorStyle* TqxSystemModule::GetColorStyle(const std::string& n) {
    // The cast gives null for a style of another kind, such as the spin style StyleMoney, so the
    // caller has to test the pointer.
    return dynamic_cast<ui::ColorStyle*>(styles_.Find(QString::fromStdString(n)));
}

int64_t TqxSystemModule::GetId() { return ScalarOf(Call("qxSystemService", "GetId").Result()).AsInt64(); }

std::string TqxSystemModule::LoadDBConfig(int64_t shop) {
    return ScalarOf(Call("qxSystemService", "LoadDBConfig", {{"AShopId", Variant(shop)}}).Result()).AsStringDef("");
}

void TqxSystemModule::SaveDBConfig(int64_t shop, const std::string& values) {
    Call("qxSystemService", "SaveDBConfig", {{"AShopId", Variant(shop)}, {"AValues", Variant(values)}});
}

data::RemoteDataAdapter* TqxSystemModule::GetSystemDataAdapter() {
    return &Adapter(systemAdapter_, "qxSystemService");
}

data::DataTable* TqxSystemModule::GetSystemDataTable(const std::string& name) {
    // The permission tables take the names of GetPermit's datasets.
    static const std::map<std::string, std::string> names = {{"CDSPERMIT", "PERMIT"},
                                                             {"CDSSHOPPERMIT", "PERMIT_SHOP"},
                                                             {"CDSSTOREHOUSEPERMIT", "PERMIT_STOREHOUSE"},
                                                             {"CDSUSERPERMIT", "USERPERMIT"},
                                                             {"CDSSTYLES", "PRINTSTYLES"}};
    // The keys are in upper case to match the converted name, so "cdsPermit" finds the PERMIT
    // table. A name outside the map gives null. The table is created without data on first
    // request, and later calls return the same object, which the module owns.
    auto it = names.find(Upper(name));
    if (it == names.end()) return nullptr;
    auto& t = systemTables_[it->second];
    if (!t) t = std::make_unique<data::DataTable>(it->second);
    return t.get();
}

TDateTime TqxSystemModule::GetServerTime() {
    return ScalarOf(Call("qxSystemService", "GetServerTime").Result()).AsDateTime();
}

std::shared_ptr<remoting::EventSink> TqxSystemModule::GetEventSinkImplObject() {
    if (!sink_) {
        // Done once, together with creating the sink and before anyone can receive it, so that no
        // event can reach a sink without its invoker.
        RegisterServerCoreLib();  // the sink's invoker
        sink_ = std::make_shared<TqxSystemEventSink>();
    }
    return sink_;
}

void TqxSystemModule::NotifyBaseInfoChanged(const std::string& name) {
    Call("qxSystemService", "NotifyBaseInfoChanged", {{"ALogicalName", Variant(name)}});
}

// ---- IqxClientLogin ----

bool TqxSystemModule::ClientLogin(const std::string& user, const std::string& password, const std::string& profile,
                                  std::string& error) {
    NamedRequest r(*GetROService("LoginService"), "ClientLogin");
    r.SetParam("AUserId", Variant(user));
    r.SetParam("APassword", Variant(password));
    r.SetParam("AConnectionName", Variant(profile));
    r.SetParam("AErrorMessage", Variant(error));
    r.Execute();
    // The parameter goes both ways: the caller's text is sent and the server's value is read back.
    // It is overwritten whether or not the login succeeds, so the return value alone tells the
    // outcome.
    error = ScalarOf(r.Param("AErrorMessage")).AsStringDef("");
    return ScalarOf(r.Result()).AsBool();
}

void TqxSystemModule::Logout() { Call("LoginService", "Logout"); }

// ---- IqxFrameworkService ----

int64_t TqxSystemModule::GetStepId(int32_t count) {
    return ScalarOf(Call("qxSystemService", "GetStepId", {{"AStep", Variant(count)}}).Result()).AsInt64();
}

std::string TqxSystemModule::GetUserInfosAsXML(const std::string& profile) {
    return ScalarOf(Call("qxService", "GetUserInfosAsXML", {{"AProfileName", Variant(profile)}}).Result())
        .AsStringDef("");
}

std::vector<std::string> TqxSystemModule::GetConnections() {
    std::vector<std::string> r;
    for (auto& v : remoting::ScalarArrayItems(Call("qxService", "GetConnections").Result()))
        r.push_back(v.AsStringDef(""));
    return r;
}

std::string TqxSystemModule::GetMenuData(const std::string& product, const std::string& version) {
    return ScalarOf(Call("qxService", "GetMenuData", {{"AProductCode", Variant(product)}, {"AVersion", Variant(version)}})
                        .Result())
        .AsStringDef("");
}

void TqxSystemModule::SaveMenuData(const std::string& product, const std::string& version, const std::string& menu) {
    Call("qxService", "SaveMenuData",
         {{"AProductCode", Variant(product)}, {"AVersion", Variant(version)}, {"AMenuData", Variant(menu)}});
}

Bytes TqxSystemModule::GetDataSet(const Variant& sql) {
    Variant v = ScalarOf(Call("qxSystemService", "GetDataSet", {{"ASQLString", sql}}).Result());
    // A missing answer becomes an empty byte array, so callers test for emptiness. GetAnyGoodsById
    // follows the same rule.
    return v.IsEmptyOrNull() ? Bytes{} : v.AsBytes();
}

std::unique_ptr<TqxServerVersionInfo> TqxSystemModule::GetServerVersionInfo(const std::string& profile) {
    auto r = Call("qxService", "GetServerVersionInfo", {{"AProfileName", Variant(profile)}});
    auto info = std::make_unique<TqxServerVersionInfo>();
    // When no record can be read, the object just made is dropped and the caller gets null, which
    // it must test for. The other methods here that return a single record do the same.
    if (!remoting::ReadRecord(r.Result(), *info)) return nullptr;
    return info;
}

// ---- IqxClientBillPrint ----

std::unique_ptr<TqxBillPrintedInfo> TqxSystemModule::GetBillPrintedInfo(int64_t billId) {
    auto r = Call("qxSystemService", "GetBillPrintedInfo", {{"ABillId", Variant(billId)}});
    auto info = std::make_unique<TqxBillPrintedInfo>();
    if (!remoting::ReadRecord(r.Result(), *info)) return nullptr;
    return info;
}

void TqxSystemModule::GetPrintDataStreamer() { throw Exception("不支持的操作：GetPrintDataStreamer"); }

void TqxSystemModule::DesignReport() { throw Exception("不支持的操作：DesignReport"); }

report::Report& TqxSystemModule::Report() {
    // Created on first request and shared afterwards, so what one caller leaves in the report is
    // still there for the next.
    if (!report_) report_ = std::make_unique<report::Report>();
    return *report_;
}

namespace {

// An alias table of the server's answer with CAPTION named "displayCaption".
void ReadAliasTable(data::DataStreamReader& reader, const char* name, data::DataTable& out) {
    // The output is emptied before the test below, so a table missing from the answer leaves no
    // fields or rows of an earlier action behind.
    out.Close();
    out.SetFields({});
    if (!reader.HasTable(name)) return;
    // Read into a temporary table first, because the field has to be renamed before the output's
    // fields are set.
    data::DataTable t(name);
    reader.ReadTable(name, t);
    t.Open();
    auto defs = t.Fields();
    for (auto& d : defs)
        if (text::SameText(d.name, "CAPTION")) d.name = "displayCaption";
    out.SetFields(defs);
    out.Open();
    // Rows are copied by position, which works because the renaming left the number and order of
    // the fields unchanged.
    for (int i = 0; i < t.RecordCount(); ++i) out.AppendRecord(t.RowValues(i));
    out.First();
}

}  // namespace

void TqxSystemModule::FilterAlias(int64_t actionId) {
    auto r = Call("qxSystemService", "GetBillPrintAliases", {{"AActionId", Variant(actionId)}});
    const Variant v = ScalarOf(r.Result());
    const Bytes answer = v.IsEmptyOrNull() ? Bytes{} : v.AsBytes();
    // Without an answer both alias tables are cleared here, since there are no bytes for a reader
    // and the aliases of the previous action must not stay.
    if (answer.empty()) {
        for (auto* t : {&mdsBillMasterAlias_, &mdsBillDetailAlias_}) {
            t->Close();
            t->SetFields({});
        }
        return;
    }
    data::DataStreamReader reader(answer);
    ReadAliasTable(reader, "BillAliases", mdsBillMasterAlias_);
    ReadAliasTable(reader, "DetailAliases", mdsBillDetailAlias_);
}

report::ReportDataSet* TqxSystemModule::GetReportDataSet(const std::string& name) {
    // The names map to members of the module, so the caller gets a borrowed pointer, or null for
    // an unknown name. GetPrintDataSet and GetPrintComponent keep the same rule.
    for (auto [n, d] : {std::pair<const char*, report::ReportDataSet*>{"frxMaster", &frxMaster_},
                        {"frxDetail", &frxDetail_},
                        {"frxPartner", &frxPartner_},
                        {"frxBillExtra", &frxBillExtra_}})
        if (text::SameText(name, n)) return d;
    return nullptr;
}

data::DataTable* TqxSystemModule::GetPrintDataSet(const std::string& name) {
    for (auto [n, t] : {std::pair<const char*, data::DataTable*>{"cdsBill", &cdsBill_},
                        {"cdsBilldetail", &cdsBilldetail_},
                        {"cdsPartner", &cdsPartner_},
                        {"cdsBillExtra", &cdsBillExtra_}})
        if (text::SameText(name, n)) return t;
    return nullptr;
}

data::DataTable* TqxSystemModule::GetPrintComponent(const std::string& name) {
    if (text::SameText(name, "mdsBillMasterAlias")) return &mdsBillMasterAlias_;
    if (text::SameText(name, "mdsBillDetailAlias")) return &mdsBillDetailAlias_;
    return nullptr;
}

// ---- IqxClientBaseInfo ----

Bytes TqxSystemModule::GetAnyGoodsById(int64_t id) {
    Variant v = ScalarOf(Call("qxBaseInfoService", "GetAnyGoodsById", {{"AGoodsId", Variant(id)}}).Result());
    return v.IsEmptyOrNull() ? Bytes{} : v.AsBytes();
}

std::unique_ptr<TqxGoodsBaseInfo> TqxSystemModule::GetGoodsBaseInfo(int64_t id) {
    auto r = Call("qxBaseInfoService", "GetGoodsBaseInfo", {{"AGoodsId", Variant(id)}});
    auto info = std::make_unique<TqxGoodsBaseInfo>();
    if (!remoting::ReadRecord(r.Result(), *info)) return nullptr;
    return info;
}

std::unique_ptr<TqxGoodsStockInfo> TqxSystemModule::GetGoodsStockInfo(int64_t goods, int64_t store, TDateTime check,
                                                                      int64_t batch, double qty) {
    auto r = Call("qxBaseInfoService", "GetGoodsStockInfo",
                  {{"AGoodsId", Variant(goods)},
                   {"StoreHouseId", Variant(store)},
                   {"AStockCheckDate", Variant(check)},
                   {"ABatchId", Variant(batch)},
                   {"AQty", Variant(qty)}});
    auto info = std::make_unique<TqxGoodsStockInfo>();
    if (!remoting::ReadRecord(r.Result(), *info)) return nullptr;
    return info;
}

namespace {

// The ids of a list ("~12~;~15~") in order; none when an item is not an id
// (the list then goes as it stands and the server says what is wrong).
std::optional<std::vector<int64_t>> IdsOfList(const std::string& ids) {
    std::vector<int64_t> out;
    size_t start = 0;
    // The bound includes the end of the text, where the last item is empty and adds nothing. An
    // empty list thus gives an empty vector, not the "no ids" answer. For "~12~;~15~" the passes
    // start at 0 and 5, and the next start, 10, is beyond the size of 9.
    while (start <= ids.size()) {
        // With no separator left, find returns npos, which min turns into the end of the text.
        const size_t end = std::min(ids.find(';', start), ids.size());
        std::string item = text::Trim(ids.substr(start, end - start));
        // The size test keeps a lone "~" from being cut as if it were a pair; it stays and is
        // refused as a number below. "~~" becomes empty and is skipped.
        if (item.size() >= 2 && item.front() == '~' && item.back() == '~') item = item.substr(1, item.size() - 2);
        if (!item.empty()) {
            int64_t id = 0;
            const auto r = std::from_chars(item.data(), item.data() + item.size(), id);
            // from_chars stops at the first character that does not fit and reports no error, so
            // the end has to be checked as well: "12a" would otherwise pass as 12. A number too
            // large for int64_t is refused through the error code.
            if (r.ec != std::errc() || r.ptr != item.data() + item.size()) return std::nullopt;
            out.push_back(id);
        }
        start = end + 1;
    }
    return out;
}

}  // namespace

std::unique_ptr<TqxGoodsArray> TqxSystemModule::GetGoodsInfoList(const std::string& ids, int64_t partner, int64_t store,
                                                                 TDateTime billDate, TDateTime checkDate, int64_t shop,
                                                                 int32_t inOut, bool recent, bool track, bool other,
                                                                 bool promotion, bool multiUnit, double qty) {
    // Each goods is asked for once; the answer is given back for every place of the list.
    const auto places = IdsOfList(ids);
    std::vector<int64_t> distinct;
    // insert reports whether an id is new, so distinct keeps the order of first appearance:
    // "~12~;~15~;~12~" gives places 12, 15, 12 and distinct 12, 15.
    std::set<int64_t> seen;
    for (int64_t id : places.value_or(std::vector<int64_t>()))
        if (seen.insert(id).second) distinct.push_back(id);
    // True only for a list that could be read and holds a duplicate, as with three places and two
    // distinct ids. The text sent is then rebuilt as "~12~;~15~"; otherwise the caller's own text
    // goes out unchanged.
    const bool repeated = places && distinct.size() < places->size();
    std::string asked;
    if (repeated)
        for (int64_t id : distinct) asked += (asked.empty() ? "~" : ";~") + std::to_string(id) + "~";
    auto r = Call("qxBaseInfoService", "GetGoodsInfoList",
                  {{"AGoodsIdList", Variant(repeated ? asked : ids)},
                   {"APartnerId", Variant(partner)},
                   {"AStoreHouseId", Variant(store)},
                   {"ABillDate", Variant(billDate)},
                   {"AStockCheckDate", Variant(checkDate)},
                   {"AShopId", Variant(shop)},
                   {"AInOutFlag", Variant(inOut)},
                   {"AGetRecentPrice", Variant(recent)},
                   {"AGetTrackInfo", Variant(track)},
                   {"AGetOtherPriceInfo", Variant(other)},
                   {"AGetPromotionInfo", Variant(promotion)},
                   {"AGetStockInfo", Variant(true)},
                   {"AGetMultiUnitInfo", Variant(multiUnit)},
                   {"AQTY", Variant(qty)}});
    auto list = std::make_unique<TqxGoodsArray>();
    // With nothing to repeat, the entries are taken over in the order of the answer.
    if (!repeated) {
        for (auto& e : r.Result().elements) remoting::ReadRecord(e, list->Add());
        return list;
    }
    // Points into the elements held by r, which therefore has to stay alive until the list is
    // built. Each place reads its element anew and so gets an entry of its own: 12, 15, 12 yields
    // three entries from two answers.
    std::map<int64_t, const remoting::Value*> byId;
    for (auto& e : r.Result().elements) {
        // Read only to learn the id; emplace keeps the first element should an id come twice.
        TqxGoodsInfo g;
        remoting::ReadRecord(e, g);
        byId.emplace(g.id, &e);
    }
    // Ids no goods has give no entry, as from the server.
    for (int64_t id : *places)
        if (auto it = byId.find(id); it != byId.end()) remoting::ReadRecord(*it->second, list->Add());
    return list;
}

void TqxSystemModule::SaveBaseInfo(const std::string& name, const Bytes& delta) {
    Call("qxBaseInfoService", "SaveBaseInfo", {{"ALogicalName", Variant(name)}, {"ADeltaBinary", Variant(delta)}});
}

bool TqxSystemModule::LockBaseInfoEditing(TqxBaseInfoType type, int64_t id, std::string& user) {
    NamedRequest r(*GetROService("qxBaseInfoService"), "LockBaseInfoEditing");
    r.SetParam("ABaseInfoType", Variant(static_cast<int32_t>(type)));
    r.SetParam("AObjectId", Variant(id));
    r.SetParam("ALockedUser", Variant(user));
    r.Execute();
    // Overwritten by the server's value whatever the result, so a caller that still needs the text
    // it passed in must keep a copy.
    user = ScalarOf(r.Param("ALockedUser")).AsStringDef("");
    return ScalarOf(r.Result()).AsBool();
}

void TqxSystemModule::UnlockBaseInfoEditing() { Call("qxBaseInfoService", "UnlockBaseInfoEditing"); }

// ---- lookups ----

data::DataTable& TqxSystemModule::Lookup(const std::string& dataSet) {
    // A key is added together with its table, so the find functions need no null test of their
    // own. The map holds pointers, so a table keeps its address while others are added.
    auto& t = lookups_[Upper(dataSet)];
    if (!t) t = std::make_unique<data::DataTable>(Upper(dataSet));
    return *t;
}

data::RemoteDataAdapter* TqxSystemModule::GetLookupDataAdapter() { return &Adapter(lookupAdapter_, "qxLookupService"); }

data::DataTable* TqxSystemModule::FindLookupTable(const std::string& name) {
    // Looks without creating, unlike Lookup: null means that no table has been made under this
    // name so far.
    auto it = lookups_.find(DataSetOf(name, "tbl_"));
    return it == lookups_.end() ? nullptr : it->second.get();
}

data::DataTable* TqxSystemModule::GetLookupTable(const std::string& name) {
    if (data::DataTable* t = FindLookupTable(name)) return t;
    throw Exception("找不到查找表：" + name);
}

data::DataTable* TqxSystemModule::GetLookupDataSource(const std::string& name) {
    // The result is the very table GetLookupTable returns, so "ds_PARTNER" here and "tbl_PARTNER"
    // there share their rows and current record.
    auto it = lookups_.find(DataSetOf(name, "ds_"));
    if (it == lookups_.end()) throw Exception("找不到数据源：" + name);
    return it->second.get();
}

void TqxSystemModule::InitLookup() {
    NamedRequest r(*GetROService("qxLookupService"), "GetLookups");
    std::vector<Variant> names;
    for (auto& n : LookupDataSets()) names.emplace_back(n);
    // Array parameters are typed values, so they are built from the definition the service itself
    // uses, where StringArray is declared.
    auto lib = r.Service().Definition();
    // Both parameters get the same names, and the loop below looks for each table under that very
    // name.
    r.SetParamValue("ADataSetNames", remoting::ScalarArrayValue(*lib, "StringArray", names));
    r.SetParamValue("aTableNameArray", remoting::ScalarArrayValue(*lib, "StringArray", names));
    r.Execute();
    const Variant answer = ScalarOf(r.Result());
    // An empty answer changes nothing: tables loaded before keep their rows.
    if (answer.IsEmptyOrNull() || answer.AsBytes().empty()) return;
    data::DataStreamReader reader(answer.AsBytes());
    for (auto& n : LookupDataSets()) {
        // A dataset left out of the answer creates no table, so GetLookupTable can raise for it
        // instead of handing out an empty one.
        if (!reader.HasTable(n)) continue;
        data::DataTable& t = Lookup(n);
        reader.ReadTable(n, t);
        t.SetName(Upper(n));
        t.Open();
    }
}

void TqxSystemModule::RefreshLookupByName(const std::string& logicalName) {
    // Only the lookups this client keeps are reloaded: a change of another table
    // (a repair fault) has nothing here to refresh, and the lookup service has no
    // dataset of that name to ask for.
    const auto& kept = LookupDataSets();
    if (std::none_of(kept.begin(), kept.end(), [&](const std::string& n) { return text::SameText(n, logicalName); }))
        return;
    ClientLog("刷新查找表：" + logicalName);
    Variant v = ScalarOf(Call("qxLookupService", "GetLookupByLogicalName", {{"ALogicalName", Variant(logicalName)}})
                             .Result());
    if (v.IsEmptyOrNull() || v.AsBytes().empty()) return;
    data::DataStreamReader reader(v.AsBytes());
    auto names = reader.TableNames();
    if (names.empty()) return;
    // Reuses the existing table object, so pointers given out earlier see the new rows. The
    // returns above come before this point, so an empty answer neither clears nor creates a table.
    data::DataTable& t = Lookup(logicalName);
    reader.ReadTable(names.front(), t);
    // The first table of the answer is read whatever its name, so the lookup's own name is put
    // back to match its key in the map.
    t.SetName(Upper(logicalName));
    t.Open();
}

void TqxSystemModule::RefreshLookup(TqxBaseInfoType type, int64_t) {
    static const std::map<int, const char*> tables = {
        {bitEmployee, "EMPLOYEES"}, {bitPartner, "PARTNER"}, {bitStoreHouse, "STOREHOUSE"},
        {bitAccount, "ACCOUNT"},    {bitShop, "SHOP"},       {bitBillType, "BILLTYPE"},
        {bitPos, "POS"},            {bitFactory, "FACTORY"}, {bitMaterialFlowCompany, "MaterialFlowCompany"}};
    // A change of one object reloads its whole table, so the id is not needed. A type without an
    // entry is ignored.
    auto it = tables.find(type);
    if (it != tables.end()) RefreshLookupByName(it->second);
}

std::unique_ptr<data::DataTable> TqxSystemModule::GetPartnerIncremental(TDateTime since) {
    Variant v = ScalarOf(
        Call("qxLookupService", "GetPartnerIncremental", {{"ALastUpdateTime", Variant(since)}}).Result());
    if (v.IsEmptyOrNull() || v.AsBytes().empty()) return nullptr;
    data::DataStreamReader reader(v.AsBytes());
    auto names = reader.TableNames();
    if (names.empty()) return nullptr;
    auto t = reader.ReadTable(names.front());
    // Null stands for each case of nothing new: no answer, no table or no rows. A table that is
    // returned therefore has at least one row; it belongs to the caller, and the kept PARTNER
    // lookup is not touched.
    if (t->IsEmpty()) return nullptr;
    return t;
}

std::string TqxSystemModule::GetBillTypeName(const std::string& code) {
    data::DataTable& t = Lookup("BILLTYPE");
    // Lookup may have just created this table without data, when the lookups are not loaded yet,
    // so its state and the field are tested before the search.
    if (!t.Active() || t.FindField("CODE_") < 0) return {};
    // The search moves the current record, from which Value then reads. The table is the shared
    // lookup, so its other users see the move too.
    if (!t.Locate("CODE_", Variant(code), {true, false})) return {};
    return t.Value("NAME_").AsStringDef("");
}

// ---- query, promotion, goods ----

data::RemoteDataAdapter* TqxSystemModule::GetQueryDataAdapter() { return &Adapter(queryAdapter_, "qxQueryService"); }
// Uses the same service as the query adapter but a slot of its own, so the two keep separate
// adapters.
data::RemoteDataAdapter* TqxSystemModule::GetTreeDataAdapter() { return &Adapter(treeAdapter_, "qxQueryService"); }
data::RemoteDataAdapter* TqxSystemModule::GetGoodsDataAdapter() { return &Adapter(goodsAdapter_, "qxGoodsService"); }

data::DataTable* TqxSystemModule::GetDataSets(const std::string& name) {
    if (!text::SameText(name, "cdsGoodsInfo")) return nullptr;
    if (!promotionGoods_) promotionGoods_ = std::make_unique<data::DataTable>("cdsGoodsInfo");
    return promotionGoods_.get();
}

data::RemoteDataAdapter* TqxSystemModule::GetDataSetAdapter(const std::string& name) {
    // The table's own lookup decides which names are known, so the two methods cannot disagree; it
    // also creates the table if need be.
    if (!GetDataSets(name)) return nullptr;
    return &Adapter(promotionAdapter_, "qxPromotionService");
}

}  // namespace qx
