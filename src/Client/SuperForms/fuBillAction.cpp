/*
 * Runs the entry window of a bill: header editors over cdsBill, a grid of lines over
 * cdsBillDetail, and commands handed to the bill's action handler. The constructor builds the
 * widgets, and SetActionObject binds the tables once the handler has a data object. Typed header
 * values go through WriteHeader and typed cells through WriteDetailText; ShowHeader and
 * UpdateDetailInfo bring the tables back to the screen. showing_ keeps such a refill from being
 * taken for typing. Saving, auditing and moving between bills run in Wait, which redraws header
 * and lines whether the step succeeds or fails.
 */
#include "fuBillAction.h"
#include "qxBillGridEditors.h"
#include "qxBillDetailCells.h"
#include "qxKeysAhead.h"
#include "qxBillFormWidgets.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QSettings>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <optional>

#include "fuGridCustomize.h"
#include "qxActionController.h"
#include "qxActionPermit.h"
#include "qxBaseInfoEditor.h"
#include "kzKeyValueEdit.h"
#include "qxBillAccounts.h"
#include "qxBillActionExport.h"
#include "qxBillCommands.h"
#include "qxBillDetailColumns.h"
#include "qxBillDetailModel.h"
#include "qxBillFormClasses.h"
#include "qxBillHeaderRules.h"
#include "qxBillLineRules.h"
#include "qxBillRules.h"
#include "qxBillSequenceSupport.h"
#include "qxBillTableBinding.h"
#include "qxBillTypedText.h"
#include "qxCellEditorKeys.h"
#include "qxClientClasses.h"
#include "qxClientPaths.h"
#include "qxClientUtils.h"
#include "qxFinally.h"
#include "qxFormat.h"
#include "qxFramework.h"
#include "qxGoodsSelector.h"
#include "qxGridColumnController.h"
#include "qxLogin.h"
#include "qxModules.h"
#include "qxMoneyFormat.h"
#include "qxProgressBar.h"
#include "qxText.h"
#include "qxVersions.h"

namespace qx {

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }

// Closes the grid's open cell editor, after writing what it holds into its line when asked.
void EndCellEdit(QTableView* view, bool commit) {
    // indexWidget also returns the open editor of a cell; null means that no edit is open there,
    // and nothing happens.
    const QModelIndex at = view->currentIndex();
    QWidget* editor = at.isValid() ? view->indexWidget(at) : nullptr;
    if (!editor) return;
    QAbstractItemDelegate* d = view->itemDelegateForIndex(at);
    // Must come before closeEditor, which gives the editor up. Both signals are sent from the
    // cell's own delegate, since a column may have one of its own.
    if (commit) emit d->commitData(editor);
    emit d->closeEditor(editor, QAbstractItemDelegate::NoHint);
}

// A reset of the lines releases an open cell editor by an index that is already
// gone, so a column's own delegate is left watching it and commits it once more
// when it loses the focus. The editor is closed first, while its cell still stands.
void CloseEditorBeforeReset(QTableView* view, QAbstractItemModel* model) {
    // Text still in the cell is dropped here. Code that wants it kept must call EndCellEdit with
    // commit before the lines are reset, as actNewRecordExecute does.
    QObject::connect(model, &QAbstractItemModel::modelAboutToBeReset, view, [view] { EndCellEdit(view, false); });
}

}  // namespace

// ---- detail model

bool TqxBillActionForm::WriteDetailText(int ARow, const std::string& AColumnName, const std::string& AField,
                                        const QVariant& AValue) {
    // Stays false after a refusal, an abort or an error caught by RunGuarded. The line's open edit
    // is then cancelled below, so no half-written line stays behind.
    bool ok = false;
    RunGuarded([&] {
        // The edited cell may be on another line than the table's current one, and the steps below
        // work on the current line.
        cdsBillDetail.MoveTo(ARow);
        const std::string text = AValue.toString().trimmed().toStdString();
        const TqxTypedCellUse use = TypedCellUse(AColumnName);
        // Text in a goods column is not stored as it stands: it starts a goods selection, which
        // fills the line.
        if (use == TqxTypedCellUse::Goods) {
            if (SelectGoods(1, text)) GoodsFilledInGrid(1, GetGridColumnByName(AColumnName));
        } else if (use == TqxTypedCellUse::Discount) {
            // A blank cell stores Null, not a discount of zero.
            if (!SetDetailDiscount(text.empty() ? Variant::Null() : Variant(StrToFloat(text)))) return;
        } else {
            TqxTypedCell cell{AColumnName, AField, text};
            // A whole-number value marks an id picked from a list; typed text arrives as a string.
            cell.ChosenId = AValue.typeId() == QMetaType::LongLong || AValue.typeId() == QMetaType::Int;
            if (use == TqxTypedCellUse::Account && GetBillConfig())
                cell.Accounts = BillAccounts(GetBillConfig()->DetailAccountCodes);
            cell.Config = GetBillConfig();
            cell.GoodsName = LineGoodsName();
            if (const int c = GetGridColumnByName(AColumnName); c >= 0) cell.Caption = DetailColumnCaption(c);
            if (!StoreTypedCell(cdsBillDetail, cell)) return;
        }
        ok = true;
    });
    if (cdsBillDetail.InEdit() && !ok) cdsBillDetail.Cancel();
    return ok;
}

// ---- form

TqxBillActionForm::TqxBillActionForm(TqxActionHandler* owner, QWidget* parent)
    : TqxActionForm(owner, parent), editor_(cdsBill, cdsBillDetail, dynamic_cast<TqxBillActionHandler*>(owner)) {
    CreateActions();
    auto* main = new QVBoxLayout(ClientArea());
    CreateTitleRow(*main);
    CreateHeader(*main);
    main->addWidget(CreateDetailGrid(), 1);
    CreateFooter(*main);
    BindEditor();
}

