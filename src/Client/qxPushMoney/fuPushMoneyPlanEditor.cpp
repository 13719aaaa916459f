/*
 * Edits one commission plan held in the plan editor's two tables, cdsPlan for the head and
 * cdsPlanDetail for the tiers. ShowPlan copies the head into the fields and CommitEditors copies
 * the fields back, so typed head text is in the table only after CommitEditors. The tier grid has
 * no such step: TqxTierModel posts each cell straight into cdsPlanDetail. Actions go through Run,
 * which first commits the focused editor, turns errors into tips and refreshes the enabled state.
 * Saving and new records are left to editor_, whose Saved flag decides the dialog's result.
 */
#include "fuPushMoneyPlanEditor.h"

#include <QAction>
#include <QButtonGroup>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateEdit>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTableView>
#include <QToolBar>
#include <QVBoxLayout>

#include "qxCellEditorKeys.h"
#include "qxDateEdit.h"
#include "kzKeyValueEdit.h"
#include "qxClientClasses.h"
#include "qxClientUtils.h"
#include "qxDateTime.h"
#include "qxFramework.h"
#include "qxPushMoneyPlanEditor.h"
#include "qxRemoteDataAdapter.h"
#include "qxWindowKeys.h"

namespace qx {

namespace {

// The position here is also the column number in the grid. The captions serve as keys:
// ColumnOfCaption and ShowTypeColumns compare them as text, so rewording one means changing the
// places that name it.
const std::vector<ui::GridColumn> kTierColumns = {
    {"cvQty1", "销售数量下限", "QTY1"},        {"cvQty2", "销售数量上限", "QTY2"},
    {"cvBaseQty", "销售基数", "BASEQTY"},      {"cvMoney1", "销售金额下限", "MONEY1"},
    {"cvMoney2", "销售金额上限", "MONEY2"},    {"cvBackMoney1", "销售回款下限", "BACKMONEY1"},
    {"cvBackMoney2", "销售回款上限", "BACKMONEY2"}, {"cvPushRate", "提成比率(%)", "PUSHRATE"},
    {"cvPushMoney", "提成金额", "PUSHMONEY"},  {"cvRemark", "备注", "REMARK"}};

// Null becomes an invalid QDate, and FromQDate turns an invalid date back into null, so a missing
// date survives the round trip.
QDate ToQDate(const Variant& v) {
    if (v.IsEmptyOrNull()) return {};
    const DateParts p = DecodeDateTime(v.AsDateTime());
    return QDate(p.year, p.month, p.day);
}

Variant FromQDate(const QDate& d) {
    return d.isValid() ? Variant(EncodeDate(d.year(), d.month(), d.day())) : Variant();
}

}  // namespace

Qt::ItemFlags TqxTierModel::flags(const QModelIndex& index) const {
    return ui::DBGridModel::flags(index) | (index.isValid() ? Qt::ItemIsEditable : Qt::NoItemFlags);
}

// Writes one cell through to the table and posts it at once, so no tier is left in edit after a
// successful change.
bool TqxTierModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (role != Qt::EditRole || !index.isValid() || !Table()) return ui::DBGridModel::setData(index, value, role);
    const ui::GridColumn& c = Columns().at(static_cast<size_t>(index.column()));
    data::DataTable& t = *Table();
    const int rec = RecNo(index.row());
    if (rec < 0) return false;
    // If another tier is still in edit, it is posted before the move so that its values are kept.
    // If this very record is in edit already, the edit simply goes on.
    if (t.RecNo() != rec || !t.InEdit()) {
        if (t.InEdit()) t.Post();
        t.MoveTo(rec);
        t.Edit();
    }
    if (c.Field == "REMARK") {
        t.SetValue(c.Field, Variant(value.toString().toStdString()));
    } else {
        bool ok = false;
        // A blank cell stores 0. Other text must be a number: "12.5" stores 12.5, while "12a"
        // leaves ok false, so the edit is cancelled and the view is told that nothing changed.
        const double d = value.toString().trimmed().isEmpty() ? 0 : value.toDouble(&ok);
        if (!ok && !value.toString().trimmed().isEmpty()) {
            t.Cancel();
            return false;
        }
        t.SetValue(c.Field, Variant(d));
    }
    t.Post();
    emit dataChanged(index, index);
    return true;
}

