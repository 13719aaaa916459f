// Common helpers of the client framework, the bill model and the plug-ins:
// message boxes and the silent abort, the wait cursor, the TCP probe, server
// errors without the remoting prefix, byte tests on the GBK form of a text,
// number rounding to the configured formats and the record of the last used
// functions. UI thread only, except TestConnect.
#pragma once
#include <QObject>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "qxCurrency.h"
#include "qxException.h"
#include "qxTypes.h"
#include "qxVariant.h"

class QDateEdit;
class QLayoutItem;
class QTableView;
class QToolBar;
class QToolButton;
class QMenu;
class QWidget;

namespace qx {

namespace data {
class DataTable;
}
namespace ui {
class DBGridView;
}

// The silent abort: stops a command without a further message.
class EAbort : public Exception {
public:
    EAbort() : Exception("Operation aborted") {}
};
[[noreturn]] void Abort();
// True for the silent abort and for messages that say "aborted".
bool IsSilentAbort(const std::exception& e);

// One message dialog as asked for.
struct TqxDialogRequest {
    std::string Text;
    std::string Caption;
    TqxDialogType Kind = pdtNormal;
    TqxButtonTypeArray Buttons;
    TqxButtonType Default = pbtOk;
};
// Shows the dialog (modal) and answers the button chosen (pdrNone when closed).
TqxDialogResult ShowDialog(const TqxDialogRequest& request);
// Replaces how dialogs are shown (headless runs answer without a window); an empty
// function brings the message box back. Answers the previous one.
using TqxDialogPresenter = std::function<TqxDialogResult(const TqxDialogRequest&)>;
TqxDialogPresenter SetDialogPresenter(TqxDialogPresenter presenter);

// Delphi's Format for message texts: "%f" (two decimals, "%.nf" n, no grouping;
// money from its own digits), "%s", "%d" and "%%"; "格式字符串…缺少参数！" when
// an argument is missing.
std::string FormatF(const std::string& text, const std::vector<Variant>& args);

class TqxClientUtils {
public:
    static void ShowTip(const std::string& text);
    static void ShowWarn(const std::string& text);
    static bool AskWithCancel(const std::string& text, const std::string& caption = {});
    static bool AskWithExit(const std::string& text, const std::string& caption = {});
    static TqxDialogResult Choice(const std::string& text, const std::string& caption = {});
    static bool ChoiceYesNo(const std::string& text, const std::string& caption = {});

    // Removes the remoting layer's 38-character prefix when the text holds it.
    static std::string GetErrorMessage(const std::string& message);
    static std::string ProcessServerError(const std::string& message);
    // The text with an engine or network message put in the system's words.
    static std::string ReadableError(const std::string& message);

    // Bytes of the text's GBK form: any byte of a two-byte character.
    static bool HasMultiByteChar(const std::string& utf8);
    // A byte with the high bit set that does not start a GB2312 pair (lead 161..247,
    // trail 161..254); the last byte alone is not examined.
    static bool HasNonGB(const std::string& utf8);

    // The system service's "SaveSysLog".
    static void SaveSysLog(const std::string& text);

