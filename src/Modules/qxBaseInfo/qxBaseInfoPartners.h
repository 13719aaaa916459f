// The partner list "往来单位" and its card: besides the partner row, the card
// shows the partner's preset sale price kind and discount kind of this shop
// (its "PartnerFinacial" row's SALEPRICEID and SALEDISCID, 0 or none:
// "不使用预设售价", "不使用预设折扣"), the prices and discounts bills take for
// the partner's goods; read with the row and saved together with it through
// the base-information service ("GetPartnerFinancialData", "SavePartner").
// UI thread only.
#pragma once
#include <QPointer>

#include "qxBaseInfoLists.h"

class QComboBox;

namespace qx {

class TfmBaseInfoEdit;

class TqxPartnerAction : public TqxListAction<bitPartner> {
public:
    static void RegisterSelf();
};

class TqxPartnerEditor : public TqxListEditorOf<bitPartner> {
public:
    using TqxListEditorOf<bitPartner>::TqxListEditorOf;
    QDialog* GetEditFormClass() override;
    bool GetModified() override;
    void DoSetIsReadOnly(bool value) override;
    void DoLoadRecord(int64_t id) override;
    void DoNewRecord() override;
    void DoSave() override;
    void DoCancel() override;

    // The kind chosen for "SALEPRICEID" or "SALEDISCID" (0: none); the shop's row
    // is made when the partner has none yet.
    void SetPresetKind(const std::string& AField, int64_t AKind);
    // The kind the partner has (0: none).
    int64_t PresetKind(const std::string& AField) const;
    // The two choices from the record.
    void ShowPresets();

    data::DataTable Finance{"PartnerFinacial"};

private:
    QPointer<QComboBox> price_, discount_;
};

// The kinds a preset may name, the "none" entry first: the price kinds
// ("PRICENAMES") or the discount kinds ("DISCNAMES") the user may use.
std::vector<std::pair<int64_t, std::string>> PresetKinds(bool APrices);

}  // namespace qx
