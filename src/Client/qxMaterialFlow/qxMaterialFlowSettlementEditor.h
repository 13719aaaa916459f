// TqxMaterialFlowSettlementEditor: the settlement of a logistics collection or
// payment bill while it is edited, without a window. It owns the settlement
// table ("MaterialFlowBillAssign") and the open-bill table, runs their server
// roads (load, open bills on the chosen partner and company, "自动结算",
// "保存结算结果", "重新结算"), takes typed amounts within their bounds and answers
// the figures the window shows (what is available and left, the footer, a
// row's open amount). It reads the bill through a callback and reaches the
// server through TqxMaterialFlowServer, so tests put their own; questions and
// tips go through the dialog seam. The window binds its grid and labels to it.
// Not copyable. UI thread, like the tables.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "qxCurrency.h"
#include "qxDataTable.h"
#include "qxMaterialFlowSettlement.h"
#include "qxRemoteDataAdapter.h"
#include "qxVariant.h"

namespace qx {

// What sets the twins apart.
struct TqxMaterialFlowBillKind {
    bool Collection;
    const char *TotalCaption, *AccountCaption, *MoneyCaption, *BillTotalCaption, *MissingAccount;
};
extern const TqxMaterialFlowBillKind kMaterialFlowReceiveKind, kMaterialFlowPayKind;

// The bill as the settlement reads it: the window's handler, tables and
// editors, the logged-in user and the account set's settings.
struct TqxMaterialFlowBillState {
    bool Loaded = false;   // the bill's table holds a bill
    bool Normal = false;   // not posted, red-worded or discarded
    bool Audited = false;  // posted
    int64_t BillId = 0, PartnerId = 0, CompanyId = 0, UserId = 0;
    Currency DetailTotal, HandleFee;
    // "ShowDetailForAssign": choosing partner or company brings the open bills.
    bool ShowOpenBills = false;
};

// The server calls of the settlement.
struct TqxMaterialFlowServer {
    // "GetAssignedMaterialFlowBill" (ABillId) into the table.
    std::function<void(int64_t billId, data::DataTable& into)> LoadAssigned;
    // "GetMaterialFlowBillForAssign" of the client's shop into the table.
    std::function<void(int64_t partnerId, int64_t companyId, bool collection, int64_t billId, data::DataTable& into)>
        LoadOpenBills;
    // The settlement table's changes to the finance service (the rows refetched).
    std::function<void(data::DataTable& settlement)> Apply;
    TqxMaterialFlowSettlement::OtherPaid OtherPaid;
    // "CheckBillExists" of the bill service.
    std::function<bool(int64_t billId)> BillExists;
    // A new row id from the framework's id source.
    std::function<int64_t()> NewId;

    // The client's own channel through the two adapters (they must outlive the calls).
    static TqxMaterialFlowServer Remote(data::RemoteDataAdapter& assigned, data::RemoteDataAdapter& openBills);
};

class TqxMaterialFlowSettlementEditor {
public:
    TqxMaterialFlowSettlementEditor(const TqxMaterialFlowBillKind& kind, TqxMaterialFlowServer server);
    TqxMaterialFlowSettlementEditor(const TqxMaterialFlowSettlementEditor&) = delete;
    TqxMaterialFlowSettlementEditor& operator=(const TqxMaterialFlowSettlementEditor&) = delete;

    const TqxMaterialFlowBillKind& Kind;
    data::DataTable Rows{"MaterialFlowBillAssign"}, OpenBills{"MaterialFlowBillForAssign"};
    // The bill now; unset: no bill.
    std::function<TqxMaterialFlowBillState()> Bill;
    // Told whenever the rows changed, so the window shows them again.
    std::function<void()> OnChanged;
    // The partner and company the rows were made for.
    int64_t RememberedPartner = 0, RememberedCompany = 0;

    // ---- figures
    TqxMaterialFlowSettlement Rules();
    // The detail total plus (collection) or less (payment) the handling fee.
    Currency Available() const;
    // The money of every row.
    Currency Assigned() const;
    // Available less assigned as "可结算金额" shows it ("0.00" without a bill).
    std::string LeftText() const;
    // Rows may be changed: loaded, not read-only, the bill not yet posted.
    bool Writable() const;
    // "自动结算" and "保存结算结果": rows to work on; "重新结算": a partner chosen.
    bool CanAssign() const;
    bool CanReassign() const;
    // The records shown: red-word rows only with showRedWord.
    std::vector<int> Shown(bool showRedWord) const;
    bool RedWord(int recNo) const;
    // The footer over the records shown: "共计：N 张单据" and the sums of the bills'
    // money, the open amount and this settlement's money.
    std::string FooterText(const std::vector<int>& shown) const;
    // A field of a record as it stands (the row being edited included).
    Variant Raw(int recNo, const char* field) const;
    // As Raw, but the open amount follows the typed money while the rows may change
    // (as a save stores it: never of the other sign than its bill).
    Variant Cell(int recNo, const char* field) const;
    // Money, remark and "全部结算" of a row that is no red word, while writable.
    bool Editable(const std::string& field, int recNo) const;
    // The bill's or the settlement's changes not yet on the server.
    bool Modified() const { return Rows.HasDelta() || Rows.InEdit(); }

    // ---- typed
    // Refused with its bounds (a tip) outside 0..bill money (or bill money..0).
    bool SetMoney(int recNo, Currency value);
    // The whole open amount (the bill's money less what others paid), or 0.
    void SetAssignAll(int recNo, bool on);
    void SetRemark(int recNo, const std::string& remark);

    // ---- roads
    // The rows of the bill from the server; read-only stays as it was.
    void Load(int64_t billId);
    // The partner's open bills of the company appended as new rows.
    void LoadOpenBills(int64_t companyId, int64_t partnerId);
    // Another partner or company chosen: the rows so far go; the open bills
    // come when the account set says so.
    void SetOwner(int64_t id, bool partner);
    // "单据尚未保存，请先保存单据!" for a bill the server does not have.
    bool CheckBillExists();
    // "自动结算": asks first when money is assigned already.
    void AutoAssign(bool showRedWord);
    enum class TqxSave { Saved, OverAssigned, Refused };
    // Writes the figures a save stores and sends the changes: OverAssigned (told,
    // nothing sent) when the rows settle more than is available, Refused (told,
    // the text stays on screen; the pending changes are cancelled, so the rows
    // show the server's state) when the server refuses.
    TqxSave Save(bool quiet);
    // "重新结算": asks first when money is assigned; the rows of bills still open
    // come back with the server's figures, new open bills are added, typing goes.
    void Reassign();
    // Unsaved changes go (the bill is discarded).
    void CancelChanges();

private:
    void Changed();
    TqxMaterialFlowBillState State() const { return Bill ? Bill() : TqxMaterialFlowBillState{}; }
    TqxMaterialFlowServer server_;
};

}  // namespace qx