// Keeps a plain pointer to the plan editor and binds the grid to its cdsPlanDetail, so the plan
// editor must outlive the use of this window.
TfmPushMoneyPlanEditor::TfmPushMoneyPlanEditor(TqxPushMoneyPlanEditor* editor) : editor_(editor) {
    setObjectName("fmPushMoneyPlanEditor");
    setWindowTitle(QStringLiteral("提成方案设置"));
    resize(760, 520);
    auto* root = new QVBoxLayout(this);
    auto* bar = new QToolBar(QStringLiteral("基本信息编辑"), this);
    bar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    root->addWidget(bar);
    // Makes a named action whose trigger goes through Run, so the handlers need no error handling
    // of their own. With onBar false the action stays off the tool bar; the two detail actions
    // appear as buttons and in the grid's context menu instead.
    auto act = [this, bar](const char* name, const char* caption, void (TfmPushMoneyPlanEditor::*run)(), bool onBar) {
        auto* a = new QAction(QString::fromUtf8(caption), this);
        a->setObjectName(name);
        // Closing resolves no lookup text.
        const bool closing = run == &TfmPushMoneyPlanEditor::actExitExecute;
        connect(a, &QAction::triggered, this, [this, run, closing] { Run([this, run] { (this->*run)(); }, !closing); });
        if (onBar) bar->addAction(a);
        return a;
    };
    actNew = act("actNew", "新增", &TfmPushMoneyPlanEditor::actNewExecute, true);
    actSave = act("actSave", "保存", &TfmPushMoneyPlanEditor::actSaveExecute, true);
    actSaveAndNew = act("actSaveAndNew", "保存并新增", &TfmPushMoneyPlanEditor::actSaveAndNewExecute, true);
    actSaveAndClose = act("actSaveAndClose", "保存并关闭", &TfmPushMoneyPlanEditor::actSaveAndCloseExecute, true);
    actClose = act("actClose", "关闭", &TfmPushMoneyPlanEditor::actExitExecute, true);
    actNewRecord = act("actNewRecord", "增加明细", &TfmPushMoneyPlanEditor::actNewRecordExecute, false);
    actDeleteRecord = act("actDeleteRecord", "删除明细", &TfmPushMoneyPlanEditor::actDeleteRecordExecute, false);
    // Keyed as the cards: Tab on from the fields to the tool bar, Ctrl+S saves and closes.
    SetCommandBar(bar);
    SetSaveCommand(actSaveAndClose);

    auto* pages = new QTabWidget(this);
    root->addWidget(pages);
    auto* page = new QWidget(pages);
    pages->addTab(page, QStringLiteral("提成方案"));
    auto* pl = new QVBoxLayout(page);
    auto* form = new QFormLayout;
    pl->addLayout(form);
    edPlanName = new QLineEdit(page);
    edPlanName->setObjectName("edPlanName");
    edPlanName->setMaxLength(100);
    edMakerId = new TkzBaseInfoEdit(page);
    edMakerId->setObjectName("edMakerId");
    edMakerId->Properties().SelectType = stUser;
    edMakerId->Properties().DisplayField = "NAME_";
    edMakerId->Properties().OnlyLeaf = true;
    edStartDate = new ui::DateEdit(page);
    edStartDate->setObjectName("edStartDate");
    edEndDate = new ui::DateEdit(page);
    edEndDate->setObjectName("edEndDate");
    for (QDateEdit* d : {edStartDate, edEndDate}) {
        d->setCalendarPopup(true);
        d->setDisplayFormat("yyyy-MM-dd");
    }
    edRemark = new QLineEdit(page);
    edRemark->setObjectName("edRemark");
    form->addRow(QStringLiteral("方案名称："), edPlanName);
    form->addRow(QStringLiteral("制定人："), edMakerId);
    form->addRow(QStringLiteral("起始日期："), edStartDate);
    form->addRow(QStringLiteral("结束日期："), edEndDate);
    form->addRow(QStringLiteral("备注："), edRemark);

    auto* types = new QGroupBox(QStringLiteral("提成类型"), page);
    types->setObjectName("gbPushMoneyType");
    auto* tl = new QHBoxLayout(types);
    rgPushMoneyType = new QButtonGroup(this);
    rgPushMoneyType->setObjectName("rgPushMoneyType");
    // The button ids run from 0 to 3 in caption order and are stored as the plan's TYPE.
    // Reordering the captions would change the meaning of stored plans: the third one, by employee
    // sales money, is 2.
    int id = 0;
    for (const char* caption : {"商品销售数量提成", "商品销售金额提成", "职员销售金额提成", "职员回款金额提成"}) {
        auto* b = new QRadioButton(QString::fromUtf8(caption), types);
        rgPushMoneyType->addButton(b, id++);
        tl->addWidget(b);
    }
    pl->addWidget(types);
    // A click writes the type to the plan at once, without waiting for CommitEditors, so the limit
    // columns shown and the stored type agree. While ShowPlan fills the window, showing_ keeps
    // this from writing back.
    connect(rgPushMoneyType, &QButtonGroup::idClicked, this, [this](int type) {
        if (showing_) return;
        Run([this, type] {
            data::DataTable& p = editor_->cdsPlan;
            if (p.IsEmpty()) return;
            p.Edit();
            p.SetValue("TYPE", Variant(type));
            p.Post();
            ShowTypeColumns(type);
        });
    });

    auto* buttons = new QHBoxLayout;
    for (QAction* a : {actNewRecord, actDeleteRecord}) {
        auto* b = new QPushButton(a->text(), page);
        // The button takes the action's name with "act" cut off: actNewRecord gives btnNewRecord.
        b->setObjectName(QString("btn") + a->objectName().mid(3));
        connect(b, &QPushButton::clicked, a, &QAction::trigger);
        buttons->addWidget(b);
    }
    buttons->addStretch();
    pl->addLayout(buttons);

    gdPushMoney = new QTableView(page);
    gdPushMoney->setObjectName("gdPushMoney");
    cvPushMoney = new TqxTierModel(gdPushMoney);
    cvPushMoney->setObjectName("cvPushMoney");
    cvPushMoney->SetColumns(kTierColumns);
    // Limits, amounts and the rate show in the account set's formats.
    for (size_t i = 0; i < kTierColumns.size(); ++i) {
        const std::string& f = kTierColumns[i].Field;
        // Chosen by field name: QTY1 and QTY2 match by their beginning, BASEQTY needs its own test
        // because QTY is not at its start, and what is left after rate and remark is money, such
        // as BACKMONEY1. A new column that is neither must be added here, or it gets the money
        // style.
        const char* style = f == "PUSHRATE" ? "StyleRate"
                            : f.rfind("QTY", 0) == 0 || f == "BASEQTY" ? "StyleQty"
                            : f == "REMARK" ? nullptr
                                            : "StyleMoney";
        if (!style) continue;
        // The try stands inside the loop, so a style that cannot be had costs only its own column
        // the format.
        try {
            cvPushMoney->SetColumnFormat(static_cast<int>(i), {false, "", &Framework().GetEditStyle(style)});
        } catch (const std::exception&) {
            // without the system module's styles the numbers show as stored
        }
    }
    cvPushMoney->SetTable(&editor_->cdsPlanDetail);
    gdPushMoney->setModel(cvPushMoney);
    gdPushMoney->setEditTriggers(QAbstractItemView::AllEditTriggers);
    ui::KeepGridKeysInCells(gdPushMoney);
    gdPushMoney->setContextMenuPolicy(Qt::ActionsContextMenu);
    gdPushMoney->addActions({actNewRecord, actDeleteRecord});
    pl->addWidget(gdPushMoney, 1);
}

