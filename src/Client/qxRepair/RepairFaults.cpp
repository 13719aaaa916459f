/*
 * Provides the client's screens for repair faults and their classes: the actions, the fault list,
 * the edit dialog and the checks before saving. The RegisterSelf methods tie an action id to its
 * action class and its form. TqxRepairFaultAction opens the list only once a fault class exists on
 * the server. In the dialog, AfterShowRecord copies the record into the editors, and changes to
 * the class, type, fee and memo editors go back through Write. The flag filling_ separates the two
 * directions, so showing a record does not count as editing it.
 */
#include "RepairFaults.h"

#include <QComboBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QVBoxLayout>

#include "qxActionController.h"
#include "qxClientClasses.h"
#include "qxClientUtils.h"
#include "qxDBGridView.h"
#include "qxDBTreeList.h"
#include "qxDropDownTreeList.h"
#include "qxEditStyles.h"
#include "qxFramework.h"
#include "qxMoneyEdit.h"
#include "qxPluginLibrary.h"
#include "qxRemoteService.h"
#include "qxText.h"

namespace qx {

namespace {

// Fields the list shows beside the table's: a fault's class and shop by name.
constexpr const char* kClassName = "REPAIRFAULTCLASSNAME";
constexpr const char* kShopName = "SHOPNAME";

// The name of an id in a lookup list of the client ("tbl_SHOP"); the id when not listed.
std::string LookupName(const std::string& table, const Variant& id) {
    // A failed search for the table leaves t null and is not reported; the caller then gets the id
    // as text instead of a name.
    data::DataTable* t = nullptr;
    try {
        t = Framework().GetLookupInterface().FindLookupTable(table);
    } catch (const std::exception&) {
    }
    // A missing or closed table gives key -1, and the loop tests key before it touches t, so a
    // null t is never followed.
    const int key = t && t->Active() ? t->FindField("ID_") : -1, name = t ? t->FindField("NAME_") : -1;
    // Scans the rows one by one. The two defaults differ, 0 for a row and -1 for the id sought, so
    // two unreadable ids do not match each other.
    for (int i = 0; key >= 0 && name >= 0 && i < t->RecordCount(); ++i)
        if (t->RowValues(i).at(static_cast<size_t>(key)).AsInt64Def(0) == id.AsInt64Def(-1))
            return t->RowValues(i).at(static_cast<size_t>(name)).AsStringDef("");
    return id.AsString();
}

}  // namespace

// The position of a name is the number stored in REPAIRTYPE: choosing "上门维修" in the dialog writes
// 2. Add new names at the end, as a changed order would give stored faults another type.
const std::vector<std::string>& RepairTypeNames() {
    static const std::vector<std::string> names = {"自修", "送修", "上门维修", "整机更换"};
    return names;
}

void TqxRepairFaultClassAction::RegisterSelf() {
    RegisterPluginAction(kRepairFaultClassActionId, "维修故障类别", ActionClassOf<TqxRepairFaultClassAction>(),
                         PluginFormClass<TfmBaseInfoClass>(), atRepair);
}

// ---- the fault list ----

TfmRepairFault::TfmRepairFault(TqxActionHandler* owner, QWidget* parent) : TfmBaseInfoForm(owner, parent) {
    auto* panel = new QWidget(ListArea);
    panel->setObjectName("Panel1");
    auto* l = new QVBoxLayout(panel);
    l->setContentsMargins(0, 0, 0, 0);
    cvRepairFault = new ui::DBGridView(panel);
    cvRepairFault->setObjectName("gdRepairFault");
    cvRepairFault->setSelectionMode(QAbstractItemView::ExtendedSelection);
    cvRepairFault->setEditTriggers(QAbstractItemView::NoEditTriggers);
    cvRepairFault->SetColumns({{"cvCode", "故障编码", "CODE_"},
                               {"cvName", "故障全称", "NAME_"},
                               {"cvPY", "拼音码", "PY_"},
                               {"cvRepairFaultClass", "故障类别", kClassName},
                               {"cvShop", "所属门店", kShopName, false},
                               {"cvErrorDesc", "故障描述", "ERRORDESC"},
                               {"cvSuggest", "处理建议", "SUGGEST"},
                               {"cvRepairType", "维修方式建议", "REPAIRTYPE"},
                               {"cvFee", "预计维修费用", "FEE"},
                               {"cvId", "Id_", "Id_", false},
                               {"cvPosIndex", "位置索引", "POSINDEX", false}});
    // Index 7 is the REPAIRTYPE column, counted from 0 in the list above. Inserting or moving a
    // column before it means changing this number too.
    cvRepairFault->Model().Columns()[7].ValueTexts = RepairTypeNames();
    // The class and the shop by their names, from the client's lookup lists.
    cvRepairFault->Model().FieldValue = [this](int rec, const std::string& field) -> Variant {
        const bool shop = field == kShopName;
        // Fields other than the class and shop names get an empty Variant from here.
        if (!shop && field != kClassName) return Variant();
        const int f = cdsMain.FindField(shop ? "SHOP_ID" : "REPAIRFAULTCLASSID");
        // The id column may be missing from the answer and the record number may be out of range;
        // both give an empty cell instead of a failed access.
        if (f < 0 || rec < 0 || rec >= cdsMain.RecordCount()) return Variant();
        const Variant id = cdsMain.RowValues(rec).at(static_cast<size_t>(f));
        // A null id is answered here and not looked up, so a fault without a shop shows a blank.
        return id.IsEmptyOrNull() ? Variant() : Variant(LookupName(shop ? "tbl_SHOP" : "tbl_REPAIRFAULTCLASS", id));
    };
    cvRepairFault->SetTable(&cdsMain);
    l->addWidget(cvRepairFault);
    ListArea->layout()->addWidget(panel);
}

QTableView* TfmRepairFault::GetExportGrid() { return cvRepairFault; }

void TfmRepairFault::InitForm() {
    TfmBaseInfoForm::InitForm();
    // Stays null when the style cannot be found. Otherwise it points to the framework's own style
    // object, not to a copy.
    const ui::SpinEditStyle* money = nullptr;
    try {
        money = &Framework().GetEditStyle("StyleMoney");
    } catch (const std::exception&) {
        // No money style loaded: the figure as it is.
    }
    cvRepairFault->Model().SetColumnFormat(cvRepairFault->ColumnByField("FEE"), {true, {}, money});
}

// On page 1 of the index tabs a refresh repeats the keyword query, so the user's result is not
// replaced by the base form's ordinary refresh.
void TfmRepairFault::aiRefreshExecute() {
    if (pcIndexMode->currentIndex() == 1) {
        actQueryAnyExecute();
        return;
    }
    TfmBaseInfoForm::aiRefreshExecute();
}

void TqxRepairFaultAction::DoInitConfig(TqxBaseInfoConfig& config) {
    // The base fills in its settings first, so the values below have the last word.
    TqxBaseInfoAction::DoInitConfig(config);
    config.LogicalName = "RepairFault";
    config.ClassLogicalName = "RepairFaultClass";
    config.BaseInfoType = bitRepairFault;
    config.ClassIdField = "RepairFaultClassId";
}

// A fault cannot be saved without a class, so the server is asked first whether there are any. The
// call is made on each start, as classes may have been added or removed since.
bool TqxRepairFaultAction::Execute() {
    remoting::NamedRequest r(*Framework().GetROBaseInfoService(), "CheckHasClasses");
    r.SetParam("AClassTypeName", Variant(std::string("RepairFaultClass")));
    r.Execute();
    if (r.Result().ToVariant().AsBool()) {
        // Set before the base runs, so that the fields are in place for whatever it opens.
        QueryFields = "CODE_;NAME_;PY_;ErrorDesc;Suggest";
        return TqxBaseInfoAction::Execute();
    }
    const std::string name = "故障类别";
    // Agreeing opens the class list, but the result is false either way; the user starts the fault
    // list again once a class exists.
    if (TqxClientUtils::AskWithCancel("请先建立 “" + name + "” 信息, 是否添加“" + name + "”信息？"))
        ActionController().ExecuteAction("维修故障类别");
    return false;
}

void TqxRepairFaultAction::DoQueryAny() {
    QueryFields = "CODE_;NAME_;PY_;ErrorDesc;Suggest";
    TqxBaseInfoAction::DoQueryAny();
    // Nothing found: the cursor goes back to the query box for another try. The cast gives null
    // when the action has no form of this kind, and then nothing happens.
    if (DataTable && DataTable->Active() && DataTable->IsEmpty())
        if (auto* f = dynamic_cast<TfmBaseInfoForm*>(GetActionForm())) f->edQueryAny->setFocus();
}

// The list is read again from its source after the base has dealt with the deletion.
void TqxRepairFaultAction::DoDeleteCurrent() {
    TqxBaseInfoAction::DoDeleteCurrent();
    Refresh();
}

std::unique_ptr<TqxBaseInfoPrinter> TqxRepairFaultAction::GetPrinterClass() {
    return std::make_unique<TqxRepairFaultPrinter>(this);
}

// The filter text names the class column differently from what printing needs:
// "RepairFaultCLASS_ID = 5" becomes "CLASSID = 5". The match is case-sensitive.
void TqxRepairFaultAction::BeforeApplyPrintFilter(std::string& filter) {
    const std::string from = "RepairFaultCLASS_ID", to = "CLASSID";
    // The search goes on behind the inserted text, so replaced text is not scanned again and the
    // loop comes to an end.
    for (size_t at = filter.find(from); at != std::string::npos; at = filter.find(from, at + to.size()))
        filter.replace(at, from.size(), to);
}

void TqxRepairFaultAction::RegisterSelf() {
    RegisterPluginAction(kRepairFaultActionId, "维修故障", ActionClassOf<TqxRepairFaultAction>(),
                         PluginFormClass<TfmRepairFault>(), atRepair);
}

// ---- the edit dialog ----

namespace {
// The parent widget owns the memo, so callers keep the pointer without deleting it.
QPlainTextEdit* Memo(QWidget* parent, const char* name) {
    auto* m = new QPlainTextEdit(parent);
    m->setObjectName(name);
    m->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m->setFixedHeight(64);
    // Tab goes on to the next field; Enter starts a new line.
    m->setTabChangesFocus(true);
    return m;
}
}  // namespace

TfmRepairFaultEdit::TfmRepairFaultEdit() {
    setWindowTitle(QString::fromUtf8("维修故障编辑"));
    tsBaseInfoEdit->setObjectName("故障信息");
    edFullName = AddFieldEditor("NAME_", "故障全称*", "edFullName");
    edPYCode = AddFieldEditor("PY_", "拼 音 码*", "edPYCode");
    edCode = AddFieldEditor("CODE_", "故障编码", "edCode");
    edRepairFaultClass = new TqxDropDownTreeEdit(tsBaseInfoEdit);
    edRepairFaultClass->setObjectName("edRepairFaultClass");
    {
        // The tree is built from ID_ and PARENTID and shows NAME_. LoadClasses serves both this
        // callback and BeforeShow, so the list comes from the same call either way.
        auto& p = edRepairFaultClass->Properties();
        p.DataSource = &cdsClasses;
        p.OpenDataSource = [this](data::DataTable& t) { LoadClasses(t); };
        p.TreeList()->KeyField = "ID_";
        p.TreeList()->ParentField = "PARENTID";
        p.TreeList()->DisplayField = "NAME_";
    }
    lcBaseInfo->addRow(QString::fromUtf8("故障类别*"), edRepairFaultClass);
    edErrorDesc = Memo(tsBaseInfoEdit, "edErrorDesc");
    lcBaseInfo->addRow(QString::fromUtf8("故障描述"), edErrorDesc);
    edSuggest = Memo(tsBaseInfoEdit, "edSuggest");
    lcBaseInfo->addRow(QString::fromUtf8("处理建议"), edSuggest);
    edRepairType = new QComboBox(tsBaseInfoEdit);
    edRepairType->setObjectName("edRepairType");
    // The item's place equals the stored number, which is why the change handler can write the
    // index itself.
    for (size_t i = 0; i < RepairTypeNames().size(); ++i)
        edRepairType->addItem(QString::fromStdString(RepairTypeNames()[i]), static_cast<int>(i));
    lcBaseInfo->addRow(QString::fromUtf8("维修方式"), edRepairType);
    edFee = new TqxMoneyEdit(tsBaseInfoEdit);
    edFee->setObjectName("edFee");
    edFee->setRange(0, 999999999.99);
    edFee->setButtonSymbols(QAbstractSpinBox::NoButtons);
    // Without the money style the fee is still usable, with two decimals.
    try {
        Framework().GetEditStyle("StyleMoney").ApplyTo(*edFee);
    } catch (const std::exception&) {
        edFee->setDecimals(2);
    }
    lcBaseInfo->addRow(QString::fromUtf8("预计费用"), edFee);
    // The editors are connected after their set-up, so filling the combo box and setting the range
    // above writes nothing.
    connect(edFee, &QDoubleSpinBox::valueChanged, this, [this] { Write("FEE", Variant(edFee->Money())); });
    // An empty choice is not written, so the record keeps the class it had.
    connect(edRepairFaultClass, &TqxDropDownTreeEdit::Chosen, this, [this] {
        const Variant& id = edRepairFaultClass->EditValue();
        if (!id.IsEmptyOrNull()) Write("REPAIRFAULTCLASSID", Variant(id.AsInt64()));
    });
    // Qt reports -1 when no item is current; it is stored as 0, the first type.
    connect(edRepairType, &QComboBox::currentIndexChanged, this,
            [this](int i) { Write("REPAIRTYPE", Variant(int32_t(std::max(i, 0)))); });
    connect(edErrorDesc, &QPlainTextEdit::textChanged, this,
            [this] { Write("ERRORDESC", Variant(edErrorDesc->toPlainText().toStdString())); });
    connect(edSuggest, &QPlainTextEdit::textChanged, this,
            [this] { Write("SUGGEST", Variant(edSuggest->toPlainText().toStdString())); });
}

// Takes one editor's value into the record. It does nothing while the editors are being filled, or
// when the table is closed, read-only, without a record or without the field.
void TfmRepairFaultEdit::Write(const std::string& field, const Variant& value) {
    auto& t = cdsBaseInfoEdit;
    // A new record may still count as empty while it is being entered, so an empty table is
    // refused only when it is not in edit.
    if (filling_ || !t.Active() || t.ReadOnly() || (t.IsEmpty() && !t.InEdit()) || t.FindField(field) < 0) return;
    if (!t.InEdit()) t.Edit();
    t.SetValue(field, value);
    UpdateActions();
}

// Closes the table first, so a failed call does not leave the old classes looking current.
void TfmRepairFaultEdit::LoadClasses(data::DataTable& classes) {
    classes.Close();
    data::RemoteDataAdapter adapter(*Framework().GetROLookupService());
    adapter.SetGetDataCall("GetData");
    adapter.Fill(classes);
}

void TfmRepairFaultEdit::BeforeShow() {
    // The classes as they stand now: another user may have added one.
    LoadClasses(cdsClasses);
    // Comes after the classes are loaded, so that the class id of the record can be shown by its
    // name.
    AfterShowRecord();
}

// Setting the editors fires their change signals; filling_ makes Write ignore them. Without it,
// merely opening a fault would put it into edit.
void TfmRepairFaultEdit::AfterShowRecord() {
    filling_ = true;
    auto& t = cdsBaseInfoEdit;
    const bool has = t.Active() && (t.InEdit() || !t.IsEmpty());
    // A missing record or field gives an empty Variant, so the editors are cleared and do not keep
    // values of the previous record.
    auto value = [&](const char* f) { return has && t.FindField(f) >= 0 ? t.Value(f) : Variant(); };
    edRepairFaultClass->SetEditValue(value("REPAIRFAULTCLASSID"));
    // A record without a type shows the first one, but nothing is written until the user changes
    // it.
    edRepairType->setCurrentIndex(static_cast<int>(value("REPAIRTYPE").AsInt64Def(0)));
    edErrorDesc->setPlainText(QString::fromStdString(value("ERRORDESC").AsStringDef("")));
    edSuggest->setPlainText(QString::fromStdString(value("SUGGEST").AsStringDef("")));
    const Variant fee = value("FEE");
    edFee->SetMoney(fee.IsEmptyOrNull() ? Currency() : fee.AsCurrency());
    // Without an editor the form counts as read-only.
    const bool readOnly = !Editor() || Editor()->IsReadOnly;
    // A combo box has no read-only mode in Qt, so these are disabled; the fee and memos below stay
    // readable and can still be copied from.
    for (QWidget* w : std::initializer_list<QWidget*>{edRepairFaultClass, edRepairType})
        w->setEnabled(!readOnly);
    edFee->setReadOnly(readOnly);
    edErrorDesc->setReadOnly(readOnly);
    edSuggest->setReadOnly(readOnly);
    filling_ = false;
}

// Stops at the first field that fails, shows its message and puts the cursor there. Blanks alone
// do not count as input. The code field is not tested here.
bool TfmRepairFaultEdit::CheckInput() {
    auto fail = [](QWidget* w, const char* text) {
        TqxClientUtils::ShowTip(text);
        w->setFocus();
        return false;
    };
    if (text::Trim(edFullName->text().toStdString()).empty()) return fail(edFullName, "请输入维修故障全称!");
    if (text::Trim(edPYCode->text().toStdString()).empty()) return fail(edPYCode, "请输入拼音码!");
    const auto& t = cdsBaseInfoEdit;
    // Both the stored id and the visible text are needed: an id above 0 whose name is not shown is
    // refused, and so is a text without an id in the record.
    if (!t.Active() || (t.IsEmpty() && !t.InEdit()) || t.Value("REPAIRFAULTCLASSID").AsInt64Def(0) <= 0 ||
        text::Trim(edRepairFaultClass->DisplayText().toStdString()).empty())
        return fail(edRepairFaultClass, "请选择维修故障类别!");
    return true;
}

void TqxRepairFaultValidator::CheckBeforeSave() {
    // The general checks come first, the check of name and code for "RepairFault" after them.
    TqxBaseInfoValidator::CheckBeforeSave();
    CheckNameAndCode("RepairFault");
}

std::unique_ptr<TqxBaseInfoValidator> TqxRepairFaultEditor::GetValidatorClass() {
    return std::make_unique<TqxRepairFaultValidator>(this);
}

void TqxRepairFaultEditor::DoNewRecord() {
    TqxBaseInfoEditor::DoNewRecord();
    // Starts the new fault in the class the editor was given. A negative ClassId means none and
    // leaves the field alone; 0 is written, yet CheckInput later asks for an id above 0.
    if (EditTable && ClassId >= 0) EditTable->SetValue("RepairFaultClassId", Variant(ClassId));
}

void TqxRepairFaultEditor::DoSave() {
    TqxBaseInfoEditor::DoSave();
    // Changes are sent only when the table still has some after the base's save, which avoids an
    // empty call to the server.
    if (EditTable && EditTable->HasDelta()) DataAdapter->ApplyUpdates(*EditTable);
}

}  // namespace qx
