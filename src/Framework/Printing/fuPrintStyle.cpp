/*
 * Lets the user manage the print styles of a printer object, whose style table holds the data. The
 * grid model reads that table directly and keeps just the local-default ticks itself, in Local.
 * Most commands run through one wrapper that first moves the table to the grid's row and
 * afterwards reloads the model. SetPrinterObject has to come before any command, since printer and
 * model are null until then. Choosing a style checks the ticks, passes the two default names to
 * the printer and closes the window.
 */
#include "fuPrintStyle.h"

#include <QAction>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QToolBar>
#include <QVBoxLayout>

#include "qxActions.h"
#include "qxClientUtils.h"
#include "qxDataTable.h"
#include "qxFormActions.h"
#include "qxPrinter.h"

namespace qx {

namespace {
QString Q(const char* s) { return QString::fromUtf8(s); }
}  // namespace

// ---- name window ----

TfmStyleName::TfmStyleName(QWidget* parent) : TqxDialog(parent) {
    setWindowTitle(Q("样式名称"));
    auto* l = new QVBoxLayout(this);
    l->addWidget(new QLabel(Q("请输入样式名称："), this));
    edStyleName_ = new QLineEdit(this);
    edStyleName_->setObjectName("edStyleName");
    edStyleName_->setMaxLength(100);
    l->addWidget(edStyleName_);
    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton(Q("确定"), QDialogButtonBox::AcceptRole)->setObjectName("btnOk");
    buttons->addButton(Q("取消"), QDialogButtonBox::RejectRole)->setObjectName("btnCancel");
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    l->addWidget(buttons);
    resize(320, 120);
}

void TfmStyleName::SetStyleName(const std::string& AName) { edStyleName_->setText(QString::fromStdString(AName)); }
// Blanks at both ends are cut off, so a name typed as spaces comes back empty.
std::string TfmStyleName::StyleName() const { return edStyleName_->text().trimmed().toStdString(); }

// ---- model ----

TqxStyleModel::TqxStyleModel(TqxPrinter* APrinter, QObject* parent) : QAbstractTableModel(parent), printer_(APrinter) {
    Reload();
}

// Rebuilds Local to one entry per table row and ticks the row whose ID_ is the printer's local
// style id: ids 5, 8, 9 with local id 8 give false, true, false. Ticks the user set in that column
// since the last reload are replaced.
void TqxStyleModel::Reload() {
    beginResetModel();
    auto* t = printer_->GetStyleTable();
    // A closed table counts as having no rows.
    const int n = t->Active() ? t->RecordCount() : 0;
    Local.assign(n, false);
    const int64_t local = printer_->GetLocalStyleId();
    // A local id of 0 or less means there is no local default, so the loop does not run and no row
    // is ticked.
    for (int i = 0; i < n && local > 0; ++i)
        if (t->RowValues(i)[t->FieldIndex("ID_")].AsInt64Def(0) == local) Local[i] = true;
    endResetModel();
}

// The count comes from Local, not from the table, so the view keeps the size of the last Reload
// even if the table has gained or lost rows since.
int TqxStyleModel::rowCount(const QModelIndex&) const { return static_cast<int>(Local.size()); }

QVariant TqxStyleModel::data(const QModelIndex& index, int role) const {
    auto* t = printer_->GetStyleTable();
    // The table can be shorter than Local between a deletion and the next Reload, so the row is
    // checked against the table itself.
    if (!index.isValid() || index.row() >= t->RecordCount()) return {};
    const auto& row = t->RowValues(index.row());
    auto flag = [&](const char* f) { return row[t->FieldIndex(f)].AsInt64Def(0) == 1; };
    // The name column answers with text and no check state; the other columns answer with a check
    // state and no text, which makes them plain check boxes.
    if (index.column() == colName) {
        if (role == Qt::DisplayRole) return QString::fromStdString(row[t->FieldIndex("NAME_")].AsStringDef(""));
        return {};
    }
    if (role != Qt::CheckStateRole) return {};
    bool on = false;
    switch (index.column()) {
    case colDefault: on = flag("ISDEFAULT"); break;
    case colEndless: on = flag("ISENDLESS"); break;
    case colBlankLine: on = flag("PRINTBLANKLINE"); break;
    case colLocal: on = Local[index.row()]; break;
    default: break;
    }
    return on ? Qt::Checked : Qt::Unchecked;
}

bool TqxStyleModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (role != Qt::CheckStateRole || index.column() == colName) return false;
    // A partly checked state counts as off, because the value must equal Qt::Checked.
    const bool on = value.toInt() == Qt::Checked;
    if (index.column() == colLocal) {
        // This tick lives in memory until DoSelect hands the chosen name to the printer; the other
        // ticks are posted to the style table at once.
        Local[index.row()] = on;
    } else {
        auto* t = printer_->GetStyleTable();
        // Indexed by the Column enum, so column 2 writes ISENDLESS. Slot 0 stands for the name
        // column, which was refused above. A changed enum order must be followed here.
        static const char* fields[] = {"", "ISDEFAULT", "ISENDLESS", "PRINTBLANKLINE"};
        t->MoveTo(index.row());
        t->Edit();
        t->SetValue(fields[index.column()], Variant(int32_t(on ? 1 : 0)));
        t->Post();
    }
    emit dataChanged(index, index);
    return true;
}