void TqxBillActionForm::CreateActions() {
    // The handler's own commands run while the window has a handler.
    auto H = [this](auto fn) {
        return [this, fn] {
            if (TqxBillActionHandler* h = GetBillAction()) fn(h);
        };
    };
    using F = TqxBillActionForm;
    using B = TqxBillActionHandler;
    // Pairs each command's name with the window's member for its action and the code to run.
    // Names, captions, keys and images come from BillCommands, and the loop below joins the two.
    const std::map<std::string, std::pair<QAction* F::*, std::function<void()>>> runs = {
        {"actNewBill", {&F::actNewBill, [this] { actNewBillExecute(); }}},
        {"actPrevBill", {&F::actPrevBill, [this] { Wait([this] { GetBillAction()->PrevBill(); }); }}},
        {"actNextBill", {&F::actNextBill, [this] { Wait([this] { GetBillAction()->NextBill(); }); }}},
        {"actSave", {&F::actSave, [this] { actSaveExecute(); }}},
        {"actAudit", {&F::actAudit, [this] { actAuditExecute(); }}},
        {"actDiscard", {&F::actDiscard, [this] { actDiscardExecute(); }}},
        {"actRedWord", {&F::actRedWord, [this] { actRedWordExecute(); }}},
        {"actPrint", {&F::actPrint, [this] { actPrintExecute(); }}},
        {"actPreview", {&F::actPreview, H([](B* h) { h->PrintPreview(); })}},
        {"actDesign", {&F::actDesign, H([](B* h) { h->SelectPrintStyle(); })}},
        {"actPrintHistory", {&F::actPrintHistory, H([](B* h) { h->ShowPrintHistory(); })}},
        {"actRefresh", {&F::actRefresh, [this] { actRefreshExecute(); }}},
        {"actNewRecord", {&F::actNewRecord, [this] { actNewRecordExecute(); }}},
        {"actDeleteRecord", {&F::actDeleteRecord, [this] { actDeleteRecordExecute(); }}},
        {"actCredenceView", {&F::actCredenceView, H([](B* h) { h->CredenceView(); })}},
        {"actRefBill", {&F::actRefBill, H([this](B* h) {
             // The header is shown again only when RefBill reports success.
             if (h->RefBill(GetBillConfig()->RefBillTypeCode)) {
                 ShowHeader();
                 AfterRefBill();
             }
         })}},
        {"actRefPriceBill",
         {&F::actRefPriceBill, H([this](B* h) { h->RefBill(GetBillConfig()->RefPriceBillTypeCode); })}},
        {"actSequenceView", {&F::actSequenceView, H([this](B* h) {
             // The line the grid's cursor is on.
             MoveDetailToGridRow();
             // A line without goods and goods without serial management are refused alike. p is
             // known to be set after the test, since a null p gives a null g.
             TqxBillSequenceProcessor* p = h->GetSequenceProcessor();
             TqxGoodsBaseInfo* g = p ? p->LineGoods() : nullptr;
             if (!g || !g->SequenceManage) throw Exception("非序列号管理商品不能查看序列号!");
             p->Execute();
         })}},
        {"actSequenceFastInput", {&F::actSequenceFastInput, [this] { actSequenceFastInputExecute(); }}},
        {"actExportBill", {&F::actExportBill, H([](B* h) { h->ExportBill(); })}},
        {"actImportBill", {&F::actImportBill, H([this](B* h) {
             h->ImportBill();
             AfterFillBillData();
             if (HeaderDiscountGoesToLines(cdsBill)) ApplyBillDiscRate();
         })}},
        {"actImportExternal", {&F::actImportExternal, [] {}}},
        {"actShowAssignDetail", {&F::actShowAssignDetail, H([this](B* h) {
             const TqxParams p = AssignDetailParams(h->BillId, h->BillCode, cdsBill, Today());
             ActionController().ExecuteWithParams("单据结算明细查询", p);
         })}},
        {"actRefreshCostPrice", {&F::actRefreshCostPrice, H([](B* h) { h->RefreshGoodsCostPrice(true); })}},
        {"actGoToBill", {&F::actGoToBill, [this] { actGoToBillExecute(); }}},
        {"ActAutoAssignOtherFee", {&F::ActAutoAssignOtherFee, [this] { ActAutoAssignOtherFeeExecute(); }}},
        {"actAttachment", {&F::actAttachment, H([](B* h) { h->AttachFile(); })}},
        {"actHistoryPrice", {&F::actHistoryPrice, H([](B* h) { h->ShowHistoryPrice(); })}},
    };
    for (const TqxBillCommand& c : BillCommands()) {
        // at() throws for a name that the map lacks, so a command added to BillCommands needs an
        // entry above or the window cannot be built.
        const auto& [member, run] = runs.at(c.Name);
        this->*member = NewAction(c.Name, c.Caption, run, *c.Key ? QKeySequence(c.Key) : QKeySequence(), c.Image);
    }
    actImportExternal->setVisible(false);
    // Between the lines and the header by keys (the grid keeps Tab for its cells).
    actGotoHeader = NewAction("actGotoHeader", "到表头", [this] { entryKeys_.GotoHeader(); }, QKeySequence("Ctrl+Up"), -1);
    actGotoDetail = NewAction("actGotoDetail", "回到明细", [this] { entryKeys_.GotoDetail(); }, QKeySequence("Ctrl+Down"), -1);
}

void TqxBillActionForm::CreateTitleRow(QVBoxLayout& main) {
    auto* top = new QHBoxLayout;
    BillTypeItem = new QLabel(QString::fromUtf8("单据类别"), ClientArea());
    BillTypeItem->setObjectName("BillTypeItem");
    BillTypeItem->setStyleSheet("font-family: '宋体'; font-size: 24px;");
    lbAuditStatus = new QLabel(ClientArea());
    lbAuditStatus->setObjectName("lbAuditStatus");
    lcBillPrintCount = new QLabel("0", ClientArea());
    lcBillPrintCount->setObjectName("lcBillPrintCount");
    top->addWidget(BillTypeItem);
    top->addWidget(lbAuditStatus);
    top->addStretch();
    top->addWidget(lcBillPrintCount);
    main.addLayout(top);

}

void TqxBillActionForm::CreateHeader(QVBoxLayout& main) {
    lcBill = new QWidget(ClientArea());
    lcBill->setObjectName("lcBill");
    // The header takes the window's width (its items go to fewer a row), never widens the window.
    lcBill->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    // AddHeaderItem casts this layout to QGridLayout without a test, so lcBill must keep a grid
    // layout.
    new QGridLayout(lcBill);
    main.addWidget(lcBill);
    for (const TqxHeaderEditor& h : BillHeaderEditors()) {
        QLineEdit* e = AddHeaderEditor(h.Name, h.Field, h.Caption, h.ReadOnly);
        if (*h.Hint) e->setToolTip(QString::fromUtf8(h.Hint));
        // The account shows once a bill names one; the payment box and the fee buttons follow their amounts.
        if (std::string(h.Field) == "ACCOUNT_ID") {
            // items_.back() is the caption that AddHeaderEditor has just added, so editor and
            // caption are hidden together.
            e->setVisible(false);
            items_.back()->setVisible(false);
        } else if (std::string(h.Field) == "CURMONEY") {
            CreatePaymentItem();
        } else if (std::string(h.Field) == "TOTALMONEY1") {
            CreateOtherFeeButtons();
        }
    }
    CreateHeaderItems();

}

