// What a bill type is: its posting family, money sign, line direction, one or
// two storehouses, where an incoming line's cost comes from and how preparing
// a post treats its costs. The account set keeps them in BILLTYPETRAIT (the
// posting procedures and the bill service read that table); the bill windows,
// which never open the database, read the same rows compiled in here, and a
// test keeps the two alike.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qx::billtypes {

struct TqxBillTypeTraits {
    int64_t typeId = 0;
    std::string code;         // upper case, as posting names it
    std::string family;       // SALE, RETAIL, REPAIR, PURCHASE, STOCK, ...; empty: no posting rule
    int moneySign = 1;        // -1: returns, incomes, money taken out
    int lineDirection = 0;    // a goods line's INOUT: 1 in, -1 out, 2 each line its own, 0 not checked
    bool twoStores = false;   // its lines leave one storehouse for another
    std::string costFrom;     // an incoming line's cost when posted: MONEY, OUTCOST, STOCKPRICE, LINEPRICE, CONSIGNED
    bool movesStock = true;   // false: preparing checks no stock or cost
    bool keepsCost = false;   // a cost price its clerk entered stays
    bool recosted = false;    // preparing writes the storehouse's cost into incoming lines
    bool writesCost = true;   // preparing writes the cost lines go out at
    bool needsCost = true;    // a line without a cost stops the post ("No CostPrice")
    bool costsEveryLine = false;  // that check looks at incoming lines too
    bool sellsAtPrice = false;    // its outgoing lines are sold at a price
    int priceSide = 0;            // the prices its goods are offered at: 1 purchase, -1 sale
    bool redWordInPlace = false;  // a red word undoes the bill itself
    bool openingStock = false;    // initial stock, booked when saved

    bool IsPurchaseSide() const { return priceSide == 1; }
    bool IsSaleSide() const { return priceSide == -1; }
    // A line of this type leaves the source storehouse; ALineInOut is the
    // line's own INOUT, read where each line has its own direction.
    bool LeavesSourceStore(int64_t ALineInOut) const {
        return twoStores && (lineDirection == 2 ? ALineInOut : lineDirection) == -1;
    }
    // Who pays on a trade bill: 1 the shop (a purchase, a sale return), -1 the
    // partner (a sale, a purchase return), 0 not a trade bill.
    int PaymentSide() const {
        if (family == "PURCHASE") return moneySign;
        if (family == "SALE") return -moneySign;
        return 0;
    }
};

// The fixed types, in type order.
const std::vector<TqxBillTypeTraits>& All();
// The traits of a type by its code (letter case ignored); a type not listed
// has the defaults, with no code.
const TqxBillTypeTraits& Of(std::string_view code);
const TqxBillTypeTraits& OfId(int64_t typeId);

}  // namespace qx::billtypes