QVariant TqxStyleModel::headerData(int section, Qt::Orientation o, int role) const {
    if (o != Qt::Horizontal || role != Qt::DisplayRole) return {};
    // In the order of the Column enum; a new column needs its caption here, or the index runs past
    // the array.
    static const char* captions[] = {"样式名称", "系统默认样式", "连续打印", "空行填充", "本机默认样式"};
    return Q(captions[section]);
}

// Names get no edit flag, so they cannot be changed in the grid; renaming goes through the
// printer.
Qt::ItemFlags TqxStyleModel::flags(const QModelIndex& index) const {
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (index.column() != colName) f |= Qt::ItemIsUserCheckable;
    return f;
}

// ---- style window ----

TfmPrintStyle::TfmPrintStyle(QWidget* parent) : TqxDialog(parent) {
    setWindowTitle(Q("打印样式"));
    auto* l = new QVBoxLayout(this);
    auto* bar = new QToolBar(Q("格式设计"), this);
    bar->setObjectName("bmPrintStyles");
    bar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    auto add = [&](const char* name, const char* caption) {
        QAction* a = bar->addAction(Q(caption));
        a->setObjectName(name);
        return a;
    };
    actSelect_ = add("actSelect", "选择");
    actAdd_ = add("actAdd", "增加");
    actCopyStyle_ = add("actCopyStyle", "复制样式");
    actRename_ = add("actRename", "重命名");
    actDelete_ = add("actDelete", "删除");
    actDesign_ = add("actDesign", "设计");
    actPreview_ = add("actPreview", "预览");
    actImport_ = add("actImport", "导入...");
    actExport_ = add("actExport", "导出...");
    actAsDefault_ = add("actAsDefault", "设为默认");
    actAsDefault_->setVisible(false);  // no command of its own
    actCancel_ = add("actCancel", "取消");
    l->addWidget(bar);
    grid_ = new QTableView(this);
    grid_->setObjectName("StyleGrid");
    grid_->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid_->setSelectionMode(QAbstractItemView::SingleSelection);
    grid_->verticalHeader()->hide();
    // The arrows move in the styles; Tab goes on to the tool bar.
    grid_->setTabKeyNavigation(false);
    l->addWidget(grid_);
    auto* note1 = new QLabel(Q("注：请不要对“标准样式”进行设计，否则下次版本升级时将会覆盖您所作的设计，"), this);
    auto* note2 = new QLabel(Q("您可以先复制“标准样式”再进行设计"), this);
    note1->setStyleSheet("color: #c00000");
    note2->setStyleSheet("color: #c00000");
    l->addWidget(note1);
    l->addWidget(note2);
    resize(640, 400);

    // Tab goes on from the grid to the tool bar; Ctrl+S is 选择, Esc 取消.
    SetCommandBar(bar);
    SetSaveCommand(actSelect_);
    // Selecting stays outside the wrapper below: it reports its own errors and closes the window
    // on success, so no reload is wanted.
    connect(actSelect_, &QAction::triggered, this, [this] { DoSelect(); });
    connect(actCancel_, &QAction::triggered, this, &QDialog::reject);
    // Wraps a command that may change the table. The row is noted before the command runs, because
    // the command may move or remove it. EAbort ends the command without a message, other standard
    // exceptions are shown as a warning, and in these cases too the grid is refreshed.
    auto guarded = [this](QAction* a, std::function<void()> f) {
        connect(a, &QAction::triggered, this, [this, f] {
            const int row = grid_->currentIndex().isValid() ? grid_->currentIndex().row() : 0;
            SyncCurrent();
            try {
                f();
            } catch (const EAbort&) {
            } catch (const std::exception& e) {
                TqxClientUtils::ShowWarn(e.what());
            }
            Refresh(row);
        });
    };
    guarded(actAdd_, [this] { printer_->AddStyle(); });
    guarded(actCopyStyle_, [this] { printer_->CopyStyle(); });
    guarded(actRename_, [this] { printer_->RenameStyle(); });
    guarded(actDelete_, [this] { DoDelete(); });
    guarded(actDesign_, [this] { DoDesign(); });
    guarded(actPreview_, [this] { DoPreview(); });
    guarded(actImport_, [this] { printer_->ImportStyle(); });
    guarded(actExport_, [this] { printer_->ExportStyle(); });
}

