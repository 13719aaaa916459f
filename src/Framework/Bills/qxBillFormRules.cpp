/*
 * Holds the rules and fixed lists of a bill form: commands, header items, detail columns,
 * accounts, cell access and the reading of typed text. The functions take a configuration, a table
 * or a small input struct and return a decision that the caller applies to the window, so they
 * hold no state apart from constant lists built on first use. The exceptions are BindBillTables
 * and UnbindBillTables, which change the data object, and the account functions, which read the
 * framework's lookup table. Editor, column and command names are the keys that tie lists and rules
 * together, so a rename has to be made everywhere at once.
 */
#include "qxBillFormRules.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <optional>

#include "qxBillAction.h"
#include "qxBillConfig.h"
#include "qxBillDataObject.h"
#include "qxBillIntf.h"
#include "qxClientUtils.h"
#include "qxDataTable.h"
#include "qxFramework.h"
#include "qxFormat.h"
#include "qxMoneyFormat.h"
#include "qxText.h"

namespace qx {

// "1001, ,1002" gives "1001" and "1002": parts are trimmed and blank ones dropped. Dropping them
// matters, because an empty prefix would match every account in UnderAccountCodes.
std::vector<std::string> SplitAccountCodes(const std::string& codes) {
    std::vector<std::string> out;
    size_t from = 0;
    while (from <= codes.size()) {
        const size_t comma = std::min(codes.find(',', from), codes.size());
        if (std::string t = text::Trim(codes.substr(from, comma - from)); !t.empty()) out.push_back(t);
        from = comma + 1;
    }
    return out;
}

// Compares by text prefix, so "1001" covers itself and "100101". An empty list of codes covers
// nothing.
bool UnderAccountCodes(const std::string& code, const std::vector<std::string>& codes) {
    for (const std::string& p : codes)
        if (code.rfind(p, 0) == 0) return true;
    return false;
}

const std::vector<TqxBillCommand>& BillCommands() {
    // The names must match the keys of BillCommandRules letter for letter, including the capital
    // in "ActAutoAssignOtherFee", because that map tells upper from lower case.
    static const std::vector<TqxBillCommand> c = {
        {"actNewBill", "新单", "Ctrl+N", 33},
        {"actPrevBill", "上一单", "F2", 4},
        {"actNextBill", "下一单", "F3", 16},
        {"actSave", "保存", "Ctrl+S", 0},
        {"actAudit", "审核", "Ctrl+A", 24},
        {"actDiscard", "作废", "Ctrl+D", 171},
        {"actRedWord", "红冲", "", 241},
        {"actPrint", "打印", "Ctrl+P", 36},
        {"actPreview", "打印预览", "Ctrl+W", 37},
        {"actDesign", "打印样式", "", 60},
        {"actPrintHistory", "打印历史", "", -1},
        {"actRefresh", "刷新", "", -1},
        {"actNewRecord", "增加明细[&A]", "Ins", 236},
        {"actDeleteRecord", "删除明细[&D]", "Ctrl+Del", 226},
        {"actCredenceView", "查看凭证", "", 210},
        {"actRefBill", "调用单据", "F8", 276},
        {"actRefPriceBill", "调用报价单", "", 282},
        {"actSequenceView", "查看序列号", "F12", 60},
        {"actSequenceFastInput", "序列号快速录入", "F11", 61},
        {"actExportBill", "导出单据", "", -1},
        {"actImportBill", "导入单据", "", -1},
        {"actImportExternal", "导入外部数据", "", -1},
        {"actShowAssignDetail", "结算明细", "", 84},
        {"actRefreshCostPrice", "刷新成本", "", 41},
        {"actGoToBill", "费用单", "", 302},
        {"ActAutoAssignOtherFee", "自动分摊", "", 278},
        {"actAttachment", "上传附件", "", 168},
        {"actHistoryPrice", "历史价格[&H]", "", 65},
    };
    return c;
}

// A rate of 100 is no discount, and an empty rate is treated the same. A rate of 95 gives true.
bool HeaderDiscountGoesToLines(const data::DataTable& b) {
    return b.Active() && !b.IsEmpty() && !b.IsNull("DISCRATE") && b.Value("DISCRATE").AsDouble() != 100;
}

TqxParams AssignDetailParams(int64_t ABillId, const std::string& ACode, const data::DataTable& b, TDateTime ADay) {
    TqxParams p;
    p.AddParam("p1", Variant(ABillId));
    p.AddParam("p2", Variant(ACode));
    p.AddParam("p3", Variant(ADay));
    // The same day goes into p3 and p4. Without a header row p5 is an empty Variant, so the
    // parameter list keeps its six places.
    p.AddParam("p4", Variant(ADay));
    p.AddParam("p5", b.Active() && !b.IsEmpty() ? b.Value("TOTALMONEY") : Variant());
    p.AddParam("p6", Variant(int32_t(6)));
    return p;
}

// Works from the snapshot alone and gives a fresh map with each command on or off. actSave has to
// be set before actAudit, which reads it.
std::map<std::string, bool> BillCommandRules(const TqxBillCommandState& s) {
    auto has = [&](TqxPermitType p) { return s.Permits.count(p) > 0; };
    const bool normal = s.Status == bsNormal;
    const bool posted = s.Status == bsAudited || s.Status == bsRedWord;
    const bool anyEdit = has(ptEdit) || has(ptNew) || has(ptDelete);
    std::map<std::string, bool> r;
    r["actNewBill"] = has(ptNew);
    r["actPrevBill"] = r["actNextBill"] = r["actRefresh"] = r["actPrint"] = r["actDesign"] = r["actPrintHistory"] =
        r["actGoToBill"] = true;
    // Modified counts only in a normal bill, while a line or header open in edit counts in any
    // status.
    const bool changed = (s.Modified && normal) || s.DetailChanged || s.HeaderEditing;
    r["actSave"] = anyEdit && s.Writable && changed && (s.DetailHasRows || s.AllowEmptyDetail);
    // A bill must be saved before it is audited. On a saved normal bill the command is on; once a
    // line goes into edit, actSave comes on for a user who may edit, and this goes off until the
    // change is stored.
    r["actAudit"] = has(ptAudit) && s.Writable && !s.Modified && normal && !s.Loading && !s.DetailInserting &&
                    !r["actSave"];
    // Red-wording needs an audited bill that is not itself a red-word copy, so the reversal of a
    // bill cannot be reversed in turn.
    r["actRedWord"] = has(ptRed) && s.Writable && s.Status == bsAudited && !s.RedWordCopy;
    r["actDiscard"] = has(ptDelete) && s.Writable && normal && s.HeaderOpen && !s.Loading;
    r["actPreview"] = has(ptPrintPreview);
    r["actAttachment"] = has(ptAttachment);
    r["actCredenceView"] = posted && has(ptViewCredence);
    r["actRefreshCostPrice"] = normal && s.DetailHasRows;
    r["actHistoryPrice"] = s.DetailHasRows;
    r["actExportBill"] = s.HeaderHasRows && s.DetailHasRows && has(ptExport);
    r["actImportBill"] = normal && has(ptExport);
    r["actQuickExport"] = s.HeaderHasRows && s.DetailHasRows && has(ptExcel);
    r["actRefBill"] = r["actRefPriceBill"] = anyEdit && s.Writable && s.HeaderOpen && normal;
    r["actShowAssignDetail"] = posted;
    r["ActAutoAssignOtherFee"] = normal;
    // Needs no existing row, unlike the delete command below, so the first line of an empty bill
    // can be added.
    r["actNewRecord"] = s.DetailWritable;
    r["actDeleteRecord"] = s.DetailHasRows && s.DetailWritable;
    r["actSequenceView"] = s.DetailHasRows;
    // Lines of goods coming in are left out, as is any bill that is no longer normal; plain
    // viewing above has neither condition.
    r["actSequenceFastInput"] = s.DetailHasRows && s.DetailWritable && !s.RowComesIn && normal;
    r["actImportExternal"] = false;
    return r;
}

const TqxBillStatusDisplay& BillStatusDisplay(TqxBillStatus status) {
    // The status is used as the index, so the rows must stay in the order of the TqxBillStatus
    // values. Anything above 5 lands on the last row, the one for bills that cannot be edited.
    static const TqxBillStatusDisplay rows[] = {
        {"(未审核)", Qt::black, 33},
        {"(已审核)", Qt::blue, 210},
        {"(已红冲)", Qt::red, 307},
        {"(已作废)", Qt::darkGreen, 199},
        {"(挂单)", Qt::darkGreen, -1},
        {"(不能开单或无[新单]权限，当前单据不允许编辑)", Qt::red, 198},
    };
    return rows[std::min<size_t>(status, 5)];
}

// ---- header

TqxHeaderLayout BillHeaderLayout(const TqxBillConfiguration& c) {
    // Returns visibility for the optional items, plus wording only where it differs from the
    // default; an item without an entry in Texts or Captions keeps the caption it has.
    TqxHeaderLayout l;
    l.Shown = {{"edCurMoney", c.HasPayment},           {"edDiscRate", c.ShowBillDiscount},
               {"edOtherFeePartner", c.ShowFreight},   {"edTotalOtherFee", c.ShowFreight},
               {"BillOtherFeeGroup", c.ShowFreight},   {"edSrcStoreHouse", c.ShowSourceStorehouse},
               {"edHopeDate", c.CheckHopeDate}};
    // Transfers name both storehouses.
    if (c.ShowSourceStorehouse) l.Texts.push_back({"edStoreHouse", "调入仓库"});
    // The agency confirmations keep the item's own caption.
    if (c.HopeDateSide() == 1)
        l.Texts.push_back({"edHopeDate", "付款日期"});
    else if (c.HopeDateSide() == -1)
        l.Texts.push_back({"edHopeDate", "收款日期"});
    // The amount paid at once: received on the bills that bring money in.
    if (c.IsBillType({"Sale", "SaleAndReturn", "PurchaseReturn", "AngencyOut", "OtherIncome", "RECEIVE"}))
        l.Captions.push_back({"edCurMoney", "收款金额"});
    return l;
}

// Hides the storehouse and logistics items on money bills; for other bills they get no entry, so
// their visibility is not touched here. The account item appears exactly when the configuration
// names a caption for it.
TqxHeaderLayout AccountHeaderLayout(const TqxBillConfiguration& c, bool AMoneyBill) {
    TqxHeaderLayout l;
    if (AMoneyBill)
        for (const char* n : {"edStoreHouse", "ckEnableMaterialFlow", "edMaterialFlowCompany", "edMaterialFlowMoney"})
            l.Shown.push_back({n, false});
    l.Shown.push_back({"edAccount", !c.HeaderAccountCaption.empty()});
    if (!c.HeaderAccountCaption.empty()) l.Texts.push_back({"edAccount", c.HeaderAccountCaption});
    if (!c.TotalCaption.empty()) l.Texts.push_back({"edTotalMoney", c.TotalCaption});
    return l;
}

bool AccountBillColumn(const std::string& AColumn) {
    return AColumn == "cvBillDetailAccountId" || AColumn == "cvBillDetailTOTALMONEY" || AColumn == "cvBillDetailRemark";
}

std::string HeaderValueText(const std::string& AField, const Variant& v, const std::string& AMoneyFormat) {
    // Tested before the value's type, because the account is stored as a number and the clerk
    // should see its name.
    if (AField == "ACCOUNT_ID") return BillAccountName(v.AsInt64Def(0));
    if (auto* c = v.Get<Currency>()) return FormatCurr(AMoneyFormat, *c);
    // Dates show without their time, although BILLDATE carries one.
    if (auto* d = v.Get<TDateTime>()) return DateToStr(*d);
    return v.IsEmptyOrNull() ? std::string() : v.AsString();
}

// Tries four items a row, then three, and settles for two without measuring. With captions of 60,
// editors of 120, margins of 20 and a spacing of 10, four need 20 + 70 + 720 = 810 and three need
// 20 + 50 + 540 = 610, so a width of 700 gives three.
int ItemsPerHeaderRow(const std::vector<TqxItemWidths>& AItems, int AWidth, int AMargins, int ASpacing) {
    for (int perRow = 4; perRow > 2; --perRow) {
        std::vector<int> captions(static_cast<size_t>(perRow)), editors(static_cast<size_t>(perRow));
        for (size_t i = 0; i < AItems.size(); ++i) {
            // Items fill the rows from left to right, and a column is as wide as its widest
            // caption plus its widest editor. AItems must therefore be in display order.
            const size_t c = i % static_cast<size_t>(perRow);
            captions[c] = std::max(captions[c], AItems[i].Caption);
            editors[c] = std::max(editors[c], AItems[i].Editor);
        }
        // Each item takes two cells, caption and editor, so a row of perRow items has 2 * perRow -
        // 1 gaps.
        int needed = AMargins + ASpacing * (2 * perRow - 1);
        for (size_t c = 0; c < captions.size(); ++c) needed += captions[c] + editors[c];
        if (needed <= AWidth) return perRow;
    }
    return 2;
}

const std::vector<TqxHeaderEditor>& BillHeaderEditors() {
    // The captions are defaults. BillHeaderLayout and AccountHeaderLayout supply other wording for
    // some bills, such as "收款金额" instead of "付款金额" for edCurMoney on a Sale.
    static const std::vector<TqxHeaderEditor> editors = {
        {"edBillDate", "BILLDATE", "制单日期", true,
         "当前单据的制作日期，由系统自\r\n动填写，只有在补单情况下才可\r\n以手动更改。"},
        {"edBillCode", "CODE_", "单据编号", true, "当前单据编号,由系统自动生成\r\n"},
        {"edCustomCode", "CUSTOMCODE", "自定义编号", false, ""},
        {"edPartner", "PARTNER_ID", "往来单位", false, ""},
        {"edStoreHouse", "DESTSTOREHOUSE_ID", "仓库", false, ""},
        {"edSrcStoreHouse", "SRCSTOREHOUSE_ID", "调出仓库", false, ""},
        {"edBillMaker", "BILLMAKER_ID", "制单人", true, ""},
        {"edOperator", "OPERATOR_ID", "经手人", false, ""},
        // The account of a transfer's header; shown by the bills that name one.
        {"edAccount", "ACCOUNT_ID", "账户", false, ""},
        {"edTotalMoney", "TOTALMONEY", "成交金额", true, ""},
        {"edCurMoney", "CURMONEY", "付款金额", false, ""},
        {"edDiscRate", "DISCRATE", "整单折扣(%)", false, ""},
        {"edOtherFeePartner", "VENDOR_ID", "运输单位", false, ""},
        {"edTotalOtherFee", "TOTALMONEY1", "运费合计", false, ""},
        {"edRemark", "REMARK", "备注一", false, ""},
        {"edRemark2", "REMARK2", "备注二", false, ""},
    };
    return editors;
}

// Tells which selector belongs to an editor; nullopt means the editor has none, as with edRemark.
// Names are compared exactly, with case.
std::optional<TqxSelectType> HeaderLookup(const std::string& AEditor) {
    static const std::pair<const char*, TqxSelectType> lookups[] = {
        {"edPartner", stPartner},     {"edStoreHouse", stStoreHouse},       {"edBillMaker", stUser},
        {"edSrcStoreHouse", stStoreHouse}, {"edOperator", stUser},         {"edOtherFeePartner", stPartner},
        {"edMaterialFlowCompany", stMaterialFlowCompany},
    };
    for (const auto& [name, type] : lookups)
        if (AEditor == name) return type;
    return std::nullopt;
}

const std::vector<std::string>& ExportedHeaderItems() {
    static const std::vector<std::string> items = {"edHopeDate",  "edBillCode",    "edBillDate", "edBillMaker",
                                                   "edOperator",  "edBillPayment", "edDiscRate", "edCustomCode"};
    return items;
}

bool ExportsHeaderField(const TqxBillConfiguration* c, const std::string& AField) {
    // Without a configuration, or with RoundLineFigures set, no header field is exported.
    // ACCOUNT_ID goes out only where the header shows an account, the same test
    // AccountHeaderLayout uses.
    return c && !c->RoundLineFigures && (AField != "ACCOUNT_ID" || !c->HeaderAccountCaption.empty());
}

// Either a logistics company or an amount is enough. The amount is compared with 0 and not tested
// for being positive, so a negative one counts too.
bool CollectsThroughLogistics(const data::DataTable& b) {
    return b.Active() && !b.IsEmpty() &&
           (b.Value("MATERIALFLOWCOMPANY_ID").AsInt64Def(0) > 0 || b.Value("MATERIALFLOWMONEY").AsDoubleDef(0) != 0);
}

std::string PartnerBalancesText(double AReceive, double APay) {
    // The last figure is what remains after setting one against the other: 500 receivable and 200
    // payable leave 300. It is negative when more is owed to the partner than by them.
    return FormatF("应收款：%f 应付款：%f  核销后: %f", {Variant(AReceive), Variant(APay), Variant(AReceive - APay)});
}

// The result has one place for each input item, in the same order, so it can be matched by index;
// hidden items keep a default place and take no slot. APerRow must be above 0, since it divides
// the slot number.
std::vector<TqxHeaderPlace> PlaceHeaderItems(const std::vector<TqxHeaderSlot>& AItems, int APerRow) {
    std::vector<TqxHeaderPlace> out(AItems.size());
    int n = 0;
    for (size_t i = 0; i < AItems.size(); ++i) {
        if (!AItems[i].Shown) continue;
        TqxHeaderPlace& p = out[i];
        p.Row = n / APerRow;
        // Columns count cells, two to an item. With three items a row, the third shown item has n
        // = 2 and starts at column 4.
        p.Column = (n % APerRow) * 2;
        if (AItems[i].RestOfRow) {
            // The item's editor runs to the end of the row. With three a row and n = 1 the column
            // is 2 and the span 6 - 2 - 1 = 3; n then jumps to 3, so the next item starts a new
            // row.
            p.Span = 2 * APerRow - p.Column - 1;
            n = (p.Row + 1) * APerRow;
        } else {
            ++n;
        }
    }
    return out;
}

// Makes captions comparable by cutting a closing colon, ASCII or full-width. The full-width one
// takes several bytes, hence the comparison by the colon's own size. Text that is nothing but a
// colon stays as it is.
std::string ItemCaption(const std::string& AText) {
    std::string s = text::Trim(AText);
    for (const std::string colon : {":", "："})
        if (s.size() > colon.size() && s.compare(s.size() - colon.size(), colon.size(), colon) == 0)
            s.erase(s.size() - colon.size());
    return s;
}

// Separators become underscores, so "Sale/Return" gives "Sale_Return.ini" and stays one file name.
// An empty name or one that means a directory becomes "Bill.ini".
std::string LayoutFileName(const std::string& AActionName) {
    std::string name = AActionName;
    for (char& ch : name)
        if (ch == '/' || ch == '\\' || ch == ':') ch = '_';
    if (name.empty() || name == "." || name == "..") name = "Bill";
    return name + ".ini";
}

// ---- tables

void BindBillTables(TqxBillDataObject& o, TqxBillActionHandler& h, const TqxBillTables& t, IqxBillSupport* ASupport) {
    // Without a support object the data object keeps the adapters it has.
    if (ASupport) {
        o.SetDataAdapter(ASupport->GetBillDataAdapter());
        o.SetAttachmentDataAdapter(ASupport->GetBillAttachmentAdapter());
    }
    o.SetBillDataSet(t.Bill);
    o.SetDetailDataSet(t.Detail);
    o.SetBillExtraDataSet(t.Extra);
    o.SetBillBatchDataSet(t.Batch);
    // Payment and sequence tables are handed over only where the bill uses them; otherwise the
    // data object's current setting is not touched.
    if (h.GetBillConfig()->HasPayment) o.SetPaymentDataSet(t.Payment);
    if (h.GetSequenceSupported()) o.SetSequenceDetailDataSet(t.Sequence);
    // Comes last, once the tables have been handed over.
    o.InitDataTableEvents();
}

// Lets go only while the data object still holds this form's header table. If another form has
// bound its own tables in the meantime, they stay in place. The adapters are not reset.
void UnbindBillTables(TqxBillActionHandler* h, const TqxBillTables& t) {
    TqxBillDataObject* o = h ? h->GetBillDataObject() : nullptr;
    if (!o || o->GetBillDataSet() != t.Bill) return;
    o->SetBillDataSet(nullptr);
    o->SetDetailDataSet(nullptr);
    o->SetBillExtraDataSet(nullptr);
    o->SetBillBatchDataSet(nullptr);
    o->SetPaymentDataSet(nullptr);
    o->SetSequenceDetailDataSet(nullptr);
}

// ---- detail columns

const std::vector<TqxBillFormColumn>& BillFormColumns() {
    // The position in this list is the column index that FormColumnOfField and FormColumnNamed
    // return, so inserting a row shifts the indexes after it. Several columns share GOODS_ID,
    // because they show different properties of the same goods; the name tells them apart.
    static const std::vector<TqxBillFormColumn> c = {
        {"GOODS_ID", "商品编码", "cvBillDetailGOODSCODE"},
        {"GOODS_ID", "条形码", "cvBillDetailBARCODE"},
        {"GOODS_ID", "商品名称", "cvBillDetailGOODSNAME"},
        {"GOODS_ID", "单位", "cvBillDetailUNIT"},
        {"GOODS_ID", "规格", "cvBillDetailSpecial"},
        {"BATCH_CODE", "批号", "cvBillDetailBatchCode", 1},
        {"FACTORYID", "生产厂商", "cvBillDetailFactory", 1},
        {"AREA", "产地", "cvBillDetailArea", 1},
        {"MADE_DATE", "生产日期", "cvBillDetailMadeDate", 1},
        {"GOODS_ID", "保质期(天)", "cvBillDetailGUARANTEEDAYS", 1},
        {"OVERDATE", "过期日期", "cvBillDetailOverDate", 1},
        {"QTY", "数量", "cvBillDetailQTY"},
        {"QTY2", "库存数量", "cvBillDetailStockQty"},
        {"COSTPRICE", "成本价", "cvBillDetailCOSTPRICE"},
        {"PRICE", "单价", "cvBillDetailPRICE"},
        {"DISCRATE", "折扣率(%)", "cvBillDetailDiscRate"},
        {"DISCPRICE", "折后单价", "cvBillDetailDiscPrice"},
        {"TAXRATE", "税率(%)", "cvBillDetailTAXRATE"},
        {"TAXPRICE", "含税单价", "cvBillDetailTaxPrice"},
        {"TAX", "税额", "cvBillDetailTax"},
        {"TOTALMONEY", "金额", "cvBillDetailTOTALMONEY"},
        {"TOTALMONEY3", "运费", "cvBillDetailTOTALMONEY3"},
        {"RETAILPRICE", "零售价", "cvBillDetailRetailPrice"},
        {"RETAILSUM", "零售金额", "cvBillDetailRetailSum"},
        {"MULTIUNITDESCRIPT", "多单位", "cvBillDetailMultiunitDescript", 1},
        {"MULTIUNITQTY", "多单位数量", "cvBillDetailMultiUnitQty", 1},
        {"GOODS_ID", "辅助单位", "cvBillDetailHelpUnit", 1},
        {"HELPQTY", "辅助数量", "cvBillDetailHelpQty", 1},
        {"REMARK", "备 注", "cvBillDetailRemark"},
        {"ACCOUNT_ID", "账户", "cvBillDetailAccountId", 1},
    };
    return c;
}

// Gives the first column bound to the field, ignoring case. "GOODS_ID" therefore answers 0, the
// goods code, and the other columns on that field can be found only by name.
int FormColumnOfField(const std::string& AField) {
    const auto& c = BillFormColumns();
    for (size_t i = 0; i < c.size(); ++i)
        if (text::SameText(c[i].Field, AField)) return static_cast<int>(i);
    return -1;
}

int FormColumnNamed(const std::string& AName) {
    const auto& c = BillFormColumns();
    for (size_t i = 0; i < c.size(); ++i)
        if (text::SameText(c[i].Name, AName)) return static_cast<int>(i);
    return -1;
}

// The configuration renames just the account and money columns, and only with a caption that is
// not empty; other columns keep the list's caption.
std::string FormColumnCaption(const TqxBillFormColumn& col, const TqxBillConfiguration* c) {
    if (c && col.Name == "cvBillDetailAccountId" && !c->DetailAccountCaption.empty()) return c->DetailAccountCaption;
    if (c && col.Name == "cvBillDetailTOTALMONEY" && !c->DetailMoneyCaption.empty()) return c->DetailMoneyCaption;
    return col.Caption;
}

// Series 4 shows the factory in place of the area and drops the batch tag, and series 2 adds the
// help unit. A bill without goods shows none of these columns, though BatchTagged still follows
// the series.
TqxSeriesColumns SeriesColumns(bool goodsBill, int series) {
    TqxSeriesColumns s;
    s.Batch = goodsBill;
    s.Area = goodsBill && series != 4;
    s.Factory = goodsBill && series == 4;
    s.HelpUnit = goodsBill && series == 2;
    s.BatchTagged = series != 4;
    return s;
}
// Wanting 5 with 3 in stock is short; wanting 3 with 3 is not. An empty stock figure counts as 0.
// The help quantity is compared only while its stock column is visible, so a cell is not marked
// for a figure the clerk cannot see.
bool StockShort(const TqxStockCellInput& c) {
    if (!c.ShowStock || c.Status != bsNormal) return false;
    if (c.StockQty.AsDoubleDef(0) < c.Qty.AsDoubleDef(0)) return true;
    return c.StockHelpQtyVisible && c.StockHelpQty.AsDoubleDef(0) < c.HelpQty.AsDoubleDef(0);
}

// Editable includes Focusable, so a cell that cannot be entered is not editable either. An empty
// COSTECC or a value of 2 closes the cells; beyond that, typing needs an incoming line or a
// purchase order.
TqxBatchColumnState BatchColumnState(const TqxBatchColumnInput& c) {
    TqxBatchColumnState s;
    s.Focusable = c.DetailHasRows && !c.CostEcc.IsEmptyOrNull() && c.CostEcc.AsInt64Def(0) != 2;
    s.Editable = s.Focusable && (c.InOut == 1 || c.PurchaseOrder);
    return s;
}

std::string StoredMoneyFormat(const std::string& AMoneyFormat) {
    // Money is stored to 4 decimals.
    const size_t dot = AMoneyFormat.find('.');
    // A format of whole numbers gets the decimals as optional places, so "#,##0" becomes
    // "#,##0.####" and 12 shows no zeros after the point.
    if (dot == std::string::npos) return AMoneyFormat + ".####";
    size_t digits = 0;
    for (size_t i = dot + 1; i < AMoneyFormat.size() && (AMoneyFormat[i] == '0' || AMoneyFormat[i] == '#'); ++i) ++digits;
    std::string f = AMoneyFormat;
    // Fills up to four places right behind the existing digits, so "0.00" becomes "0.00##" and
    // text after the digits stays at the end. A format with four places or more is unchanged.
    if (digits < 4) f.insert(dot + 1 + digits, std::string(4 - digits, '#'));
    return f;
}

bool EnterRunsSearch(bool modified, const std::string& text) {
    // Only a text typed is searched: Enter on an empty cell chooses nothing for the clerk.
    return modified && !text.empty();
}
// Lists the accounts a bill may choose from. With the code "1001" and accounts 1001, 100101 and
// 100102, where the last two name the first as parent, only those two come back. No codes, no
// framework or a closed table gives an empty list.
std::vector<TqxBillAccount> BillAccounts(const std::string& ACodes) {
    std::vector<TqxBillAccount> out;
    const std::vector<std::string> codes = SplitAccountCodes(ACodes);
    data::DataTable* t = TqxFramework::HasInstance() ? Framework().GetLookupInterface().GetAccountLookupTable() : nullptr;
    if (codes.empty() || !t || !t->Active()) return out;
    const int id = t->FindField("ID_"), name = t->FindField("NAME_"), code = t->FindField("CODE_"),
              py = t->FindField("PY_"), up = t->FindField("PARENT_ID");
    // Id, name and code are required. PY_ and PARENT_ID may be missing, and their values then read
    // as empty.
    if (id < 0 || name < 0 || code < 0) return out;
    auto at = [&](int row, int f) { return f < 0 ? Variant() : t->RowValues(row).at(static_cast<size_t>(f)); };
    // Only accounts without sub-accounts take money.
    std::set<int64_t> parents;
    // A row naming itself as its parent does not count as its own sub-account. Without PARENT_ID
    // the set stays empty, so accounts are filtered by code alone.
    for (int i = 0; up >= 0 && i < t->RecordCount(); ++i)
        if (const int64_t p = at(i, up).AsInt64Def(0); p != at(i, id).AsInt64Def(0)) parents.insert(p);
    for (int i = 0; i < t->RecordCount(); ++i) {
        const std::string c = at(i, code).AsStringDef("");
        const int64_t self = at(i, id).AsInt64Def(0);
        if (!UnderAccountCodes(c, codes) || parents.count(self)) continue;
        out.push_back({self, at(i, name).AsStringDef(""), c, at(i, py).AsStringDef("")});
    }
    return out;
}

// An exact name or code wins at once, so an account can be chosen even if its name is part of
// another's. After that a part of the name, a part of PY_ in any case or the start of the code
// will do, but only if a single account fits; "银行" with two bank accounts gives 0.
int64_t FindBillAccount(const std::vector<TqxBillAccount>& AAccounts, const std::string& AText) {
    const std::string text = text::Trim(AText);
    if (text.empty()) return 0;
    for (const TqxBillAccount& a : AAccounts)
        if (a.Name == text || a.Code == text) return a.Id;
    const std::string up = text::UpperAscii(text);
    int64_t found = 0;
    int count = 0;
    for (const TqxBillAccount& a : AAccounts)
        if (a.Name.find(text) != std::string::npos || text::UpperAscii(a.Py).find(up) != std::string::npos ||
            a.Code.rfind(text, 0) == 0) {
            found = a.Id;
            ++count;
        }
    return count == 1 ? found : 0;
}

// Without a lookup table or with an id of 0 or less the text is empty. An id the table does not
// hold shows as its number, so the cell still tells that something is stored.
std::string BillAccountName(int64_t AId) {
    data::DataTable* t = TqxFramework::HasInstance() ? Framework().GetLookupInterface().GetAccountLookupTable() : nullptr;
    if (!t || !t->Active() || AId <= 0) return {};
    const int f = t->FindField("ID_"), n = t->FindField("NAME_");
    for (int i = 0; f >= 0 && n >= 0 && i < t->RecordCount(); ++i)
        if (t->RowValues(i).at(static_cast<size_t>(f)).AsInt64Def(0) == AId)
            return t->RowValues(i).at(static_cast<size_t>(n)).AsStringDef("");
    return std::to_string(AId);
}

// Turns both "not found" and "several fit" into an exception, so a caller that gets a value back
// has one definite account.
int64_t AccountOfText(const std::vector<TqxBillAccount>& AAccounts, const std::string& AText) {
    const int64_t id = FindBillAccount(AAccounts, AText);
    if (id <= 0) throw Exception("“" + text::Trim(AText) + "”不是可选的账户，请输入账户名称！");
    return id;
}

TqxColumnOffer DetailColumnOffer(const TqxBillFormColumn& col, const TqxDetailColumnInput& in) {
    const std::string& name = col.Name;
    // Starts as shown with the tag from the column list; the branches below change only the
    // columns that depend on series, freight, goods or stock.
    TqxColumnOffer o{true, col.Tag};
    // The guarantee days column is bound to GOODS_ID like the goods code, so this group has to be
    // recognised by name and not by field.
    if (name == "cvBillDetailBatchCode" || name == "cvBillDetailMadeDate" || name == "cvBillDetailGUARANTEEDAYS" ||
        name == "cvBillDetailOverDate" || name == "cvBillDetailArea") {
        o.Shown = name == "cvBillDetailArea" ? in.Series.Area : in.Series.Batch;
        o.Tag = in.Series.BatchTagged ? 1 : 0;
    } else if (name == "cvBillDetailFactory") {
        o.Shown = in.Series.Factory;
        o.Tag = 0;
    } else if (name == "cvBillDetailHelpUnit" || name == "cvBillDetailHelpQty") {
        o.Shown = in.Series.HelpUnit;
        o.Tag = 0;
    } else if (col.Field == "TOTALMONEY3") {
        o.Shown = in.Freight;
    } else if (col.Field == "RETAILPRICE" || col.Field == "RETAILSUM" || col.Field == "MULTIUNITDESCRIPT" ||
               col.Field == "MULTIUNITQTY") {
        o.Shown = in.GoodsBill;
    } else if (name == "cvBillDetailStockQty") {
        o.Shown = in.Stock;
    }
    return o;
}

TqxDetailColumnInput DetailColumnInputOf(const TqxBillConfiguration* c, int ASeries, bool ADisplayStock) {
    TqxDetailColumnInput in;
    in.GoodsBill = c && c->IsGoodsBill;
    in.Freight = c && c->ShowFreight;
    // Lines of goods going out show their storehouse's stock where the account set shows stock.
    in.Stock = in.GoodsBill && c->ShowStock && ADisplayStock;
    in.Series = SeriesColumns(in.GoodsBill, ASeries);
    return in;
}

bool SummedField(const std::string& f) {
    // Prices, rates and the stock figure in QTY2 are left out, since adding them over the lines
    // gives no meaningful total.
    return f == "QTY" || f == "TAX" || f == "TOTALMONEY" || f == "TOTALMONEY3" || f == "RETAILSUM" || f == "HELPQTY";
}

// ---- detail cells

bool IsBatchColumn(const std::string& AColumn) {
    for (const char* n : {"cvBillDetailBatchCode", "cvBillDetailArea", "cvBillDetailFactory", "cvBillDetailMadeDate"})
        if (AColumn == n) return true;
    return false;
}

bool IsGoodsEntryColumn(const std::string& AColumn) {
    return AColumn == "cvBillDetailGOODSCODE" || AColumn == "cvBillDetailBARCODE" || AColumn == "cvBillDetailGOODSNAME";
}

// The first rule that fits decides, so the order matters. Column is the answer where no rule here
// applies, and the caller then goes by the column's own setting.
TqxCellAccess DetailCellAccess(const TqxDetailCellInput& c) {
    using A = TqxCellAccess;
    const std::string& n = c.Column;
    if (n == "cvBillDetailOverDate" || n == "cvBillDetailMultiunitDescript" || n == "cvBillDetailMultiUnitQty")
        return A::ReadOnly;
    if (n == "cvBillDetailBARCODE" || n == "cvBillDetailGOODSNAME") return c.CodeEditable ? A::Editable : A::Column;
    // On a serial-number row the quantity is not typed in the cell; IsSerialRow supplies this
    // flag.
    if (n == "cvBillDetailQTY" && c.SerialRow) return A::ReadOnly;
    if (n == "cvBillDetailUNIT" && c.GoodsBill) {
        // A locked unit closes the cell before anything else is asked. Otherwise the line needs
        // base goods, because LineUnits has no list to offer without them.
        if (c.LockUnit) return A::Off;
        return c.Writable && c.HasBaseGoods ? A::Editable : A::Column;
    }
    if (!IsBatchColumn(n)) return A::Column;
    // Off keeps the clerk out of the cell altogether; ReadOnly below still lets a batch be looked
    // at on a line where it may not be changed.
    if (!c.Batch.Focusable) return A::Off;
    return c.Batch.Editable && c.Writable ? A::Editable : A::ReadOnly;
}

// Made on 1 March with 30 guarantee days gives 31 March. No made date, or days of 0 or less, gives
// an empty text.
std::string OverDateText(const Variant& AMadeDate, int AGuaranteeDays) {
    if (AGuaranteeDays <= 0 || AMadeDate.IsEmptyOrNull()) return {};
    return DateTimeToStr(AMadeDate.AsDateTime() + AGuaranteeDays);
}

// ---- typed text

Variant ReadTypedText(TqxTypedKind AKind, const std::string& AText, const std::string& ANoId) {
    // Empty text means Null for every kind. Text and Number come back as the trimmed text, a
    // number after being checked; Date comes back as a date and Id as a 64-bit integer. ANoId is
    // the message format for an id that cannot be read.
    const std::string t = text::Trim(AText);
    if (t.empty()) return Variant::Null();
    switch (AKind) {
        case TqxTypedKind::Text: break;
        case TqxTypedKind::Number:
            if (!TryStrToFloat(t)) throw Exception("“" + t + "”不是有效的数字！");
            break;
        case TqxTypedKind::Date: {
            // The form is fixed to ten characters with dashes at places 4 and 7, because the parts
            // are cut out by position below. "2024-3-1" is refused.
            const bool digits = t.size() == 10 && t[4] == '-' && t[7] == '-' &&
                                std::all_of(t.begin(), t.end(), [](char ch) { return ch == '-' || std::isdigit(static_cast<unsigned char>(ch)); });
            if (!digits) throw Exception("“" + t + "”不是有效的日期！");
            const int y = std::stoi(t.substr(0, 4)), m = std::stoi(t.substr(5, 2)), d = std::stoi(t.substr(8, 2));
            // A date of the right form may still not exist, such as 30 February; it gets the same
            // message as one that is badly written.
            try {
                return Variant(EncodeDate(y, m, d));
            } catch (const std::exception&) {
                throw Exception("“" + t + "”不是有效的日期！");
            }
        }
        case TqxTypedKind::Id: {
            char* end = nullptr;
            // strtoll sets errno on failure but does not clear it, so an older value would look
            // like an error here. The test below catches numbers too large for the type through
            // errno and text such as "12a" through the end pointer.
            errno = 0;
            const long long id = std::strtoll(t.c_str(), &end, 10);
            if (errno != 0 || !end || *end != 0) throw Exception(FormatF(ANoId, {Variant(t)}));
            return Variant(int64_t(id));
        }
    }
    return Variant(t);
}

// Tells whether the typed text means what the header already stores. An empty stored value matches
// empty text only, and other text is compared with outer blanks removed on both sides.
bool HoldsHeaderValue(const Variant& stored, const Variant& typed) {
    const std::string text = typed.IsEmptyOrNull() ? std::string() : text::Trim(typed.AsString());
    if (stored.IsEmptyOrNull()) return text.empty();
    if (stored.IsNumeric()) {
        std::string plain = text;
        // With 1234.5 stored, the shown "1,234.50" becomes "1234.50" and counts as the same value.
        // Without this step the text would not read as a number, and an untouched field would look
        // changed.
        std::erase(plain, ',');  // the digit grouping the editor shows
        const std::optional<double> n = TryStrToFloat(plain);
        // Text that is no number, including an empty one, does not match a stored number. The
        // small tolerance absorbs floating-point rounding.
        return n && std::abs(*n - stored.AsDouble()) < 1e-9;
    }
    return text == text::Trim(stored.AsString());
}

}  // namespace qx
