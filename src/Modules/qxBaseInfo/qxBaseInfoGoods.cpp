/*
 * Lists goods with a stock column and edits one goods on a card with its class and prices. The
 * list handler reads the stock into a map after each load, and the grid takes its stock cells from
 * there through StockOf. The card works on two tables, EditTable for the goods row and Prices for
 * one row per price kind. Input on the card is written into these tables at once, ShowExtras
 * carries them back to the widgets, and DoSave sends the changes of both in one call.
 */
#include "qxBaseInfoGoods.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "fuBaseInfo.h"
#include "fuBaseInfoEdit.h"
#include "qxClientClasses.h"
#include "qxDBTreeList.h"
#include "qxDataStream.h"
#include "qxDateTime.h"
#include "qxDropDownTreeList.h"
#include "qxDynamicRequest.h"
#include "qxEditStyles.h"
#include "qxFormat.h"
#include "qxFramework.h"
#include "qxRemoteDataAdapter.h"
#include "qxText.h"

namespace qx {

namespace {

// Null without a host, or when the named style is of another kind; ShowExtras checks for that
// before using it.
const ui::SpinEditStyle* Style(const char* name) {
    auto* host = Framework().GetAppHost();
    return host ? dynamic_cast<const ui::SpinEditStyle*>(host->GetEditStyle(name)) : nullptr;
}

// A missing price gives an empty text, while a price of zero is formatted as a number.
QString PriceText(const Variant& v) {
    return v.IsEmptyOrNull() ? QString() : QString::fromStdString(FormatFloat(ClientConfig().PriceFormat, v.AsDouble()));
}

// A typed price: null for an empty text, nothing for a text that is no number (yet).
bool ParsePrice(const std::string& typed, Variant& out) {
    const std::string t = text::Trim(typed);
    if (t.empty()) {
        out = Variant::Null();
        return true;
    }
    // When parsing throws, out keeps its value, and the callers then leave the table at the last
    // price that could be read.
    try {
        out = Variant(Currency::Parse(t));
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace

// ---- list ----

void ConfigureGoodsList(TfmBaseInfoForm& form) {
    ui::DBGridView* grid = form.GetBaseInfoGridView();
    auto& model = grid->Model();
    model.SetColumnFormat(grid->ColumnByField("RECENTPRICE"), {false, "", Style("StyleCostPrice")});
    model.SetColumnFormat(grid->ColumnByField("STOCKQTY"), {false, "", Style("StyleQty")});
    // The handler is asked for at each call, not captured. A field other than STOCKQTY, or a
    // handler of another kind, gets an empty Variant.
    model.FieldValue = [&form](int recNo, const std::string& field) -> Variant {
        auto* goods = dynamic_cast<TqxGoodsAction*>(form.Handler());
        return goods && text::SameText(field, "STOCKQTY") ? goods->StockOf(recNo) : Variant();
    };
    // The storehouse the stock column counts.
    auto* bar = new QHBoxLayout;
    auto* label = new QLabel("库存仓库：", form.ListArea);
    auto* stores = new QComboBox(form.ListArea);
    stores->setObjectName("cbStockStoreHouse");
    // The entry's value 0 means no single storehouse; ReadStock asks for one only when the id is
    // above 0.
    stores->addItem("全部仓库", QVariant::fromValue<qlonglong>(0));
    if (data::DataTable* t = Framework().GetLookupInterface().GetStoreHouseLookupTable(); t && t->Active()) {
        const int id = t->FindField("ID_"), name = t->FindField("NAME_");
        // A missing ID_ or NAME_ column ends the loop at once, leaving just the entry for all
        // storehouses.
        for (int i = 0; id >= 0 && name >= 0 && i < t->RecordCount(); ++i) {
            const auto& row = t->RowValues(i);
            // Such a row must stay out: an id of 0 or less would be read as all storehouses.
            if (row.at(static_cast<size_t>(id)).AsInt64Def(0) <= 0) continue;
            stores->addItem(QString::fromStdString(row.at(static_cast<size_t>(name)).AsStringDef("")),
                            QVariant::fromValue<qlonglong>(row.at(static_cast<size_t>(id)).AsInt64Def(0)));
        }
    }
    bar->addWidget(label);
    bar->addWidget(stores);
    bar->addStretch(1);
    // The cast is unchecked, so ListArea must have a QVBoxLayout; index 0 puts the bar above what
    // is already there.
    static_cast<QVBoxLayout*>(form.ListArea->layout())->insertLayout(0, bar);
    // Connected only after the entries are in, since adding the first one to an empty box changes
    // the index and would start a read.
    QObject::connect(stores, &QComboBox::currentIndexChanged, &form, [&form, stores, grid] {
        auto* goods = dynamic_cast<TqxGoodsAction*>(form.Handler());
        if (!goods) return;
        goods->StockStoreHouseId = stores->currentData().toLongLong();
        RunGuarded([&] { goods->ReadStock(); });
        // The stock comes from the handler's map, not from the table, so no change of the table
        // tells the grid to repaint.
        grid->viewport()->update();
    });
}

void TqxGoodsAction::RegisterSelf() {
    RegisterListKind(bitGoods, ActionClassOf<TqxGoodsAction>(), EditorClassOf<TqxGoodsEditor>());
}

// The stock query names no class, so the map covers goods beyond the rows just loaded.
void TqxGoodsAction::DoLoadBaseInfoByClassId(int64_t classId) {
    TqxListAction<bitGoods>::DoLoadBaseInfoByClassId(classId);
    ReadStock();
}

void TqxGoodsAction::DoQueryAny() {
    TqxListAction<bitGoods>::DoQueryAny();
    ReadStock();
}

void TqxGoodsAction::ReadStock() {
    // Storehouse 3 gives "GoodsStock(3)"; 0 gives "GoodsStockAll()".
    const std::string query = StockStoreHouseId > 0 ? "GoodsStock(" + std::to_string(StockStoreHouseId) + ")"
                                                    : std::string("GoodsStockAll()");
    // Fetched before the map is cleared: if the call throws, the former figures stay.
    const Bytes answer = Framework().GetFrameworkService().GetDataSet(Variant(query));
    stock_.clear();
    // Set even for an empty answer, so that StockOf then tells 0 instead of nothing.
    stockRead_ = true;
    if (answer.empty()) return;
    data::DataStreamReader reader(answer);
    const auto names = reader.TableNames();
    if (names.empty()) return;
    auto t = reader.ReadTable(names.front());
    const int id = t->FindField("GOODSID"), qty = t->FindField("QTY");
    for (int i = 0; id >= 0 && qty >= 0 && i < t->RecordCount(); ++i) {
        const auto& row = t->RowValues(i);
        // Rows of the same goods add up: quantities 5 and 7 give 12.
        stock_[row.at(static_cast<size_t>(id)).AsInt64Def(0)] += row.at(static_cast<size_t>(qty)).AsDoubleDef(0);
    }
}

Variant TqxGoodsAction::StockOf(int recNo) const {
    // Empty, not 0, as long as no stock was read or the row does not exist.
    if (!stockRead_ || !DataTable || recNo < 0 || recNo >= DataTable->RecordCount()) return Variant();
    const int base = DataTable->FindField("BASEGOODSID"), rate = DataTable->FindField("RATE");
    if (base < 0) return Variant();
    const auto& row = DataTable->RowValues(recNo);
    const auto it = stock_.find(row.at(static_cast<size_t>(base)).AsInt64Def(0));
    // Stock is kept under the base goods, and a unit row converts it by its RATE: 120 in stock at
    // a rate of 12 shows as 10. A missing rate, or one not above 0, counts as 1.
    const double units = rate >= 0 ? row.at(static_cast<size_t>(rate)).AsDoubleDef(1) : 1;
    return Variant(it == stock_.end() ? 0.0 : it->second / (units > 0 ? units : 1));
}

// ---- card ----

TfmBaseInfoEdit* TqxGoodsEditor::Form() const { return dynamic_cast<TfmBaseInfoEdit*>(EditForm.get()); }

// Adds the goods fields to the common card. Qt's parents own the widgets; card_ only points at
// them. The connections take the form as context, so they end with it, but they capture this, so
// the editor must outlive the form's signals.
QDialog* TqxGoodsEditor::GetEditFormClass() {
    auto* f = static_cast<TfmBaseInfoEdit*>(TqxListEditor::GetEditFormClass());
    // The class, after the name fields: chosen from the class tree.
    auto* classes = new TqxDropDownTreeEdit(f->tsBaseInfoEdit);
    classes->setObjectName("cbGoodsClass");
    classes->Properties().DataSource = Framework().GetLookupInterface().GetGoodsClassTable();
    classes->Properties().TreeList()->KeyField = "ID_";
    classes->Properties().TreeList()->ParentField = "PARENTID";
    classes->Properties().TreeList()->DisplayField = "NAME_";
    // Row 3, and row 2 taken below as the field above, rest on the common card starting with three
    // rows; a change of its layout moves both.
    f->lcBaseInfo->insertRow(3, "商品类别", classes);
    // Tab reaches it where it stands, after the field above it.
    if (QLayoutItem* above = f->lcBaseInfo->itemAt(2, QFormLayout::FieldRole); above && above->widget())
        QWidget::setTabOrder(above->widget(), classes);
    // Forgets the widgets of an earlier dialog; otherwise the price list would go on holding its
    // line edits beside the new ones.
    card_ = {};
    card_.Classes = classes;
    // A goods may stand in no class: Delete clears it.
    classes->Properties().AllowClear = true;
    QObject::connect(classes, &TqxDropDownTreeEdit::Chosen, f, [this, f, classes] {
        data::DataTable* t = EditTable;
        const Variant& id = classes->EditValue();
        // An empty table is refused unless it is in edit: a new goods has its row only in the
        // insert that is still open.
        if (!t || !t->Active() || t->ReadOnly() || (t->IsEmpty() && !t->InEdit())) return;
        // An edit or insert already open is carried on, not started again.
        if (!t->InEdit()) t->Edit();
        t->SetValue("GOODSCLASS_ID", id.IsEmptyOrNull() ? Variant::Null() : Variant(id.AsInt64()));
        f->UpdateActions();
    });
    // The prices: the purchase price, then one per price kind of the account set.
    auto* box = new QGroupBox("价格信息", f->tsBaseInfoEdit);
    box->setObjectName("gbPrices");
    box->setProperty("tag", 1);
    auto* prices = new QFormLayout(box);
    auto* recent = new QLineEdit(box);
    recent->setObjectName("edRecentPrice");
    prices->addRow("进    价", recent);
    card_.RecentPrice = recent;
    // textEdited comes from typing only, not from setText, so filling the field in ShowExtras
    // writes nothing back into the table.
    QObject::connect(recent, &QLineEdit::textEdited, f, [this, f](const QString& typed) {
        data::DataTable* t = EditTable;
        Variant v;
        if (!t || !t->Active() || t->ReadOnly() || (t->IsEmpty() && !t->InEdit()) || !ParsePrice(typed.toStdString(), v))
            return;
        if (!t->InEdit()) t->Edit();
        // An emptied purchase price is stored as zero, whereas SetPrice deletes the row of an
        // emptied price kind.
        t->SetValue("RECENTPRICE", v.IsEmptyOrNull() ? Variant(Currency()) : v);
        f->UpdateActions();
    });
    // Without this lookup table the box holds the purchase price alone.
    if (data::DataTable* kinds = Framework().GetLookupInterface().FindLookupTable("PRICENAMES");
        kinds && kinds->Active()) {
        const int id = kinds->FindField("ID_"), name = kinds->FindField("NAME_");
        for (int i = 0; id >= 0 && name >= 0 && i < kinds->RecordCount(); ++i) {
            const auto& row = kinds->RowValues(i);
            const int64_t kind = row.at(static_cast<size_t>(id)).AsInt64Def(0);
            auto* e = new QLineEdit(box);
            e->setObjectName(QString("edPrice%1").arg(kind));
            prices->addRow(QString::fromStdString(row.at(static_cast<size_t>(name)).AsStringDef("")), e);
            // The kind's id ties the line edit to its row: SetPrice writes by it and ShowExtras
            // reads by it.
            card_.Prices.emplace_back(kind, e);
            QObject::connect(e, &QLineEdit::textEdited, f, [this, f, kind](const QString& typed) {
                SetPrice(kind, typed.toStdString());
                f->UpdateActions();
            });
        }
    }
    f->lcBaseInfo->addRow(box);
    QObject::connect(f, &TfmBaseInfoEdit::RecordShown, f, [this] { ShowExtras(); });
    return f;
}

void TqxGoodsEditor::InitDBObjects() {
    TqxListEditorOf<bitGoods>::InitDBObjects();
    LogicalName = "Goods";
}

// Prices is a table of its own, so a change to a price alone has to be asked for separately.
bool TqxGoodsEditor::GetModified() { return TqxBaseInfoEditor::GetModified() || DataTableModified(&Prices); }

void TqxGoodsEditor::DoSetIsReadOnly(bool value) {
    TqxBaseInfoEditor::DoSetIsReadOnly(value);
    Prices.SetReadOnly(value);
    // The widgets take their enabled and read-only state in ShowExtras, so they must be set anew
    // after the switch.
    ShowExtras();
}

void TqxGoodsEditor::DoLoadRecord(int64_t id) {
    if (!EditTable) return;
    data::RemoteDataAdapter goods(*Framework().GetROGoodsService());
    goods.SetGetDataCall("GetGoodsInfoById");
    goods.GetDataCall().SetParam("AGoodsId", Variant(id));
    EditTable->SetName("Goods");
    // Both tables are opened for writing while they are filled and filtered; the end of the method
    // sets them back to IsReadOnly.
    EditTable->SetReadOnly(false);
    Prices.SetReadOnly(false);
    if (EditTable->Active()) EditTable->Clear();
    if (Prices.Active()) Prices.Clear();
    goods.Fill({EditTable, &Prices});
    // No row for this id means the card starts as a new goods.
    IsNew = !EditTable->Active() || EditTable->IsEmpty();
    // A unit row's prices come with its family's base row.
    const int64_t base = IsNew ? id : EditTable->Value("BASEGOODSID").AsInt64Def(id);
    // If goods 15 has base 12, the prices are fetched again for 12, and the loop below keeps those
    // whose GOODSID is 15.
    if (base != id) {
        goods.GetDataCall().SetParam("AGoodsId", Variant(base));
        Prices.Clear();
        goods.Fill({&Prices});
    }
    // This row's prices of this shop only.
    for (Prices.First(); Prices.Active() && !Prices.Eof();) {
        // Delete leaves the cursor on the following row, so Next is called only when a row is
        // kept; calling it after both would skip rows.
        if (Prices.Value("GOODSID").AsInt64Def(0) != id || Prices.Value("SHOPID").AsInt64Def(0) != ClientConfig().ShopId)
            Prices.Delete();
        else
            Prices.Next();
    }
    // The rows were dropped only from view. Left in the delta, they would go out with DoSave as
    // deleted prices.
    if (Prices.Active()) Prices.ClearDelta();
    EditTable->SetReadOnly(IsReadOnly);
    Prices.SetReadOnly(IsReadOnly);
}

void TqxGoodsEditor::DoNewRecord() {
    TqxListEditorOf<bitGoods>::DoNewRecord();
    if (!EditTable || !EditTable->InEdit()) return;
    // A new goods is its own base unit at rate 1, so StockOf finds its stock under its own id and
    // divides by 1.
    EditTable->SetValue("BASEGOODSID", Variant(ObjectId));
    EditTable->SetValue("RATE", Variant(1.0));
    ShowExtras();
}

void TqxGoodsEditor::AfterLoadRecord() {
    TqxBaseInfoEditor::AfterLoadRecord();
    // The price a purchase posts meanwhile must not be overwritten.
    if (Validator) {
        // Drops the values registered for the record shown before. A new goods registers none, as
        // it has no stored price to compare with.
        Validator->Values.clear();
        if (!IsNew && EditTable && EditTable->Active() && !EditTable->IsEmpty())
            Validator->RegisterValidateFields("GOODS", {"RECENTPRICE"}, *EditTable);
    }
    ShowExtras();
}

bool TqxGoodsEditor::DoCheckInput() { return TqxBaseInfoEditor::DoCheckInput(); }

void TqxGoodsEditor::DoSave() {
    TqxBaseInfoEditor::DoSave();
    if (!EditTable) return;
    // Open edits are posted first, so that the deltas tested and written below include them.
    if (EditTable->InEdit()) EditTable->Post();
    if (Prices.InEdit()) Prices.Post();
    if (!EditTable->HasDelta() && !Prices.HasDelta()) return;
    data::DataStreamWriter w;
    // Only a table with changes is written, so a price changed alone sends just the price delta.
    if (EditTable->HasDelta()) w.WriteDelta(EditTable->GetDelta());
    if (Prices.HasDelta()) w.WriteDelta(Prices.GetDelta());
    // The save is addressed to the base goods, and to this record's own id when there is no row or
    // no base in it.
    const int64_t base = EditTable->IsEmpty() ? ObjectId : EditTable->Value("BASEGOODSID").AsInt64Def(ObjectId);
    // A refusal is raised: the dialog keeps the input and shows the tip.
    TqxDynamicRequest().CallProc("qxGoodsService", "SaveGoodsInfo", {Variant(base), Variant(w.Finish())});
    // Reached only when the call did not throw; after a refusal the deltas remain, and the next
    // save sends them again.
    EditTable->ClearDelta();
    Prices.ClearDelta();
}

void TqxGoodsEditor::DoCancel() {
    TqxBaseInfoEditor::DoCancel();
    if (Prices.Active()) Prices.CancelUpdates();
    ShowExtras();
}

// Taking over BASEGOODSID would tie the copy to the family of its source, since stock and prices
// are found through that field.
std::unique_ptr<TqxBaseInfoCopy> TqxGoodsEditor::GetBaseInfoCopyClass() {
    auto copy = std::make_unique<TqxBaseInfoCopy>(this);
    // The copy is a goods of its own, in the base unit.
    for (const char* f : {"BASEGOODSID", "RATE", "CODE_", "BARCODE"}) copy->AddSkipField(f);
    return copy;
}

// Keeps pairs of kind and price only. The row ids and the GOODSID are left behind, because
// SetPrice gives the pasted rows their own.
void TqxGoodsEditor::DoCopyRecord() {
    TqxBaseInfoEditor::DoCopyRecord();
    copiedPrices_.clear();
    for (int i = 0; Prices.Active() && i < Prices.RecordCount(); ++i)
        copiedPrices_.emplace_back(Prices.RowValues(i).at(static_cast<size_t>(Prices.FieldIndex("PRICEID"))).AsInt64Def(0),
                                   Prices.RowValues(i).at(static_cast<size_t>(Prices.FieldIndex("PRICE"))));
}

void TqxGoodsEditor::DoPasteRecord() {
    TqxBaseInfoEditor::DoPasteRecord();
    // SetPrice replaces the price of a kind that has one and appends a row for one that has none.
    // An empty price is passed over, because as an empty text it would delete the row.
    for (const auto& [kind, price] : copiedPrices_)
        if (!price.IsEmptyOrNull()) SetPrice(kind, price.AsCurrency().ToString());
    ShowExtras();
}

// Searches by index and leaves the cursor of Prices where it is. Empty when the kind has no row.
Variant TqxGoodsEditor::Price(int64_t priceKind) const {
    if (!Prices.Active()) return Variant();
    const int kind = Prices.FindField("PRICEID"), price = Prices.FindField("PRICE");
    for (int i = 0; kind >= 0 && price >= 0 && i < Prices.RecordCount(); ++i) {
        // The row in edit is read through the open edit, so a value not yet posted is seen; the
        // others come from the stored rows.
        const bool current = i == Prices.RecNo() && Prices.InEdit();
        const Variant& k = current ? Prices.Value(kind) : Prices.RowValues(i).at(static_cast<size_t>(kind));
        if (k.AsInt64Def(0) == priceKind)
            return current ? Prices.Value(price) : Prices.RowValues(i).at(static_cast<size_t>(price));
    }
    return Variant();
}

void TqxGoodsEditor::SetPrice(int64_t priceKind, const std::string& typed) {
    data::DataTable* t = EditTable;
    Variant v;
    if (!t || !t->Active() || (t->IsEmpty() && !t->InEdit()) || !Prices.Active() || Prices.ReadOnly() ||
        !ParsePrice(typed, v))
        return;
    // Locate moves the cursor, so an open edit is closed first.
    if (Prices.InEdit()) Prices.Post();
    const bool found = Prices.Locate("PRICEID", Variant(priceKind));
    // No text means no price: the row goes, and a kind without a row needs nothing.
    if (v.IsEmptyOrNull()) {
        if (found) Prices.Delete();
        return;
    }
    if (found) {
        Prices.Edit();
    } else {
        const TDateTime now = ClientNow();
        // The new row carries this goods and this shop, the very pair DoLoadRecord keeps when the
        // record is read again.
        Prices.Append();
        Prices.SetValue("ID_", Variant(GetNewId()));
        Prices.SetValue("CD_", Variant(now));
        Prices.SetValue("GOODSID", Variant(ObjectId));
        Prices.SetValue("PRICEID", Variant(priceKind));
        Prices.SetValue("SHOPID", Variant(ClientConfig().ShopId));
    }
    // Written for changed and new rows alike, while CD_ is set only when the row is appended.
    Prices.SetValue("MD_", Variant(ClientNow()));
    Prices.SetValue("PRICE", v);
    // Posted at each keystroke: typing 12 into an empty field appends a row with 1, then finds
    // that row and changes it to 12.
    Prices.Post();
}

// Copies the tables' values into the widgets; it does nothing while there is no form. The typing
// handlers do not call it, since setText would reformat the text under the cursor.
void TqxGoodsEditor::ShowExtras() {
    TfmBaseInfoEdit* f = Form();
    if (!f) return;
    data::DataTable* t = EditTable;
    // A new goods counts as a record while its insert is open, though the table is still empty.
    const bool has = t && t->Active() && (!t->IsEmpty() || t->InEdit());
    if (TqxDropDownTreeEdit* classes = card_.Classes) {
        classes->SetEditValue(has ? t->Value("GOODSCLASS_ID") : Variant());
        classes->setEnabled(!IsReadOnly);
    }
    if (QLineEdit* recent = card_.RecentPrice) {
        // Shown as the goods list shows it: the cost style says whether it is hidden.
        const ui::SpinEditStyle* cost = Style("StyleCostPrice");
        const bool masked = cost && cost->Masks();
        recent->setText(masked ? QString(kCostMask) : has ? PriceText(t->Value("RECENTPRICE")) : QString());
        // A hidden price is also locked, so nobody types into the mask text and has that stored as
        // a price.
        recent->setReadOnly(IsReadOnly || masked);
    }
    for (const auto& [kind, e] : card_.Prices) {
        if (!e) continue;
        e->setText(PriceText(Price(kind)));
        e->setReadOnly(IsReadOnly);
    }
}

}  // namespace qx
