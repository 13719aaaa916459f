/*
 * Lists, edits, copies and deletes logistics companies together with the balance row each has for
 * this client's shop. The editor fills two tables with one call, the dialog writes typed amounts
 * straight into the balance table, and a save sends the changes of both tables as one stream. The
 * balance table belongs to the dialog; the editor and the copy buffer only point to it, so
 * InitDBObjects has to run before a load, a new record or a copy can reach it.
 */
#include "qxMaterialFlowCompany.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QVBoxLayout>

#include "qxClientClasses.h"
#include "qxClientUtils.h"
#include "qxDataStream.h"
#include "qxDateTime.h"
#include "qxDynamicRequest.h"
#include "qxFramework.h"
#include "qxPluginLibrary.h"
#include "qxText.h"

namespace qx {

// ---- list ----

TfmMaterialFlowCompany::TfmMaterialFlowCompany(TqxActionHandler* owner) : TfmBaseInfoForm(owner) {
    gdMaterialFlowCompany = SetListColumns(
        {{"", "物流公司名称", "NAME_"}, {"", "公司编码", "CODE_"}, {"", "拼音码", "PY_"}, {"", "联系人", "LINKMAN"},
         {"", "移动电话", "MOBILPHONE"}, {"", "固定电话", "TELEPHONE"}, {"", "传真", "FAX"}, {"", "电子邮件", "EMAIL"},
         {"", "公司网址", "INTERNETADDRESS"}, {"", "联系地址", "ADDRESS"}, {"", "银行帐号", "BANKCODE"},
         {"", "邮政编码", "ZIP"}, {"", "备注", "REMARK"}, {"clExtProp1", "扩展属性一", "P6"},
         {"clExtProp2", "扩展属性二", "P7"}, {"clExtProp3", "扩展属性三", "P8"}, {"clExtProp4", "扩展属性四", "P9"},
         {"cvId", "Id_", "Id_", false}, {"cvPosIndex", "位置索引", "POSINDEX", false}},
        "合计：", "个物流公司");
    gdMaterialFlowCompany->setObjectName("cvMaterialFlowCompany");
}

QTableView* TfmMaterialFlowCompany::GetExportGrid() { return gdMaterialFlowCompany; }

void TfmMaterialFlowCompany::InitForm() {
    TfmBaseInfoForm::InitForm();
    if (pcIndexMode) pcIndexMode->setVisible(false);
    if (auto* h = Handler()) h->Refresh();
}

void TfmMaterialFlowCompany::InitPrintButtons() {
    AddDropDownButton(actPrint, {actPrintPreview, actPrint, actStyles}, true);
}

void TqxMaterialFlowCompanyAction::DoInitConfig(TqxBaseInfoConfig& config) {
    TqxBaseInfoAction::DoInitConfig(config);
    config.LogicalName = "MaterialFlowCompany";
    config.BaseInfoType = bitMaterialFlowCompany;
    config.ClassLogicalName.clear();
}

// Only a row in edit counts; a missing or closed table is simply not editing.
bool TqxMaterialFlowCompanyAction::IsEditing() { return DataTable && DataTable->Active() && DataTable->InEdit(); }

void TqxMaterialFlowCompanyAction::DoDeleteCurrent() {
    if (!DataTable || !DataTable->Active() || DataTable->IsEmpty()) return;
    const int64_t id = DataTable->Value("Id_").AsInt64();
    TqxServiceInvoker invoker(Framework().GetROBaseInfoService());
    TqxInvokeArg company{Variant(id)}, message{Variant(std::string())};
    // Asked before the confirmation, so a company that cannot go is refused without a needless
    // question. The server's reason comes back through the message argument.
    if (!invoker.Call("CanDeleteMaterialFlowCompany", {&company, &message}).AsBool()) {
        TqxClientUtils::ShowTip(message.Value.AsStringDef(""));
        return;
    }
    if (!TqxClientUtils::AskWithExit("确定要删除选中的物流公司信息吗？")) return;
    // The company may come into use between the check above and this call, so a refusal is handled
    // here too.
    try {
        TqxDynamicRequest().CallProc("qxBaseInfoService", "DeleteMaterialFlowCompany", {Variant(id)});
        // The local row goes only after the server has deleted its own. Dropping the change log
        // then keeps this deletion from being sent a second time.
        DataTable->Delete();
        DataTable->ClearDelta();
        // Lookups elsewhere in the client would otherwise still offer the deleted company.
        Framework().GetLookupInterface().RefreshLookup(bitMaterialFlowCompany, 0);
    } catch (const std::exception& e) {
        // The in-use text for the server's in-use refusal only.
        const std::string message = GetErrorMessage(e.what());
        TqxClientUtils::ShowTip(IsInUseRefusal(message) ? "该信息已经在业务单据或其它基本信息中使用，不能删除！"
                                                        : message);
        // Returns to the company that could not be deleted, then ends the operation without a
        // further message.
        DataTable->Locate("Id_", Variant(id));
        Abort();
    }
}

void TqxMaterialFlowCompanyAction::RegisterSelf() {
    RegisterPluginAction(kMaterialFlowCompanyActionId, "物流公司信息", ActionClassOf<TqxMaterialFlowCompanyAction>(),
                         PluginFormClass<TfmMaterialFlowCompany>(), atBaseInfo);
}

// ---- dialog ----

TfmMaterialFlowCompanyEdit::TfmMaterialFlowCompanyEdit() {
    setWindowTitle("物流公司信息");
    pcBaseInfoEdit->setTabText(0, "物流公司");
    // Kept as members, like the pinyin code editor below, because CheckInput reads them and a new
    // record puts the focus here.
    edFullName = AddFieldEditor("NAME_", "单位名称*", "edFullName");
    AddFieldEditor("CODE_", "编  码", "edCode");
    edPyCode = AddFieldEditor("PY_", "拼 音 码*", "edPyCode");
    AddFieldEditor("LINKMAN", "联 系 人", "edLinkMan");
    AddFieldEditor("MOBILPHONE", "移动电话", "edMobile");
    AddFieldEditor("TELEPHONE", "固定电话", "edTelephone");
    AddFieldEditor("FAX", "传  真", "edFax");
    AddFieldEditor("EMAIL", "电子邮件", "edEmail");
    AddFieldEditor("INTERNETADDRESS", "公司网址", "edWeb");
    AddFieldEditor("ADDRESS", "地    址", "edAddress");
    AddFieldEditor("BANKCODE", "银行账号", "edBank");
    AddFieldEditor("ZIP", "邮政编码", "edZip");
    AddFieldEditor("REMARK", "备    注", "edRemark");
    // The company fields in their group.
    auto* baseBox = new QGroupBox("基础信息", tsBaseInfoEdit);
    baseBox->setObjectName("gbBaseInfo");
    baseBox->setProperty("tag", 1);
    auto* baseForm = new QFormLayout(baseBox);
    // Taking row 0 until none is left moves the rows in their order. takeRow hands over the layout
    // items without deleting the widgets, so the items are deleted here and the widgets get the
    // group box as parent.
    while (lcBaseInfo->rowCount() > 0) {
        const QFormLayout::TakeRowResult row = lcBaseInfo->takeRow(0);
        QWidget* label = row.labelItem ? row.labelItem->widget() : nullptr;
        QWidget* field = row.fieldItem ? row.fieldItem->widget() : nullptr;
        delete row.labelItem;
        delete row.fieldItem;
        if (label) label->setParent(baseBox);
        if (field) field->setParent(baseBox);
        if (field) baseForm->addRow(label, field);
    }
    // Added only once the loop has emptied the layout; inside it, the box itself would be taken
    // out again.
    lcBaseInfo->addRow(baseBox);
    auto* box = new QGroupBox("应收应付", tsBaseInfoEdit);
    box->setProperty("tag", 1);
    auto* form = new QFormLayout(box);
    // Makes one amount editor and ties it to a balance field through its dataField property, which
    // ShowBalances reads as well. The editor's pointer is captured by value below because the
    // connection outlives this constructor.
    auto money = [&](const char* field, const char* caption, const char* name) {
        auto* e = new QLineEdit(box);
        e->setObjectName(name);
        e->setProperty("dataField", field);
        form->addRow(caption, e);
        // textEdited fires for typing only, not for setText, so the amounts ShowBalances fills in
        // are not written back as changes.
        connect(e, &QLineEdit::textEdited, this, [this, e](const QString& text) {
            auto& t = cdsMaterialFlowFinancial;
            const std::string f = e->property("dataField").toString().toStdString();
            if (!t.Active() || t.IsEmpty() || t.ReadOnly() || t.FindField(f) < 0) return;
            try {
                // An emptied editor stores zero. When the text does not parse, the exception comes
                // before Edit and SetValue, so the last good amount stays in the table.
                const Currency v = text.trimmed().isEmpty() ? Currency() : Currency::Parse(text.trimmed().toStdString());
                if (!t.InEdit()) t.Edit();
                t.SetValue(f, Variant(v));
            } catch (const std::exception&) {
                // half-typed numbers wait for the rest
            }
            UpdateActions();
        });
        return e;
    };
    edIniRecieve = money("INIRECIEVE", "期初应收款", "edIniRecieve");
    edIniPay = money("INIPAY", "期初应付款", "edIniPay");
    edRecieve = money("RECIEVE", "累计应收款", "edRecieve");
    edPay = money("PAY", "累计应付款", "edPay");
    edMaxRecieve = money("MAXRECIEVE", "应收信用额度", "edMaxRecieve");
    edMaxPay = money("MAXPAY", "应付信用额度", "edMaxPay");
    // The credit limits are kept (and copied) but not shown.
    form->setRowVisible(edMaxRecieve, false);
    form->setRowVisible(edMaxPay, false);
    lcBaseInfo->addRow(box);
    // The extended properties: bound editors moved into their own group.
    auto* ext = new QGroupBox("扩展属性", tsBaseInfoEdit);
    ext->setObjectName("gbExtProperty");
    ext->setProperty("tag", 1);
    auto* extForm = new QFormLayout(ext);
    const char* const captions[] = {"扩展属性一", "扩展属性二", "扩展属性三", "扩展属性四"};
    const char* const fields[] = {"P6", "P7", "P8", "P9"};
    for (int i = 0; i < 4; ++i) {
        // Numbers the editors from 1 while the array counts from 0: P6 at index 0 becomes edExp1,
        // P9 at index 3 becomes edExp4.
        const std::string n(1, static_cast<char>('1' + i));
        QLineEdit* e = AddFieldEditor(fields[i], captions[i], "edExp" + n);
        // AddFieldEditor has put the editor into the main layout, so its row is taken out again.
        // The editor survives this and moves to the group; its old label is deleted, since a named
        // one is made below.
        const QFormLayout::TakeRowResult row = lcBaseInfo->takeRow(e);
        if (row.labelItem) {
            delete row.labelItem->widget();
            delete row.labelItem;
        }
        delete row.fieldItem;
        e->setParent(ext);
        auto* label = new QLabel(QString::fromUtf8(captions[i]), ext);
        label->setObjectName(QString::fromStdString("lbExp" + n));
        extForm->addRow(label, e);
        edExp[i] = e;
    }
    lcBaseInfo->addRow(ext);
    resize(width(), 456);
    // A new record starts at the name.
    for (QAction* a : {actNew, actSaveAndNew, actCopyAndNew})
        connect(a, &QAction::triggered, this, [this] { edFullName->setFocus(); });
}

bool TfmMaterialFlowCompanyEdit::CheckInput() {
    // Credit limits are never below 0.
    for (auto [e, message] : {std::pair{edMaxRecieve, "应收信用额度不能小于0！"}, std::pair{edMaxPay, "应付信用额度不能小于0！"}}) {
        bool ok = false;
        const double v = e->text().trimmed().toDouble(&ok);
        // Only text that reads as a number below zero is refused. Empty text does not convert and
        // passes.
        if (ok && v < 0) {
            e->setFocus();
            TqxClientUtils::ShowTip(message);
            return false;
        }
    }
    if (text::Trim(edFullName->text().toStdString()).empty()) {
        edFullName->setFocus();
        TqxClientUtils::ShowTip("请输入单位名称!");
        return false;
    }
    if (text::Trim(edPyCode->text().toStdString()).empty()) {
        edPyCode->setFocus();
        TqxClientUtils::ShowTip("请输入拼音码!");
        return false;
    }
    // The general check runs last, after the company's own fields have passed.
    return TfmBaseInfoEdit::CheckInput();
}

void TfmMaterialFlowCompanyEdit::ShowBalances(bool readOnly) {
    auto& t = cdsMaterialFlowFinancial;
    // Without a balance row every editor shows 0.00 instead of keeping the amounts of the company
    // shown before.
    const bool has = t.Active() && !t.IsEmpty();
    for (QLineEdit* e : {edIniRecieve, edIniPay, edRecieve, edPay, edMaxRecieve, edMaxPay}) {
        const std::string f = e->property("dataField").toString().toStdString();
        const Variant& v = has && t.FindField(f) >= 0 ? t.Value(f) : Variant::Null();
        // Two decimals and no thousands separators: 1234.5 shows as 1234.50.
        e->setText(v.IsEmptyOrNull() ? QString("0.00")
                                     : QString::number(v.AsCurrency().ToDouble(), 'f', 2));
    }
    // Initial amounts are a starting point, so they close for good once business is opened, even
    // in a record that may be edited.
    const bool iniEditable = !readOnly && !ClientConfig().BusinessOpened;
    edIniRecieve->setReadOnly(!iniEditable);
    edIniPay->setReadOnly(!iniEditable);
    // The accumulated amounts are shown only and cannot be typed, whatever the mode.
    edRecieve->setReadOnly(true);
    edPay->setReadOnly(true);
    edMaxRecieve->setReadOnly(readOnly);
    edMaxPay->setReadOnly(readOnly);
}

// ---- editor ----

TfmMaterialFlowCompanyEdit* TqxMaterialFlowCompanyEditor::Form() const {
    return dynamic_cast<TfmMaterialFlowCompanyEdit*>(EditForm.get());
}

bool TqxMaterialFlowCompanyEditor::GetModified() {
    // A changed balance alone is enough to count as modified, even if no company field was
    // touched.
    return TqxBaseInfoEditor::GetModified() || DataTableModified(Financial);
}

void TqxMaterialFlowCompanyEditor::DoSetIsReadOnly(bool value) {
    TqxBaseInfoEditor::DoSetIsReadOnly(value);
    // The table and the editors are switched together, so that the dialog never offers input the
    // table would refuse.
    if (Financial) Financial->SetReadOnly(value);
    if (auto* f = Form()) f->ShowBalances(value);
}

void TqxMaterialFlowCompanyEditor::InitDBObjects() {
    LogicalName = "MaterialFlowCompany";
    TqxBaseInfoEditor::InitDBObjects();
    // Not owned: the table lives in the dialog and goes with it.
    if (auto* f = Form()) Financial = &f->cdsMaterialFlowFinancial;
}

void TqxMaterialFlowCompanyEditor::DoLoadRecord(int64_t id) {
    if (!EditTable || !DataAdapter || !Financial) return;
    EditTable->SetName("MaterialFlowCompany");
    DataAdapter->SetGetDataCall("GetMaterialFlowCompanyInfoById");
    DataAdapter->GetDataCall().SetParam("AMaterialFlowCompanyId", Variant(id));
    // Both tables are unlocked for the clearing, filling and row removal below; the record's real
    // mode is put back at the end.
    EditTable->SetReadOnly(false);
    Financial->SetReadOnly(false);
    if (EditTable->Active()) EditTable->Clear();
    if (Financial->Active()) Financial->Clear();
    DataAdapter->Fill({EditTable, Financial});
    // One balance row per shop: this client's.
    if (Financial->Active())
        for (Financial->First(); !Financial->Eof();) {
            // Delete leaves the cursor on the following row, so Next is called only for a kept
            // one; calling it after a delete would skip a row. With rows for shops 1, 2 and 3 and
            // a client of shop 2, only the second remains.
            if (Financial->Value("SHOP_ID").AsInt64Def(0) != ClientConfig().ShopId) {
                Financial->Delete();
            } else {
                Financial->Next();
            }
        }
    // The removals above are meant for this view only. Left in the change log, they would go to
    // the server with the next save and delete the other shops' balances.
    if (Financial->Active()) Financial->ClearDelta();
    EditTable->SetReadOnly(IsReadOnly);
    Financial->SetReadOnly(IsReadOnly);
    // An id for which no company came back is treated as a new record.
    IsNew = !EditTable->Active() || EditTable->IsEmpty();
}

void TqxMaterialFlowCompanyEditor::AfterLoadRecord() {
    TqxBaseInfoEditor::AfterLoadRecord();
    if (Validator) {
        // Values noted for the company loaded before must not be compared with this one. A new
        // record has no stored balances, so nothing is registered for it.
        Validator->Values.clear();
        if (!IsNew && Financial && Financial->Active() && !Financial->IsEmpty())
            Validator->RegisterValidateFields("MATERIALFLOWFINACIAL", {"RECIEVE", "PAY"}, *Financial);
    }
    if (auto* f = Form()) f->ShowBalances(IsReadOnly);
}

std::unique_ptr<TqxBaseInfoValidator> TqxMaterialFlowCompanyEditor::GetValidatorClass() {
    return std::make_unique<TqxMaterialFlowCompanyValidator>(this);
}

void TqxMaterialFlowCompanyValidator::CheckBeforeSave() {
    TqxBaseInfoValidator::CheckBeforeSave();
    CheckNameAndCode("MaterialFlowCompany");
}

void TqxMaterialFlowCompanyEditor::DoNewRecord() {
    TqxBaseInfoEditor::DoNewRecord();
    // The row can only be added to an open table; otherwise the new company has no balance row
    // here.
    if (!Financial || !Financial->Active()) return;
    const TDateTime now = ClientNow();
    Financial->Append();
    Financial->SetValue("ID_", Variant(GetNewId()));
    Financial->SetValue("CD_", Variant(now));
    Financial->SetValue("MD_", Variant(now));
    // Read after the base call, so that the row is linked to the new record's id.
    Financial->SetValue("MATERIALFLOWCOMPANY_ID", Variant(ObjectId));
    Financial->SetValue("SHOP_ID", Variant(ClientConfig().ShopId));
    for (const char* f : {"INIRECIEVE", "INIPAY", "RECIEVE", "PAY", "INIREMAIN", "REMAIN"})
        Financial->SetValue(f, Variant(Currency()));
    Financial->Post();
    // A new record can be edited, so the initial amounts open up as long as business has not been
    // opened.
    if (auto* f = Form()) f->ShowBalances(false);
}

void TqxMaterialFlowCompanyEditor::DoSave() {
    TqxBaseInfoEditor::DoSave();
    // Values still in edit are posted first in both tables, so that they are part of the changes
    // written below.
    if (EditTable->InEdit()) EditTable->Post();
    if (Financial && Financial->Active() && !Financial->IsEmpty()) {
        if (Financial->InEdit()) Financial->Post();
        // A balance row without its company would belong to nobody on the server, so the link is
        // filled in before the save.
        if (Financial->Value("MATERIALFLOWCOMPANY_ID").IsEmptyOrNull()) {
            Financial->Edit();
            Financial->SetValue("MATERIALFLOWCOMPANY_ID", Variant(ObjectId));
            Financial->Post();
        }
    }
    // Only tables with changes are written, the balances ahead of the company.
    data::DataStreamWriter w;
    if (Financial && Financial->HasDelta()) w.WriteDelta(Financial->GetDelta());
    if (EditTable->HasDelta()) w.WriteDelta(EditTable->GetDelta());
    // A refusal is raised: the dialog keeps the input and shows the tip.
    TqxDynamicRequest().CallProc("qxBaseInfoService", "SaveMaterialFlowCompany", {Variant(w.Finish())});
    // Reached only when the server has accepted the data.
    EditTable->ClearDelta();
    if (Financial) Financial->ClearDelta();
}

std::unique_ptr<TqxBaseInfoCopy> TqxMaterialFlowCompanyEditor::GetBaseInfoCopyClass() {
    // The buffer receives the pointer as it is now, so it must be made after InitDBObjects has set
    // it.
    return std::make_unique<TqxMaterialFlowCompanyCopy>(this, Financial);
}

void TqxMaterialFlowCompanyEditor::DoPasteRecord() {
    TqxBaseInfoEditor::DoPasteRecord();
    if (auto* f = Form()) {
        f->ShowRecord();
        f->ShowBalances(IsReadOnly);
    }
}

// ---- copy buffer ----

void TqxMaterialFlowCompanyCopy::BindCopyFields() {
    TqxBaseInfoCopy::BindCopyFields();
    // The field list is built once and stays until Clear, so repeated copies use the same fields
    // in the same order.
    if (!FinancialFields.empty() || !financial_ || !financial_->Active()) return;
    for (const auto& f : financial_->Fields())
        if (!text::SameText(f.name, "id_") && !text::SameText(f.name, "cd_") && !text::SameText(f.name, "md_"))
            FinancialFields.push_back(f.name);
}

void TqxMaterialFlowCompanyCopy::CopyIt() {
    TqxBaseInfoCopy::CopyIt();
    FinancialValues.clear();
    // A row being entered for the first time may not count as a record yet; it is still copied
    // while in edit.
    if (!financial_ || !financial_->Active() || (financial_->IsEmpty() && !financial_->InEdit())) return;
    // Values are stored in the order of FinancialFields; PasteIt pairs the two lists by index.
    for (const auto& f : FinancialFields) FinancialValues.push_back(financial_->Value(f));
}

void TqxMaterialFlowCompanyCopy::PasteIt() {
    TqxBaseInfoCopy::PasteIt();
    // Paste fills an existing balance row and does not add one, so the new record must have made
    // its own before.
    if (!financial_ || !financial_->Active() || financial_->IsEmpty() || FinancialValues.empty()) return;
    static const char* const kBalances[] = {"IniRecieve", "IniPay", "Recieve", "Pay", "IniRemain", "Remain"};
    if (!financial_->InEdit()) financial_->Edit();
    for (size_t i = 0; i < FinancialFields.size() && i < FinancialValues.size(); ++i) {
        const std::string& f = FinancialFields[i];
        bool balance = false;
        // The comparison ignores case, so Recieve here also matches the table's RECIEVE. Skipped
        // balances keep the zeros set by DoNewRecord.
        for (const char* b : kBalances) balance = balance || text::SameText(f, b);
        if (balance || financial_->FindField(f) < 0) continue;
        // The row must point to the company being edited, not to the one copied: from company 7
        // into new company 9, this field gets 9.
        if (text::SameText(f, "MaterialFlowCompany_Id"))
            financial_->SetValue(f, Variant(Editor->ObjectId));
        else
            financial_->SetValue(f, FinancialValues[i]);
    }
    financial_->Post();
}

void TqxMaterialFlowCompanyCopy::Clear() {
    TqxBaseInfoCopy::Clear();
    // Dropping the field list as well lets the next BindCopyFields build it anew.
    FinancialFields.clear();
    FinancialValues.clear();
}

bool TqxMaterialFlowCompanyCopy::IsEmpty() const {
    return TqxBaseInfoCopy::IsEmpty() && FinancialFields.empty() && FinancialValues.empty();
}

void TqxMaterialFlowCompanyEditor::DoCancel() {
    TqxBaseInfoEditor::DoCancel();
    if (Financial && Financial->InEdit()) Financial->CancelUpdates();
}

}  // namespace qx
