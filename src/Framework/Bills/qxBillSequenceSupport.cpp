/*
 * Manages the serial numbers of bill lines: picking them in a window, counting them into the
 * line's quantity and checking them before a save. Most methods work on the current detail line,
 * and FilterSequenceDataSet narrows the serial table to that line, so that row counts and
 * deletions concern it alone. For outgoing lines Execute also loads the numbers in stock into
 * stocks_. The map outStock_ remembers the storehouse each line's numbers were picked from, so
 * that a change of storehouse can be noticed.
 */
#include "qxBillSequenceSupport.h"

#include "qxBaseInfoEditor.h"

#include <set>

#include "fuSequenceCode.h"
#include "qxBillAction.h"
#include "qxBillConfig.h"
#include "qxClientClasses.h"
#include "qxClientUtils.h"
#include "qxDataStream.h"
#include "qxFormat.h"
#include "qxFramework.h"
#include "qxProgressBar.h"
#include "qxText.h"

namespace qx {

namespace {

// Folds ASCII letters only, so "ab12" and "AB12" compare equal, while the bytes of multi-byte
// UTF-8 characters pass through unchanged.
std::string Fold(const std::string& s) {
    std::string r = s;
    for (char& c : r)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return r;
}

// The line's rows of the serial table, whatever its filter: (visible) row values.
template <class F>
void ForEachRow(data::DataTable& t, F f) {
    for (int i = 0; i < t.RecordCount(); ++i) f(t.RowValues(i));
}

}  // namespace

// The columns of stocks_ are defined once here; each pick only closes, reopens and fills it.
TqxBillSequenceProcessor::TqxBillSequenceProcessor(TqxBillActionHandler* AHandler) : TqxBillHelperObject(AHandler) {
    if (!AHandler) throw Exception("不是单据功能类！");
    stocks_.AddField("SequenceCode", data::DataType::String, 100);
    stocks_.AddField("Remark", data::DataType::String, 255);
}

// For the dynamic type the current line decides: InOut of -1 gives output, 1 gives input, and
// anything else, or no open line, gives none. The answer can therefore change as the cursor moves.
TqxSequenceSupportType TqxBillSequenceProcessor::GetSupportType() const {
    const TqxSequenceSupportType t = GetBillConfig()->SequenceSupportType;
    if (t != stDynamic) return t;
    data::DataTable* d = GetDetailDataSet();
    if (!d || !d->Active() || d->IsEmpty() || d->FindField("InOut") < 0) return stNone;
    const int64_t io = d->Value("InOut").AsInt64Def(0);
    return io == -1 ? stOutPut : io == 1 ? stInput : stNone;
}

// Bills with two stores use the source one. The result is 0 when none is chosen.
int64_t TqxBillSequenceProcessor::GetStoreHouseId() {
    const bool fromSource = GetBillConfig()->Traits().twoStores;
    return GetDetailDataSet()->Value(fromSource ? "SrcStoreHouse_Id" : "DestStoreHouse_Id").AsInt64Def(0);
}

int64_t TqxBillSequenceProcessor::GetGoodsId() const { return GetDetailDataSet()->Value("BaseGoodsId").AsInt64Def(0); }

int64_t TqxBillSequenceProcessor::GetBillDetailId() const { return GetDetailDataSet()->Value("Id_").AsInt64Def(0); }

data::DataTable* TqxBillSequenceProcessor::GetSequenceDataSet() const {
    auto* o = Handler()->GetBillDataObject();
    return o ? o->GetSequenceDetailDataSet() : nullptr;
}

// Looks for the line's goods first and falls back to its base goods, which may be the only one of
// the two in the list.
TqxGoodsBaseInfo* TqxBillSequenceProcessor::LineGoods() const {
    auto* goods = Handler()->QueryInterface<IqxBillGoods>();
    data::DataTable* d = GetDetailDataSet();
    if (!goods || !d || !d->Active() || d->IsEmpty()) return nullptr;
    if (TqxGoodsBaseInfo* g = goods->FindGoods(d->Value("Goods_Id").AsInt64Def(0))) return g;
    return goods->FindGoods(d->Value("BaseGoodsId").AsInt64Def(0));
}

void TqxBillSequenceProcessor::OnQtyDblClick() {
    BatchId = GetDetailDataSet()->Value("batch_id").AsInt64Def(0);
    Execute();
}

// Leaves the filter on. RefreshDetailQty and CheckSequenceBeforeSave count the rows it lets
// through, so the cursor must stand on the wanted line when this is called.
void TqxBillSequenceProcessor::FilterSequenceDataSet() {
    data::DataTable* s = GetSequenceDataSet();
    if (!s) throw Exception("单据没有序列号明细表！");
    s->SetFilter("GoodsId=" + std::to_string(GetGoodsId()) + " and BillDetailId=" + std::to_string(GetBillDetailId()));
    s->SetFiltered(true);
}

// Call it after FilterSequenceDataSet: the clearing loop deletes whatever rows the serial table
// shows, which must be those of the current line only. Stops with a tip when the line has no
// storehouse.
void TqxBillSequenceProcessor::FillStocksDataSet() {
    const int64_t store = GetStoreHouseId();
    if (store == 0) {
        TqxClientUtils::ShowTip("选择序列号必须有确定的仓库，请先选择仓库！");
        Abort();
    }
    const int64_t line = GetBillDetailId();
    // A line seen for the first time keeps its numbers; a changed storehouse clears
    // them once, and the new one is recorded so later picks stay.
    auto at = outStock_.find(line);
    if (at == outStock_.end()) {
        outStock_[line] = store;
    } else if (at->second != store) {
        data::DataTable* s = GetSequenceDataSet();
        while (!s->IsEmpty()) {
            s->First();
            s->Delete();
        }
        at->second = store;
    }
    stocks_.Close();
    stocks_.Open();
    // A bill in another status is opened read-only, so it gets an empty stock list and the server
    // is not asked.
    if (GetBillStatus() != bsNormal) return;
    const std::string call = "SequenceSelector(" + std::to_string(GetGoodsId()) + ", " + std::to_string(store) + ", " +
                             std::to_string(BatchId) + ", '" +
                             FormatDateTime("yyyy-mm-dd", Handler()->GetStockCheckDate()) + "')";
    const Bytes answer = Framework().GetFrameworkService().GetDataSet(Variant(call));
    // The line's own numbers show as chosen; those the bill's other lines of the
    // goods took are not offered at all.
    std::set<std::string> own;
    data::DataTable* s = GetSequenceDataSet();
    const bool filtered = s->Filtered();
    // The filter comes off so that the numbers of all the bill's lines are collected, and goes
    // back on afterwards because the window shows only the current line's rows.
    s->SetFiltered(false);
    const int code = s->FieldIndex("SequenceCode"), goods = s->FindField("GoodsId");
    ForEachRow(*s, [&](const std::vector<Variant>& v) {
        if (goods < 0 || v[static_cast<size_t>(goods)].AsInt64Def(0) == GetGoodsId())
            own.insert(Fold(v[static_cast<size_t>(code)].AsStringDef("")));
    });
    s->SetFiltered(filtered);
    if (answer.empty()) return;
    data::DataStreamReader reader(answer);
    auto names = reader.TableNames();
    if (names.empty()) return;
    auto rows = reader.ReadTable(names.front());
    for (int i = 0; i < rows->RecordCount(); ++i) {
        const auto& v = rows->RowValues(i);
        const std::string code = v[static_cast<size_t>(rows->FieldIndex("SequenceCode"))].AsStringDef("");
        // Compared without regard to letter case. With "A1" already on the bill and "a1", "A2" in
        // the answer, only "A2" is offered.
        if (own.count(Fold(code))) continue;
        stocks_.AppendRecord({Variant(code), v[static_cast<size_t>(rows->FieldIndex("Remark"))]});
    }
    stocks_.SetSort("SequenceCode");
}

// Opens the window for the current line and, only if it is accepted, passes the rows on to update
// the quantity. The filter is set before the stock list is filled, as that step depends on it.
void TqxBillSequenceProcessor::Execute() {
    if (!Enabled) return;
    PBar().Pause();
    // The progress bar resumes through a destructor, so it also does when a missing storehouse
    // aborts the pick.
    struct Resume {
        ~Resume() { PBar().Resume(); }
    } resume;
    // Anything other than output, none included, opens the window in input mode.
    const TqxSequenceSupportType mode = GetSupportType() == stOutPut ? stOutPut : stInput;
    FilterSequenceDataSet();
    if (mode == stOutPut) FillStocksDataSet();
    TqxSequenceCodeModel model(mode);
    model.GoodsId = GetGoodsId();
    model.BillId = GetBillId();
    model.BillDetailId = GetBillDetailId();
    model.StoreHouseId = GetStoreHouseId();
    model.BatchId = BatchId;
    model.Stocks = &stocks_;
    model.ShowSelectedColumn = ShowSelectedColumn;
    model.KeepWindowData = KeepWindowData;
    model.ShowRemarkColumn = ShowRemarkColumn;
    model.ReadOnly = GetBillStatus() != bsNormal;
    model.SetDataSource(GetSequenceDataSet());
    // Goods set by the caller take precedence over those found from the line.
    const TqxGoodsBaseInfo* g = CurrentGoods ? CurrentGoods : LineGoods();
    const std::string stockDate =
        GetBillConfig()->Traits().countsStock ? DateToStr(Handler()->GetStockCheckDate()) : std::string();
    TfmSequenceCode window(model, g ? g->name : "", g ? g->code : "", g ? g->Special : "", stockDate,
                           Handler()->GetActionForm());
    if (RunModal(window) == QDialog::Accepted) DoAfterSequenceCodeEdited(model.Rows());
}

void TqxBillSequenceProcessor::DoAfterSequenceCodeEdited(data::DataTable&) { RefreshDetailQty(); }

// The quantity becomes the number of rows the filter shows, or 0 without a serial table. Any
// quantity typed before is replaced.
void TqxBillSequenceProcessor::RefreshDetailQty() {
    data::DataTable* d = GetDetailDataSet();
    data::DataTable* s = GetSequenceDataSet();
    if (!d->InEdit()) d->Edit();
    d->SetValue("Qty", Variant(static_cast<double>(s ? s->RecordCount() : 0)));
}

// Looks only at the current line, so a caller checking a whole bill has to move through the lines.
// Goods not managed by serial number pass; a mismatch shows a tip and aborts the save.
void TqxBillSequenceProcessor::CheckSequenceBeforeSave() {
    TqxGoodsBaseInfo* g = LineGoods();
    if (!g || !g->SequenceManage) return;
    FilterSequenceDataSet();
    const double qty = GetDetailDataSet()->Value("Qty").AsDoubleDef(0);
    // The exact quantity: 2.5 matches no count of numbers.
    if (static_cast<double>(GetSequenceDataSet()->RecordCount()) != qty) {
        TqxClientUtils::ShowTip("序列号管理的商品数量与序列号明细不符，请核对！");
        Abort();
    }
}

// Sorting brings equal numbers of the same goods together, so comparing each row with the one
// before it is enough. Sorted as goods 5 "A1", goods 5 "A1", goods 7 "A1", the first pair is a
// duplicate, while the last row is not, being other goods. The filter is taken off and stays off,
// since a duplicate may lie across two lines.
bool TqxBillSequenceProcessor::CheckDuplicated() {
    data::DataTable* s = GetSequenceDataSet();
    if (!s) return false;
    s->SetFiltered(false);
    if (s->IsEmpty()) return false;
    s->SetSort("GoodsId;SequenceCode");
    const int goodsField = s->FieldIndex("GoodsId"), codeField = s->FieldIndex("SequenceCode"),
              lineField = s->FieldIndex("BillDetailId");
    bool found = false;
    int64_t goods = 0, line = 0;
    std::string code;
    for (int i = 1; i < s->RecordCount() && !found; ++i) {
        const auto& a = s->RowValues(i - 1);
        const auto& b = s->RowValues(i);
        if (a[static_cast<size_t>(goodsField)] == b[static_cast<size_t>(goodsField)] &&
            a[static_cast<size_t>(codeField)].AsStringDef("") == b[static_cast<size_t>(codeField)].AsStringDef("")) {
            found = true;
            // Copied out before the sort is reset below, as that can change the order of the rows.
            goods = b[static_cast<size_t>(goodsField)].AsInt64Def(0);
            line = b[static_cast<size_t>(lineField)].AsInt64Def(0);
            code = b[static_cast<size_t>(codeField)].AsStringDef("");
        }
    }
    s->SetSort("");
    if (!found) return false;
    // Moves the detail table to the line holding the second of the two numbers, so the user sees
    // where to look.
    GetDetailDataSet()->Locate("Id_", Variant(line));
    std::string name;
    if (auto* list = Handler()->QueryInterface<IqxBillGoods>())
        if (TqxGoodsBaseInfo* g = list->FindGoods(goods)) name = g->name;
    TqxClientUtils::ShowTip("商品“" + name + "”的序列号“" + code + "”发生重复，请检查！");
    return true;
}

void TqxBillSequenceProcessor::AddOutStockList(int64_t AStoreHouseId, int64_t ALineId) {
    outStock_[ALineId] = AStoreHouseId;
}

// Returns -1 for a line not recorded, which differs from 0, a line recorded without a storehouse.
int64_t TqxBillSequenceProcessor::OutStockOf(int64_t ALineId) const {
    auto at = outStock_.find(ALineId);
    return at == outStock_.end() ? -1 : at->second;
}

void TqxBillSequenceProcessor::RefreshBillOutStockList() {
    outStock_.clear();
    data::DataTable* d = GetDetailDataSet();
    if (!d->Active()) return;
    // Moves the cursor itself, because both values passed on are read from the current line. The
    // table ends on its first line, not where it stood before.
    for (d->First(); !d->Eof(); d->Next()) AddOutStockList(GetStoreHouseId(), GetBillDetailId());
    d->First();
}

// Adds a ready list of numbers to the current line without opening the window. Numbers already on
// the line stay and are counted: 2 present and 3 added give a quantity of 5.
void TqxBillSequenceProcessor::AddSequenceCodeFast(data::DataTable& codes) {
    FilterSequenceDataSet();
    // Records the storehouse now, so that a later pick in the window does not take it for a
    // changed one and clear the numbers.
    AddOutStockList(GetStoreHouseId(), GetBillDetailId());
    data::DataTable* s = GetSequenceDataSet();
    s->BeforePost = nullptr;
    if (!codes.IsEmpty()) {
        const int count = codes.RecordCount();
        // Ids for all rows are fetched in one call, which returns the last of the block. With 5
        // rows and a result of 1010, the rows get 1006 to 1010.
        const int64_t last = Framework().GetStepId(count);
        int64_t id = last - count + 1;
        const TDateTime now = ClientNow();
        for (codes.First(); !codes.Eof(); codes.Next()) {
            s->Append();
            s->SetValue("Id_", Variant(id++));
            s->SetValue("SequenceCode", codes.Value("SEQUENCECODE"));
            s->SetValue("Remark", codes.Value("Remark"));
            s->SetValue("cd_", Variant(now));
            s->SetValue("md_", Variant(now));
            // The goods and line ids must match the filter set above, or the new rows would be
            // missing from the count at the end.
            s->SetValue("GoodsId", Variant(GetGoodsId()));
            s->SetValue("BillId", Variant(GetBillId()));
            s->SetValue("BillDetailId", Variant(GetBillDetailId()));
            s->SetValue("StoreHouseId", Variant(GetStoreHouseId()));
            s->Post();
        }
    }
    RefreshDetailQty();
}

}  // namespace qx
