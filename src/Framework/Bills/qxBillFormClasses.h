// Drop-down lists of a bill form: the batch codes, areas and made dates of a
// goods item in a storehouse, read from the goods service ("GetGoodsBatchInfos")
// and kept per form; newly typed values become choosable. UI thread only.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "qxDateTime.h"

namespace qx {

class TqxBillActionHandler;
class TqxBillConfiguration;
class TqxGoodsArray;

namespace data {
class DataTable;
}

namespace remoting {
class NamedRequest;
}

class TqxBillGoodsBatchLookupItem {
public:
    TqxBillGoodsBatchLookupItem(int64_t AGoodsId, int64_t AStorehouseId)
        : GoodsId(AGoodsId), StorehouseId(AStorehouseId) {}
    int64_t GoodsId, StorehouseId;
    std::vector<std::string> BatchCodes, Areas, MadeDates;
    void Refresh();
    void UpdateBatchCode(const std::string& AText) { UpdateItem(BatchCodes, AText); }
    void UpdateArea(const std::string& AText) { UpdateItem(Areas, AText); }
    void UpdateMadeDate(const std::string& AText) { UpdateItem(MadeDates, AText); }
    // Adds the text unless the list holds it.
    static void UpdateItem(std::vector<std::string>& AList, const std::string& AText);
};

class TqxBillGoodsBatchLookupList {
public:
    // Made, refreshed from the server and appended.
    TqxBillGoodsBatchLookupItem* AddItem(int64_t AGoodsId, int64_t AStorehouseId);
    // Null when either id is 0; else the item, added when missing and asked for.
    TqxBillGoodsBatchLookupItem* Find(int64_t AGoodsId, int64_t AStorehouseId, bool AAddWhenMissing);
    void Clear() { items_.clear(); }
    int Count() const { return static_cast<int>(items_.size()); }

private:
    std::vector<std::unique_ptr<TqxBillGoodsBatchLookupItem>> items_;
};

class TqxBillFormObject {
public:
    // The batch codes and areas of the goods in the storehouse.
    void BuildGoodsBatchInfo(int64_t AGoodsId, int64_t AStorehouseId, std::vector<std::string>& ABatchCodes,
                             std::vector<std::string>& AAreas);
};

// Splits "a;b;c" at ";" (empty parts dropped).
std::vector<std::string> SplitSemicolonList(const std::string& AText);
// The goods service's "GetGoodsBatchInfos": batch codes, areas, made dates.
void ReadGoodsBatchInfos(int64_t AGoodsId, int64_t AStorehouseId, std::vector<std::string>* ABatchCodes,
                         std::vector<std::string>* AAreas, std::vector<std::string>* AMadeDates);

// The units of a base goods (the base-information service's
// "GetGoodsBaseInfoList"): one goods row per unit.
std::unique_ptr<TqxGoodsArray> ReadGoodsUnits(int64_t ABaseGoodsId, int64_t APartnerId, int64_t AStoreHouseId,
                                              TDateTime ABillDate, int32_t AInOutFlag);
// The direction the units are asked with: -1 for "SendIn", "SendOut" and
// "MoveGoods", else 1 for purchase bills, -1 for sale bills, 0 otherwise.
int32_t GoodsUnitsInOutFlag(const TqxBillConfiguration& AConfig);

// The goods entry's one "GetGoodsInfoList" for AGoodsIds: the bill's direction,
// the storehouse and quantity of the current detail row (else the header's
// storehouse), the partner and date of the header.
std::unique_ptr<TqxGoodsArray> ReadBillGoodsInfo(TqxBillActionHandler& AHandler, data::DataTable& ABill,
                                                 data::DataTable& ADetail, const std::string& AGoodsIds);
// The first of ACount new ids reserved as one block (the server answers the block's last id).
int64_t FirstIdOfBlock(int32_t ACount);

// The display format of a bill column's editing style: the quantity format for
// "Calc", "***" itself for hidden cost figures, the host's spin style's display
// format otherwise; empty when the style is unknown.
std::string ColumnStyleFormat(const std::string& AStyle);
// A numeric cell as its column style shows it; empty when the style gives no format.
std::string StyledCellText(const std::string& AStyle, double AValue);

}  // namespace qx
