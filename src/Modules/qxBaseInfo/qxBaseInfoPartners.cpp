/*
 * Adds a preset price and a preset discount to the partner card and saves them with the partner.
 * Both kinds live in Finance, a table beside EditTable with this shop's row for the partner.
 * DoLoadRecord fills it, a choice in a box goes into it through SetPresetKind, and ShowPresets
 * sets the boxes from it again. DoSave sends the deltas of both tables in one call.
 */
#include "qxBaseInfoPartners.h"

#include <QComboBox>
#include <QFormLayout>
#include <QLabel>

#include "fuBaseInfoEdit.h"
#include "qxClientClasses.h"
#include "qxDataStream.h"
#include "qxDateTime.h"
#include "qxDynamicRequest.h"
#include "qxFramework.h"
#include "qxRemoteDataAdapter.h"

namespace qx {

// Kind 0, no preset, comes first and is the only item when the lookup table is absent, inactive or
// lacks a field. The loop condition tests id and name before it touches t, which may be null.
std::vector<std::pair<int64_t, std::string>> PresetKinds(bool APrices) {
    std::vector<std::pair<int64_t, std::string>> kinds{{0, APrices ? "不使用预设售价" : "不使用预设折扣"}};
    data::DataTable* t = Framework().GetLookupInterface().FindLookupTable(APrices ? "PRICENAMES" : "DISCNAMES");
    const int id = t && t->Active() ? t->FindField("ID_") : -1, name = t ? t->FindField("NAME_") : -1;
    for (int i = 0; id >= 0 && name >= 0 && i < t->RecordCount(); ++i) {
        const auto& row = t->RowValues(i);
        kinds.emplace_back(row.at(static_cast<size_t>(id)).AsInt64Def(0), row.at(static_cast<size_t>(name)).AsStringDef(""));
    }
    return kinds;
}

// Pairs the partner kind with the action and editor classes that know the presets, instead of the
// plain template editor.
void TqxPartnerAction::RegisterSelf() {
    RegisterListKind(bitPartner, ActionClassOf<TqxPartnerAction>(), EditorClassOf<TqxPartnerEditor>());
}

QDialog* TqxPartnerEditor::GetEditFormClass() {
    auto* f = static_cast<TfmBaseInfoEdit*>(TqxListEditor::GetEditFormClass());
    auto add = [&](const char* name, const char* caption, const char* field, bool prices) {
        auto* box = new QComboBox(f->tsBaseInfoEdit);
        box->setObjectName(name);
        for (const auto& [kind, text] : PresetKinds(prices))
            box->addItem(QString::fromStdString(text), QVariant::fromValue<qlonglong>(kind));
        f->lcBaseInfo->addRow(QString::fromUtf8(caption), box);
        // Qt emits activated only for a choice by the user, so setCurrentIndex in ShowPresets does
        // not write back into Finance. With f as context the connection ends with the dialog.
        QObject::connect(box, &QComboBox::activated, f, [this, f, box, field] {
            SetPresetKind(field, box->currentData().toLongLong());
            f->UpdateActions();
        });
        return box;
    };
    price_ = add("edSalePrice", "预设售价", "SALEPRICEID", true);
    discount_ = add("edSaleDisc", "预设折扣", "SALEDISCID", false);
    QObject::connect(f, &TfmBaseInfoEdit::RecordShown, f, [this] { ShowPresets(); });
    return f;
}

// A changed preset alone makes the card modified, even when the partner row is untouched.
bool TqxPartnerEditor::GetModified() { return TqxBaseInfoEditor::GetModified() || DataTableModified(&Finance); }

void TqxPartnerEditor::DoSetIsReadOnly(bool value) {
    TqxBaseInfoEditor::DoSetIsReadOnly(value);
    Finance.SetReadOnly(value);
    ShowPresets();
}

void TqxPartnerEditor::DoLoadRecord(int64_t id) {
    TqxListEditorOf<bitPartner>::DoLoadRecord(id);
    // Opened for writing even on a read-only card, because the load below fills the table and
    // deletes rows. The card's own state is put back at the end.
    Finance.SetReadOnly(false);
    if (Finance.Active()) Finance.Clear();
    data::RemoteDataAdapter adapter(*Framework().GetROBaseInfoService());
    adapter.SetGetDataCall("GetPartnerFinancialData");
    adapter.GetDataCall().SetParam("APartnerId", Variant(id));
    adapter.GetDataCall().SetParam("AShopId", Variant(ClientConfig().ShopId));
    // A partner id the service does not know answers every partner: only this one's row stays.
    if (id > 0) adapter.Fill(Finance);
    // After a Delete the loop tests the current row again and does not step on, so it relies on
    // the next row having moved up.
    for (Finance.First(); Finance.Active() && !Finance.Eof();) {
        if (Finance.Value("PARTNER_ID").AsInt64Def(0) != id)
            Finance.Delete();
        else
            Finance.Next();
    }
    // Forgets the deletions just made; otherwise the next save would send them as changes.
    if (Finance.Active()) Finance.ClearDelta();
    Finance.SetReadOnly(IsReadOnly);
}

void TqxPartnerEditor::DoNewRecord() {
    TqxListEditorOf<bitPartner>::DoNewRecord();
    ShowPresets();
}

int64_t TqxPartnerEditor::PresetKind(const std::string& AField) const {
    // First() moves the cursor and so needs a non-const table; the values are not changed.
    auto& t = const_cast<data::DataTable&>(Finance);
    if (!t.Active() || (t.IsEmpty() && !t.InEdit()) || t.FindField(AField) < 0) return 0;
    t.First();
    return t.Value(AField).AsInt64Def(0);
}

// Writes the choice into Finance and posts it at once, but nothing reaches the server before
// DoSave. A read-only card or an inactive table takes no choice.
void TqxPartnerEditor::SetPresetKind(const std::string& AField, int64_t AKind) {
    if (IsReadOnly || !EditTable) return;
    if (!Finance.Active()) return;
    if (Finance.IsEmpty()) {
        // The shop's row of a partner that has none yet: nothing owed, no limits.
        Finance.Append();
        const TDateTime now = ClientNow();
        Finance.SetValue("ID_", Variant(Framework().GetId()));
        Finance.SetValue("CD_", Variant(now));
        Finance.SetValue("MD_", Variant(now));
        Finance.SetValue("SHOP_ID", Variant(ClientConfig().ShopId));
        Finance.SetValue("PARTNER_ID", Variant(ObjectId));
        for (const char* money : {"INIRECIEVE", "INIPAY", "INIREMAIN", "RECIEVE", "PAY", "CREDITEDGE", "REMAIN",
                                  "MAXPAY", "MAXRECIEVE", "MAXDELTA"})
            Finance.SetValue(money, Variant(Currency()));
        for (const char* days : {"PAYLIMITDAYS", "RECIEVELIMITDAYS"}) Finance.SetValue(days, Variant(int32_t(0)));
        Finance.SetValue("SALEPRICEID", Variant(int64_t(0)));
        Finance.SetValue("SALEDISCID", Variant(int64_t(0)));
    } else {
        Finance.First();
        Finance.Edit();
        Finance.SetValue("MD_", Variant(ClientNow()));
    }
    Finance.SetValue(AField, Variant(AKind));
    Finance.Post();
}

void TqxPartnerEditor::ShowPresets() {
    for (auto [box, field] : {std::pair{price_.data(), "SALEPRICEID"}, {discount_.data(), "SALEDISCID"}}) {
        if (!box) continue;
        const int64_t kind = PresetKind(field);
        // For example kind 7, missing from the box, gives -1; an item "7" is appended and its
        // index is count - 1.
        int at = box->findData(QVariant::fromValue<qlonglong>(kind));
        // A kind the user may not see shows by its number.
        if (at < 0) {
            box->addItem(QString::number(kind), QVariant::fromValue<qlonglong>(kind));
            at = box->count() - 1;
        }
        box->setCurrentIndex(at);
        box->setEnabled(!IsReadOnly);
    }
}

void TqxPartnerEditor::DoSave() {
    // Calls the base past TqxListEditor::DoSave, which would send the partner row alone through
    // SaveBaseInfo and clear its delta.
    TqxBaseInfoEditor::DoSave();
    if (!EditTable) return;
    if (EditTable->InEdit()) EditTable->Post();
    if (Finance.InEdit()) Finance.Post();
    if (!EditTable->HasDelta() && !Finance.HasDelta()) return;
    // One stream carries both deltas, the partner's before Finance's; a table without changes is
    // left out.
    data::DataStreamWriter w;
    if (EditTable->HasDelta()) w.WriteDelta(EditTable->GetDelta());
    if (Finance.HasDelta()) w.WriteDelta(Finance.GetDelta());
    // A refusal is raised: the card keeps the input and shows the tip.
    TqxDynamicRequest().CallProc("qxBaseInfoService", "SavePartner", {Variant(w.Finish())});
    EditTable->ClearDelta();
    Finance.ClearDelta();
    Framework().GetLookupInterface().RefreshLookup(BaseInfoType, 0);
}

void TqxPartnerEditor::DoCancel() {
    TqxBaseInfoEditor::DoCancel();
    // Takes back the posted but unsaved choices, after which the boxes show the loaded kinds
    // again.
    if (Finance.Active()) Finance.CancelUpdates();
    ShowPresets();
}

}  // namespace qx
