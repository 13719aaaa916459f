// The service class, its helpers and registration, and the operations on any
// base-information table, accounts, bill types and the company summary.
#include "qxBaseInfoService_Impl.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <optional>
#include <set>

#include "qxBaseInfoService_Schema.h"
#include "qxFbError.h"
#include "qxFbStatement.h"
#include "qxKeptFigures.h"
#include "qxLibrary_Invk.h"
#include "qxServerMessageBroker.h"
#include "qxServerServices.h"
#include "qxSessionObjects.h"
#include "qxSrvBaseInfo.h"
#include "qxText.h"

namespace qx {

// One wording for each refused name, code or field. The text quotes what the client sent, so
// callers pass the original input and not the trimmed or upper-cased form.
std::string UnknownNameMessage(const std::string& name) { return "未知的表或字段：" + name; }

// Cuts at commas first and unquotes afterwards, so a comma can't be protected by quotes: 'a,b'
// falls apart into 'a and b', and the stray quote is refused. For example "'1001', 1002,," gives
// 1001 and 1002, and an empty list gives no codes.
std::vector<std::string> ParseCodeList(const std::string& list) {
    std::vector<std::string> codes;
    size_t start = 0;
    // The test is <= so that the piece after the last comma is also read. On an empty list the
    // loop runs once, finds a blank item and moves start to 1, which ends it.
    while (start <= list.size()) {
        size_t end = list.find(',', start);
        if (end == std::string::npos) end = list.size();
        std::string item = text::Trim(list.substr(start, end - start));
        start = end + 1;
        if (item.empty()) continue;
        // Quotes are removed only as a matching pair. A single quote character on its own has size
        // 1, stays as it is and fails the character test below.
        if (item.size() >= 2 && (item.front() == '\'' || item.front() == '"') && item.back() == item.front())
            item = item.substr(1, item.size() - 2);
        // The unsigned type matters: bytes of multi-byte text would be negative as plain char,
        // which isalnum must not be given. Bytes from 0x80 up are let through, so codes with
        // Chinese characters pass.
        for (unsigned char c : item)
            if (!(std::isalnum(c) || c == '_' || c == '-' || c == '.' || c >= 0x80))
                throw Exception(UnknownNameMessage(list));
        // Reached with an empty item only when a quoted pair had nothing inside. A blank between
        // commas was skipped earlier, but '' counts as a malformed code and refuses the whole
        // list.
        if (item.empty()) throw Exception(UnknownNameMessage(list));
        codes.push_back(item);
    }
    return codes;
}

namespace {

// Holds the session list's lock for a scope.
struct SessionListLock {
    const TqxSessionObjectList& list;
    // Locking in the constructor and unlocking in the destructor releases the list on an early
    // return or an exception too. Copying is deleted because a copy would unlock a second time.
    explicit SessionListLock(const TqxSessionObjectList& l) : list(l) { list.Lock(); }
    ~SessionListLock() { list.Unlock(); }
    SessionListLock(const SessionListLock&) = delete;
    SessionListLock& operator=(const SessionListLock&) = delete;
};

}  // namespace

TqxBaseInfoService::TqxBaseInfoService() : TqxSuperService("TqxBaseInfoService") {}

const data::Schema* TqxBaseInfoService::GetSchema() const { return &BaseInfoServiceSchema(); }

// ApplyInTransaction asks this for each delta before writing it. A dataset without a target table
// is a pure query and has nowhere to save to.
bool TqxBaseInfoService::CanUpdateDataset(const data::DatasetDef& dataset) const {
    // Stock moves only with bills; settings change through the system service.
    return !dataset.targetTable.empty() && !text::SameText(dataset.targetTable, "STOCK") &&
           !text::SameText(dataset.targetTable, "SYSCONFIG");
}

std::unique_ptr<TqxServiceHelper> TqxBaseInfoService::CreateServiceHelper() {
    return std::make_unique<TqxBaseInfoQueryHelper>(*this);
}

// The downcast relies on CreateServiceHelper above building exactly this type. If that method is
// changed to create another helper, this cast must change with it.
TqxBaseInfoQueryHelper& TqxBaseInfoService::Helper() { return static_cast<TqxBaseInfoQueryHelper&>(ServiceHelper()); }

std::unique_ptr<data::DataTable> TqxBaseInfoService::Open(data::Dataset& ds) { return CreateCDS(ds); }

std::unique_ptr<remoting::Binary> TqxBaseInfoService::Stream(const std::vector<data::Dataset*>& datasets) {
    return std::make_unique<remoting::Binary>(WriteDataSets(datasets));
}

// Throws instead of returning null, so callers use the reference without a test. Some methods call
// it just for that refusal and drop the result.
const data::DatasetDef& TqxBaseInfoService::KnownDataset(const std::string& name) const {
    const data::DatasetDef* d = GetSchema()->FindDataset(text::Trim(name));
    if (!d) throw Exception(UnknownNameMessage(name));
    return *d;
}

// The result is pasted into SQL text by several methods, because a table name can't be a bound
// parameter. It therefore comes from the schema or the table list, and the client's own spelling
// is never returned.
std::string TqxBaseInfoService::KnownTable(const std::string& name) const {
    const std::string n = text::Trim(name);
    // A dataset name wins over a table name. A dataset that has no target table falls through to
    // the list, where its name may still match a table.
    if (const data::DatasetDef* d = GetSchema()->FindDataset(n); d && !d->targetTable.empty())
        return text::UpperAscii(d->targetTable);
    for (const auto& t : BaseInfoServiceTables())
        if (text::SameText(t, n)) return t;
    throw Exception(UnknownNameMessage(name));
}

std::vector<data::Delta> TqxBaseInfoService::ReadDeltas(const remoting::Binary* stream,
                                                        const std::vector<std::string>& names) const {
    return ReadStreamDeltas(stream, names);
}

// Three cases give different answers: no row or a blank value yields def, "1" or "true" in any
// letter case yields true, and any other text, such as "0", yields false even when def is true.
bool TqxBaseInfoService::ConfigFlag(const std::string& name, bool def) {
    data::Dataset config(KnownDataset("SysConfig"));
    config.Where().Add("NAME_", data::Condition::pcEqual, Variant(name));
    config.Where().Add("SHOPID", data::Condition::pcEqual, Variant(ShopId()));
    auto t = Open(config);
    if (t->IsEmpty()) return def;
    t->First();
    const std::string v = text::Trim(t->Value("CURVALUE").AsStringDef(""));
    return v.empty() ? def : v == "1" || text::SameText(v, "true");
}

// Works on the rows of one delta before they are written. Tables outside the text list, and deltas
// that lack the NAME_ or ID_ column, are passed over without a check.
void TqxBaseInfoService::CheckNamesAndCodes(const data::Delta& delta) {
    static const std::pair<const char*, const char*> kNameTexts[] = {
        {"PARTNER", "请输入单位名称!"}, {"STOREHOUSE", "请输入仓库名称!"}, {"EMPLOYEES", "请输入职员姓名!"},
        {"DEPARTMENT", "请输入部门名称!"}, {"FACTORY", "请输入厂商名称!"}, {"MATERIALFLOWCOMPANY", "请输入单位名称!"}};
    const std::string table = text::UpperAscii(KnownDataset(delta.name).targetTable);
    const char* nameText = nullptr;
    for (const auto& [t, m] : kNameTexts)
        if (table == t) nameText = m;
    const int name = delta.IndexOf("NAME_"), py = delta.IndexOf("PY_"), code = delta.IndexOf("CODE_"),
              id = delta.IndexOf("ID_");
    if (!nameText || name < 0 || id < 0) return;
    bool asked = false, sameName = true, sameCode = true;
    for (const auto& c : delta.changes) {
        // Skipped before any value is read, because a deleted row has no new name or code to test.
        if (c.kind == data::ChangeKind::Delete) continue;
        // A column the delta lacks has index -1 and reads as blank text, which keeps the optional
        // PY_ and CODE_ columns from being used as a vector index.
        auto value = [&](int i) { return i < 0 ? std::string() : text::Trim(c.newValues[static_cast<size_t>(i)].AsStringDef("")); };
        // An update that leaves name, pinyin and code alone is not checked again.
        if (c.kind == data::ChangeKind::Update && !c.Changed(static_cast<size_t>(name)) &&
            (py < 0 || !c.Changed(static_cast<size_t>(py))) && (code < 0 || !c.Changed(static_cast<size_t>(code))))
            continue;
        if (value(name).empty()) throw Exception(nameText);
        // The two settings are read at the first row that needs them and then kept for the rest of
        // the delta. A delta with nothing but deletes or untouched names costs no query.
        if (!asked) {
            sameName = ConfigFlag("CanSameName", true);
            sameCode = ConfigFlag("CanSameCode", true);
            asked = true;
        }
        CheckBaseInfo(sameName, sameCode, value(name), value(code),
                      c.newValues[static_cast<size_t>(id)].AsInt64Def(0), delta.name);
    }
}

// The order carries the rules: rights for all deltas, then names and codes for all deltas, then
// the figure keepers, then the writes, then settling. A refusal by either of the first two checks
// comes before any row is written.
void TqxBaseInfoService::ApplyInTransaction(fb::Transaction& tr, std::vector<data::Delta>& deltas) {
    for (const auto& d : deltas) CheckDeltaRights(KnownDataset(d.name), d);
    for (const auto& d : deltas) CheckNamesAndCodes(d);
    // The financial rows keep the figures the posting moves, whichever save carries them.
    std::vector<const data::Delta*> partnerRows;
    bool logistics = false;
    for (const auto& d : deltas) {
        const std::string& table = KnownDataset(d.name).targetTable;
        // Keeps pointers to elements of deltas, so the vector must not grow or be reordered until
        // Settle has run. The save loop changes the elements in place, which leaves the pointers
        // valid.
        if (text::SameText(table, "PARTNERFINACIAL")) partnerRows.push_back(&d);
        logistics = logistics || text::SameText(table, "MATERIALFLOWFINACIAL");
    }
    // Built before the rows are saved and settled after the last one, on the same transaction.
    // Moving either step across the save loop would change which state of the rows it sees.
    TqxPartnerFigures partners(tr, partnerRows);
    // Created only when a delta targets the logistics finance table, so other saves skip that work
    // altogether.
    std::optional<TqxLogisticsFigures> companies;
    if (logistics) companies.emplace(tr);
    for (auto& d : deltas) {
        const data::DatasetDef& def = KnownDataset(d.name);
        if (!CanUpdateDataset(def)) throw Exception("不支持的操作：保存“" + d.name + "”");
        data::BusinessProcessor saver(def);  // bpSaver: key-only updates and deletes
        // The hook routes each delta through the service's own DoBeforeProcessDelta before the
        // processor handles it. It must be set before ProcessDelta is called.
        saver.BeforeProcessDelta = [this](data::BusinessProcessor& bp, data::Delta& dd) { DoBeforeProcessDelta(bp, dd); };
        saver.ProcessDelta(tr, d);
    }
    partners.Settle();
    if (companies) companies->Settle();
}

// With a prefix, a failure leaves as a plain Exception, so callers further out can no longer catch
// it as a database error. With an empty prefix the original exception is rethrown with its type
// intact. The database error has its own handler because its readable text comes from UserMessage
// and not from what().
void TqxBaseInfoService::Guarded(const std::string& prefix, const std::function<void(fb::Transaction&)>& work) {
    try {
        InTransaction(work);
    } catch (const fb::FbError& e) {
        if (prefix.empty()) throw;
        throw Exception(prefix + e.UserMessage());
    } catch (const Exception& e) {
        if (prefix.empty()) throw;
        throw Exception(prefix + e.what());
    }
}

// The SQL must contain the parameter :ID, and only the presence of a first row counts, not its
// content. This is why callers select a constant and often limit the query to one row.
bool TqxBaseInfoService::HasRow(const std::string& sql, int64_t id) {
    fb::Statement st(GetConnection().Transaction(), sql);
    st.Set("ID", Variant(id));
    st.Execute();
    const bool found = st.Fetch();
    st.Close();
    return found;
}

std::string TqxBaseInfoService::Sender() { return Context().ClientId().ToString(); }

// Without a session object the shop falls back to 2, so shop filters still have a value to bind.
int64_t TqxBaseInfoService::ShopId() { return SessionObject ? SessionObject->GetShopId() : 2; }

// ---- any base-information table ----

void TqxBaseInfoService::SaveBaseInfo(const std::string& ALogicalName, const remoting::Binary* ADeltaBinary) {
    // Called for its exception alone: an unknown name is refused before the stream is read.
    KnownDataset(ALogicalName);
    auto deltas = ReadDeltas(ADeltaBinary, {ALogicalName});
    // A stream without changes for this name ends here, so no transaction is opened and other
    // sessions are not told to reload.
    if (deltas.empty()) return;
    InTransaction([&](fb::Transaction& tr) { ApplyInTransaction(tr, deltas); });
    // Comes after InTransaction has returned, so sessions that reload on the message find the
    // committed rows. If the save throws, neither the message nor the cache refresh happens.
    MessageBroker().NotifyBaseInfoChangedByLogicalName(Sender(), ALogicalName);
    if (BaseInfoManager) {
        BaseInfoManager->RefreshBaseInfoByLogicalName(ALogicalName);
        // This name needs a second refresh by type besides the one by logical name.
        if (text::SameText(text::Trim(ALogicalName), "Pos")) BaseInfoManager->RefreshBaseInfo(bitPos);
    }
}

void TqxBaseInfoService::NotifyBaseInfoChanged(const std::string& ATableName, int64_t ADeleteId) {
    // The sign of the id selects the message: a negative id announces a general change of the
    // table, while zero or more announces the deletion of that one row. The local cache is
    // refreshed in both cases.
    if (ADeleteId < 0) MessageBroker().NotifyBaseInfoChangedByLogicalName(Sender(), ATableName);
    else MessageBroker().NotifyBaseInfoDeleted(Sender(), ATableName, ADeleteId);
    if (BaseInfoManager) BaseInfoManager->RefreshBaseInfoByLogicalName(ATableName);
}

bool TqxBaseInfoService::LockBaseInfoEditing(int32_t ABaseInfoType, int64_t AObjectId, std::string& ALockedUser) {
    // The range is tested before the cast, so only numbers from 0 up to but not including bitNone
    // become an enum value.
    if (ABaseInfoType < 0 || ABaseInfoType >= bitNone)
        throw Exception("无效的基本信息类型：" + std::to_string(ABaseInfoType));
    const auto type = static_cast<TqxBaseInfoType>(ABaseInfoType);
    auto& list = SessionObjectList();
    // Held over both the search for a holder and the taking of the lock. If it were released in
    // between, two sessions could each find the object free and both start editing.
    SessionListLock lock(list);
    // A held object is an ordinary answer, not an error: the result is false and the holder's user
    // name goes out through ALockedUser. On success that text is cleared, so a name from an
    // earlier try does not remain.
    if (auto holder = list.GetSessionObject(type, AObjectId)) {
        ALockedUser = holder->UserName;
        return false;
    }
    ALockedUser.clear();
    SessionObject->LockBaseInfoEditing(type, AObjectId);
    return true;
}

void TqxBaseInfoService::UnlockBaseInfoEditing() {
    auto& list = SessionObjectList();
    SessionListLock lock(list);
    SessionObject->UnlockBaseInfoEditing();
}

// Each rule costs a query only when it is switched on; with both flags true, nothing is read.
// ATableName must be a dataset name here, since it goes through KnownDataset and not KnownTable.
void TqxBaseInfoService::CheckBaseInfo(bool ACanSameName, bool ACanSameCode, const std::string& AName,
                                       const std::string& ACode, int64_t AID, const std::string& ATableName) {
    const data::DatasetDef& def = KnownDataset(ATableName);
    auto other = [&](const char* column, const std::string& value) {
        data::Dataset ds(def);
        ds.Where().Add(column, data::Condition::pcEqual, Variant(value));
        // Leaves out the row being edited, which would otherwise collide with its own stored name.
        // Saving row 7 under its present name finds nothing, while row 8 with the same name is
        // reported.
        ds.Where().Add("ID_", data::Condition::pcDifferent, Variant(AID));
        return Open(ds)->RecordCount() > 0;
    };
    if (!ACanSameName && other("NAME_", AName)) throw Exception("系统不允许设置重复的名称，请刷新后检查！");
    if (ACanSameCode) return;
    // A blank code is refused before the search, and only when equal codes are forbidden, because
    // the method has already returned otherwise.
    if (text::Trim(ACode).empty()) throw Exception("在系统不允许设置重复的名称的条件下，编码不能为空值，请检查！");
    if (other("CODE_", ACode)) throw Exception("系统不允许设置重复的编码，请刷新后检查！");
}

bool TqxBaseInfoService::BaseInfoObjectExists(int64_t AObjectId, const std::string& ATableName) {
    return HasRow("select first 1 1 from " + KnownTable(ATableName) + " where id_ = :ID", AObjectId);
}

bool TqxBaseInfoService::BaseInfoObjectExistsByCode(const std::string& AObjectCode, const std::string& ATableName) {
    const std::string table = KnownTable(ATableName);
    // Tables kept per shop are asked for the session's shop.
    std::string shopColumn;
    // Shop columns are spelled two ways in the tables, so the database catalogue is asked for each
    // and the first hit is used. Only these two constants can reach the SQL text. The catalogue
    // stores ordinary names in upper case, so the comparison needs the upper-case table name.
    for (const char* c : {"SHOP_ID", "SHOPID"}) {
        fb::Statement probe(GetConnection().Transaction(),
                            "select 1 from rdb$relation_fields where rdb$relation_name = :T and rdb$field_name = :F");
        probe.Set("T", Variant(table));
        probe.Set("F", Variant(std::string(c)));
        probe.Execute();
        if (probe.Fetch()) shopColumn = c;
        probe.Close();
        if (!shopColumn.empty()) break;
    }
    std::string sql = "select count(1) as cnt from " + table + " where code_ = :CODE";
    if (!shopColumn.empty()) sql += " and " + shopColumn + " = :SHOP";
    fb::Statement st(GetConnection().Transaction(), sql);
    st.Set("CODE", Variant(AObjectCode));
    if (!shopColumn.empty()) st.Set("SHOP", Variant(ShopId()));
    st.Execute();
    const bool found = st.Fetch() && st.GetInt64(0) > 0;
    st.Close();
    return found;
}

bool TqxBaseInfoService::CheckHasClasses(const std::string& AClassTypeName) {
    data::Dataset ds(KnownDataset(AClassTypeName));
    return Open(ds)->RecordCount() > 0;
}

// The next position is the highest one plus 1, so 7.5 gives 8.5. On a table without positions max
// answers a single null row, and the result stays 1.
double TqxBaseInfoService::GetNewPosIndex(const std::string& ATableName) {
    fb::Statement st(GetConnection().Transaction(),
                     "select max(posindex) from " + KnownTable(ATableName) + " where posindex is not null");
    st.Execute();
    double next = 1;
    if (st.Fetch() && !st.IsNull(0)) next = st.Get(0).AsDouble() + 1;
    st.Close();
    return next;
}

void TqxBaseInfoService::ReSortBaseInfo(const std::string& ATableName, bool AResort) {
    const std::string table = KnownTable(ATableName);
    // The right to edit is asked for before the transaction opens. A table with a negative action
    // id has no action to ask for and goes straight on.
    if (const int64_t action = ActionIdOfTable(table); action >= 0) RequirePermit(action, ptEdit);
    InTransaction([&](fb::Transaction& tr) {
        data::Command cmd(GetSchema()->Command("P_SORT_RESETPOSINDEX"));
        cmd.SetParam("ATABLENAME", Variant(table));
        cmd.SetParam("RESORT", Variant(static_cast<int32_t>(AResort ? 1 : 0)));
        cmd.Execute(tr);
    });
}

std::unique_ptr<remoting::Binary> TqxBaseInfoService::GetBaseInfoByClassId(const std::string& ALogicalName,
                                                                           int64_t AClassId) {
    KnownDataset(ALogicalName);
    const std::string tree = TqxBaseInfoQueryHelper::ClassTreeType(text::Trim(ALogicalName));
    // An empty tree type means the rows are not arranged in a SYSCLASSES tree, so the class id is
    // matched by itself. Otherwise the rows of all classes below it are included.
    if (tree.empty())
        return std::make_unique<remoting::Binary>(Helper().QueryBaseInfoByClassId(ALogicalName, AClassId));
    return std::make_unique<remoting::Binary>(
        Helper().QueryBaseInfoByClassIds(ALogicalName, ClassDescendants(tree, AClassId)));
}

// The start class comes first even if it has no children or no row. If classes 2 and 3 lie under
// 1, 4 lies under 2, and the rows are read in that order, the stack gives 1, 3, 2, 4. Siblings
// come out reversed, so don't rely on their order.
std::vector<int64_t> TqxBaseInfoService::ClassDescendants(const std::string& AClassType, int64_t AClassId) {
    // One read of the tree; each class is visited once, so a PARENTID cycle ends.
    std::multimap<int64_t, int64_t> children;
    {
        fb::Statement st(GetConnection().Transaction(),
                         "SELECT ID_, PARENTID FROM SYSCLASSES WHERE CLASSTYPE = :T AND PARENTID IS NOT NULL");
        st.Set("T", Variant(AClassType));
        st.Execute();
        while (st.Fetch()) children.emplace(st.GetInt64(1), st.GetInt64(0));
        st.Close();
    }
    std::vector<int64_t> out;
    std::set<int64_t> seen;
    std::vector<int64_t> stack{AClassId};
    while (!stack.empty()) {
        const int64_t id = stack.back();
        stack.pop_back();
        if (!seen.insert(id).second) continue;
        out.push_back(id);
        auto range = children.equal_range(id);
        for (auto it = range.first; it != range.second; ++it) stack.push_back(it->second);
    }
    return out;
}

std::unique_ptr<remoting::Binary> TqxBaseInfoService::GetBaseInfoById(const std::string& ALogicalName,
                                                                      int64_t AObjectId, const services::StringArray*) {
    // Goods are read from the dataset that carries the photo; other names are used as given.
    const std::string name = text::SameText(text::Trim(ALogicalName), "Goods") ? "GoodsWithPhoto" : ALogicalName;
    data::Dataset ds(KnownDataset(name));
    ds.Where().Add("ID_", data::Condition::pcEqual, Variant(AObjectId));
    if (!text::SameText(text::Trim(ALogicalName), "Employees")) return Stream({&ds});
    // An employee answers two datasets in one stream, the row itself first and then the plans for
    // the session's shop. The A. and B. prefixes are aliases in that dataset's SQL, so renaming
    // them there breaks these conditions.
    data::Dataset plans(KnownDataset("EMPLOYEEPUSHMONEYPLAN"));
    plans.Where().Add("A.EMPLOYEEID", data::Condition::pcEqual, Variant(AObjectId));
    plans.Where().Add("B.SHOPID", data::Condition::pcEqual, Variant(ShopId()));
    return Stream({&ds, &plans});
}

namespace {

// The field names of a ";"-separated list, each a field of the dataset.
std::vector<std::string> KnownFields(const data::DatasetDef& def, const std::string& fieldText) {
    std::vector<std::string> fields;
    for (auto& f : TqxBaseInfoQueryHelper::BuildFieldList(fieldText)) {
        std::string name = text::Trim(f);
        if (def.FieldIndex(name) < 0) throw Exception(UnknownNameMessage(name));
        fields.push_back(name);
    }
    return fields;
}

}  // namespace

std::unique_ptr<remoting::Binary> TqxBaseInfoService::GetBaseInfoPrintData(const std::string& ADataTableName,
                                                                           int32_t AQueryType,
                                                                           const Variant& AQueryCondition,
                                                                           const std::string& AQueryFields) {
    const data::DatasetDef& def = KnownDataset(ADataTableName);
    data::Dataset ds(def);
    const bool goods = text::SameText(def.name, "PRINT_GOODS");
    // The logistics company print skips all conditions below and returns its rows unfiltered,
    // whatever query type and condition are passed.
    if (!text::SameText(def.name, "PRINT_MATERIALFLOWCOMPANY")) {
        // The query type decides how AQueryCondition is read: with 0 it is a class id, otherwise
        // it is a search text.
        if (AQueryType == 0) {
            // A class prints the rows of its sub-classes too, as its list shows them.
            const std::string name = text::UpperAscii(def.name);
            // Dropping the six characters of "PRINT_" gives the name whose class tree applies, so
            // PRINT_GOODS looks up GOODS. A name without that prefix has no tree, and only the
            // given class id is used.
            const std::string tree =
                name.rfind("PRINT_", 0) == 0 ? TqxBaseInfoQueryHelper::ClassTreeType(name.substr(6)) : std::string();
            std::string ids;
            for (int64_t id : tree.empty() ? std::vector<int64_t>{AQueryCondition.AsInt64Def(0)}
                                           : ClassDescendants(tree, AQueryCondition.AsInt64Def(0)))
                ids += (ids.empty() ? "" : ",") + std::to_string(id);
            // The ids travel as one comma-separated text. Class 5 without sub-classes gives "5";
            // with 8 and 9 below it, all three are listed.
            ds.Where().Add("S.ID_", data::Condition::pcIn, Variant(ids));
            // Keeps only goods rows that are their own base goods, so further rows pointing to the
            // same base goods are not printed.
            if (goods) ds.Where().AddText("B.ID_ = B.BASEGOODSID");
        } else {
            const std::string search = AQueryCondition.AsStringDef("");
            if (goods) ds.Where().AddText("B.ID_ = B.BASEGOODSID");
            if (!search.empty()) {
                std::vector<std::string> columns;
                // The names were checked against the dataset by KnownFields before they are joined
                // to the alias. An empty search text or an empty field list adds no search
                // condition.
                for (auto& f : KnownFields(def, AQueryFields)) columns.push_back("B." + f);
                if (!columns.empty()) ds.Where().AddContaining(columns, search);
            }
        }
    }
    return Stream({&ds});
}

std::unique_ptr<remoting::Binary> TqxBaseInfoService::QueryAnyBaseInfo(const std::string& ALogicalName,
                                                                       const std::string& AQueryFields,
                                                                       const std::string& AQueryStr,
                                                                       const std::string& AWhereClause) {
    // The returned list is dropped; the call is there to refuse unknown tables and fields before
    // the helper builds its query.
    KnownFields(KnownDataset(ALogicalName), AQueryFields);
    return std::make_unique<remoting::Binary>(Helper().QueryAnyBaseInfo(ALogicalName, AQueryFields, AQueryStr, AWhereClause));
}

// ---- accounts ----

std::vector<int64_t> TqxBaseInfoService::AccountDescendants(const std::vector<int64_t>& roots) {
    // One read of the chart; the walk visits each account once, so a PARENT_ID cycle ends.
    std::multimap<int64_t, int64_t> children;
    {
        // The sort order survives because a multimap keeps entries with equal keys in the order
        // they were inserted.
        fb::Statement st(GetConnection().Transaction(), "SELECT ID_, PARENT_ID FROM ACCOUNT ORDER BY CODE_, ID_");
        st.Execute();
        while (st.Fetch())
            if (!st.IsNull(1)) children.emplace(st.GetInt64(1), st.GetInt64(0));
        st.Close();
    }
    std::vector<int64_t> out;
    std::set<int64_t> seen;
    std::vector<int64_t> stack;
    // A stack hands back the last entry first, so roots are pushed in reverse to be visited in the
    // order given. The children below are reversed for the same reason.
    for (auto it = roots.rbegin(); it != roots.rend(); ++it) stack.push_back(*it);
    while (!stack.empty()) {
        int64_t id = stack.back();
        stack.pop_back();
        if (!seen.insert(id).second) continue;
        out.push_back(id);
        auto range = children.equal_range(id);
        std::vector<int64_t> kids;
        for (auto it = range.first; it != range.second; ++it) kids.push_back(it->second);
        for (auto it = kids.rbegin(); it != kids.rend(); ++it) stack.push_back(*it);
    }
    return out;
}

std::unique_ptr<remoting::Binary> TqxBaseInfoService::GetChildAccountsByParentCodeList(const std::string& AParentCodeList,
                                                                                       int64_t AHistoryId, int64_t AShopId,
                                                                                       bool AExcludeLeaf) {
    // Parsing comes first, so a malformed list is refused before the database is asked.
    const auto codes = ParseCodeList(AParentCodeList);
    std::vector<int64_t> parents;
    if (!codes.empty()) {
        std::string sql = "SELECT ID_ FROM ACCOUNT WHERE SHOP_ID = :SHOP AND CODE_ IN (";
        // Writes one named parameter per code, so two codes give ":C0, :C1". The loop that sets
        // the values must use the same numbering.
        for (size_t i = 0; i < codes.size(); ++i) sql += (i ? ", :C" : ":C") + std::to_string(i);
        fb::Statement st(GetConnection().Transaction(), sql + ") ORDER BY CODE_");
        st.Set("SHOP", Variant(AShopId));
        for (size_t i = 0; i < codes.size(); ++i) st.Set("C" + std::to_string(i), Variant(codes[i]));
        st.Execute();
        while (st.Fetch()) parents.push_back(st.GetInt64(0));
        st.Close();
    }
    // Leaving out leaf accounts takes precedence over the history: with AExcludeLeaf set,
    // AHistoryId does not influence the choice of dataset.
    const char* name = AExcludeLeaf ? "ACCOUNTWITHOUTLEAF" : AHistoryId != 0 ? "MONTHBALANCE" : "ACCOUNT";
    data::Dataset ds(KnownDataset(name));
    if (!parents.empty()) {
        // The field test is needed because the chosen dataset need not have a HISTORYID column,
        // for instance when leaf accounts are excluded.
        if (AHistoryId != 0 && ds.Def().FieldIndex("HISTORYID") >= 0)
            ds.Where().Add("HISTORYID", data::Condition::pcEqual, Variant(AHistoryId));
        std::string list;
        // The walk starts with the parents themselves, so the answer holds them as well as the
        // accounts below.
        for (int64_t id : AccountDescendants(parents)) list += (list.empty() ? "" : ",") + std::to_string(id);
        ds.Where().Add("ID_", data::Condition::pcIn, Variant(list));
    }
    return Stream({&ds});
}

// An account belongs to itself, since the walk lists its root. The walk lists a root without
// checking that it exists, so the extra query makes an id unknown to ACCOUNT answer false.
bool TqxBaseInfoService::AccountIdBelongTo(int64_t AChildId, int64_t AParentid) {
    const auto ids = AccountDescendants({AParentid});
    return std::find(ids.begin(), ids.end(), AChildId) != ids.end() &&
           HasRow("SELECT 1 FROM ACCOUNT WHERE ID_ = :ID", AChildId);
}

bool TqxBaseInfoService::IsAccountUsed(int64_t AccountId) {
    data::Dataset ds(KnownDataset("AccountUsed"));
    ds.SetParam("ACCOUNTID", Variant(AccountId));
    return Open(ds)->RecordCount() > 0;
}

// The two ids are tested against different tables: the account itself against payment types, its
// parent against bill lines and bill heads. The first hit throws, and returning normally means no
// reference was found.
void TqxBaseInfoService::CheckAccount(int64_t AId, int64_t AParentId) {
    auto any = [&](const char* sql, int64_t id) { return HasRow(sql, id); };
    if (any("SELECT FIRST 1 1 FROM PAYMENTTYPE WHERE ACCOUNT_ID = :ID", AId))
        throw Exception("此科目已被基本信息中的支付方式所引用！");
    if (any("SELECT FIRST 1 1 FROM BILLDETAIL WHERE ACCOUNT_ID = :ID", AParentId) ||
        any("SELECT FIRST 1 1 FROM BILL WHERE ACCOUNT_ID = :ID", AParentId))
        throw Exception("此科目的上级科目已被单据所引用！");
}

void TqxBaseInfoService::ReCalcAccount() {
    InTransaction([&](fb::Transaction& tr) { data::Command(GetSchema()->Command("P_ACCOUNT_RECALC")).Execute(tr); });
}

std::unique_ptr<services::CompanyReport> TqxBaseInfoService::GetCompanyReport() {
    data::Dataset ds(KnownDataset("P_COMPANYREPORT"));
    auto t = Open(ds);
    auto r = std::make_unique<services::CompanyReport>();
    // No row is not an error; the caller gets a fresh report object. A null figure in an existing
    // row is read as 0.
    if (t->IsEmpty()) return r;
    t->First();
    auto d = [&](const char* f) { return t->Value(f).AsDoubleDef(0); };
    r->EmployeeTotal = d("EMPLOYEETOTAL");
    r->PartnerTotal = d("PARTNERTOTAL");
    r->StoreHouseTotal = d("STOREHOUSETOTAL");
    r->GoodsTotal = d("GOODSTOTAL");
    r->CashTotal = d("CASHTOTAL");
    r->CashBankTotal = d("CASHBANKTOTAL");
    r->ReceiveTotal = d("RECEIVETOTAL");
    r->PayTotal = d("PAYTOTAL");
    r->CostTotal = d("COSTTOTAL");
    r->ProfitTotal = d("PROFITTOTAL");
    return r;
}

std::unique_ptr<remoting::Binary> TqxBaseInfoService::GetBillTypes() {
    data::Dataset ds(KnownDataset("BillType"));
    return Stream({&ds});
}

// Reads the same dataset as GetBillTypes but answers typed items instead of a stream. Null columns
// become 0 or empty text, so each row yields an item.
std::unique_ptr<services::qxBillTypes> TqxBaseInfoService::GetBillTypeList() {
    data::Dataset ds(KnownDataset("BillType"));
    auto t = Open(ds);
    auto r = std::make_unique<services::qxBillTypes>();
    for (int i = 0; i < t->RecordCount(); ++i) {
        t->MoveTo(i);
        auto* item = r->Add();
        item->BillTypeId = t->Value("ID_").AsInt64Def(0);
        item->TypeCode = t->Value("CODE_").AsStringDef("");
        item->TypeName = t->Value("NAME_").AsStringDef("");
    }
    return r;
}

// ---- registration ----

namespace {

remoting::ServiceRegistration BaseInfoServiceRegistration() {
    std::vector<std::string> operations;
    // The operation names are taken from the library's service description, so a new operation is
    // registered without being listed here. The service name must match that description exactly,
    // or the list stays empty.
    for (const auto& s : services::qxLibraryServices())
        if (s.name == "qxBaseInfoService")
            for (const auto& op : s.operations) operations.push_back(op.name);
    // Rights are declared while the registration is being built, before the registration is
    // returned.
    DeclareBaseInfoServiceRights();
    return SuperServiceRegistration(
        "qxBaseInfoService", [] { return std::unique_ptr<TqxSuperService>(std::make_unique<TqxBaseInfoService>()); },
        services::TqxBaseInfoService_Invoker::Get(), operations, true);
}

}  // namespace

QX_REGISTER_SERVICE(soBaseInfoService, "qxBaseInfoService", BaseInfoServiceRegistration);

}  // namespace qx
