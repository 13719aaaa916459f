// Checks the open bill before it is saved, asks whether to save a changed bill
// before it is left, merges a newly chosen goods line into an existing line of
// the same goods, and reloads a line's goods information from the server.
// Owned by its handler. UI thread only.
#pragma once
#include <string>

#include "qxBillClasses.h"

namespace qx {

class TqxBillValidator : public TqxBillHelperObject, public IqxBillValidator {
    Q_OBJECT
public:
    explicit TqxBillValidator(TqxBillActionHandler* AHandler);
    ~TqxBillValidator() override;

    // Each refusal shows its tip, focuses its field and answers false; a line
    // price below zero is asked about first (cancel answers false).
    bool CheckBill() override;
    // Cancel: false; yes saves; no or nothing to save: true.
    bool CheckToSave() override;
    // "没有选择商品!" for an id not above 0.
    void ValidateDetailGoods(int64_t AGoodsId) override;
    bool CheckSelectedGoods(TqxGoodsInfo* AGoodsInfo) override;

    virtual bool ValidatMultiStoreHouse();
    // False when the new line was merged into an existing one and deleted.
    bool CheckDuplicatedLine(TqxGoodsInfo* AGoodsInfo);
    // The current line's field above 0; otherwise asks (ask set) or refuses.
    bool CheckZero(const std::string& AFieldName, bool AAsk);

protected:
    // The caption the form gave a header control or a detail field (kept in the
    // configuration); def when none.
    std::string ControlCaption(const std::string& AControl, const std::string& ADef) const;
    std::string ColumnCaption(const std::string& AField, const std::string& ADef) const;
    // The current line's goods name from the goods cache; empty when unknown.
    std::string LineGoodsName();
    void FocusControl(const std::string& AControl);
    void FocusColumnByName(const std::string& AColumnName);
};

}  // namespace qx
