// The repair fault catalogue: the fault list (TfmRepairFault) with its class
// tree, the edit dialog, its editor and validator, and the fault-class tree
// editor. UI thread only.
#pragma once
#include "fuBaseInfo.h"
#include "fuBaseInfoClass.h"
#include "fuBaseInfoEdit.h"
#include "qxQueryPrinter.h"

class QComboBox;
class QPlainTextEdit;

namespace qx {

class TqxMoneyEdit;
class TqxDropDownTreeEdit;

constexpr int64_t kRepairFaultActionId = 0x53AC6E0F01785078;
constexpr int64_t kRepairFaultClassActionId = 0x204733C701655078;

// The four ways of repair, by their stored value.
const std::vector<std::string>& RepairTypeNames();

class TqxRepairFaultClassAction : public TqxBaseInfoClassFormAction {
public:
    std::string GetClassTypeName() override { return "REPAIRFAULTCLASS"; }
    TqxBaseInfoType BaseInfoType() override { return bitRepairFaultClass; }
    static void RegisterSelf();
};

class TfmRepairFault : public TfmBaseInfoForm {
    Q_OBJECT
public:
    explicit TfmRepairFault(TqxActionHandler* owner, QWidget* parent = nullptr);
    ui::DBGridView* GetBaseInfoGridView() override { return cvRepairFault; }
    QTableView* GetExportGrid() override;
    void aiRefreshExecute() override;
    // The fee in the money style.
    void InitForm() override;

    ui::DBGridView* cvRepairFault;
};

// The fault list's print-out (print data "PRINT_RepairFault").
class TqxRepairFaultPrinter : public TqxBaseInfoPrinter {
public:
    explicit TqxRepairFaultPrinter(TqxFormAction* owner) : TqxBaseInfoPrinter(owner, "RepairFault") {}
};

class TqxRepairFaultAction : public TqxBaseInfoAction {
public:
    std::unique_ptr<TqxBaseInfoPrinter> GetPrinterClass() override;
    // The list's class field is the print data's CLASSID.
    void BeforeApplyPrintFilter(std::string& filter) override;
    void DoInitConfig(TqxBaseInfoConfig& config) override;
    // Without any fault class the list does not open: it offers the class editor.
    bool Execute() override;
    void DoQueryAny() override;
    void DoDeleteCurrent() override;
    static void RegisterSelf();
};

class TfmRepairFaultEdit : public TfmBaseInfoEdit {
    Q_OBJECT
public:
    TfmRepairFaultEdit();
    bool CheckInput() override;
    void BeforeShow() override;
    void AfterShowRecord() override;

    QLineEdit *edFullName, *edPYCode, *edCode;
    // 预计费用 in the money style.
    TqxMoneyEdit* edFee;
    // The class, chosen from the class tree.
    TqxDropDownTreeEdit* edRepairFaultClass;
    QComboBox* edRepairType;
    QPlainTextEdit *edErrorDesc, *edSuggest;

private:
    void Write(const std::string& field, const Variant& value);
    // The fault classes of the lookup service, read as the dialog shows.
    void LoadClasses(data::DataTable& classes);
    data::DataTable cdsClasses{"REPAIRFAULTCLASS"};
    bool filling_ = false;
};

class TqxRepairFaultValidator : public TqxBaseInfoValidator {
public:
    using TqxBaseInfoValidator::TqxBaseInfoValidator;
    // Equal names or codes only where the account set allows them (the server decides).
    void CheckBeforeSave() override;
};

class TqxRepairFaultEditor : public TqxBaseInfoEditor {
public:
    using TqxBaseInfoEditor::TqxBaseInfoEditor;
    int64_t GetBaseInfoActionId() override { return kRepairFaultActionId; }
    QDialog* GetEditFormClass() override { return new TfmRepairFaultEdit; }
    std::unique_ptr<TqxBaseInfoValidator> GetValidatorClass() override;
    void DoNewRecord() override;
    void DoSave() override;
};

}  // namespace qx
