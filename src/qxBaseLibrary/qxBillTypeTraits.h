// What a bill type is: its posting family, money sign, line direction, one or
// two storehouses, where an incoming line's cost comes from, how preparing a
// post treats its costs, what its post leaves open and who settles it, its
// report family, the window that opens it and the rights guarding it. The
// account set keeps them in BILLTYPETRAIT (the procedures and the services
// read that table); the bill windows, which never open the database, read the
// same rows compiled in here, made from the table's seed when the project
// builds (db/tool/qxBillTypeCode.cpp). The columns: db/schema/31_tables_bill.sql.
#pragma once
#include <cstdint>
#include <optional>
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
    std::string linesRule = "NONE";  // how a post moves its lines: STOCK, MOVE, SPLIT, CHECK, COSTCHANGE, SERIALS
    std::string costFrom;     // an incoming line's cost when posted: MONEY, OUTCOST, STOCKPRICE, LINEPRICE, CONSIGNED
    std::string consignment = "NONE";  // the consignment stock it moves or settles: IN, OUT
    std::string debitAccount, creditAccount;  // the fixed accounts its post books; empty: none
    bool setsPrice = false;   // a post sets its goods' purchase price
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
    std::string openMoney = "NONE";  // what a post leaves open: NONE, TOTAL, UNPAID, TRADE
    int openSign = 1;                // the sign of that open money
    int openSide = 0;                // settled by a receipt (1) or a payment (-1)
    int flowSide = 0;                // its logistics money settled by a collection (1) or payment (-1)
    int settles = 0;                 // a settling bill: receivables (1) or payables (-1)
    bool settlesFlow = false;        // what it settles is logistics money
    bool moneyLines = false;         // its lines name the money accounts
    std::string reportGroup = "NONE";  // the report family its bills count in
    int lineMoney = 0;               // lines' money checked: 1 and summed into the head, 2 the cash desk's head
    bool orderBill = false;          // other bills take its lines over
    std::string repairTask = "NONE"; // INTAKE, REPAIR, PICKUP
    bool allowsNegative = true;      // false: never below zero stock, whatever the setting
    bool countsStock = false;        // its lines are counted quantities (a stock check)
    std::string sourceType;          // the type (BILLTYPE code) its bill window is filled from
    std::string clientAction = "NONE";  // the bill module's function kind: PURCHASE, SALE, FINANCE, STOCK
    std::string actionName;          // that function's name, as the menus name it
    int newLineDirection = 0;        // a new line's INOUT in the bill window
    int64_t rightId = 0;             // the function whose rights guard the type
    std::string rightName;           // its name in the rights
    std::string rightGroup = "BILLS";  // who registers it: BILLS or the plug-in module

    // Its clerk enters a line's cost (a gain, a count); elsewhere a line's cost is
    // a figure the post reads or writes itself.
    bool ClerkEntersCost() const { return keepsCost || countsStock; }
    bool IsPurchaseSide() const { return priceSide == 1; }
    bool IsSaleSide() const { return priceSide == -1; }
    // A line of this type leaves the source storehouse; ALineInOut is the
    // line's own INOUT, read where each line has its own direction.
    bool LeavesSourceStore(int64_t ALineInOut) const {
        return twoStores && (lineDirection == 2 ? ALineInOut : lineDirection) == -1;
    }
    // Its goods leave the storehouse sold at a price (a sale, the cash desk's):
    // the batches they leave are checked for their shelf life.
    bool SellsOutOfStock() const { return sellsAtPrice && lineDirection == -1 && linesRule == "STOCK"; }
    // Who pays on a trade bill: 1 the shop (a purchase, a sale return), -1 the
    // partner (a sale, a purchase return), 0 not a trade bill.
    int PaymentSide() const {
        if (family == "PURCHASE") return moneySign;
        if (family == "SALE") return -moneySign;
        return 0;
    }
    bool operator==(const TqxBillTypeTraits&) const = default;
};

// The seeded types, in type order.
const std::vector<TqxBillTypeTraits>& All();
// The traits of a type by its code (letter case ignored); a type not listed
// has the defaults, with no code.
const TqxBillTypeTraits& Of(std::string_view code);
const TqxBillTypeTraits& OfId(int64_t typeId);

// The columns of BILLTYPETRAIT, in the order TraitsFromRow reads them.
const std::vector<std::string>& TraitColumns();
// The columns as a select list of the table under an alias ("T.BILLTYPE_ID, T.CODE_, ...").
std::string TraitColumnList(const std::string& alias);
// The traits of one row of those columns, each value as its text (nullopt: NULL).
TqxBillTypeTraits TraitsFromRow(const std::vector<std::optional<std::string>>& values);

}  // namespace qx::billtypes