// Runs a command with the window's common frame. The commit lies inside the try, so when the
// focused editor's content is refused, f does not run and the reason is shown. Silent aborts end
// the command without a tip. UpdateActions follows in both cases, because even a failed command
// may have changed the tables.
void TfmPushMoneyPlanEditor::Run(const std::function<void()>& f, bool resolveLookups) {
    try {
        // What the focused editor holds counts first (a tool bar button takes no focus).
        CommitFocusedEditor(this, resolveLookups);
        f();
    } catch (const std::exception& e) {
        if (!IsSilentAbort(e)) TqxClientUtils::ShowTip(GetErrorMessage(e.what()));
    }
    UpdateActions();
}

void TfmPushMoneyPlanEditor::ShowPlan() {
    showing_ = true;
    data::DataTable& p = editor_->cdsPlan;
    if (!p.IsEmpty()) {
        edPlanName->setText(QString::fromStdString(p.Value("NAME_").AsStringDef("")));
        edRemark->setText(QString::fromStdString(p.Value("REMARK").AsStringDef("")));
        edStartDate->setDate(ToQDate(p.Value("BEGINDATE")));
        edEndDate->setDate(ToQDate(p.Value("ENDDATE")));
        const Variant maker = p.Value("MAKERID");
        edMakerId->SetEditValue(maker);
        // The administrator is no employee: his own name stands for him.
        if (!maker.IsEmptyOrNull() && edMakerId->text().isEmpty() && maker.AsInt64() == ClientConfig().UserId)
            edMakerId->setText(QString::fromStdString(ClientConfig().UserName));
        const int type = editor_->PlanType();
        // A type outside 0 to 3 has no button, so the choice already checked stays as it is.
        if (auto* b = rgPushMoneyType->button(type)) b->setChecked(true);
        ShowTypeColumns(type);
    }
    // The tiers are refreshed even when there is no plan row, so the grid does not keep showing
    // those of an earlier plan.
    cvPushMoney->Refresh();
    showing_ = false;
    edPlanName->setFocus();
    UpdateActions();
}

