/*
 * Runs one bill window from its first opening to its discarding. OnInit builds the helper parts
 * from the factories in Classes, and CreateActionForm adds what needs the window. NewBill and
 * OpenBill fill the data object's tables through FillTables; SaveBill checks them, stamps a
 * version and sends their deltas; posting, red-wording and discarding act on the bill the server
 * holds. The parts share status_, filling_ (a new bill not yet saved) and loading_ (a load or
 * discard is running). A save whose answer was lost is kept in unsureSave_ and settled before the
 * next one.
 */
#include "qxBillAction.h"

#include <algorithm>
#include <cmath>
#include <optional>


#include "qxExportClasses.h"
#include "qxBillPrinter.h"

#include <QLabel>

#include <QAction>
#include <QTableView>

#include "qxActionPermit.h"
#include "qxAttachment.h"
#include "qxBillActionExport.h"
#include "qxBillClasses.h"
#include "qxBillFormClasses.h"
#include "qxBillGoodsList.h"
#include "qxBillRecalc.h"
#include "qxBillValidator.h"
#include "qxBillPoster.h"
#include "qxBillSequenceSupport.h"
#include "qxClientClasses.h"
#include "qxClientUtils.h"
#include "qxDataStream.h"
#include "qxFinally.h"
#include "qxFormat.h"
#include "qxFramework.h"
#include "qxGridColumnController.h"
#include "fuGridCustomize.h"
#include "qxBaseInfoEditor.h"
#include "qxLogin.h"
#include "qxRemoteDataAdapter.h"
#include "qxRemotingErrors.h"
#include "qxText.h"

