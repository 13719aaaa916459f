#include "qxBillService_Impl.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <climits>
#include <deque>
#include <map>
#include <mutex>
#include <optional>

#include "qxBillLineChecks.h"
#include "qxBillObjectChecks.h"
#include "qxBillPreparation.h"
#include "qxBillRules.h"
#include "qxBillTypeTraits.h"
#include "qxConflictRetry.h"
#include "qxDateTime.h"
#include "qxFbStatement.h"
#include "qxFormat.h"
#include "qxLibrary_Invk.h"
#include "qxServerLocks.h"
#include "qxServerMessageBroker.h"
#include "qxServerServices.h"
#include "qxText.h"

namespace qx {

namespace {

constexpr uint32_t kLockTimeoutMs = 5000;

const char* const kSaveBusy = "服务器正在处理其它客户端的保存操作，请稍后再试！";
const char* const kCodeBusy = "获取单据编号失败，系统忙，可能其它用户正在进行操作，请稍后再试！";
const char* const kPrepareBusy = "预审核单据失败，可能其它用户正在操作，请稍后再试！";
const char* const kPostBusy = "服务器正在处理其它客户端的审核操作，请稍后再试！";
const char* const kCopyBusy = "其它用户正在拷贝单据，请稍后再试！";

// The tables a save knows, in the order they are applied.
const char* const kSaveOrder[] = {"Bill", "BillDetail", "BillPayment", "RetailPayment", "BillExtra", "SequenceDetail"};

// The column of a save's table that names the bill.
std::string BillColumnOf(const std::string& table) {
    if (text::SameText(table, "Bill")) return "ID_";
    if (text::SameText(table, "SequenceDetail")) return "BILLID";
    return "BILL_ID";
}

std::string UpperTable(const std::string& table) { return text::UpperAscii(table); }

// The bill row, locked in the call's transaction when asked. A row another
// transaction holds raises the conflict; the caller's retry runs the work again.
struct BillRow {
    bool found = false;
    int status = 0;
    int64_t typeId = 0;
    int64_t auditorId = 0;
    int64_t specialId = 0;
    int64_t partnerId = 0;
    int64_t mfCompanyId = 0;
    int64_t shopId = 2;
    std::string code;
    TDateTime billDate;
    TDateTime modified;
    int64_t headStore = 0;  // the head's destination, else its source
};

// The columns of a BillRow, of BILL B.
const char* const kBillRowColumns =
    "B.BILLSTATUS, B.BILLTYPE_ID, B.AUDITOR_ID, B.SPECIAL_ID, B.PARTNER_ID, B.MATERIALFLOWCOMPANY_ID, "
    "COALESCE(B.SRCSHOP_ID, 2), B.CODE_, B.BILLDATE, B.MD_, COALESCE(NULLIF(B.DESTSTOREHOUSE_ID, 0), "
    "B.SRCSTOREHOUSE_ID)";

BillRow BillRowOf(fb::Statement& st) {
    BillRow r;
    r.found = true;
    r.status = static_cast<int>(st.GetInt64(0));
    r.typeId = st.GetInt64(1);
    r.auditorId = st.GetInt64(2);
    r.specialId = st.GetInt64(3);
    r.partnerId = st.GetInt64(4);
    r.mfCompanyId = st.GetInt64(5);
    r.shopId = st.GetInt64(6);
    r.code = st.GetString(7);
    r.billDate = st.IsNull(8) ? TDateTime() : st.GetDateTime(8);
    r.modified = st.IsNull(9) ? TDateTime() : st.GetDateTime(9);
    r.headStore = st.IsNull(10) ? 0 : st.GetInt64(10);
    return r;
}

BillRow LockBill(fb::Transaction& tr, int64_t billId, bool withLock = true) {
    fb::Statement st(tr, std::string("SELECT ") + kBillRowColumns + " FROM BILL B WHERE B.ID_ = :ID" +
                             (withLock ? " WITH LOCK" : ""));
    st.Set("ID", Variant(billId));
    st.Execute();
    return st.Fetch() ? BillRowOf(st) : BillRow();
}

// "当前单据已被"…"于"…"审核(红冲)，不能再进行保存操作！" for a bill a save must not touch.
void RefuseSaved(fb::Transaction& tr, const BillRow& row) {
    Variant name = fb::QueryValue(tr, "select Name_ from Employees where id_=" + std::to_string(row.auditorId));
    throw Exception("当前单据已被\"" + name.AsStringDef("") + "\"于\"" + FormatDateTime("yyyy-mm-dd hh:nn:ss", row.modified) +
                    "\"审核(红冲)，不能再进行保存操作！");
}

using billtypes::TqxBillTypeTraits;

// The traits from column `at` on (BILLTYPETRAIT's columns, billtypes::TraitColumns());
// a type without a row has the defaults.
TqxBillTypeTraits TraitsOf(fb::Statement& st, int at) {
    if (st.IsNull(at)) return TqxBillTypeTraits();
    std::vector<std::optional<std::string>> values;
    const int n = static_cast<int>(billtypes::TraitColumns().size());
    values.reserve(static_cast<size_t>(n));
    for (int i = at; i < at + n; ++i) values.push_back(st.IsNull(i) ? std::nullopt : std::optional(st.GetString(i)));
    return billtypes::TraitsFromRow(values);
}

// A bill type's traits as the account set holds them (BILLTYPETRAIT), by the condition on T.
TqxBillTypeTraits ReadTraits(fb::Transaction& tr, const std::string& where, const Variant& key) {
    static const std::string columns = billtypes::TraitColumnList("T");
    fb::Statement st(tr, "SELECT " + columns + " FROM BILLTYPETRAIT T " + where);
    st.Set("K", key);
    st.Execute();
    return st.Fetch() ? TraitsOf(st, 0) : TqxBillTypeTraits();
}

}  // namespace

TqxBillTypeTraits TraitsOfType(fb::Transaction& tr, const std::string& code) {
    return ReadTraits(tr, "WHERE T.CODE_ = :K", Variant(text::UpperAscii(code)));
}

TqxBillTypeTraits TraitsOfBill(fb::Transaction& tr, int64_t billId) {
    return ReadTraits(tr, "WHERE T.BILLTYPE_ID = (SELECT BILLTYPE_ID FROM BILL WHERE ID_ = :K)", Variant(billId));
}

namespace {

// What preparing reads first, in one query: the bill's row (unlocked) and the
// traits of its stored type, whatever type the caller names.
std::pair<BillRow, TqxBillTypeTraits> BillAndTraits(fb::Transaction& tr, int64_t billId) {
    static const std::string columns = billtypes::TraitColumnList("T");
    fb::Statement st(tr, std::string("SELECT ") + kBillRowColumns + ", B.ID_, " + columns +
                             " FROM RDB$DATABASE LEFT JOIN BILL B ON B.ID_ = :ID LEFT JOIN BILLTYPETRAIT T ON "
                             "T.BILLTYPE_ID = B.BILLTYPE_ID");
    st.Set("ID", Variant(billId));
    st.Execute();
    st.Fetch();
    return {st.IsNull(11) ? BillRow() : BillRowOf(st), TraitsOf(st, 12)};
}

// A saved bill, or an order (other bills take its lines over while it stands posted).
bool SaveAllowed(fb::Transaction& tr, const BillRow& row) {
    return !row.found || row.status == 0 || ReadTraits(tr, "WHERE T.BILLTYPE_ID = :K", Variant(row.typeId)).orderBill;
}

// Why a bill in this state cannot be posted (or red-worded); empty when it can.
std::string PostStateRefusal(const BillRow& row, bool redWord) {
    if (!row.found) return "指定的审核单据不存在！";
    if (!redWord) {
        if (row.status == 1) return "该单据已经审核，不能再次审核！";
        if (row.status == 2) return "该单据已被红冲，不能审核！";
        if (row.specialId > 0) return "红冲单据不能审核！";
        return "";
    }
    if (row.status == 2)
        return "此单已被红冲！红冲时间 \"" + FormatDateTime("yyyy-mm-dd hh:nn:ss", row.modified) + "\" ";
    if (row.specialId > 0) return "红冲单据不能再红冲！";
    if (row.status != 1) return "单据尚未审核，不能红冲！";
    return "";
}

// Every row of the deltas must belong to the bill, in its new and its old
// values; a bill's status changes only through posting.
void CheckDeltasBelong(const std::vector<data::Delta>& deltas, int64_t billId) {
    const std::string refused = "变更数据不属于当前单据，不能保存！";
    for (const auto& d : deltas) {
        const std::string column = BillColumnOf(d.name);
        int c = d.IndexOf(column);
        if (c < 0) throw Exception(refused);
        int status = text::SameText(d.name, "Bill") ? d.IndexOf("BILLSTATUS") : -1;
        for (const auto& ch : d.changes) {
            auto check = [&](const std::vector<Variant>& v) {
                if (v[static_cast<size_t>(c)].AsInt64Def(-1) != billId) throw Exception(refused);
            };
            if (ch.kind != data::ChangeKind::Insert) check(ch.oldValues);
            if (ch.kind != data::ChangeKind::Delete) check(ch.newValues);
            if (status >= 0) {
                bool changed = ch.kind == data::ChangeKind::Update ? ch.Changed(static_cast<size_t>(status))
                               : ch.kind == data::ChangeKind::Insert
                                   ? ch.newValues[static_cast<size_t>(status)].AsInt64Def(0) != 0
                                   : false;
                if (changed) throw Exception("单据状态只能由审核和红冲改变，不能保存！");
            }
        }
    }
}

// Versions are told apart to the millisecond; the engine keeps a tenth of one.
bool SameVersion(TDateTime a, TDateTime b) { return std::abs(a.value - b.value) < 0.5 / 86400000.0; }

// A window that keeps track of its bill's version sends, with every save, the
// version it loaded (the header's old MD_) and the one the save makes (its new
// MD_, later than the loaded one). A bill stored since under another version
// is refused whole, before anything of the save is written; the version made
// is stored as sent (StoreSaveVersion), so the window holds the version the
// server holds. A save that makes no version of its own is taken as before.
std::optional<TDateTime> SaveVersion(const BillRow& row, const std::vector<data::Delta>& deltas) {
    // Versions are told apart to the millisecond; the engine keeps a tenth of one.
    constexpr double kHalfMillisecond = 0.5 / 86400000.0;
    auto at = [](const Variant& v) { return v.IsEmptyOrNull() ? 0.0 : v.AsDateTime().value; };
    // The bill already holds the version this save makes: this very save was booked
    // before (its answer lost) and the server cannot tell it again.
    auto bookedBefore = [&row](double made) {
        if (row.found && made > 0 && SameVersion(TDateTime(made), row.modified))
            throw Exception("单据已按这次保存的内容存在服务器上（上次保存的应答没有收到），请重新打开单据核对！");
    };
    for (const auto& d : deltas) {
        const int md = text::SameText(d.name, "Bill") ? d.IndexOf("MD_") : -1;
        if (md < 0) continue;
        for (const auto& ch : d.changes) {
            if (ch.kind == data::ChangeKind::Delete) continue;
            const double made = at(ch.newValues[static_cast<size_t>(md)]);
            // A new bill's first version: the one its window made it with. A bill
            // stored already is no new bill any more.
            if (ch.kind == data::ChangeKind::Insert) {
                if (row.found) {
                    bookedBefore(made);
                    throw Exception("单据已被其他用户修改，请重新打开");
                }
                if (made > 0) return TDateTime(made);
                continue;
            }
            const double loaded = at(ch.oldValues[static_cast<size_t>(md)]);
            if (made < loaded + kHalfMillisecond) continue;
            if (row.found && std::abs(loaded - row.modified.value) >= kHalfMillisecond) {
                bookedBefore(made);
                throw Exception("单据已被其他用户修改，请重新打开");
            }
            return TDateTime(made);
        }
    }
    return std::nullopt;
}

// After the save's rows are written: the bill's version is the one the save
// made, or, for a save that made none, a new one of the server's (any change
// of a bill, a line's too, is a new version of it). Answers the version stored.
TDateTime StoreSaveVersion(fb::Transaction& tr, int64_t billId, const BillRow& row,
                           const std::optional<TDateTime>& version) {
    TDateTime v;
    if (version) {
        v = *version;
    } else {
        constexpr double kMillisecond = 1 / 86400000.0;
        v = TDateTime(std::max(Now().value, row.modified.value + kMillisecond));
    }
    fb::Statement st(tr, "UPDATE BILL SET MD_ = :MD WHERE ID_ = :ID");
    st.Set("MD", Variant(v));
    st.Set("ID", Variant(billId));
    st.Execute();
    return v;
}

// The last save booked of each bill of each account set: the version it left, a
// digest of what it carried and what it answered. A save sent again because its
// answer was lost (the same bytes: its window sends them again as they went) finds
// the bill still at that version and is answered as the first was, booking nothing
// twice. Kept while the server runs (the newest few thousand bills); a save sent
// again after a restart that finds the bill at its own version is refused instead.
class TqxBookedSaves {
public:
    struct Booked {
        TDateTime version;
        uint64_t digest = 0;
        std::string answer;
    };
    static TqxBookedSaves& Instance() {
        static TqxBookedSaves saves;
        return saves;
    }
    // FNV-1a over the save's bytes and its code flag.
    static uint64_t Digest(const Bytes& deltas, bool fillCode) {
        uint64_t h = 1469598103934665603ull;
        auto add = [&h](uint8_t b) {
            h ^= b;
            h *= 1099511628211ull;
        };
        for (uint8_t b : deltas) add(b);
        add(fillCode ? 1 : 0);
        return h;
    }
    std::optional<Booked> Find(const std::string& set, int64_t bill) {
        std::lock_guard l(m_);
        auto it = booked_.find({text::LowerAscii(set), bill});
        return it == booked_.end() ? std::nullopt : std::optional(it->second);
    }
    void Note(const std::string& set, int64_t bill, Booked b) {
        std::lock_guard l(m_);
        const Key key{text::LowerAscii(set), bill};
        if (booked_.insert_or_assign(key, std::move(b)).second) order_.push_back(key);
        while (order_.size() > kKept) {
            booked_.erase(order_.front());
            order_.pop_front();
        }
    }

private:
    static constexpr size_t kKept = 4096;
    using Key = std::pair<std::string, int64_t>;
    std::mutex m_;
    std::map<Key, Booked> booked_;
    std::deque<Key> order_;
};

// Updated and deleted rows must belong to the bill as they are stored.
void CheckStoredRowsBelong(fb::Transaction& tr, const std::vector<data::Delta>& deltas, int64_t billId) {
    for (const auto& d : deltas) {
        if (text::SameText(d.name, "Bill")) continue;
        int key = d.IndexOf("ID_");
        if (key < 0) throw Exception("变更“" + d.name + "”缺少主键字段“ID_”！");
        std::unique_ptr<fb::Statement> st;
        for (const auto& ch : d.changes) {
            if (ch.kind == data::ChangeKind::Insert) continue;
            if (!st)
                st = std::make_unique<fb::Statement>(
                    tr, "SELECT " + BillColumnOf(d.name) + " FROM " + UpperTable(d.name) + " WHERE ID_ = :ID");
            st->Set("ID", ch.oldValues[static_cast<size_t>(key)]);
            st->Execute();
            if (st->Fetch() && st->GetInt64(0) != billId) throw Exception("变更数据不属于当前单据，不能保存！");
            st->Close();
        }
    }
}

std::vector<data::Delta> ReadDeltas(const data::DataStreamReader& reader, std::initializer_list<const char*> names) {
    for (const auto& present : reader.DeltaNames())
        if (std::none_of(names.begin(), names.end(), [&](const char* n) { return text::SameText(n, present); }))
            throw Exception("未知的表或字段：" + present);
    std::vector<data::Delta> out;
    for (const char* n : names)
        if (reader.HasDelta(n)) {
            data::Delta d = reader.ReadDelta(n);
            d.name = n;
            out.push_back(std::move(d));
        }
    return out;
}

data::DataStreamReader OpenDeltas(const remoting::Binary* deltas) {
    if (!deltas) throw Exception("没有要保存的单据数据！");
    return data::DataStreamReader(deltas->data);
}

int CharCount(const std::string& s) {
    int n = 0;
    for (unsigned char c : s)
        if ((c & 0xC0) != 0x80) ++n;
    return n;
}

// A saved bill as the bill window would send it: a maker and an operator, the
// objects it names existing and in use, goods lines with a quantity above
// zero where the type needs one. Checked on the stored rows, in the save's
// transaction.
void CheckSavedBill(fb::Transaction& tr, int64_t billId, const std::string& typeCode) {
    {
        fb::Statement st(tr, "SELECT BILLMAKER_ID FROM BILL WHERE ID_ = :ID");
        st.Set("ID", Variant(billId));
        st.Execute();
        if (st.Fetch() && st.IsNull(0)) throw Exception("请选择制单人！");
    }
    {
        fb::Statement st(tr, "SELECT OPERATOR_ID FROM BILL WHERE ID_ = :ID");
        st.Set("ID", Variant(billId));
        st.Execute();
        if (st.Fetch() && st.IsNull(0)) throw Exception("请选择经手人！");
    }
    CheckBillObjects(tr, billId, "，不能保存！");
    if (!billrules::QtyMayBeNonPositive(typeCode)) {
        fb::Statement st(tr, "SELECT FIRST 1 1 FROM BILLDETAIL WHERE BILL_ID = :ID AND COALESCE(GOODS_ID, 0) <> 0 "
                             "AND COALESCE(QTY, 0) <= 0");
        st.Set("ID", Variant(billId));
        st.Execute();
        if (st.Fetch()) throw Exception(billrules::QtyNotPositiveText());
    }
    // The head carries the money of its lines, less the whole-bill allowance.
    fb::Statement head(tr, "EXECUTE PROCEDURE P_BILLHEADMONEY(:ID)");
    head.Set("ID", Variant(billId));
    head.Execute();
}

bool NamesTable(const services::StringArray* names, const char* table) {
    if (!names) return false;
    for (int i = 0; i < names->Count(); ++i)
        if (text::SameText(names->GetItems(i), table)) return true;
    return false;
}

}  // namespace

std::string ComposeBillCode(const std::string& prefix, const std::string& delimiter1, const std::string& dateFormat,
                            const std::string& delimiter2, const std::string& numberFormat, int64_t number,
                            TDateTime billDate) {
    const std::string none = "无";
    std::string digits = std::to_string(number);
    int width = CharCount(numberFormat);
    if (static_cast<int>(digits.size()) < width) digits.insert(0, static_cast<size_t>(width) - digits.size(), '0');
    return prefix + (delimiter1 == none ? "" : delimiter1) +
           (dateFormat == none ? "" : FormatDateTime(dateFormat, billDate)) + (delimiter2 == none ? "" : delimiter2) +
           digits;
}

TqxBillService::TqxBillService() : TqxSuperService("TqxBillService") {}

std::vector<std::string> TqxBillService::Operations() {
    return {"NewBill",         "GetBillData",        "SaveBillData",           "GetBillCode",
            "BillTypeCodeToId", "PreparePostBill",   "GetNoCostPriceGoodsList", "GetBelowCostPriceGoodsList",
            "GetNegativeStockGoodsList", "PostBill", "CopyBillToDraft",        "SaveDiscardedBillData",
            "BatchDeleteBills", "NextBillId",      "PrevBillId",             "GetBillGoodsInfo",
            "GetBillPrintData", "GetBillInfo",      "GetBillPaymentType",     "GetStyles",
            "GetStyle",        "GetBillCredence",   "CheckBillExists",        "GetRefBill",
            "GetRefBillDetail", "GetBillDataByStock", "BuildBillFromOrderBill", "GetMultiInfo",
            "ModifyVIPScore",  "BillCodeToId",      "BillIdToCode",           "GetBillTypeIdByBillId",
            "StopOrderBill",   "GetSplitTemplete",  "GetSplitTempleteDetail", "SaveSplitTemplete",
            "MergeStockCheckBill", "GetGoodsRepairInfo", "BuildDoRepairBill", "BuildRepairOverBill",
            "GetMaterialsData", "GetAngencyGoodsInfo", "GetPriceProtect",     "GetPriceProtectDetail",
            "BuildCommonFeeBill", "GetBillAttachment", "AttachmentControl"};
}

// ---- types and codes

int32_t TqxBillService::BillTypeCodeToId(const std::string& ATypeCode) {
    data::Dataset ds(BillServiceSchema().Dataset("BILLTYPEBYCODE"));
    ds.SetParam("TYPECODE", Variant(ATypeCode));
    auto t = ds.Open(GetConnection().Transaction());
    if (t->IsEmpty()) throw Exception("找不到单据类别！" + ATypeCode);
    t->First();
    return static_cast<int32_t>(t->Value("ID_").AsInt64Def(0));
}

std::string TqxBillService::BillTypeCodeOfBill(int64_t billId) {
    fb::Statement st(GetConnection().Transaction(),
                     "select code_ from billtype where id_ = (select billtype_id from  bill where id_ = :ID)");
    st.Set("ID", Variant(billId));
    st.Execute();
    return st.Fetch() ? st.GetString(0) : std::string();
}

std::string TqxBillService::MakeBillCode(int64_t billId) {
    TqxServerLockGuard lock(sltBillCode, kCodeBusy, kLockTimeoutMs);
    try {
        auto& tr = GetConnection().Transaction();
        data::Command info(BillServiceSchema().Command("P_GETBILLCODEINFO"));
        info.SetParam("ABILLID", Variant(billId));
        info.Execute(tr, false);
        std::string code = ComposeBillCode(
            info.Param("APREFIX").AsStringDef(""), info.Param("ADELIMITER1").AsStringDef("无"),
            info.Param("ADATAFORMAT").AsStringDef("无"), info.Param("ADELIMITER2").AsStringDef("无"),
            info.Param("ANUMBERFORMAT").AsStringDef(""), info.Param("ABILLCODENUMBER").AsInt64Def(0),
            info.Param("ABILLDATE").IsEmptyOrNull() ? Now() : info.Param("ABILLDATE").AsDateTime());
        data::Command validate(BillServiceSchema().Command("P_VALIDATEBILLCODE"));
        validate.SetParam("ABillId", Variant(billId));
        validate.SetParam("ACODE", Variant(code));
        validate.Execute(tr, false);
        return validate.Param("VALIDATEDCODE").AsStringDef(code);
    } catch (const Exception& e) {
        throw Exception(std::string("获取单据编号发生错误!") + e.what());
    }
}

std::string TqxBillService::GetBillCode(int64_t ABillId) {
    RequireChangeBill(ABillId, ptEdit);
    return MakeBillCode(ABillId);
}

// ---- new, read, save

std::unique_ptr<remoting::Binary> TqxBillService::NewBill(const std::string& ABillTypeCode,
                                                          std::unique_ptr<services::BillInfo>& ABillInfo,
                                                          const services::StringArray* aTableNameArray) {
    RequireBillPermit(ABillTypeCode, ptNew);
    if (text::SameText(ABillTypeCode, "RETAILRETURN")) RequireRight(kRightRetailReturn, "您无权使用零售退货功能！");
    auto info = std::make_unique<services::BillInfo>();
    info->BillTypeCode = ABillTypeCode;
    info->BillTypeId = BillTypeCodeToId(ABillTypeCode);
    const int64_t id = GetId();
    // The record carries a 32-bit id: a larger one is refused, never cut.
    if (id > INT32_MAX)
        throw Exception("新单据的编号" + std::to_string(id) + "超出了单据信息记录能容纳的范围（2147483647），不能新建单据！");
    info->BillId = static_cast<int32_t>(id);
    auto answer = GetBillData(id, aTableNameArray);
    ABillInfo = std::move(info);
    return answer;
}

std::unique_ptr<remoting::Binary> TqxBillService::GetBillData(int64_t ABillId,
                                                              const services::StringArray* aTableNameArray) {
    RequireReadBill(ABillId);
    const auto& s = BillServiceSchema();
    data::Dataset bill(s.Dataset("Bill")), detail(s.Dataset("BillDetail")), extra(s.Dataset("BillExtra"));
    bill.Where().Add("ID_", data::Condition::pcEqual, Variant(ABillId));
    detail.Where().Add("BILL_ID", data::Condition::pcEqual, Variant(ABillId));
    extra.Where().Add("BILL_ID", data::Condition::pcEqual, Variant(ABillId));
    std::vector<data::Dataset*> sets = {&bill, &detail};
    std::unique_ptr<data::Dataset> payment, sequence;
    if (NamesTable(aTableNameArray, "BillPayment")) {
        payment = std::make_unique<data::Dataset>(s.Dataset("BillPayment"));
        payment->Where().Add("BILL_ID", data::Condition::pcEqual, Variant(ABillId));
        sets.push_back(payment.get());
    }
    if (NamesTable(aTableNameArray, "SequenceDetail")) {
        sequence = std::make_unique<data::Dataset>(s.Dataset("SequenceDetail"));
        sequence->Where().Add("BILLID", data::Condition::pcEqual, Variant(ABillId));
        sets.push_back(sequence.get());
    }
    sets.push_back(&extra);
    return std::make_unique<remoting::Binary>(WriteDataSets(sets));
}

std::string TqxBillService::SaveBillData(int64_t ABillId, const remoting::Binary* ADeltas, bool AFillCode) {
    std::string result;
    data::DataStreamReader reader = OpenDeltas(ADeltas);
    auto& conn = GetConnection();
    const uint64_t digest = TqxBookedSaves::Digest(ADeltas->data, AFillCode);
    {
        BillRow row = LockBill(conn.Transaction(), ABillId, false);  // a first look, before the lock
        // The same save again, the bill still as it left it: answered as it was.
        if (auto booked = TqxBookedSaves::Instance().Find(ConnectionName(), ABillId);
            booked && row.found && booked->digest == digest && SameVersion(booked->version, row.modified)) {
            conn.Rollback();
            return booked->answer;
        }
        if (!SaveAllowed(conn.Transaction(), row)) RefuseSaved(conn.Transaction(), row);
    }
    std::vector<data::Delta> deltas =
        ReadDeltas(reader, {"Bill", "BillDetail", "RetailPayment", "BillExtra", "BillPayment", "SequenceDetail"});
    CheckDeltasBelong(deltas, ABillId);
    CheckBillSave(ABillId, deltas);
    // A line the server refuses is refused before anything of the save is written.
    try {
        CheckLinesBeforeSave(conn.Transaction(), ABillId, deltas);
    } catch (...) {
        if (conn.InTransaction()) conn.Rollback();
        throw;
    }
    std::vector<data::Delta> ordered;
    for (const char* name : kSaveOrder)
        for (auto& d : deltas)
            if (text::SameText(d.name, name)) ordered.push_back(std::move(d));

    TqxServerLockGuard lock(sltSaveBill, kSaveBusy, kLockTimeoutMs);
    try {
        auto& tr = conn.Transaction();
        // Again with the row locked: a post in between must not be overwritten.
        BillRow row = LockBill(tr, ABillId);
        if (!SaveAllowed(tr, row)) RefuseSaved(tr, row);
        const std::optional<TDateTime> version = SaveVersion(row, ordered);
        CheckStoredRowsBelong(tr, ordered, ABillId);
        DoBeforeProcessDeltaList(ordered);
        for (auto& d : ordered) {
            data::BusinessProcessor p(BillServiceSchema().Dataset(d.name));
            p.ProcessDelta(tr, d);
        }
        const TDateTime stored = StoreSaveVersion(tr, ABillId, row, version);
        const std::string type = BillTypeCodeOfBill(ABillId);
        CheckSavedBill(tr, ABillId, type);
        // the head and lines as stored (the head's money the server's sum of its
        // lines): what a save keeps, a prepare and a post take
        CheckStoredFigures(tr, ABillId, "，不能保存！");
        if (TraitsOfType(tr, type).openingStock) {
            const int64_t shop = SessionObject->GetShopId();
            data::Command before(BillServiceSchema().Command("P_BEFORE_SAVEINISTOCK"));
            before.SetParam("ASHOPID", Variant(shop));
            before.Execute(tr);
            data::Dataset after(BillServiceSchema().Dataset("P_AFTER_SAVEINISTOCK"));
            after.SetParam("ASHOPID", Variant(shop));
            auto t = after.Open(tr);
            if (!t->IsEmpty()) {
                t->First();
                std::string e = t->Value("ERRORTEXT").AsStringDef("");
                if (!text::Trim(e).empty()) throw Exception(e);
            }
        }
        if (AFillCode) {
            result = MakeBillCode(ABillId);
            fb::Statement st(tr, "UPDATE BILL SET CODE_ = :CODE WHERE ID_ = :ID");
            st.Set("CODE", Variant(result));
            st.Set("ID", Variant(ABillId));
            st.Execute();
        }
        conn.Commit();
        TqxBookedSaves::Instance().Note(ConnectionName(), ABillId, {stored, digest, result});
    } catch (const std::exception& e) {
        if (conn.InTransaction()) conn.Rollback();
        if (IsConflictError(e)) throw Exception(kSaveBusy);
        throw Exception(e.what());
    }
    return result;
}

// ---- posting

std::unique_ptr<services::AuditedError> TqxBillService::PreparePostBill(int64_t ABillId, bool IsRedWord,
                                                                        const std::string& ABillTypeCode,
                                                                        bool ACanNegtiveStock,
                                                                        bool ATipWhenBelowCostPrice,
                                                                        bool ATipWhenNegativeStock,
                                                                        bool AReloadCostPrice) {
    if (!Rights().IsAdmin()) {
        const BillOwner o = ReadBillOwner(ABillId);
        RequireBillPermit(o.found ? o.typeCode : ABillTypeCode, IsRedWord ? ptRed : ptAudit);
        RequireBillOfOthers(o, false);
    }
    auto answer = [](const std::string& text, int64_t line) {
        auto a = std::make_unique<services::AuditedError>();
        a->ErrorText = text;
        a->Param1 = Variant(line);
        return a;
    };
    // A bill that cannot be posted (or red-worded) in its state answers what PostBill would say.
    // What its type is (BILLTYPETRAIT) decides every check below.
    const auto [bill, traits] = BillAndTraits(GetConnection().Transaction(), ABillId);
    if (std::string refused = PostStateRefusal(bill, IsRedWord); !refused.empty()) return answer(refused, -1);
    if (!traits.movesStock) return nullptr;
    TqxServerLockGuard lock(sltPreparePostBill, kPrepareBusy, kLockTimeoutMs);
    auto& conn = GetConnection();
    auto& tr = conn.Transaction();
    // What posting refuses first (objects missing or stopped, lines whose rate,
    // direction or money is not the server's) is answered before any cost is written.
    if (!IsRedWord) {
        try {
            CheckStoredFigures(tr, ABillId, "，不能审核！");
            CheckBillObjects(tr, ABillId, "，不能审核！");
            CheckStoredLineMoney(tr, ABillId, traits.lineMoney, bill.shopId, "，不能审核！");
        } catch (const Exception& e) {
            if (IsConflictError(e)) throw;
            return answer(e.what(), -1);
        }
    }
    TqxBillPreparation prepare(tr, ABillId, bill.headStore, traits,
                               {IsRedWord, ACanNegtiveStock, ATipWhenBelowCostPrice, ATipWhenNegativeStock,
                                AReloadCostPrice});
    std::unique_ptr<services::AuditedError> refused;
    try {
        prepare.LogisticsBillNotSettled();
        if (prepare.HasGoodsLines()) {
            prepare.RepairTaskStillOpen();
            prepare.StockSuffices();
            prepare.EachLine();
            prepare.ConsignedReturnsAtConsignmentCost();
            prepare.EveryLineHasACost();
            prepare.NothingSoldBelowCost();
        }
    } catch (const Exception& e) {
        if (IsConflictError(e)) throw;
        refused = answer(e.what(), prepare.ErrorLine());
    }
    // Cost prices written above stay even when a check failed; a commit that
    // fails is reported, never answered as "may post".
    try {
        conn.Commit();
    } catch (...) {
        if (conn.InTransaction()) conn.Rollback();
        throw;
    }
    return refused;
}

std::unique_ptr<remoting::Binary> TqxBillService::GetNoCostPriceGoodsList(int64_t ABillId) {
    return NoCostLines(ABillId, TraitsOfBill(GetConnection().Transaction(), ABillId));
}

std::unique_ptr<remoting::Binary> TqxBillService::NoCostLines(int64_t ABillId,
                                                               const billtypes::TqxBillTypeTraits& traits) {
    data::Dataset ds(BillServiceSchema().Dataset("BillDetailWithNoCost"));
    if (!WhereNoCost(ds.Where(), GetConnection().Transaction(), ABillId, traits)) return nullptr;
    auto t = ds.Open(GetConnection().Transaction());
    if (t->IsEmpty()) return nullptr;
    data::DataStreamWriter w;
    w.WriteTable(*t);
    return std::make_unique<remoting::Binary>(w.Finish());
}

std::unique_ptr<remoting::Binary> TqxBillService::GetBelowCostPriceGoodsList(int64_t ABillId) {
    // Only a line sold at a price is sold below its cost: a return to the vendor, a
    // loss, a gift or a move sells nothing.
    if (!TraitsOfBill(GetConnection().Transaction(), ABillId).sellsAtPrice) return nullptr;
    data::Dataset ds(BillServiceSchema().Dataset("BillDetail"));
    WhereBelowCost(ds.Where(), ABillId);
    if (ds.Open(GetConnection().Transaction())->IsEmpty()) return nullptr;
    // The lines go to the clerk's question: their costs only to a user who may see them.
    return std::make_unique<remoting::Binary>(WriteDataSets({&ds}));
}

std::unique_ptr<remoting::Binary> TqxBillService::GetNegativeStockGoodsList(int64_t ABillId, int32_t AIsRedWording) {
    data::Dataset ds(BillServiceSchema().Dataset("P_NEGATIVESTOCKDETAIL"));
    ds.SetParam("ABILLID", Variant(ABillId));
    ds.SetParam("ISREDWORDING", Variant(AIsRedWording ? 1 : 0));
    return std::make_unique<remoting::Binary>(WriteDataSets({&ds}));
}

void MakeRedWordCopy(fb::Transaction& tr, int64_t source, int64_t copy, int64_t auditor) {
    const auto& s = BillServiceSchema();
    fb::Statement st(tr, "update bill set billstatus = :billstatus, md_ = current_timestamp where id_ = :id");
    st.Set("billstatus", Variant(2));
    st.Set("id", Variant(source));
    st.Execute();
    data::Command head(s.Command("cmdCopyBill"));
    head.SetParam("DESTBILL_ID", Variant(copy));
    head.SetParam("BILL_ID", Variant(source));
    head.SetParam("AUDITOR_ID", Variant(auditor));
    head.Execute(tr);
    data::Command lines(s.Command("cmdCopyBillDetail"));
    lines.SetParam("SRCBILL_ID", Variant(source));
    lines.SetParam("DESTBILL_ID", Variant(copy));
    lines.SetParam("INOUT", Variant(-1));
    lines.Execute(tr);
    for (const char* name : {"cmdCopyBillPayment", "cmdCopySequenceDetail"}) {
        data::Command c(s.Command(name));
        c.SetParam("SRCBILL_ID", Variant(source));
        c.SetParam("DESTBILL_ID", Variant(copy));
        c.Execute(tr);
    }
}

void TqxBillService::PostBill(const services::BillPostInfo* info) {
    if (!info) throw Exception("没有审核单据的信息！");
    const int64_t user = SessionObject->UserId;
    if (info->UserId != user) throw Exception("审核人必须是当前登录的用户，不能审核！");
    if (!Rights().IsAdmin()) {
        const BillOwner o = ReadBillOwner(info->BillId);
        if (o.found) RequireBillPermit(o.typeCode, info->IsRedWord ? ptRed : ptAudit);
        RequireBillOfOthers(o, false);
    }
    TqxServerLockGuard lock(sltPostBill, kPostBusy, kLockTimeoutMs);
    std::string code;
    bool codeMade = false;
    int64_t redWordId = info->RedWordBillId;
    BillRow row;
    RunWithConflictRetry(GetConnection(), kPostBusy, [&](fb::Transaction& tr) {
        row = LockBill(tr, info->BillId);
        if (!row.found) throw Exception(PostStateRefusal(row, info->IsRedWord));
        // The period is the account set's and the date the stored one.
        Variant begin = fb::QueryValue(
            tr, "SELECT F_CONFIGDATE(F_GETCONFIG('PeromidBeginDate', " + std::to_string(row.shopId) +
                    ")) FROM RDB$DATABASE");
        if (!begin.IsEmptyOrNull() && std::floor(row.billDate.value) < std::floor(begin.AsDateTime().value))
            throw Exception("单据日期不能小于本期开始日期！");
        if (std::string refused = PostStateRefusal(row, info->IsRedWord); !refused.empty()) throw Exception(refused);
        if (((info->NewBillNumberAfterPost && !info->IsRedWord) || row.code.empty()) && !codeMade) {
            code = MakeBillCode(info->BillId);
            codeMade = true;
        }
        int64_t toPost = info->BillId;
        if (!info->IsRedWord) {
            CheckStoredFigures(tr, info->BillId, "，不能审核！");
            CheckStoredLineMoney(tr, info->BillId, "，不能审核！");
        }
        if (info->IsRedWord && !TraitsOfBill(tr, info->BillId).redWordInPlace) {
            if (redWordId <= 0) redWordId = GetId();
            MakeRedWordCopy(tr, info->BillId, redWordId, user);
            toPost = redWordId;
        }
        data::Command audit(BillServiceSchema().Command("P_AUDITBILL_EX"));
        audit.SetParam("ABILLID", Variant(toPost));
        audit.SetParam("AUDITOR_ID", Variant(user));
        audit.SetParam("ISREDWORD", Variant(info->IsRedWord ? 1 : 0));
        audit.SetParam("IGNOROVERCREDIT", Variant(info->IgnorOverCredit ? 1 : 0));
        audit.SetParam("BILLCODE", Variant(code));
        audit.Execute(tr);
    });
    // Announce the changed balances after the commit (posting keeps the
    // bill's partner and logistics company as they were locked).
    const std::string sender = Context().ClientId().ToString();
    if (row.partnerId > 0) MessageBroker().NotifyPartnerChanged(sender, row.partnerId);
    if (row.mfCompanyId > 0) MessageBroker().NotifyBaseInfoChangedByLogicalName(sender, "MaterialFlowCompany");
}

void TqxBillService::CopyBillToDraft(int64_t ADestBillId, int64_t ASrcBillId, bool ANeedBuildCode, int64_t) {
    if (!Rights().IsAdmin()) {
        const BillOwner o = ReadBillOwner(ASrcBillId);
        if (o.found) RequireBillPermit(o.typeCode, ptNew);
        RequireReadBill(ASrcBillId);
    }
    TqxServerLockGuard lock(sltCopyBill, kCopyBusy, kLockTimeoutMs);
    auto& conn = GetConnection();
    try {
        auto& tr = conn.Transaction();
        if (!LockBill(tr, ASrcBillId).found) throw Exception("要复制的单据不存在！");
        const auto& s = BillServiceSchema();
        data::Command head(s.Command("cmdCreateBillDraft"));
        head.SetParam("DESTBILL_ID", Variant(ADestBillId));
        head.SetParam("SRCBILL_ID", Variant(ASrcBillId));
        head.SetParam("BILLMAKER_ID", Variant(SessionObject->UserId));
        head.Execute(tr);
        if (ANeedBuildCode) {
            std::string code = MakeBillCode(ADestBillId);
            fb::Statement st(tr, "UPDATE BILL SET CODE_ = :CODE WHERE ID_ = :ID");
            st.Set("CODE", Variant(code));
            st.Set("ID", Variant(ADestBillId));
            st.Execute();
        }
        for (const char* name : {"cmdCreateBillDetailDraft", "cmdCopyBillPayment", "cmdCopySequenceDetail"}) {
            data::Command c(s.Command(name));
            c.SetParam("SRCBILL_ID", Variant(ASrcBillId));
            c.SetParam("DESTBILL_ID", Variant(ADestBillId));
            c.Execute(tr);
        }
        conn.Commit();
    } catch (...) {
        if (conn.InTransaction()) conn.Rollback();
        throw;
    }
}

void TqxBillService::SaveDiscardedBillData(int64_t ABillId, const remoting::Binary* ADeltas) {
    RequireChangeBill(ABillId, ptDelete);
    auto& conn = GetConnection();
    try {
        data::DataStreamReader reader = OpenDeltas(ADeltas);
        std::vector<data::Delta> read = ReadDeltas(reader, {"Bill", "BillDetail", "BillExtra", "BillPayment"});
        CheckDeltasBelong(read, ABillId);
        std::vector<data::Delta> ordered;
        for (const char* name : {"BillPayment", "BillExtra", "BillDetail", "Bill"})
            for (auto& d : read)
                if (text::SameText(d.name, name)) ordered.push_back(std::move(d));
        TqxServerLockGuard lock(sltSaveBill, kSaveBusy, kLockTimeoutMs);
        auto& tr = conn.Transaction();
        BillRow row = LockBill(tr, ABillId);
        if (row.found && row.status != 0) RefuseSaved(tr, row);
        CheckStoredRowsBelong(tr, ordered, ABillId);
        const std::string type = BillTypeCodeOfBill(ABillId);
        // the goods' initial stock (not the consignment's) is built again without the bill
        const TqxBillTypeTraits traits = TraitsOfType(tr, type);
        const bool ini = traits.openingStock && traits.consignment == "NONE";
        const int64_t shop = SessionObject->GetShopId();
        if (ini) {
            data::Command before(BillServiceSchema().Command("P_BEFORE_SAVEINISTOCK"));
            before.SetParam("ASHOPID", Variant(shop));
            before.Execute(tr);
        }
        DoBeforeProcessDeltaList(ordered);
        for (auto& d : ordered) {
            data::BusinessProcessor p(BillServiceSchema().Dataset(d.name));
            p.ProcessDelta(tr, d);
        }
        if (ini) {
            data::Dataset after(BillServiceSchema().Dataset("P_AFTER_SAVEINISTOCK"));
            after.SetParam("ASHOPID", Variant(shop));
            auto t = after.Open(tr);
            if (!t->IsEmpty()) {
                t->First();
                std::string e = t->Value("ERRORTEXT").AsStringDef("");
                if (!text::Trim(e).empty()) throw Exception(e);
            }
        }
        conn.Commit();
    } catch (const std::exception& e) {
        if (conn.InTransaction()) conn.Rollback();
        if (IsConflictError(e)) throw Exception(kSaveBusy);
        throw Exception(std::string("作废单据发生错误!") + e.what());
    }
}

void TqxBillService::BatchDeleteBills(const services::LargeIntArray* ABillIds) {
    for (int i = 0; ABillIds && i < ABillIds->Count(); ++i) RequireChangeBill(ABillIds->GetItems(i), ptDelete);
    auto& conn = GetConnection();
    try {
        auto& tr = conn.Transaction();
        data::Command del(BillServiceSchema().Command("P_DELETE_BILL"));
        for (int i = 0; ABillIds && i < ABillIds->Count(); ++i) {
            del.SetParam("ABILLID", Variant(ABillIds->GetItems(i)));
            del.Execute(tr);
        }
        conn.Commit();
    } catch (...) {
        if (conn.InTransaction()) conn.Rollback();
        throw;
    }
}

}  // namespace qx

QX_REGISTER_SERVICE(qx::soBillService, "qxBillService", [] {
    qx::DeclareBillServiceRights();
    return qx::SuperServiceRegistration(
        "qxBillService", [] { return std::make_unique<qx::TqxBillService>(); },
        qx::services::TqxBillService_Invoker::Get(), qx::TqxBillService::Operations());
});
