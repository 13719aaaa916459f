// Serial-number entry for bills: TfmSequenceFastInput "序列号快速录入" asks the
// server which stock items carry a typed serial number in the bill's
// storehouse and enters their goods and serial numbers into the bill;
// TfmSequenceList "序列号选择" lets the user tick the wanted items when more
// than one matches. The bill side is reached through IqxSequenceInputTarget
// (the plug-in bill form answers it). UI thread only.
#pragma once
#include <memory>
#include <string>

#include "qxDataTable.h"
#include "qxFormActions.h"
#include "qxBaseInfoEditor.h"
#include "qxGoodsBatchClasses.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace qx {

namespace ui {
class DBGridView;
}
class TqxGridColumnController;

// What the fast input needs of the bill it fills.
class IqxSequenceInputTarget {
public:
    virtual ~IqxSequenceInputTarget() = default;
    // The serial-number processor's storehouse; 0 when none is chosen.
    virtual int64_t GetSequenceStoreHouseId() = 0;
    // The processor's automatic quantity handling.
    virtual void SetSequenceAutoQty(bool on) = 0;
    // The batch the next goods entry takes (null: none).
    virtual void SetPresetBatch(const TqxGoodsBatchItem* batch) = 0;
    virtual void AppendDetailRow() = 0;
    // The bill form's goods entry with a text ("~<goods id>~").
    virtual void EnterGoods(const std::string& text) = 0;
    // Attaches the serial numbers of the rows to the detail rows.
    virtual void AddSequenceCodeFast(data::DataTable& rows) = 0;
    // An empty detail row, focused on its goods code.
    virtual void FocusNewGoodsRow() = 0;
};

// The server's rows for a serial number in a storehouse (the named query
// "SerialsByCode"; the typed text is a value, never SQL).
void QuerySequenceList(const std::string& sequenceCode, int64_t storeHouseId, data::DataTable& into);

// The serial numbers in stock of a goods in a storehouse, with their remarks
// (the named query "SerialsInStock"; both ids are bound by the server).
void QuerySerialsInStock(int64_t goodsId, int64_t storeHouseId, data::DataTable& into);

class TfmSequenceList : public TqxDialogActionForm {
    Q_OBJECT
public:
    explicit TfmSequenceList(QWidget* parent = nullptr);
    ~TfmSequenceList() override;
    void InitForm() override;
    // OK: nothing listed closes with Cancel; nothing ticked ticks the focused
    // row; the ticked rows stay (filter "SELECTED=1") and the dialog accepts.
    void actOkExecute();
    void Tick(int row, bool on);
    // The column dialog of the list.
    void actGridCustomizeExecute();

    data::DataTable cdsMain{"SequenceList"};
    ui::DBGridView* cvSequenceList;
    QLabel* lblFooter;
    QPushButton* btnGridCustomize;

protected:
    void showEvent(QShowEvent* e) override;

private:
    std::unique_ptr<TqxGridColumnController> columns_;
};

class TfmSequenceFastInput : public TqxDialogActionForm {
    Q_OBJECT
public:
    explicit TfmSequenceFastInput(IqxSequenceInputTarget& target, QWidget* parent = nullptr);
    // Looks the typed number up and enters what matched (through the picker
    // when not exactly one row matched).
    void actOkExecute();
    // Enters the rows into the bill.
    void AddSequences(data::DataTable& rows);

    QLineEdit* edSequenceCode;
    int64_t StoreHouseId = 0;

protected:
    void showEvent(QShowEvent* e) override;

private:
    IqxSequenceInputTarget& target_;
};

}  // namespace qx
