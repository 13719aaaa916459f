// The window "支付方式" in which the paid amount of a bill is split over the
// payment types: one row per payment type in use (and per stopped type the bill
// already has) with its amount. The model keeps the rows and moves them from
// and to the bill's payment table; the dialog is a grid over it with "确定" and
// "取消". The payment box creates the window when needed and frees it after
// each use. UI thread only.
#pragma once
#include <QDialog>

#include "qxDialog.h"

#include <functional>
#include <string>

#include "qxCurrency.h"
#include "qxDataTable.h"

class QTableView;

namespace qx {

class TqxPaymentTypeEditorModel {
public:
    TqxPaymentTypeEditorModel();
    // Rows: "PaymentTypeId", "PaymentTypeName", "Total" (currency).
    data::DataTable& Rows() { return rows_; }

    data::DataTable* PaymentTable = nullptr;
    data::DataTable* ListTable = nullptr;
    int64_t BillId = 0;
    bool Editable = true;
    // Supplies the id of a new payment row.
    std::function<void(int64_t&)> OnGetNewId;

    // One row per payment type in use with a total of 0 (the list's current row kept).
    void InitMemDataSet();
    // The payment rows' amounts into the rows of their types; a type not offered
    // (stopped) is shown with its amount, so the rows still make the bill's sum.
    void LoadFromBillPaymentDataSet();
    // Sets the amount of a type's row; false when no row has the type. A typed
    // number enters rounded to the currency's 1/10000.
    bool SetTotal(int64_t paymentTypeId, Currency total);
    bool SetTotal(int64_t paymentTypeId, double total) { return SetTotal(paymentTypeId, Currency::FromDouble(total)); }
    // The amount of a type's row (0 without one), exact and as a number to show.
    Currency Amount(int64_t paymentTypeId) const;
    double Total(int64_t paymentTypeId) const { return Amount(paymentTypeId).ToDouble(); }
    // The sum of every row as the window's footer shows it.
    Currency RowsTotal() const;
    // The summary text and the summed total of the rows above 0.
    void BuildReturnValue();
    const std::string& SummaryText() const { return summary_; }
    Currency SummedTotal() const { return sum_; }
    // The rows into the payment table: amounts set, rows added, rows of 0 deleted.
    void SaveToBillPaymentDataSet();

    // The events the payment table gets while the window lives.
    void PaymentAfterInsert(data::DataTable& t);
    void PaymentBeforePost(data::DataTable& t);

private:
    data::DataTable rows_{"PaymentTypes"};
    std::string summary_;
    Currency sum_;
};

class TfmPaymentTypeEditor : public TqxDialog {
    Q_OBJECT
public:
    explicit TfmPaymentTypeEditor(QWidget* parent = nullptr);
    ~TfmPaymentTypeEditor() override;
    TqxPaymentTypeEditorModel& Model() { return model_; }
    // Footer format of the amount column: "合计:" + the money format.
    void SetMoneyFormat(const std::string& format);
    const std::string& FooterFormat() const { return footer_; }
    // Fills the rows, then shows the window modally; true for "确定".
    bool ShowModal();
    // "确定": the return value is built and the window closes with OK.
    void OkClick();

    // Answers the window in place of the user (headless runs); unset: the window is shown.
    static std::function<bool(TfmPaymentTypeEditor&)> Presenter;

private:
    TqxPaymentTypeEditorModel model_;
    QTableView* grid_ = nullptr;
    std::string footer_ = "合计:0.00;合计:-0.00", moneyFormat_ = "0.00";
};

}  // namespace qx