QTableView* TqxBillActionForm::CreateDetailGrid() {
    auto* view = new TqxBillGridView(ClientArea());
    view->setObjectName("BillDetailGrid");
    // Tab goes where the clerk types: past the stock and a cost the bill works out itself.
    view->TabStop = [this](const QModelIndex& cell) {
        const bool editable = (cell.flags() & Qt::ItemIsEnabled) && (cell.flags() & Qt::ItemIsEditable);
        // TabStopsOn goes by the names of the form's own columns. With a plugin's model in the
        // view, the cell's editable flag alone decides.
        if (!OwnsDetailModel()) return editable;
        const TqxBillConfiguration* c = GetBillConfig();
        return TabStopsOn(DetailColumnName(cell.column()), editable, c && c->Traits().ClerkEntersCost());
    };
    ui::KeepGridKeysInCells(view);
    std::vector<TqxBillDetailColumn> columns;
    for (const auto& c : BillFormColumns()) {
        // The stock figure is the line's storehouse's, never typed.
        columns.push_back({c.Field, c.Caption, c.Name, c.Tag, c.Name == "cvBillDetailStockQty", SummedField(c.Field)});
    }
    // The view is the model's parent and so deletes it. Columns are made in the order of
    // BillFormColumns, so a column number means the same in both.
    auto* model = new TqxBillDetailModel(cdsBillDetail, std::move(columns), view);
    // The handler is asked for at each call and not captured, because the grid is built before
    // SetActionObject runs and the handler may be replaced later.
    model->Goods = [this]() -> IqxBillGoods* {
        TqxBillActionHandler* h = GetBillAction();
        return h ? h->QueryInterface<IqxBillGoods>() : nullptr;
    };
    model->HeaderCaption = [this](int c) { return DetailColumnCaption(c); };
    model->HeaderHint = [this](int c) { return DetailColumnHint(c); };
    model->HeaderTag = [this](int c) { return ColumnTag(c); };
    model->CellData = [this](int r, int c, int role) { return DetailCellData(r, c, role); };
    model->CellFlags = [this](int r, int c, Qt::ItemFlags f) { return DetailCellFlags(r, c, f); };
    model->CellSetData = [this](int r, int c, const QVariant& v, bool& ok) { return DetailCellSetData(r, c, v, ok); };
    // A typed cell takes this way into the table: the column number gives the column's name and
    // field, and WriteDetailText decides what the text means.
    model->WriteCell = [this](int r, int c, const QVariant& v) {
        const auto& col = BillFormColumns().at(static_cast<size_t>(c));
        return WriteDetailText(r, col.Name, col.Field, v);
    };
    model->StyleSource = [this]() -> const std::vector<std::pair<std::string, std::string>>* {
        TqxBillActionHandler* h = GetBillAction();
        return h ? &h->ColumnStyles : nullptr;
    };
    model->Writable = [this] { return cdsBillDetail.Active() && !cdsBillDetail.ReadOnly(); };
    view->setModel(model);
    CloseEditorBeforeReset(view, model);
    // Kept to tell the form's own model from a plugin's: OwnsDetailModel compares the view's model
    // with this pointer.
    baseDetailModel_ = model;
    // The footer follows the lines as they are typed.
    connect(model, &QAbstractItemModel::modelReset, this, [this] { ShowDetailFooter(); });
    connect(model, &QAbstractItemModel::dataChanged, this, [this] { ShowDetailFooter(); });
    view->horizontalHeader()->setStretchLastSection(true);
    // A 13-digit barcode shows whole until the user lays the grid out (a layout he
    // made is the column controller's).
    if (const int barcode = FormColumnNamed("cvBillDetailBARCODE"); barcode >= 0)
        view->setColumnWidth(barcode, std::max(view->columnWidth(barcode),
                                               view->fontMetrics().horizontalAdvance(QStringLiteral("6901234567890")) + 16));
    // RunGuarded keeps an exception from passing out through Qt's signal delivery, which does not
    // support it. The same holds for the move handler below.
    connect(view->horizontalHeader(), &QHeaderView::sectionResized, this,
            [this](int c, int, int) { RunGuarded([this, c] { cvBillDetailColumnSizeChanged(c); }); });
    connect(view->horizontalHeader(), &QHeaderView::sectionMoved, this,
            [this] { RunGuarded([this] { cvBillDetailColumnPosChanged(); }); });
    return view;
}

void TqxBillActionForm::CreateFooter(QVBoxLayout& main) {
    lbDetailFooter_ = new QLabel(ClientArea());
    lbDetailFooter_->setObjectName("lbDetailFooter");
    auto* footerRow = new QHBoxLayout;
    footerRow->addWidget(lbDetailFooter_, 1);
    // How lines are added and removed.
    auto* hint = new QLabel(QString::fromUtf8("最后一行按↓或Ins键增加明细，Ctrl+Del删除明细，Ctrl+↑到表头，Ctrl+↓回到明细"),
                            ClientArea());
    hint->setObjectName("lbDetailHint");
    hint->setStyleSheet("color: gray;");
    footerRow->addWidget(hint);
    main.addLayout(footerRow);
    AttachmentGroup = new QGroupBox(QString::fromUtf8("附件"), ClientArea());
    AttachmentGroup->setObjectName("AttachmentGroup");
    new QVBoxLayout(AttachmentGroup);
    main.addWidget(AttachmentGroup);
}

// The tables are members of this window while the handler has been bound to them, so the binding
// is undone before they go. The focus watch and the line handler are dropped first, so neither
// calls into a window being destroyed.
TqxBillActionForm::~TqxBillActionForm() {
    disconnect(focusWatch_);
    cdsBillDetail.OnFieldChange = nullptr;
    UnbindBillTables(GetBillAction(), BillTables());
}

// One list serves binding and unbinding, so a table added here takes part in both.
TqxBillTables TqxBillActionForm::BillTables() {
    return {&cdsBill, &cdsBillDetail, &cdsBillExtra, &cdsBillBatch, &cdsBillPayment, &cdsSequenceDetail};
}

QLabel* TqxBillActionForm::AddHeaderItem(const char* name, const char* caption, QWidget* e) {
    auto* grid = static_cast<QGridLayout*>(lcBill->layout());
    // The number of items before this one gives its place: with five already there, n = 5 goes to
    // row 1, the caption to column 2 and the editor to column 3. Items therefore appear in the
    // order they are added.
    const int n = static_cast<int>(items_.size());
    auto* label = new TqxLayoutCaption(QString::fromUtf8(caption), lcBill, nullptr);
    label->setObjectName(QString::fromUtf8(name) + "Item");
    e->setObjectName(name);
    // FindLayoutItemOf, FitHeaderText and PublishCaptions follow this link between a caption and
    // its control.
    label->setBuddy(e);
    // Four items a row.
    grid->addWidget(label, n / 4, (n % 4) * 2);
    grid->addWidget(e, n / 4, (n % 4) * 2 + 1);
    items_.push_back(label);
    return label;
}

// The handler below captures field as a bare pointer, so its text must outlive the editor, as a
// string literal does.
QLineEdit* TqxBillActionForm::AddHeaderEditor(const char* name, const char* field, const char* caption, bool readOnly) {
    QLineEdit* e = CreateHeaderEditor(name, field);
    e->setReadOnly(readOnly);
    e->setFixedWidth(160);
    AddHeaderItem(name, caption, e);
    editors_.push_back({field, e});
    // The bill export writes the field under the item's caption.
    e->setProperty(TqxBillDataExchange::kFieldProperty, QString::fromUtf8(field));
    // The first keystroke opens the edit of the bill; the value itself is written when editing is
    // finished.
    if (!readOnly) connect(e, &QLineEdit::textEdited, this, [this] { HeaderTyped(); });
    // Lookup editors write the chosen id themselves.
    if (!readOnly && !dynamic_cast<TkzBaseInfoEdit*>(e))
        connect(e, &QLineEdit::editingFinished, this, [this, e, field] {
            // editingFinished can also come from a loss of focus while ShowHeader fills the
            // editors; nothing was typed then.
            if (showing_) return;
            const QString text = FitHeaderText(e, field);
            // The text is cut to the field's size before it is written, and an emptied editor
            // stores Null.
            WriteHeader(field, text.isEmpty() ? Variant::Null() : Variant(text.toStdString()));
        });
    return e;
}

// Null when no handler is set or the handler is of another kind; the two getters below then give
// null as well.
TqxBillActionHandler* TqxBillActionForm::GetBillAction() const {
    return dynamic_cast<TqxBillActionHandler*>(const_cast<TqxBillActionForm*>(this)->TqxActionForm::GetActionObject());
}
TqxBillDataObject* TqxBillActionForm::GetBillDataObject() const {
    TqxBillActionHandler* h = GetBillAction();
    return h ? h->GetBillDataObject() : nullptr;
}
TqxBillConfiguration* TqxBillActionForm::GetBillConfig() const {
    TqxBillActionHandler* h = GetBillAction();
    return h ? h->GetBillConfig() : nullptr;
}

// Tables are bound once. bound_ is set only when the handler had a data object, so a handler
// without one leaves the binding to a later call.
void TqxBillActionForm::SetActionObject(TqxActionHandler* handler) {
    TqxActionForm::SetActionObject(handler);
    editor_.SetHandler(GetBillAction());
    if (auto* h = dynamic_cast<TqxBillActionHandler*>(handler); h && !bound_) BindBillDataObject(h);
}

