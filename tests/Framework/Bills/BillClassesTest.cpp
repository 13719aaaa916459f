// The bill classes that need no server: the configuration's code rules, the
// data object's null rule and changed-bill rule on plain tables, the typed
// accessors' name table, the batch list and the batch lookup list, and the
// payment-type editor's split of an amount.
#include <gtest/gtest.h>

#include <map>

#include <QTableView>

#include "ClientTestSupport.h"
#include "fuPaymentTypeEditor.h"
#include "qxBillConfig.h"
#include "qxBillDataObject.h"
#include "qxBillFormClasses.h"
#include "qxClientClasses.h"
#include "qxGoodsBatchClasses.h"

using namespace qx;

// Both answers can be true at once: with the setting on, an initial stock bill still gets its code
// at saving while GetNewBillCodeAfterPost goes on reporting the bare setting. With the setting
// off, saving gives the code whatever the type.
TEST(BillConfiguration, CodesAtSavingFollowTheSettingExceptForInitialStockBills) {
    TqxBillConfiguration c(nullptr);
    // ClientConfig() is shared by the whole process, so the value is kept here and put back after
    // the loop. The checks in between are EXPECT, not ASSERT, so a failed one doesn't skip the
    // restore.
    const bool before = ClientConfig().NewBillNumberAfterPost;
    struct Case {
        bool afterPost;
        const char* type;
        bool atSave;
    };
    for (const Case& k : {Case{false, "Sale", true}, Case{true, "Sale", false}, Case{true, "IniGoodsStock", true},
                          Case{true, "iniangencyout", true}, Case{false, "IniGoodsStock", true}}) {
        ClientConfig().NewBillNumberAfterPost = k.afterPost;
        c.BillTypeCode = k.type;
        EXPECT_EQ(c.GetNewBillCodeAfterSave(), k.atSave) << k.type << " " << k.afterPost;
        EXPECT_EQ(c.GetNewBillCodeAfterPost(), k.afterPost);
    }
    ClientConfig().NewBillNumberAfterPost = before;
    c.BillTypeCode = "Sale";
    EXPECT_TRUE(c.IsBillType("sale"));
    // The list form is true when one entry matches, again in any letter case. The whole code must
    // match: "Sale" is only the beginning of "SaleReturn", so that one is refused.
    EXPECT_TRUE(c.IsBillType({"Purchase", "SALE"}));
    EXPECT_FALSE(c.IsBillType("SaleReturn"));
}

// What the type is, asked of its traits in any letter case: storehouses, price side, who pays,
// a red word in place; a type the table does not know has none of them.
TEST(BillConfiguration, TraitsAnswerWhatTheBillTypeIs) {
    // One object serves every row, so the traits must follow each new BillTypeCode. The unknown
    // type comes right after SaleOrder, whose price side is -1 and whose red word is in place, so
    // traits left over from the previous type would show.
    TqxBillConfiguration c(nullptr);
    struct Trait {
        const char* type;
        bool twoStores;
        // A return keeps the price side of its trade and turns the payment side round: Sale is -1
        // and -1, SaleReturn -1 and 1. A type may also have a price side and no payment, as
        // ANGENCYIN with 1 and 0.
        int priceSide, paymentSide;
        bool inPlace;
    };
    for (const Trait& k : {Trait{"MoveGoods", true, 0, 0, false}, Trait{"repairconvert", true, 0, 0, false},
                           Trait{"Purchase", false, 1, 1, false}, Trait{"SaleReturn", false, -1, 1, false},
                           Trait{"Sale", false, -1, -1, false}, Trait{"PurchaseReturn", false, 1, -1, false},
                           Trait{"ANGENCYIN", false, 1, 0, false}, Trait{"SaleOrder", false, -1, 0, true},
                           Trait{"NoSuchType", false, 0, 0, false}}) {
        c.BillTypeCode = k.type;
        EXPECT_EQ(c.Traits().twoStores, k.twoStores) << k.type;
        EXPECT_EQ(c.Traits().priceSide, k.priceSide) << k.type;
        EXPECT_EQ(c.Traits().PaymentSide(), k.paymentSide) << k.type;
        EXPECT_EQ(c.Traits().redWordInPlace, k.inPlace) << k.type;
    }
    // Which lines take their goods from the source storehouse: a move's every
    // line, a split's outgoing ones, never a repair conversion's or a sale's.
    struct Source {
        const char* type;
        int64_t inOut;
        bool source;
    };
    // Having two storehouses doesn't decide this: RepairConvert has them and still answers false
    // for an outgoing line. MoveGoods answers true even for direction 0, while Split needs -1.
    for (const Source& k : {Source{"MoveGoods", -1, true}, Source{"MoveGoods", 0, true}, Source{"Split", -1, true},
                            Source{"Split", 1, false}, Source{"RepairConvert", -1, false}, Source{"Sale", -1, false},
                            Source{"NoSuchType", -1, false}}) {
        c.BillTypeCode = k.type;
        EXPECT_EQ(c.Traits().LeavesSourceStore(k.inOut), k.source) << k.type << " " << k.inOut;
    }
}

