/*
 * Holds the decisions behind a bill's detail lines as free functions that keep no state between
 * calls: they get the detail table or plain values, and return an answer or change the current
 * line. TypedCellUse sorts a typed text; values and accounts suit StoreTypedCell, while goods
 * entry has GoodsAsk, AskReplaceGoods and NextGoodsEntryLine. LineKeyField supplies the field name
 * by which LineEmpty, DropEmptyLastLine and CountedLines tell a filled line from a blank one. The
 * functions that store a cell work out the value first and only then edit, set and post, so a
 * refused text leaves the row untouched.
 */
#include "qxBillLineRules.h"

#include <algorithm>

#include "qxActionPermit.h"
#include "qxBillAccounts.h"
#include "qxBillAction.h"
#include "qxBillConfig.h"
#include "qxBillDetailCells.h"
#include "qxBillEditor.h"
#include "qxBillGridRules.h"
#include "qxBillTypedText.h"
#include "qxBillRules.h"
#include "qxClientUtils.h"
#include "qxFormat.h"
#include "qxFramework.h"
#include "qxText.h"

namespace qx {

TqxTypedCellUse TypedCellUse(const std::string& AColumn) {
    if (IsGoodsEntryColumn(AColumn)) return TqxTypedCellUse::Goods;
    if (AColumn == "cvBillDetailDiscRate") return TqxTypedCellUse::Discount;
    if (AColumn == "cvBillDetailAccountId") return TqxTypedCellUse::Account;
    return TqxTypedCellUse::Value;
}

bool StoreTypedCell(data::DataTable& t, const TqxTypedCell& c) {
    const std::string text = text::Trim(c.Text);
    Variant value;
    // With ChosenId set, Text must start with a number, since std::stoll throws on anything else.
    // An emptied cell clears the account in both cases.
    if (TypedCellUse(c.Column) == TqxTypedCellUse::Account) {
        // A name (or code, pinyin) typed, or the id an editor chose.
        value = text.empty() ? Variant::Null()
                : c.ChosenId ? Variant(int64_t(std::stoll(text)))
                             : Variant(AccountOfText(c.Accounts, text));
    } else {
        // FindField gives a negative index for a field the table lacks; the test keeps it from
        // indexing Fields(), and the text is then read as plain text.
        const int f = t.FindField(c.Field);
        const bool numeric = f >= 0 && data::IsNumericType(t.Fields()[static_cast<size_t>(f)].type);
        // The price question comes last in the condition below, so the clerk is asked only when
        // every other test holds. A price of -5 on a doubtful bill type asks; declining returns
        // before Edit, and the old price stays.
        value = ReadTypedText(numeric ? TqxTypedKind::Number : TqxTypedKind::Text, text);
        // A price below zero is asked about before it is taken.
        if (c.Column == "cvBillDetailPRICE" && numeric && !value.IsEmptyOrNull() && StrToFloat(text) < 0 &&
            c.Config && billrules::PriceBelowZeroIsDoubtful(c.Config->BillTypeCode) &&
            !TqxClientUtils::AskWithCancel(billrules::NegativeValueQuestion(c.GoodsName, c.Caption)))
            return false;
    }
    // A row already being edited is not reopened; its other open changes are posted together with
    // this value.
    if (!t.InEdit()) t.Edit();
    t.SetValue(c.Field, value);
    t.Post();
    return true;
}

// No value means "show the field's own text", while an empty string blanks the cell. The stock and
// account tests stand before the Edit test because they apply to the editor's text too.
std::optional<std::string> LineCellText(const TqxLineCell& c) {
    const std::string& name = c.Column;
    if (name == "cvBillDetailStockQty" && c.PostedOrder) return std::string();
    if (name == "cvBillDetailAccountId") return BillAccountName(c.Value("ACCOUNT_ID").AsInt64Def(0));
    if (c.Edit) return std::nullopt;
    if (name == "cvBillDetailTOTALMONEY3") {
        const Variant v = c.Value("TOTALMONEY3");
        if (!v.IsEmptyOrNull()) return FormatFloat(StoredMoneyFormat(c.MoneyFormat), v.AsDouble());
    } else if (name == "cvBillDetailGUARANTEEDAYS" || name == "cvBillDetailOverDate") {
        // GuaranteeDays may be left unset and then counts as 0 days. Value has no such check, and
        // calling an empty std::function throws, so the caller must set it.
        const int days = c.GuaranteeDays ? c.GuaranteeDays() : 0;
        if (days <= 0) return std::string();
        if (name == "cvBillDetailGUARANTEEDAYS") return std::to_string(days);
        return OverDateText(c.Value("MADE_DATE"), days);
    } else if (name == "cvBillDetailFactory") {
        return FactoryName(c.Value("FACTORYID"));
    }
    return std::nullopt;
}

// The floor of 0 applies to the header's storehouse only: a header of -1 gives 0, but a line's own
// value is returned as it is.
int64_t SequenceStorehouse(const data::DataTable& d, int64_t AHeaderStore) {
    if (d.Active() && !d.IsEmpty() && !d.IsNull("DestStorehouse_Id")) return d.Value("DestStorehouse_Id").AsInt64Def(0);
    return std::max<int64_t>(AHeaderStore, 0);
}

// Loading skips both the status and the permission test, so a bill can be filled for a user
// without edit rights; a read-only detail still refuses.
bool LinesTakeTyping(TqxBillActionHandler* h, const data::DataTable& d) {
    return h && (h->GetLoading() || (h->GetBillStatus() == bsNormal && h->HasPermit(ptEdit))) && !d.ReadOnly();
}

// Account codes are tested first, so a configuration that has them keys its lines by account even
// when it is also a goods bill.
std::string LineKeyField(const TqxBillConfiguration* c) {
    if (c && !c->DetailAccountCodes.empty()) return "ACCOUNT_ID";
    return c && c->IsGoodsBill ? "GOODS_ID" : std::string();
}

// Every column other than the factory's is stored as the made date, so callers should pass only
// these two.
void StoreChosenCell(data::DataTable& d, const std::string& AColumn, const std::string& AText) {
    const bool factory = AColumn == "cvBillDetailFactory";
    const Variant v = ReadTypedText(factory ? TqxTypedKind::Id : TqxTypedKind::Date, AText, "“%s”不是有效的厂商！");
    if (!d.InEdit()) d.Edit();
    d.SetValue(factory ? "FACTORYID" : "MADE_DATE", v);
    d.Post();
}

// Over a line with code A01, typing A01 asks nothing, while B02 asks with B02 preset and Replaces
// set. AButton 0 ignores the typed text and leaves Replaces false. The codes are compared exactly,
// letter case included.
TqxGoodsAsk GoodsAsk(int AButton, const std::string& AText, bool ALineHasGoods, const std::string& ALineCode,
                     bool ALockUnit) {
    TqxGoodsAsk a;
    // A typed code that is the filled line's own (or nothing typed) does nothing.
    if (AButton != 0 && ALineHasGoods && (AText.empty() || ALineCode == AText)) return a;
    a.Ask = true;
    a.Preset = AButton != 0 ? AText : std::string();
    a.AllUnits = !a.Preset.empty() && !ALockUnit;
    a.Replaces = AButton != 0 && ALineHasGoods;
    return a;
}

// Every result other than yes or no becomes Keep, so the line changes only on an explicit answer.
TqxReplaceChoice AskReplaceGoods(int ALine, const std::string& AGoodsName, const std::string& AText) {
    const TqxDialogResult r = ShowDialog({"第" + std::to_string(ALine) + "行已有商品“" + AGoodsName + "”，要换成“" + AText +
                                              "”吗？\n是：替换这一行的商品；否：“" + AText + "”录入到新的一行。",
                                          "提示", pdtHint, {pbtYes, pbtNo, pbtCancel}, pbtNo});
    return r == pdrYes ? TqxReplaceChoice::Replace : r == pdrNo ? TqxReplaceChoice::NewLine : TqxReplaceChoice::Keep;
}

// ACount is read and written: with 0 marked and current id 57 it becomes 1 and the result is
// "~57~". Without a current row both stay as passed.
std::string ChosenGoods(const std::string& AMarked, int& ACount, int64_t ACurrentId) {
    if (ACount != 0 || ACurrentId <= 0) return AMarked;
    ACount = 1;
    return "~" + std::to_string(ACurrentId) + "~";
}

bool BatchChosenAgain(TqxBillStatus AStatus, const data::DataTable& d, const std::string& ABillTypeCode) {
    if (AStatus != bsNormal || !d.Active() || d.ReadOnly()) return false;
    // a count's batches are what it counted, a consignment settlement's what was consigned
    const billtypes::TqxBillTypeTraits& t = billtypes::Of(ABillTypeCode);
    return !t.countsStock && t.reportGroup != "CONFIRM";
}

// Any status but normal counts, so a discarded order hides its stock as well.
bool PostedOrder(TqxBillStatus AStatus, const std::string& ABillTypeCode) {
    return AStatus != bsNormal && billtypes::Of(ABillTypeCode).orderBill;
}

// With 3 lines, leaving row 0 when row 1 has goods and row 2 has none gives row 2. If all are
// filled and adding is allowed, the result is row 3, which does not exist until the caller adds
// it. The bounds tests come first so that AHasGoods is not asked about a row past the end.
TqxNextLine NextGoodsEntryLine(int ACount, int AFromRow, const std::function<bool(int)>& AHasGoods, bool ACanAdd) {
    if (AFromRow + 1 < ACount && !AHasGoods(AFromRow + 1)) return {AFromRow + 1, false};
    if (ACount > 0 && !AHasGoods(ACount - 1)) return {ACount - 1, false};
    if (ACanAdd) return {ACount, true};
    return {ACount - 1, false};
}

bool FirstLineDue(TqxBillActionHandler* AHandler, const data::DataTable& ADetail,
                  const std::function<void()>& ACheckConnection) {
    // The local tests come first, so the connection is checked only when a line could be due.
    if (!AHandler || !ADetail.Active() || !ADetail.IsEmpty() || ADetail.ReadOnly()) return false;
    if (ACheckConnection) ACheckConnection();
    else Framework().CheckConnection();
    return AHandler->HasPermit(ptNew) || AHandler->HasPermit(ptEdit);
}

bool LeaveLines(data::DataTable& d, bool AGoodsBill) {
    if (!d.Active() || d.IsEmpty() || d.ReadOnly()) return false;
    if (AGoodsBill && d.IsNull("GOODS_ID")) {
        // New rows are posted at once (with their defaults): a row that has no goods
        // once its open changes are undone goes.
        if (d.InEdit()) d.Cancel();
        // Tested again because Cancel can bring back goods that the open edit had cleared; such a
        // row stays.
        if (d.IsNull("GOODS_ID")) d.Delete();
    } else if (d.InEdit()) {
        d.Post();
    }
    return true;
}

namespace {

// A line's value of the field as it stands (the one being edited with its edits); null
// where the table has no such field or line.
const Variant* LineValue(const data::DataTable& d, int row, const std::string& AField) {
    const int f = d.Active() ? d.FindField(AField) : -1;
    if (f < 0 || row < 0 || row >= d.RecordCount()) return nullptr;
    // The pointer leads into the table's own data, so use it before the table changes.
    return row == d.RecNo() && d.InEdit() ? &d.Value(f) : &d.RowValues(row).at(static_cast<size_t>(f));
}

}  // namespace

bool LineKeyed(const data::DataTable& d, int row, const std::string& AKeyField) {
    const Variant* v = LineValue(d, row, AKeyField);
    return v && !v->IsEmptyOrNull() && v->AsInt64Def(0) != 0;
}

// A money line without an account but with an amount of 12.50 is not empty, so it is neither
// dropped nor left out of the count.
bool LineEmpty(const data::DataTable& d, int row, const std::string& AKeyField) {
    if (LineKeyed(d, row, AKeyField)) return false;
    if (!text::SameText(AKeyField, "ACCOUNT_ID")) return true;
    const Variant* v = LineValue(d, row, "TOTALMONEY");
    return !v || v->IsEmptyOrNull() || v->AsCurrency() == Currency();
}

// A single line stays even when empty, and one call removes at most one line.
bool DropEmptyLastLine(data::DataTable& d, const std::string& AKeyField) {
    if (d.ReadOnly() || d.RecordCount() < 2 || !LineEmpty(d, d.RecordCount() - 1, AKeyField)) return false;
    // Cancel and Delete act on the current row, so the move to the last line has to come first.
    d.MoveTo(d.RecordCount() - 1);
    if (d.InEdit()) d.Cancel();
    d.Delete();
    return true;
}

int CountedLines(const data::DataTable& d, const std::string& AKeyField) {
    if (!d.Active()) return 0;
    // Without a key field LineEmpty has nothing to tell lines apart by, so it is not consulted.
    if (AKeyField.empty()) return d.RecordCount();
    int n = 0;
    for (int row = 0; row < d.RecordCount(); ++row)
        if (!LineEmpty(d, row, AKeyField)) ++n;
    return n;
}

std::string StockColumnHint(TqxBillStatus AStatus, bool AOrder) {
    if (AStatus == bsNormal) return "库存数量：该仓库现在的库存";
    if (AOrder) return "库存数量：订单审核后不再显示库存";
    return "库存数量：审核前最后保存单据时该仓库的库存，不随以后的出入库变化";
}

std::string LookupName(const data::DataTable* t, const Variant& AId) {
    if (AId.IsEmptyOrNull()) return {};
    // A missing or closed table leaves key at -1, which stops the loop before t is used; id 5 is
    // then shown as "5".
    const int key = t && t->Active() ? t->FindField("ID_") : -1, text = t ? t->FindField("NAME_") : -1;
    for (int i = 0; key >= 0 && text >= 0 && i < t->RecordCount(); ++i)
        if (t->RowValues(i).at(static_cast<size_t>(key)).AsInt64Def(0) == AId.AsInt64Def(0))
            return t->RowValues(i).at(static_cast<size_t>(text)).AsString();
    return AId.AsString();
}

std::string FactoryName(const Variant& AId) {
    if (AId.IsEmptyOrNull()) return {};
    data::DataTable* t = nullptr;
    // A failed lookup leaves t null, so the cell shows the factory's id instead of breaking the
    // grid's display.
    try {
        t = Framework().GetLookupInterface().FindLookupTable("tbl_FACTORY");
    } catch (const std::exception&) {
    }
    return LookupName(t, AId);
}

// A field of 20 lets the editor take 21, so CutToFieldSize can notice the extra character and
// report the cut.
int HeaderTextLength(const data::FieldDef* f) {
    return f && f->type == data::DataType::String && f->size > 0 ? f->size + 1 : 0;
}

// Counts code points, not bytes: four Chinese characters take 12 bytes in UTF-8 but fit a size of
// 4. Cutting bytes could split a character.
bool CutToFieldSize(std::string& AText, int ASize) {
    if (ASize <= 0) return false;
    const std::u32string chars = text::Utf8ToUtf32(AText);
    if (chars.size() <= static_cast<size_t>(ASize)) return false;
    AText = text::Utf32ToUtf8(std::u32string_view(chars).substr(0, static_cast<size_t>(ASize)));
    return true;
}

std::string CutTextTip(const std::string& ACaption, int ASize) {
    return ACaption + "最多" + std::to_string(ASize) + "个字，超出的部分已截去！";
}

}  // namespace qx
