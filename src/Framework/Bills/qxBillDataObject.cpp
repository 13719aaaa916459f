/*
 * Gives the tables of one open bill a common way to read, write and stamp fields, and decides
 * whether the bill counts as changed. The data object only borrows its tables, and
 * InitDataTableEvents hooks its virtual handlers to the header and the lines, so those tables must
 * be set before it is called. Accessors copy their table pointer when constructed, and the data
 * object builds its two on first request, so the tables must be in place by then too. Field writes
 * put the table into edit first. The handler's filling flag changes what counts as modified.
 */
#include "qxBillDataObject.h"

#include "qxBillAction.h"
#include "qxBillConfig.h"
#include "qxBillLineRules.h"
#include "qxClientClasses.h"
#include "qxClientUtils.h"
#include "qxFramework.h"

namespace qx {

namespace {

using Names = std::vector<std::string>;

// The 7 x 50 table from a list per kind (index order).
Names MakeNames(std::initializer_list<std::initializer_list<const char*>> kinds) {
    // An entry sits at kind * 50 + index: "totalmoney" of the header is 1 * 50 + 0 = 50, "remark"
    // is 2 * 50 + 2 = 102. Slots without a name stay empty, which the lookups treat as no field. A
    // list must not exceed 50 names, or it would run into the next kind.
    Names n(7 * 50);
    int k = 0;
    for (auto& kind : kinds) {
        int i = 0;
        for (const char* name : kind) n[static_cast<size_t>(k * 50 + i++)] = name;
        ++k;
    }
    return n;
}

const Names& HeaderNames() {
    // The lists must stand in the order of TqxAccessorKind, and a name's place in its list is the
    // index callers pass. Add new names at the end of a list; one inserted in the middle would
    // shift the fields behind it.
    static const Names n = MakeNames({
        {"id_", "SrcStorehouse_Id", "DestStorehouse_Id", "BillMaker_Id", "billType_Id", "refbill_Id", "card_Id",
         "operator_Id", "auditor_id", "partner_id", "materialflowcompany_id", "reforderbill_id", "posid", "srcshop_id",
         "destshop_id"},
        {"totalmoney", "giveupmoney", "curmoney", "leftmoney", "leftmaterialflowmoney", "taxmoney", "costsum",
         "Handlefee", "MaterialFlowMoney"},
        {"code_", "customcode", "remark"},
        {"billstatus", "movemode", "refcompleted", "forcestoped", "ischecked"},
        {"cd_", "md_", "billdate", "hopedate"},
        {"discrate", "vipscore"},
    });
    return n;
}

const Names& DetailNames() {
    // The same layout as the header's table, but an index can mean another field here: currency
    // index 0 is "price" for a line and "totalmoney" for the header.
    static const Names n = MakeNames({
        {"id_", "SrcStorehouse_Id", "DestStorehouse_Id", "bill_id", "billType_Id", "refbill_Id", "account_Id",
         "goods_Id", "basegoodsid", "partner_id", "batch_id", "TEMPLETEID", "FactoryId"},
        {"price", "price2", "price3", "costprice", "costprice2", "costprice3", "totalmoney", "totalmoney2",
         "totalmoney3", "discprice", "TAXPRICE", "detailSum", "RetailPrice", "RetailSum"},
        {"code_", "MULTIUNITDESCRIPT", "MULTIUNITQTY", "OLDSEQUENCECODE", "NEWSEQUENCECODE", "REMARK", "GOODSINPUT",
         "AREA", "BATCH_CODE"},
        {"INOUT", "SELECTED", "ISPROMOTIONPRICE", "ISPROMOTIONDISCOUNT", "ischecked", "CostEcc"},
        {"cd_", "md_", "MADE_DATE"},
        {"qty", "qty2", "qty3", "discrate", "taxrate", "GOODSRATE", "HelpQty", "HelpQty2", "HelpQty3"},
    });
    return n;
}

const char* const kValueNames[] = {"Id_", "cd_", "md_"};

void EnsureEdit(data::DataTable& t) {
    // InEdit also covers a row being inserted, so values already typed into a new row stay in the
    // buffer.
    if (!t.InEdit()) t.Edit();
}

}  // namespace

// Whether the edit buffer differs from the stored row (an insert always does).
bool BufferChanged(const data::DataTable& t) {
    if (!t.InEdit()) return false;
    // A new row has no stored values to compare with, so this has to be settled before RowValues
    // is asked for a record number.
    if (t.State() == data::TableState::Insert || t.RecNo() < 0) return true;
    return !(t.CurrentValues() == t.RowValues(t.RecNo()));
}

// The buffer shows edits not yet posted and the delta those already posted; either one makes the
// table changed, and a null table is unchanged.
bool TableChanged(const data::DataTable* t) { return t && (BufferChanged(*t) || t->HasDelta()); }

bool OnlyAStartedEmptyLine(const data::DataTable& d, const std::string& AKeyField) {
    if (!d.Active() || d.IsEmpty() || d.FindField(AKeyField) < 0 || d.CurrentRowState() != data::RowState::Inserted)
        return false;
    // The line must also pass the empty-line rule for the key field, so a line that has been given
    // goods counts as a real change.
    if (!LineEmpty(d, d.RecNo(), AKeyField)) return false;
    // DoDetailAfterInsert posts a new line and reopens it, so an untouched one has a clean buffer
    // and is the single entry in the delta. If another line was edited as well, the delta holds 2
    // entries and the answer is false.
    return !BufferChanged(d) && d.GetDelta().changes.size() == 1;
}

namespace {

}  // namespace

// ---- accessors

data::DataTable& TqxAbstractBillDataSetAccessor::T() const {
    if (!table_) throw Exception("数据集没有指定！");
    return *table_;
}

const std::string& TqxAbstractBillDataSetAccessor::Name(int AKind, int AIndex) const {
    static const std::string none;
    // Raises for a bad index and, below, for an unnamed slot: header integer index 5 maps to 3 *
    // 50 + 5 = 155, which is empty because that list ends at index 4.
    if (!names_ || AKind < 0 || AKind > 6 || AIndex < 0 || AIndex >= 50) throw Exception("字段不存在！");
    const std::string& n = (*names_)[static_cast<size_t>(AKind * 50 + AIndex)];
    if (n.empty()) throw Exception("字段不存在！");
    return n;
}

std::string TqxAbstractBillDataSetAccessor::GetFieldName(int AKind, int AIndex) const {
    // The quiet counterpart of Name: a bad kind or index gives an empty string instead of an
    // exception.
    if (!names_ || AKind < 0 || AKind > 6 || AIndex < 0 || AIndex >= 50) return {};
    return (*names_)[static_cast<size_t>(AKind * 50 + AIndex)];
}

Variant TqxAbstractBillDataSetAccessor::GetValue(int AIndex) {
    if (AIndex < 0 || AIndex > 2) return Variant::Null();
    return T().Value(kValueNames[AIndex]);
}

void TqxAbstractBillDataSetAccessor::SetValue(int AIndex, const Variant& AValue) {
    // Unlike GetValue, which answers Null for a bad index, a write raises before the table is put
    // into edit.
    if (AIndex < 0 || AIndex > 2) throw Exception("字段不存在！");
    EnsureEdit(T());
    T().SetValue(kValueNames[AIndex], AValue);
}

// Generates one getter and setter pair per data kind. A null or empty field reads as the type's
// zero value. The setter looks up the name before EnsureEdit, so a bad index raises without
// leaving the table in edit.
#define QX_TYPED_ACCESS(Kind, Type, Get, Set, Conv)                                         \
    Type TqxAbstractBillDataSetAccessor::Get(int AIndex) {                                  \
        const Variant& v = T().Value(Name(Kind, AIndex));                                   \
        return v.IsEmptyOrNull() ? Type{} : Conv;                                           \
    }                                                                                       \
    void TqxAbstractBillDataSetAccessor::Set(int AIndex, Type AValue) {                     \
        const std::string& n = Name(Kind, AIndex);                                          \
        EnsureEdit(T());                                                                    \
        T().SetValue(n, Variant(AValue));                                                   \
    }

// The last argument is pasted into the getter, where v is the field's Variant, so it must be
// written in terms of v.
QX_TYPED_ACCESS(akInteger, int32_t, GetIntValue, SetIntValue, v.AsInt())
QX_TYPED_ACCESS(akLargeInt, int64_t, GetLargeIntValue, SetLargeIntValue, v.AsInt64())
QX_TYPED_ACCESS(akDateTime, TDateTime, GetDateTimeValue, SetDateTimeValue, v.AsDateTime())
QX_TYPED_ACCESS(akCurrency, Currency, GetCurrencyValue, SetCurrencyValue, v.AsCurrency())
QX_TYPED_ACCESS(akDouble, double, GetDoubleValue, SetDoubleValue, v.AsDouble())
#undef QX_TYPED_ACCESS

std::string TqxAbstractBillDataSetAccessor::GetStringValue(int AIndex) {
    return T().Value(Name(akString, AIndex)).AsStringDef("");
}

void TqxAbstractBillDataSetAccessor::SetStringValue(int AIndex, const std::string& AValue) {
    const std::string& n = Name(akString, AIndex);
    EnsureEdit(T());
    T().SetValue(n, Variant(AValue));
}

void TqxAbstractBillDataSetAccessor::SetValues(const std::vector<Variant>& APairs) {
    TqxBillDataObject::SetDataSetValuesBatch(table_, APairs);
}

bool TqxAbstractBillDataSetAccessor::IsNull(const std::string& AFieldName) { return T().IsNull(AFieldName); }

bool TqxAbstractBillDataSetAccessor::Locate(const std::string& AFieldName, const Variant& AValue,
                                            data::LocateOptions AOptions) {
    return T().Locate(AFieldName, AValue, AOptions);
}

void TqxAbstractBillDataSetAccessor::Delete() {
    // A missing, closed or empty table makes this a no-op, whereas the calls that go through T()
    // raise when there is no table.
    if (table_ && table_->Active() && !table_->IsEmpty()) table_->Delete();
}

TqxBillActionHandler* TqxAbstractBillDataSetAccessor::GetBillAction() const { return owner_->Handler(); }

TqxBillDataSetAccessor::TqxBillDataSetAccessor(TqxBillDataObject* AOwner) : TqxAbstractBillDataSetAccessor(AOwner) {
    table_ = AOwner->GetBillDataSet();
    names_ = &HeaderNames();
}

bool TqxBillDataSetAccessor::Modified() { return TableChanged(table_); }

TqxDetailDataSetAccessor::TqxDetailDataSetAccessor(TqxBillDataObject* AOwner)
    : TqxAbstractBillDataSetAccessor(AOwner) {
    table_ = AOwner->GetDetailDataSet();
    names_ = &DetailNames();
}

bool TqxDetailDataSetAccessor::Modified() {
    if (!table_) return false;
    const bool filling = owner_->Filling();
    // While the handler fills the bill, any line present counts as modified and an empty table
    // does not; table changes themselves decide only once filling is over.
    if (table_->Active() && !table_->IsEmpty() && filling) return true;
    return TableChanged(table_) && !filling;
}

TqxExtraDataSetAccessor::TqxExtraDataSetAccessor(TqxBillDataObject* AOwner) : TqxAbstractBillDataSetAccessor(AOwner) {
    // No name table is set, so the typed getters and setters raise here; fields are reached by
    // name or through GetValue and SetValue.
    table_ = AOwner->GetBillExtraDataSet();
}

TqxSequenceDataSetAccessor::TqxSequenceDataSetAccessor(TqxBillDataObject* AOwner)
    : TqxAbstractBillDataSetAccessor(AOwner) {
    // Like the extra accessor this one has no name table, so fields are reached by name only,
    // apart from the three of GetValue.
    table_ = AOwner->GetSequenceDetailDataSet();
}

bool TqxSequenceDataSetAccessor::Modified() { return TableChanged(table_); }

// ---- data object

TqxBillDataObject::~TqxBillDataObject() {
    // The tables belong to the form: leave them without our events.
    for (data::DataTable* t : {bill_, detail_})
        if (t) t->BeforeInsert = t->AfterInsert = t->BeforePost = nullptr;
}

TqxBillConfiguration* TqxBillDataObject::GetBillConfig() const { return handler_ ? handler_->GetBillConfig() : nullptr; }

bool TqxBillDataObject::Filling() const { return handler_ && handler_->GetFilling(); }

data::DataTable& TqxBillDataObject::Need(data::DataTable* t) {
    if (!t) throw Exception("数据集没有指定！");
    return *t;
}

Variant TqxBillDataObject::GetFieldValue(const data::DataTable& ATable, int AField) {
    const Variant& v = ATable.Value(AField);
    // Only a null or empty value is replaced, by a default chosen from the column's declared type.
    if (!v.IsEmptyOrNull()) return v;
    switch (ATable.Fields().at(static_cast<size_t>(AField)).type) {
        case data::DataType::String:
        case data::DataType::Memo:
            return Variant(std::string());
        case data::DataType::Double:
        case data::DataType::Currency:
        case data::DataType::Integer:
        case data::DataType::Int64:
            // Every numeric type gets a 32-bit zero, so a null Currency or Double column comes
            // back as an integer Variant.
            return Variant(int32_t(0));
        default:
            return Variant::Null();
    }
}

Variant TqxBillDataObject::GetBillValue(const std::string& AFieldName) {
    return GetFieldValue(Need(bill_), bill_->FieldIndex(AFieldName));
}

Variant TqxBillDataObject::GetDetailValue(const std::string& AFieldName) {
    return GetFieldValue(Need(detail_), detail_->FieldIndex(AFieldName));
}

void TqxBillDataObject::SetBillValue(const std::string& AFieldName, const Variant& AValue) {
    EnsureEdit(Need(bill_));
    bill_->SetValue(AFieldName, AValue);
}

void TqxBillDataObject::SetDetailValue(const std::string& AFieldName, const Variant& AValue) {
    EnsureEdit(Need(detail_));
    detail_->SetValue(AFieldName, AValue);
}

bool TqxBillDataObject::BillValueIsNull(const std::string& AFieldName) { return Need(bill_).IsNull(AFieldName); }
bool TqxBillDataObject::DetailValueIsNull(const std::string& AFieldName) { return Need(detail_).IsNull(AFieldName); }

void TqxBillDataObject::SetDataSetValuesBatch(data::DataTable* ATable, const std::vector<Variant>& APairs) {
    data::DataTable& t = Need(ATable);
    EnsureEdit(t);
    // The step of two stops before an unpaired last entry: with "qty", 2, "price" only qty is set.
    // When a field is named twice, the later value wins.
    for (size_t i = 0; i + 1 < APairs.size(); i += 2) t.SetValue(APairs[i].AsString(), APairs[i + 1]);
}

void TqxBillDataObject::SetDataSetValues(data::DataTable* ATable, const std::vector<std::string>& AFields,
                                         const std::vector<Variant>& AValues) {
    // Checked before the table goes into edit, so mismatched arrays leave it untouched.
    if (AFields.size() != AValues.size()) throw Exception("字段与值的个数不一致！");
    data::DataTable& t = Need(ATable);
    EnsureEdit(t);
    for (size_t i = 0; i < AFields.size(); ++i) t.SetValue(AFields[i], AValues[i]);
}

TqxAbstractBillDataSetAccessor* TqxBillDataObject::GetBillDataSetAccessor() {
    // Built once and then reused; the pointer returned stays owned by the data object and ends
    // with it.
    if (!billAccessor_) billAccessor_ = std::make_unique<TqxBillDataSetAccessor>(this);
    return billAccessor_.get();
}

TqxAbstractBillDataSetAccessor* TqxBillDataObject::GetDetailDataSetAccessor() {
    if (!detailAccessor_) detailAccessor_ = std::make_unique<TqxDetailDataSetAccessor>(this);
    return detailAccessor_.get();
}

bool TqxBillDataObject::GetModified() {
    const TqxBillConfiguration* c = GetBillConfig();
    const std::string key = LineKeyField(c);
    // The line opened for typing is not a user change. An empty key field switches this exemption
    // off, and the lines are then judged by TableChanged alone.
    const bool startedLine = detail_ && !key.empty() && OnlyAStartedEmptyLine(*detail_, key);
    // The exemption covers the lines only: a changed header still counts while a blank line is
    // open.
    const bool changed = TableChanged(bill_) || (!startedLine && TableChanged(detail_));
    const bool filling = Filling();
    // A bill being filled counts as modified once it has a line; until then its header and line
    // changes are ignored.
    if (detail_ && detail_->Active() && !detail_->IsEmpty() && filling) return true;
    if (changed && !filling) return true;
    // Serial numbers are checked last and regardless of filling, so a change there alone makes the
    // bill modified.
    return TableChanged(sequence_);
}

void TqxBillDataObject::InitDataTableEvents() {
    if (bill_) {
        // The lambdas capture this and call virtual methods, so a bill type's override runs. The
        // tables can outlive this object, which is why the destructor clears these same three
        // events on both tables.
        bill_->BeforeInsert = [this](data::DataTable& t) { DoBillBeforeInsert(t); };
        bill_->AfterInsert = [this](data::DataTable& t) { DoBillAfterInsert(t); };
        bill_->BeforePost = [this](data::DataTable& t) { DoBillBeforePost(t); };
    }
    if (detail_) {
        detail_->BeforeInsert = [this](data::DataTable& t) { DoDetailBeforeInsert(t); };
        detail_->AfterInsert = [this](data::DataTable& t) { DoDetailAfterInsert(t); };
        detail_->BeforePost = [this](data::DataTable& t) { DoDetailBeforePost(t); };
    }
}

void TqxBillDataObject::DoBillBeforePost(data::DataTable& ATable) { ATable.SetValue("md_", Variant(ClientNow())); }

void TqxBillDataObject::DoDetailBeforeInsert(data::DataTable& ATable) {
    // Lines can be added only while the bill is in normal status; otherwise the insert is stopped
    // before a row exists.
    if (handler_ && handler_->GetBillStatus() != bsNormal) Abort();
    TqxBillConfiguration* cfg = GetBillConfig();
    // On goods bills a current line still without goods is removed before the next one starts, so
    // repeated inserts don't pile up blank lines. Only null counts as missing; a GOODS_ID of 0
    // keeps the line.
    if (cfg && cfg->IsGoodsBill && !ATable.IsEmpty() && ATable.FindField("GOODS_ID") >= 0 &&
        ATable.IsNull("GOODS_ID"))
        ATable.Delete();
}

void TqxBillDataObject::DoDetailAfterInsert(data::DataTable& ATable) {
    const TDateTime now = ClientNow();
    auto set = [&](const char* f, const Variant& v) {
        // Columns the table lacks are skipped, so the same defaults serve line tables of different
        // shapes.
        if (ATable.FindField(f) >= 0) ATable.SetValue(f, v);
    };
    set("CD_", Variant(now));
    set("MD_", Variant(now));
    set("DISCRATE", Variant(100.0));
    set("price", Variant(int32_t(0)));
    set("BATCH_CODE", Variant(std::string()));
    set("AREA", Variant(std::string()));
    set("FactoryId", Variant(int64_t(0)));
    set("HelpQty", Variant(0.0));
    // The line inherits the header's storehouses where the id is positive: with source 12 and
    // destination 0 only SRCSTOREHOUSE_ID is filled.
    if (bill_ && bill_->Active() && !bill_->IsEmpty()) {
        for (const char* f : {"SRCSTOREHOUSE_ID", "DESTSTOREHOUSE_ID"})
            if (bill_->FindField(f) >= 0 && bill_->Value(f).AsInt64Def(0) > 0) set(f, bill_->Value(f));
    }
    // Posting at once stores the defaults, so the reopened row has a clean buffer, which
    // OnlyAStartedEmptyLine relies on to recognise it. Defaults set after this Post would make the
    // untouched line look edited. The Post also fires BeforePost, where the line gets its BILL_ID.
    ATable.Post();
    ATable.Edit();
}

void TqxBillDataObject::DoDetailBeforePost(data::DataTable& ATable) {
    TqxBillConfiguration* cfg = GetBillConfig();
    // An id is drawn here only when the bill is not a goods bill or has no configuration; a goods
    // line without one passes through with id_ still null.
    if ((!cfg || !cfg->IsGoodsBill) && ATable.IsNull("id_")) ATable.SetValue("id_", Variant(Framework().GetId()));
    const TDateTime now = ClientNow();
    // The creation time is filled only when missing and so survives later posts, while md_ is
    // rewritten on every post.
    if (ATable.FindField("cd_") >= 0 && ATable.IsNull("cd_")) ATable.SetValue("cd_", Variant(now));
    if (ATable.FindField("md_") >= 0) ATable.SetValue("md_", Variant(now));
    // Only a missing BILL_ID is filled, so a line that already names a bill keeps it.
    if (handler_ && ATable.FindField("BILL_ID") >= 0 && ATable.IsNull("BILL_ID"))
        ATable.SetValue("BILL_ID", Variant(handler_->BillId));
}

}  // namespace qx
