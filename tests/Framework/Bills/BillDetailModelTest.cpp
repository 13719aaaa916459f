// The one detail model of the bill windows, without a server: goods display,
// styled figures, the cost mask on cells, editing and footers, a plug-in's own column.
#include <gtest/gtest.h>

#include <map>

#include "qxBillDetailModel.h"
#include "qxBillIntf.h"
#include "qxROMapping.h"

using namespace qx;

namespace {

// Stands in for the goods cache with a plain map that a test fills directly. FindGoods and
// GetCount are the two methods that look at the map; the others return null or do nothing, so no
// sale info can be found and Load or Clear leaves the map as it was.
class FakeGoods : public IqxBillGoods {
public:
    std::map<int64_t, TqxGoodsBaseInfo> goods;
    // Uses find instead of operator[], so asking for an unknown id gives null and does not create
    // an empty goods. The pointer leads into a map node and stays valid while other goods are
    // added.
    TqxGoodsBaseInfo* FindGoods(int64_t id) override {
        auto it = goods.find(id);
        return it == goods.end() ? nullptr : &it->second;
    }
    TqxGoodsSaleInfo* FindGoodsSaleInfo(int64_t) override { return nullptr; }
    TqxGoodsBaseInfo* AddGoods(int64_t) override { return nullptr; }
    void AddGoods(TqxGoodsInfo*) override {}
    TqxGoodsSaleInfo* AddGoodsSaleInfo(TqxGoodsInfo*, int, int) override { return nullptr; }
    void RemoveGoods(int64_t) override {}
    int GetCount() override { return static_cast<int>(goods.size()); }
    void Load() override {}
    void Clear() override {}
    void FromROArray(const TqxGoodsArray&) override {}
};

// The model is declared last, so it is destroyed before the table it was built on and the goods
// its callback returns. That callback captures this, so a Detail must stay at the address where it
// was constructed.
struct Detail {
    data::DataTable t{"BILLDETAIL"};
    FakeGoods goods;
    std::unique_ptr<TqxBillDetailModel> model;
    Detail() {
        t.AddField("GOODS_ID", data::DataType::Int64);
        t.AddField("QTY", data::DataType::Double);
        t.AddField("COSTPRICE", data::DataType::Currency);
        t.AddField("TOTALMONEY", data::DataType::Currency);
        t.AddField("REMARK", data::DataType::String, 60);
        t.Open();
        // Money is given raw in units of 1/10000: 15000 is 1.50, 30000 is 3.00, 25000 is 2.50 and
        // 45000 is 4.50.
        for (auto [id, qty, cost, money] : {std::tuple{10301, 2.0, 15000, 30000}, std::tuple{10302, 1.0, 25000, 45000}}) {
            t.Append();
            t.SetValue("GOODS_ID", Variant(int64_t(id)));
            t.SetValue("QTY", Variant(qty));
            t.SetValue("COSTPRICE", Variant(Currency::FromRaw(cost)));
            t.SetValue("TOTALMONEY", Variant(Currency::FromRaw(money)));
            t.Post();
        }
        // Only 10301 goes into the cache; 10302 is left out so that row 1 has an id without goods
        // behind it.
        auto& cola = goods.goods[10301];
        cola.code = "A001";
        cola.barcode = "6901234";
        cola.name = "可乐";
        cola.unitname = "瓶";
        cola.Special = "500ml";
        cola.ExpProperty2 = "红色";
        // Five columns share the field GOODS_ID, so the column name, not the field, decides which
        // property a cell shows. The tests also use positions: 0 is the goods code and 2 the goods
        // name.
        model = std::make_unique<TqxBillDetailModel>(
            t, std::vector<TqxBillDetailColumn>{{"GOODS_ID", "商品编码", "cvBillDetailGOODSCODE"},
                                                {"GOODS_ID", "条形码", "cvBillDetailBARCODE"},
                                                {"GOODS_ID", "商品名称", "cvBillDetailGOODSNAME"},
                                                {"GOODS_ID", "单位", "cvBillDetailUNIT"},
                                                {"GOODS_ID", "规格", "cvBillDetailSpecial"},
                                                {"QTY", "数量", "cvBillDetailQTY", 0, false, true},
                                                {"COSTPRICE", "成本价", "cvBillDetailCOSTPRICE", 0, false, true},
                                                {"TOTALMONEY", "金额", "cvBillDetailTOTALMONEY", 0, false, true}});
        model->Goods = [this]() -> IqxBillGoods* { return &goods; };
    }
    // Reads a cell the way a view does, through index and data. A value that is not set comes back
    // as an empty string.
    QString Text(int row, const char* name, int role = Qt::DisplayRole) {
        return model->index(row, model->ColumnByName(name)).data(role).toString();
    }
};

}  // namespace

