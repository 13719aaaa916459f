/*
 * Fetches the figures of the main window's warning panel and turns clicks on them into opened
 * functions. The controller builds one processor per figure, and RefreshAll walks them in
 * registration order: the user's right is tested first, then the configuration switches, then the
 * server is asked and the answer is written into the tip item found by name in the main window. A
 * click takes the other path, through OpenWarningDetail to the action controller with a single
 * parameter. All processors share the client configuration and the one controller, which also
 * counts the server calls. The main form must be set before HookClicks, because without it no item
 * is found.
 */
#include "qxWarnAction.h"

#include <QDate>

#include <map>

#include "fMain.h"
#include "qxActionController.h"
#include "qxActionPermit.h"
#include "qxActions.h"
#include "qxClientClasses.h"
#include "qxClientLog.h"
#include "qxClientUtils.h"
#include "qxDataStream.h"
#include "qxDataTable.h"
#include "qxDateTime.h"
#include "qxDynamicRequest.h"
#include "qxFramework.h"
#include "qxFrameworkIntf.h"
#include "qxROMapping.h"

namespace qx {

namespace {

// Image indexes of a tip item: the first when there is nothing to report, the second when there is
// a finding.
constexpr int kImageNone = 2;
constexpr int kImageWarn = 21;

// The call is counted before it is made, so a failed one counts too. Exceptions pass through to
// RefreshAll, which records the processor as failed.
Variant CallQuery(const std::string& op, const std::vector<TqxArg>& args) {
    WarnController().CountCall();
    return ClientObject().DynamicRequest().CallFunc("qxQueryService", op, args).AsVariant();
}

// Runs the action with one input parameter. An abort ends here quietly, while any other exception
// goes on to the caller.
void OpenDetail(const std::string& action, const std::string& param, const Variant& value) {
    TqxParams params;
    params.AddParam(param, value, TqxParamKind::Input);
    try {
        ActionController().ExecuteWithParams(action, params);
    } catch (const EAbort&) {
        // refused: the controller showed why
    }
}

// The functions whose right shows an item: the bill a count counts, else the
// function the item's details open (money figures need the money functions').
const std::map<std::string, std::vector<std::string>>& ItemFunctions() {
    // Built once, on the first question. Holding one of the listed functions is enough, and
    // TipItemPermitted lets everyone see an item that has no entry, so a new item that needs a
    // right must be added here.
    static const std::map<std::string, std::vector<std::string>> m = {
        {"lcTipItem11", {"采购单"}},           {"lcTipItem14", {"销售单"}},
        {"lcTipItem17", {"采购订单"}},         {"lcTipItem20", {"销售订单"}},
        {"lcTipItem23", {"付款单"}},           {"lcTipItem26", {"收款单"}},
        {"lcTipItem29", {"单据结算查询"}},     {"lcTipItem32", {"单据结算查询"}},
        {"lcTipItem35", {"一般费用单"}},       {"lcTipItem38", {"其它收入单"}},
        {"lcTipItem60", {"销售单"}},           {"lcTipItem63", {"采购单"}},
        {"lcTipItem42", {"商品库存上下限报警"}}, {"lcTipItem48", {"往来单位信用额度报警"}},
        {"lcTipItem44", {"往来账超期报警"}},   {"lcTipItem49", {"单位应收应付查询"}},
        {"lcTipItem58", {"维修时限报警"}},     {"lcTipItem56", {"商品保质期查询"}},
        {"lcTipItem51", {"商品保质期查询"}},   {"lcTipItem40", {"VIP管理"}},
        // The trend's income, fees and profit are those of the daily business report.
        {"chart", {"每日经营状况表"}},
    };
    return m;
}

// A processor with its item, switches and detail function.
class TqxItemProcessor : public TqxWarnProcessor {
public:
    TqxItemProcessor(std::string item, std::string title, std::string action, std::string param, Variant value)
        : item_(std::move(item)), title_(std::move(title)), action_(std::move(action)), param_(std::move(param)),
          value_(std::move(value)) {}
    // Looked up at each use instead of being stored, so a changed MainForm takes effect at once.
    TqxTipItem* GetLayoutItem() override { return MainForm ? MainForm->TipItem(item_) : nullptr; }
    // DetailValue is asked at the moment of the click, so a processor that overrides it can pass
    // on what its last refresh found.
    void OpenWarningDetail() override { OpenDetail(action_, param_, DetailValue()); }
    std::string Title() const override { return title_; }
    bool Permitted() override { return TipItemPermitted(item_); }

protected:
    virtual Variant DetailValue() const { return value_; }
    // Count as text, image 2 below 1 and 21 otherwise.
    void ShowCount(int32_t count, bool withImage) {
        // The count is kept even when there is no item to show it.
        Count = count;
        if (TqxTipItem* item = GetLayoutItem()) {
            item->SetCaption(QString::number(count));
            if (withImage) item->SetImageIndex(count < 1 ? kImageNone : kImageWarn);
        }
    }
    static TqxClientConfig& Cfg() { return ClientConfig(); }
    static bool Panel() { return ClientConfig().ShowTipPannel; }
    std::string item_, title_, action_, param_;
    Variant value_;
};

class TqxStockWarnProcessor : public TqxItemProcessor {
public:
    // The fixed parameter value stays empty because DetailValue below supplies the storehouse
    // found by the refresh.
    TqxStockWarnProcessor() : TqxItemProcessor("lcTipItem42", "库存", "商品库存上下限报警", "StoreHouseId", {}) {}
    bool CanProcess() override { return Panel() && Cfg().CanStockWarn && Cfg().ShowWarnGroup; }
    // The service returns its results through the second and third arguments. A storehouse id
    // other than 0 is the signal for a finding; the count alone does not decide. The call bypasses
    // CallQuery and therefore has to count itself.
    void RefreshWarning() override {
        WarnController().CountCall();
        TqxServiceInvoker inv(Framework().GetROQueryService());
        TqxInvokeArg shop{Variant(Cfg().ShopId)}, count{Variant(int32_t(0))}, house{Variant(int64_t(0))};
        inv.CallProc("CheckStockWarn", {&shop, &count, &house});
        const int64_t storehouse = house.Value.AsInt64Def(0);
        TqxTipItem* item = GetLayoutItem();
        if (storehouse != 0) {
            Count = static_cast<int32_t>(count.Value.AsInt64Def(0));
            Value = Variant(storehouse);
            if (item) {
                item->SetLook(TqxTipItem::lfHotTrack2);
                item->SetCaption(QString::fromUtf8("发现有部份商品超出库存上下限"));
                item->SetImageIndex(kImageWarn);
            }
        } else if (item) {
            item->SetLook(TqxTipItem::lfTipItem2);
            item->SetCaption(QString::fromUtf8("未发现超出上下限商品"));
            item->SetImageIndex(kImageNone);
        }
    }

protected:
    Variant DetailValue() const override { return Value; }
};

// A count of the query service for the shop, with the warning image.
class TqxShopCountProcessor : public TqxItemProcessor {
public:
    // The switch is passed by address and read again in CanProcess, so a changed setting applies
    // from the next refresh. The bool must outlive the processor.
    TqxShopCountProcessor(std::string item, std::string title, std::string action, std::string op, bool* cfgSwitch)
        : TqxItemProcessor(std::move(item), std::move(title), std::move(action), "RunQuery", Variant(true)),
          op_(std::move(op)), switch_(cfgSwitch) {}
    bool CanProcess() override { return Panel() && *switch_ && Cfg().ShowWarnGroup; }
    void RefreshWarning() override {
        // A result that gives no number is shown as 0, which means the image for nothing to
        // report.
        ShowCount(static_cast<int32_t>(CallQuery(op_, {Variant(Cfg().ShopId)}).AsInt64Def(0)), true);
    }

private:
    std::string op_;
    bool* switch_;
};

class TqxCompanyAccountWarnProcessor : public TqxItemProcessor {
public:
    TqxCompanyAccountWarnProcessor()
        : TqxItemProcessor("lcTipItem49", "本公司应收应付总额", "单位应收应付查询", "RunQuery", Variant(true)) {}
    bool CanProcess() override { return Panel() && Cfg().CanCompanyAccountWarn && Cfg().ShowWarnGroup; }
    // The answer is a yes or no, so Count is left alone. An empty or null answer is taken as not
    // over the limit.
    void RefreshWarning() override {
        const Variant v = CallQuery("CheckCompanyAccountWarn", {});
        const bool over = !v.IsEmptyOrNull() && v.AsBool();
        if (TqxTipItem* item = GetLayoutItem()) {
            item->SetCaption(QString::fromUtf8(over ? "已超出公司总的应收应付额度" : "未超出公司总的应收应付额度"));
            item->SetImageIndex(over ? kImageWarn : kImageNone);
        }
    }
};

class TqxVIPBirthPromptProcessor : public TqxItemProcessor {
public:
    TqxVIPBirthPromptProcessor()
        : TqxItemProcessor("lcTipItem40", "会员生日提醒", "VIP管理", "VIPBirthPrompt", Variant(int32_t(1))) {}
    // The constructor of the controller already registers this processor only with the retail
    // module; the module is tested again here at each refresh, together with the user's switches.
    bool CanProcess() override {
        return Panel() && ModuleManager().RetailLoaded() && Cfg().GetVIPBirthPrompt() && Cfg().ShowTipGroup;
    }
    void RefreshWarning() override {
        WarnController().CountCall();
        const std::string text = ClientObject()
                                     .DynamicRequest()
                                     .CallFunc("qxBaseInfoService", "GetBirthdayVIPInfo",
                                               {Variant(Cfg().VIPBirthPromptBeforeDays)})
                                     .AsVariant()
                                     .AsStringDef("");
        if (TqxTipItem* item = GetLayoutItem()) {
            item->SetCaption(QString::fromStdString(text));
            // The server's text is shown unchanged, and a "[" anywhere in it selects the hot-track
            // look. The look thus depends on how the server words its answer.
            item->SetLook(text.find('[') != std::string::npos ? TqxTipItem::lfHotTrack2 : TqxTipItem::lfTipItem2);
        }
    }
};

class TqxCompleteLimitWarnProcessor : public TqxItemProcessor {
public:
    TqxCompleteLimitWarnProcessor()
        : TqxItemProcessor("lcTipItem58", "维修超期", "维修时限报警", "RunQuery", Variant(true)) {}
    bool CanProcess() override {
        return Panel() && ModuleManager().RepairLoaded() && Cfg().GetCanCompleteLimitWarn() && Cfg().ShowWarnGroup;
    }
    void RefreshWarning() override {
        ShowCount(static_cast<int32_t>(CallQuery("CheckRepairUnCompleteWarn", {}).AsInt64Def(0)), true);
    }
};

class TqxGoodsDateWarnProcessor : public TqxItemProcessor {
public:
    // The kind serves twice: as the argument of the count query and as parameter p1 of the detail
    // function, so the list opened matches the figure. The controller registers 0 for goods soon
    // to expire and 1 for expired ones.
    TqxGoodsDateWarnProcessor(std::string item, std::string title, int32_t kind)
        : TqxItemProcessor(std::move(item), std::move(title), "商品保质期查询", "p1", Variant(kind)), kind_(kind) {}
    bool CanProcess() override { return Panel() && Cfg().GetCanGoodsOverDateWarn() && Cfg().ShowWarnGroup; }
    void RefreshWarning() override {
        ShowCount(static_cast<int32_t>(CallQuery("CheckGoodsOverDateWarn", {Variant(kind_)}).AsInt64Def(0)), true);
    }

private:
    int32_t kind_;
};

// "GetTipBillCount" of one tip type: the count only.
class TqxBillCountProcessor : public TqxItemProcessor {
public:
    // Tip needs both the in/out bill switch and the tip group to be on, while YesterdayOnly
    // depends on the yesterday group alone. Both also need the panel itself.
    enum Group { Tip, YesterdayOnly };
    // As with the goods dates, the tip type is sent to the server and also handed to the detail
    // function as p1.
    TqxBillCountProcessor(int32_t tipType, std::string item, std::string title, std::string action, Group group)
        : TqxItemProcessor(std::move(item), std::move(title), std::move(action), "p1", Variant(tipType)),
          tipType_(tipType), group_(group) {}
    bool CanProcess() override {
        if (!Panel()) return false;
        switch (group_) {
            case Tip: return Cfg().TipInOutBill && Cfg().ShowTipGroup;
            default: return Cfg().ShowYesterdayGroup;
        }
    }
    void RefreshWarning() override {
        // False keeps the item's image as it is; these bills are plain counts, not warnings.
        ShowCount(static_cast<int32_t>(CallQuery("GetTipBillCount", {Variant(tipType_)}).AsInt64Def(0)), false);
    }

private:
    int32_t tipType_;
    Group group_;
};

class TqxChartProcessor : public TqxWarnProcessor {
public:
    bool CanProcess() override { return ClientConfig().ShowChartGroup && ClientConfig().ShowTipPannel; }
    // Without an item the chart gets no click handler from HookClicks; its data goes straight to
    // the main form.
    TqxTipItem* GetLayoutItem() override { return nullptr; }
    std::string Title() const override { return "经营数据走势"; }
    bool Permitted() override { return TipItemPermitted("chart"); }
    void RefreshWarning() override {
        if (!MainForm) return;
        // Clears the updating mark on every way out, including an exception from the server call
        // or the reader. The form is not null here because of the return above.
        struct Enable {
            TfmMain* f;
            explicit Enable(TfmMain* form) : f(form) { f->SetChartUpdating(true); }
            ~Enable() { f->SetChartUpdating(false); }
        } enable(MainForm);
        const DateParts d = DecodeDateTime(ClientNow());
        const QDate today(d.year, d.month, d.day);
        // The range runs from the first of the month to the day after today. On the 15th of March
        // the bounds are the 1st and the 16th of March; on the 31st the upper bound is the 1st of
        // April.
        const QDate first(today.year(), today.month(), 1);
        // The named query with its values; the server binds them.
        const std::string call = "BusinessPerDay(" + std::to_string(ClientConfig().ShopId) + ", " +
                                 std::to_string(Framework().GetId()) + ", '" +
                                 first.toString("yyyy-MM-dd").toStdString() + "', '" +
                                 today.addDays(1).toString("yyyy-MM-dd").toStdString() + "')";
        WarnController().CountCall();
        Bytes packet = Framework().GetFrameworkService().GetDataSet(Variant(call));
        data::DataTable table;
        // With an empty packet or one without tables, the empty table still goes to LoadChart.
        // Otherwise the first table alone is read.
        if (!packet.empty()) {
            data::DataStreamReader reader(std::move(packet));
            auto names = reader.TableNames();
            if (!names.empty()) reader.ReadTable(names.front(), table);
        }
        MainForm->LoadChart(table);
    }
};

// Returns the holder itself, not the controller, so that the functions below can fill it, test it
// and empty it.
std::unique_ptr<TqxWarnController>& Instance() {
    static std::unique_ptr<TqxWarnController> c;
    return c;
}

}  // namespace

// The order of registration is the order of refreshing and of the names in the failure notice. The
// retail and repair processors depend on what is loaded at this moment, so those modules must be
// loaded before the first call of WarnController.
TqxWarnController::TqxWarnController() {
    auto& cfg = ClientConfig();
    RegisterProcessor(std::make_unique<TqxStockWarnProcessor>());
    RegisterProcessor(std::make_unique<TqxShopCountProcessor>("lcTipItem48", "往来账超额", "往来单位信用额度报警",
                                                              "CheckPartnerAccountWarn", &cfg.CanPartnerAccountWarn));
    RegisterProcessor(std::make_unique<TqxShopCountProcessor>("lcTipItem44", "往来账超期", "往来账超期报警",
                                                              "CheckOverLimitDayWarn", &cfg.CanOverLimitDayWarn));
    RegisterProcessor(std::make_unique<TqxCompanyAccountWarnProcessor>());
    if (ModuleManager().RetailLoaded()) RegisterProcessor(std::make_unique<TqxVIPBirthPromptProcessor>());
    if (ModuleManager().RepairLoaded()) RegisterProcessor(std::make_unique<TqxCompleteLimitWarnProcessor>());
    RegisterProcessor(std::make_unique<TqxGoodsDateWarnProcessor>("lcTipItem56", "快到期商品", 0));
    RegisterProcessor(std::make_unique<TqxGoodsDateWarnProcessor>("lcTipItem51", "已过期商品", 1));
    using G = TqxBillCountProcessor::Group;
    // One row per tip type; the number is what GetTipBillCount receives, so it must agree with the
    // server.
    struct Row {
        int32_t type;
        const char *item, *title, *action;
        G group;
    };
    static const Row rows[] = {
        {0, "lcTipItem11", "采购单待审", "单据查询", G::Tip},
        {1, "lcTipItem14", "销售单待审", "单据查询", G::Tip},
        {2, "lcTipItem17", "采购订单未完成", "采购订单执行分析", G::Tip},
        {3, "lcTipItem20", "销售订单未完成", "销售订单执行分析", G::Tip},
        {4, "lcTipItem23", "付款单待审核", "单据查询", G::Tip},
        {5, "lcTipItem26", "收款单待审核", "单据查询", G::Tip},
        // Shown in the business tips' account group: refreshed with that group.
        {6, "lcTipItem29", "未结清采购单", "单据结算查询", G::Tip},
        {7, "lcTipItem32", "未结清销售单", "单据结算查询", G::Tip},
        {8, "lcTipItem35", "费用待审", "单据查询", G::Tip},
        {9, "lcTipItem38", "收入待审", "单据查询", G::Tip},
        {10, "lcTipItem60", "昨日销售", "单据查询", G::YesterdayOnly},
        {11, "lcTipItem63", "昨日采购", "单据查询", G::YesterdayOnly},
    };
    for (const Row& r : rows)
        RegisterProcessor(std::make_unique<TqxBillCountProcessor>(r.type, r.item, r.title, r.action, r.group));
    RegisterProcessor(std::make_unique<TqxChartProcessor>());
}

void TqxWarnController::RegisterProcessor(std::unique_ptr<TqxWarnProcessor> p) {
    // Gives the form to a processor registered after SetMainForm. For those made in the
    // constructor it is still null, and SetMainForm supplies it later.
    p->MainForm = MainForm;
    Processors.push_back(std::move(p));
}

void TqxWarnController::SetMainForm(TfmMain* form) {
    MainForm = form;
    for (auto& p : Processors) p->MainForm = form;
}

void TqxWarnController::HookClicks() {
    for (auto& p : Processors)
        if (TqxTipItem* item = p->GetLayoutItem()) {
            TqxWarnProcessor* proc = p.get();
            // Removes every receiver of this item's click, so hooking again does not open the
            // details twice. It also drops connections made elsewhere.
            QObject::disconnect(item, &TqxTipItem::clicked, nullptr, nullptr);
            // The handler holds a plain pointer, so the processor must live as long as the item
            // can be clicked.
            QObject::connect(item, &TqxTipItem::clicked, item, [proc] { proc->OpenWarningDetail(); });
        }
}

void TqxWarnController::RefreshAll() {
    // A call that arrives while a refresh is running returns at once and is not made up for later.
    if (Busy) return;
    Busy = true;
    BeginWait();
    failures_.clear();
    std::string lastError;
    for (auto& p : Processors) {
        try {
            // Right and switches come before the refresh, so a hidden or disabled figure costs no
            // server call. The try stands inside the loop to let the remaining processors run
            // after a failure.
            if (p->Permitted() && p->CanProcess()) p->RefreshWarning();
        } catch (const std::exception& e) {
            // A silent abort counts neither as a failure nor as something to report.
            if (IsSilentAbort(e)) continue;
            failures_.push_back(p->Title());
            lastError = TqxClientUtils::GetErrorMessage(e.what());
            ClientLog("提醒项目" + p->Title() + "读取失败：" + lastError);
        }
    }
    EndWait();
    Busy = false;
    if (failures_.empty()) return;
    std::string names;
    for (auto& n : failures_) names += (names.empty() ? "" : "、") + n;
    // Shown after the wait has ended. All failed titles are joined, but only the last error text
    // is given: if A and B fail, the notice names both and explains B.
    TqxClientUtils::ShowWarn("以下提醒项目未能从服务器读取，显示的仍是上次的结果：" + names + "\r\n" + lastError);
}

// The details may open another function than the one tested: lcTipItem60 opens the bill query but
// asks for the right to the sales bill.
bool TipItemPermitted(const std::string& item) {
    if (PermitController().GetIsAdmin()) return true;
    const auto it = ItemFunctions().find(item);
    if (it == ItemFunctions().end()) return true;
    for (const std::string& f : it->second)
        if (PermitController().CanDoAction(f)) return true;
    return false;
}

TqxWarnController& WarnController() {
    if (!Instance()) Instance() = std::make_unique<TqxWarnController>();
    return *Instance();
}

bool WarnControllerExists() { return Instance() != nullptr; }
// A later WarnController call builds a new controller, with no main form and a call count of 0.
void DestroyWarnController() { Instance().reset(); }

}  // namespace qx
