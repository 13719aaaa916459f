// The serial-number change bill "序列号调整单": in one storehouse each line
// replaces a goods item's serial number in stock by a new one. Its handler,
// tables, checks and serial-number processor; the window is TfmSequenceChange.
// UI thread only.
#pragma once

#include "fuBillAction.h"
#include "qxBillDataObject.h"
#include "qxBillSequenceSupport.h"
#include "qxBillValidator.h"

namespace qx {

class TqxSequenceChangeAction : public TqxBillActionHandler {
public:
    void InitConfig() override;
    void InitClasses() override;
    // Every line needs its old and its new number.
    void BeforeSave() override;
    static void RegisterSelf();
};

class TqxSequenceChangeBillDataObject : public TqxBillDataObject {
public:
    using TqxBillDataObject::TqxBillDataObject;
    void DoDetailBeforePost(data::DataTable& ATable) override;
};

class TqxSequenceChangeBillValidator : public TqxBillValidator {
public:
    using TqxBillValidator::TqxBillValidator;
    bool CheckBill() override;
    // Serial goods only; lines of one goods stay apart (each holds one number).
    bool CheckSelectedGoods(TqxGoodsInfo* AGoodsInfo) override;
};

class TqxSequenceChangeBillSequenceProcessor : public TqxBillSequenceProcessor {
public:
    explicit TqxSequenceChangeBillSequenceProcessor(TqxBillActionHandler* AHandler);
    int64_t GetStoreHouseId() override;
    void CheckSequenceBeforeSave() override {}
    void FilterSequenceDataSet() override {}
    // The numbers of the line's goods in the bill's storehouse.
    void FillStocksDataSet() override;
    // The chosen number becomes the line's old number.
    void DoAfterSequenceCodeEdited(data::DataTable& AWindowTable) override;
    // One goods' old (then new) number twice in the bill: tip, true.
    bool CheckDuplicated() override;
};

class TfmSequenceChange : public TqxBillActionForm {
public:
    explicit TfmSequenceChange(TqxActionHandler* owner);
    QWidget* GetFocusControl() override { return GetFormControl("edStoreHouse"); }
    void InitForm() override;
    void InitDetailColumns() override;
    void InitSequenceButtons() override {}
    void InitRefBillButtons() override {}
    void InitCustomButtons() override { AddButtons({actNewRecord, actDeleteRecord}, true); }
    void UpdateDetailInfo() override;
    void BillStatusChanged() override;
    // The column of a detail field in the window's grid (-1 when none).
    int DetailColumn(const std::string& field) const;
    void FocusDetail(int recNo, const std::string& field);
    QAction* actRefreshCost;

private:
    TqxBillDetailModel* model_ = nullptr;
};

}  // namespace qx
