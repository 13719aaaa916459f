/*
 * Lets the user choose stock batches of one goods item, add a batch by hand and see the serial
 * numbers of the current batch. The window works directly on the selector's Batches table: a row
 * is chosen when its SELECTED field is 1, and accepting leaves the choice there for the caller.
 * RefreshUI supplies the goods texts and the CostEcc value that new batches take, and showEvent
 * applies the selector's flags, so both the goods and the flags should be set before the window
 * shows. OkClicked is the one way to accept with the checks applied, whether from the button, a
 * double-click or Enter. Row colours and the footer follow the table through the grid's model.
 */
#include "fuGoodsBatchSelect.h"

#include <QColor>
#include <QColorDialog>
#include <QKeyEvent>
#include <QDateEdit>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>
#include <cmath>
#include <tuple>

#include "qxDateEdit.h"
#include "qxVersions.h"
#include "qxClientClasses.h"
#include "qxClientUtils.h"
#include "qxDBGridView.h"
#include "qxDataStream.h"
#include "qxFormat.h"
#include "fuGridCustomize.h"
#include "qxBaseInfoEditor.h"
#include "qxEditStyles.h"
#include "qxFramework.h"
#include "qxGridColumnController.h"
#include "qxText.h"
#include "kzKeyValueEdit.h"