// Copies the head fields into the plan row; it has to run before cdsPlan is read for a check or a
// save. Without a plan row there is nothing to write to, and it returns.
void TfmPushMoneyPlanEditor::CommitEditors() {
    data::DataTable& p = editor_->cdsPlan;
    if (p.IsEmpty()) return;
    p.Edit();
    p.SetValue("NAME_", Variant(edPlanName->text().toStdString()));
    p.SetValue("REMARK", Variant(edRemark->text().toStdString()));
    p.SetValue("MAKERID", edMakerId->EditValue());
    p.SetValue("BEGINDATE", FromQDate(edStartDate->date()));
    p.SetValue("ENDDATE", FromQDate(edEndDate->date()));
    // checkedId is -1 while no type is chosen; the stored TYPE is then left alone.
    if (rgPushMoneyType->checkedId() >= 0) p.SetValue("TYPE", Variant(rgPushMoneyType->checkedId()));
    // Unchanged values leave no change behind.
    p.Post();
}

int TfmPushMoneyPlanEditor::ColumnOfCaption(const std::string& caption) const {
    for (size_t i = 0; i < kTierColumns.size(); ++i)
        if (kTierColumns[i].Caption == caption) return static_cast<int>(i);
    return -1;
}

// Takes either a widget's object name or a column caption. "edPlanName" focuses that field;
// "销售金额下限" matches no widget and goes to that column in the grid's current row.
void TfmPushMoneyPlanEditor::FocusControl(const std::string& name) {
    if (auto* w = findChild<QWidget*>(QString::fromStdString(name))) {
        w->setFocus();
        return;
    }
    const int column = ColumnOfCaption(name);
    gdPushMoney->setFocus();
    if (column >= 0 && cvPushMoney->rowCount() > 0) {
        // Without a current cell the row is -1, and the first tier is taken.
        const int row = std::max(0, gdPushMoney->currentIndex().row());
        gdPushMoney->setCurrentIndex(cvPushMoney->index(row, column));
    }
}

