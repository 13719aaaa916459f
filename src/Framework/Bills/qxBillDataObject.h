// The client model of one open bill's data: the bill tables (header, lines,
// payments, extra, batches, serial numbers; each may be absent) with the remote
// adapter that fills them, field access by name with the null rule, the table
// events bill types override, and whether the bill was changed. The tables and
// adapters belong to the bill form; the data object belongs to its handler and
// owns only its two accessors. The typed accessors read and write fields by a
// small index per data kind. UI thread only.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "qxBillIntf.h"
#include "qxCurrency.h"
#include "qxDataTable.h"
#include "qxDateTime.h"

namespace qx {

class TqxBillActionHandler;
class TqxBillConfiguration;

// The table's edit buffer differs from its stored row, or it has logged changes.
bool BufferChanged(const data::DataTable& t);
bool TableChanged(const data::DataTable* t);
// The only change of the lines is the line started for typing goods (added,
// current, still without goods; a money line: without account or amount): no
// line of the bill, and no change of it.
bool OnlyAStartedEmptyLine(const data::DataTable& ADetail, const std::string& AKeyField = "GOODS_ID");
class TqxBillDataObject;

// Data kinds of the accessors' field-name table (kind * 50 + index).
enum TqxAccessorKind { akLargeInt = 0, akCurrency = 1, akString = 2, akInteger = 3, akDateTime = 4, akDouble = 5 };

class TqxAbstractBillDataSetAccessor {
public:
    explicit TqxAbstractBillDataSetAccessor(TqxBillDataObject* AOwner) : owner_(AOwner) {}
    virtual ~TqxAbstractBillDataSetAccessor() = default;

    // "Id_", "cd_", "md_" for 0..2; Null for any other index.
    virtual Variant GetValue(int AIndex);
    virtual void SetValue(int AIndex, const Variant& AValue);
    // Each raises "字段不存在！" for an index without a name.
    virtual int32_t GetIntValue(int AIndex);
    virtual void SetIntValue(int AIndex, int32_t AValue);
    virtual int64_t GetLargeIntValue(int AIndex);
    virtual void SetLargeIntValue(int AIndex, int64_t AValue);
    virtual TDateTime GetDateTimeValue(int AIndex);
    virtual void SetDateTimeValue(int AIndex, TDateTime AValue);
    virtual Currency GetCurrencyValue(int AIndex);
    virtual void SetCurrencyValue(int AIndex, Currency AValue);
    virtual std::string GetStringValue(int AIndex);
    virtual void SetStringValue(int AIndex, const std::string& AValue);
    virtual double GetDoubleValue(int AIndex);
    virtual void SetDoubleValue(int AIndex, double AValue);
    virtual bool Modified() { return false; }

