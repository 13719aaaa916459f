// The bill header's rules without a window: what it shows of a bill type and
// under which captions, how its items are laid out in rows, its editors and
// what they look up, how a field's value shows, what a bill file carries of
// it, the partner's balances and the file its layout is kept in. The bill
// window and tests share them.
#pragma once
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "qxTypes.h"
#include "qxVariant.h"

namespace qx {

class TqxBillConfiguration;
namespace data {
class DataTable;
}

// What the header shows of a bill: its items shown or hidden (by their editors'
// names), the texts of their captions, and the captions the bill rules quote too.
struct TqxHeaderLayout {
    std::vector<std::pair<std::string, bool>> Shown;
    std::vector<std::pair<std::string, std::string>> Texts, Captions;
};
// The paid amount, the bill discount, the freight items, the source storehouse
// (the other one is then 调入仓库) and the hope date as the configuration has
// them; the hope date is 付款日期 where the shop pays, 收款日期 where the partner
// does, and the amount paid at once is 收款金额 on the bills that bring money in.
TqxHeaderLayout BillHeaderLayout(const TqxBillConfiguration& AConfig);
// A money bill's header (AMoneyBill) names no storehouse and collects nothing
// through a logistics company; any bill shows the header's account under its
// caption where the configuration names one, and the total under its own caption.
TqxHeaderLayout AccountHeaderLayout(const TqxBillConfiguration& AConfig, bool AMoneyBill);
// The columns a money bill's lines show: the account, its amount and a remark.
bool AccountBillColumn(const std::string& AColumn);
// A header field's value as its editor shows it: money in the money format, a
// date as a date, an account by its name, nothing for none.
std::string HeaderValueText(const std::string& AField, const Variant& AValue, const std::string& AMoneyFormat);
// The widths a header item takes: its caption's and its editor's.
struct TqxItemWidths {
    int Caption = 0, Editor = 0;
};
// The items a row (four at most, two at least) that fit a header AWidth wide:
// each column as wide as its widest caption and editor, with the margins and
// ASpacing between every two cells.
int ItemsPerHeaderRow(const std::vector<TqxItemWidths>& AItems, int AWidth, int AMargins, int ASpacing);
// Where the header's items go, APerRow a row in their order: a hidden item
// leaves no gap, one that takes the rest of its row (the balances) ends it.
struct TqxHeaderSlot {
    bool Shown = true, RestOfRow = false;
};
struct TqxHeaderPlace {
    int Row = -1, Column = 0;  // the caption's cell (Row -1: not placed); the editor's is the next
    int Span = 1;              // the editor's cells
};
std::vector<TqxHeaderPlace> PlaceHeaderItems(const std::vector<TqxHeaderSlot>& AItems, int APerRow);
// The header's editors in their order: name, field, caption, typed or not, hint.
struct TqxHeaderEditor {
    const char *Name, *Field, *Caption;
    bool ReadOnly;
    const char* Hint;
};
const std::vector<TqxHeaderEditor>& BillHeaderEditors();
// The base information a header editor looks up (none: it takes typing).
std::optional<TqxSelectType> HeaderLookup(const std::string& AEditor);
// The header items a bill file carries, by editor name; the bill module's bills
// (their lines' figures unrounded) carry every header field too, the account
// only where the header names one.
const std::vector<std::string>& ExportedHeaderItems();
bool ExportsHeaderField(const TqxBillConfiguration* AConfig, const std::string& AField);
// The bill collects its money through a logistics company (its header names one or an amount).
bool CollectsThroughLogistics(const data::DataTable& ABill);
// The partner's balances as the header shows them.
std::string PartnerBalancesText(double AReceive, double APay);
// An item's caption as the bill rules quote it: trimmed, without a colon at its end.
std::string ItemCaption(const std::string& AText);
// The file of a header layout, by the window's action name: a file name, never
// a path ('/', '\\' and ':' become '_'; none, "." or ".." is "Bill"), with ".ini".
std::string LayoutFileName(const std::string& AActionName);

}  // namespace qx
