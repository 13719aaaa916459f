/*
 * Lets the user find a repair fault by class or keyword and copies it into the current row of a
 * table handed in by the caller. The constructor builds the window but loads no data; LoadClasses
 * fills the class tree and shows the faults of the first class. ClassClicked and Search both
 * refill the same fault table, so a new search replaces the faults of a class and the other way
 * round. OK and a double click both go through TakeFault, which writes to the target row and posts
 * it.
 */
#include "RepairFaultSelect.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSplitter>
#include <QTableView>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "fuTreeQueryAction.h"
#include "qxActionController.h"
#include "qxBaseInfoEditor.h"
#include "qxClientUtils.h"
#include "qxDBGridView.h"
#include "qxDBTreeList.h"
#include "qxFramework.h"
#include "qxRemoteDataAdapter.h"
#include "qxRemoteService.h"

#include "RepairBillSupport.h"

namespace qx {

using namespace repairbill;

// The target is kept as a plain pointer and not owned, so the table has to outlive the dialog's
// use of it. Whether it can be written is tested later, in TakeFault.
TfmRepairFaultSelect::TfmRepairFaultSelect(data::DataTable* target, QWidget* parent)
    : TqxDialog(parent), TargetTable(target) {
    setObjectName("fmRepairFaultSelect");
    setWindowTitle(U("维修故障选择"));
    resize(760, 460);
    auto* l = new QVBoxLayout(this);
    l->addWidget(new QLabel(U("请在下面输入框中输入查询条件，按回车键执行查询："), this));
    auto* row = new QHBoxLayout;
    auto* label = new QLabel(U("关键字(&K)："), this);
    edKeyword = new QLineEdit(this);
    edKeyword->setObjectName("edKeyword");
    label->setBuddy(edKeyword);
    auto* find = new QPushButton(U("查找[&Q]"), this);
    auto* edit = new QPushButton(U("进入编辑[&N]"), this);
    edit->setObjectName("btnEdit");
    row->addWidget(label);
    row->addWidget(edKeyword, 1);
    row->addWidget(find);
    row->addWidget(edit);
    l->addLayout(row);
    auto* split = new QSplitter(this);
    tvClass = new ui::DBTreeList(split);
    tvClass->setObjectName("tvClass");
    tvClass->setHeaderHidden(false);
    tvClass->setHeaderLabels({U("类别")});
    tvClass->SetTable(&cdsClass);
    gdFault = new ui::DBGridView(split);
    gdFault->setObjectName("gdFault");
    gdFault->SetTable(&cdsFault);
    std::vector<ui::GridColumn> cols;
    for (auto [field, caption] : std::initializer_list<std::pair<const char*, const char*>>{
             {"CODE_", "故障编码"}, {"NAME_", "故障名称"}, {"PY_", "拼音码"}, {"ERRORDESC", "故障描述"},
             {"SUGGEST", "处理建议"}, {"REPAIRTYPE", "维修方式建议"}, {"FEE", "预计维修费用"}}) {
        ui::GridColumn c;
        c.Name = std::string("cvFault") + field;
        c.Caption = caption;
        c.Field = field;
        // The column names come from a loop, so the two fields that need special display are
        // picked out by field name.
        if (std::string(field) == "FEE") c.DisplayFormat = "0.00";
        if (std::string(field) == "REPAIRTYPE") c.ValueTexts = kRepairTypes;
        cols.push_back(c);
    }
    gdFault->SetColumns(cols);
    split->setStretchFactor(1, 3);
    l->addWidget(split, 1);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(U("确定"));
    buttons->button(QDialogButtonBox::Cancel)->setText(U("取消"));
    l->addWidget(buttons);
    // The button follows the user's right to the fault list action itself, so this dialog opens no
    // way round that right.
    edit->setEnabled(ActionController().CanExecute("维修故障"));
    connect(find, &QPushButton::clicked, this, [this] { RunGuarded([this] { Search(edKeyword->text().toStdString()); }); });
    edKeyword->installEventFilter(this);
    // The clicked item is made current before the key is read, so that the key belongs to it. A
    // key that is no number falls back to -1, the key of "所有类别".
    connect(tvClass, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item) {
        tvClass->setCurrentItem(item);
        RunGuarded([this] { ClassClicked(tvClass->FocusedKey().AsInt64Def(-1)); });
    });
    connect(edit, &QPushButton::clicked, this, [this] {
        RunGuarded([this] {
            // With no fault listed the editor gets -1 in place of a record id.
            const int64_t id = cdsFault.Active() && !cdsFault.IsEmpty() ? gdFault->FocusedValue("ID_").AsInt64Def(-1) : -1;
            if (auto editor = BaseInfoEditorFactory().CreateBaseInfoEditor(bitRepairFault, nullptr)) {
                // After a successful edit the faults of the current class are loaded again. This
                // also replaces a keyword result that was on show.
                if (editor->Execute(id) && tvClass->currentItem()) ClassClicked(tvClass->FocusedKey().AsInt64Def(-1));
            }
            gdFault->setFocus();
        });
    });
    // The dialog closes only when TakeFault has written a fault; otherwise it stays open for
    // another choice.
    auto ok = [this] {
        RunGuarded([this] {
            if (TakeFault()) accept();
        });
    };
    connect(buttons, &QDialogButtonBox::accepted, this, ok);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(gdFault, &QTableView::doubleClicked, this, ok);
}

