// The action handler behind every bill window: holds the open bill's id, code
// and status, owns its data object, configuration and helpers, and carries the
// bill through new, open, save, next and previous, red word and discard on the
// server (the bill service through the bill data adapter, and the bill module).
// Bill types derive from it and replace its helper classes and configuration.
// The handler owns the helpers it makes; the interfaces it hands out do not own.
// UI thread only.
#pragma once
#include <optional>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "qxActionController.h"
#include "qxBillConfig.h"
#include "qxBillDataObject.h"
#include "qxBillIntf.h"
#include "qxFormActions.h"
#include "qxGoodsBatchClasses.h"
#include "qxTypes.h"

namespace qx {

namespace remoting {
class NamedRequest;
}
class TqxAttachmentController;
class TqxBillHelperObject;
class TqxBillFieldAliases;
class TqxBillSequenceProcessor;
class TqxGridColumnController;
class TqxGoodsBatchSelector;
class TqxRefBillDataObject;
class TqxRefBillDetailDataObject;

using TqxBillDataSetArray = std::vector<data::DataTable*>;

// Class references of the handler's parts: a maker per part; an empty one makes nothing.
struct TqxBillClassRefs {
    std::function<std::unique_ptr<TqxBillDataObject>(TqxBillActionHandler*)> DataObject;
    std::function<std::unique_ptr<TqxBillConfiguration>(TqxBillActionHandler*)> Configuration;
    using Helper = std::function<std::unique_ptr<TqxBillHelperObject>(TqxBillActionHandler*)>;
    Helper Poster, Printer, Recalc, GoodsList, Validator, SequenceProcessor, Import, Export;
};

class TqxBillActionHandler : public TqxFormAction,
                             public IqxBillActionHandler,
                             public IqxBillHelper,
                             public IqxBillOpenSupport {
public:
    TqxBillActionHandler();
    ~TqxBillActionHandler() override;

    // Class methods.
    static void RegisterSelf() {}
    // ptDo, ptNew, ptEdit, ptDelete, ptPrintPreview, ptPrint, ptAudit, ptRed,
    // ptViewCredence, ptExport, ptExcel, ptAttachment.
    static void RegisterPermitTypes(TqxActionDescriptor& d);
    // Bill functions wait for the account set's business to be opened.
    static void UpdateActionUIStatus(TqxActionClassRef cls, bool& enabled, bool& visible, bool& needsBusiness);

    // State.
    std::string BillCode;
    int64_t BillId = 0;
    TDateTime BillDate;
    // Set by bill windows while goods are being chosen.
    bool GoodsSelecting = false;
    // Set by the form while it changes many lines.
    bool SkipCostRefresh = false;
    std::unique_ptr<TqxGoodsBatchItem> PresetBatch;
    TqxBillStatus GetBillStatus() const { return status_; }
    void SetBillStatus(TqxBillStatus AStatus);
    // Set from NewBill until the first successful save or the next open: changes
    // of a new bill are not counted as the user's until it has lines.
    bool GetFilling() const { return filling_; }
    // Set while a bill is read from the server or discarded.
    bool GetLoading() const { return loading_; }
    bool GetIsDestroying() override { return destroying_; }
    bool GetAutoNew() const { return autoNew_; }

    // Owned parts (null when the class reference was empty).
    TqxBillDataObject* GetBillDataObject() const { return dataObject_.get(); }
    TqxBillConfiguration* GetBillConfig() const { return config_.get(); }
    TqxBillHelperObject* GetBillPrinter() const { return printer_.get(); }
    TqxBillHelperObject* GetBillPoster() const { return poster_.get(); }
    // Null when the bill type has no serial numbers or its processor is of another kind.
    TqxBillSequenceProcessor* GetSequenceProcessor() const;
    TqxGridColumnController* GetGridColumnController() const { return columns_.get(); }
    // The exchange helpers (null when the class reference was empty).
    TqxBillHelperObject* GetBillExport() const { return export_.get(); }
    TqxBillHelperObject* GetBillImport() const { return import_.get(); }
    // The export and import commands: the exchange helpers run.
    void ExportBill();
    void ImportBill();
    // The quick export of the lines through the bill's exporter (numbers as numbers, sums).
    void DoExportToExcel() override;
    TqxAbstractBillDataSetAccessor* GetBillAccessor() const { return dataObject_->GetBillDataSetAccessor(); }
    TqxAbstractBillDataSetAccessor* GetDetailAccessor() const { return dataObject_->GetDetailDataSetAccessor(); }
    data::DataTable* GetBillDataSet() const { return dataObject_->GetBillDataSet(); }
    data::DataTable* GetDetailDataSet() const { return dataObject_->GetDetailDataSet(); }
    // Null before the form exists.
    IqxBillForm* GetFormIntf() const;
    TqxBillGrid* GetActivedGridView() const;
    QObject* FindFormAction(const std::string& AName) const;

    bool IsBillType(const std::string& ACode) const { return config_->IsBillType(ACode); }
    bool GetAudited() const { return status_ == bsAudited; }
    bool GetBillPosted() const { return status_ == bsAudited; }
    bool GetCanAudit() { return HasPermit(ptAudit); }
    bool GetSequenceSupported() const { return config_->SequenceSupportType != stNone; }
    // -1 when the header is not open.
    int64_t GetSourceStorehouseId() const;
    int64_t GetDestStorehouseId() const;
    TDateTime GetStockCheckDate() const;
    void AddDetail();
    // The checks before the form deletes the current line: false when it may not
    // (no right, another's bill); the silent abort when the user says no.
    bool DeleteCurrentRecord();
    // Header storehouses and type into every line.
    void SynchronizationMasterDetail();

    // Interface registry: "非法的接口变量！" for a null interface.
    void RegisterInterface(const std::string& AGuid, void* AObject);
    template <class I>
    void RegisterInterface(I* AIntf) {
        if (!AIntf) throw Exception("非法的接口变量！");
        RegisterInterface(I::IID, static_cast<void*>(AIntf));
    }
    // The handler's own interface, else the registered one; null when none.
    template <class I>
    I* QueryInterface() {
        if (auto* own = dynamic_cast<I*>(this)) return own;
        return static_cast<I*>(FindInterface(I::IID));
    }
    void* FindInterface(const std::string& AGuid) const;

    // Tables: header, detail, extra, payment, serial numbers (absent ones null).
    virtual TqxBillDataSetArray GetBillDataSets();
    // Header, detail, extra, then serial numbers and payment where the bill has them.
    virtual TqxBillDataSetArray GetBillDataSetsNotNil();

    // The attachments of the open bill (null before the form exists).
    TqxAttachmentController* GetAttachmentController() const { return attachments_.get(); }
    void AttachFile();
    void RefreshAttachment();

    // Forwarders that windows bind.
    void BeforeFillBillData() { DoBeforeFillBillData(); }
    void AfterFillBillData() { DoAfterFillBillData(); }

    // Simple virtual operations.
    virtual int64_t GetShopId() { return 2; }
    virtual int64_t GetNewBillID();
    // Takes ACount ids from the server in one call; GetNewBillID answers them
    // first. 0 drops what is left.
    void ReserveLineIds(int32_t ACount);
    // The reserved ids not yet taken.
    int64_t ReservedLineIds() const { return reservedEnd_ - reservedId_; }
    virtual void DoBeforeFillBillData();
    virtual void DoAfterFillBillData();
    virtual void SetDataSetStatus();
    virtual void BeforeSave();
    virtual void InitConfig();
    virtual void InitClasses();
    virtual void CreateObjects();
    virtual void CreateGridColumnController();
    virtual void BeforeCreateGridColumnController() {}
    virtual void AfterPostBill() {}
    virtual void FillDetailGoodsInfo(bool AReload);

    // ---- lines: goods, prices, stock and cost (qxBillActionLines.cpp)
    // Before the goods selector opens: its options; the silent abort when
    // tracking prices without a partner.
    virtual void DoBeforeGoodsSelect(QObject* ASender);
    void BeforeGoodsSelect(QObject* ASender = nullptr) { DoBeforeGoodsSelect(ASender); }
    // The chosen goods into the current line: rate, cost method, batch, price
    // and discount by bill type, quantity, tax rate, multi-unit and retail fields.
    virtual void DoAfterGoodsSelected(TqxGoodsInfo* AGoodsInfo);
    virtual int64_t GetGoodsSelectorStoreHouseId();
    virtual void FillMultiInfo(TqxGoodsInfo* AGoodsInfo);
    virtual void AfterRefreshGoodsCostPrice() {}
    // Detail fields that show cost figures (display format "***").
    virtual void GetCostPermitFields(std::vector<std::string>& AList);
    virtual void GetBillCostPermitFields(std::vector<std::string>& AList) { AList.clear(); }
    virtual void ReSelectBatch();
    // A serial-managed goods chosen again: its serial numbers go to the existing line.
    // A serial goods chosen again: its numbers are added to the existing line.
    virtual void OnDuplicatedSerialGoods(TqxGoodsInfo* AGoodsInfo, int64_t ABatchId);
    // Serial numbers of a goods line are entered (after goods are chosen).
    virtual void DoSequenceInput(TqxGoodsInfo* AGoodsInfo);
    void DeleteBlankRow();
    void RefreshGoodsCostPrice(bool AAllLines);
    void RefreshStockQty(bool ACurrentOnly, int64_t AStoreHouseId);
    void RefreshDetailPriceAndDiscount(int64_t APartnerId);
    void RefreshDetailStoreHouse(const std::string& AFieldName, int64_t AStoreHouseId);
    void ClearSequenceCode(const Variant& ALineId);
    void ShowHistoryPrice();
    // The batch selector's choice (tests and plug-ins replace the window).
    std::function<bool(TqxGoodsBatchSelector&)> RunBatchSelector;

    // ---- printing and form styles (qxBillActionLines.cpp)
    // The bill printer's print or preview; nothing without a printer.
    virtual void DoPrint(bool APreview);
    void RefreshPrintCount();
    // The print history of this bill ("打印历史"), modal.
    void ShowPrintHistory();
    // "打印样式": the bill printer's style window; nothing without a printer.
    void SelectPrintStyle();
    // The printer's captions of this action's fields (header and lines).
    void InitFieldAlias(TqxBillFieldAliases* AAliases);
    virtual void DoInitFieldAlias(TqxBillFieldAliases* AAliases);
    void InitControlsEditingStyle() override;
    // The column dialog of the detail grid.
    void DoGridCustomize() override;
    virtual void RegisterPluginPrintDataObjects() {}
    virtual void PreparePluginPrintData() {}
    virtual std::string GetImportFieldName(const std::string& AName) { return AName; }
    // Editing styles by column and header control name (InitControlsEditingStyle):
    // a style name, "Calc" for the calculator editor, "***" for hidden cost figures.
    std::vector<std::pair<std::string, std::string>> ColumnStyles, HeaderStyles;

    // Fills the bill from a reference bill the user chooses in the bill module;
    // false when he declines or chooses none. Prices are recalculated again when it ends.
    bool RefBill(const std::string& ARefBillTypeCode);
    virtual void DoRefCopyBillFields(TqxRefBillObject* ARefBill, const std::string& ACode);
    virtual void DoRefCopyDetailFields(TqxRefBillDetailDataObject* ALine, const std::string& ACode);
    virtual void DoRefCopySequenceDetail(int64_t ARefLineId, int64_t ANewLineId);
    virtual void DoRefCopyBillStorehouse(TqxRefBillDataObject* ARefBill);
    virtual void DoRefCopyDetailStorehouse(TqxRefBillDetailDataObject* ALine);
    virtual void DoRefCopyDetailPrices(TqxRefBillDetailDataObject* ALine, const std::string& ACode);

    // IqxBillActionHandler
    bool Modified() override;
    bool CallBill() override { return false; }
    void OpenBill(int64_t ABillId, bool ACheckToSave) override;
    // A bill never saved is refused before the server is asked ("单据尚未保存，请先保存单据!").
    void PostBill() override;
    void CheckSaved();
    void RedWordBill() override;
    bool NewBill() override;
    void SaveBill() override;
    // The header's MD_ becomes the version this save makes (answered); its old
    // value, the version loaded, goes with the save.
    std::optional<TDateTime> StampVersion();
    // A save whose answer was lost (the server fell silent, the connection ended) is
    // not known to be booked or not: the next save sends it again first, as it went
    // (the server answers one it booked as it did, booking nothing twice), then
    // what changed since. False (and told) when the server refuses it.
    bool SettleUnsureSave();
    void DiscardBill() override;
    void CredenceView() override;
    bool NextBill() override;
    bool PrevBill() override;
    // Refused for an empty or a changed bill; then DoPrint.
    void Print() override;
    void PrintPreview() override;
    void Refresh() override { OpenBill(BillId, true); }
    void AddDetailGoods(TqxGoodsInfo* AGoodsInfo) override;
    // IqxBillHelper
    void FillMultiInfo() override;
    void FillRetailInfo(TqxGoodsInfo* AGoodsInfo) override;
    // IqxBillOpenSupport
    void SetStartWithNewBill(bool value) override { autoNew_ = value; }

    // TqxFormAction
    void OnInit() override;
    bool Execute() override;
    bool CanExit() override;
    QWidget* CreateActionForm() override;

protected:
    TqxBillClassRefs Classes;
    // The validator's answers; true without a validator.
    bool ValidatorCheckToSave();
    bool ValidatorCheckBill();
    int64_t rememberedSrcStore_ = -1, rememberedDestStore_ = -1, rememberedPartner_ = -1;

private:
    IqxBillSupport& Support() const;
    void FillTables(const std::string& operation, const std::function<void(remoting::NamedRequest&)>& params);
    bool CanModifyOthers() const;
    int64_t UserId() const;

    // What the tables' rows stood at when the save went out, and the save itself.
    void AfterSaved(const std::string& ACode, bool AFillCode, const std::optional<TDateTime>& AVersion);
    struct UnsureSave {
        Bytes deltas;
        bool fillCode = false;
        std::optional<TDateTime> version;
        std::vector<std::pair<data::DataTable*, data::DataTable::Mark>> marks;
    };
    std::optional<UnsureSave> unsureSave_;
    std::vector<std::pair<std::string, void*>> registry_;
    int64_t reservedId_ = 0, reservedEnd_ = 0;  // [reservedId_, reservedEnd_)
    bool loading_ = false, filling_ = false, autoNew_ = true, destroying_ = false, objectsMade_ = false;
    TqxBillStatus status_ = bsNormal;
    std::unique_ptr<TqxBillDataObject> dataObject_;
    std::unique_ptr<TqxBillConfiguration> config_;
    std::unique_ptr<TqxBillHelperObject> poster_, printer_, recalc_, goodsList_, validator_, sequence_, import_,
        export_;
    std::unique_ptr<TqxGridColumnController> columns_;
    std::unique_ptr<TqxAttachmentController> attachments_;
};

}  // namespace qx
