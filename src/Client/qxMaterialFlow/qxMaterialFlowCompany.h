// The logistics companies: the list window, the edit dialog with the shop's
// receivable and payable balances (initial amounts editable until the business
// is opened), the editor that loads and saves company and balances in one call,
// and the delete that asks the server first. UI thread only.
#pragma once
#include <QLineEdit>

#include "fuBaseInfo.h"
#include "fuBaseInfoEdit.h"
#include "qxBaseInfoAction.h"
#include "qxBaseInfoEditor.h"
#include "qxDBGridView.h"

namespace qx {

constexpr int64_t kMaterialFlowCompanyActionId = 0x34B3770900D3D028;

class TfmMaterialFlowCompany : public TfmBaseInfoForm {
public:
    explicit TfmMaterialFlowCompany(TqxActionHandler* owner);
    ui::DBGridView* GetBaseInfoGridView() override { return gdMaterialFlowCompany; }
    QTableView* GetExportGrid() override;
    void InitForm() override;
    // A drop-down print button with preview, print and print styles.
    void InitPrintButtons() override;
    ui::DBGridView* gdMaterialFlowCompany;
};

class TqxMaterialFlowCompanyAction : public TqxBaseInfoAction {
public:
    void DoInitConfig(TqxBaseInfoConfig& config) override;
    bool IsEditing() override;
    void DoDeleteCurrent() override;
    static void RegisterSelf();
};

class TfmMaterialFlowCompanyEdit : public TfmBaseInfoEdit {
public:
    TfmMaterialFlowCompanyEdit();
    bool CheckInput() override;
    // The balance editors from the financial row; the initial ones editable
    // only while the business is not opened and the record may be edited.
    void ShowBalances(bool readOnly);

    data::DataTable cdsMaterialFlowFinancial{"MATERIALFLOWFINACIAL"};
    QLineEdit *edFullName, *edPyCode, *edIniRecieve, *edIniPay, *edRecieve, *edPay, *edMaxRecieve, *edMaxPay;
    // The extended properties ("P6" .. "P9").
    QLineEdit* edExp[4];
};

// Copy-and-new: the company fields and the balance row's, except the ids,
// time stamps and balances (the new company starts at zero).
class TqxMaterialFlowCompanyCopy : public TqxBaseInfoCopy {
public:
    TqxMaterialFlowCompanyCopy(TqxBaseInfoEditor* editor, data::DataTable* financial)
        : TqxBaseInfoCopy(editor), financial_(financial) {}
    void BindCopyFields() override;
    void CopyIt() override;
    void PasteIt() override;
    void Clear() override;
    bool IsEmpty() const override;
    std::vector<std::string> FinancialFields;
    std::vector<Variant> FinancialValues;

private:
    data::DataTable* financial_;
};

// The balances posted meanwhile ("RECIEVE", "PAY" of the shop's financial row)
// are not overwritten; then the name and code under the account set's rules.
class TqxMaterialFlowCompanyValidator : public TqxBaseInfoValidator {
public:
    using TqxBaseInfoValidator::TqxBaseInfoValidator;
    void CheckBeforeSave() override;
};

class TqxMaterialFlowCompanyEditor : public TqxBaseInfoEditor {
public:
    using TqxBaseInfoEditor::TqxBaseInfoEditor;
    int64_t GetBaseInfoActionId() override { return kMaterialFlowCompanyActionId; }
    bool GetModified() override;
    void DoSetIsReadOnly(bool value) override;
    void InitDBObjects() override;
    void DoNewRecord() override;
    void DoLoadRecord(int64_t id) override;
    void AfterLoadRecord() override;
    // Company and balances in one stream; a failure is raised (the dialog stays
    // open with its tip and the change logs stay).
    void DoSave() override;
    void DoCancel() override;
    QDialog* GetEditFormClass() override { return new TfmMaterialFlowCompanyEdit; }
    std::unique_ptr<TqxBaseInfoValidator> GetValidatorClass() override;
    std::unique_ptr<TqxBaseInfoCopy> GetBaseInfoCopyClass() override;
    // Pasted values show in the dialog at once.
    void DoPasteRecord() override;

    data::DataTable* Financial = nullptr;

private:
    TfmMaterialFlowCompanyEdit* Form() const;
};

}  // namespace qx