void TqxBillActionForm::BindBillDataObject(TqxBillActionHandler* h) {
    TqxBillDataObject* o = h->GetBillDataObject();
    if (!o) return;
    bound_ = true;
    BindBillTables(*o, *h, BillTables(), &Framework().GetBillSupportInterface());
    BillTypeItem->setText(Q(h->GetActionName()));
    BindPaymentBox(h->GetBillConfig());
    BindHeaderItems();
    ApplyAccountLayout();
}

void TqxBillActionForm::FormCreate() {
    TqxActionForm::FormCreate();
    InitDetailColumns();
    InitDetailEditors();
}

void TqxBillActionForm::AfterFormCreate() {}

// A tag set on this window goes before the one in BillFormColumns. A column out of range gives 0.
int TqxBillActionForm::ColumnTag(int AColumn) const {
    if (AColumn >= 0 && AColumn < static_cast<int>(columnTags_.size())) return columnTags_[static_cast<size_t>(AColumn)];
    const auto& c = BillFormColumns();
    return AColumn >= 0 && AColumn < static_cast<int>(c.size()) ? c[static_cast<size_t>(AColumn)].Tag : 0;
}

void TqxBillActionForm::SetColumnTag(int AColumn, int ATag) {
    const auto& c = BillFormColumns();
    if (AColumn < 0 || AColumn >= static_cast<int>(c.size())) return;
    // The first change copies the tags of all columns, so those not changed keep theirs: with 30
    // columns and an empty list, 30 entries are there before the one is written.
    if (columnTags_.size() != c.size())
        for (size_t i = columnTags_.size(); i < c.size(); ++i) columnTags_.push_back(c[i].Tag);
    columnTags_[static_cast<size_t>(AColumn)] = ATag;
}

void TqxBillActionForm::InitDetailColumns() {
    auto* view = GetBillGrid();
    const TqxDetailColumnInput in =
        DetailColumnInputOf(GetBillConfig(), AppVersion().GetSeriesType(), ClientConfig().DisplayStock);
    const auto& cols = BillFormColumns();
    for (size_t i = 0; i < cols.size(); ++i) {
        const TqxColumnOffer offer = DetailColumnOffer(cols[i], in);
        // Tag 1 stands for a hidden column: one that is not offered gets 1 in place of its own
        // tag, and an offered one tagged 1 is hidden as well.
        SetColumnTag(static_cast<int>(i), offer.Shown ? offer.Tag : 1);
        view->setColumnHidden(static_cast<int>(i), !offer.Shown || offer.Tag == 1);
    }
    // These two come after the loop, which sets the tag and visibility of every column and would
    // undo what they change.
    InitFactoryColumn();
    ApplyAccountLayout();
}

void TqxBillActionForm::InitForm() {
    // Every header caption edits through "修改标题".
    for (QLabel* item : items_)
        if (auto* c = dynamic_cast<TqxLayoutCaption*>(item)) c->click_ = [this, item] { EditLayoutItemCaption(item); };
    editor_.Closing = false;
    TqxActionForm::InitForm();
    if (TqxBillActionHandler* h = GetBillAction()) {
        if (auto* exchange = dynamic_cast<TqxBillDataExchange*>(h->GetBillExport())) InitExportHeaderControls(exchange);
    }
    // Captions saved by the user replace those the window was built with. It runs at each
    // InitForm, not just at the first.
    LoadLayout();
    // Back in front (its tab chosen again): the partner's balances as they are now,
    // other bills may have moved them meanwhile.
    if (cdsBill.Active() && !cdsBill.IsEmpty() && !cdsBill.IsNull("PARTNER_ID"))
        RunGuarded([this] { ShowAccountInfo(cdsBill.Value("PARTNER_ID").AsInt64Def(0)); });
}

TqxBillCommandState TqxBillActionForm::CommandState() {
    return editor_.CommandState(CanModifyBill(), entryKeys_.KeyField());
}

void TqxBillActionForm::UpdateActions() {
    // Without a handler there is no state to judge by, and the commands stay as they are.
    if (!GetBillAction()) return;
    // Rules come as pairs of command name and state. A name for which FindAction yields no QAction
    // is passed over.
    const auto rules = BillCommandRules(CommandState());
    for (auto& [name, on] : rules)
        if (auto* a = qobject_cast<QAction*>(FindAction(name))) a->setEnabled(on);
    UpdateBatchColumnStates();
    // The bill date is typed only by users who may enter back-dated bills.
    if (auto* e = qobject_cast<QLineEdit*>(GetFormControl("edBillDate")))
        e->setReadOnly(!UserPermit().GetCanResupplyBill());
}

bool TqxBillActionForm::CanModifyBill() { return editor_.CanModify(); }

// ---- layout

std::string TqxBillActionForm::GetLayoutFileName() {
    const std::string folder = ConfigFolder() + "LayoutConfig/";
    // Creates the folder if it is missing, so SaveLayout can write at once. The file's name
    // follows the action's name, so kinds of bill with different names keep separate captions.
    QDir().mkpath(Q(folder));
    return folder + LayoutFileName(GetActionObject() ? GetActionObject()->GetActionName() : std::string("Bill"));
}

QLabel* TqxBillActionForm::FindLayoutItemOf(QWidget* control) {
    // Throws when there is no match and does not return null, so callers may use the result
    // untested. A null control ends in the exception too, with an empty name.
    for (QLabel* item : items_)
        if (control && item->buddy() == control) return item;
    throw Exception(FormatF("找不到控件%s对应的LayoutItem！",
                            {Variant(control ? control->objectName().toStdString() : std::string())}));
}

void TqxBillActionForm::SaveLayout() {
    QSettings ini(Q(GetLayoutFileName()), QSettings::IniFormat);
    // Twenty captions are stored as 21. LoadLayout compares the result of GetLayoutItemCount with
    // the plain number of captions, so this extra one and that reader have to be changed together.
    ini.setValue("lcBill/ItemCount", static_cast<int>(items_.size()) + 1);
    for (QLabel* item : items_) ini.setValue("Captions/" + item->objectName(), item->text());
    ini.sync();
}

void TqxBillActionForm::LoadLayout() {
    const std::string file = GetLayoutFileName();
    // Without a saved file the captions stay as built.
    if (!QFileInfo::exists(Q(file))) return;
    // A layout written for another set of items is not applied.
    if (GetLayoutItemCount(file) != static_cast<int>(items_.size())) return;
    QSettings ini(Q(file), QSettings::IniFormat);
    for (QLabel* item : items_) {
        const QVariant v = ini.value("Captions/" + item->objectName());
        if (v.isValid()) item->setText(v.toString());
    }
}

void TqxBillActionForm::EditLayoutItemCaption(QLabel* item) {
    TfmCaptionModifyer dialog(item->text(), this);
    // Cancelling leaves the caption, the file and the configuration untouched.
    if (RunModal(dialog) != QDialog::Accepted) return;
    item->setText(dialog.edCaption->text());
    SaveLayout();
    PublishCaptions();
}