// Returning true ends the key press here. Passed on, Enter would reach the dialog, where Qt
// presses the default button. Key_Enter is the one on the number pad.
bool TfmRepairFaultSelect::eventFilter(QObject* watched, QEvent* event) {
    if (watched != edKeyword || event->type() != QEvent::KeyPress) return TqxDialog::eventFilter(watched, event);
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key != Qt::Key_Return && key != Qt::Key_Enter) return TqxDialog::eventFilter(watched, event);
    RunGuarded([this] { Search(edKeyword->text().toStdString()); });
    return true;
}

void TfmRepairFaultSelect::LoadClasses() {
    data::RemoteDataAdapter a(*Framework().GetROBaseInfoService());
    a.SetGetDataCall("GetData");
    cdsClass.Close();
    a.Fill(cdsClass);
    // The classes hang under "所有类别" (ID_ -1), added once to the answer.
    if (cdsClass.FindField("ID_") >= 0 && cdsClass.FindField("NAME_") >= 0) {
        // The row is as wide as the table and null throughout except for the key and the name,
        // whatever further columns the server sent.
        std::vector<Variant> root(static_cast<size_t>(cdsClass.FieldCount()), Variant::Null());
        root[static_cast<size_t>(cdsClass.FindField("ID_"))] = Variant(int64_t(-1));
        root[static_cast<size_t>(cdsClass.FindField("NAME_"))] = Variant(std::string("所有类别"));
        cdsClass.AppendRecord(root);
        // The added root exists only on the client; clearing the delta keeps it from counting as a
        // change to be saved.
        cdsClass.ClearDelta();
        HangTopClassesUnderRoot(cdsClass);
        cdsClass.First();
    }
    // The nodes have to be rebuilt before NodeOfKey can find the new root.
    tvClass->RefreshNodes();
    QTreeWidgetItem* root = tvClass->NodeOfKey(Variant(int64_t(-1)));
    // The first class shows its faults at once.
    QTreeWidgetItem* first = root && root->childCount() > 0 ? root->child(0) : nullptr;
    // With no classes under it the root is selected, but no faults are loaded; the cursor then
    // goes to the keyword unless faults are already listed.
    tvClass->setCurrentItem(first ? first : root);
    if (first) ClassClicked(tvClass->FocusedKey().AsInt64Def(-1));
    if (cdsFault.Active() && !cdsFault.IsEmpty()) gdFault->setFocus();
    else edKeyword->setFocus();
}

void TfmRepairFaultSelect::ClassClicked(int64_t classId) {
    data::RemoteDataAdapter a(*Framework().GetROBaseInfoService());
    a.SetGetDataCall("GetBaseInfoByClassId");
    a.GetDataCall().SetParam("ALogicalName", Variant(std::string("RepairFault")));
    a.GetDataCall().SetParam("AClassId", Variant(classId));
    BeginWait();
    cdsFault.Close();
    // The wait state must end on both paths, so a failure ends it here and goes on to the caller.
    // The old faults were already closed before the call, so they are not left standing under the
    // new class.
    try {
        a.Fill(cdsFault);
    } catch (...) {
        EndWait();
        throw;
    }
    EndWait();
    gdFault->RefreshRows();
    if (gdFault->FilteredCount() > 0) gdFault->selectRow(0);
}

void TfmRepairFaultSelect::Search(const std::string& keyword) {
    data::RemoteDataAdapter a(*Framework().GetROBaseInfoService());
    a.SetGetDataCall("QueryAnyBaseInfo");
    a.GetDataCall().SetParam("ALogicalName", Variant(std::string("RepairFault")));
    a.GetDataCall().SetParam("AQueryFields", Variant(std::string("CODE_;NAME_;PY_;ErrorDesc;Suggest")));
    a.GetDataCall().SetParam("AQueryStr", Variant(keyword));
    a.GetDataCall().SetParam("AWhereClause", Variant(std::string()));
    setWindowTitle(U("正在从服务器上查找维修故障信息，请稍候..."));
    BeginWait();
    cdsFault.Close();
    // As in ClassClicked, and the window title must be put back too, or it would go on announcing
    // a running search.
    try {
        a.Fill(cdsFault);
    } catch (...) {
        EndWait();
        setWindowTitle(U("维修故障选择"));
        throw;
    }
    EndWait();
    setWindowTitle(U("维修故障选择"));
    gdFault->RefreshRows();
    gdFault->setFocus();
    if (gdFault->FilteredCount() > 0) gdFault->selectRow(0);
}

// Refuses when there is no fault to take or the target is missing, read-only or without a row; the
// target is then untouched.
bool TfmRepairFaultSelect::TakeFault() {
    if (!cdsFault.Active() || cdsFault.IsEmpty() || !TargetTable || TargetTable->ReadOnly() || TargetTable->IsEmpty())
        return false;
    const int row = gdFault->FocusedRow();
    // The grid row is turned into a record number, since the order of the rows on screen need not
    // be that of the table. With no focused row the table's own current record is taken.
    if (row >= 0) cdsFault.MoveTo(gdFault->Model().RecNo(row));
    data::DataTable& t = *TargetTable;
    // A row already being edited is not opened again; the caller's pending input in it is posted
    // together with the fault's fields.
    if (!t.InEdit()) t.Edit();
    t.SetValue("ERRORDESC", cdsFault.Value("ERRORDESC"));
    t.SetValue("SUGGEST", cdsFault.Value("SUGGEST"));
    // A fault without a repair type gives 0 rather than null.
    t.SetValue("REPAIRTYPE", Variant(int32_t(cdsFault.Value("REPAIRTYPE").AsInt64Def(0))));
    t.SetValue("TOTALMONEY2", cdsFault.Value("FEE"));
    t.Post();
    return true;
}

}  // namespace qx
