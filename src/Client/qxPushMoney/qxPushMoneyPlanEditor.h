// The commission plan editor: loads a plan and its tiers from the system
// service, checks them, saves both deltas in one stream and deletes plans.
// The dialog TfmPushMoneyPlanEditor only shows what this keeps. UI thread only.
#pragma once
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "qxBaseInfoEditor.h"
#include "qxDataTable.h"
#include "qxRemoteDataAdapter.h"

namespace qx {

class TfmPushMoneyPlanEditor;

class TqxPushMoneyPlanEditor : public TqxBaseInfoEditor {
public:
    explicit TqxPushMoneyPlanEditor(TqxFormAction* action);
    TqxPushMoneyPlanEditor(const std::string& logicalName, TqxBaseInfoType type);
    ~TqxPushMoneyPlanEditor() override;

    // TqxBaseInfoEditor
    QDialog* GetEditFormClass() override;
    void DoNewRecord() override;
    bool Execute(int64_t id) override;

    void LoadPlan(int64_t id);
    bool EditPlan(int64_t id);
    bool NewPlan();
    // A failed check: the tip and the control (or grid column) to focus.
    struct Failure {
        std::string Tip, Control;
    };
    std::optional<Failure> CheckPlan();
    // The check with its tip shown and its control focused.
    bool ValidatePlan();
    // Answers whether the plan was saved; a refusal is shown and nothing is lost.
    bool SavePlan();
    bool DeletePlan(int type, int64_t id);

    // Tiers: a new one starts at 0 with base quantity 1.
    void AppendTier();
    int PlanType() const;
    // The lower-limit field prefix of a plan type ("Qty", "Money", "BackMoney"; empty: none).
    static std::string LimitPrefix(int type);
    // The limit column captions shown for a type.
    static std::vector<std::string> LimitCaptions(int type);

    TfmPushMoneyPlanEditor* Dialog() const;
    data::DataTable cdsPlan{"PushMoneyPlan"};
    data::DataTable cdsPlanDetail{"PushMoneyPlanDetail"};
    std::unique_ptr<data::RemoteDataAdapter> PlanAdapter;
    bool Saved = false;

private:
    void Wire();
    bool ShowModal();
};

}  // namespace qx