// Carries the captions on the screen into the configuration: header items under their control's
// object name, line columns under their field name. Blank captions are passed over, so the
// configuration keeps its earlier text for them.
void TqxBillActionForm::PublishCaptions() {
    TqxBillConfiguration* c = GetBillConfig();
    if (!c) return;
    for (QLabel* item : items_) {
        QWidget* buddy = item->buddy();
        const std::string s = ItemCaption(item->text().toStdString());
        if (buddy && !s.empty()) c->SetCaption(buddy->objectName().toStdString(), s);
    }
    QTableView* view = GetDetailView();
    if (!view || !view->model()) return;
    for (const data::FieldDef& f : cdsBillDetail.Fields()) {
        const int col = GetGridColumn(f.name);
        // GetGridColumn counts in the form's columns while a plugin's model may have fewer, hence
        // the upper limit as well as the test for -1.
        if (col < 0 || col >= view->model()->columnCount()) continue;
        const QString s = view->model()->headerData(col, Qt::Horizontal, Qt::DisplayRole).toString();
        if (!s.isEmpty()) c->SetCaption(f.name, s.toStdString());
    }
}

// ---- toolbar

void TqxBillActionForm::InitToolBar() {
    // The order of these calls is the order in which the groups join the tool bar.
    InitNavigateButtons();
    InitBillButtons();
    InitRefBillButtons();
    InitPrintButtons();
    InitExchangeButtons();
    TqxBillActionHandler* h = GetBillAction();
    if (h && h->GetSequenceSupported() && GetBillConfig()->IsGoodsBill &&
        Framework().Modules().ModuleLoaded(mtSequence))
        InitSequenceButtons();
    InitCustomButtons();
    AddButton(actGridColumnCustomize, true);
    AddButton(actAttachment, true);
    AddButton(actExit, true);
}

void TqxBillActionForm::InitNavigateButtons() { AddButtons({actNewBill, actPrevBill, actNextBill}, false); }
void TqxBillActionForm::InitBillButtons() {
    AddButton(actSave, true);
    AddButtons({actAudit, actRedWord, actDiscard, actCredenceView}, false);
}
void TqxBillActionForm::InitRefBillButtons() { AddSubItem("调单", {actRefPriceBill, actRefBill}, false); }
void TqxBillActionForm::InitPrintButtons() {
    AddDropDownButton(actPrint, {actPrint, actPreview, actDesign, actQuickExport, actPrintHistory}, true);
}
void TqxBillActionForm::InitExchangeButtons() {
    if (GetBillConfig() && GetBillConfig()->IsGoodsBill) AddSubItem("导入导出", {actExportBill, actImportBill}, false);
}
void TqxBillActionForm::InitSequenceButtons() {
    AddDropDownButton(actSequenceView, {actSequenceView, actSequenceFastInput}, true);
}

// ---- IqxBillForm

QTableView* TqxBillActionForm::GetExportGrid() { return GetBillGrid(); }
// Finds the grid by its object name, so the name set in CreateDetailGrid must stay the same. The
// destructor, exports and model checks do not keep a pointer of their own.
TqxBillGrid* TqxBillActionForm::GetBillGrid() { return findChild<QTableView*>("BillDetailGrid"); }
TqxBillGrid* TqxBillActionForm::GetDetailView() { return GetBillGrid(); }

TqxBillGridColumn TqxBillActionForm::GetGridColumn(const std::string& AFieldName) {
    return FormColumnOfField(AFieldName);
}
// Compares with the captions as shown, which an account bill's configuration can change. Case is
// ignored, the first match wins and -1 means none.
TqxBillGridColumn TqxBillActionForm::GetGridColumnByCaption(const std::string& ACaption) {
    const auto& c = BillFormColumns();
    for (size_t i = 0; i < c.size(); ++i)
        if (Q(DetailColumnCaption(static_cast<int>(i))).compare(Q(ACaption), Qt::CaseInsensitive) == 0)
            return static_cast<int>(i);
    return -1;
}

std::string TqxBillActionForm::DetailColumnCaption(int AColumn) const {
    // at() throws for a number outside the form's columns. The configuration's captions are used
    // for account bills only; other bills get the column's caption without it.
    const TqxBillFormColumn& col = BillFormColumns().at(static_cast<size_t>(AColumn));
    return FormColumnCaption(col, IsAccountBill() ? GetBillConfig() : nullptr);
}
TqxBillGridColumn TqxBillActionForm::GetGridColumnByName(const std::string& AName) { return FormColumnNamed(AName); }
// Null once a plugin's model is in the view, so work meant for the form's own columns is skipped.
TqxBillDetailModel* TqxBillActionForm::DetailModel() const {
    return OwnsDetailModel() ? const_cast<TqxBillDetailModel*>(static_cast<const TqxBillDetailModel*>(baseDetailModel_))
                             : nullptr;
}

TqxBillDetailModel* TqxBillActionForm::UsePluginDetailModel(std::vector<TqxBillDetailColumn> AColumns) {
    QTableView* view = GetBillGrid();
    auto* model = new TqxBillDetailModel(cdsBillDetail, std::move(AColumns), view);
    model->Goods = [this]() -> IqxBillGoods* {
        TqxBillActionHandler* h = GetBillAction();
        return h ? h->QueryInterface<IqxBillGoods>() : nullptr;
    };
    // setModel does not delete the model it replaces, so the old one is deleted below, once the
    // view has let go of it.
    QAbstractItemModel* old = view->model();
    view->setModel(model);
    CloseEditorBeforeReset(view, model);
    // Cleared before the delete, so OwnsDetailModel turns false and does not compare with the
    // address of a deleted model.
    if (old == baseDetailModel_) baseDetailModel_ = nullptr;
    delete old;
    return model;
}

bool TqxBillActionForm::OwnsDetailModel() const {
    auto* view = findChild<QTableView*>("BillDetailGrid");
    return view && view->model() == baseDetailModel_;
}

bool TqxBillActionForm::IsFieldVisible(const std::string& AFieldName) {
    // A field without a column counts as not visible.
    const int c = GetGridColumn(AFieldName);
    return c >= 0 && !GetBillGrid()->isColumnHidden(c);
}
QWidget* TqxBillActionForm::GetAttachmentGroup() { return AttachmentGroup; }

void TqxBillActionForm::BillStatusChanged() {
    TqxBillActionHandler* h = GetBillAction();
    // Without a handler the window shows the state of a normal bill.
    const TqxBillStatus s = h ? h->GetBillStatus() : bsNormal;
    const TqxBillStatusDisplay& d = BillStatusDisplay(s);
    lbAuditStatus->setText(QString::fromUtf8(d.Text));
    QPalette p = lbAuditStatus->palette();
    p.setColor(QPalette::WindowText, d.Color);
    lbAuditStatus->setPalette(p);
    lbAuditStatus->setProperty("imageIndex", d.Image);
    // Switches typing for the whole grid; single cells can still be refused by their flags.
    const bool cells = LinesTakeTyping(h, cdsBillDetail);
    GetBillGrid()->setEditTriggers(cells ? QAbstractItemView::AllEditTriggers : QAbstractItemView::NoEditTriggers);
    AttachmentGroup->setEnabled(s != bsDiscarded);
    // A discarded bill leaves an empty form: no partner, no balances.
    if (!cdsBill.Active() || cdsBill.IsEmpty()) HideAccountInfo();
    ShowHeader();
    UpdateDetailInfo();
}

void TqxBillActionForm::ApplyDetailStyles() {
    TqxBillDetailModel* m = DetailModel();
    if (!m) return;
    // The quantity of serial bills takes the calculator too.
    if (TqxBillActionHandler* h = GetBillAction(); h && h->GetSequenceSupported())
        if (const int q = m->ColumnByName("cvBillDetailQTY"); q >= 0 && m->ColumnStyle(q).empty())
            m->SetColumnStyle(q, "Calc");
    // Styled figures get their editors; hidden ones none.
    QTableView* grid = GetBillGrid();
    for (int c = 0; c < m->columnCount(); ++c) {
        const std::string& style = m->ColumnStyle(c);
        auto* own = dynamic_cast<TqxBillStyleDelegate*>(grid->itemDelegateForColumn(c));
        // Only delegates of this class are removed or replaced here. A delegate that other code
        // has put on a column stays, even when the column has a style.
        if (style.empty() || m->MasksColumn(c)) {
            if (own) grid->setItemDelegateForColumn(c, nullptr);
        } else if (!grid->itemDelegateForColumn(c) || (own && own->Style() != style)) {
            grid->setItemDelegateForColumn(c, new TqxBillStyleDelegate(style, grid));
        }
    }
}

