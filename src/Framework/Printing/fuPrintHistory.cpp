/*
 * Shows the print records of one bill in a grid, read from the server by a named query. The
 * constructor binds the grid to the form's own table and sets the columns. LoadPrintHistory then
 * refills that table, so it can be called again for another bill.
 */
#include "fuPrintHistory.h"

#include <QVBoxLayout>

#include "qxDBGridView.h"
#include "qxDataStream.h"
#include "qxFramework.h"
#include "qxFrameworkIntf.h"

namespace qx {

TfmPrintHistory::TfmPrintHistory(TqxActionHandler* owner, QWidget* parent) : TqxDialogActionForm(owner, parent) {
    setWindowTitle(QString::fromUtf8("打印历史"));
    auto* l = new QVBoxLayout(Body());
    grid_ = new ui::DBGridView(Body());
    grid_->setObjectName("cvPrintHistory");
    grid_->SetTable(&cdsPrintHistory_);
    grid_->SetColumns({{"cvPrintHistoryPRINTTIME", "打印时间", "PRINTTIME"},
                       {"cvPrintHistoryOPERATORNAME", "打印人", "OPERATORNAME"},
                       {"cvPrintHistoryIP", "IP地址", "IP"},
                       {"cvPrintHistoryPRINTERNAME", "打印机", "PRINTERNAME"},
                       {"cvPrintHistoryBILLCODE", "单据编号", "BILLCODE"},
                       {"cvPrintHistoryBILLSTATUS", "单据状态", "BILLSTATUS"},
                       {"cvPrintHistoryBILLOPERATORNAME", "单据经手人", "BILLOPERATORNAME"}});
    l->addWidget(grid_);
    resize(760, 360);
}

void TfmPrintHistory::LoadPrintHistory(int64_t ABillId) {
    // The refill runs between DisableControls and EnableControls; an early return added in between
    // would skip the second call.
    cdsPrintHistory_.DisableControls();
    cdsPrintHistory_.Close();
    // The server's named query; the id is bound there.
    const Bytes answer =
        Framework().GetFrameworkService().GetDataSet(Variant("PrintHistory(" + std::to_string(ABillId) + ")"));
    // An empty answer, or one without this table, skips the read, but the table is still opened
    // and the grid refreshed.
    if (!answer.empty()) {
        data::DataStreamReader reader(answer);
        if (reader.HasTable("PrintHistory")) reader.ReadTable("PrintHistory", cdsPrintHistory_);
    }
    cdsPrintHistory_.Open();
    cdsPrintHistory_.First();
    cdsPrintHistory_.EnableControls();
    grid_->RefreshRows();
}

}  // namespace qx
