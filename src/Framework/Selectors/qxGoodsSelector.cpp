/*
 * Searches goods on the server and lets the user tick them across several searches. A request by
 * class or by text refills GoodsTable through Fetch, while the ticked ids gather in ChosenIds,
 * which outlives a single result set. The Stoped field acts as the tick mark: posting a row runs
 * BeforePost, which moves its id into or out of ChosenIds. Execute wipes the last run's state,
 * then takes the preset text's match or opens the window. StoreHouseId and AgencyPartnerId go into
 * the requests, so callers set them before Execute, which resets them.
 */
#include "qxGoodsSelector.h"

#include <algorithm>
#include <QLineEdit>
#include <climits>

#include "fuGoodsSelect.h"
#include "fuGridCustomize.h"
#include "qxBaseInfoEditor.h"
#include "qxClientClasses.h"
#include "qxClientUtils.h"
#include "qxDBGridView.h"
#include "qxFormat.h"
#include "qxFramework.h"
#include "qxGridColumnController.h"
#include "qxRemoteDataAdapter.h"
#include "qxText.h"

namespace qx {

namespace {
std::unique_ptr<TqxGoodsSelector>& Instance() {
    static std::unique_ptr<TqxGoodsSelector> i;
    return i;
}
}  // namespace

TqxGoodsSelector& GoodsSelector() {
    if (!Instance()) Instance() = std::make_unique<TqxGoodsSelector>();
    return *Instance();
}

// References obtained from GoodsSelector() dangle after this; a later call there builds a new
// selector with default settings.
void DestroyGoodsSelector() { Instance().reset(); }

TqxGoodsSelector::TqxGoodsSelector() : GoodsInfo(std::make_unique<TqxGoodsInfo>()) {
    // The window comes first because the column controller is built on its grid.
    form_ = std::make_unique<TfmGoodsSelect>(*this);
    // Shared for the whole session: never a child of whatever window was active
    // (a splash or login window would take it along when freed).
    form_->setParent(nullptr, form_->windowFlags());
    GridColumnController = std::make_unique<TqxGridColumnController>(form_->Grid(), "fmGoodsSelect");
    // A tick reaches ChosenIds when the row is posted: Id_ 101 with Stoped 1 adds "101", and
    // posting it later with 0 takes it out again.
    GoodsTable.BeforePost = [this](data::DataTable& t) {
        const int64_t id = t.Value("Id_").AsInt64Def(0);
        if (t.Value("Stoped").AsInt64Def(0) == 1)
            AddId(id);
        else
            RemoveId(id);
    };
}

TqxGoodsSelector::~TqxGoodsSelector() {
    // A child of the goods view: gone before the window takes it along.
    GridColumnController.reset();
}

void TqxGoodsSelector::AddId(int64_t id) {
    const std::string s = std::to_string(id);
    // Ids stay unique and in the order they were ticked.
    if (std::find(ChosenIds.begin(), ChosenIds.end(), s) == ChosenIds.end()) ChosenIds.push_back(s);
}

void TqxGoodsSelector::RemoveId(int64_t id) {
    auto it = std::find(ChosenIds.begin(), ChosenIds.end(), std::to_string(id));
    if (it != ChosenIds.end()) ChosenIds.erase(it);
}

// A closed or empty table gives -1, so a caller can test for "nothing current" without reading a
// row.
int64_t TqxGoodsSelector::GetResultId() const {
    if (!GoodsTable.Active() || GoodsTable.IsEmpty()) return -1;
    return GoodsTable.Value("id_").AsInt64Def(-1);
}

// Works from ChosenIds, so goods ticked in earlier searches count even when their rows have left
// the table. With nothing ticked the text is empty and count is 0.
std::string TqxGoodsSelector::ResultAsDelimiterText(int& count, bool withMarkers) const {
    std::string out;
    for (const auto& id : ChosenIds) {
        if (!out.empty()) out += ';';
        out += withMarkers ? "~" + id + "~" : id;
    }
    count = static_cast<int>(ChosenIds.size());
    return out;
}

void TqxGoodsSelector::Fetch(const std::function<void(data::RemoteDataAdapter&)>& prepare) {
    // The hook is taken off during the refill: Recheck posts rows to match ChosenIds, and those
    // posts must not feed back into the list it is looping over.
    auto before = std::move(GoodsTable.BeforePost);
    GoodsTable.DisableControls();
    try {
        data::RemoteDataAdapter adapter(*Framework().GetROLookupService());
        prepare(adapter);
        ++Requests;
        // Cleared after prepare has run, so an exception there leaves the earlier rows in place;
        // one from Fill comes when they are already gone.
        GoodsTable.Clear();
        adapter.Fill(GoodsTable);
        GoodsTable.SetLogChanges(false);
    } catch (...) {
        // Without the hook back in place, ticks made after a failed request would no longer reach
        // ChosenIds.
        GoodsTable.BeforePost = std::move(before);
        GoodsTable.EnableControls();
        throw;
    }
    GoodsTable.EnableControls();
    Recheck();
    GoodsTable.BeforePost = std::move(before);
}

// Goods checked earlier are checked again when they come back.
void TqxGoodsSelector::Recheck() {
    if (!GoodsTable.Active()) return;
    for (const auto& id : ChosenIds) {
        // An id missing from the new rows keeps its place in ChosenIds, ready for a later search
        // that returns it.
        if (!GoodsTable.Locate("Id_", Variant(StrToInt64(id)))) continue;
        GoodsTable.Edit();
        GoodsTable.SetValue("Stoped", Variant(int32_t(1)));
        GoodsTable.Post();
    }
    // Locate has moved the cursor to a ticked row; the user should start at the top of the new
    // result.
    if (!GoodsTable.IsEmpty()) GoodsTable.First();
}

void TqxGoodsSelector::GetGoodsByClass(int64_t classId) {
    // Tested before lastRequest_ is set, so a refused id leaves Reload with the previous request.
    // 2147483648, for example, is refused here unless OnlyBaseGoods is on.
    if (!OnlyBaseGoods && (classId > INT32_MAX || classId < INT32_MIN))
        throw Exception("商品类别编号超出范围：" + std::to_string(classId));
    // The arguments are captured by value, but OnlyBaseGoods, StoreHouseId and the agency fields
    // are read afresh when Reload runs this.
    lastRequest_ = [this, classId] { GetGoodsByClass(classId); };
    Fetch([&](data::RemoteDataAdapter& a) {
        a.SetGetDataCall(OnlyBaseGoods ? "GetBaseGoodsByClassId" : "GetGoodsByClassId");
        auto& c = a.GetDataCall();
        c.SetParam("AClassId", Variant(classId));
        c.SetParam("AStoreHouseId", Variant(StoreHouseId));
        c.SetParam("AAngencyPartnerId", Variant(AgencyPartnerId));
        c.SetParam("AAngencyType", Variant(AgencyType));
    });
}

void TqxGoodsSelector::GetGoodsByName(const std::string& text, bool barCodeFirst) {
    lastRequest_ = [this, text, barCodeFirst] { GetGoodsByName(text, barCodeFirst); };
    Fetch([&](data::RemoteDataAdapter& a) {
        a.SetGetDataCall(OnlyBaseGoods ? "GetBaseGoodsByName" : "GetGoodsByName");
        auto& c = a.GetDataCall();
        c.SetParam("AGoodsName", Variant(text));
        c.SetParam("AIsBarCodeFirst", Variant(barCodeFirst));
        c.SetParam("AStoreHouseId", Variant(StoreHouseId));
        c.SetParam("AAngencyPartnerId", Variant(AgencyPartnerId));
        c.SetParam("AAngencyType", Variant(AgencyType));
    });
}

void TqxGoodsSelector::Reload() {
    if (!lastRequest_) return;
    // The request assigns lastRequest_ while it runs; calling the member directly would destroy
    // the function object, and its captured text, in the middle of its own call.
    const auto request = lastRequest_;
    request();
}

bool TqxGoodsSelector::Execute() {
    bool ok = false;
    try {
        // The selector is shared, so rows, filter, ticks and dialog result left by the previous
        // caller are removed before anything is asked.
        if (GoodsTable.Active()) GoodsTable.Clear();
        lastRequest_ = nullptr;
        GoodsTable.SetFiltered(false);
        ChosenIds.clear();
        form_->setResult(QDialog::Rejected);
        form_->SetMultiSelect(CanMultiSelect);
        form_->Input()->setText(QString::fromStdString(PresetText));
        bool decided = false;
        // A true result here counts as a confirmation, and the window is then not opened.
        if (!PresetText.empty()) decided = form_->TestFuzzyQuery();
        PresetText.clear();
        ok = decided || RunModal(*form_) == QDialog::Accepted;
    } catch (...) {
        // The same reset stands on the normal path below, so one caller's storehouse or agency
        // does not reach the next caller's requests after an exception either.
        StoreHouseId = ClientConfig().DisplayStock ? 0 : -1000;
        AgencyPartnerId = -1;
        throw;
    }
    StoreHouseId = ClientConfig().DisplayStock ? 0 : -1000;
    AgencyPartnerId = -1;
    return ok;
}

// Puts a new object in GoodsInfo, so pointers to the earlier one become invalid. Without a current
// row the new object keeps its default values.
void TqxGoodsSelector::FillResult() {
    auto info = std::make_unique<TqxGoodsInfo>();
    if (!IsEmpty()) {
        // A column absent from the result reads as an empty Variant and so takes the default given
        // below.
        auto v = [&](const char* f) { return GoodsTable.FindField(f) >= 0 ? GoodsTable.Value(f) : Variant(); };
        info->id = v("id_").AsInt64Def(0);
        info->code = v("code_").AsStringDef("");
        info->barcode = v("barcode").AsStringDef("");
        info->name = v("name_").AsStringDef("");
        info->unitname = v("unit").AsStringDef("");
        info->Special = v("special").AsStringDef("");
        info->BaseGoodsId = v("BaseGoodsId").AsInt64Def(0);
        info->UnitRate = v("Rate").AsDoubleDef(0);
        info->SequenceManage = v("SequenceManage").AsInt64Def(0) == 1;
        info->CostEcc = static_cast<int32_t>(v("CostEcc").AsInt64Def(0));
    }
    GoodsInfo = std::move(info);
}

std::unique_ptr<TqxGoodsSelectResultList> TqxGoodsSelector::BuildResultList() {
    auto list = std::make_unique<TqxGoodsSelectResultList>();
    if (!GoodsTable.Active()) return list;
    const auto& t = GoodsTable;
    for (int i = 0; i < t.RecordCount(); ++i) {
        // Rows are read by index, which leaves the cursor, and with it the current goods, where it
        // was.
        const auto& row = t.RowValues(i);
        auto v = [&](const char* f) { return t.FindField(f) >= 0 ? row.at(static_cast<size_t>(t.FieldIndex(f))) : Variant(); };
        // Covers the rows now in the table; ids ticked in earlier searches whose rows are gone
        // appear in ResultAsDelimiterText but not here.
        if (v("Stoped").AsInt64Def(0) != 1) continue;
        auto& r = list->Add();
        r.Id = v("Id_").AsInt64Def(0);
        r.BaseGoodsId = v("BaseGoodsId").AsInt64Def(0);
        r.Code = v("Code_").AsStringDef("");
        r.BarCode = v("BarCode").AsStringDef("");
        r.Name = v("Name_").AsStringDef("");
        r.Unit = v("Unit").AsStringDef("");
        r.Special = v("Special").AsStringDef("");
        r.Py = v("Py_").AsStringDef("");
        r.StockQty = v("StockQty").AsDoubleDef(0);
        r.PosIndex = v("PosIndex").AsDoubleDef(0);
        r.Rate = v("Rate").AsDoubleDef(0);
        r.P6 = v("P6").AsStringDef("");
        r.P7 = v("P7").AsStringDef("");
        r.P8 = v("P8").AsStringDef("");
        r.P9 = v("P9").AsStringDef("");
    }
    return list;
}

void TqxGoodsSelector::DoGridCustomize() {
    TfmGridCustomize dialog(*GridColumnController);
    dialog.OnGetColumnReadOnly = [](const std::string& name) { return name == "选中"; };
    dialog.OnChangeVisible = [this](bool, const TqxColumnProperty& column) {
        // Runs as Apply writes the column, whether shown or hidden; the window then settles the
        // stock column itself, since that also depends on "DisplayStock".
        if (column.Name == "库存数量") form_->ShowStockColumn();
    };
    if (RunModal(dialog) == QDialog::Accepted) dialog.Apply();
}

}  // namespace qx