// To be called after code has changed the lines. With a plugin's model in the view, styles and
// reload are skipped and the footer alone is refreshed.
void TqxBillActionForm::UpdateDetailInfo() {
    ApplyDetailStyles();
    if (TqxBillDetailModel* m = DetailModel()) m->Reload();
    ShowDetailFooter();
}

void TqxBillActionForm::ShowDetailFooter() {
    // The grid is built before the footer, so a signal from its model can arrive while there is no
    // label yet.
    if (!lbDetailFooter_) return;
    // The header's 成交金额 follows the lines where it is theirs.
    if (!showing_ && editor_.HeaderTotalFollowsLines()) ShowHeader();
    lbDetailFooter_->setText(Q(FormatCurr("共计 ￥,0.00;￥-,0.00 ", editor_.LinesMoney()) + "  共计" +
                               std::to_string(CountedLines(cdsBillDetail, entryKeys_.KeyField())) + "条明细"));
}

void TqxBillActionForm::AfterNewBill() {
    ShowHeader();
    AfterHeaderFilled();
    // A new bill is keyed from the header's first field, whoever made it.
    if (QWidget* w = isVisible() ? GetFocusControl() : nullptr) w->setFocus(Qt::OtherFocusReason);
}

void TqxBillActionForm::BeforeSave() { editor_.SnapshotPartnerFinance(cdsBillExtra); }

void TqxBillActionForm::InitExportHeaderControls(TqxBillDataExchange* AExchange) {
    // The file's header captions are the configuration's.
    PublishCaptions();
    // A control without a configured caption is not registered. PublishCaptions has to run first,
    // since the captions are read back from the configuration.
    auto add = [&](QWidget* e) {
        if (const std::string caption = ConfiguredCaption(e); !caption.empty()) AExchange->AddHeader(caption, e);
    };
    for (const std::string& n : ExportedHeaderItems())
        if (QWidget* e = GetFormControl(n)) add(e);
    // The bill module's bills carry every header field in the file (partner, storehouse, remarks ...).
    for (auto& b : editors_)
        if (ExportsHeaderField(GetBillConfig(), b.Field)) add(b.Editor);
}

std::string TqxBillActionForm::ConfiguredCaption(QWidget* AControl, const std::string& ADefault) const {
    TqxBillConfiguration* c = GetBillConfig();
    return c && AControl ? c->Caption(AControl->objectName().toStdString(), ADefault) : ADefault;
}

void TqxBillActionForm::SetHeaderCaption(QWidget* AControl, const std::string& ACaption) {
    // FindLayoutItemOf throws for a control that is no header item, so the configuration below is
    // then left unchanged.
    FindLayoutItemOf(AControl)->setText(QString::fromStdString(ACaption));
    if (TqxBillConfiguration* c = GetBillConfig()) c->SetCaption(AControl->objectName().toStdString(), ACaption);
}

// ---- header

void TqxBillActionForm::ShowHeader() {
    // Holds back HeaderTyped and the editingFinished handlers during the refill. It is cleared at
    // the end, so an early return added in between would have to clear it too.
    showing_ = true;
    const bool has = cdsBill.Active() && !cdsBill.IsEmpty();
    for (auto& e : editors_) {
        const int f = cdsBill.FindField(e.Field);
        const bool field = has && f >= 0;
        const Variant v = field ? cdsBill.Value(e.Field) : Variant();
        // An editor whose field the bill lacks is emptied and disabled. Without a bill this holds
        // for all of them.
        e.Editor->setEnabled(field && !cdsBill.ReadOnly());
        // A longer text is cut when it is taken, with a word (FitHeaderText).
        if (const int most = HeaderTextLength(f >= 0 ? &cdsBill.Fields()[static_cast<size_t>(f)] : nullptr);
            most > 0 && !dynamic_cast<TkzBaseInfoEdit*>(e.Editor))
            e.Editor->setMaxLength(most);
        // Lookup editors take the stored value itself; the others get the text that
        // HeaderValueText makes of it with the client's money format.
        if (auto* k = dynamic_cast<TkzBaseInfoEdit*>(e.Editor))
            k->SetEditValue(v);
        else
            e.Editor->setText(Q(HeaderValueText(e.Field, v, ClientConfig().MoneyFormat)));
        // A remark can be wider than its editor, so the tip shows it whole.
        if (e.Field == "REMARK" || e.Field == "REMARK2") e.Editor->setToolTip(e.Editor->text());
    }
    ShowPayment();
    ShowHeaderItems();
    showing_ = false;
}

void TqxBillActionForm::HeaderTyped() {
    // An edit already open is left as it is, so only the first keystroke has an effect.
    if (showing_ || !cdsBill.Active() || cdsBill.IsEmpty() || cdsBill.ReadOnly() || cdsBill.InEdit()) return;
    RunGuarded([this] { cdsBill.Edit(); });
}

QString TqxBillActionForm::FitHeaderText(QLineEdit* e, const std::string& field) {
    const int f = cdsBill.Active() ? cdsBill.FindField(field) : -1;
    const data::FieldDef* def = f >= 0 ? &cdsBill.Fields()[static_cast<size_t>(f)] : nullptr;
    std::string text = e->text().toStdString();
    // Unknown fields, fields that are not strings and texts that fit go back as typed.
    // CutToFieldSize shortens text in place and reports whether it cut anything.
    if (!def || def->type != data::DataType::String || !CutToFieldSize(text, def->size)) return e->text();
    const QString cut = Q(text);
    // The editor gets the shortened text too, so the screen and the value to be written agree.
    e->setText(cut);
    QLabel* item = nullptr;
    for (QLabel* l : items_)
        if (l->buddy() == e) item = l;
    const std::string caption = item ? item->text().toStdString() : std::string("备注");
    TqxClientUtils::ShowTip(CutTextTip(caption, def->size));
    return cut;
}

void TqxBillActionForm::WriteHeader(const std::string& field, const Variant& v) {
    // Without an open, writable bill that has this field, the value is dropped without a message.
    if (!cdsBill.Active() || cdsBill.IsEmpty() || cdsBill.ReadOnly() || cdsBill.FindField(field) < 0) return;
    // Moving through a field changes nothing.
    if (field != "ACCOUNT_ID" && HoldsHeaderValue(cdsBill.Value(field), v)) return;
    RunGuarded([&] {
        // The account is typed by its name.
        Variant value = v;
        // Turns the typed name into an account, with the configuration's header account codes as
        // the range to look in. This is why the account skips the comparison above, which would
        // set a name against a stored id.
        if (field == "ACCOUNT_ID" && !v.IsEmptyOrNull())
            value = Variant(AccountOfText(GetBillConfig() ? GetBillConfig()->HeaderAccountCodes : std::string(), v.AsString()));
        editor_.SetHeaderValue(field, value);
    });
    // Runs after a refused value as well, so the editor falls back to what the table holds. After
    // an accepted one it shows fields that changed along with it.
    ShowHeader();
}