namespace qx {

namespace {
// Red sits in the lowest byte: 0x66B3FF gives red FF, green B3 and blue 66, an orange.
QColor FromBGR(uint32_t c) { return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }

// The client's current day without its time, so comparisons go by whole days.
double TodayValue() { return std::floor(ClientNow().value); }

// Rows of a table for a read-only view.
class SerialModel : public QAbstractTableModel {
public:
    // Keeps a reference and copies no rows, so the table must outlive the model's use, and Reset
    // must follow each refill.
    explicit SerialModel(data::DataTable& t, QObject* parent) : QAbstractTableModel(parent), t_(t) {}
    // A closed table counts as having no rows, which lets LoadSerials close it and stop there.
    int rowCount(const QModelIndex& = {}) const override { return t_.Active() ? t_.RecordCount() : 0; }
    int columnCount(const QModelIndex& = {}) const override { return 2; }
    QVariant data(const QModelIndex& i, int role) const override {
        if (role != Qt::DisplayRole || !i.isValid()) return {};
        const char* f = i.column() == 0 ? "SequenceCode" : "Remark";
        if (t_.FindField(f) < 0) return {};
        return QString::fromStdString(t_.RowValues(i.row()).at(static_cast<size_t>(t_.FieldIndex(f))).AsStringDef(""));
    }
    QVariant headerData(int s, Qt::Orientation o, int role) const override {
        if (role != Qt::DisplayRole || o != Qt::Horizontal) return {};
        return s == 0 ? QString("序列号") : QString("备注");
    }
    // The table does not tell this model about changes; without the reset the view would keep
    // asking for rows that are gone.
    void Reset() {
        beginResetModel();
        endResetModel();
    }

private:
    data::DataTable& t_;
};
}  // namespace

// Builds the widgets and their connections. The selector is used by reference for as long as the
// window lives, and the flags that show or hide parts are read later, in showEvent.
TfmGoodsBatchSelect::TfmGoodsBatchSelect(TqxGoodsBatchSelector& selector, QWidget* parent)
    : TqxDialogActionForm(nullptr, parent), selector_(selector) {
    setObjectName("fmGoodsBatchSelect");
    setWindowTitle("商品批次选择");
    auto* body = new QVBoxLayout(Body());
    auto* head = new QHBoxLayout;
    goodsName_ = new QLabel(Body());
    goodsCode_ = new QLabel(Body());
    goodsSpec_ = new QLabel(Body());
    stockDate_ = new QLabel(Body());
    // Stays hidden unless showEvent finds ShowStockDate set.
    stockDate_->hide();
    for (auto* l : {goodsName_, goodsCode_, goodsSpec_, stockDate_}) head->addWidget(l);
    // The legend: each caption beside its colour box; a click on a box changes the colour.
    auto* near = new QLabel("近效期", Body());
    if (AppVersion().GetSeriesType() != 4) near->setText("报警");
    nearBox_ = new QPushButton(Body());
    nearBox_->setObjectName("edColorHint3");
    auto* over = new QLabel("过期", Body());
    overBox_ = new QPushButton(Body());
    overBox_->setObjectName("edColorHint4");
    for (QPushButton* box : {nearBox_, overBox_}) {
        box->setFixedSize(40, 18);
        box->setFlat(true);
        box->setAutoFillBackground(true);
        box->setToolTip("更改颜色");
    }
    head->addWidget(near);
    head->addWidget(nearBox_);
    head->addWidget(over);
    head->addWidget(overBox_);
    auto* defaults = new QPushButton("恢复默认", Body());
    head->addWidget(defaults);
    body->addLayout(head);
    auto* stock = new QGroupBox("库存批次", Body());
    auto* stockLayout = new QVBoxLayout(stock);
    auto* buttons = new QHBoxLayout;
    auto* all = new QPushButton("全 选[CTL+A]", stock);
    auto* none = new QPushButton("全不选[CTL+Z]", stock);
    all->setObjectName("btnAll");
    none->setObjectName("btnNone");
    all->setShortcut(QKeySequence("Ctrl+A"));
    none->setShortcut(QKeySequence("Ctrl+Z"));
    buttons->addWidget(all);
    buttons->addWidget(none);
    buttons->addStretch();
    auto* customize = new QPushButton("列配置", stock);
    customize->setObjectName("btnCustomize");
    buttons->addWidget(customize);
    stockLayout->addLayout(buttons);
    grid_ = new ui::DBGridView(stock);
    grid_->setObjectName("cvGoodsBatch");
    // Series type 4 works with the manufacturer and the others with the place of origin; the grid
    // columns here and the edits below follow the same switch.
    const bool food = AppVersion().GetSeriesType() == 4;
    grid_->SetColumns({{"cvSelected", "选择", "SELECTED", true, 100},
                       {"", "仓库", "StoreHouseName"},
                       {"", "批号", "batch_code"},
                       {"", "生产厂商", "Factoryname", food},
                       {"", "产地", "Area", !food},
                       {"", "库存数量", "Qty"},
                       {"", "成本价", "CostPrice"},
                       {"", "金额", "CostSum"},
                       {"", "生产日期", "made_date"},
                       {"", "质保期（天）", "GUARANTEEDAYS"},
                       {"", "质保到期日期", "OVERDATE"},
                       {"", "辅助数量", "HelpQty", AppVersion().GetSeriesType() == 2},
                       {"", "供货商", "partnername"},
                       {"", "进货日期", "buydate"},
                       {"", "Id_", "Id_", false},
                       {"", "CostEcc", "CostEcc", false},
                       {"", "FactoryId", "FactoryId", false},
                       {"", "WarnDays", "WarnDays", false}});
    grid_->SetTable(&selector_.Batches);
    // Quantities, cost prices and cost sums in their styles ("***" without the cost right); the
    // stock and its cost summed under the grid.
    auto style = [](const char* name) -> const ui::SpinEditStyle* {
        // A style that cannot be fetched becomes a null pointer, so its column goes without one
        // instead of the window failing to open.
        try {
            return &Framework().GetEditStyle(name);
        } catch (const std::exception&) {
            return nullptr;
        }
    };
    // The two summed columns are the same two that RefreshFooter asks for.
    for (auto [field, name, sum] : {std::tuple{"Qty", "StyleQty", true}, std::tuple{"HelpQty", "StyleQty", false},
                                    std::tuple{"CostPrice", "StyleCostPrice", false},
                                    std::tuple{"CostSum", "StyleCostSum", true}})
        grid_->Model().SetColumnFormat(grid_->ColumnByField(field), {sum, "", style(name)});
    // Reads the colours when a row is painted, so a colour change needs only a repaint. An invalid
    // value leaves the normal background.
    grid_->Model().RowStyle = [this](int rec, int role) -> QVariant {
        if (role != Qt::BackgroundRole) return {};
        const std::string k = RowKind(rec);
        if (k == "过期") return FromBGR(OverColor);
        if (k == "近效期") return FromBGR(NearColor);
        return {};
    };
    stockLayout->addWidget(grid_, 1);
    footer_ = new QLabel(stock);
    footer_->setObjectName("lblFooter");
    stockLayout->addWidget(footer_);
    body->addWidget(stock, 1);
    addGroup_ = new QGroupBox("增加批次", Body());
    auto* form = new QFormLayout(addGroup_);
    edBatchCode_ = new QLineEdit(addGroup_);
    edCostPrice_ = new QDoubleSpinBox(addGroup_);
    edCostPrice_->setMaximum(1e12);
    edCostPrice_->setDecimals(4);
    // Applied after the limits above, so whatever the style sets takes precedence over them.
    if (const ui::SpinEditStyle* cost = style("StyleCostPrice")) cost->ApplyTo(*edCostPrice_);
    edArea_ = new QLineEdit(addGroup_);
    edFactory_ = new TkzBaseInfoEdit(addGroup_);
    edFactory_->Properties().SelectType = stFactory;
    edMadeDate_ = new ui::DateEdit(addGroup_);
    // The minimum date stands for "no date": Qt shows the special text, here a blank, while the
    // edit is at its minimum, and AddBatch compares with the same minimum.
    edMadeDate_->setSpecialValueText(" ");
    edMadeDate_->setMinimumDate(QDate(1899, 12, 30));
    edMadeDate_->setDate(edMadeDate_->minimumDate());
    edBatchCode_->setObjectName("edBatchCode");
    edCostPrice_->setObjectName("edCostPrice");
    edArea_->setObjectName("edArea");
    edFactory_->setObjectName("edFactory");
    edMadeDate_->setObjectName("edMadeDate");
    form->addRow("批号", edBatchCode_);
    form->addRow("成本价", edCostPrice_);
    form->addRow("产地", edArea_);
    form->addRow("厂商", edFactory_);
    form->addRow("生产日期", edMadeDate_);
    // The hidden edit keeps its empty value, which AddBatch treats as not filled in.
    if (!food) edFactory_->hide();
    if (food) edArea_->hide();
    add_ = new QPushButton("增加批次", addGroup_);
    add_->setObjectName("btnAddBatch");
    form->addRow(add_);
    body->addWidget(addGroup_);
    serialGroup_ = new QGroupBox("当前批次所含序列号", Body());
    auto* serialLayout = new QVBoxLayout(serialGroup_);
    serialGrid_ = new QTableView(serialGroup_);
    serialGrid_->setModel(new SerialModel(serials_, serialGrid_));
    serialLayout->addWidget(serialGrid_);
    body->addWidget(serialGroup_);
    // Orange for batches near expiry and red for expired ones.
    connect(defaults, &QPushButton::clicked, this, [this] { SetColors(0x66B3FF, 0x0000FF); });
    for (QPushButton* box : {nearBox_, overBox_})
        connect(box, &QPushButton::clicked, this, [this, box] {
            const bool near = box == nearBox_;
            QColorDialog dialog(FromBGR(near ? NearColor : OverColor), this);
            if (RunModal(dialog) != QDialog::Accepted) return;
            const QColor c = dialog.currentColor();
            // Packs the colour the way FromBGR reads it: red 255, green 179, blue 102 becomes
            // 0x66B3FF.
            const uint32_t bgr = static_cast<uint32_t>(c.red()) | (static_cast<uint32_t>(c.green()) << 8) |
                                 (static_cast<uint32_t>(c.blue()) << 16);
            // SetColors takes both colours, so the one not edited is passed on unchanged.
            SetColors(near ? bgr : NearColor, near ? OverColor : bgr);
        });
    connect(customize, &QPushButton::clicked, this, [this] { CustomizeColumns(); });
    // The footer has to follow rebuilt rows as well as single changed cells, hence two signals.
    connect(&grid_->Model(), &QAbstractItemModel::modelReset, this, [this] { RefreshFooter(); });
    connect(&grid_->Model(), &QAbstractItemModel::dataChanged, this, [this] { RefreshFooter(); });
    // Colours the legend boxes for the first time; it needs the boxes and the grid to exist
    // already.
    SetColors(NearColor, OverColor);
    connect(all, &QPushButton::clicked, this, [this] { SelectAll(true); });
    connect(none, &QPushButton::clicked, this, [this] { SelectAll(false); });
    connect(add_, &QPushButton::clicked, this, [this] { AddBatch(); });
    connect(grid_, &QTableView::doubleClicked, this, [this] { OkClicked(); });
    connect(grid_, &QTableView::clicked, this, [this] {
        // A hidden serial group spares the server call on each click.
        if (serialGroup_->isVisible()) LoadSerials();
    });
    // Drops what the base class connected from this button to the window, so a click cannot close
    // it past the checks in OkClicked. It must come before the next connect, which it would remove
    // too.
    disconnect(OkButton(), nullptr, this, nullptr);
    connect(OkButton(), &QPushButton::clicked, this, [this] { OkClicked(); });
    // The columns as the user laid them out (the window's own layout).
    columns_ = std::make_unique<TqxGridColumnController>(grid_, "商品批次选择");
    resize(900, 600);
}

// Defined here, where TqxGridColumnController is a complete type, as deleting columns_ requires.
TfmGoodsBatchSelect::~TfmGoodsBatchSelect() = default;

void TfmGoodsBatchSelect::SetColors(uint32_t nearColor, uint32_t overColor) {
    NearColor = nearColor;
    OverColor = overColor;
    for (auto [box, color] : {std::pair{nearBox_, nearColor}, std::pair{overBox_, overColor}}) {
        QPalette p = box->palette();
        p.setColor(QPalette::Button, FromBGR(color));
        box->setPalette(p);
        box->setStyleSheet(QString("background-color: %1; border: 1px solid gray;").arg(FromBGR(color).name()));
    }
    // The rows pick up their new colours only when they are painted again.
    grid_->viewport()->update();
}

// Builds one line from the model's footer values, such as "库存数量 合计:12.50" for a sum of 12.5 in the
// format "0.00". A column that is absent or has no sum is left out.
void TfmGoodsBatchSelect::RefreshFooter() {
    auto& m = grid_->Model();
    QString text;
    for (const char* field : {"Qty", "CostSum"}) {
        const int c = grid_->ColumnByField(field);
        const QVariant v = c >= 0 ? m.headerData(c, Qt::Horizontal, ui::GridFooterRole) : QVariant();
        if (!v.isValid()) continue;
        const ui::SpinEditStyle* style = m.Format(c).Style;
        // Used when the column got no style in the constructor.
        const std::string format = style ? style->DisplayFormat.toStdString() : std::string("0.00");
        // The sum in the column's format ("合计:" + format); a masked column shows its mask.
        const QString sum = v.typeId() == QMetaType::QString ? v.toString()
                                                             : QString::fromStdString(FormatFloat(format, v.toDouble()));
        text += QString::fromStdString(m.Columns()[static_cast<size_t>(c)].Caption) + " 合计:" + sum + "    ";
    }
    footer_->setText(text.trimmed());
}

void TfmGoodsBatchSelect::CustomizeColumns() {
    TfmGridCustomize dialog(*columns_);
    // Cancelling leaves both the grid and the saved layout as they were.
    if (RunModal(dialog) != QDialog::Accepted) return;
    // Applied before saving, so that the saved layout is the new one.
    dialog.Apply();
    columns_->SaveConfig();
}

// With batch adding allowed, showEvent takes the default role from the OK button, so Enter is
// handled here. It confirms the window unless the focus is in the fields for a new batch, where
// the base class gets the key.
void TfmGoodsBatchSelect::keyPressEvent(QKeyEvent* e) {
    if (selector_.CanAddBatch && (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter)) {
        QWidget* focused = focusWidget();
        bool editing = false;
        // An edit made of several widgets may hold the focus in an inner one, so descendants count
        // as well.
        for (QWidget* w : std::initializer_list<QWidget*>{edBatchCode_, edCostPrice_, edArea_, edFactory_, edMadeDate_, add_})
            editing = editing || (focused && (focused == w || w->isAncestorOf(focused)));
        if (!editing) {
            e->accept();
            OkClicked();
            return;
        }
    }
    TqxDialogActionForm::keyPressEvent(e);
}

void TfmGoodsBatchSelect::RefreshUI(const TqxGoodsInfo& goods) {
    goodsName_->setText(QString::fromStdString("商品名称：" + goods.name));
    goodsCode_->setText(QString::fromStdString("商品编码：" + goods.code));
    goodsSpec_->setText(QString::fromStdString("规格：" + goods.Special));
    // Kept for AddBatch, which writes it into new rows.
    CostEcc = goods.CostEcc;
}

// Works out the last good day from production date plus guarantee days. Made on 1 March with 30
// days, a batch is good through 31 March; with WarnDays 5 it is near expiry from 26 March and
// expired from 1 April. The answers are the texts that the grid's RowStyle compares with.
std::string TfmGoodsBatchSelect::RowKind(int rec) const {
    const auto& t = selector_.Batches;
    if (rec < 0 || rec >= t.RecordCount()) return {};
    const auto& row = t.RowValues(rec);
    // A column the table lacks reads as an empty value.
    auto v = [&](const char* f) { return t.FindField(f) >= 0 ? row.at(static_cast<size_t>(t.FieldIndex(f))) : Variant(); };
    const Variant made = v("made_date"), days = v("GUARANTEEDAYS");
    const TDateTime* m = made.Get<TDateTime>();
    // Without a production date or guarantee days no expiry is known, so the row keeps its normal
    // look.
    if (!m || days.IsEmptyOrNull()) return {};
    const double end = std::floor(m->value) + days.AsDoubleDef(0);
    const double today = TodayValue();
    // Expired is tested first, since a day past the end would also meet the near-expiry condition
    // when WarnDays is not negative.
    if (today > end) return "过期";
    // Missing warning days count as 0, which leaves only the last good day as near expiry.
    if (today >= end - v("WarnDays").AsDoubleDef(0)) return "近效期";
    return {};
}

void TfmGoodsBatchSelect::SelectAll(bool on) {
    auto& t = selector_.Batches;
    if (!t.Active()) return;
    // Goes by the rows the grid shows, so rows it does not show keep their choice. The table's
    // current record moves along with the loop.
    for (int rec : grid_->ShownRecNos()) {
        t.MoveTo(rec);
        t.Edit();
        t.SetValue("SELECTED", Variant(int32_t(on ? 1 : 0)));
        t.Post();
    }
    grid_->RefreshRows();
}

// Looks for a chosen batch that has expired, clears its choice and answers false. It stops at the
// first one: with two expired batches chosen, one OK clears the first and the next OK the second.
bool TfmGoodsBatchSelect::CheckOverDate() {
    auto& t = selector_.Batches;
    const int cur = t.RecNo();
    const double today = TodayValue();
    bool ok = true;
    // Holds back the attached views while the current record moves.
    t.DisableControls();
    for (int i = 0; i < t.RecordCount() && ok; ++i) {
        const auto& row = t.RowValues(i);
        if (row.at(static_cast<size_t>(t.FieldIndex("SELECTED"))).AsInt64Def(0) != 1) continue;
        const int f = t.FindField("OVERDATE");
        // Goes by the stored OVERDATE, unlike RowKind, which calculates the day. A row without
        // that date passes.
        const TDateTime* d = f >= 0 ? row.at(static_cast<size_t>(f)).Get<TDateTime>() : nullptr;
        // A batch that expires today still passes; only earlier days are refused.
        if (d && std::floor(d->value) < today) {
            t.MoveTo(i);
            t.Edit();
            t.SetValue("SELECTED", Variant(int32_t(0)));
            t.Post();
            ok = false;
        }
    }
    t.EnableControls();
    // The user's record becomes current again; a negative number means there was none.
    if (cur >= 0) t.MoveTo(cur);
    return ok;
}

void TfmGoodsBatchSelect::OkClicked() {
    auto& t = selector_.Batches;
    if (!t.Active() || t.IsEmpty()) {
        TqxClientUtils::ShowTip("没有商品批次选择！");
        return;
    }
    bool any = false;
    for (int i = 0; i < t.RecordCount(); ++i)
        if (t.RowValues(i).at(static_cast<size_t>(t.FieldIndex("SELECTED"))).AsInt64Def(0) == 1) any = true;
    // With nothing ticked, the focused row is taken as the choice, which also serves the single
    // selection where the tick column is hidden. If the grid has no focused row, the table's
    // current record is used.
    if (!any) {
        if (const int rec = grid_->FocusedRecNo(); rec >= 0) t.MoveTo(rec);
        t.Edit();
        t.SetValue("SELECTED", Variant(int32_t(1)));
        t.Post();
    }
    // CheckOverDate comes last because it changes rows; it runs only when expired goods may not be
    // sold and the selector asks for the check.
    if (ClientConfig().CanSaleOverDateGoods || !selector_.CheckOverDate || CheckOverDate()) {
        accept();
        return;
    }
    // Shows the tick that CheckOverDate just removed; the window stays open for another choice.
    grid_->RefreshRows();
    TqxClientUtils::ShowTip("不能选择已过期的批次，请重新选择批次！");
}

// Adds a chosen row with no stock from the edits, unless the same batch is already listed.
void TfmGoodsBatchSelect::AddBatch() {
    auto& t = selector_.Batches;
    const std::string code = text::Trim(edBatchCode_->text().toStdString());
    const std::string area = text::Trim(edArea_->text().toStdString());
    const double cost = edCostPrice_->value();
    const int64_t factory = edFactory_->EditValue().AsInt64Def(0);
    const bool hasDate = edMadeDate_->date() != edMadeDate_->minimumDate();
    // The question comes only when all five entries are empty; one filled entry is enough to go
    // on.
    if (code.empty() && cost == 0 && area.empty() && factory == 0 && !hasDate &&
        !TqxClientUtils::AskWithCancel("没有填入任何批次信息，您确定要添加一条空批次吗？")) {
        edBatchCode_->setFocus();
        return;
    }
    const TDateTime made = hasDate ? EncodeDate(edMadeDate_->date().year(), edMadeDate_->date().month(),
                                                edMadeDate_->date().day())
                                   : TDateTime();
    // A duplicate must agree in production date, batch code, manufacturer, origin and cost price.
    // The same batch code at another cost price is therefore a new batch.
    for (int i = 0; t.Active() && i < t.RecordCount(); ++i) {
        const auto& row = t.RowValues(i);
        auto v = [&](const char* f) { return t.FindField(f) >= 0 ? row.at(static_cast<size_t>(t.FieldIndex(f))) : Variant(); };
        const Variant madeValue = v("Made_Date");
        const TDateTime* d = madeValue.Get<TDateTime>();
        // With a date entered, only rows of that day remain, whatever their time; without one,
        // only rows that have no date.
        if (hasDate ? (!d || std::floor(d->value) != made.value) : d != nullptr) continue;
        // Cost prices are floating-point numbers, so a difference below 1e-9 counts as equal.
        if (text::Trim(v("Batch_Code").AsStringDef("")) == code && v("FactoryId").AsInt64Def(0) == factory &&
            text::Trim(v("Area").AsStringDef("")) == area && std::fabs(v("CostPrice").AsDoubleDef(0) - cost) < 1e-9) {
            TqxClientUtils::ShowTip("增加批次失败：批次信息已存在！");
            edBatchCode_->setFocus();
            return;
        }
    }
    t.Append();
    // Without goods information the id is written as 0.
    t.SetValue("GoodsId", Variant(selector_.GoodsInfo ? selector_.GoodsInfo->id : int64_t(0)));
    t.SetValue("StoreHouse_Id", Variant(selector_.StoreHouseId));
    t.SetValue("Batch_Code", Variant(code));
    // Area, FactoryId and CostEcc are written only where the table has them; the other fields
    // written here are expected to exist.
    if (t.FindField("Area") >= 0) t.SetValue("Area", Variant(area));
    if (t.FindField("FactoryId") >= 0) t.SetValue("FactoryId", Variant(factory));
    // Left unset without a date, which is how the duplicate check recognises an undated batch.
    if (hasDate) t.SetValue("Made_Date", Variant(made));
    t.SetValue("CostPrice", Variant(cost));
    t.SetValue("SELECTED", Variant(int32_t(1)));
    // The row gets its id before it is posted, and LoadSerials uses that id to ask for the batch's
    // serials.
    t.SetValue("Id_", Variant(Framework().GetId()));
    if (t.FindField("CostEcc") >= 0) t.SetValue("CostEcc", Variant(CostEcc));
    t.SetValue("Qty", Variant(0.0));
    t.Post();
    grid_->RefreshRows();
    if (IsSequence) LoadSerials();
    edBatchCode_->setFocus();
}

// Fetches the serials of the table's current record, so that record must be the batch meant.
void TfmGoodsBatchSelect::LoadSerials() {
    auto& t = selector_.Batches;
    // Closed first, so the previous batch's serials do not remain when the conditions below fail
    // or the answer is empty.
    serials_.Close();
    if (t.Active() && !t.IsEmpty() && t.FindField("GoodsId") >= 0 && !t.IsNull("GoodsId")) {
        // Each value goes through an integer, with 0 for one that is missing, so the call text
        // holds only numbers, as in "SerialsOfBatch(12, 3, 45)".
        const auto num = [&](const char* f) { return std::to_string(t.Value(f).AsInt64Def(0)); };
        // The server's named query; the values are bound there.
        const Bytes answer = Framework().GetFrameworkService().GetDataSet(
            Variant("SerialsOfBatch(" + num("GoodsId") + ", " + num("StoreHouse_Id") + ", " + num("Id_") + ")"));
        if (!answer.empty()) {
            data::DataStreamReader reader(answer);
            if (reader.HasTable("SerialsOfBatch")) reader.ReadTable("SerialsOfBatch", serials_);
            serials_.Open();
        }
    }
    // Runs on every path, as the rows have changed even when nothing was loaded.
    static_cast<SerialModel*>(serialGrid_->model())->Reset();
}

// Applies the selector's flags and IsSequence each time the window is shown; a flag changed while
// it is open has no effect on these parts until the next show.
void TfmGoodsBatchSelect::showEvent(QShowEvent* e) {
    TqxDialogActionForm::showEvent(e);
    grid_->ShowColumn("cvSelected", selector_.MultiSelect);
    // Found by the object names given in the constructor; renaming a button there without changing
    // it here would make this a null pointer.
    findChild<QPushButton*>("btnAll")->setVisible(selector_.MultiSelect);
    findChild<QPushButton*>("btnNone")->setVisible(selector_.MultiSelect);
    grid_->RefreshRows();
    RefreshFooter();
    grid_->setFocus();
    addGroup_->setVisible(selector_.CanAddBatch);
    // When batches can be added, OK is not the default button, so Enter in an entry field does not
    // confirm the window; keyPressEvent handles Enter elsewhere.
    OkButton()->setDefault(!selector_.CanAddBatch);
    serialGroup_->setVisible(IsSequence);
    if (IsSequence) LoadSerials();
    if (selector_.ShowStockDate) {
        stockDate_->setText(QString::fromStdString("截止日期：" + DateToStr(selector_.StockDate)));
        stockDate_->show();
    }
}

}  // namespace qx