namespace qx {

namespace {

std::string DateText(TDateTime d) { return FormatDateTime("yyyy-mm-dd", d); }

bool Contains(const std::string& text, const char* part) { return text.find(part) != std::string::npos; }

// The rows of the table as the server has them, deleted: a delete delta under
// the table's name. Rows only inserted here are not on the server; rows changed
// here go with the values they were read with. The table is not touched.
data::Delta DeleteDeltaOf(const data::DataTable& t) {
    // For a table loaded with A and B, where A was edited, B deleted and C inserted, the result
    // deletes B and A with the values they were read with and says nothing of C. updated points
    // into log.changes, so log must live, unchanged, until the rows are copied.
    data::Delta log = t.GetDelta();
    const int key = t.FindField("ID_");
    data::DataTable scratch(t.Name());
    scratch.SetFields(t.Fields());
    scratch.Open();
    auto idOf = [&](const std::vector<Variant>& v) { return key >= 0 ? v[static_cast<size_t>(key)] : Variant(); };
    std::vector<Variant> inserted;
    std::vector<std::pair<Variant, const std::vector<Variant>*>> updated;
    for (const auto& c : log.changes) {
        if (c.kind == data::ChangeKind::Insert) inserted.push_back(idOf(c.newValues));
        if (c.kind == data::ChangeKind::Update) updated.emplace_back(idOf(c.newValues), &c.oldValues);
        // Rows deleted here are no longer among the table's records but are still on the server,
        // so they are taken from the log.
        if (c.kind == data::ChangeKind::Delete) scratch.AppendLoadedRecord(c.oldValues);
    }
    for (int i = 0; i < t.RecordCount(); ++i) {
        const auto& row = t.RowValues(i);
        const Variant id = idOf(row);
        if (key >= 0 && std::find(inserted.begin(), inserted.end(), id) != inserted.end()) continue;
        const std::vector<Variant>* values = &row;
        for (auto& [uid, old] : updated)
            if (key >= 0 && uid == id) values = old;
        scratch.AppendLoadedRecord(*values);
    }
    // The rows went in as loaded records, not as inserts, so deleting them one after the other
    // leaves a delta of deletes alone.
    scratch.First();
    while (!scratch.IsEmpty()) scratch.Delete();
    return scratch.GetDelta();
}

}  // namespace

TqxBillActionHandler::TqxBillActionHandler() = default;

TqxBillActionHandler::~TqxBillActionHandler() {
    destroying_ = true;
    attachments_.reset();
    // The tables belong to the form: when it is still there, they lose our events.
    if (form_ && dataObject_)
        for (data::DataTable* t : {dataObject_->GetBillDataSet(), dataObject_->GetDetailDataSet()})
            if (t) t->BeforeInsert = t->AfterInsert = t->BeforePost = nullptr;
    // The column controller works on the form's detail view, so it goes before the window is
    // deleted at the end.
    columns_.reset();
    goodsList_.reset();
    printer_.reset();
    dataObject_.reset();
    config_.reset();
    // The registry holds bare pointers to parts owned by the members around it. It owns none of
    // them, and nothing may look up an interface once these resets have begun.
    registry_.clear();
    sequence_.reset();
    import_.reset();
    export_.reset();
    recalc_.reset();
    validator_.reset();
    poster_.reset();
    // The window goes with the form action; its tables then have no handler.
    if (form_) delete form_.data();
}

void TqxBillActionHandler::RegisterPermitTypes(TqxActionDescriptor& d) {
    TqxFormAction::RegisterPermitTypes(d);
    d.AddPermitTypes({ptDo, ptNew, ptEdit, ptDelete, ptPrintPreview, ptPrint, ptAudit, ptRed, ptViewCredence,
                      ptExport, ptExcel, ptAttachment},
                     true);
}

void TqxBillActionHandler::UpdateActionUIStatus(TqxActionClassRef cls, bool& enabled, bool& visible,
                                                bool& needsBusiness) {
    TqxFormAction::UpdateActionUIStatus(cls, enabled, visible, needsBusiness);
    // A closed business only narrows what the base class allowed, while needsBusiness is set from
    // it alone and replaces the base's answer.
    enabled = enabled && ClientConfig().BusinessOpened;
    needsBusiness = !ClientConfig().BusinessOpened;
}

// ---- parts

void TqxBillActionHandler::InitClasses() {
    // These entries only record how to make each part. CreateObjects runs them, and an entry left
    // empty means the handler goes without that part, which is why the users of the export, import
    // and poster parts test for null.
    Classes.DataObject = [](TqxBillActionHandler* h) { return std::make_unique<TqxBillDataObject>(h); };
    Classes.Configuration = [](TqxBillActionHandler* h) { return std::make_unique<TqxBillConfiguration>(h); };
    Classes.Recalc = [](TqxBillActionHandler* h) { return std::make_unique<TqxBillRecalc>(h); };
    Classes.GoodsList = [](TqxBillActionHandler* h) { return std::make_unique<TqxBillGoodsList>(h); };
    Classes.Validator = [](TqxBillActionHandler* h) { return std::make_unique<TqxBillValidator>(h); };
    Classes.Poster = [](TqxBillActionHandler* h) { return std::make_unique<TqxBillPoster>(h); };
    Classes.SequenceProcessor = [](TqxBillActionHandler* h) {
        return std::make_unique<TqxBillSequenceProcessor>(h);
    };
    Classes.Printer = [](TqxBillActionHandler* h) { return std::make_unique<TqxBillPrinter>(h); };
    Classes.Export = [](TqxBillActionHandler* h) { return std::make_unique<TqxBillExport>(h); };
    Classes.Import = [](TqxBillActionHandler* h) { return std::make_unique<TqxBillImport>(h); };
}

void TqxBillActionHandler::ExportBill() {
    if (export_) export_->Execute();
}

void TqxBillActionHandler::ImportBill() {
    if (import_) import_->Execute();
}

void TqxBillActionHandler::DoExportToExcel() {
    // The quick export needs an export part of this very kind; with another one, or with none, the
    // base class does the work.
    if (auto* e = dynamic_cast<TqxActionExport*>(export_.get()))
        e->QuickExportToExcel();
    else
        TqxFormAction::DoExportToExcel();
}

void TqxBillActionHandler::CreateObjects() {
    // A slot that is already filled is left alone, so calling this again makes only what is
    // lacking. The data object and the configuration come before the helpers, whose constructors
    // receive the handler and can then find both in place.
    if (!dataObject_ && Classes.DataObject) {
        dataObject_ = Classes.DataObject(this);
        RegisterInterface<IqxBillDataObject>(dataObject_.get());
    }
    if (!config_ && Classes.Configuration) config_ = Classes.Configuration(this);
    auto make = [this](std::unique_ptr<TqxBillHelperObject>& slot, const TqxBillClassRefs::Helper& cls) {
        if (!slot && cls) slot = cls(this);
    };
    make(goodsList_, Classes.GoodsList);
    // The helper is kept as its base type, so the cast finds out whether it offers the interface
    // at all. It must be cast before it is registered: the registry keeps a void*, and with
    // several base classes the interface's address can differ from the helper's.
    if (auto* g = dynamic_cast<IqxBillGoods*>(goodsList_.get())) RegisterInterface<IqxBillGoods>(g);
    make(recalc_, Classes.Recalc);
    if (auto* r = dynamic_cast<IqxBillRecalc*>(recalc_.get())) RegisterInterface<IqxBillRecalc>(r);
    make(validator_, Classes.Validator);
    if (auto* v = dynamic_cast<IqxBillValidator*>(validator_.get())) RegisterInterface<IqxBillValidator>(v);
    make(poster_, Classes.Poster);
    make(printer_, Classes.Printer);
    // The callbacks capture this. The printer is owned by the handler and destroyed with it, so
    // they hold no longer than the handler does.
    if (auto* p = dynamic_cast<TqxBillPrinter*>(printer_.get())) {
        p->OnAfterPrint = [this] { RefreshPrintCount(); };
        p->OnRegisterPluginPrintData = [this](TqxBillPrinter&) { RegisterPluginPrintDataObjects(); };
        p->OnPreparePluginPrintData = [this](TqxBillPrinter&) { PreparePluginPrintData(); };
    }
    make(sequence_, Classes.SequenceProcessor);
    make(import_, Classes.Import);
    make(export_, Classes.Export);
}

void TqxBillActionHandler::InitConfig() {
    if (config_) config_->Reset();
}

void TqxBillActionHandler::OnInit() {
    TqxFormAction::OnInit();
    // The parts are made on the first call only, since the window and the registry go on pointing
    // at them. The remembered storehouses are forgotten on each call; -1 stands for none.
    if (!objectsMade_) {
        objectsMade_ = true;
        InitClasses();
        CreateObjects();
        InitConfig();
    }
    rememberedSrcStore_ = rememberedDestStore_ = -1;
}

void TqxBillActionHandler::RegisterInterface(const std::string& AGuid, void* AObject) {
    if (!AObject) throw Exception("非法的接口变量！");
    // The first object registered under an identifier stays; a later one is ignored without an
    // error. Replacing a part therefore means replacing its factory before CreateObjects runs.
    for (auto& e : registry_)
        if (e.first == AGuid) return;
    registry_.emplace_back(AGuid, AObject);
}

void* TqxBillActionHandler::FindInterface(const std::string& AGuid) const {
    for (auto& e : registry_)
        if (text::SameText(e.first, AGuid)) return e.second;
    return nullptr;
}

IqxBillSupport& TqxBillActionHandler::Support() const { return Framework().GetBillSupportInterface(); }

// Null when there is no window or when the window does not offer the interface. Both happen in
// normal use, so the callers test the result.
IqxBillForm* TqxBillActionHandler::GetFormIntf() const { return dynamic_cast<IqxBillForm*>(form_.data()); }

TqxBillGrid* TqxBillActionHandler::GetActivedGridView() const {
    IqxBillForm* f = GetFormIntf();
    return f ? f->GetActivedGridView() : nullptr;
}

QObject* TqxBillActionHandler::FindFormAction(const std::string& AName) const {
    IqxBillForm* f = GetFormIntf();
    return f ? f->GetFormComponent(AName) : nullptr;
}

int64_t TqxBillActionHandler::GetNewBillID() {
    // Ids come from the reserved block while it lasts and then one at a time from the framework,
    // so a block that was too small does no harm.
    if (reservedId_ < reservedEnd_) return reservedId_++;
    return Framework().GetId();
}

void TqxBillActionHandler::ReserveLineIds(int32_t ACount) {
    // Emptied before the new block is asked for: if that request throws, GetNewBillID falls back
    // to single ids instead of using up the old block. With ACount 3 and a first id of 500 the
    // next calls give 500, 501 and 502, after which reservedId_ equals reservedEnd_. Unused ids of
    // an earlier block are dropped.
    reservedId_ = reservedEnd_ = 0;
    if (ACount <= 0) return;
    reservedId_ = FirstIdOfBlock(ACount);
    reservedEnd_ = reservedId_ + ACount;
}

int64_t TqxBillActionHandler::UserId() const { return LoginInfo().UserId; }

bool TqxBillActionHandler::CanModifyOthers() const { return UserPermit().GetModifyOtherBill(); }

void TqxBillActionHandler::SetBillStatus(TqxBillStatus AStatus) {
    // The form is told only of a real change. Callers that need a refresh under an unchanged
    // status call BillStatusChanged themselves, as SetDataSetStatus does.
    if (AStatus == status_) return;
    status_ = AStatus;
    if (IqxBillForm* f = GetFormIntf()) f->BillStatusChanged();
}

int64_t TqxBillActionHandler::GetSourceStorehouseId() const {
    data::DataTable* t = GetBillDataSet();
    // -1 means that no bill is open, 0 that the open bill names no storehouse. The destination
    // below follows the same rule.
    if (!t || !t->Active() || t->IsEmpty()) return -1;
    return t->Value("SRCSTOREHOUSE_ID").AsInt64Def(0);
}

int64_t TqxBillActionHandler::GetDestStorehouseId() const {
    data::DataTable* t = GetBillDataSet();
    if (!t || !t->Active() || t->IsEmpty()) return -1;
    return t->Value("DESTSTOREHOUSE_ID").AsInt64Def(0);
}

TDateTime TqxBillActionHandler::GetStockCheckDate() const {
    data::DataTable* t = GetBillDataSet();
    // A bill of a type that counts stock is checked as of its HopeDate; for other types, or
    // without that date, the empty date is returned.
    if (config_->Traits().countsStock && t && t->Active() && !t->IsNull("HopeDate"))
        return t->Value("HopeDate").AsDateTime();
    return EmptyDate();
}

void TqxBillActionHandler::AddDetail() { GetDetailDataSet()->Append(); }

TqxBillDataSetArray TqxBillActionHandler::GetBillDataSets() {
    // Entries may be null, so SaveBill and AfterSaved test each one.
    return {GetBillDataSet(), GetDetailDataSet(), dataObject_->GetBillExtraDataSet(),
            dataObject_->GetPaymentDataSet(), dataObject_->GetSequenceDetailDataSet()};
}

TqxBillDataSetArray TqxBillActionHandler::GetBillDataSetsNotNil() {
    // Only the sequence and payment tables are left out when null. The first three go in untested,
    // so loops over the result still check each entry.
    TqxBillDataSetArray r = {GetBillDataSet(), GetDetailDataSet(), dataObject_->GetBillExtraDataSet()};
    if (auto* s = dataObject_->GetSequenceDetailDataSet()) r.push_back(s);
    if (auto* p = dataObject_->GetPaymentDataSet()) r.push_back(p);
    return r;
}

bool TqxBillActionHandler::ValidatorCheckToSave() {
    // A handler without a validator lets everything pass, here and in ValidatorCheckBill.
    auto* v = QueryInterface<IqxBillValidator>();
    return !v || v->CheckToSave();
}

bool TqxBillActionHandler::ValidatorCheckBill() {
    auto* v = QueryInterface<IqxBillValidator>();
    return !v || v->CheckBill();
}

// ---- window

bool TqxBillActionHandler::Execute() {
    BeginWait();
    bool result = false;
    // The second part ends the wait state even when opening the window or beginning the bill
    // throws. The result is the base class's; a NewBill that was refused does not change it.
    Finally(
        [&] {
            result = TqxFormAction::Execute();
            if (autoNew_) NewBill();
        },
        [] { EndWait(); });
    return result;
}

QWidget* TqxBillActionHandler::CreateActionForm() {
    // The window has to exist first: the column controller and the retail price test below both
    // reach it through GetFormIntf.
    QWidget* w = TqxFormAction::CreateActionForm();
    BeforeCreateGridColumnController();
    CreateGridColumnController();
    // Retail prices count only for a goods bill whose form shows at least one of the two columns,
    // so this can be decided only once the window is there.
    if (IqxBillForm* f = GetFormIntf())
        config_->HasRetailPrice = config_->IsGoodsBill && (f->IsFieldVisible("RETAILPRICE") || f->IsFieldVisible("RETAILSUM"));
    attachments_ = std::make_unique<TqxAttachmentController>(this);
    return w;
}

void TqxBillActionHandler::CreateGridColumnController() {
    IqxBillForm* f = GetFormIntf();
    // One controller for each handler: a second call keeps the existing one, and with it the
    // layout it carries.
    if (!config_->UseColumnController || !f || !f->GetDetailView() || columns_) return;
    // The bill window passes the widths and the order the user drags on.
    columns_ = std::make_unique<TqxGridColumnController>(f->GetDetailView(), GetActionName(), std::string(), false);
}

void TqxBillActionHandler::DoGridCustomize() {
    if (!columns_) return;
    TfmGridCustomize dialog(*columns_, GetActionForm());
    RunModal(dialog);
}

// The base class is asked first; when it refuses, the user is not asked about unsaved changes.
bool TqxBillActionHandler::CanExit() { return TqxFormAction::CanExit() && ValidatorCheckToSave(); }

bool TqxBillActionHandler::Modified() { return dataObject_ && dataObject_->GetModified(); }

// ---- status

void TqxBillActionHandler::SetDataSetStatus() {
    // Any status but bsNormal locks the bill, and so does another maker unless the user may modify
    // others' bills. A bill without a maker is not locked for that reason.
    bool locked = status_ != bsNormal;
    data::DataTable* bill = GetBillDataSet();
    if (!CanModifyOthers() && bill && bill->Active() && !bill->IsEmpty() && !bill->IsNull("BillMaker_Id") &&
        bill->Value("BillMaker_Id").AsInt64Def(0) != UserId())
        locked = true;
    // filling_ tells which right applies: a bill never saved needs ptNew, one the server holds
    // needs ptEdit. A user with only ptNew can therefore fill in a new bill but not change it once
    // it has been opened again.
    const bool readOnly = locked || (filling_ ? !HasPermit(ptNew) : !HasPermit(ptEdit));
    for (data::DataTable* t : GetBillDataSetsNotNil())
        if (t) t->SetReadOnly(readOnly);
    if (IqxBillForm* f = GetFormIntf()) f->BillStatusChanged();
}

void TqxBillActionHandler::DoBeforeFillBillData() {
    if (IqxBillForm* f = GetFormIntf()) f->BeforeFillBillData();
}

void TqxBillActionHandler::DoAfterFillBillData() {
    if (IqxBillForm* f = GetFormIntf()) f->AfterFillBillData();
}

void TqxBillActionHandler::FillTables(const std::string& operation,
                                      const std::function<void(remoting::NamedRequest&)>& params) {
    data::RemoteDataAdapter* adapter = dataObject_->GetDataAdapter();
    if (!adapter) throw Exception("单据数据适配器没有指定！");
    // The operation is set before the parameters, as params() writes into the request the adapter
    // holds for that call. Callers run SetDataSetStatus after the fill, because the tables are
    // left writable here.
    adapter->SetGetDataCall(operation);
    params(adapter->GetDataCall());
    DoBeforeFillBillData();
    // Another bill, or this one as the server holds it: a save whose answer was lost is no longer this window's.
    unsureSave_.reset();
    TqxBillDataSetArray tables = GetBillDataSetsNotNil();
    // Rows come from the server: the read-only state is set again afterwards.
    for (data::DataTable* t : tables)
        if (t) t->SetReadOnly(false);
    adapter->Fill(tables);
}

// ---- new and open

bool TqxBillActionHandler::NewBill() {
    // Asked before anything is touched, so a refusal leaves the present bill as it was.
    if (!ValidatorCheckToSave()) return false;
    if (IqxBillForm* f = GetFormIntf()) f->BeforeNewBill();
    data::DataTable* bill = GetBillDataSet();
    data::DataTable* detail = GetDetailDataSet();
    bill->DisableControls();
    detail->DisableControls();
    // loading_ ends with this method, but filling_ stays true until the bill is saved or another
    // is opened. CheckSaved and SetDataSetStatus rely on that to tell a new bill from a stored
    // one.
    loading_ = filling_ = true;
    const bool mayNew = HasPermit(ptNew);
    Finally(
        [&] {
            try {
                for (data::DataTable* t : {bill, detail, dataObject_->GetBillExtraDataSet()})
                    if (t) {
                        // A pending edit is cancelled before closing, as its values belong to the
                        // bill being left.
                        if (t->InEdit()) t->Cancel();
                        t->Close();
                    }
                SetBillStatus(bsNormal);
                SetDataSetStatus();
                // The server refuses a new bill to a user without the right: he gets a read-only empty one.
                if (!mayNew) return;
                FillTables("NewBill", [this](remoting::NamedRequest& r) {
                    r.SetParam("ABillTypeCode", Variant(GetProperties() ? GetProperties()->BillTypeCode : ""));
                });
                TqxBillInfo info;
                // The new bill's id, code and type come back in the same answer as the tables, so
                // they can be read only after FillTables.
                remoting::ReadRecord(dataObject_->GetDataAdapter()->GetDataCall().Param("ABillInfo"), info);
                // FillTables has made the tables writable; the rights are applied again before the
                // test below decides whether a header row may be added.
                SetDataSetStatus();
                if (!bill->ReadOnly()) {
                    // One reading of the clock serves the creation, version and bill date fields,
                    // so the three agree.
                    const TDateTime now = ClientNow();
                    bill->Append();
                    // The list alternates field names and values; a new default must be added as a
                    // pair.
                    TqxBillDataObject::SetDataSetValuesBatch(
                        bill, {Variant("id_"), Variant(info.BillId), Variant("cd_"), Variant(now), Variant("md_"),
                               Variant(now), Variant("billdate"), Variant(now), Variant("BillMaker_Id"),
                               Variant(UserId()), Variant("billType_Id"), Variant(int64_t(info.BillTypeId)),
                               Variant("billstatus"), Variant(int32_t(0)), Variant("discrate"), Variant(100.0),
                               Variant("giveupmoney"), Variant(int32_t(0)), Variant("curmoney"), Variant(int32_t(0)),
                               Variant("MaterialFlowMoney"), Variant(int32_t(0)), Variant("Handlefee"),
                               Variant(int32_t(0)), Variant("movemode"), Variant(int32_t(0)), Variant("refcompleted"),
                               Variant(int32_t(0)), Variant("forcestoped"), Variant(int32_t(0)), Variant("srcshop_id"),
                               Variant(ClientConfig().ShopId)});
                    bill->Post();
                    // The header stays in edit, ready for the user's input.
                    // SynchronizationMasterDetail posts it before a save.
                    bill->Edit();
                }
                BillId = info.BillId;
                BillCode = info.BillCode;
                // Kept so that SaveBill can see whether the user has moved the bill to another
                // day.
                BillDate = bill->Active() && !bill->IsEmpty() ? bill->Value("billdate").AsDateTime() : TDateTime();
                if (auto* g = QueryInterface<IqxBillGoods>()) g->Clear();
            } catch (const EAbort&) {
                // A silent abort keeps its type. Wrapped by the handler below, it would turn into
                // an ordinary error with a message.
                throw;
            } catch (const std::exception& e) {
                throw Exception(std::string("创建新单据失败! ") + TqxClientUtils::GetErrorMessage(e.what()));
            }
        },
        [&] {
            // Runs after a failure and after the early return too. Each DisableControls needs its
            // EnableControls, or the grids would stay frozen.
            bill->EnableControls();
            detail->EnableControls();
            DoAfterFillBillData();
            loading_ = false;
        });
    if (IqxBillForm* f = GetFormIntf()) {
        f->BillStatusChanged();
        f->AfterNewBill();
    }
    rememberedSrcStore_ = rememberedDestStore_ = -1;
    const std::string code = GetProperties() ? GetProperties()->BillTypeCode : "";
    const bool repair = BuiltForRepairTask(code);
    // The status set below is not enough by itself: it changes after the last SetDataSetStatus, so
    // the tables are locked here directly.
    const bool readOnly = bill->ReadOnly() || !mayNew || repair;
    bill->SetReadOnly(readOnly);
    detail->SetReadOnly(readOnly);
    // Comes after AfterNewBill, and SetBillStatus tells the form once more, so the window ends up
    // showing that no new bill can be made.
    if (!mayNew || repair) SetBillStatus(bsCanNotNew);
    RefreshAttachment();
    // A new bill has not been printed.
    if (IqxBillForm* f = GetFormIntf())
        if (auto* label = qobject_cast<QLabel*>(f->GetFormControl("lcBillPrintCount"))) label->setText("0");
    return true;
}

void TqxBillActionHandler::OpenBill(int64_t ABillId, bool ACheckToSave) {
    // Callers that have already asked about unsaved changes pass false, so that the user is not
    // asked twice.
    if (ACheckToSave && !ValidatorCheckToSave()) return;
    // An event raised while a bill is loading may ask for another one; it is ignored, as both
    // loads would fill the same tables.
    if (loading_) return;
    loading_ = true;
    data::DataTable* bill = GetBillDataSet();
    data::DataTable* detail = GetDetailDataSet();
    if (detail->InEdit()) detail->Cancel();
    detail->Close();
    bill->DisableControls();
    detail->DisableControls();
    Finally(
        [&] {
            try {
                if (bill->InEdit()) bill->Cancel();
                FillTables("GetBillData", [ABillId](remoting::NamedRequest& r) { r.SetParam("ABillId", Variant(ABillId)); });
                if (bill->IsEmpty()) throw Exception("您指定的单据不存在，可能已被删除！");
                // The id and code change only when the rows have arrived; a bill that is not found
                // leaves the former id in place.
                BillId = ABillId;
                BillCode = bill->Value("Code_").AsStringDef("");
                // Must precede SetDataSetStatus: with filling_ still true from an earlier new
                // bill, ptNew would decide instead of ptEdit.
                filling_ = false;
                // A missing status reads as 0.
                SetBillStatus(static_cast<TqxBillStatus>(bill->Value("BillStatus").AsInt64Def(0)));
                SetDataSetStatus();
                const bool readOnly = bill->ReadOnly() || !HasPermit(ptEdit);
                bill->SetReadOnly(readOnly);
                detail->SetReadOnly(readOnly);
                BillDate = bill->IsNull("BillDate") ? TDateTime() : bill->Value("BillDate").AsDateTime();
            } catch (const EAbort&) {
                throw;
            } catch (const std::exception& e) {
                throw Exception(std::string("打开单据失败! ") + TqxClientUtils::GetErrorMessage(e.what()));
            }
        },
        [&] {
            bill->EnableControls();
            detail->EnableControls();
            DoAfterFillBillData();
            loading_ = false;
        });
    // Left until the controls are enabled and loading_ is off. It is reached only when the bill
    // opened, as an error leaves through Finally.
    if (config_->IsGoodsBill) FillDetailGoodsInfo(true);
    filling_ = false;
    if (IqxBillForm* f = GetFormIntf()) f->BillStatusChanged();
    RefreshAttachment();
    RefreshPrintCount();
    rememberedSrcStore_ = rememberedDestStore_ = -1;
}

void TqxBillActionHandler::AttachFile() {
    if (attachments_) attachments_->AttachFile();
}

void TqxBillActionHandler::RefreshAttachment() {
    if (attachments_) attachments_->RefreshFiles();
}

bool TqxBillActionHandler::NextBill() {
    // Unsaved changes are settled before the server is asked, because OpenBill below is told not
    // to ask again. PrevBill keeps the same order.
    if (!ValidatorCheckToSave()) return false;
    const int64_t id = Support().NextBillId(BillId, GetProperties() ? GetProperties()->BillTypeCode : "");
    if (id == -1) {
        TqxClientUtils::ShowTip("没有下一张单据！");
        return false;
    }
    OpenBill(id, false);
    return true;
}

bool TqxBillActionHandler::PrevBill() {
    if (!ValidatorCheckToSave()) return false;
    const int64_t id = Support().PrevBillId(BillId, GetProperties() ? GetProperties()->BillTypeCode : "");
    if (id == -1) {
        TqxClientUtils::ShowTip("没有上一张单据！");
        return false;
    }
    OpenBill(id, false);
    return true;
}

// ---- save

void TqxBillActionHandler::SynchronizationMasterDetail() {
    data::DataTable* bill = GetBillDataSet();
    data::DataTable* detail = GetDetailDataSet();
    // The header is posted first so that the lines take over the values the user typed last.
    if (bill->InEdit()) bill->Post();
    if (!detail->Active() || detail->IsEmpty()) return;
    const int64_t mark = detail->Bookmark();
    detail->DisableControls();
    Finally(
        [&] {
            const Variant src = bill->Value("SrcStorehouse_Id"), dest = bill->Value("DestStorehouse_Id"),
                          type = bill->Value("BillType_Id");
            for (detail->First(); !detail->Eof(); detail->Next()) {
                // With several storehouses, a line that has its own destination is left wholly as
                // it is, its source and bill type included.
                if (config_->MultiStorehouse && !detail->IsNull("DestStorehouse_Id")) continue;
                std::vector<std::pair<const char*, Variant>> sets;
                // Only a storehouse the header really names is handed down. With source 5 and no
                // destination, a line from 3 to 8 becomes 5 to 8 instead of losing its 8.
                if (src.AsInt64Def(0) > 0) sets.emplace_back("SrcStorehouse_Id", src);
                if (dest.AsInt64Def(0) > 0) sets.emplace_back("DestStorehouse_Id", dest);
                sets.emplace_back("BillType_Id", type);
                bool differs = false;
                for (auto& [f, v] : sets)
                    if (!(detail->Value(f) == v)) differs = true;
                // Unchanged lines stay out of the changes.
                if (!differs) continue;
                detail->Edit();
                for (auto& [f, v] : sets) detail->SetValue(f, v);
                detail->Post();
            }
        },
        [&] {
            // The loop moves the current row; the user's line is restored while the controls are
            // still disabled, so the grid does not jump.
            detail->GotoBookmark(mark);
            detail->EnableControls();
        });
}

void TqxBillActionHandler::BeforeSave() {
    // The form's own hook comes second and so sees lines that already match the header.
    SynchronizationMasterDetail();
    if (IqxBillForm* f = GetFormIntf()) f->BeforeSave();
}

namespace {

// The header's MD_ set as it is: no post stamps it with the time of the post.
void SetVersion(data::DataTable& bill, TDateTime version) {
    // The event is taken away for this one post and put back by the second part, along with the
    // read-only state, even when the post throws.
    auto stamp = std::move(bill.BeforePost);
    const bool ro = bill.ReadOnly();
    bill.SetReadOnly(false);
    Finally(
        [&] {
            if (!bill.InEdit()) bill.Edit();
            bill.SetValue("MD_", Variant(version));
            bill.Post();
        },
        [&] {
            bill.SetReadOnly(ro);
            bill.BeforePost = std::move(stamp);
        });
}

}  // namespace

std::optional<TDateTime> TqxBillActionHandler::StampVersion() {
    data::DataTable* bill = GetBillDataSet();
    // A header without this field is saved without a version, and AfterSaved then has nothing to
    // compare.
    if (bill->FindField("MD_") < 0) return std::nullopt;
    // To the millisecond, and later than the version loaded: the server refuses
    // the save when the bill it holds is no longer the one loaded (the header's
    // old MD_ goes with every save) and keeps this one as the bill's version.
    constexpr double kPerDay = 86400000.0;
    const Variant loaded = bill->Value("MD_");
    double ms = std::round(ClientNow().value * kPerDay);
    // The added millisecond keeps versions rising when this computer's clock is behind: with 1000
    // loaded and a clock at 990 the new version is 1001, with a clock at 1500 it is 1500. Both
    // sides are rounded first, since a day fraction held as a double seldom hits a whole
    // millisecond.
    if (!loaded.IsEmptyOrNull()) ms = std::max(ms, std::round(loaded.AsDateTime().value * kPerDay) + 1);
    const TDateTime version(ms / kPerDay);
    SetVersion(*bill, version);
    return version;
}

void TqxBillActionHandler::SaveBill() {
    Framework().CheckConnection();
    TqxBillDataSetArray tables = GetBillDataSets();
    data::DataTable* bill = GetBillDataSet();
    data::DataTable* detail = GetDetailDataSet();
    if (!bill->Active() || bill->IsEmpty()) throw Exception("没有可保存的单据！");
    // A new code is wanted when the bill has none or when its day changed since it was begun,
    // opened or last saved. The dates are compared as text without the time: moving from 1 to 2
    // March asks for a code, moving from 9:00 to 10:00 does not.
    const bool fillCode = config_->GetNewBillCodeAfterSave() &&
                          (bill->Value("CODE_").AsStringDef("").empty() ||
                           DateText(bill->Value("Billdate").AsDateTime()) != DateText(BillDate));
    // The current line is remembered by id, as the checks may move through the lines and a row
    // position would not be reliable.
    const Variant line = detail->Active() && !detail->IsEmpty() ? detail->Value("id_") : Variant();
    // A line still being typed is posted so that the checks and the deltas include it.
    if (detail->InEdit()) detail->Post();
    bool valid = false;
    try {
        detail->DisableControls();
        Finally(
            [&] {
                // After a refusal the lines' goods details are filled in again; otherwise the user
                // is put back on the remembered line.
                valid = ValidatorCheckBill();
                if (!valid)
                    FillDetailGoodsInfo(false);
                else if (!line.IsEmptyOrNull())
                    detail->Locate("Id_", line);
            },
            [&] { detail->EnableControls(); });
        // Runs only for a valid bill, but inside the try, so that a server failure in the form's
        // hook is reported as a failed save too.
        if (valid) BeforeSave();
    } catch (const remoting::ERemotingError& e) {
        // The checks ask the server too: a server away fails the save in its words.
        TqxClientUtils::ShowTip(std::string("保存单据失败!") + TqxClientUtils::GetErrorMessage(e.what()));
        Abort();
    }
    if (!valid) Abort();
    if (unsureSave_) {
        // The earlier save is settled before new deltas are written; if it had been booked, its
        // rows would otherwise be sent a second time within them.
        if (!SettleUnsureSave()) Abort();
        // Booked as it went, nothing changed since: that was the save.
        if (std::none_of(tables.begin(), tables.end(), [](data::DataTable* t) { return t && t->HasDelta(); })) {
            // No code and no version are passed: SettleUnsureSave has already written the code,
            // and the rows as sent carry their version.
            AfterSaved(BillCode, false, std::nullopt);
            return;
        }
    }
    // Stamping changes the header, so it has to follow the HasDelta test above, which would
    // otherwise never find the bill unchanged.
    const std::optional<TDateTime> version = StampVersion();
    // Written after the stamp, so that the new MD_ travels with the rows.
    const Bytes deltas = data::RemoteDataAdapter::WriteDeltas(tables);
    std::string code;
    try {
        code = Support().SaveBillData(BillId, deltas, fillCode);
    } catch (const EAbort&) {
        throw;
    } catch (const std::exception& e) {
        if (dynamic_cast<const remoting::EOutcomeUnknown*>(&e)) {
            // It went out and no answer came: kept, to go again as it went.
            UnsureSave unsure{deltas, fillCode, version, {}};
            // The marks record each table's rows as they were sent, so that edits made from now on
            // can later be told from what the server may have booked.
            for (data::DataTable* t : tables)
                if (t) unsure.marks.emplace_back(t, t->MarkRows());
            unsureSave_ = std::move(unsure);
        }
        const std::string message = TqxClientUtils::GetErrorMessage(e.what());
        TqxClientUtils::ShowTip(std::string("保存单据失败!") + message);
        // Posted or red-worded meanwhile, the bill takes no save again: it is shown as it now stands.
        if (BillId > 0 && message.find("不能再进行保存操作") != std::string::npos) OpenBill(BillId, false);
        // The user has seen the reason, so callers get a silent abort and know that nothing was
        // confirmed.
        Abort();
    }
    AfterSaved(code, fillCode, version);
}

bool TqxBillActionHandler::SettleUnsureSave() {
    // Taken out at once and put back only where the outcome remains open. A refusal thus drops it,
    // and the next save sends fresh deltas.
    UnsureSave unsure = std::move(*unsureSave_);
    unsureSave_.reset();
    std::string code;
    try {
        // The very same bytes and the same wish for a code go out again, not what the tables hold
        // now.
        code = Support().SaveBillData(BillId, unsure.deltas, unsure.fillCode);
    } catch (const EAbort&) {
        // An abort says nothing about the outcome, so the save is kept for another try.
        unsureSave_ = std::move(unsure);
        throw;
    } catch (const std::exception& e) {
        // Still not known: kept for the next save. Refused: the server has not booked it.
        if (dynamic_cast<const remoting::EOutcomeUnknown*>(&e)) unsureSave_ = std::move(unsure);
        TqxClientUtils::ShowTip(std::string("保存单据失败!") + TqxClientUtils::GetErrorMessage(e.what()));
        return false;
    }
    // Booked: the rows as they went are the rows the server holds (its code too);
    // what changed since is still to save.
    data::DataTable* bill = GetBillDataSet();
    // The code was given by the server, so it goes into the header even when the bill is
    // read-only.
    if (unsure.fillCode) {
        const bool ro = bill->ReadOnly();
        bill->SetReadOnly(false);
        bill->Edit();
        bill->SetValue("Code_", Variant(code));
        bill->Post();
        bill->SetReadOnly(ro);
        // The code is put into the marked rows as well. If it were only in the table, the header
        // would differ from its mark and the code would count as an edit made after the save.
        const int field = bill->FieldIndex("Code_");
        for (auto& [table, mark] : unsure.marks)
            if (table == bill)
                for (auto& [id, values] : mark.rows) values[static_cast<size_t>(field)] = Variant(code);
    }
    // Rows up to their mark are taken as booked and only later edits stay in the delta, which
    // SaveBill then tests with HasDelta.
    for (auto& [table, mark] : unsure.marks) table->AcceptUpTo(mark);
    BillCode = bill->Value("Code_").AsStringDef("");
    return true;
}

void TqxBillActionHandler::AfterSaved(const std::string& ACode, bool AFillCode, const std::optional<TDateTime>& AVersion) {
    TqxBillDataSetArray tables = GetBillDataSets();
    data::DataTable* bill = GetBillDataSet();
    if (AFillCode) {
        BillCode = ACode;
        const bool ro = bill->ReadOnly();
        // Read-only is lifted for this one field and then set back to what it was, so the user's
        // rights do not change.
        bill->SetReadOnly(false);
        bill->Edit();
        bill->SetValue("Code_", Variant(ACode));
        bill->Post();
        bill->SetReadOnly(ro);
    } else {
        // Without a new code the bill keeps the one it has.
        BillCode = bill->Value("Code_").AsStringDef("");
    }
    // The saved date becomes the one the next save compares with, so the same change of day does
    // not ask for a code twice.
    BillDate = bill->Value("BillDate").AsDateTime();
    // The window holds the version the server holds now.
    if (AVersion && !(bill->Value("MD_") == Variant(*AVersion))) SetVersion(*bill, *AVersion);
    // Comes after the code and version have been written: both are already on the server, and left
    // in the delta they would go out again as changes.
    for (data::DataTable* t : tables)
        if (t) t->ClearDelta();
    unsureSave_.reset();
    // From here the bill counts as stored: CheckSaved lets it be posted, and ptEdit decides who
    // may change it.
    filling_ = false;
    if (IqxBillForm* f = GetFormIntf()) {
        f->AfterSave();
        f->BillStatusChanged();
    }
}

// ---- post, red word, discard

void TqxBillActionHandler::CheckSaved() {
    // A new bill the server has never had: there is nothing there to post.
    if (!filling_) return;
    TqxClientUtils::ShowTip("单据尚未保存，请先保存单据!");
    Abort();
}

void TqxBillActionHandler::PostBill() {
    // The poster carries posting; a handler without one does nothing.
    if (!poster_) return;
    // Aborts for a bill that was never saved, so the poster is not started for an id the server
    // does not know.
    CheckSaved();
    poster_->Execute();
}

void TqxBillActionHandler::RedWordBill() {
    data::DataTable* bill = GetBillDataSet();
    const TDateTime begin = ClientConfig().PeromidBeginDate;
    // A bill from before the current period is refused here, before the server is asked anything.
    if (bill->Value("BillDate").AsDateTime() < begin) {
        TqxClientUtils::ShowTip("制单日期不能小于本期开始日期 '" + DateText(begin) + "', 无法红冲此单!");
        Abort();
    }
    if (status_ != bsAudited) throw Exception("Assertion failed: 只有已审核的单据才能红冲");
    QObject* actNew = FindFormAction("actNewBill");
    IqxBillSupport& support = Support();
    if (support.IsPostingBill()) {
        TqxClientUtils::ShowTip("服务器正在进行审核操作，请稍后再试！");
        return;
    }
    TqxBillPostInfo info;
    info.BillId = BillId;
    info.UserId = UserId();
    info.ShopId = bill->Value("SRCSHOP_ID").AsInt64Def(2);
    info.NewBillNumberAfterPost = config_->GetNewBillCodeAfterPost();
    info.IsRedWord = true;
    // Some bill types are red-worded under their own id; the others need a fresh id for the bill
    // that cancels them.
    info.RedWordBillId = config_->Traits().redWordInPlace
                             ? BillId
                             : Framework().GetId();
    // The first attempt respects the credit limits; repost below sets this to true.
    info.IgnorOverCredit = false;
    info.BillTypeId = bill->Value("BillType_ID").AsInt64Def(0);
    const std::string typeCode = GetProperties() ? GetProperties()->BillTypeCode : config_->BillTypeCode;
    // Shared by the normal path and repost. Errors other than aborts are shown here and go no
    // further, since the outer handler would report a red-wording that succeeded as failed.
    auto afterPost = [&] {
        // The server has red-worded the bill: what fails from here on is said as what it is.
        const bool next = config_->NewBillFollowsPost() && actNew;
        try {
            if (next) {
                if (auto* a = qobject_cast<QAction*>(actNew))
                    a->trigger();
                else
                    NewBill();
            } else {
                OpenBill(BillId, true);
            }
        } catch (const EAbort&) {
            throw;
        } catch (const std::exception& e) {
            TqxClientUtils::ShowTip(PostedButFailedText("单据已红冲", next ? "新建下一张单据" : "重新打开单据", e.what()));
        }
    };
    try {
        // The server checks the bill before posting and hands back an error record or nothing. For
        // lacking stock, Param1 is the id of the line concerned, which leads to the goods name;
        // goods missing from the list are shown by their id.
        if (auto e = support.PreparePostBill(BillId, true, typeCode, ClientConfig().CanNegtiveStock, false, false,
                                             true)) {
            if (text::SameText(e->ErrorText, "NegativeStock")) {
                data::DataTable* detail = GetDetailDataSet();
                std::string name;
                if (detail->Locate("ID_", e->Param1)) {
                    const int64_t goods = detail->Value("GOODS_ID").AsInt64Def(0);
                    TqxGoodsBaseInfo* g = nullptr;
                    if (auto* list = QueryInterface<IqxBillGoods>()) g = list->FindGoods(goods);
                    name = g ? g->name : std::to_string(goods);
                }
                TqxClientUtils::ShowTip("“" + name + "”库存数量不够，请在库存足够时红冲此单！");
                // The handler below catches this too and, as it is a silent abort, shows nothing
                // more.
                Abort();
            }
            throw Exception(e->ErrorText);
        }
        // A second inquiry, made only when the client wants warnings: the stock may go negative,
        // but the user can decline, and then nothing has been posted.
        if (ClientConfig().TipWhenNegativeStock) {
            auto e = support.PreparePostBill(BillId, true, typeCode, ClientConfig().CanNegtiveStock, true, true, false);
            if (e && e->ErrorText == "TipNegativeStock" &&
                !support.HintForNegativeStock(BillId, QueryInterface<IqxBillGoods>(), true))
                return;
        }
        support.PostBill(info);
        afterPost();
    } catch (const std::exception& e) {
        // The server's refusals are told apart by marker words within the message, so the raw text
        // is tested and GetErrorMessage is applied only for display.
        const std::string msg = e.what();
        auto repost = [&] {
            // The same info goes out again, with the same red-word id, and only the credit check
            // is switched off. The bill is prepared anew before it is posted.
            info.IgnorOverCredit = true;
            support.PreparePostBill(BillId, true, config_->BillTypeCode, true, false, false, true);
            support.PostBill(info);
            afterPost();
        };
        if (Contains(msg, "OVERPAY")) {
            if (TqxClientUtils::ChoiceYesNo("此往来单位将会超出应付信用额度，是否继续？", "确认")) repost();
        } else if (Contains(msg, "OVERRECIEVE")) {
            repost();
        } else if (Contains(msg, "BILL_REFED")) {
            TqxClientUtils::ShowTip("反审核失败: 单据已被其它单据引用!");
        } else if (!IsSilentAbort(e)) {
            TqxClientUtils::ShowTip("红冲单据失败：" + TqxClientUtils::GetErrorMessage(msg));
        }
    }
}

void TqxBillActionHandler::DiscardBill() {
    // Asked first, as the server removes the attachments together with the bill; any answer but
    // yes leaves everything as it was.
    if (attachments_ && attachments_->HasAttachment() &&
        !TqxClientUtils::AskWithCancel("此单存在附件，作废此单将会删除附件，是否继续？"))
        return;
    data::DataTable* bill = GetBillDataSet();
    data::DataTable* detail = GetDetailDataSet();
    data::DataTable* payment = dataObject_->GetPaymentDataSet();
    data::DataTable* extra = dataObject_->GetBillExtraDataSet();
    loading_ = true;
    // The tables stay as they are until the server has discarded the bill: a
    // refusal leaves the bill with every unsaved edit.
    Finally(
        [&] {
            data::DataStreamWriter w;
            // The deltas are built from copies, so the tables still hold their rows and edits if
            // the call below fails. The lines are written before their header; payment and extra
            // rows follow only when those tables are open.
            w.WriteDelta(DeleteDeltaOf(*detail));
            w.WriteDelta(DeleteDeltaOf(*bill));
            if (payment && payment->Active()) w.WriteDelta(DeleteDeltaOf(*payment));
            if (extra && extra->Active()) w.WriteDelta(DeleteDeltaOf(*extra));
            try {
                Support().SaveDiscardedBillData(BillId, w.Finish());
            } catch (const EAbort&) {
                throw;
            } catch (const std::exception& e) {
                throw Exception(std::string("作废单据失败! ") + TqxClientUtils::GetErrorMessage(e.what()));
            }
            // The server has discarded the bill, so pending edits and changes are dropped before
            // closing and nothing of it can be sent again.
            for (data::DataTable* t : {detail, bill, payment, extra})
                if (t) {
                    if (t->InEdit()) t->Cancel();
                    t->ClearDelta();
                    t->Close();
                }
            SetBillStatus(bsDiscarded);
        },
        [&] { loading_ = false; });
}

void TqxBillActionHandler::CredenceView() {
    // Only an audited or red-worded bill has a credence to show.
    if (status_ != bsAudited && status_ != bsRedWord) throw Exception("Assertion failed: 单据尚未审核");
    Support().ShowCredenceView(BillId);
}

bool TqxBillActionHandler::DeleteCurrentRecord() {
    Framework().CheckConnection();
    data::DataTable* detail = GetDetailDataSet();
    data::DataTable* bill = GetBillDataSet();
    if (!HasPermit(ptEdit) || !detail->Active() || detail->IsEmpty()) return false;
    // A header without a maker reads as -1 and so counts as someone else's: the line can then be
    // deleted only by a user who may modify others' bills.
    if (bill->Value("billmaker_id").AsInt64Def(-1) != UserId() && !CanModifyOthers()) return false;
    // Declining aborts, whereas a missing right answers false.
    if (!TqxClientUtils::ChoiceYesNo("是否确定删除当前明细信息?", "确认")) Abort();
    // The line's serial numbers go with it.
    if (GetSequenceSupported()) {
        // Serial numbers are cleared only for a line with a real id, because they are found by it.
        const Variant line = detail->Value("Id_");
        if (!line.IsEmptyOrNull() && line.AsInt64Def(0) > 0) ClearSequenceCode(line);
    }
    // The line itself has not been removed: true tells the caller that it may now be deleted.
    return true;
}

}  // namespace qx