void TqxBillActionForm::actGridColumnCustomizeExecute() {
    TqxBillActionHandler* h = GetBillAction();
    TqxGridColumnController *lines = h ? h->GetGridColumnController() : nullptr, *lower = LowerGridColumns();
    // The dialog for two grids needs a controller for each; with only one the general dialog
    // opens.
    if (!lines || !lower) return TqxActionForm::actGridColumnCustomizeExecute();
    TfmDoubleGridCustomize dialog(*lines, *lower, this);
    RunModal(dialog);
}

void TqxBillActionForm::cvBillDetailColumnSizeChanged(int AColumn) {
    TqxBillActionHandler* h = GetBillAction();
    if (TqxGridColumnController* c = h ? h->GetGridColumnController() : nullptr) c->OnChangeSize(AColumn);
}

void TqxBillActionForm::cvBillDetailColumnPosChanged() {
    TqxBillActionHandler* h = GetBillAction();
    if (TqxGridColumnController* c = h ? h->GetGridColumnController() : nullptr) c->OnPosChanged();
}

void TqxBillActionForm::ValidateCurrentGoods() {
    data::DataTable& d = cdsBillDetail;
    // Posted first, so the validator sees a stored line, and once more below in case the validator
    // has left the line in edit.
    if (d.InEdit()) d.Post();
    TqxBillActionHandler* h = GetBillAction();
    if (auto* v = h ? h->QueryInterface<IqxBillValidator>() : nullptr)
        v->ValidateDetailGoods(d.Value("GOODS_ID").AsInt64Def(0));
    if (d.InEdit()) d.Post();
}

// ---- goods entry

void TqxBillActionForm::AddDetailGoods(const std::string& AGoodsIds, int ACount) {
    editor_.FillGoods(AGoodsIds, ACount);
}

// Takes the same way as text typed into a goods cell, which also passes 1 as the button.
void TqxBillActionForm::EnterGoods(const std::string& text) { SelectGoods(1, text); }

TqxGoodsBaseInfo* TqxBillActionForm::LineGoods() {
    TqxBillActionHandler* h = GetBillAction();
    auto* goods = h ? h->QueryInterface<IqxBillGoods>() : nullptr;
    const data::DataTable& d = cdsBillDetail;
    // A new line still in the insert buffer counts although the table has no row yet. A line
    // without a goods id gives null.
    const Variant id = d.Active() && (!d.IsEmpty() || d.InEdit()) ? d.Value("GOODS_ID") : Variant();
    return goods && !id.IsEmptyOrNull() ? goods->FindGoods(id.AsInt64Def(0)) : nullptr;
}

std::string TqxBillActionForm::LineGoodsName() {
    TqxGoodsBaseInfo* g = LineGoods();
    return g ? g->name : std::string();
}

// Fills the current line, or a free one, with goods picked in the selector. False means that
// nothing was to be asked, the bill is not in normal state or the user kept the old goods; a
// cancelled selector leaves by Abort instead.
bool TqxBillActionForm::SelectGoods(int AButton, const std::string& AText) {
    TqxBillActionHandler* h = GetBillAction();
    if (!h || h->GetBillStatus() != bsNormal) return false;
    data::DataTable& d = cdsBillDetail;
    const bool filled = d.Active() && !d.IsEmpty() && !d.IsNull("GOODS_ID");
    TqxGoodsBaseInfo* g = filled ? LineGoods() : nullptr;
    const TqxGoodsAsk ask = GoodsAsk(AButton, AText, filled, g ? g->code : std::string(), GetBillConfig()->LockUnit);
    if (!ask.Ask) return false;
    if (ask.Replaces) {
        const TqxReplaceChoice c = AskReplaceGoods(d.RecNo() + 1, g ? g->name : std::string(), AText);
        if (c == TqxReplaceChoice::Keep) return false;
        if (c == TqxReplaceChoice::NewLine) {
            // The line started for typing takes it, else a line of its own.
            if (d.InEdit()) d.Post();
            int empty = -1;
            for (int r = 0; r < d.RecordCount() && empty < 0; ++r)
                if (r != d.RecNo() && !TqxBillEditor::LineHasGoods(d, r)) empty = r;
            if (empty >= 0)
                d.MoveTo(empty);
            else
                AppendDetailRow();
        }
    }
    TqxGoodsSelector& s = GoodsSelector();
    h->GoodsSelecting = true;
    Finally(
        [&] {
            h->BeforeGoodsSelect();
            s.PresetText = ask.Preset;
            if (ask.AllUnits) s.OnlyBaseGoods = false;
            const bool ok = s.Execute();
            s.OnlyBaseGoods = true;
            // The exception skips what the caller does after a selection; for a typed cell,
            // WriteDetailText then cancels the line's open edit.
            if (!ok) Abort();
            int count = 0;
            const std::string marked = s.ResultAsDelimiterText(count, true);
            AddDetailGoods(ChosenGoods(marked, count, s.GetCurrentId()), count);
        },
        [&] {
            // Runs after an abort too, so a cancelled selection does not leave the handler marked
            // as selecting goods.
            s.CanMultiSelect = false;
            h->GoodsSelecting = false;
        });
    return d.Active() && !d.IsEmpty();
}

void TqxBillActionForm::GoodsFilledInGrid(int AButton, int AColumn) {
    data::DataTable& d = cdsBillDetail;
    if (!d.Active() || d.IsEmpty()) return;
    // The next line where the account set asks for one, else (after the button) the next cell.
    QTableView* view = GetBillGrid();
    if (ClientConfig().NewRowAfterFillGoods) {
        ExecuteAction(actNewRecord);
    } else if (AButton == 0) {
        // The row is kept within what the model shows. The cursor goes to the next visible column
        // and stays put if there is none: from column 2 with column 3 hidden, it goes to column 4.
        const int row = std::min(d.RecNo(), view->model()->rowCount() - 1);
        for (int c = AColumn + 1; c < view->model()->columnCount(); ++c)
            if (!view->isColumnHidden(c)) {
                // Back from the selector: the keys go on in the grid.
                view->setFocus(Qt::OtherFocusReason);
                view->setCurrentIndex(view->model()->index(row, c));
                break;
            }
    }
}

// ---- serial fast input

int64_t TqxBillActionForm::GetSequenceStoreHouseId() {
    TqxBillActionHandler* h = GetBillAction();
    return SequenceStorehouse(cdsBillDetail, h ? h->GetDestStorehouseId() : 0);
}

void TqxBillActionForm::SetPresetBatch(const TqxGoodsBatchItem* batch) {
    // The handler gets a copy, so the caller's item need not live on. Null clears an earlier
    // preset.
    if (TqxBillActionHandler* h = GetBillAction())
        h->PresetBatch = batch ? std::make_unique<TqxGoodsBatchItem>(*batch) : nullptr;
}

void TqxBillActionForm::AppendDetailRow() {
    // Stores what the present line holds before the table moves on to the new one.
    if (cdsBillDetail.InEdit()) cdsBillDetail.Post();
    cdsBillDetail.Append();
}

void TqxBillActionForm::AddSequenceCodeFast(data::DataTable& rows) {
    TqxBillActionHandler* h = GetBillAction();
    TqxBillSequenceProcessor* p = h ? h->GetSequenceProcessor() : nullptr;
    if (!p) return;
    p->AddSequenceCodeFast(rows);
}

void TqxBillActionForm::FocusNewGoodsRow() {
    AppendDetailRow();
    // Refreshes the grid before it takes the focus, so the new line is there for the keys.
    UpdateDetailInfo();
    GetBillGrid()->setFocus();
}