TEST(BillDataObject, NullRuleAccessorsAndChangesOfPlainTables) {
    data::DataTable bill("BILL"), detail("BILLDETAIL");
    bill.AddField("ID_", data::DataType::Int64);
    bill.AddField("BILLSTATUS", data::DataType::SmallInt);
    bill.AddField("REMARK", data::DataType::String, 50);
    detail.AddField("ID_", data::DataType::Int64);
    detail.AddField("QTY", data::DataType::Double);
    detail.AddField("PRICE", data::DataType::Currency);
    detail.AddField("REMARK", data::DataType::String, 50);
    detail.AddField("MADE_DATE", data::DataType::DateTime);
    detail.AddField("ISCHECKED", data::DataType::SmallInt);
    bill.Open();
    detail.Open();
    bill.AppendRecord({Variant(int64_t(5)), Variant::Null(), Variant::Null()});
    detail.AppendRecord({Variant(int64_t(6)), Variant::Null(), Variant::Null(), Variant::Null(), Variant::Null(),
                         Variant::Null()});
    TqxBillDataObject o(nullptr);
    o.SetBillDataSet(&bill);
    o.SetDetailDataSet(&detail);
    // A null number reads as 0 and a null string as empty text, but a null date or SmallInt stays
    // null, so callers must still test those two. Field names match in any letter case.
    EXPECT_EQ(o.GetDetailValue("qty"), Variant(int32_t(0)));
    EXPECT_EQ(o.GetDetailValue("price"), Variant(int32_t(0)));
    EXPECT_EQ(o.GetDetailValue("REMARK"), Variant(std::string()));
    EXPECT_TRUE(o.GetDetailValue("MADE_DATE").IsNull());
    EXPECT_TRUE(o.GetDetailValue("ISCHECKED").IsNull());
    EXPECT_THROW(o.GetDetailValue("NOSUCHFIELD"), std::exception);

    EXPECT_FALSE(o.GetModified());
    // Opening the record for editing isn't a change in itself; a value has to differ. Cancel
    // brings the null REMARK back, and the bill counts as unchanged again.
    bill.Edit();
    EXPECT_FALSE(o.GetModified()) << "an edit without a change";
    o.SetBillValue("REMARK", Variant("x"));
    EXPECT_TRUE(o.GetModified());
    bill.Cancel();
    EXPECT_FALSE(o.GetModified());

    auto* a = o.GetBillDataSetAccessor();
    EXPECT_EQ(a->GetFieldName(akString, 2), "remark");
    // This bill table has no such field, so the name comes from the accessor's own table of kinds
    // and indexes, not from the data set.
    EXPECT_EQ(a->GetFieldName(akLargeInt, 14), "destshop_id");
    EXPECT_EQ(a->GetFieldName(6, 0), "");
    EXPECT_EQ(a->GetLargeIntValue(0), 5);
    EXPECT_TRUE(a->GetValue(3).IsNull());
    EXPECT_EQ(a->GetValue(0), Variant(int64_t(5)));
    // String index 2 is the "remark" looked up above, so the write lands in REMARK. The Cancel
    // above ended the edit and no new Edit call comes before this.
    a->SetStringValue(2, "备注");
    EXPECT_EQ(bill.Value("REMARK").AsString(), "备注");
    EXPECT_THROW(a->GetStringValue(3), Exception);
    EXPECT_EQ(o.GetDetailDataSetAccessor()->GetFieldName(akDouble, 0), "qty");
    // One field name with no value to go with it is refused with an exception.
    EXPECT_THROW(TqxBillDataObject::SetDataSetValues(&bill, {"REMARK"}, {}), Exception);
}

TEST(BillBatches, ListsAnswerNullOutsideAndKeepTypedValuesOnce) {
    TqxGoodsBatchInfo info;
    info.Add()->BatchId = 3;
    info.Add()->BatchId = 1;
    EXPECT_EQ(info.GetItemCount(), 2);
    // The valid indexes here are 0 and 1; both the one below and the one equal to the count give
    // null instead of throwing.
    EXPECT_EQ(info.GetItem(-1), nullptr);
    EXPECT_EQ(info.GetItem(2), nullptr);
    EXPECT_EQ(info.GetItem(0)->BatchId, 3) << "never sorted";
    EXPECT_GT(TqxGoodsBatchInfo::ItemCompare(*info.GetItem(0), *info.GetItem(1)), 0);

    TqxBillGoodsBatchLookupList list;
    // A zero in either of the first two arguments ends the search with null and adds no entry,
    // which the count of 0 confirms.
    EXPECT_EQ(list.Find(0, 1, true), nullptr);
    EXPECT_EQ(list.Find(7, 0, true), nullptr);
    EXPECT_EQ(list.Count(), 0) << "nothing asked of the server";
    TqxBillGoodsBatchLookupItem item(7, 1);
    item.UpdateArea("广州");
    item.UpdateArea("广州");
    EXPECT_EQ(item.Areas, std::vector<std::string>{"广州"});
    // Empty pieces are dropped, both the one between two semicolons and the one after the last.
    EXPECT_EQ(SplitSemicolonList("a;;b;"), (std::vector<std::string>{"a", "b"}));
}

