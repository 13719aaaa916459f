// The repair module's queries on the plug-in query form: the repair
// storehouse's stock, the tasks near or past their time limit (opened with
// parameters by the warning panel, it queries at once) and the repair history.
// None has a date range. UI thread only.
#pragma once
#include "RepairManage.h"
#include "fuQueryAction.h"

class QLabel;
class QLineEdit;

namespace qx {

class TkzBaseInfoEdit;

constexpr int64_t kRepairStockReportId = 0x329AB028016C5078;
constexpr int64_t kRepairUncompleteReportId = 0x76DDC0E900915078;
constexpr int64_t kRepairHistoryReportId = 0x513831EB01785078;

// The common window: toolbar, footer count, no date range.
class TfmRepairReport : public TfmQueryAction {
    Q_OBJECT
public:
    explicit TfmRepairReport(TqxActionHandler* owner);
    void InitToolBar() override;
    void actQueryExecute() override;
    // A goods, partner or text condition in the condition box.
    TkzBaseInfoEdit* AddLookup(const char* name, const char* caption, TqxSelectType type);
    QLineEdit* AddText(const char* name, const char* caption);
    // Without the serial-number module the serial column goes, and with
    // hideEditor its editor and label.
    void HideSequence(bool hideEditor);

    QLabel* lblFooter;
    QLineEdit* edSequenceCode = nullptr;
    QLabel* lblSequenceCode = nullptr;
};

class TfmRepairStockReport : public TfmRepairReport {
    Q_OBJECT
public:
    explicit TfmRepairStockReport(TqxActionHandler* owner);
    void BindParams() override;
    TkzBaseInfoEdit* edGoods;
};

class TfmRepairUncompleteReport : public TfmRepairReport {
    Q_OBJECT
public:
    explicit TfmRepairUncompleteReport(TqxActionHandler* owner);
    // Without conditions of its own it shows the tasks when it opens.
    void InitForm() override;

private:
    bool opened_ = false;
};

class TfmRepairHistoryReport : public TfmRepairReport {
    Q_OBJECT
public:
    explicit TfmRepairHistoryReport(TqxActionHandler* owner);
    void BindParams() override;
    TkzBaseInfoEdit *edGoods, *edPartner;
};

class TqxRepairReportAction : public TqxQueryActionHandler {
public:
    void OnInit() override;
    void BeforeCreateGridColumnController() override;
};

class TqxRepairStockReportAction : public TqxRepairReportAction {
public:
    static void RegisterSelf();
};

class TqxRepairUncompleteReportAction : public TqxRepairReportAction {
public:
    // The handler's operation, then the window's query runs.
    bool ExecuteWithParams(const TqxParams& params) override;
    static void RegisterSelf();
};

class TqxRepairHistoryReportAction : public TqxRepairReportAction {
public:
    static void RegisterSelf();
};

}  // namespace qx
