// The base of the bill helpers (poster, validator, recalculation, goods list and
// the helpers of bill types): reaches the owning bill handler, its form and its
// tables. A helper is owned by its handler. UI thread only.
#pragma once
#include <QObject>

#include <functional>
#include <memory>
#include <string>

#include "qxBillIntf.h"
#include "qxTypes.h"

namespace qx {

class TqxBillActionHandler;
class TqxBillConfiguration;
namespace data {
class DataStreamWriter;
}

using TqxBillEvent = std::function<void()>;

class TqxBillHelperObject : public QObject {
    Q_OBJECT
public:
    explicit TqxBillHelperObject(TqxBillActionHandler* AHandler);
    ~TqxBillHelperObject() override;

    TqxBillActionHandler* Handler() const { return handler_; }
    // The helper's command (the poster posts); nothing here.
    virtual void Execute() {}
    QWidget* GetActionForm() const;
    IqxBillForm* GetFormIntf() const;
    IqxBillActionHandler* GetBillIntf() const;
    IqxBillDataObject* GetBillDataObject() const;
    TqxBillConfiguration* GetBillConfig() const;
    int64_t GetBillId() const;
    std::string GetBillCode() const;
    TqxBillStatus GetBillStatus() const;
    std::string GetBillTypeCode() const;
    data::DataTable* GetBillDataSet() const;
    data::DataTable* GetDetailDataSet() const;
    // As stored (no null rule); the setters need the table in edit or insert state.
    Variant GetBillValue(const std::string& AFieldName) const;
    Variant GetDetailValue(const std::string& AFieldName) const;
    void SetBillValue(const std::string& AFieldName, const Variant& AValue);
    void SetDetailValue(const std::string& AFieldName, const Variant& AValue);
    bool BillValueIsNull(const std::string& AFieldName) const;
    bool DetailValueIsNull(const std::string& AFieldName) const;
    // The current line's field, or the default when it is null.
    Variant GetFieldValue(const std::string& AFieldName, const Variant& ADefault) const;
    // The line's field gets back the value it had before the current edit.
    void RestoreFieldValue(const std::string& AFieldName);
    bool IsFieldVisible(const std::string& AFieldName) const;
    void FocusField(const std::string& AFieldName);
    void FocusGrid();
    QWidget* GetBillDetailGrid() const;
    TqxBillGrid* GetDetailView() const;

private:
    TqxBillActionHandler* handler_;
};

// A helper with its own adapter on the bill service.
class TqxBillGoodsHelper : public TqxBillHelperObject {
    Q_OBJECT
public:
    explicit TqxBillGoodsHelper(TqxBillActionHandler* AHandler);
    ~TqxBillGoodsHelper() override;
    data::RemoteDataAdapter* DataAdapter() const { return adapter_.get(); }

protected:
    virtual void CreateDBObjects();
    virtual void FreeDBObjects();

private:
    std::unique_ptr<data::RemoteDataAdapter> adapter_;
};

}  // namespace qx
