/*
 * Holds the master list of detail columns and answers from it which column belongs to a field or
 * name, what caption it carries and whether a bill offers it. DetailColumnInputOf first condenses
 * the bill's configuration, the series and the stock setting into flags, taking the series part
 * from SeriesColumns. DetailColumnOffer then judges one listed column at a time against those
 * flags.
 */
#include "qxBillDetailColumns.h"

#include "qxBillConfig.h"
#include "qxText.h"

namespace qx {

// The order counts. Seven columns share GOODS_ID and FormColumnOfField returns the first match, so
// that field gives 0, the goods code. The lookups return positions in this list, so a column
// inserted in the middle shifts the indexes after it.
const std::vector<TqxBillFormColumn>& BillFormColumns() {
    static const std::vector<TqxBillFormColumn> c = {
        {"GOODS_ID", "商品编码", "cvBillDetailGOODSCODE"},
        {"GOODS_ID", "条形码", "cvBillDetailBARCODE"},
        {"GOODS_ID", "商品名称", "cvBillDetailGOODSNAME"},
        {"GOODS_ID", "单位", "cvBillDetailUNIT"},
        {"GOODS_ID", "规格", "cvBillDetailSpecial"},
        {"BATCH_CODE", "批号", "cvBillDetailBatchCode", 1},
        {"FACTORYID", "生产厂商", "cvBillDetailFactory", 1},
        {"AREA", "产地", "cvBillDetailArea", 1},
        {"MADE_DATE", "生产日期", "cvBillDetailMadeDate", 1},
        {"GOODS_ID", "保质期(天)", "cvBillDetailGUARANTEEDAYS", 1},
        {"OVERDATE", "过期日期", "cvBillDetailOverDate", 1},
        {"QTY", "数量", "cvBillDetailQTY"},
        {"QTY2", "库存数量", "cvBillDetailStockQty"},
        {"COSTPRICE", "成本价", "cvBillDetailCOSTPRICE"},
        {"PRICE", "单价", "cvBillDetailPRICE"},
        {"DISCRATE", "折扣率(%)", "cvBillDetailDiscRate"},
        {"DISCPRICE", "折后单价", "cvBillDetailDiscPrice"},
        {"TAXRATE", "税率(%)", "cvBillDetailTAXRATE"},
        {"TAXPRICE", "含税单价", "cvBillDetailTaxPrice"},
        {"TAX", "税额", "cvBillDetailTax"},
        {"TOTALMONEY", "金额", "cvBillDetailTOTALMONEY"},
        {"TOTALMONEY3", "运费", "cvBillDetailTOTALMONEY3"},
        {"RETAILPRICE", "零售价", "cvBillDetailRetailPrice"},
        {"RETAILSUM", "零售金额", "cvBillDetailRetailSum"},
        {"MULTIUNITDESCRIPT", "多单位", "cvBillDetailMultiunitDescript", 1},
        {"MULTIUNITQTY", "多单位数量", "cvBillDetailMultiUnitQty", 1},
        {"GOODS_ID", "辅助单位", "cvBillDetailHelpUnit", 1},
        {"HELPQTY", "辅助数量", "cvBillDetailHelpQty", 1},
        {"REMARK", "备 注", "cvBillDetailRemark"},
        {"ACCOUNT_ID", "账户", "cvBillDetailAccountId", 1},
    };
    return c;
}

int FormColumnOfField(const std::string& AField) {
    const auto& c = BillFormColumns();
    for (size_t i = 0; i < c.size(); ++i)
        if (text::SameText(c[i].Field, AField)) return static_cast<int>(i);
    return -1;
}

// The names in the list are all different, so this finds one particular column even among those
// that share a field.
int FormColumnNamed(const std::string& AName) {
    const auto& c = BillFormColumns();
    for (size_t i = 0; i < c.size(); ++i)
        if (text::SameText(c[i].Name, AName)) return static_cast<int>(i);
    return -1;
}

std::string FormColumnCaption(const TqxBillFormColumn& col, const TqxBillConfiguration* c) {
    if (c && col.Name == "cvBillDetailAccountId" && !c->DetailAccountCaption.empty()) return c->DetailAccountCaption;
    if (c && col.Name == "cvBillDetailTOTALMONEY" && !c->DetailMoneyCaption.empty()) return c->DetailMoneyCaption;
    return col.Caption;
}

TqxSeriesColumns SeriesColumns(bool goodsBill, int series) {
    TqxSeriesColumns s;
    s.Batch = goodsBill;
    s.Area = goodsBill && series != 4;
    s.Factory = goodsBill && series == 4;
    s.HelpUnit = goodsBill && series == 2;
    // Set by the series alone, even when goodsBill is false; the tag does not matter there, as the
    // batch columns are then not offered.
    s.BatchTagged = series != 4;
    return s;
}

TqxColumnOffer DetailColumnOffer(const TqxBillFormColumn& col, const TqxDetailColumnInput& in) {
    const std::string& name = col.Name;
    // Starts as shown with the listed tag, and the branches override one or both. QTY matches no
    // branch, so it is offered with tag 0.
    TqxColumnOffer o{true, col.Tag};
    if (name == "cvBillDetailBatchCode" || name == "cvBillDetailMadeDate" || name == "cvBillDetailGUARANTEEDAYS" ||
        name == "cvBillDetailOverDate" || name == "cvBillDetailArea") {
        o.Shown = name == "cvBillDetailArea" ? in.Series.Area : in.Series.Batch;
        o.Tag = in.Series.BatchTagged ? 1 : 0;
    } else if (name == "cvBillDetailFactory") {
        o.Shown = in.Series.Factory;
        // The list tags the factory 1, which would start it hidden; where a series offers it, it
        // is visible at once.
        o.Tag = 0;
    } else if (name == "cvBillDetailHelpUnit" || name == "cvBillDetailHelpQty") {
        o.Shown = in.Series.HelpUnit;
        o.Tag = 0;
    } else if (col.Field == "TOTALMONEY3") {
        o.Shown = in.Freight;
    } else if (col.Field == "RETAILPRICE" || col.Field == "RETAILSUM" || col.Field == "MULTIUNITDESCRIPT" ||
               col.Field == "MULTIUNITQTY") {
        o.Shown = in.GoodsBill;
    } else if (name == "cvBillDetailStockQty") {
        o.Shown = in.Stock;
    }
    return o;
}

TqxDetailColumnInput DetailColumnInputOf(const TqxBillConfiguration* c, int ASeries, bool ADisplayStock) {
    TqxDetailColumnInput in;
    // A null configuration leaves this false, and the stock flag below tests it before reading the
    // configuration, so null gives a bill without freight, stock or series columns.
    in.GoodsBill = c && c->IsGoodsBill;
    in.Freight = c && c->ShowFreight;
    // Lines of goods going out show their storehouse's stock where the account set shows stock.
    in.Stock = in.GoodsBill && c->ShowStock && ADisplayStock;
    in.Series = SeriesColumns(in.GoodsBill, ASeries);
    return in;
}

bool SummedField(const std::string& f) {
    return f == "QTY" || f == "TAX" || f == "TOTALMONEY" || f == "TOTALMONEY3" || f == "RETAILSUM" || f == "HELPQTY";
}

}  // namespace qx