// Amounts stay currency from the bill's payment rows to the summary and back:
// shares that doubles would sum to 178.64549999… make 178.6455.
TEST(PaymentTypeEditor, TheModelSumsAndWritesTheSplitExactly) {
    data::DataTable types("PaymentTypes"), payments("BillPayment");
    types.AddField("Id_", data::DataType::Int64);
    types.AddField("Name_", data::DataType::String, 20);
    types.AddField("Stoped", data::DataType::SmallInt);
    types.Open();
    for (auto [id, name] : {std::pair{1, "现金"}, {2, "银行转账"}, {3, "刷卡"}})
        types.AppendRecord({Variant(int64_t(id)), Variant(std::string(name)), Variant(int32_t(0))});
    payments.AddField("PaymentType_Id", data::DataType::Int64);
    payments.AddField("Money", data::DataType::Currency);
    payments.Open();
    payments.AppendRecord({Variant(int64_t(1)), Variant(Currency::Parse("63.3257"))});
    payments.AppendRecord({Variant(int64_t(2)), Variant(Currency::Parse("49.7082"))});

    TqxPaymentTypeEditorModel m;
    m.ListTable = &types;
    m.PaymentTable = &payments;
    // The rows come from ListTable, one for each payment type, so this must run before the bill's
    // payments are loaded into them.
    m.InitMemDataSet();
    m.LoadFromBillPaymentDataSet();
    EXPECT_EQ(m.Amount(2), Currency::Parse("49.7082"));
    EXPECT_TRUE(m.SetTotal(3, 65.6116));  // typed
    // No payment type has the id 9, so there is no row to set; the call returns false and the
    // total below is unaffected.
    EXPECT_FALSE(m.SetTotal(9, Currency::FromInt(1)));
    // 63.3257 + 49.7082 = 113.0339, and 65.6116 more makes 178.6455, with all four decimals kept.
    EXPECT_EQ(m.RowsTotal(), Currency::Parse("178.6455"));
    m.BuildReturnValue();
    EXPECT_EQ(m.SummedTotal(), Currency::Parse("178.6455"));
    EXPECT_EQ(m.SummaryText(), "现金 63.3257;银行转账 49.7082;刷卡 65.6116");

    // A row of 0 leaves the bill; the others carry their amounts.
    m.SetTotal(1, Currency());
    // The table held types 1 and 2. Saving drops type 1, now 0, keeps type 2 and adds type 3,
    // which the bill didn't have before.
    m.SaveToBillPaymentDataSet();
    // Keyed by payment type, so the comparison doesn't depend on the order in which the rows were
    // written.
    std::map<int64_t, Currency> rows;
    for (int i = 0; i < payments.RecordCount(); ++i)
        rows[payments.RowValues(i)[0].AsInt64()] = payments.RowValues(i)[1].AsCurrency();
    EXPECT_EQ(rows, (std::map<int64_t, Currency>{{2, Currency::Parse("49.7082")}, {3, Currency::Parse("65.6116")}}));

    // The window's grid edits an amount as its exact text.
    test::App();
    TfmPaymentTypeEditor e;
    e.Model().ListTable = &types;
    e.Model().InitMemDataSet();
    auto* grid = e.findChild<QTableView*>();
    ASSERT_NE(grid, nullptr);
    // Row 2 is the third payment type, id 3, and column 1 holds its amount; the text goes in as
    // the cell editor would pass it.
    ASSERT_TRUE(grid->model()->setData(grid->model()->index(2, 1), QString("65.6116"), Qt::EditRole));
    EXPECT_EQ(e.Model().Amount(3), Currency::Parse("65.6116"));
    EXPECT_EQ(grid->model()->index(2, 1).data(Qt::EditRole).toString(), "65.6116");
    // Only the display is rounded to two decimals. The edit text keeps all four, so opening a cell
    // and leaving it doesn't cut the amount to 65.61.
    EXPECT_EQ(grid->model()->index(2, 1).data(Qt::DisplayRole).toString(), "65.61");
}
