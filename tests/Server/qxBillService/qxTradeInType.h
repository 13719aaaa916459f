// The 以旧换新单 (trade-in) of docs/posting.md's recipe, patterned on
// SALEANDRETURN: its traits by column, as SQL values. The server's tests add the
// type to an account set with them (TradeInRows), the bill module's window test
// makes its window from the same values.
#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace qx::test {

constexpr int64_t kTradeIn = 1700;

inline const std::vector<std::pair<std::string, std::string>>& TradeInTraits() {
    static const std::vector<std::pair<std::string, std::string>> t = {
        {"FAMILY", "'SALE'"},        {"MONEYSIGN", "1"},          {"LINEDIRECTION", "2"},
        {"TWOSTORES", "0"},          {"COSTFROM", "'OUTCOST'"},   {"MOVESSTOCK", "1"},
        {"KEEPSCOST", "0"},          {"RECOSTED", "1"},           {"WRITESCOST", "1"},
        {"NEEDSCOST", "1"},          {"COSTSEVERYLINE", "1"},     {"SELLSATPRICE", "1"},
        {"PRICESIDE", "-1"},         {"REDWORDINPLACE", "0"},     {"OPENINGSTOCK", "0"},
        {"OPENMONEY", "'TRADE'"},    {"OPENSIGN", "1"},           {"OPENSIDE", "1"},
        {"FLOWSIDE", "1"},           {"SETTLES", "0"},            {"SETTLESFLOW", "0"},
        {"MONEYLINES", "0"},         {"REPORTGROUP", "'SALE'"},   {"LINEMONEY", "1"},
        {"ORDERBILL", "0"},          {"REPAIRTASK", "'NONE'"},    {"ALLOWSNEGATIVE", "1"},
        {"COUNTSSTOCK", "0"},        {"SOURCETYPE", "'SaleOrder'"}, {"CLIENTACTION", "'SALE'"},
        {"ACTIONNAME", "'以旧换新单'"}, {"NEWLINEDIRECTION", "-1"},  {"RIGHTID", "1700"},
        {"RIGHTNAME", "'以旧换新单'"},  {"RIGHTGROUP", "'BILLS'"}};
    return t;
}

// The UPDATE that gives the traits row of the type (inserted by its key) its values.
inline std::string TradeInTraitsUpdate() {
    std::string set;
    for (const auto& [column, value] : TradeInTraits()) set += (set.empty() ? "" : ", ") + column + " = " + value;
    return "UPDATE BILLTYPETRAIT SET " + set + " WHERE BILLTYPE_ID = " + std::to_string(kTradeIn);
}

}  // namespace qx::test
