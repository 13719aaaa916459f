// The bill window's detail columns without a window: the list of them with
// their captions, which of them a bill and its industry series offer and
// which start hidden, the captions a money bill gives them and the figures the
// footer sums. The bill window, other bill grids and tests share them.
#pragma once
#include <string>
#include <vector>

namespace qx {

class TqxBillConfiguration;

// The detail columns of the form: field, caption, component name, tag 1 = hidden by default.
struct TqxBillFormColumn {
    std::string Field, Caption, Name;
    int Tag = 0;
};
const std::vector<TqxBillFormColumn>& BillFormColumns();
// The first column of a field, the column of a component name (letter case ignored); -1 for none.
int FormColumnOfField(const std::string& AField);
int FormColumnNamed(const std::string& AName);
// The caption a column shows: a money bill's own captions for the account and
// its amount (AAccountBill: its configuration; null on goods bills), else the list's.
std::string FormColumnCaption(const TqxBillFormColumn& AColumn, const TqxBillConfiguration* AAccountBill);

// The detail columns an industry series offers on goods bills (none on other
// bills): the batch columns, the area except in series 4 (food), the factory
// only in series 4, the help unit and help quantity only in series 2
// (hardware). Outside series 4 the batch columns start hidden (tag 1).
struct TqxSeriesColumns {
    bool Batch = false, Area = false, Factory = false, HelpUnit = false, BatchTagged = true;
};
TqxSeriesColumns SeriesColumns(bool goodsBill, int series);

// What a bill offers of the detail columns.
struct TqxDetailColumnInput {
    bool GoodsBill = false, Freight = false, Stock = false;
    TqxSeriesColumns Series;
};
// A column offered at all, and its tag (1: hidden until the user shows it): the
// series' columns, freight with freight, retail and multi-unit figures and the
// stock on goods bills; the others as listed.
struct TqxColumnOffer {
    bool Shown = true;
    int Tag = 0;
};
TqxColumnOffer DetailColumnOffer(const TqxBillFormColumn& AColumn, const TqxDetailColumnInput& AInput);
// What a bill offers of them: its series' columns on goods bills, freight with
// freight, and the stock of goods lines where the bill and the account set
// (ADisplayStock) show stock.
TqxDetailColumnInput DetailColumnInputOf(const TqxBillConfiguration* AConfig, int ASeries, bool ADisplayStock);
// The figures the grid's footer sums.
bool SummedField(const std::string& AField);

}  // namespace qx
