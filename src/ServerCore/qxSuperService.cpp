/*
 * Runs remote operations inside a fixed frame and gives services their shared database tools.
 * SuperServiceRegistration wraps an operation so that a call activates the service from its
 * session, tests the declared right, runs the operation and deactivates the service again,
 * whatever the outcome. In between, the work shares one leased connection, taken on first need,
 * and with it one transaction; what is not committed is rolled back on release. Saves go from the
 * request stream through stamping and right checks to the processor. Failures in the database
 * engine's words are logged and replaced by a readable sentence.
 */
#include "qxSuperService.h"

#include <algorithm>
#include <cctype>

#include "qxDateTime.h"
#include "qxBusinessProcessor.h"
#include "qxFbError.h"
#include "qxFbStatement.h"
#include "qxFormat.h"
#include "qxLibrary_Invk.h"
#include "qxRemotingErrors.h"
#include "qxServerFramework.h"
#include "qxServerUtils.h"
#include "qxServerMessageBroker.h"
#include "qxSrvBaseInfo.h"
#include "qxText.h"

namespace qx {

// ---- TqxServiceHelper ----

data::Connection& TqxServiceHelper::GetConnection() { return Service.GetConnection(); }

// A borrowed pointer: the service owns the session object for the length of the call, and it is
// null before activation and after DoDeactivate.
TqxSessionObject* TqxServiceHelper::GetSessionObject() { return Service.SessionObject.get(); }

data::ConnectionManager* TqxServiceHelper::GetConnectionManager() { return ServerFramework().ConnectionManager; }

// Needs a service with a schema; one whose GetSchema returns null gets the error that names the
// dataset.
std::unique_ptr<data::Dataset> TqxServiceHelper::NewDataSet(const std::string& datasetName) {
    const data::Schema* schema = Service.GetSchema();
    if (!schema) throw data::ESchemaError("找不到名为" + datasetName + "的数据集！");
    return std::make_unique<data::Dataset>(schema->Dataset(datasetName));
}

// The definition is built inside sqlDefs_ instead of in a local variable, so it still exists after
// this function returns.
std::unique_ptr<data::Dataset> TqxServiceHelper::NewSQLDataset(const std::string& sql, const std::string& datasetName) {
    data::DatasetDef& def = sqlDefs_.emplace_back();
    def.name = datasetName;
    def.statementType = data::StatementType::SQL;
    def.text = sql;
    return std::make_unique<data::Dataset>(def);
}

// The caller owns this connection. It is not the leased one, so InTransaction neither commits nor
// rolls back what is done on it.
std::unique_ptr<data::Connection> TqxServiceHelper::NewConnection(const std::string& connectionName) {
    auto* cm = GetConnectionManager();
    if (!cm) throw Exception("服务器框架没有连接管理器！");
    return cm->NewConnection(connectionName);
}

// Runs in the leased connection's open transaction and commits nothing. Outside InTransaction the
// change is lost at deactivation unless the caller commits.
void TqxServiceHelper::ExecSQL(const std::string& sql) {
    fb::Statement st(GetConnection().Transaction(), sql);
    st.Execute();
}

void TqxServiceHelper::WriteDataSets(const std::vector<data::Dataset*>& datasets, data::DataStreamWriter& writer) {
    auto& tr = GetConnection().Transaction();
    // Costs leave the server only for users who may see them.
    std::function<bool(std::string_view)> blank;
    // blank stays an empty function for a user who holds kRightViewCost.
    if (Service.SessionObject && !Service.Rights().Can(kRightViewCost)) blank = IsCostColumn;
    for (data::Dataset* ds : datasets)
        if (ds) ds->WriteTo(tr, writer, blank);
}

// Goes through the other overload, so the rule for cost columns holds here too.
Bytes TqxServiceHelper::WriteDataSets(const std::vector<data::Dataset*>& datasets) {
    data::DataStreamWriter w;
    WriteDataSets(datasets, w);
    return w.Finish();
}

// ---- TqxSuperService ----

TqxSuperService::TqxSuperService(std::string className) : className_(std::move(className)) {}

TqxSuperService::~TqxSuperService() = default;

std::unique_ptr<TqxServiceHelper> TqxSuperService::CreateServiceHelper() {
    return std::make_unique<TqxServiceHelper>(*this);
}

// Created on first use and kept between calls: DoDeactivate only tells the helper that the call
// has ended.
IqxServiceHelper& TqxSuperService::ServiceHelper() {
    if (!helper_) helper_ = CreateServiceHelper();
    return *helper_;
}

// Drops one leading T: "TqxGoodsService" gives "qxGoodsService". Other names, and an empty one,
// come back unchanged.
std::string TqxSuperService::GetServiceName() const {
    if (!className_.empty() && (className_[0] == 'T' || className_[0] == 't')) return className_.substr(1);
    return className_;
}

// The order matters: the session object must be set before the rights can be used, and
// connectionName_ before GetConnection can lease. A throw half way is cleaned up by the wrapper's
// Scope, which calls DoDeactivate.
void TqxSuperService::DoActivate() {
    remoting::CallContext& ctx = Context();
    remoting::Session* session = ctx.CurrentSession();
    TqxSessionObjectPtr obj = session ? SessionObjectList().GetSessionObject(*session) : nullptr;
    if (!obj) throw remoting::ESessionNotFound("Session " + ctx.ClientId().ToString() + " could not be found");
    SessionObject = obj;
    // A back pointer without ownership; DoDeactivate takes it away so that the session does not
    // point to an idle service.
    obj->Service = this;
    connectionName_ = SessionValue(*session, "ConnectionName").AsStringDef("");
    BaseInfoManager = &ServerBaseInfoManager(connectionName_);
    OnlinePosList = &PosList(connectionName_);
    // Only stale rights are read again, so a call with current rights takes no connection here.
    if (!obj->RightsCurrent()) obj->Load(GetConnection());
    LogIt(FormatDateTime("yyyy-mm-dd hh:nn:ss", Now()) + " 服务激活: " + GetServiceName() + " 客户端ID: " +
          ctx.ClientId().ToString() + " ");
}

// Also runs after an activation that failed early, so SessionObject and helper_ may still be null
// here.
void TqxSuperService::DoDeactivate() {
    // Another service of the same session may have put itself here in the meantime; its pointer
    // must stay.
    if (SessionObject && SessionObject->Service == this) SessionObject->Service = nullptr;
    SessionObject.reset();
    BaseInfoManager = nullptr;
    OnlinePosList = nullptr;
    lease_.Release();  // an open transaction is rolled back before the connection is reused
    if (helper_) helper_->EndCall();
}

// The first use in a call takes the lease and later uses return the same connection. That is why
// QueryValue, GetId and InTransaction see each other's uncommitted work.
data::Connection& TqxSuperService::GetConnection() {
    if (!lease_) {
        auto* cm = ServerFramework().ConnectionManager;
        if (!cm) throw Exception("服务器框架没有连接管理器！");
        if (connectionName_.empty()) throw Exception("会话没有账套！");
        lease_ = cm->Acquire(connectionName_);
    }
    return *lease_;
}

// Commits whatever the leased connection's transaction holds, including statements run before this
// call. Do not nest it: an inner call would commit the unfinished work of the outer one.
void TqxSuperService::InTransaction(const std::function<void(fb::Transaction&)>& work) {
    data::Connection& c = GetConnection();
    try {
        work(c.Transaction());
        c.Commit();
    } catch (...) {
        // The work may have ended the transaction itself, so there is not always something to roll
        // back.
        if (c.InTransaction()) c.Rollback();
        throw;
    }
}

// Runs for one delta just before it is saved, after DoBeforeProcessDeltaList has seen the whole
// list.
void TqxSuperService::DoBeforeProcessDelta(data::BusinessProcessor&, data::Delta& delta) {
    data::StampChangeTimes(delta, Now());
}

void TqxSuperService::DoBeforeProcessDeltaList(std::vector<data::Delta>& deltas) {
    // The clock is read once, so the deltas of one save get the same time in this pass, even if it
    // crosses a second.
    const TDateTime now = Now();
    for (auto& d : deltas) data::StampChangeTimes(d, now);
}

// The schema is tested first, so a service without one fails before a connection is leased. The
// deltas are saved together or not at all.
void TqxSuperService::ApplyDeltas(std::vector<data::Delta>& deltas) {
    if (!GetSchema()) throw data::ESchemaError("服务没有数据架构！");
    InTransaction([&](fb::Transaction& tr) { ProcessDeltas(tr, deltas); });
}

// Returns the deltas in the order of names, not of the stream, so the caller decides which table
// is saved first. No stream or an empty one gives an empty list.
std::vector<data::Delta> TqxSuperService::ReadStreamDeltas(const remoting::Binary* stream,
                                                     const std::vector<std::string>& names) const {
    std::vector<data::Delta> deltas;
    if (!stream || stream->data.empty()) return deltas;
    data::DataStreamReader reader(stream->data);
    // A delta of a table the service does not know is refused; one of a known table
    // the operation does not save is left alone (a stream may serve several saves).
    const data::Schema* schema = GetSchema();
    // The names are checked before a delta is read, so an unknown table stops the save as a whole.
    for (const auto& present : reader.DeltaNames())
        if (std::none_of(names.begin(), names.end(), [&](const std::string& n) { return text::SameText(n, present); }) &&
            (!schema || !schema->FindDataset(present)))
            throw Exception("未知的表或字段：" + present);
    for (const auto& n : names)
        if (reader.HasDelta(n)) {
            data::Delta d = reader.ReadDelta(n);
            // Takes the caller's spelling of the name, because ProcessDeltas looks the dataset up
            // by d.name.
            d.name = n;
            CheckNoPasswordField(d);
            deltas.push_back(std::move(d));
        }
    return deltas;
}

// Works in the caller's transaction and leaves the commit to it; ApplyDeltas is the variant that
// brings its own.
void TqxSuperService::ProcessDeltas(fb::Transaction& tr, std::vector<data::Delta>& deltas) {
    const data::Schema* schema = GetSchema();
    if (!schema) throw data::ESchemaError("服务没有数据架构！");
    DoBeforeProcessDeltaList(deltas);
    // Rights are tested after the list hook, which may change the deltas, and for the complete
    // list before the first write.
    for (const auto& d : deltas) CheckDeltaRights(schema->Dataset(d.name), d);
    for (auto& d : deltas) {
        data::BusinessProcessor p(schema->Dataset(d.name));
        p.BeforeProcessDelta = [this](data::BusinessProcessor& bp, data::Delta& dd) { DoBeforeProcessDelta(bp, dd); };
        p.ProcessDelta(tr, d);
    }
}

// Gives the first column of the first row and ignores further rows; no row gives Null.
Variant TqxSuperService::QueryValue(const std::string& sql, const std::vector<std::pair<std::string, Variant>>& params) {
    fb::Statement st(GetConnection().Transaction(), sql);
    for (const auto& [name, value] : params) st.Set(name, value);
    st.Execute();
    // The value is taken before Close, while the row is still current.
    Variant v = st.Fetch() ? st.Get(0) : Variant::Null();
    st.Close();
    return v;
}

std::unique_ptr<data::DataTable> TqxSuperService::CreateCDS(const data::Dataset& ds) {
    return ds.Open(GetConnection().Transaction());
}

// Reserves count numbers and returns the last of them: with the generator at 100, GetId(5) returns
// 105 and the caller owns 101 to 105. Generators stand outside transactions, so a rollback leaves
// a gap and does not give the numbers back.
int64_t TqxSuperService::GetId(int64_t count) {
    fb::Statement st(GetConnection().Transaction(),
                     "select gen_id(GEN_VELLIFORM_ID, " + std::to_string(count) + ") from rdb$database");
    st.Execute();
    if (!st.Fetch()) throw Exception("GEN_VELLIFORM_ID");
    return st.GetInt64(0);
}

namespace {
// The order of names decides, not the order of the dataset's parameters; null when none is
// declared.
const data::ParamDef* FindFirstParam(const data::DatasetDef& ds, std::initializer_list<const char*> names) {
    for (const char* n : names)
        if (const auto* p = ds.FindParam(n)) return p;
    return nullptr;
}
}  // namespace

const data::ParamDef* TqxSuperService::FindSessionIdParam(const data::DatasetDef& ds) {
    return FindFirstParam(ds, {"SESSION_ID", "SESSIONID", "ASESSION_ID", "ASESSIONID"});
}

// A dataset that declares both SHOPID and ASHOPID gives ASHOPID, which stands first in the list.
const data::ParamDef* TqxSuperService::FindShopIdParam(const data::DatasetDef& ds) {
    return FindFirstParam(ds, {"ASHOPID", "SHOPID", "SHOP_ID", "ASHOP_ID"});
}

// Splits at ";" and keeps order and duplicates: " 12 ;~15~;;-3" gives "12", "15", "-3". Empty
// items are skipped, and one item that is not a whole number fails the entire text.
std::vector<std::string> SplitIdText(const std::string& idText) {
    std::vector<std::string> ids;
    size_t start = 0;
    // The bound includes the end of the text, so "12;" makes one more pass with an empty item.
    // After the last item start is size + 1, which ends the loop.
    while (start <= idText.size()) {
        size_t end = idText.find(';', start);
        if (end == std::string::npos) end = idText.size();
        std::string item = idText.substr(start, end - start);
        while (!item.empty() && std::isspace(static_cast<unsigned char>(item.back()))) item.pop_back();
        size_t b = 0;
        while (b < item.size() && std::isspace(static_cast<unsigned char>(item[b]))) ++b;
        // Blanks are cut before the "~" pair is removed, so blanks inside the pair remain and are
        // refused below. "~~" becomes empty and is skipped; a single "~" is refused.
        item = item.substr(b);
        // An item may stand between two "~" ("~12~;~15~").
        if (item.size() >= 2 && item.front() == '~' && item.back() == '~') item = item.substr(1, item.size() - 2);
        if (!item.empty()) {
            size_t i = item[0] == '-' ? 1 : 0;
            // 19 digits is the length of the largest 64-bit integer. A lone "-" fails because no
            // digit follows it.
            bool ok = i < item.size() && item.size() - i <= 19;
            for (; ok && i < item.size(); ++i) ok = std::isdigit(static_cast<unsigned char>(item[i]));
            if (!ok) throw Exception("无效的编号：" + item);
            ids.push_back(std::move(item));
        }
        start = end + 1;
    }
    return ids;
}

// Hands the ids to the procedure under a new key and returns the key, even when there are no ids.
// It commits nothing itself, unlike InsertIdList, so the caller must use the key in the same
// transaction or commit.
int64_t TqxSuperService::BatchInsertSelectIds(const std::string& idText) {
    const int64_t key = GetId();
    const auto ids = SplitIdText(idText);
    data::Connection& c = GetConnection();
    fb::Statement st(c.Transaction(), "EXECUTE PROCEDURE P_INSERTTMPGOODSIDS(:ASESSIONID, :AIDTEXT)");
    auto call = [&](const std::string& chunk) {
        st.Set("ASESSIONID", Variant(key));
        st.Set("AIDTEXT", Variant(chunk));
        st.Execute();
    };
    std::string chunk;
    for (const auto& id : ids) {
        if (!chunk.empty()) chunk += ";";
        chunk += id;
        // The test comes after the append, so a chunk can pass 500: at most 499 characters, a ";"
        // and an id of 20 make 520. The procedure's parameter must hold that much.
        if (chunk.size() >= 500) {
            call(chunk);
            chunk.clear();
        }
    }
    if (!chunk.empty()) call(chunk);
    return key;
}

// Stores the ids under a new key in SELECTEDIDS and commits, so later calls can read them. "12;15"
// is stored as "~12~;~15~"; the marks let a search for "~1~" miss 12.
int64_t TqxSuperService::InsertIdList(const std::string& idText) {
    const int64_t key = GetId();
    const auto ids = SplitIdText(idText);
    // Without ids the key is still valid but has no rows, and nothing is committed.
    if (ids.empty()) return key;
    InTransaction([&](fb::Transaction& tr) {
        fb::Statement st(tr, " INSERT INTO SELECTEDIDS(SESSIONID, IDTEXT)  VALUES (:SESSIONID,:IDTEXT)");
        auto insert = [&](const std::string& chunk) {
            st.Set("SESSIONID", Variant(key));
            st.Set("IDTEXT", Variant(chunk));
            st.Execute();
        };
        std::string chunk;
        for (const auto& id : ids) {
            if (!chunk.empty()) chunk += ";";
            chunk += "~" + id + "~";
            // One key may have several rows. A row is closed only after a complete id, so no id is
            // split; the longest text is 14999 + 1 + 22 = 15022 characters.
            if (chunk.size() >= 15000) {
                insert(chunk);
                chunk.clear();
            }
        }
        if (!chunk.empty()) insert(chunk);
    });
    return key;
}

// Clears both tables in one transaction, so the caller need not know which kind of list the key
// belongs to. A key without rows does no harm.
void TqxSuperService::DeleteSeletedIds(int64_t key) {
    InTransaction([&](fb::Transaction& tr) {
        for (const char* sql : {"DELETE FROM TMPGOODSIDS WHERE SESSIONID = :K", "DELETE FROM SELECTEDIDS WHERE SESSIONID = :K"}) {
            fb::Statement st(tr, sql);
            st.Set("K", Variant(key));
            st.Execute();
        }
    });
}

TqxServerMessageBroker& TqxSuperService::MessageBroker() { return ServerMessageBroker(); }

// The qx:: prefix is needed: without it the method would call itself.
void TqxSuperService::LogIt(const std::string& text) { qx::LogIt(text); }

// ---- registration ----

bool IsCostColumn(std::string_view name) {
    // The parts match anywhere in the name and in either letter case, so "AvgCostPrice" is a cost
    // column. "COST" alone must be the whole name, so "CostCenter" is not one.
    const std::string n = text::UpperAscii(name);
    for (const char* part : {"COSTPRICE", "COSTSUM", "COSTMONEY", "PROFIT", "INICOST"})
        if (n.find(part) != std::string::npos) return true;
    return n == "COST";
}

// The reference points into the session object and must not be kept beyond the call. The Require
// methods rely on this, so they work only between activation and deactivation.
const TqxServerRights& TqxSuperService::Rights() const {
    if (!SessionObject) throw Exception("会话没有权限信息！");
    return SessionObject->Rights;
}

// Never returns. The refusal is logged with user and operation before the throw, and its type lets
// RunInSystemWords pass it on unchanged.
void TqxSuperService::Refuse(const std::string& message) {
    const std::string text = message.empty() ? "没有权限执行此操作：" + operation_ : message;
    std::string who = SessionObject ? SessionObject->UserCode + "(" + std::to_string(SessionObject->UserId) + ")" : "?";
    LogIt("拒绝: 用户 " + who + " 操作 " + operation_ + ": " + text);
    throw ERightRefused(text);
}

// The administrator passes before the action is looked at. For others a negative actionId is a
// refusal, and the message then leaves out the action's name.
void TqxSuperService::RequirePermit(int64_t actionId, TqxPermitType kind, const std::string& message) {
    const TqxServerRights& r = Rights();
    if (r.IsAdmin()) return;
    if (actionId < 0 || !r.HasPermit(actionId, kind))
        Refuse(message.empty() ? "没有权限执行此操作：" + operation_ + "（" + PermitCaption(kind) +
                                     (actionId < 0 ? std::string() : "：" + ActionName(actionId)) + "）"
                               : message);
}

void TqxSuperService::RequireRight(const std::string& name, const std::string& message) {
    if (!Rights().Can(name)) Refuse(message.empty() ? "没有权限执行此操作：" + operation_ + "（" + name + "）" : message);
}

// Only positive ids are tested; 0 and negative ones pass, so an operation that needs a store house
// has to demand one itself.
void TqxSuperService::RequireStoreHouse(int64_t storeHouseId) {
    if (storeHouseId > 0 && !Rights().CanAccessStoreHouse(storeHouseId))
        Refuse("您没有权限使用此仓库！");
}

void TqxSuperService::RequireShop(int64_t shopId) {
    if (shopId > 0 && !Rights().CanAccessShop(shopId)) Refuse("您没有权限使用此门店！");
}

// Sees only the declared right, not the request. ByArguments therefore passes here, and the
// operation has to make its own test, for example with RequireStoreHouse.
void TqxSuperService::CheckOperationRight(const TqxOperationRight& right) {
    switch (right.kind) {
        case TqxRightKind::Administrator:
            if (!Rights().IsAdmin()) Refuse("只有系统管理员才能执行此操作！");
            break;
        case TqxRightKind::Permit: RequirePermit(right.actionId, right.permit); break;
        case TqxRightKind::Named: RequireRight(right.name); break;
        case TqxRightKind::Everyone:
        case TqxRightKind::ByArguments: break;
    }
}

// Tests row by row what the user may do with the dataset's target table; one refused row refuses
// the delta.
void TqxSuperService::CheckDeltaRights(const data::DatasetDef& dataset, const data::Delta& delta) {
    if (!SessionObject || Rights().IsAdmin() || dataset.targetTable.empty()) return;
    // The administrator's own row (login, rights, deletion) is his alone.
    if (text::SameText(dataset.targetTable, "EMPLOYEES")) {
        // IndexOf is negative when the delta has no ID_ column, and a value list may be shorter
        // than the column list, hence both tests below. Old and new values are looked at, so a row
        // can neither leave nor take id 0. An id that is no number counts as -1, not as 0.
        const int id = delta.IndexOf("ID_");
        for (const auto& c : delta.changes)
            for (const auto* values : {&c.oldValues, &c.newValues})
                if (id >= 0 && static_cast<size_t>(id) < values->size() &&
                    (*values)[static_cast<size_t>(id)].AsInt64Def(-1) == 0)
                    Refuse("只有系统管理员才能修改系统管理员的信息！");
    }
    const int64_t action = ActionIdOfTable(dataset.targetTable);
    // A table without an action of its own needs no permit.
    if (action < 0) return;
    for (const auto& c : delta.changes) {
        // The kind comes from the single change: a delta with one insert and one delete needs both
        // ptNew and ptDelete.
        const TqxPermitType kind = c.kind == data::ChangeKind::Insert   ? ptNew
                                   : c.kind == data::ChangeKind::Delete ? ptDelete
                                                                        : ptEdit;
        RequirePermit(action, kind);
    }
}

namespace {

// The texts of the request (parameters, fields of records, elements of arrays) with
// the names they came under.
void RequestTexts(const remoting::Value& v, const std::string& name,
                  std::vector<std::pair<std::string, std::string>>& out) {
    // Descends through records and arrays. A field brings its own name, while array elements keep
    // the name of their array, so a text in field Remark of an element is listed as Remark.
    if (v.tag == remoting::Tag::String) out.emplace_back(name, v.scalar.AsStringDef(""));
    for (const auto& item : v.items)
        for (const auto& x : item.value) RequestTexts(x, item.name, out);
    for (const auto& e : v.elements) RequestTexts(e, name, out);
}

// Where the engine's own words start in a failure's text, or npos.
size_t EngineTextAt(const std::string& m) {
    static const char* const marks[] = {
        "arithmetic exception, numeric overflow", "Integer overflow", "Cannot transliterate character",
        "string right truncation",
        "Dynamic SQL Error", "violation of FOREIGN KEY", "violation of PRIMARY or UNIQUE KEY",
        "attempt to store duplicate value", "validation error for column", "lock conflict on no wait",
        "deadlock", "update conflicts with concurrent update", "conversion error from string", "SQL error code",
        "Token unknown", "Column unknown", "Table unknown", "-At procedure", "-At trigger", "Statement failed",
        "invalid request BLR", "Unsuccessful execution caused by"};
    size_t at = std::string::npos;
    // npos is the largest size_t, so a mark that is not found never wins the minimum.
    for (const char* mark : marks) at = std::min(at, m.find(mark));
    if (at == std::string::npos) return at;
    // The engine's text starts at the line that holds the mark.
    const size_t line = m.rfind('\n', at);
    // Lines above the mark are the system's own words: "Row 3\nDynamic SQL Error" gives 6, the
    // start of the second line. A mark in the first line gives 0.
    return line == std::string::npos ? 0 : line + 1;
}

// The system's sentence for the engine's text, naming what the request sent where it can.
std::string SystemSentence(const std::string& engine, const remoting::Message& req) {
    // The order of the tests matters, because one engine text can match several. A text that is
    // too long is also reported as "numeric overflow, or string truncation", so the length test
    // must come before the number test near the end.
    std::vector<std::pair<std::string, std::string>> texts;
    for (const auto& p : req.params) RequestTexts(p.value, p.name, texts);
    if (engine.find("Cannot transliterate character") != std::string::npos) {
        // The first text of the request that yields a message is the one named.
        for (const auto& [name, value] : texts)
            if (std::string m = data::UnstorableCharsMessage(value); !m.empty()) return m;
        return "文字中有账套字符集不能保存的字符！";
    }
    if (const int max = data::ExpectedLengthIn(engine); max >= 0) {
        // A text of the request is at fault only when it is the value that did not
        // fit, as long as the engine says (its bytes as sent): a procedure may
        // overflow a text of its own making.
        const int actual = data::ActualLengthIn(engine);
        for (const auto& [name, value] : texts) {
            // If the engine reports an actual length of 12, only a text of exactly 12 bytes is
            // blamed. If it gives no actual length, a text with more than max characters is.
            const bool atFault = actual >= 0 ? value.size() == static_cast<size_t>(actual)
                                             : data::CharCount(value) > static_cast<size_t>(max);
            if (atFault) return data::TooLongMessage(name, max);
        }
        // No text of the request fits, so the limit is given without a field name.
        return "文字太长：最多" + std::to_string(max) + "个字符";
    }
    if (engine.find("violation of FOREIGN KEY") != std::string::npos)
        return "引用的资料不存在或仍被其他资料引用，不能保存！";
    if (engine.find("violation of PRIMARY or UNIQUE KEY") != std::string::npos ||
        engine.find("attempt to store duplicate value") != std::string::npos)
        return "记录重复，不能保存！";
    if (const size_t at = engine.find("validation error for column "); at != std::string::npos) {
        // 28 is the length of the searched phrase. From "GOODS"."NAME_", followed by a comma, the
        // steps below leave NAME_. Without a comma the count becomes huge and substr takes the
        // rest of the text.
        std::string column = engine.substr(at + 28, engine.find(',', at) - at - 28);
        if (const size_t dot = column.rfind('.'); dot != std::string::npos) column = column.substr(dot + 1);
        column.erase(std::remove(column.begin(), column.end(), '"'), column.end());
        return "“" + column + "”" + (engine.find("*** null ***") != std::string::npos ? "不能为空！" : "的值不正确！");
    }
    if (engine.find("lock conflict") != std::string::npos || engine.find("deadlock") != std::string::npos ||
        engine.find("update conflicts") != std::string::npos)
        return "数据正被其他用户修改，请稍后再试！";
    if (engine.find("conversion error from string") != std::string::npos) return "输入的值格式不正确！";
    if (engine.find("numeric overflow") != std::string::npos || engine.find("Integer overflow") != std::string::npos)
        return "数值超出允许的范围！";
    // The last resort for engine texts that no test above knows; RunInSystemWords has logged the
    // details by then.
    return "数据库操作失败，请与系统管理员联系（详情见服务器日志）！";
}

// Runs the operation; a failure in the engine's words reaches the client as the
// system's sentence, the engine's text goes to the server log.
void RunInSystemWords(const remoting::InvokeFn& fn, remoting::Service& svc, remoting::Message& req,
                      remoting::Message& resp, const std::string& operation) {
    // Filled only when the failure needs translating; success returns from the try block, and
    // other failures are thrown on from their handlers.
    std::string text;
    try {
        fn(svc, req, resp);
        return;
    } catch (const fb::FbError& e) {
        // An exception a procedure raised carries the system's own sentence.
        if (std::string own = e.UserMessage(); own != e.what()) throw Exception(own);
        text = e.what();
    } catch (const ERightRefused&) {
        // Caught ahead of Exception, so a refusal keeps its type and is not searched for engine
        // marks.
        throw;
    } catch (const Exception& e) {
        text = e.what();
        // Without an engine mark the message is already the system's own, and the original
        // exception goes on.
        if (EngineTextAt(text) == std::string::npos) throw;
    }
    // npos is possible here only for an FbError without a known mark; its whole text then counts
    // as the engine's and there is no prefix.
    const size_t at = EngineTextAt(text);
    const std::string prefix = at == std::string::npos ? std::string() : text.substr(0, at);
    const std::string engine = at == std::string::npos ? text : text.substr(at);
    qx::LogIt("数据库错误: " + operation + ": " + text);
    // The prefix loses its trailing line breaks and blanks so that the sentence follows on the
    // same line: "Row 3:\n" becomes "Row 3:" plus the sentence.
    std::string lead = prefix;
    while (!lead.empty() && (lead.back() == '\n' || lead.back() == ' ')) lead.pop_back();
    throw Exception(lead + SystemSentence(engine, req));
}

}  // namespace

// Wraps fn in the complete life of a call. The lambda owns its copies of fn, right and operation,
// because it outlives the registration.
remoting::InvokeFn ActivatedOperation(remoting::InvokeFn fn, TqxOperationRight right, std::string operation) {
    return [fn = std::move(fn), right = std::move(right), operation = std::move(operation)](
               remoting::Service& svc, remoting::Message& req, remoting::Message& resp) {
        auto* s = dynamic_cast<TqxSuperService*>(&svc);
        if (!s) throw Exception("服务不是业务服务！");
        // Must be declared before DoActivate: its destructor then also deactivates when activation
        // or the right check throws.
        struct Scope {
            TqxSuperService& s;
            ~Scope() { s.DoDeactivate(); }
        } scope{*s};
        // Set before the right check, since Refuse puts the operation's name into the message and
        // the log.
        s->SetCurrentOperation(operation);
        s->DoActivate();
        // Needs the activated session for Rights(), and must precede fn so that a refused call
        // does no work.
        s->CheckOperationRight(right);
        RunInSystemWords(fn, svc, req, resp, operation);
    };
}

// The same life of a call without a declared right; failures are logged with an empty operation
// name.
remoting::InvokeFn ActivatedOperation(remoting::InvokeFn fn) {
    return [fn = std::move(fn)](remoting::Service& svc, remoting::Message& req, remoting::Message& resp) {
        auto* s = dynamic_cast<TqxSuperService*>(&svc);
        if (!s) throw Exception("服务不是业务服务！");
        struct Scope {
            TqxSuperService& s;
            ~Scope() { s.DoDeactivate(); }
        } scope{*s};
        s->DoActivate();
        RunInSystemWords(fn, svc, req, resp, "");
    };
}

// Builds the invoker from the service's own operations and the inherited data-access ones, each
// wrapped with its declared right. A missing declaration or operation is meant to show at
// registration and not at the first call.
remoting::ServiceRegistration SuperServiceRegistration(std::string serviceName,
                                                       std::function<std::unique_ptr<TqxSuperService>()> create,
                                                       std::shared_ptr<const remoting::Invoker> inner,
                                                       const std::vector<std::string>& operations, bool pooled) {
    static const std::vector<std::string> inherited = {
        "GetSchema", "GetData", "UpdateData", "ExecuteCommand", "ExecuteCommandEx", "GetTableSchema",
        "GetCommandSchema", "SQLGetData", "SQLGetDataEx", "SQLExecuteCommand", "SQLExecuteCommandEx",
        "GetDatasetScripts", "RegisterForDataChangeNotification", "UnregisterForDataChangeNotification"};
    std::vector<std::string> all = operations;
    all.insert(all.end(), inherited.begin(), inherited.end());
    // Must come before the first wrap, which dereferences the result of FindOperationRight without
    // a test.
    RequireDeclaredOperations(serviceName, all);
    auto wrap = [&](const remoting::InvokeFn& fn, const std::string& op) {
        return ActivatedOperation(fn, *FindOperationRight(serviceName, op), serviceName + "." + op);
    };
    auto inv = std::make_shared<remoting::Invoker>();
    for (const auto& op : operations) {
        // Without an inner invoker the first listed operation already fails; inner may be null
        // only when operations is empty.
        const remoting::InvokeFn* fn = inner ? inner->Find(op) : nullptr;
        if (!fn) throw Exception("找不到操作：" + serviceName + "." + op);
        inv->Add(op, wrap(*fn, op));
    }
    auto dataAccess = services::TDataAbstractService_Invoker::Get();
    // An operation the service brings itself keeps precedence over the inherited one of the same
    // name. A name the data-access invoker does not have is left out.
    for (const auto& op : inherited)
        if (!inv->Find(op))
            if (const remoting::InvokeFn* fn = dataAccess->Find(op)) inv->Add(op, wrap(*fn, op));
    remoting::ServiceCreator creator = [create = std::move(create)]() -> std::unique_ptr<remoting::Service> {
        return create();
    };
    remoting::ServiceRegistration reg;
    // serviceName may be moved only now: wrap captures it by reference and needs it for each
    // operation above.
    reg.name = std::move(serviceName);
    // A pooled instance serves later calls, possibly of other sessions, so DoDeactivate must clear
    // whatever belongs to one call.
    if (pooled) reg.factory = std::make_shared<remoting::PooledClassFactory>(creator, 50);
    else reg.factory = std::make_shared<remoting::PerCallClassFactory>(creator);
    reg.invoker = inv;
    // DoActivate throws without a session, so the operations cannot run without one.
    reg.requiresSession = true;
    return reg;
}

}  // namespace qx
