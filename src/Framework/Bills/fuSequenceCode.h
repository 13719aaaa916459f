// The serial-number window of a bill line: numbers typed one by one, made as a
// numbered range, read from a text file or picked from the stock list. The model
// holds the rows shown and writes the chosen ones into the bill's serial table on
// OK; the dialog only binds it. The model keeps a pointer to the serial table and
// the stock list it is given, which must outlive it. UI thread only.
#pragma once
#include <QDialog>

#include "qxDialog.h"

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "qxConsts.h"
#include "qxDataTable.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTableView;

namespace qx {

class TqxSequenceCodeModel {
public:
    explicit TqxSequenceCodeModel(TqxSequenceSupportType AMode);

    TqxSequenceSupportType Mode;
    int64_t GoodsId = 0, BillId = 0, BillDetailId = 0, StoreHouseId = 0, BatchId = 0;
    bool ShowSelectedColumn = true, KeepWindowData = false, ShowRemarkColumn = true, ReadOnly = false;
    std::string DefaultRemark;
    // The numbers in stock (out mode); null when none.
    data::DataTable* Stocks = nullptr;
    // The row to focus after a refusal (-1: none).
    int FocusRow = -1;

    // "序列号生成" for entering numbers, "序列号选择" otherwise.
    std::string Caption() const;
    // Rows shown: "SequenceCode", "Remark", "IsNew", "Selected".
    data::DataTable& Rows() { return rows_; }
    std::string FooterText() const;
    // Delete and clear are offered only when numbers are entered and may be changed.
    bool CanEditList() const { return Mode == stInput && !ReadOnly; }

    // The serial table filtered to the line: its rows are shown (with the stock list
    // in out mode) and its posts get the line's goods, bill, line and times.
    void SetDataSource(data::DataTable* ASerials);
    // One typed number; false after a tip.
    bool AddCode(const std::string& AText);
    // prefix + number with at least ADigits digits + suffix, for each number of the range.
    bool AddRange(const std::string& APrefix, int64_t AStart, int64_t AEnd, int ADigits, const std::string& ASuffix);
    // One number per non-empty line of a UTF-8 (else GBK) text; false after a tip, nothing added.
    bool LoadFromText(const std::string& ABytes);
    bool LoadFromFile(const std::filesystem::path& APath);
    // A number changed in the list; an empty one is refused (the row keeps its number).
    bool EditCode(int ARow, const std::string& AText);
    void SetSelected(int ARow, bool ASelected);
    void DeleteRows(std::vector<int> ARows);
    void ClearRows();
    // OK: the chosen rows replace the line's serial rows. With none chosen: tip and
    // silent abort, the line's rows untouched.
    void Accept();

private:
    bool Has(const std::string& ACode) const;
    int RowOf(const std::string& ACode);
    void Append(const std::string& ACode, const std::string& ARemark, int AIsNew, int ASelected);

    data::DataTable rows_{"SequenceCodes"};
    std::set<std::string> codes_;
    data::DataTable* serials_ = nullptr;
};

// The dialog over the model.
class TfmSequenceCode : public TqxDialog {
    Q_OBJECT
public:
    TfmSequenceCode(TqxSequenceCodeModel& AModel, const std::string& AGoodsName, const std::string& AGoodsCode,
                    const std::string& ASpecial, const std::string& AStockDate, QWidget* AParent = nullptr);
    TqxSequenceCodeModel& Model() { return model_; }
    // Shows the model's rows again.
    void Reload();

protected:
    // Enter in the serial field adds the number typed, or confirms when it is
    // empty; in the range fields it adds the range; in the remark it goes back
    // to the serial field.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Run(const std::function<void()>& AStep);
    TqxSequenceCodeModel& model_;
    QPushButton *btnAdd_ = nullptr, *btnBatch_ = nullptr, *ok_ = nullptr;
    QTableView* grid_;
    QLabel* footer_;
    QLineEdit *edManual_, *edPrefix_, *edSuffix_, *edRemark_;
    QSpinBox *edStart_, *edEnd_, *edDigits_;
};

}  // namespace qx
