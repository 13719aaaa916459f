// The bill service's look-ups and the bills it builds from other bills. Not
// served yet: the registration leaves these operations out, so a call answers
// the remoting layer's unknown-operation error.
#include "qxBillService_Impl.h"

namespace qx {

namespace {
[[noreturn]] void NotServed(const char* operation) {
    throw Exception(std::string("该操作暂不可用：") + operation);
}
}  // namespace

int64_t TqxBillService::NextBillId(int64_t, const std::string&) { NotServed("NextBillId"); }
int64_t TqxBillService::PrevBillId(int64_t, const std::string&) { NotServed("PrevBillId"); }
std::unique_ptr<services::GoodsBaseInfoArray> TqxBillService::GetBillGoodsInfo(int64_t) { NotServed("GetBillGoodsInfo"); }
std::unique_ptr<remoting::Binary> TqxBillService::GetBillPrintData(int64_t, const services::StringArray*) {
    NotServed("GetBillPrintData");
}
std::unique_ptr<services::BillInfo> TqxBillService::GetBillInfo(int64_t) { NotServed("GetBillInfo"); }
std::unique_ptr<remoting::Binary> TqxBillService::GetBillPaymentType(int64_t) { NotServed("GetBillPaymentType"); }
std::unique_ptr<remoting::Binary> TqxBillService::GetStyles(int64_t) { NotServed("GetStyles"); }
std::unique_ptr<remoting::Binary> TqxBillService::GetStyle(int64_t) { NotServed("GetStyle"); }
std::unique_ptr<remoting::Binary> TqxBillService::GetBillCredence(int64_t) { NotServed("GetBillCredence"); }
bool TqxBillService::CheckBillExists(int64_t) { NotServed("CheckBillExists"); }
std::unique_ptr<remoting::Binary> TqxBillService::GetRefBill(const std::string&, TDateTime, TDateTime, int64_t, int64_t,
                                                             int64_t, int64_t, int32_t, const std::string&, int32_t) {
    NotServed("GetRefBill");
}
std::unique_ptr<remoting::Binary> TqxBillService::GetRefBillDetail(int64_t) { NotServed("GetRefBillDetail"); }
std::unique_ptr<remoting::Binary> TqxBillService::GetBillDataByStock(int64_t, TDateTime) {
    NotServed("GetBillDataByStock");
}
void TqxBillService::BuildBillFromOrderBill(int64_t, int64_t, int32_t, bool, bool, int64_t, bool, int64_t) {
    NotServed("BuildBillFromOrderBill");
}
std::unique_ptr<services::MultiUnitInfo> TqxBillService::GetMultiInfo(int64_t, double) { NotServed("GetMultiInfo"); }
void TqxBillService::ModifyVIPScore(int64_t, double, int64_t, const std::string&) { NotServed("ModifyVIPScore"); }
int64_t TqxBillService::BillCodeToId(const std::string&) { NotServed("BillCodeToId"); }
std::string TqxBillService::BillIdToCode(int64_t) { NotServed("BillIdToCode"); }
int64_t TqxBillService::GetBillTypeIdByBillId(int64_t) { NotServed("GetBillTypeIdByBillId"); }
void TqxBillService::StopOrderBill(int64_t) { NotServed("StopOrderBill"); }
std::unique_ptr<remoting::Binary> TqxBillService::GetSplitTemplete() { NotServed("GetSplitTemplete"); }
std::unique_ptr<remoting::Binary> TqxBillService::GetSplitTempleteDetail(int64_t) {
    NotServed("GetSplitTempleteDetail");
}
void TqxBillService::SaveSplitTemplete(const remoting::Binary*) { NotServed("SaveSplitTemplete"); }
void TqxBillService::MergeStockCheckBill(const std::string&, TDateTime, int64_t, bool) {
    NotServed("MergeStockCheckBill");
}
std::unique_ptr<services::GoodsRepairInfo> TqxBillService::GetGoodsRepairInfo(int64_t, const std::string&) {
    NotServed("GetGoodsRepairInfo");
}
int64_t TqxBillService::BuildDoRepairBill(int64_t, int64_t, bool) { NotServed("BuildDoRepairBill"); }
int64_t TqxBillService::BuildRepairOverBill(int64_t, int64_t, bool) { NotServed("BuildRepairOverBill"); }
std::unique_ptr<remoting::Binary> TqxBillService::GetMaterialsData(int64_t) { NotServed("GetMaterialsData"); }
std::unique_ptr<services::goodsStockInfo> TqxBillService::GetAngencyGoodsInfo(int32_t, int64_t, int64_t) {
    NotServed("GetAngencyGoodsInfo");
}
std::unique_ptr<remoting::Binary> TqxBillService::GetPriceProtect(int32_t) { NotServed("GetPriceProtect"); }
std::unique_ptr<remoting::Binary> TqxBillService::GetPriceProtectDetail(int64_t) {
    NotServed("GetPriceProtectDetail");
}
int64_t TqxBillService::BuildCommonFeeBill(int64_t, bool) { NotServed("BuildCommonFeeBill"); }
std::unique_ptr<remoting::Binary> TqxBillService::GetBillAttachment(int64_t) { NotServed("GetBillAttachment"); }
void TqxBillService::AttachmentControl(int32_t, int64_t, int32_t) { NotServed("AttachmentControl"); }

}  // namespace qx