// May be called again with another printer: the old model is deleted and a new one takes its
// place. The stretch of column 0 comes after setModel, because the header has no sections before
// that.
void TfmPrintStyle::SetPrinterObject(TqxPrinter* APrinter) {
    printer_ = APrinter;
    delete model_;
    model_ = new TqxStyleModel(printer_, this);
    grid_->setModel(model_);
    grid_->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    auto* t = printer_->GetStyleTable();
    Refresh(t->Active() && !t->IsEmpty() ? std::max(0, t->RecNo()) : 0);
}

// Leaves the table where it is when the grid has no current cell, the table is closed or the row
// lies past its end.
void TfmPrintStyle::SyncCurrent() {
    auto* t = printer_->GetStyleTable();
    const auto idx = grid_->currentIndex();
    if (idx.isValid() && t->Active() && idx.row() < t->RecordCount()) t->MoveTo(idx.row());
}

void TfmPrintStyle::Refresh(int keepRow) {
    model_->Reload();
    const int n = model_->rowCount();
    // The model reset drops the current index, so it is set again, limited to the last row: after
    // deleting the last of 4 styles, row 3 becomes row 2.
    if (n > 0) grid_->setCurrentIndex(model_->index(std::min(keepRow, n - 1), 0));
    UpdateActions();
}

// Adding and importing stay enabled without rows, so an empty list can be filled. The test of rows
// comes first in the preview condition, which keeps printer_ from being used before it is set.
void TfmPrintStyle::UpdateActions() {
    const bool rows = model_ && model_->rowCount() > 0;
    for (QAction* a : {actSelect_, actDelete_, actRename_, actDesign_, actAsDefault_, actCopyStyle_})
        a->setEnabled(rows);
    actPreview_->setEnabled(rows && printer_->OwnerAction()->HasPermit(ptPrintPreview));
}

