/*
 * Prepares the report as usual, then removes the settlement pages when PrintSettlement is empty.
 */
#include "qxMaterialFlowBillPrinter.h"

#include "qxMaterialFlowBillAction.h"

namespace qx {

void TqxMaterialFlowBillPrinter::PrepareReport(int64_t AStyleId) {
    TqxBillPrinter::PrepareReport(AStyleId);
    auto* h = dynamic_cast<TqxMaterialFlowBillAction*>(Handler());
    if (!h || !h->PrintSettlement.IsEmpty()) return;
    // Nothing settled: no page of settled bills (the style itself keeps it).
    auto& pages = GetReport().Pages;
    // Runs from the last page down, so an erase does not shift pages still to be visited. Page 0
    // is never removed: with three pages the loop visits 2, then 1.
    for (size_t i = pages.size(); i-- > 1;)
        for (const auto& band : pages[i].Bands)
            if ((band.Kind == report::BandKind::MasterData || band.Kind == report::BandKind::DetailData) &&
                band.DataSet == "结算明细") {
                pages.erase(pages.begin() + static_cast<std::ptrdiff_t>(i));
                // The bands just walked went with their page, so the walk must end here.
                break;
            }
}

}  // namespace qx
