// The payment split box of the bill forms: a read-only text listing the payment
// types of the bill with their amounts (the hint puts one on each line) and a
// button (also double-click, Enter on an empty box or with Ctrl) that opens the
// editor "支付方式". The box writes the bill's payment table, one row per type
// used, and the total into the header field it names. A companion spin box, the
// fast edit, takes one amount that goes entirely to the default payment type.
// The tables belong to the form. UI thread only.
#pragma once
#include <QWidget>

#include <functional>
#include <string>

#include "qxCurrency.h"
#include "qxDataTable.h"

class QDoubleSpinBox;
class QLineEdit;
class QToolButton;

namespace qx {

class TfmPaymentTypeEditor;

class TqxPaymentBox : public QWidget {
    Q_OBJECT
public:
    explicit TqxPaymentBox(QWidget* parent = nullptr);
    ~TqxPaymentBox() override;

    // The bill's payment table ("ID_", "CD_", "MD_", "Bill_Id", "PaymentType_Id", "Money").
    data::DataTable* DataSource = nullptr;
    // The bill header ("ID_", "CurMoney" and the field FieldName).
    data::DataTable* BillDataSource = nullptr;
    // The payment types ("ID_", "NAME_", "Stoped", "IsDefault").
    data::DataTable* ListSource = nullptr;
    std::string FieldName;
    std::function<void(int64_t&)> OnGetNewId;
    // After the box wrote the payment rows and the header's amount.
    std::function<void()> OnChanged;
    QDoubleSpinBox* GetFastEdit() const { return fastEdit_; }
    void SetFastEdit(QDoubleSpinBox* edit);

    // Opens the editor and, on OK, writes the payment rows and the header's total.
    void DoButtonClick();
    // The fast edit's amount as the only payment row, of the default type.
    void DoFastEditValueChanged();
    // The fast edit's value out of range: a tip, the header's current money back.
    void DoValidateFastEditValue();
    void RefreshDisplayText();
    void RefreshHintText();
    std::string PaymentTypeIdToName(int64_t id) const;
    // -1 when no payment type in use is the default.
    int64_t GetDefaultPaymentTypeId();

    std::string Text() const;
    std::string Hint() const;
    // Whether the payment table may be changed.
    bool PaymentEditable() const { return editable_; }

protected:
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    std::string Rows(const char* separator) const;
    void SetFastValue(Currency v);
    void ConnectFastEdit(bool on);

    QLineEdit* edit_;
    QToolButton* button_;
    QDoubleSpinBox* fastEdit_ = nullptr;
    bool editable_ = true;
    bool fastConnected_ = false;
};

}  // namespace qx