    // Every / some pointer of the list is null.
    static bool AllIsNil(std::initializer_list<const void*> objects);
    static bool HasNil(std::initializer_list<const void*> objects);
    // The layout item of the form whose own name, or whose widget's or layout's
    // name, is name (letter case ignored); "FindLayOutItem查找失败!" when none.
    static QLayoutItem* FindLayOutItem(QWidget* form, const std::string& name);
    // The first and the last day of the current month.
    static void PrepareDateEdit(QDateEdit* from, QDateEdit* to);
    // Costs of a bill type (code, or name): the bill types that carry costs need
    // the right to view costs (the administrator has it by code only).
    static bool HasCostPermitByBillType(const std::string& billTypeCode);
    static bool HasCostPermitByBillTypeName(const std::string& billTypeName);
    // The extended-property captions of the type (the lookup list
    // "BASEINFOEXPPROPERTIES") on the form's labels lbExp1..lbExp4 and grid
    // columns clExtProp1..clExtProp4.
    static void RefreshExpProperties(QWidget* form, TqxBaseInfoType type);
};

// The client is showing its message dialog: set while one stands (a question
// behind another counts until both have gone).
class TqxClientSysUtils {
public:
    static void BeginModaling();
    static void EndModaling();
    static bool IsModaling();
};

class TqxClientDBUtils {
public:
    // Forgets the pending changes of each table (null entries skipped).
    static void ClearDeltas(std::initializer_list<data::DataTable*> tables);
    // Deletes every row, from the last, with the controls off.
    static void ClearMemDataset(data::DataTable& table);
    // The money of a field over every stored row (null counts 0; 0 without the field).
    static Currency SumMoney(const data::DataTable& table, const char* field);
};

// Tag of the select-all check column.
constexpr int kCheckColumnTag = 333;

class TqxGridUtils {
public:
    // Focus on the first / last visible column that allows focusing.
    static void FocusFirstColumn(ui::DBGridView* view);
    static void FocusLastColumn(ui::DBGridView* view);
    // The column bound to the field (letter case ignored); -1 when none.
    static int GetColIndexByFieldName(ui::DBGridView* view, const std::string& field);
    static void SetColumnFocusing(ui::DBGridView* view, std::initializer_list<int> columns, bool focusing);
    // A check column with a "全选"/"全不选" header that sets every row; space
    // toggles the selected rows, a double click the current one (values 1 and 0).
    static void SetAsCheckColumn(ui::DBGridView* view, int column);
    // Row numbers in the vertical header while the configuration's
    // "CanShowLineNumber" is on; the width grows with the row count.
    static void SetIndicatorWidth(ui::DBGridView* view);
    static void DrawLineNumber(ui::DBGridView* view);
    // The text of a memo cell as its hint.
    static std::string OnGetGridCellHint(ui::DBGridView* view, int row, int column);
};

// The focused row becomes the only selected row (the selection mode stays).
void SelectGridFocusedRecord(QTableView* view);

std::string GetErrorMessage(const std::string& message);
bool HasNonGB(const std::string& utf8);

// Wait cursor: one level; a second BeginWait keeps the first saved cursor.
void BeginWait();
void EndWait();
bool IsWaitingCursor();

// Whether host:port accepts a TCP connection within the seconds: true as soon as
// it does; false once the time is up (a refused connection too). Waits without
// spinning; any thread.
bool TestConnect(const std::string& host, int port, double seconds);

// Rounding to the client's number formats.
class TqxNumericUtiles {
public:
    TqxNumericUtiles() = default;
    ~TqxNumericUtiles();
    TqxNumericUtiles(const TqxNumericUtiles&) = delete;
    TqxNumericUtiles& operator=(const TqxNumericUtiles&) = delete;
    // "0." and one "0" per "0" after the format's point.
    static std::string GetFormat(const std::string& format);
    static double RoundEx(int decimals, double value);
    static std::string FormatFloatEx(const std::string& format, double value);
    // Installs the rounding handler on the table's field changes (the previous
    // handler runs after it, and comes back when this object goes).
    void SetFieldsHandler(data::DataTable& table, std::vector<std::string> money, std::vector<std::string> price,
                          std::vector<std::string> qty, std::vector<std::string> oneDecimal,
                          std::vector<std::string> threeDecimal);
    void SyncNumbericValue(data::DataTable& table, int field);

private:
    data::DataTable* table_ = nullptr;
    std::function<void(data::DataTable&, int)> previous_;
    std::vector<std::string> money_, price_, qty_, one_, three_;
};

// The last ten functions a user ran, kept per user in Config/qxActionHistory.xml,
// shown as a drop-down button on a tool bar.
class TqxActionHistory : public QObject {
    Q_OBJECT
public:
    // bar may be null (no button).
    TqxActionHistory(QToolBar* bar, int64_t userId, QObject* parent = nullptr);
    ~TqxActionHistory() override;
    void PushActionName(const std::string& name, bool refresh = true);
    const std::vector<std::string>& Names() const { return names_; }
    void LoadFormXML();
    void SaveToXML();
    void RefreshUI();
    const std::string& FileName() const { return fileName_; }
    // Runs a name through the action controller (set by the action registry's owner).
    static std::function<void(const std::string&)> RunAction;

private:
    std::string fileName_;
    int64_t userId_;
    QToolBar* bar_;
    QToolButton* button_ = nullptr;
    QMenu* menu_ = nullptr;
    std::vector<std::string> names_;
};

// The process-wide history of the logged-in user (null before login).
TqxActionHistory* ActionHistory();
void SetActionHistory(std::unique_ptr<TqxActionHistory> history);

}  // namespace qx
