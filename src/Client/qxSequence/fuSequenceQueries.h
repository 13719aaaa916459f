// The serial-number queries: "序列号跟踪查询" lists every bill line that moved
// a serial number (a changed number under both its codes); "序列号库存查询"
// lists the numbers in stock, and a double click there opens the tracking of
// the row's number, goods and storehouse. UI thread only.
#pragma once
#include <memory>

#include "fuQueryAction.h"
#include "fuQueryConditions.h"
#include "kzKeyValueEdit.h"
#include "qxQueryAction.h"

class QCheckBox;
class QLineEdit;

namespace qx {

// The track query's dataset as the function declares it (one trailing blank);
// the name is sent trimmed.
constexpr const char* kSequenceTrackDataSet = "P_REPORT_SEQUENCETRACK ";
// Bills of this type stay listed when red-worded bills are hidden.
constexpr int kSequenceTrackKeptBillType = 1667;

class TfmSequenceTrackQuery : public TfmQueryAction {
    Q_OBJECT
public:
    explicit TfmSequenceTrackQuery(TqxActionHandler* owner);
    void InitForm() override;
    void InitToolBar() override;
    void UpdateActions() override;
    QWidget* GetFocusControl() override { return edSequenceCode; }
    void BindParams() override;
    // The local filter of "隐藏红冲单据" (no new query).
    void ckShowUnRedWordPropertiesChange();

    QLineEdit* edSequenceCode;
    TkzBaseInfoEdit *edGoods, *edStoreHouse;
    QCheckBox* ckShowUnRedWord;
    std::unique_ptr<TqxQueryFooter> Footer;

protected:
    // Enter in the serial number (a scanner's too) queries at once.
    bool eventFilter(QObject* watched, QEvent* event) override;
};

class TqxSequenceTrackQueryAction : public TqxQueryActionHandler {
public:
    void OnInit() override;
    std::string GetLogicalName() override;
    void DoAfterQueryData() override;
    // Opens the window with the number (0), goods (1), storehouse (2) and, from
    // 5 parameters on, the dates (3, 4; else "本年"); queries.
    bool ExecuteWithParams(const TqxParams& params) override;
    static void RegisterSelf();
};

class TfmSequenceStockReport : public TfmQueryAction {
    Q_OBJECT
public:
    explicit TfmSequenceStockReport(TqxActionHandler* owner);
    void InitToolBar() override;
    void UpdateActions() override;
    QWidget* GetFocusControl() override { return edGoods; }
    void BindParams() override;
    void actSequenceExecute() override;
    void cvQueryCellDblClick(Qt::MouseButton button) override;

    TkzBaseInfoEdit *edGoods, *edStoreHouse;
    std::unique_ptr<TqxQueryFooter> Footer;
};

class TqxSequenceStockReportAction : public TqxQueryActionHandler {
public:
    void OnInit() override;
    void DoAfterQueryData() override;
    static void RegisterSelf();
};

}  // namespace qx
