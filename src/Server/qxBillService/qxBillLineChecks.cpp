/*
 * Checks a bill's figures, units, directions and line money, first on the deltas of a save and
 * later on the stored rows. CheckLinesBeforeSave may replace the tax and discounted price inside
 * the deltas, so it has to run before they are applied. CheckStoredFigures only reads the tables,
 * while CheckStoredLineMoney also writes corrected figures back. Both sides share the range test
 * and the rounding formats, and a refusal is an exception; where it names a line, the number is
 * the line's place in id order.
 */
#include "qxBillLineChecks.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

#include "qxBillRules.h"
#include "qxFbStatement.h"
#include "qxText.h"

namespace qx {

namespace {

// What the account set rounds money and prices to (its formats, "0.00" by default).
struct Decimals {
    int money = 2, price = 2;
};

// Both formats come in one row for the given shop, and FormatDecimals turns each into a number of
// decimals; a missing or null format falls back on its own.
Decimals DecimalsOf(fb::Transaction& tr, int64_t shopId) {
    fb::Statement st(tr, "SELECT F_GETCONFIG('MoneyFormat', :S), F_GETCONFIG('PriceFormat', :S) FROM RDB$DATABASE");
    st.Set("S", Variant(shopId));
    st.Execute();
    Decimals d;
    const bool read = st.Fetch();
    d.money = FormatDecimals(read && !st.IsNull(0) ? st.GetString(0) : std::string("0.00"));
    d.price = FormatDecimals(read && !st.IsNull(1) ? st.GetString(1) : std::string("0.00"));
    return d;
}

// The place of a line among the bill's lines in id order, as they stand after the
// save: stored lines below it that the save keeps, and new lines below it.
int LineNumber(fb::Transaction& tr, int64_t billId, int64_t lineId, const std::set<int64_t>& removed,
               const std::vector<int64_t>& inserted) {
    fb::Statement st(tr, "SELECT ID_ FROM BILLDETAIL WHERE BILL_ID = :B AND ID_ < :L");
    st.Set("B", Variant(billId));
    st.Set("L", Variant(lineId));
    st.Execute();
    // A set, so an id that is both stored and inserted counts once.
    std::set<int64_t> below;
    while (st.Fetch()) {
        const int64_t id = st.GetInt64(0);
        if (!removed.count(id)) below.insert(id);
    }
    for (int64_t id : inserted)
        if (id < lineId) below.insert(id);
    return static_cast<int>(below.size()) + 1;
}

// A number of a bill's row: a money or price (fixed point) or a quantity or rate (floating).
bool IsFigure(const Variant& v) { return v.Type() == VarType::Currency || v.Type() == VarType::Double; }

// The first number of a row (columns and values) beyond what a bill may carry (a goods
// line's total beyond what such a line may carry), and a line's quantity × price and ×
// cost price, in exact decimals: its refusal without the row, or "".
std::string FigureBeyondRange(const std::vector<std::string>& columns, const std::vector<Variant>& values,
                              bool line, bool goodsLine = false) {
    // These stay without a figure when the column is absent or holds another type, and the product
    // checks that need them are then skipped.
    Variant qty, price, cost;
    for (size_t i = 0; i < columns.size() && i < values.size(); ++i) {
        const Variant& v = values[i];
        if (!IsFigure(v)) continue;
        // The goods line's own limit is asked before the general one, so its text is the one
        // reported.
        if (goodsLine && text::SameText(columns[i], "TOTALMONEY") && billrules::LineTotalOutOfRange(v))
            return billrules::LineTotalOutOfRangeText(v);
        if (billrules::FigureOutOfRange(v)) return billrules::FigureOutOfRangeText(billrules::FigureCaption(columns[i]), v);
        if (text::SameText(columns[i], "QTY")) qty = v;
        if (text::SameText(columns[i], "PRICE")) price = v;
        if (text::SameText(columns[i], "COSTPRICE")) cost = v;
    }
    // A head row ends here, as does a line without a numeric quantity: there is no product to
    // test.
    if (!line || !IsFigure(qty)) return {};
    // Two factors can each be within range while their product is not, so the product is tested
    // separately.
    if (IsFigure(price) && billrules::ProductOutOfRange(qty, price))
        return billrules::FigureOutOfRangeText("数量×单价", billrules::FigureProduct(qty, price));
    if (IsFigure(cost) && billrules::ProductOutOfRange(qty, cost))
        return billrules::FigureOutOfRangeText("数量×成本价", billrules::FigureProduct(qty, cost));
    return {};
}

std::vector<std::string> FieldNames(const data::Delta& d) {
    std::vector<std::string> names;
    for (const auto& f : d.fields) names.push_back(f.name);
    return names;
}

// A goods row: its family and its unit's rate.
struct GoodsUnit {
    bool found = false;
    int64_t base = 0;
    double rate = 1;
};

}  // namespace

// Finds the head and line deltas, reads the type's rules, sorts the written lines and checks them
// one by one, stopping at the first refusal. As the lines go in id order, a refusal concerns the
// lowest failing line.
void CheckLinesBeforeSave(fb::Transaction& tr, int64_t billId, std::vector<data::Delta>& deltas) {
    data::Delta* lines = nullptr;
    int64_t typeId = 0, shopId = 0;
    // The head's numbers within the range the books keep, refused after the lines: a
    // line beyond is named by its number rather than by the total it makes.
    std::string headBeyond;
    for (auto& d : deltas) {
        if (text::SameText(d.name, "BillDetail")) lines = &d;
        if (!text::SameText(d.name, "Bill")) continue;
        for (const auto& c : d.changes)
            if (c.kind != data::ChangeKind::Delete && headBeyond.empty())
                headBeyond = FigureBeyondRange(FieldNames(d), c.newValues, false);
        const int type = d.IndexOf("BILLTYPE_ID"), shop = d.IndexOf("SRCSHOP_ID");
        for (const auto& c : d.changes) {
            if (c.kind == data::ChangeKind::Delete) continue;
            // A field the head leaves out, or one that gives no number, keeps the value found so
            // far; 0 means still unknown and is filled from the stored bill below.
            if (type >= 0) typeId = c.newValues[static_cast<size_t>(type)].AsInt64Def(typeId);
            if (shop >= 0) shopId = c.newValues[static_cast<size_t>(shop)].AsInt64Def(shopId);
        }
    }
    auto refuseHead = [&] {
        if (!headBeyond.empty()) throw Exception("单据的" + headBeyond + "，不能保存！");
    };
    // Without line changes the head's range is the only thing left to check.
    if (!lines || lines->IsEmpty()) return refuseHead();
    {
        // The delta's type and shop win over the stored ones, because they are what the bill will
        // have after the save. A new bill has no stored row and simply finds nothing.
        fb::Statement st(tr, "SELECT BILLTYPE_ID, SRCSHOP_ID FROM BILL WHERE ID_ = :ID");
        st.Set("ID", Variant(billId));
        st.Execute();
        if (st.Fetch()) {
            if (typeId == 0) typeId = st.GetInt64(0);
            if (shopId == 0) shopId = st.GetInt64(1);
        }
    }
    // The same fallback shop as in CheckStoredLineMoney, so both checks round by the same formats.
    if (shopId == 0) shopId = 2;
    // The type's code, its lines' direction and whether their money is checked (its traits' LINEMONEY).
    std::string typeCode;
    int direction = 0;
    bool money = false;
    {
        // The left joins start from Firebird's one-row table, so an unknown type still gives a
        // row, with a null code and LINEMONEY 0.
        fb::Statement st(tr, "SELECT Y.CODE_, F_BILLLINEDIRECTION(:T), COALESCE(T.LINEMONEY, 0) FROM RDB$DATABASE "
                             "LEFT JOIN BILLTYPE Y ON Y.ID_ = :T LEFT JOIN BILLTYPETRAIT T ON T.BILLTYPE_ID = :T");
        st.Set("T", Variant(typeId));
        st.Execute();
        if (st.Fetch()) {
            typeCode = st.IsNull(0) ? std::string() : st.GetString(0);
            direction = static_cast<int>(st.GetInt64(1));
            money = st.GetInt64(2) != 0;
        }
    }
    const bool qtyAboveZero = !billrules::QtyMayBeNonPositive(typeCode);
    const Decimals decimals = money ? DecimalsOf(tr, shopId) : Decimals();

    data::Delta& d = *lines;
    const std::vector<std::string> names = FieldNames(d);
    // The fields a line is checked by, where the delta carries them.
    enum { kGoods, kBase, kRate, kInOut, kQty, kPrice, kDiscRate, kTaxRate, kDiscPrice, kTax, kTotal, kChecked };
    // The order must match the enum: the positions, the merged line and the SELECT for a stored
    // line are all indexed by it.
    static const char* const checkedFields[kChecked] = {"GOODS_ID", "BASEGOODSID", "GOODSRATE", "INOUT",
                                                        "QTY",      "PRICE",       "DISCRATE",  "TAXRATE",
                                                        "DISCPRICE", "TAX",        "TOTALMONEY"};
    int at[kChecked];
    bool partial = false;
    // The assignment stands left of the || so that it runs for every field; with partial first,
    // the search would stop at the first missing field and leave later positions unset.
    for (int i = 0; i < kChecked; ++i) partial = (at[i] = d.IndexOf(checkedFields[i])) < 0 || partial;
    const int id = d.IndexOf("ID_"), tax = at[kTax], discPrice = at[kDiscPrice];
    auto value = [](const data::DeltaChange& c, int field) {
        return field < 0 ? Variant::Null() : c.newValues[static_cast<size_t>(field)];
    };
    // A line as it will be stored: what the change brings; an update that leaves
    // fields out keeps the stored line's.
    std::unique_ptr<fb::Statement> stored;
    // An insert that leaves fields out keeps them null, as it has no stored line to borrow from.
    // The statement is prepared at the first partial update and reused for the others.
    auto lineOf = [&](const data::DeltaChange& c) {
        std::vector<Variant> v(kChecked);
        for (int i = 0; i < kChecked; ++i) v[static_cast<size_t>(i)] = value(c, at[i]);
        if (!partial || c.kind != data::ChangeKind::Update || id < 0) return v;
        if (!stored) {
            std::string columns;
            for (const char* f : checkedFields) columns += std::string(columns.empty() ? "" : ", ") + f;
            stored = std::make_unique<fb::Statement>(
                tr, "SELECT " + columns + " FROM BILLDETAIL WHERE ID_ = :ID AND BILL_ID = :B");
        }
        // The old id is used because the table still holds the line under it; the bill's id keeps
        // a line of another bill from being read.
        stored->Set("ID", c.oldValues[static_cast<size_t>(id)]);
        stored->Set("B", Variant(billId));
        stored->Execute();
        // Only fields the delta lacks are filled in; one it carries wins even when its value is
        // null.
        if (stored->Fetch())
            for (int i = 0; i < kChecked; ++i)
                if (at[i] < 0) v[static_cast<size_t>(i)] = stored->Get(i);
        stored->Close();
        return v;
    };

    // The lines the save writes, in id order; those it removes.
    std::vector<std::pair<int64_t, size_t>> written;
    std::vector<int64_t> inserted;
    std::set<int64_t> removed;
    for (size_t i = 0; i < d.changes.size(); ++i) {
        const auto& c = d.changes[i];
        if (c.kind == data::ChangeKind::Delete) {
            if (id >= 0) removed.insert(c.oldValues[static_cast<size_t>(id)].AsInt64Def(0));
            continue;
        }
        const int64_t lineId = value(c, id).AsInt64Def(0);
        written.emplace_back(lineId, i);
        if (c.kind == data::ChangeKind::Insert) inserted.push_back(lineId);
    }
    // Pairs compare by id and then by index, so changes with equal ids keep the delta's order.
    std::stable_sort(written.begin(), written.end());

    std::map<int64_t, GoodsUnit> units;
    fb::Statement unitOf(tr, "SELECT BASEGOODSID, RATE FROM GOODS WHERE ID_ = :ID");
    auto unit = [&](int64_t goodsId) -> const GoodsUnit& {
        auto it = units.find(goodsId);
        // Units are read once per goods id, and a goods row that was not found is remembered as
        // well.
        if (it != units.end()) return it->second;
        GoodsUnit u;
        unitOf.Set("ID", Variant(goodsId));
        unitOf.Execute();
        if (unitOf.Fetch()) {
            u.found = true;
            u.base = unitOf.GetInt64(0);
            // A null or zero rate counts as 1, the same reading the line's own rate gets below.
            u.rate = unitOf.IsNull(1) || unitOf.GetDouble(1) == 0 ? 1 : unitOf.GetDouble(1);
        }
        unitOf.Close();
        return units.emplace(goodsId, u).first->second;
    };
    for (const auto& [lineId, index] : written) {
        // A reference into the caller's delta: the figures assigned at the end of this loop are
        // what the save will write.
        data::DeltaChange& c = d.changes[index];
        const std::vector<Variant> line = lineOf(c);
        // its numbers within the range the books keep (what an update leaves out is stored, checked before)
        std::string beyond = FigureBeyondRange(names, c.newValues, true, line[kGoods].AsInt64Def(0) != 0);
        // Repeats the product test on the merged line. If an update brings only a new quantity,
        // the first call sees no price, and the stored price is multiplied here.
        if (beyond.empty()) beyond = FigureBeyondRange({"QTY", "PRICE"}, {line[kQty], line[kPrice]}, true);
        if (!beyond.empty())
            throw Exception("第 " + std::to_string(LineNumber(tr, billId, lineId, removed, inserted)) + " 行明细的" +
                            beyond + "，不能保存！");
        const int64_t goodsId = line[kGoods].AsInt64Def(0);
        // A line without goods has passed the range test and needs nothing more; the unit,
        // direction, quantity and money rules are for goods lines.
        if (goodsId == 0) continue;
        std::string refused;
        const GoodsUnit& u = unit(goodsId);
        // A base id of 0 means none was given and is accepted; any other must be the base of the
        // goods row.
        const int64_t baseId = line[kBase].AsInt64Def(0);
        // The rates are floating point, so they are compared with a tolerance: against a rate of
        // 12, 12.0000005 passes and 12.00001 is refused.
        const double lineRate = line[kRate].IsEmptyOrNull() ? 1 : line[kRate].AsDoubleDef(1);
        // A null direction reads as 0. For a type direction of 1 or -1 the line may carry 0 or
        // that same direction; for 2 it must carry 1 or -1; other type directions are not checked.
        // So with -1, a line of 1 is refused and a line of 0 passes.
        const int lineDirection = static_cast<int>(line[kInOut].AsInt64Def(0));
        if (!u.found)
            refused = "商品（编号 " + std::to_string(goodsId) + "）不存在";
        else if (baseId != 0 && baseId != u.base)
            refused = "单位（编号 " + std::to_string(goodsId) + "）不属于该商品";
        else if (std::fabs((lineRate == 0 ? 1 : lineRate) - u.rate) > 0.000001)
            refused = "单位换算率与商品资料不符";
        else if ((direction == 1 || direction == -1) ? lineDirection != 0 && lineDirection != direction
                 : direction == 2 ? lineDirection != 1 && lineDirection != -1
                                  : false)
            refused = "出入库方向与单据类型不符";
        if (!refused.empty())
            throw Exception("第 " + std::to_string(LineNumber(tr, billId, lineId, removed, inserted)) + " 行明细的" +
                            refused + "，不能保存！");
        // A null quantity reads as 0 and is refused as well, unless the type's code allows such
        // quantities.
        if (qtyAboveZero && line[kQty].AsDoubleDef(0) <= 0) throw Exception(billrules::QtyNotPositiveText());
        if (!money) continue;
        // The values are passed by position, so their order must follow the fields of the
        // structure CheckLineMoney takes.
        const billrules::LineMoneyVerdict v = billrules::CheckLineMoney(
            {line[kQty], line[kPrice], line[kDiscRate], line[kTaxRate], line[kDiscPrice], line[kTax], line[kTotal]},
            decimals.money, decimals.price);
        if (!v.fits)
            throw Exception(billrules::LineMoneyMismatchText(LineNumber(tr, billId, lineId, removed, inserted)) +
                            "，不能保存！");
        // Where the delta carries the field, the line is written with the server's figure;
        // otherwise the stored line is put right when the bill is prepared or posted.
        if (v.taxMoved && tax >= 0) c.newValues[static_cast<size_t>(tax)] = Variant(v.tax);
        if (v.discPriceMoved && discPrice >= 0) c.newValues[static_cast<size_t>(discPrice)] = Variant(v.discPrice);
    }
    // Reached only when no line was refused, which gives the line's message precedence over the
    // head's.
    refuseHead();
}

void CheckStoredFigures(fb::Transaction& tr, int64_t billId, const std::string& suffix) {
    // One routine serves both tables. It takes the columns from the result itself, so each money
    // or floating column of the row is tested without being listed here.
    auto rowsOf = [&](const char* sql, bool lines) {
        fb::Statement st(tr, sql);
        st.Set("ID", Variant(billId));
        st.Execute();
        std::vector<std::string> columns;
        int goods = -1;
        for (int i = 0; i < st.ColumnCount(); ++i) {
            columns.push_back(st.ColumnName(i));
            if (text::SameText(columns.back(), "GOODS_ID")) goods = i;
        }
        // Rows are counted in the query's order by id, which gives a line the number LineNumber
        // would give it after the save.
        for (int row = 1; st.Fetch(); ++row) {
            std::vector<Variant> values;
            for (int i = 0; i < st.ColumnCount(); ++i) values.push_back(st.Get(i));
            // The test of goods comes before the index is used, as it stays -1 when the result has
            // no such column.
            const bool goodsLine = lines && goods >= 0 && values[static_cast<size_t>(goods)].AsInt64Def(0) != 0;
            if (const std::string beyond = FigureBeyondRange(columns, values, lines, goodsLine); !beyond.empty())
                throw Exception((lines ? "第 " + std::to_string(row) + " 行明细的" : std::string("单据的")) + beyond +
                                suffix);
        }
    };
    // the lines first: a line beyond is named by its number rather than by the head's total
    rowsOf("SELECT * FROM BILLDETAIL WHERE BILL_ID = :ID ORDER BY ID_", true);
    rowsOf("SELECT * FROM BILL WHERE ID_ = :ID", false);
}

// Looks up the type's LINEMONEY and the shop, then hands over to the overload below. A bill that
// does not exist passes without a refusal.
void CheckStoredLineMoney(fb::Transaction& tr, int64_t billId, const std::string& suffix) {
    fb::Statement st(tr, "SELECT COALESCE(T.LINEMONEY, 0), COALESCE(B.SRCSHOP_ID, 2) FROM BILL B LEFT JOIN "
                         "BILLTYPETRAIT T ON T.BILLTYPE_ID = B.BILLTYPE_ID WHERE B.ID_ = :ID");
    st.Set("ID", Variant(billId));
    st.Execute();
    if (st.Fetch()) CheckStoredLineMoney(tr, billId, static_cast<int>(st.GetInt64(0)), st.GetInt64(1), suffix);
}

void CheckStoredLineMoney(fb::Transaction& tr, int64_t billId, int lineMoney, int64_t shopId,
                          const std::string& suffix) {
    // Zero means the type's line money is not checked, so neither the formats nor the lines are
    // read.
    if (lineMoney == 0) return;
    const Decimals decimals = DecimalsOf(tr, shopId);
    fb::Statement st(tr,
                     "SELECT ID_, GOODS_ID, QTY, PRICE, DISCRATE, TAXRATE, DISCPRICE, TAX, TOTALMONEY FROM BILLDETAIL "
                     "WHERE BILL_ID = :ID ORDER BY ID_");
    st.Set("ID", Variant(billId));
    st.Execute();
    struct Move {
        int64_t line;
        Variant tax, discPrice;
    };
    // Corrections are gathered first and written after the loop, so the rows are not updated while
    // they are being read, and a later line that does not fit throws before anything is written.
    std::vector<Move> moves;
    int number = 0;
    while (st.Fetch()) {
        // Counted before lines without goods are skipped, so those keep their place in the
        // numbering.
        ++number;
        if (st.IsNull(1) || st.GetInt64(1) == 0) continue;
        const billrules::LineMoneyVerdict v = billrules::CheckLineMoney(
            {st.Get(2), st.Get(3), st.Get(4), st.Get(5), st.Get(6), st.Get(7), st.Get(8)}, decimals.money,
            decimals.price);
        if (!v.fits) throw Exception(billrules::LineMoneyMismatchText(number) + suffix);
        // A figure that did not move is stored as null, which the update below takes as leave it
        // alone.
        if (v.taxMoved || v.discPriceMoved)
            moves.push_back({st.GetInt64(0), v.taxMoved ? Variant(v.tax) : Variant::Null(),
                             v.discPriceMoved ? Variant(v.discPrice) : Variant::Null()});
    }
    if (moves.empty()) return;
    // Example: if only the tax moved, DISCPRICE receives null and COALESCE puts back the column's
    // own value.
    fb::Statement put(tr,
                      "UPDATE BILLDETAIL SET TAX = COALESCE(:TAX, TAX), DISCPRICE = COALESCE(:DISCPRICE, DISCPRICE) "
                      "WHERE ID_ = :ID");
    for (const auto& m : moves) {
        put.Set("TAX", m.tax);
        put.Set("DISCPRICE", m.discPrice);
        put.Set("ID", Variant(m.line));
        put.Execute();
    }
}

}  // namespace qx