// Stops at the first row that has both ISENDLESS and PRINTBLANKLINE set; the counts of defaults
// are judged after the loop. Two rows with ISDEFAULT give defaults = 2 and the second message,
// while no default at all is accepted.
std::string TfmPrintStyle::ValidationError() {
    auto* t = printer_->GetStyleTable();
    int defaults = 0, locals = 0;
    for (int i = 0; i < t->RecordCount(); ++i) {
        const auto& row = t->RowValues(i);
        const bool endless = row[t->FieldIndex("ISENDLESS")].AsInt64Def(0) == 1;
        const bool blank = row[t->FieldIndex("PRINTBLANKLINE")].AsInt64Def(0) == 1;
        if (endless && blank) return "《连续打印》和《空行填充》不能同时使用，请去掉一个！";
        if (row[t->FieldIndex("ISDEFAULT")].AsInt64Def(0) == 1) ++defaults;
        if (i < static_cast<int>(model_->Local.size()) && model_->Local[i]) ++locals;
    }
    if (defaults > 1 || locals > 1) return "系统默认格式和本机默认格式均只能选择一种！";
    return {};
}

bool TfmPrintStyle::CheckValid() {
    auto* t = printer_->GetStyleTable();
    // A pending edit is posted first so that the check reads the marks as the user left them.
    if (t->InEdit()) t->Post();
    const std::string e = ValidationError();
    if (e.empty()) return true;
    TqxClientUtils::ShowTip(e);
    return false;
}

// On false both strings keep their old contents. On true an empty string means that no style has
// that mark, and since CheckValid allows one tick per kind, a later row cannot overwrite the name
// found.
bool TfmPrintStyle::GetDefaultNames(std::string& ASystemDefault, std::string& ALocalDefault) {
    if (!CheckValid()) return false;
    auto* t = printer_->GetStyleTable();
    ASystemDefault.clear();
    ALocalDefault.clear();
    for (int i = 0; i < t->RecordCount(); ++i) {
        const auto& row = t->RowValues(i);
        const std::string name = row[t->FieldIndex("NAME_")].AsStringDef("");
        if (row[t->FieldIndex("ISDEFAULT")].AsInt64Def(0) == 1) ASystemDefault = name;
        if (model_->Local[i]) ALocalDefault = name;
    }
    return true;
}

void TfmPrintStyle::DoSelect() {
    std::string sys, local;
    SyncCurrent();
    if (!GetDefaultNames(sys, local)) return;
    try {
        // The table is put on the grid's row again before and after SetAsDefault, so the window
        // closes with the chosen style as the current record.
        SyncCurrent();
        printer_->SetAsDefault(sys, local);
        SyncCurrent();
    } catch (const std::exception& e) {
        TqxClientUtils::ShowWarn(e.what());
        // A failed save leaves the window open with the ticks still in place.
        return;
    }
    done(1);
}

// Works on the table's current row, which the wrapper has already set to the grid's row. Standard
// styles are refused before the question is asked.
void TfmPrintStyle::DoDelete() {
    auto* t = printer_->GetStyleTable();
    if (!t->Active() || t->IsEmpty()) return;
    if (IsStandardStyleName(t->Value("NAME_").AsStringDef(""))) {
        TqxClientUtils::ShowTip("标准样式不允许删除!");
        return;
    }
    if (!TqxClientUtils::AskWithCancel("您确认删除此打印样式吗？删除后将不能恢复！")) return;
    printer_->DeleteStyle();
}

void TfmPrintStyle::DoDesign() {
    auto* t = printer_->GetStyleTable();
    // The question is asked for standard styles alone; other styles go straight to the designer.
    if (IsStandardStyleName(t->Value("NAME_").AsStringDef("")) &&
        !TqxClientUtils::AskWithCancel("不建议直接修改标准样式，是否继续？"))
        return;
    printer_->Design();
}

void TfmPrintStyle::DoPreview() {
    auto* t = printer_->GetStyleTable();
    // The printer takes both flags from the style's row, so ticks just made in the grid already
    // apply to the preview.
    printer_->BlankLine = t->Value("PRINTBLANKLINE").AsInt64Def(0) == 1;
    printer_->Endless = t->Value("ISENDLESS").AsInt64Def(0) == 1;
    printer_->PrintPreviewStyle(t->Value("ID_").AsInt64Def(0));
}

}  // namespace qx
