/*
 * Keeps a commission plan as one header row and a table of tiers, and guards the rule that the
 * tiers form an unbroken chain of ranges. Opening a plan builds the dialog, clears Saved, loads
 * the tables and runs the dialog modally, in that order, since loading also fills the dialog.
 * Saving first pulls pending input into the tables, checks it, sends both deltas in one call and
 * clears them only on success. Table events set up in Wire give each tier its defaults, id and
 * plan id, so code that adds tiers need not.
 */
#include "qxPushMoneyPlanEditor.h"

#include <algorithm>
#include <cmath>

#include "fuPushMoneyPlanEditor.h"
#include "qxClientClasses.h"
#include "qxClientUtils.h"
#include "qxDateTime.h"
#include "qxFramework.h"
#include "qxText.h"

namespace qx {

namespace {

// Limits compare exactly: quantities and money are kept to four decimals.
int64_t Exact(const Variant& v) { return std::llround(v.AsDoubleDef(0) * 10000.0); }

// Indexed by plan type 0 to 3. Each text must equal the first entry of LimitCaptions for that
// type, because the dialog finds the column to focus by its caption.
const char* const kLowerCaptions[] = {"销售数量下限", "销售金额下限", "销售金额下限", "销售回款下限"};

}  // namespace

TqxPushMoneyPlanEditor::TqxPushMoneyPlanEditor(TqxFormAction* action) : TqxBaseInfoEditor(action) {
    LogicalName = "PushMoneyPlan";
    BaseInfoType = bitPushMoneyPlan;
    Wire();
}

TqxPushMoneyPlanEditor::TqxPushMoneyPlanEditor(const std::string& logicalName, TqxBaseInfoType type)
    : TqxBaseInfoEditor(logicalName.empty() ? "PushMoneyPlan" : logicalName, type) {
    Wire();
}

// The dialog works on this editor and its tables, so it is destroyed here, before the table
// members go.
TqxPushMoneyPlanEditor::~TqxPushMoneyPlanEditor() { EditForm.reset(); }

void TqxPushMoneyPlanEditor::Wire() {
    // Each field is looked up first, so a table lacking one of them is still accepted.
    cdsPlanDetail.AfterInsert = [](data::DataTable& t) {
        for (const char* f : {"QTY1", "QTY2", "MONEY1", "MONEY2", "BACKMONEY1", "BACKMONEY2", "PUSHMONEY", "PUSHRATE"})
            if (t.FindField(f) >= 0) t.SetValue(f, Variant(0.0));
        if (t.FindField("BASEQTY") >= 0) t.SetValue("BASEQTY", Variant(1.0));
    };
    // Only a new tier gets an id; every post names the plan.
    cdsPlanDetail.BeforePost = [this](data::DataTable& t) {
        // Editing an existing tier keeps its id; an inserted row gets a fresh one even if the
        // field was already filled.
        if (t.State() == data::TableState::Insert || t.IsNull("ID_")) t.SetValue("ID_", Variant(Framework().GetId()));
        if (!cdsPlan.IsEmpty()) t.SetValue("PLANID", cdsPlan.Value("ID_"));
    };
}

QDialog* TqxPushMoneyPlanEditor::GetEditFormClass() { return new TfmPushMoneyPlanEditor(this); }

TfmPushMoneyPlanEditor* TqxPushMoneyPlanEditor::Dialog() const {
    return dynamic_cast<TfmPushMoneyPlanEditor*>(EditForm.get());
}

void TqxPushMoneyPlanEditor::DoNewRecord() { LoadPlan(Framework().GetId()); }

// Ids of 0 or below start a new plan. The answer is true either way and does not tell whether
// anything was saved.
bool TqxPushMoneyPlanEditor::Execute(int64_t id) {
    if (id > 0) EditPlan(id);
    else NewPlan();
    return true;
}

void TqxPushMoneyPlanEditor::LoadPlan(int64_t id) {
    // Pending edits are dropped, not posted, before the tables close: loading discards unsaved
    // input.
    if (cdsPlan.InEdit()) cdsPlan.Cancel();
    if (cdsPlanDetail.InEdit()) cdsPlanDetail.Cancel();
    cdsPlan.Close();
    cdsPlanDetail.Close();
    if (!PlanAdapter) PlanAdapter = std::make_unique<data::RemoteDataAdapter>(*Framework().GetROSystemService());
    PlanAdapter->SetGetDataCall("GetPushMoneyPlan");
    PlanAdapter->GetDataCall().SetParam("APlanId", Variant(id));
    PlanAdapter->Fill({&cdsPlan, &cdsPlanDetail});
    cdsPlan.Open();
    cdsPlanDetail.Open();
    // The freshly loaded rows must not count as changes, or the next save would send them.
    cdsPlan.ClearDelta();
    cdsPlanDetail.ClearDelta();
    // No header row means a new plan: DoNewRecord passes a fresh id for which nothing is stored
    // yet. The rows below are added after ClearDelta, so they stand in the delta and are saved
    // even if the user leaves them untouched.
    if (cdsPlan.IsEmpty()) {
        cdsPlan.Append();
        cdsPlan.SetValue("ID_", Variant(id));
        cdsPlan.SetValue("MAKERID", Variant(ClientConfig().UserId));
        cdsPlan.SetValue("SHOPID", Variant(ClientConfig().ShopId));
        cdsPlan.SetValue("TYPE", Variant(0));
        cdsPlan.SetValue("BEGINDATE", Variant(Today()));
        cdsPlan.SetValue("ENDDATE", Variant(Today()));
        // The header is posted before the tier, whose BeforePost copies PLANID from it.
        cdsPlan.Post();
        AppendTier();
        cdsPlanDetail.Post();
    }
    cdsPlan.First();
    cdsPlanDetail.First();
    if (auto* d = Dialog()) d->ShowPlan();
}

bool TqxPushMoneyPlanEditor::ShowModal() {
    if (auto* d = Dialog()) {
        RunModal(*d);
        return d->result() == QDialog::Accepted;
    }
    return false;
}

bool TqxPushMoneyPlanEditor::EditPlan(int64_t id) {
    // The dialog has to exist before LoadPlan, which shows the plan in it at its end.
    EditForm.reset(new TfmPushMoneyPlanEditor(this));
    Saved = false;
    LoadPlan(id);
    const bool ok = ShowModal();
    // The result is taken before this, as the used dialog is destroyed here. Pointers to it or its
    // controls are invalid afterwards; EditForm holds a new one.
    EditForm.reset(new TfmPushMoneyPlanEditor(this));
    return ok;
}

bool TqxPushMoneyPlanEditor::NewPlan() {
    EditForm.reset(new TfmPushMoneyPlanEditor(this));
    Saved = false;
    DoNewRecord();
    const bool ok = ShowModal();
    EditForm.reset(new TfmPushMoneyPlanEditor(this));
    return ok;
}

void TqxPushMoneyPlanEditor::AppendTier() {
    cdsPlanDetail.Append();  // AfterInsert fills the defaults
}

// Gives -1 when there is no plan, no TYPE field or no value; LimitPrefix and LimitCaptions answer
// that with an empty result.
int TqxPushMoneyPlanEditor::PlanType() const {
    if (cdsPlan.IsEmpty() || cdsPlan.FindField("TYPE") < 0) return -1;
    const Variant& v = cdsPlan.Value("TYPE");
    return v.IsEmptyOrNull() ? -1 : static_cast<int>(v.AsInt64Def(-1));
}

std::string TqxPushMoneyPlanEditor::LimitPrefix(int type) {
    switch (type) {
        case 0: return "Qty";
        // Types 1 and 2 share the money limits; DeletePlan does tell them apart.
        case 1:
        case 2: return "Money";
        case 3: return "BackMoney";
        default: return {};
    }
}

std::vector<std::string> TqxPushMoneyPlanEditor::LimitCaptions(int type) {
    switch (type) {
        case 0: return {"销售数量下限", "销售数量上限", "销售基数"};
        case 1:
        case 2: return {"销售金额下限", "销售金额上限"};
        case 3: return {"销售回款下限", "销售回款上限"};
        default: return {};
    }
}

// Not a pure check: it moves the dialog's input into the tables and posts open edits first, so the
// tests see what the user typed last. The first failure found is returned.
std::optional<TqxPushMoneyPlanEditor::Failure> TqxPushMoneyPlanEditor::CheckPlan() {
    if (auto* d = Dialog()) d->CommitEditors();
    if (cdsPlan.InEdit()) cdsPlan.Post();
    if (cdsPlanDetail.InEdit()) cdsPlanDetail.Post();
    if (cdsPlan.IsEmpty()) return Failure{"请录入方案名称！", "edPlanName"};
    if (text::Trim(cdsPlan.Value("NAME_").AsStringDef("")).empty()) return Failure{"请录入方案名称！", "edPlanName"};
    // An empty maker is refused like one below 0.
    if (cdsPlan.IsNull("MAKERID") || cdsPlan.Value("MAKERID").AsInt64Def(-1) < 0)
        return Failure{"请选择制定人！", "edMakerId"};
    if (cdsPlan.IsNull("BEGINDATE")) return Failure{"请录入起始日期!", "edStartDate"};
    if (cdsPlan.IsNull("ENDDATE")) return Failure{"请录入结束日期!", "edEndDate"};
    // Whole days are compared, so a plan may start and end on the same day: a begin of 45000.75
    // and an end of 45000.25 both floor to 45000 and pass.
    if (std::floor(cdsPlan.Value("ENDDATE").AsDateTime().value) < std::floor(cdsPlan.Value("BEGINDATE").AsDateTime().value))
        return Failure{"起始日期不能大于结束日期!", "edStartDate"};

    const int type = PlanType();
    const std::string prefix = LimitPrefix(type);
    // A type without limit fields skips the tier checks. It also keeps the index into
    // kLowerCaptions below within 0 to 3.
    if (prefix.empty()) return std::nullopt;
    const std::string lower = text::UpperAscii(prefix) + "1", upper = text::UpperAscii(prefix) + "2";
    const std::string lowerCaption = kLowerCaptions[type];
    struct Tier {
        int64_t lo, hi;
        double rate, money, base;
    };
    std::vector<Tier> tiers;
    for (int i = 0; i < cdsPlanDetail.RecordCount(); ++i) {
        const auto& row = cdsPlanDetail.RowValues(i);
        auto v = [&](const char* f) { return row.at(static_cast<size_t>(cdsPlanDetail.FieldIndex(f))); };
        tiers.push_back({Exact(v(lower.c_str())), Exact(v(upper.c_str())), v("PUSHRATE").AsDoubleDef(0),
                         v("PUSHMONEY").AsDoubleDef(0), v("BASEQTY").AsDoubleDef(0)});
    }
    if (tiers.empty()) return Failure{"请录入提成明细!", "gdPushMoney"};
    // Sorting by lower limit lets each tier be compared with its neighbour whatever order they
    // were typed in. Only this copy is sorted; the table keeps its order.
    std::stable_sort(tiers.begin(), tiers.end(), [](const Tier& a, const Tier& b) { return a.lo < b.lo; });
    if (type == 0 && tiers.front().base == 0) return Failure{"请录入销售基数", "销售基数"};
    for (const auto& t : tiers) {
        // A tier pays by rate or by amount: rate 5 with amount 0 passes, while 5 with 10 and 0
        // with 0 are refused.
        if (t.rate > 0 && t.money > 0) return Failure{"提成比率与提成金额不能同时大于0！", "提成比率(%)"};
        if (t.rate == 0 && t.money == 0) return Failure{"提成比率与提成金额不能同时等于0！", "提成比率(%)"};
    }
    for (const auto& t : tiers)
        if (t.lo >= t.hi) return Failure{"下限不能大于或等于上限，请检查!", lowerCaption};
    // Each tier must start exactly where the one before ends. 0-100 and 100-500 pass; 0-100 and
    // 150-500 leave a gap, 0-100 and 80-500 overlap, and both are refused. The equality is
    // reliable because limits are integers here: 100 is held as 1000000.
    for (size_t i = 1; i < tiers.size(); ++i)
        if (tiers[i].lo != tiers[i - 1].hi) return Failure{"上下限区间不连续或出现交叉, 请检查!", lowerCaption};
    return std::nullopt;
}

bool TqxPushMoneyPlanEditor::ValidatePlan() {
    auto failure = CheckPlan();
    if (!failure) return true;
    TqxClientUtils::ShowTip(failure->Tip);
    // Control may be a widget name or a tier column caption; FocusControl takes both. Without a
    // dialog the tip is still shown.
    if (auto* d = Dialog()) d->FocusControl(failure->Control);
    return false;
}

bool TqxPushMoneyPlanEditor::SavePlan() {
    if (!ValidatePlan()) return false;
    try {
        const Bytes stream = data::RemoteDataAdapter::WriteDeltas({&cdsPlan, &cdsPlanDetail});
        ClientObject().DynamicRequest().CallProc("qxSystemService", "SavePushMoneyPlan",
                                                 {Variant(cdsPlan.Value("ID_").AsInt64()), Variant(stream)});
    } catch (const std::exception& e) {
        // A silent abort goes on to the caller without a tip; other errors are shown and answered
        // with false. The deltas are then still intact, so the same save can be tried again.
        if (IsSilentAbort(e)) throw;
        TqxClientUtils::ShowTip(GetErrorMessage(e.what()));
        return false;
    }
    Saved = true;
    cdsPlan.ClearDelta();
    cdsPlanDetail.ClearDelta();
    return true;
}

bool TqxPushMoneyPlanEditor::DeletePlan(int type, int64_t id) {
    // Types 2 and 3 are worded as used by employees, 0 and 1 as used by goods.
    const std::string word = type > 1 ? "职员" : "商品";
    try {
        auto& r = ClientObject().DynamicRequest();
        const bool used =
            r.CallFunc("qxSystemService", "CheckPushMoneyPlanUsed", {Variant(id), Variant(type)}).AsVariant().AsBool();
        // Asked only when the service reports the plan in use. Declining returns false, the same
        // answer as a failed call, and nothing is deleted.
        if (used && !TqxClientUtils::ChoiceYesNo("部分" + word + "信息已使用了此方案，确认删除吗？")) return false;
        r.CallProc("qxSystemService", "DeletePushMoneyPlan", {Variant(id)});
    } catch (const std::exception& e) {
        if (IsSilentAbort(e)) throw;
        TqxClientUtils::ShowTip(GetErrorMessage(e.what()));
        return false;
    }
    return true;
}

}  // namespace qx
