/*
 * These helpers turn a test's head and lines into a bill on the server, first saved, then posted
 * in a separate step. SaveBill fills an empty bill handed out by the server and sends the rows
 * back as one delta; the id it returns is what PostBill works on. SaveAndPost chains the two and
 * skips posting when the save gave no id.
 */
#include "BusinessTestSupport.h"

#include <atomic>

namespace qx::test {

int64_t SaveBill(Client& c, const Head& h, const std::vector<Line>& lines) {
    // One counter serves every call in the process, so the lines of two bills don't share an id:
    // the first gets 9100000000, the next 9100000001.
    static std::atomic<int64_t> rowId{9100000000};
    std::unique_ptr<services::BillInfo> info;
    services::StringArray names;
    auto tables = c.bill->NewBill(h.typeCode, info, &names);
    EXPECT_TRUE(info && tables);
    // EXPECT_TRUE records the failure but runs on, so this return keeps the null pointers from
    // being used; 0 tells the caller there is no bill.
    if (!info || !tables) return 0;
    data::DataStreamReader r(tables->data);
    auto bill = r.ReadTable("Bill");
    auto detail = r.ReadTable("BillDetail");
    // The server picks the id; header, detail rows and the save call must all carry this same
    // value.
    const int64_t id = info->BillId;
    AddRow(*bill, {{"ID_", Variant(id)},
                   {"BILLTYPE_ID", Variant(h.type)},
                   {"BILLSTATUS", Variant(0)},
                   {"BILLDATE", Variant(Now())},
                   {"PARTNER_ID", Variant(h.partner)},
                   {"SRCSTOREHOUSE_ID", Variant(h.store)},
                   {"DESTSTOREHOUSE_ID", Variant(h.store)},
                   {"SRCSHOP_ID", Variant(int64_t(2))},
                   {"BILLMAKER_ID", Variant(c.user)},
                   {"OPERATOR_ID", Variant(c.user)},
                   {"TOTALMONEY", Variant(Currency::FromDouble(h.total))},
                   {"CURMONEY", Variant(Currency::FromDouble(h.paid))},
                   {"LEFTMONEY", Variant(Currency::FromDouble(h.total - h.paid))}});
    // Row totals are computed here, 3 at 2.5 giving 7.5, while the header takes h.total as passed;
    // nothing sums the lines.
    for (const auto& l : lines)
        AddRow(*detail, {{"ID_", Variant(rowId++)},
                         {"BILL_ID", Variant(id)},
                         {"GOODS_ID", Variant(l.goods)},
                         {"BASEGOODSID", Variant(l.base)},
                         {"GOODSRATE", Variant(l.rate)},
                         {"QTY", Variant(l.qty)},
                         {"PRICE", Variant(Currency::FromDouble(l.price))},
                         {"DISCRATE", Variant(100.0)},
                         {"TOTALMONEY", Variant(Currency::FromDouble(l.qty * l.price))},
                         {"INOUT", Variant(l.inout)}});
    auto d = Deltas({bill.get(), detail.get()});
    c.bill->SaveBillData(id, &d, true);
    return id;
}

void PostBill(Client& c, int64_t id, const std::string& typeCode, bool redWord) {
    // A null answer means no objection; any other is recorded as a failure, yet the post below
    // still runs.
    EXPECT_EQ(c.bill->PreparePostBill(id, redWord, typeCode, true, false, false, true), nullptr);
    services::BillPostInfo p;
    p.BillId = id;
    p.UserId = c.user;
    p.ShopId = 2;
    p.BillDate = Now();
    p.IsRedWord = redWord;
    p.IgnorOverCredit = true;
    c.bill->PostBill(&p);
}

int64_t SaveAndPost(Client& c, const Head& h, const std::vector<Line>& lines) {
    const int64_t id = SaveBill(c, h, lines);
    if (id) PostBill(c, id, h.typeCode);
    return id;
}

}  // namespace qx::test
