// Serial numbers of bill lines: the processor a bill handler owns keeps a serial
// goods line's quantity equal to its count of serial numbers, opens the serial
// window for the current line, lists the numbers in stock when goods go out and
// checks the numbers before saving. Rows live in the bill's serial table
// (logical name "SEQUENCEDETAIL"). Owned by its handler. UI thread only.
#pragma once
#include <map>
#include <memory>
#include <string>

#include "qxBillClasses.h"
#include "qxConsts.h"
#include "qxDataTable.h"

namespace qx {

class TqxGoodsBaseInfo;

class TqxBillSequenceProcessor : public TqxBillHelperObject {
    Q_OBJECT
public:
    explicit TqxBillSequenceProcessor(TqxBillActionHandler* AHandler);

    bool Enabled = true;
    bool ShowSelectedColumn = true;
    // Set: the window does not write its rows into the serial table on OK.
    bool KeepWindowData = false;
    bool ShowRemarkColumn = true;
    int64_t BatchId = 0;
    // The goods of a line being filled, which the goods cache takes only once the
    // line holds them; the window names them. Null: the line's cached goods.
    const TqxGoodsBaseInfo* CurrentGoods = nullptr;

    // The bill's mode; a dynamic bill by the current line's "InOut".
    TqxSequenceSupportType GetSupportType() const;
    virtual int64_t GetStoreHouseId();
    int64_t GetGoodsId() const;
    int64_t GetBillDetailId() const;
    data::DataTable* GetSequenceDataSet() const;
    // The cached goods of the current line (null when not cached).
    TqxGoodsBaseInfo* LineGoods() const;

    // Double-click on a serial goods' quantity: the window for the current line.
    virtual void OnQtyDblClick();
    // Opens the serial window for the current line (nothing while disabled).
    void Execute() override;
    virtual void FilterSequenceDataSet();
    // The numbers in stock that the line may take; the line's own ones left out.
    virtual void FillStocksDataSet();
    virtual void DoAfterSequenceCodeEdited(data::DataTable& AWindowTable);
    // The line's "Qty" := its count of serial rows.
    void RefreshDetailQty();
    // A serial goods line whose quantity is not exactly its count of rows: tip and silent abort.
    virtual void CheckSequenceBeforeSave();
    // True (after the tip) when two rows of the bill hold one number of one goods.
    virtual bool CheckDuplicated();

    // The storehouse a line's numbers were taken from.
    void AddOutStockList(int64_t AStoreHouseId, int64_t ALineId);
    void ClearBillOutStockList() { outStock_.clear(); }
    void RefreshBillOutStockList();
    // -1 when the line has no entry.
    int64_t OutStockOf(int64_t ALineId) const;
    // Rows of "SEQUENCECODE" and "Remark" become serial rows of the current line.
    void AddSequenceCodeFast(data::DataTable& ACodes);
    data::DataTable& Stocks() { return stocks_; }

private:
    std::map<int64_t, int64_t> outStock_;
    data::DataTable stocks_{"SequenceStocks"};
};

}  // namespace qx