// Hides the limit columns that the type does not use. Rate, amount and remark are not limits and
// stay visible for every type.
void TfmPushMoneyPlanEditor::ShowTypeColumns(int type) {
    const auto shown = TqxPushMoneyPlanEditor::LimitCaptions(type);
    gdPushMoney->setUpdatesEnabled(false);
    for (size_t i = 0; i < kTierColumns.size(); ++i) {
        const std::string& c = kTierColumns[i].Caption;
        // Limits are known by their caption: "销售数量上限" contains "上限" and is hidden unless
        // LimitCaptions names it, while "提成金额" matches none of the tests. The base quantity
        // carries neither word and is named on its own.
        const bool limit = c.find("下限") != std::string::npos || c.find("上限") != std::string::npos || c == "销售基数";
        gdPushMoney->setColumnHidden(static_cast<int>(i),
                                     limit && std::find(shown.begin(), shown.end(), c) == shown.end());
    }
    gdPushMoney->setUpdatesEnabled(true);
}

void TfmPushMoneyPlanEditor::UpdateActions() {
    data::DataTable& p = editor_->cdsPlan;
    data::DataTable& d = editor_->cdsPlanDetail;
    const bool saving = p.Active() && (p.InEdit() || p.HasDelta() || d.HasDelta() || d.InEdit());
    // The save actions do not follow the flag: text typed into the head fields is not in cdsPlan
    // before CommitEditors, so the flag can be false while there is something to save.
    for (QAction* a : {actSave, actSaveAndNew, actSaveAndClose}) a->setEnabled(true);
    actNew->setEnabled(!saving);
    actDeleteRecord->setEnabled(cvPushMoney->rowCount() > 0);
}

void TfmPushMoneyPlanEditor::actNewRecordExecute() {
    data::DataTable& d = editor_->cdsPlanDetail;
    // A tier still in edit is posted before the new one is appended, so its values are not lost.
    if (d.InEdit()) d.Post();
    editor_->AppendTier();
    d.Post();
    cvPushMoney->Refresh();
    gdPushMoney->setFocus();
    // The first cell to fill by plan type; types 1 and 2 both start from the sales money. Type 3
    // gives "销售回款下限", which is column 5. A type outside 0 to 3 falls back to the quantity limit.
    const std::vector<std::string> lower = {"销售数量下限", "销售金额下限", "销售金额下限", "销售回款下限"};
    const int type = editor_->PlanType();
    const int column = ColumnOfCaption(type >= 0 && type < 4 ? lower[static_cast<size_t>(type)] : lower[0]);
    gdPushMoney->setCurrentIndex(cvPushMoney->index(cvPushMoney->rowCount() - 1, std::max(0, column)));
}

void TfmPushMoneyPlanEditor::actDeleteRecordExecute() {
    data::DataTable& d = editor_->cdsPlanDetail;
    if (cvPushMoney->rowCount() == 0) return;
    if (d.InEdit()) d.Post();
    const int row = std::max(0, gdPushMoney->currentIndex().row());
    // Delete works on the table's current record, so the grid row is first turned into a record
    // number and the table moved there. An open edit was posted above, before the move.
    d.MoveTo(cvPushMoney->RecNo(row));
    d.Delete();
    cvPushMoney->Refresh();
}

void TfmPushMoneyPlanEditor::actSaveExecute() { editor_->SavePlan(); }

void TfmPushMoneyPlanEditor::actSaveAndNewExecute() {
    // The new record starts only after a successful save; otherwise the plan stays on screen with
    // its typing.
    if (editor_->SavePlan()) editor_->DoNewRecord();
}

void TfmPushMoneyPlanEditor::actSaveAndCloseExecute() {
    if (editor_->SavePlan()) actExitExecute();
}

void TfmPushMoneyPlanEditor::actNewExecute() { editor_->DoNewRecord(); }

// The result follows what was saved, not the button used: closing after an earlier save still
// reports Accepted, so the caller can tell that its list is out of date.
void TfmPushMoneyPlanEditor::actExitExecute() { done(editor_->Saved ? QDialog::Accepted : QDialog::Rejected); }

// QDialog sends Esc here; going through actExitExecute keeps a finished save from being reported
// as Rejected.
void TfmPushMoneyPlanEditor::reject() { actExitExecute(); }

}  // namespace qx