    // Pairs of field name and value.
    void SetValues(const std::vector<Variant>& APairs);
    // The list entry; "" when none.
    std::string GetFieldName(int AKind, int AIndex) const;
    bool IsNull(const std::string& AFieldName);
    bool Locate(const std::string& AFieldName, const Variant& AValue, data::LocateOptions AOptions = {});
    void Append() { T().Append(); }
    void Cancel() { T().Cancel(); }
    void Close() { T().Close(); }
    void Open() { T().Open(); }
    void Edit() { T().Edit(); }
    void Post() { T().Post(); }
    void First() { T().First(); }
    void Last() { T().Last(); }
    void Next() { T().Next(); }
    bool BOF() { return T().Bof(); }
    bool EOF_() { return T().Eof(); }
    bool IsEmpty() { return T().IsEmpty(); }
    int RecordCount() { return T().RecordCount(); }
    bool GetActive() { return table_ && table_->Active(); }
    void SetActive(bool v) { T().SetActive(v); }
    bool GetReadOnly() { return T().ReadOnly(); }
    void SetReadOnly(bool v) { T().SetReadOnly(v); }
    std::string GetFilter() { return T().FilterText(); }
    void SetFilter(const std::string& f) { T().SetFilter(f); }
    bool GetFiltered() { return T().Filtered(); }
    void SetFiltered(bool v) { T().SetFiltered(v); }
    int64_t GetBookmark() { return T().Bookmark(); }
    bool GotoBookmark(int64_t b) { return T().GotoBookmark(b); }
    void FreeBookmark(int64_t) {}
    void DisableControls() { T().DisableControls(); }
    void EnableControls() { T().EnableControls(); }
    bool HasDelta() { return table_ && table_->HasDelta(); }
    // Only when the table is open and not empty.
    void Delete();
    TqxBillActionHandler* GetBillAction() const;
    data::DataTable* Table() const { return table_; }

protected:
    // The table; "数据集没有指定！" without one.
    data::DataTable& T() const;
    const std::string& Name(int AKind, int AIndex) const;
    TqxBillDataObject* owner_;
    data::DataTable* table_ = nullptr;
    const std::vector<std::string>* names_ = nullptr;  // 7 * 50 entries, or none
};

class TqxBillDataSetAccessor : public TqxAbstractBillDataSetAccessor {
public:
    explicit TqxBillDataSetAccessor(TqxBillDataObject* AOwner);
    bool Modified() override;
};

class TqxDetailDataSetAccessor : public TqxAbstractBillDataSetAccessor {
public:
    explicit TqxDetailDataSetAccessor(TqxBillDataObject* AOwner);
    bool Modified() override;
};

class TqxExtraDataSetAccessor : public TqxAbstractBillDataSetAccessor {
public:
    explicit TqxExtraDataSetAccessor(TqxBillDataObject* AOwner);
};

class TqxSequenceDataSetAccessor : public TqxAbstractBillDataSetAccessor {
public:
    explicit TqxSequenceDataSetAccessor(TqxBillDataObject* AOwner);
    bool Modified() override;
};

class TqxBillDataObject : public IqxBillDataObject {
public:
    explicit TqxBillDataObject(TqxBillActionHandler* AHandler) : handler_(AHandler) {}
    ~TqxBillDataObject() override;
    TqxBillDataObject(const TqxBillDataObject&) = delete;
    TqxBillDataObject& operator=(const TqxBillDataObject&) = delete;

    TqxBillActionHandler* Handler() const { return handler_; }
    TqxBillConfiguration* GetBillConfig() const;

    // IqxBillDataObject
    Variant GetBillValue(const std::string& AFieldName) override;
    void SetBillValue(const std::string& AFieldName, const Variant& AValue) override;
    Variant GetDetailValue(const std::string& AFieldName) override;
    void SetDetailValue(const std::string& AFieldName, const Variant& AValue) override;
    int GetBillFieldCount() override { return bill_ ? bill_->FieldCount() : 0; }
    int GetDetailFieldCount() override { return detail_ ? detail_->FieldCount() : 0; }
    int GetBillRecordCount() override { return bill_ ? bill_->RecordCount() : 0; }
    int GetDetailRecordCount() override { return detail_ ? detail_->RecordCount() : 0; }
    bool GetBillIsEmpty() override { return !bill_ || bill_->IsEmpty(); }
    bool GetDetailIsEmpty() override { return !detail_ || detail_->IsEmpty(); }
    bool GetBillIsActive() override { return bill_ && bill_->Active(); }
    bool GetDetailIsActive() override { return detail_ && detail_->Active(); }
    bool BillValueIsNull(const std::string& AFieldName) override;
    bool DetailValueIsNull(const std::string& AFieldName) override;
    bool BillInEdit() override { return DataSetInEdit(bill_); }
    bool DetailInEdit() override { return DataSetInEdit(detail_); }
    data::RemoteDataAdapter* GetDataAdapter() override { return adapter_; }
    void SetDataAdapter(data::RemoteDataAdapter* a) override { adapter_ = a; }
    data::DataTable* GetBillDataSet() override { return bill_; }
    void SetBillDataSet(data::DataTable* t) override { bill_ = t; }
    data::DataTable* GetDetailDataSet() override { return detail_; }
    void SetDetailDataSet(data::DataTable* t) override { detail_ = t; }
    data::DataTable* GetPaymentDataSet() override { return payment_; }
    void SetPaymentDataSet(data::DataTable* t) override { payment_ = t; }
    data::DataTable* GetBillExtraDataSet() override { return extra_; }
    void SetBillExtraDataSet(data::DataTable* t) override { extra_ = t; }
    data::DataTable* GetBillBatchDataSet() override { return batch_; }
    void SetBillBatchDataSet(data::DataTable* t) override { batch_ = t; }
    bool GetModified() override;
    void InitDataTableEvents() override;

