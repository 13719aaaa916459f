/*
 * Forwards bill work to the server and puts the questions that posting raises to the user in modal
 * windows. Call runs one named request and hands it back finished; its answer is then unpacked as
 * a scalar (ScalarOf), a record (ReadRecord) or a binary table (FirstTable). Tables are reshaped
 * by the free functions at the top, shown in TfmBillRows, and the way the window closes usually
 * becomes the bool the posting code gets. Saving and posting end with NotifyBillsChanged, after
 * the request has returned. Between calls the module keeps only its two adapters, made on first
 * use, and costBill_, the bill last asked about for missing costs.
 */
#include "qxBillActionsModule.h"


#include "qxBillFunctions.h"
#include "qxBaseInfoEditor.h"
#include "qxBuildVersion.h"
#include "qxClientClasses.h"
#include "qxClientUtils.h"
#include "qxDataStream.h"
#include "qxFormat.h"
#include "qxFramework.h"
#include "qxBillHeaderRules.h"
#include "qxRefBillClasses.h"
#include "qxText.h"

QX_EXPORT_MODULE_CONTROLLER(qx::TqxBillActionsModule)

namespace qx {

using remoting::NamedRequest;
using remoting::ScalarOf;

// ---- windows ----

std::vector<ui::GridColumn> NegativeStockColumns() {
    // An entry is the column's name, its caption and the field it reads from the server's rows, so
    // the third text must match the field name in the answer.
    return {{"cvGoodsCode", "商品编号", "GOODSCODE"},   {"cvGoodsName", "商品名称", "GOODSNAME"},
            {"cvStoreHouse", "仓库", "STOREHOUSENAME"}, {"cvOutQty", "出库数量", "OUTQTY"},
            {"cvStockQty", "库存数量", "STOCKQTY"},     {"cvErrorText", "说明", "ERRORTEXT"}};
}

std::vector<ui::GridColumn> BelowCostPriceColumns(const std::string& priceFormat) {
    std::vector<ui::GridColumn> c = {{"cvGoodsCode", "商品编号", "GOODSCODE"}, {"cvGoodsName", "商品名称", "GOODSNAME"},
                                     {"cvUnit", "单位", "UNIT"},              {"cvQty", "数量", "QTY"},
                                     {"cvDiscPrice", "折后单价", "DISCPRICE"}, {"cvCostPrice", "成本价", "COSTPRICE"}};
    // Formats go by position: 4 is DISCPRICE and 5 is COSTPRICE. A column inserted before them
    // shifts these numbers.
    c[4].DisplayFormat = c[5].DisplayFormat = priceFormat;
    return c;
}

// The bills a bill can be filled from, under their captions (ids hidden).
std::vector<ui::GridColumn> RefBillColumns(const std::string& moneyFormat, const std::string& refBillTypeCode) {
    // The caption of CURMONEY depends on the type of bill being referenced, which is why the type
    // code is passed in.
    std::vector<ui::GridColumn> c = {{"cvCode", "单据编号", "CODE_"},
                                     {"cvCustomCode", "自定义编号", "CUSTOMCODE"},
                                     {"cvBillDate", "单据日期", "BILLDATE"},
                                     {"cvPartner", "往来单位", "PARTNERNAME"},
                                     {"cvStoreHouse", "仓库", "DESTSTOREHOUSENAME"},
                                     {"cvTotalMoney", "成交金额", "TOTALMONEY"},
                                     {"cvCurMoney", PaidAmountCaption(refBillTypeCode), "CURMONEY"},
                                     {"cvOperator", "经手人", "OPERATORNAME"},
                                     {"cvBillMaker", "制单人", "BILLMAKERNAME"},
                                     {"cvRemark", "备注", "REMARK"}};
    // Positions 5 and 6 are TOTALMONEY and CURMONEY; keep them in step with the list above.
    c[5].DisplayFormat = c[6].DisplayFormat = moneyFormat;
    return c;
}

// The lines of the chosen bill, a tick each, under their captions.
std::vector<ui::GridColumn> RefBillDetailColumns(const std::string& qtyFormat, const std::string& priceFormat,
                                                 const std::string& moneyFormat) {
    std::vector<ui::GridColumn> c = {{"cvChecked", "选择", "CHECKED"},      {"cvGoodsCode", "商品编码", "GOODSCODE"},
                                     {"cvGoodsName", "商品名称", "GOODSNAME"}, {"cvSpecial", "规格", "SPECIAL"},
                                     {"cvUnit", "单位", "UNIT"},              {"cvQty", "数量", "QTY"},
                                     {"cvQty2", "已调用数量", "QTY2"},        {"cvLeftQty", "未调用数量", "LEFTQTY"},
                                     {"cvPrice", "单价", "PRICE"},            {"cvDiscPrice", "折后单价", "DISCPRICE"},
                                     {"cvTotalMoney", "金额", "TOTALMONEY"},  {"cvBatchCode", "批号", "BATCH_CODE"},
                                     {"cvRemark", "备注", "REMARK"}};
    c[0].Tag = 100;
    // Positions again: 5 to 7 are QTY, QTY2 and LEFTQTY, 8 and 9 the two prices, 10 the line's
    // amount. Reordering the list means renumbering all three format lines.
    c[5].DisplayFormat = c[6].DisplayFormat = c[7].DisplayFormat = qtyFormat;
    c[8].DisplayFormat = c[9].DisplayFormat = priceFormat;
    c[10].DisplayFormat = moneyFormat;
    return c;
}

// Builds a new table rather than changing the one passed in, because the extra field has to be in
// the definition before the table is opened and filled.
std::unique_ptr<data::DataTable> WithLeftQty(const data::DataTable& lines) {
    auto out = std::make_unique<data::DataTable>(lines.Name());
    std::vector<data::FieldDef> fields = lines.Fields();
    // LEFTQTY is the last field, so the value pushed at the end of each copied row lands in it.
    // The two must stay in the same place.
    fields.push_back({"LEFTQTY", data::DataType::Double});
    out->SetFields(fields);
    out->Open();
    // A negative index means the server sent no such field. A missing or null quantity then counts
    // as 0, and without CHECKED no tick is set.
    const int qty = lines.FindField("QTY"), taken = lines.FindField("QTY2"), checked = lines.FindField("CHECKED");
    for (int i = 0; i < lines.RecordCount(); ++i) {
        std::vector<Variant> row = lines.RowValues(i);
        const double left = RefLineLeftQty(qty < 0 ? 0 : row[static_cast<size_t>(qty)].AsDoubleDef(0),
                                           taken < 0 ? 0 : row[static_cast<size_t>(taken)].AsDoubleDef(0));
        // Overwrites whatever tick the server sent: a line with 6 left gets 1, a line with 0 left
        // gets 0.
        if (checked >= 0) row[static_cast<size_t>(checked)] = Variant(int32_t(left != 0 ? 1 : 0));
        row.push_back(Variant(left));
        out->AppendLoadedRecord(std::move(row));
    }
    out->First();
    return out;
}

// The rows of one partner first, each part in the order the server gave.
std::unique_ptr<data::DataTable> PartnerFirst(std::unique_ptr<data::DataTable> rows, int64_t partnerId) {
    // Without a partner, or without the field to compare, the same table goes back untouched and
    // no copy is made.
    const int f = rows->FindField("PARTNER_ID");
    if (partnerId <= 0 || f < 0) return rows;
    auto out = std::make_unique<data::DataTable>(rows->Name());
    out->SetFields(rows->Fields());
    out->Open();
    // Two passes over the same rows keep the order within each part. With partnerId 3, rows of
    // partners 7, 3, 7, 5 come out as 3, 7, 7, 5. A row with a null partner counts as 0 and so
    // falls into the second pass.
    for (const bool own : {true, false})
        for (int i = 0; i < rows->RecordCount(); ++i)
            if ((rows->RowValues(i).at(static_cast<size_t>(f)).AsInt64Def(0) == partnerId) == own)
                out->AppendLoadedRecord(rows->RowValues(i));
    out->First();
    return out;
}

// ---- calls ----

void TqxBillActionsModule::RegisterModuleActions() {
    // The base class registers its own actions first, then the bill windows generated from the
    // bill function table are added.
    TqxClientModuleController::RegisterModuleActions();
    RegisterActions(BillFunctionActionClasses());
}

// Looked up by name on each use; the module keeps no service pointer of its own.
std::shared_ptr<remoting::RemoteService> TqxBillActionsModule::Service(const std::string& name) {
    return Framework().GetROService(name);
}

// Parameters are set under the names given at the call site, so those texts are part of the
// server's interface. The request is returned after Execute, which lets callers read Result() at
// once or drop it when the operation answers nothing of use.
NamedRequest TqxBillActionsModule::Call(const std::string& service, const std::string& operation,
                                        std::initializer_list<std::pair<const char*, Variant>> in) {
    NamedRequest r(*Service(service), operation);
    for (auto& [n, v] : in) r.SetParam(n, v);
    r.Execute();
    return r;
}

std::unique_ptr<data::DataTable> TqxBillActionsModule::FirstTable(const remoting::Value& v) {
    Variant b = ScalarOf(v);
    // No rows: the server answers an empty binary.
    if (b.IsEmptyOrNull() || b.AsBytes().empty()) return nullptr;
    // Only the first table of the stream is read. A table that is present but holds no rows still
    // comes back as an object, so a null check alone does not tell a caller that there are rows.
    data::DataStreamReader reader(b.AsBytes());
    auto names = reader.TableNames();
    if (names.empty()) return nullptr;
    return reader.ReadTable(names.front());
}

// Made on the first request and then reused. The module owns the adapter; callers get a plain
// pointer that they must not delete or keep beyond the module's life.
data::RemoteDataAdapter* TqxBillActionsModule::GetBillDataAdapter() {
    if (!billAdapter_) billAdapter_ = std::make_unique<data::RemoteDataAdapter>(*Service("qxBillService"));
    return billAdapter_.get();
}

// A second adapter on the same service, so that what is set on one does not touch the other.
// Ownership is as for the bill adapter.
data::RemoteDataAdapter* TqxBillActionsModule::GetBillAttachmentAdapter() {
    if (!attachmentAdapter_) attachmentAdapter_ = std::make_unique<data::RemoteDataAdapter>(*Service("qxBillService"));
    return attachmentAdapter_.get();
}

bool TqxBillActionsModule::HintForNegativeStock(int64_t billId, IqxBillGoods*, bool redWord) {
    auto rows = FirstTable(Call("qxBillService", "GetNegativeStockGoodsList",
                                {{"ABillId", Variant(billId)}, {"AIsRedWording", Variant(int32_t(redWord ? 1 : 0))}})
                               .Result());
    // With no rows the window still opens, over an empty table, and the user still has to answer.
    // HintForLowCostPrice differs: it agrees at once when its list is empty.
    if (!rows) rows = std::make_unique<data::DataTable>("NegativeStock");
    TfmBillRows dlg(QString::fromUtf8("负库存提示"), QString::fromUtf8("以下商品的库存将成为负数，是否继续？"),
                    std::move(rows), true, NegativeStockColumns());
    dlg.setObjectName("fmNegativeStock");
    dlg.EnterCancels();
    return RunModal(dlg) == QDialog::Accepted;
}

// The server's lines carry only GOODS_ID, quantity and prices, so code, name and unit are looked
// up here and a second table is built for display.
bool TqxBillActionsModule::HintForLowCostPrice(int64_t billId, IqxBillGoods* goods) {
    auto lines =
        FirstTable(Call("qxBillService", "GetBelowCostPriceGoodsList", {{"ABillId", Variant(billId)}}).Result());
    if (!lines || lines->IsEmpty()) return true;
    // The goods by name: the bill window's goods, else the server's goods of the bill.
    std::unique_ptr<TqxGoodsArray> billGoods;
    // Looks in the bill window's goods first, which costs no request. The server is asked at the
    // first miss only, and billGoods then serves the remaining lines. It is declared outside the
    // lambda because the returned pointers may point into it.
    auto named = [&](int64_t id) -> const TqxGoodsBaseInfo* {
        if (TqxGoodsBaseInfo* g = goods ? goods->FindGoods(id) : nullptr) return g;
        if (!billGoods) billGoods = GetBillGoodsInfo(billId);
        for (int i = 0; i < billGoods->GetCount(); ++i)
            if (billGoods->GetItem(i).id == id) return &billGoods->GetItem(i);
        // Goods found in neither place show with empty code, name and unit; the line itself is
        // still listed, since its prices matter to the answer.
        return nullptr;
    };
    auto rows = std::make_unique<data::DataTable>("BelowCostPrice");
    for (const char* f : {"GOODSCODE", "GOODSNAME", "UNIT"}) rows->AddField(f, data::DataType::String, 100);
    rows->AddField("QTY", data::DataType::Double);
    rows->AddField("DISCPRICE", data::DataType::Currency);
    rows->AddField("COSTPRICE", data::DataType::Currency);
    for (lines->First(); !lines->Eof(); lines->Next()) {
        const TqxGoodsBaseInfo* g = named(lines->Value("GOODS_ID").AsInt64Def(0));
        // The values follow the order of the AddField calls above; change both together.
        rows->AppendRecord({Variant(g ? g->code : std::string()), Variant(g ? g->name : std::string()),
                            Variant(g ? g->unitname : std::string()), lines->Value("QTY"), lines->Value("DISCPRICE"),
                            lines->Value("COSTPRICE")});
    }
    TfmBillRows dlg(QString::fromUtf8("低于成本价提示"), QString::fromUtf8("以下商品的单价低于成本价，是否继续审核？"),
                    std::move(rows), true, BelowCostPriceColumns(ClientConfig().PriceFormat));
    dlg.setObjectName("fmBelowCostPrice");
    dlg.EnterCancels();
    return RunModal(dlg) == QDialog::Accepted;
}

// True means no goods lack a cost and posting may go on. Otherwise the window only informs, and
// the answer is false however it is closed, because the costs have to be entered in the bill
// first.
bool TqxBillActionsModule::BillCostInput(IqxBillActionHandler* AHandler) {
    // A null handler, or one of another class, leaves costBill_ as it was, so the request then
    // uses the id from SetCostInputBill or from an earlier call.
    if (auto* h = dynamic_cast<TqxBillActionHandler*>(AHandler)) costBill_ = h->BillId;
    auto rows = FirstTable(Call("qxBillService", "GetNoCostPriceGoodsList", {{"ABillId", Variant(costBill_)}}).Result());
    if (!rows) return true;
    TfmBillRows dlg(QString::fromUtf8("成本价录入"),
                    QString::fromUtf8("以下商品没有成本价，请在单据中录入成本价后再审核。"), std::move(rows), false);
    RunModal(dlg);
    return false;
}

void TqxBillActionsModule::ShowCredenceView(int64_t billId) {
    auto rows = FirstTable(Call("qxBillService", "GetBillCredence", {{"ABillId", Variant(billId)}}).Result());
    if (!rows) rows = std::make_unique<data::DataTable>("Credence");
    // The windows here that only inform pass false as the flag after the rows, those that wait for
    // a yes or no pass true. A bill without vouchers shows an empty window.
    TfmBillRows dlg(QString::fromUtf8("凭证查看"), QString(), std::move(rows), false);
    RunModal(dlg);
}

// Two windows in a row: choose the bill, then its lines. ARefBill is filled only after both are
// accepted, so cancelling either one leaves it unchanged.
bool TqxBillActionsModule::RefBill(const std::string& typeCode, TqxRefBillObject* ARefBill) {
    auto rows = FirstTable(Call("qxBillService", "GetRefBill",
                                {{"ABillTypeCode", Variant(typeCode)},
                                 {"ABeginDate", Variant(EmptyDate())},
                                 {"AEnddate", Variant(ClientNow() + 1.0)},
                                 {"AShopId", Variant(int64_t(2))},
                                 // -1: any maker, operator and partner.
                                 {"ABillMakerId", Variant(int64_t(-1))},
                                 {"AOperatorId", Variant(int64_t(-1))},
                                 {"APartnerId", Variant(int64_t(-1))},
                                 {"ACompletedStatus", Variant(int32_t(0))},
                                 {"ARemark", Variant(std::string())},
                                 {"ABillStatus", Variant(int32_t(1))}})
                               .Result());
    if (!rows) return false;
    const TqxClientConfig& cc = ClientConfig();
    // The bill's own partner's bills come first.
    TfmBillRows dlg(QString::fromUtf8("选择引用单据"), QString(),
                    PartnerFirst(std::move(rows), ARefBill ? ARefBill->CurrentPartnerId : 0), true,
                    RefBillColumns(cc.MoneyFormat, typeCode));
    dlg.setObjectName("fmRefBill");
    if (RunModal(dlg) != QDialog::Accepted) return false;
    // Accepting without a current row, or rows without ID_, counts as no choice.
    const QModelIndex at = dlg.Grid()->currentIndex();
    if (!at.isValid() || dlg.Rows().FindField("ID_") < 0) return false;
    // The grid's row number is used as the record number. The table must stay on this record,
    // because dlg.Rows() is read again at the end to fill the bill's header.
    dlg.Rows().MoveTo(at.row());
    const int64_t refId = dlg.Rows().Value("ID_").AsInt64Def(0);
    // The lines of the chosen bill, ticked where something is left to take; the
    // user keeps the ones to take over.
    auto read = FirstTable(Call("qxBillService", "GetRefBillDetail", {{"ARefBillId", Variant(refId)}}).Result());
    // A null ARefBill is tolerated up to here, where there would be nothing to fill.
    if (!read || !ARefBill) return false;
    TfmBillRows pick(QString::fromUtf8("选择引用单据明细"), QString(), WithLeftQty(*read), true,
                     RefBillDetailColumns(cc.QtyFormat, cc.PriceFormat, cc.MoneyFormat));
    pick.setObjectName("fmRefBillDetail");
    if (RunModal(pick) != QDialog::Accepted) return false;
    ARefBill->GetBillObject().FromDataset(dlg.Rows());
    // The lines go over as a whole table with their CHECKED values; nothing is filtered out at
    // this point.
    ARefBill->GetDetailList().FromDataSet(pick.Rows());
    return true;
}

// Answers -1 when the server's answer holds no number, so callers can tell "no bill" from a real
// id.
int64_t TqxBillActionsModule::NextBillId(int64_t billId, const std::string& code) {
    return ScalarOf(Call("qxBillService", "NextBillId", {{"ABillId", Variant(billId)}, {"ABillTypeCode", Variant(code)}})
                        .Result())
        .AsInt64Def(-1);
}

int64_t TqxBillActionsModule::PrevBillId(int64_t billId, const std::string& code) {
    return ScalarOf(Call("qxBillService", "PrevBillId", {{"ABillId", Variant(billId)}, {"ABillTypecode", Variant(code)}})
                        .Result())
        .AsInt64Def(-1);
}

// Sends the posting options along and copies the answer into a TqxAuditedError. Null means that no
// record could be read from the answer, so callers must check before using it.
std::unique_ptr<TqxAuditedError> TqxBillActionsModule::PreparePostBill(int64_t billId, bool redWord,
                                                                       const std::string& code, bool canNegative,
                                                                       bool tipBelowCost, bool tipNegative,
                                                                       bool reloadCost) {
    auto r = Call("qxBillService", "PreparePostBill",
                  {{"ABillId", Variant(billId)},
                   {"IsRedWord", Variant(redWord)},
                   {"ABillTypeCode", Variant(code)},
                   {"ACanNegtiveStock", Variant(canNegative)},
                   {"ATipWhenBelowCostPrice", Variant(tipBelowCost)},
                   {"ATipWhenNegativeStock", Variant(tipNegative)},
                   {"AReloadCostPrice", Variant(reloadCost)}});
    auto e = std::make_unique<TqxAuditedError>();
    if (!remoting::ReadRecord(r.Result(), *e)) return nullptr;
    return e;
}

// Does not go through Call, since the parameter is a record and not a simple value: it is encoded
// by the service's own definition, which is reached through the request, so the request has to
// exist first.
void TqxBillActionsModule::PostBill(const TqxBillPostInfo& info) {
    NamedRequest r(*Service("qxBillService"), "PostBill");
    r.SetParamValue("BillPostInfo", remoting::RecordValue(*r.Service().Definition(), "BillPostInfo", info));
    r.Execute();
    // Comes after Execute, so that whoever reacts by reading bills again finds the posted state.
    Framework().NotifyBillsChanged();
}

std::string TqxBillActionsModule::SaveBillData(int64_t billId, const Bytes& deltas, bool fillCode) {
    // The answer is the bill's code as the server returns it, or an empty text when there is none.
    // It is kept in a local so that the notification can go out before returning.
    const std::string code =
        ScalarOf(Call("qxBillService", "SaveBillData",
                      {{"ABillId", Variant(billId)}, {"ADeltas", Variant(deltas)}, {"AFillCode", Variant(fillCode)}})
                     .Result())
            .AsStringDef("");
    Framework().NotifyBillsChanged();
    return code;
}

bool TqxBillActionsModule::IsPostingBill() {
    return ScalarOf(Call("qxSystemService", "IsPostingBill").Result()).AsBool();
}

void TqxBillActionsModule::SaveDiscardedBillData(int64_t billId, const Bytes& deltas) {
    // The server's answer is not read; the change is announced as for an ordinary save.
    Call("qxBillService", "SaveDiscardedBillData", {{"ABillId", Variant(billId)}, {"ADeltas", Variant(deltas)}});
    Framework().NotifyBillsChanged();
}

std::unique_ptr<TqxBillInfo> TqxBillActionsModule::GetBillInfo(int64_t billId) {
    auto r = Call("qxBillService", "GetBillInfo", {{"ABillId", Variant(billId)}});
    auto info = std::make_unique<TqxBillInfo>();
    // Null when the answer holds no readable record, so a caller must test it before use.
    if (!remoting::ReadRecord(r.Result(), *info)) return nullptr;
    return info;
}

std::unique_ptr<TqxGoodsArray> TqxBillActionsModule::GetBillGoodsInfo(int64_t billId) {
    auto r = Call("qxBillService", "GetBillGoodsInfo", {{"ABillId", Variant(billId)}});
    auto list = std::make_unique<TqxGoodsArray>();
    // One entry is added per element of the answer. An empty answer gives an empty list and not
    // null, which HintForLowCostPrice relies on when it loops without a check.
    for (auto& e : r.Result().elements) remoting::ReadRecord(e, list->Add());
    return list;
}

std::unique_ptr<TqxMultiUnitInfo> TqxBillActionsModule::GetMultiInfo(int64_t goodsId, double qty) {
    auto r = Call("qxBillService", "GetMultiInfo", {{"AGoodsId", Variant(goodsId)}, {"AQty", Variant(qty)}});
    auto info = std::make_unique<TqxMultiUnitInfo>();
    // Null under the same condition as in GetBillInfo.
    if (!remoting::ReadRecord(r.Result(), *info)) return nullptr;
    return info;
}

// Passes its values straight on, ignores the answer and sends no change notification, unlike the
// calls that save or post bills.
void TqxBillActionsModule::AttachmentControl(int32_t type, int64_t id, int32_t isPublic) {
    Call("qxBillService", "AttachmentControl",
         {{"AControlType", Variant(type)}, {"AId", Variant(id)}, {"AToAll", Variant(isPublic)}});
}

}  // namespace qx
