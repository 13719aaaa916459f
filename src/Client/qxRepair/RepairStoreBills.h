// The repair storehouse's bills on the shared bill form: transfer (out of the
// repair storehouse -1 into a storehouse at the line price), loss (out of -1)
// and overflow (into -1). They differ in the lines' direction, the header
// total and their texts; posting is the server's. UI thread only.
#pragma once
#include "fuBillAction.h"
#include "qxBillAction.h"

namespace qx {

constexpr int64_t kRepairStoreHouseId = -1;

// What sets the three apart.
struct TqxRepairStoreBillKind {
    const char* Code;           // bill type code
    int32_t InOut;              // the lines' direction: 2 transfer, -1 out, 1 in
    const char* StoreCaption;   // caption of the header storehouse
    const char* NoStoreHouse;   // validator: no header storehouse
    const char* NoRows;         // validator: no lines
    bool SumLines;              // header total = sum of the lines (else 0)
    TqxSequenceSupportType Sequence;
};
extern const TqxRepairStoreBillKind kRepairConvertKind, kRepairLossKind, kRepairOverflowKind;

// The bill data object: new headers and lines of the kind.
class TqxRepairStoreBillDataObject : public TqxBillDataObject {
public:
    TqxRepairStoreBillDataObject(TqxBillActionHandler* h, const TqxRepairStoreBillKind& kind)
        : TqxBillDataObject(h), Kind(kind) {}
    void DoBillAfterInsert(data::DataTable& t) override;
    void DoDetailBeforePost(data::DataTable& t) override;
    const TqxRepairStoreBillKind& Kind;
};

class TqxRepairStoreBillAction : public TqxBillActionHandler {
public:
    explicit TqxRepairStoreBillAction(const TqxRepairStoreBillKind& kind) : Kind(kind) {}
    void InitClasses() override;
    void InitConfig() override;
    // The goods selector lists the repair storehouse's stock.
    int64_t GetGoodsSelectorStoreHouseId() override { return kRepairStoreHouseId; }
    // The handler's steps, then the header total of the kind.
    void BeforeSave() override;
    const TqxRepairStoreBillKind& Kind;
};

class TfmRepairStoreBill : public TqxBillActionForm {
    Q_OBJECT
public:
    TfmRepairStoreBill(TqxActionHandler* owner, const TqxRepairStoreBillKind& kind, const char* caption,
                       const char* focus);
    QWidget* GetFocusControl() override;
    void InitRefBillButtons() override {}
    const TqxRepairStoreBillKind& Kind;

private:
    const char* focus_;
};

class TfmRepairConvert : public TfmRepairStoreBill {
    Q_OBJECT
public:
    explicit TfmRepairConvert(TqxActionHandler* owner);
    void InitExportHeaderControls(TqxBillDataExchange* AExchange) override;
    // The line's sum (quantity × price) shows as "小计".
    std::string DetailColumnCaption(int AColumn) const override;
};

class TfmRepairLoss : public TfmRepairStoreBill {
    Q_OBJECT
public:
    explicit TfmRepairLoss(TqxActionHandler* owner);
};

class TfmRepairOverflow : public TfmRepairStoreBill {
    Q_OBJECT
public:
    explicit TfmRepairOverflow(TqxActionHandler* owner);
    void InitSequenceButtons() override;
};

class TqxRepairConvertAction : public TqxRepairStoreBillAction {
public:
    TqxRepairConvertAction() : TqxRepairStoreBillAction(kRepairConvertKind) {}
    static void RegisterSelf();
    void InitControlsEditingStyle() override;
};

class TqxRepairLossAction : public TqxRepairStoreBillAction {
public:
    TqxRepairLossAction() : TqxRepairStoreBillAction(kRepairLossKind) {}
    void InitClasses() override;
    static void RegisterSelf();
};

class TqxRepairOverflowAction : public TqxRepairStoreBillAction {
public:
    TqxRepairOverflowAction() : TqxRepairStoreBillAction(kRepairOverflowKind) {}
    static void RegisterSelf();
};

}  // namespace qx