TEST(BillDetailModel, ShowsGoodsByTheirCacheAndSumsFooters) {
    Detail d;
    const std::pair<const char*, const char*> shown[] = {{"cvBillDetailGOODSCODE", "A001"},
                                                         {"cvBillDetailBARCODE", "6901234"},
                                                         {"cvBillDetailGOODSNAME", "可乐"},
                                                         {"cvBillDetailUNIT", "瓶"},
                                                         {"cvBillDetailSpecial", "500ml"}};
    for (auto [name, text] : shown) EXPECT_EQ(d.Text(0, name).toStdString(), text) << name;
    // A plug-in's extended-property column shows that property, not the goods' 规格.
    const int ext = d.model->AddColumn({"GOODS_ID", "扩展属性二", "cvBillDetailExpProperty2"});
    // Special is 500ml and ExpProperty2 is 红色, so showing the wrong property could not pass
    // unnoticed.
    EXPECT_EQ(d.model->CellText(0, ext).toStdString(), "红色");
    EXPECT_EQ(d.Text(1, "cvBillDetailGOODSNAME"), "") << "goods not in the cache show nothing";
    // The footer is read once through the header role a grid uses and once by a direct call to
    // Footer. The totals are 3.00 + 4.50 = 7.5 and the quantities 2 + 1 = 3.
    EXPECT_DOUBLE_EQ(d.model->headerData(d.model->ColumnByName("cvBillDetailTOTALMONEY"), Qt::Horizontal,
                                         ui::GridFooterRole)
                         .toDouble(),
                     7.5);
    EXPECT_DOUBLE_EQ(d.model->Footer(d.model->ColumnByName("cvBillDetailQTY")).toDouble(), 3.0);
    // Only the goods code of the goods columns is typed.
    EXPECT_TRUE(d.model->index(0, 0).flags() & Qt::ItemIsEditable);
    EXPECT_FALSE(d.model->index(0, 2).flags() & Qt::ItemIsEditable);
}

TEST(BillDetailModel, CostFiguresUnderTheMaskNeverLeaveTheRow) {
    Detail d;
    const int cost = d.model->ColumnByName("cvBillDetailCOSTPRICE");
    // No style source is set yet, so this proves that the figure is visible before the mask is
    // applied.
    EXPECT_EQ(d.Text(0, "cvBillDetailCOSTPRICE"), "1.50");
    // The handler's styles, read live: without the cost right the column takes the mask.
    std::vector<std::pair<std::string, std::string>> styles{{"cvBillDetailCOSTPRICE", CostStyle(false, "StyleCostPrice")}};
    // The callback hands out the address of the local vector, so the later assignment to styles
    // reaches the model without any refresh call.
    d.model->StyleSource = [&] { return &styles; };
    EXPECT_TRUE(IsCostMask(d.model->ColumnStyle(cost)));
    EXPECT_EQ(d.Text(0, "cvBillDetailCOSTPRICE"), "***");
    EXPECT_EQ(d.Text(0, "cvBillDetailCOSTPRICE", Qt::EditRole), "") << "an editor never gets the figure";
    // The sum has to be masked as well: on a bill with one line it would equal the hidden cost.
    EXPECT_EQ(d.model->Footer(cost).toString(), "***");
    EXPECT_FALSE(d.model->index(0, cost).flags() & Qt::ItemIsEditable);
    // Even a window that would make it editable cannot type over it.
    d.model->CellFlags = [](int, int, Qt::ItemFlags f) { return f | Qt::ItemIsEditable; };
    // The mask is applied after the CellFlags callback, so the editable flag added there is taken
    // away again.
    EXPECT_FALSE(d.model->index(0, cost).flags() & Qt::ItemIsEditable);
    // setData refuses by itself and does not rely on the view respecting the flags. The raw value
    // is then read from the table, because a false result alone would not prove that nothing was
    // written.
    EXPECT_FALSE(d.model->setData(d.model->index(0, cost), "9", Qt::EditRole));
    d.t.MoveTo(0);
    EXPECT_EQ(d.t.Value("COSTPRICE").AsCurrency().raw, 15000);
    // A masked column masks a line without a figure too (an empty cell would tell
    // the cost is unknown); with the right the figure shows again.
    d.t.Edit();
    d.t.SetValue("COSTPRICE", Variant::Null());
    d.t.Post();
    EXPECT_EQ(d.Text(0, "cvBillDetailCOSTPRICE"), "***");
    styles = {{"cvBillDetailCOSTPRICE", CostStyle(true, "")}};
    // Row 1 is read here because the cost of row 0 was just set to null; raw 25000 shows as 2.50.
    EXPECT_EQ(d.Text(1, "cvBillDetailCOSTPRICE"), "2.50");
}

TEST(BillDetailModel, APluginColumnIsTypedIntoItsField) {
    Detail d;
    const int remark = d.model->AddColumn({"REMARK", "备 注", "cvBillDetailRemark"});
    EXPECT_EQ(d.model->headerData(remark, Qt::Horizontal, Qt::DisplayRole).toString(), "备 注");
    // The typed text has a blank on both sides, and the field receives it trimmed.
    ASSERT_TRUE(d.model->setData(d.model->index(1, remark), " 赠品 ", Qt::EditRole));
    d.t.MoveTo(1);
    EXPECT_EQ(d.t.Value("REMARK").AsString(), "赠品");
    // The field held 赠品 before, so the null found below must come from this write.
    ASSERT_TRUE(d.model->setData(d.model->index(1, remark), "", Qt::EditRole));
    EXPECT_TRUE(d.t.IsNull("REMARK")) << "an emptied cell is null";
}