void TqxBillActionForm::actSequenceFastInputExecute() {
    TfmSequenceFastInput dialog(*this, this);
    dialog.StoreHouseId = GetSequenceStoreHouseId();
    RunModal(dialog);
    // The dialog may have added lines while it was open, so the grid is refreshed however it was
    // closed.
    UpdateDetailInfo();
}

// ---- commands

void TqxBillActionForm::Wait(const std::function<void()>& f) {
    // The closing steps run when f throws as well, and the exception goes on to the caller;
    // actSaveExecute relies on that to notice a refused save.
    BeginWait();
    Finally(f, [this] {
        EndWait();
        ShowHeader();
        UpdateDetailInfo();
    });
}

void TqxBillActionForm::actNewBillExecute() {
    Wait([this] { GetBillAction()->NewBill(); });
    if (QWidget* w = GetFocusControl()) w->setFocus();
}

void TqxBillActionForm::actSaveExecute() {
    // Noted before saving, because the redraw or a message box may move the focus.
    QWidget* focus = QApplication::focusWidget();
    const bool inLines = focus && (focus == GetBillGrid() || GetBillGrid()->isAncestorOf(focus));
    // The line being typed is posted first, so DropEmptyLastLine finds it among the stored rows
    // and the save gets it.
    if (cdsBillDetail.InEdit()) cdsBillDetail.Post();
    DropEmptyLastLine();
    try {
        Wait([this] { GetBillAction()->SaveBill(); });
    } catch (const std::exception&) {
        // A refusal's box held keys typed on in the lines (the next scan): they go on
        // on the line keyed next, not into the field the refusal points at.
        if (inLines && TqxKeysAhead::KeysOnTheirWay()) RunGuarded([this] { entryKeys_.GotoDetail(); });
        // Thrown on so that neither the new bill nor the return to the lines below follows a
        // refused save.
        throw;
    }
    if (NewBillFollows(GetBillConfig()->BillTypeCode, ClientConfig().NewBillAfterSave))
        ExecuteAction(actNewBill);
    else if (inLines)
        entryKeys_.GotoDetail();  // the keys go on on a line of their own, never into one that holds goods
}

void TqxBillActionForm::actAuditExecute() {
    // Comes before the question, so a bill that fails this check is not asked about.
    GetBillAction()->CheckSaved();
    // A batch audit skips the question, which would otherwise stop it at each bill.
    if (!ActionController().GetIsBatchAuditing() &&
        !TqxClientUtils::AskWithCancel("单据审核后不能再编辑，是否继续！", "提示"))
        return;
    Wait([this] { GetBillAction()->PostBill(); });
}

void TqxBillActionForm::actRedWordExecute() {
    if (!TqxClientUtils::AskWithCancel("确定要红字反冲此单据吗？", "提示")) return;
    Wait([this] { GetBillAction()->RedWordBill(); });
}

void TqxBillActionForm::actDiscardExecute() {
    if (!TqxClientUtils::AskWithCancel("是否要作废此单？作废后将会被永久删除！", "提示")) return;
    // The handler for changed fields is off while the bill is discarded, so emptying the lines
    // does not set off the work tied to typing. Finally puts it back even when the discard fails.
    auto keep = cdsBillDetail.OnFieldChange;
    cdsBillDetail.OnFieldChange = nullptr;
    Finally([this] { Wait([this] { GetBillAction()->DiscardBill(); }); },
            [this, keep] { cdsBillDetail.OnFieldChange = keep; });
}

void TqxBillActionForm::actRefreshExecute() {
    TqxBillActionHandler* h = GetBillAction();
    // Reloading replaces what has been entered, so the question comes only when there are changes
    // to lose.
    if (h->Modified() &&
        !TqxClientUtils::AskWithExit("当前单据内容已经改变，刷新将丢失已经修改的数据，是否继续？", "提示"))
        return;
    Wait([h] { h->OpenBill(h->BillId, false); });
}

void TqxBillActionForm::actPrintExecute() {
    TqxBillActionHandler* h = GetBillAction();
    if (!h->HasPermit(ptPrint)) {
        TqxClientUtils::ShowTip("您没有打印的权限！");
        return;
    }
    h->Print();
}

void TqxBillActionForm::actNewRecordExecute() {
    auto* view = GetBillGrid();
    // The cursor needs a visible column to stand in: with columns 0 and 1 hidden, first becomes 2.
    // If all are hidden, the exception comes before any line is added.
    int first = -1;
    for (int i = 0; i < view->model()->columnCount() && first < 0; ++i)
        if (!view->isColumnHidden(i)) first = i;
    if (first < 0) throw Exception("没有可见的数据列，不能增加数据！");
    if (!CanModifyBill()) return;
    TqxBillActionHandler* h = GetBillAction();
    // Either permit is enough: adding a line belongs to a new bill as well as to changing an old
    // one.
    if (!h->HasPermit(ptNew) && !h->HasPermit(ptEdit)) Abort();
    EndCellEdit(view, true);  // what is typed in the open cell stays with its line
    AppendDetailRow();
    UpdateDetailInfo();
    // The index is made after UpdateDetailInfo, since one taken before the reload would no longer
    // be valid. RecNo() counts from zero like the grid's rows.
    view->setCurrentIndex(view->model()->index(cdsBillDetail.RecNo(), first));
}

void TqxBillActionForm::MoveDetailToGridRow() {
    // Brings the table to the line the grid's cursor is on. A table in edit is not moved, so the
    // line being typed stays current, and a row beyond the table's records is ignored.
    if (const QModelIndex at = GetBillGrid()->currentIndex(); at.isValid() && at.row() < cdsBillDetail.RecordCount() &&
                                                               !cdsBillDetail.InEdit())
        cdsBillDetail.MoveTo(at.row());
}

void TqxBillActionForm::actDeleteRecordExecute() {
    TqxBillActionHandler* h = GetBillAction();
    // The grid's current row is the line that goes.
    MoveDetailToGridRow();
    // The handler may refuse, and the line then stays.
    if (!h->DeleteCurrentRecord()) return;
    if (cdsBillDetail.InEdit()) cdsBillDetail.Cancel();
    if (!cdsBillDetail.IsEmpty()) cdsBillDetail.Delete();
    UpdateDetailInfo();
    // A bill emptied of its lines gets a fresh one to type in. Going through ExecuteAction applies
    // the same checks as pressing the command.
    if (cdsBillDetail.IsEmpty()) ExecuteAction(actNewRecord);
}

void TqxBillActionForm::ActAutoAssignOtherFeeExecute() {
    data::DataTable& d = cdsBillDetail;
    if (!d.Active() || d.IsEmpty() || !cdsBill.Active() || cdsBill.IsEmpty()) return;
    // Sharing the fee can change many lines, so attached controls are held until it is done.
    // Finally turns them on again even when ShareFreight throws.
    d.DisableControls();
    Finally([this] { editor_.ShareFreight(); },
            [&] {
                d.EnableControls();
                UpdateDetailInfo();
            });
}

void TqxBillActionForm::actGoToBillExecute() {
    TqxBillActionHandler* h = GetBillAction();
    if (h->GetBillStatus() != bsAudited) {
        TqxClientUtils::ShowTip("请先审核单据！");
        return;
    }
    // A failure while the fee bill is built is shown as a tip and ends the command, so OpenBill is
    // not reached with the starting value 0.
    int64_t id = 0;
    try {
        id = editor_.BuildFeeBill();
    } catch (const std::exception& e) {
        TqxClientUtils::ShowTip(TqxClientUtils::GetErrorMessage(e.what()));
        return;
    }
    ActionController().OpenBill(id);
}

}  // namespace qx