    data::RemoteDataAdapter* GetAttachmentDataAdapter() const { return attachmentAdapter_; }
    void SetAttachmentDataAdapter(data::RemoteDataAdapter* a) { attachmentAdapter_ = a; }
    data::DataTable* GetSequenceDetailDataSet() const { return sequence_; }
    void SetSequenceDetailDataSet(data::DataTable* t) { sequence_ = t; }
    void SetSequenceDetailDataSource(QObject* source) { sequenceSource_ = source; }

    TqxAbstractBillDataSetAccessor* GetBillDataSetAccessor();
    TqxAbstractBillDataSetAccessor* GetDetailDataSetAccessor();

    // Pairs of field name and value; the table goes into edit unless it is in edit or insert.
    void SetBillValueBatch(const std::vector<Variant>& APairs) { SetDataSetValuesBatch(bill_, APairs); }
    void SetDetailValueBatch(const std::vector<Variant>& APairs) { SetDataSetValuesBatch(detail_, APairs); }
    static void SetDataSetValuesBatch(data::DataTable* ATable, const std::vector<Variant>& APairs);
    // Parallel arrays; different lengths are refused.
    static void SetDataSetValues(data::DataTable* ATable, const std::vector<std::string>& AFields,
                                 const std::vector<Variant>& AValues);
    static bool DataSetInEdit(data::DataTable* ATable) { return ATable && ATable->InEdit(); }
    void EditBillDataSet() { Need(bill_).Edit(); }
    void EditDetailDataSet() { Need(detail_).Edit(); }
    void PostBillDataSet() { Need(bill_).Post(); }
    void PostDetailDataSet() { Need(detail_).Post(); }
    void EnableBillControls() { Need(bill_).EnableControls(); }
    void DisableBillControls() { Need(bill_).DisableControls(); }
    void EnableDetailControls() { Need(detail_).EnableControls(); }
    void DisableDetailControls() { Need(detail_).DisableControls(); }

    // The null rule: null texts read "", null numbers 0, other nulls Null.
    static Variant GetFieldValue(const data::DataTable& ATable, int AField);

    // Table events; bill types override them.
    virtual void DoBillBeforeInsert(data::DataTable&) {}
    virtual void DoBillAfterInsert(data::DataTable&) {}
    virtual void DoBillBeforePost(data::DataTable& ATable);
    virtual void DoBillOnCalcFields(data::DataTable&) {}
    virtual void DoDetailBeforeInsert(data::DataTable& ATable);
    virtual void DoDetailAfterInsert(data::DataTable& ATable);
    virtual void DoDetailBeforePost(data::DataTable& ATable);
    virtual void DoDetailOnCalcFields(data::DataTable&) {}

    // Whether the handler is filling a new bill (changes are not the user's).
    bool Filling() const;

private:
    static data::DataTable& Need(data::DataTable* t);
    TqxBillActionHandler* handler_;
    data::DataTable *bill_ = nullptr, *detail_ = nullptr, *payment_ = nullptr, *sequence_ = nullptr,
                    *extra_ = nullptr, *batch_ = nullptr;
    data::RemoteDataAdapter *adapter_ = nullptr, *attachmentAdapter_ = nullptr;
    QObject* sequenceSource_ = nullptr;
    std::unique_ptr<TqxAbstractBillDataSetAccessor> billAccessor_, detailAccessor_;
};

}  // namespace qx
