// The administrator's period work (opening the books, month-ends and their
// reversal, year-end, reset, backup) and the business records kept by the
// system service: stock limits, goods lists for the price manager, commission
// plans and price protection.
#include <filesystem>

#include "qxDateTime.h"
#include "qxFbStatement.h"
#include "qxFormat.h"
#include "qxServerClasses.h"
#include "qxServerMessageBroker.h"
#include "qxServerUtils.h"
#include "qxSessionObjects.h"
#include "qxSystemService_Impl.h"
#include "qxText.h"

namespace fs = std::filesystem;

namespace qx {

namespace {

// The period methods check the caller and that no other client works on the account set, then run
// stored procedures in the transaction that Guarded hands them. A refusal found after the work,
// such as a procedure's message row or an unsound commission plan, is thrown from inside Guarded,
// so it must not be caught within the lambda. The reading methods put parameters or conditions on
// datasets and pass them to Stream. Plans and price protection are saved through ApplyNamedDeltas,
// the head before its details.
Variant Flag(bool b) { return Variant(static_cast<int32_t>(b ? 1 : 0)); }

// The plan check's answer in the commission-plan editor's words; empty: sound.
std::string PlanRefusal(fb::Transaction& tr, int64_t planId, int64_t goodsId, int64_t employeeId) {
    // The check runs in the caller's transaction, so SavePushMoneyPlan has it judge the rows just
    // written.
    data::Dataset check(SystemServiceSchema().Dataset("P_VALIDATEPUSHMONEYPLAN"));
    // An id of 0 or less means "not given" and goes as NULL: plan 12 with 0 and 0 asks about the
    // plan without naming a goods or an employee.
    auto id = [](int64_t v) { return v > 0 ? Variant(v) : Variant::Null(); };
    check.SetParam("APLANID", id(planId));
    check.SetParam("AGOODSID", id(goodsId));
    check.SetParam("AEMPLOYEEID", id(employeeId));
    auto rows = check.Open(tr);
    if (rows->RecordCount() == 0) return {};
    // Only the first row is reported; the user meets a further conflict at the next try.
    rows->First();
    const std::string name = rows->Value("OBJECTNAME").AsStringDef("");
    switch (rows->Value("FLAG").AsInt64Def(0)) {
        case 1: return "上下限区间不连续或出现交叉, 请检查!";
        case 2: return "商品“" + name + "”已使用了此方案，提成类别不能改为职员方式!";
        case 3: return "商品“" + name + "”已使用了此方案，且与此商品使用的其它方案的起止日期有重叠!";
        case 4: return "职员“" + name + "”已使用了此方案，提成类别不能改为商品方式!";
        case 5: return "职员“" + name + "”已使用了此方案，且与此职员使用的其它方案的起止日期有重叠!";
        // A flag without a case counts as sound, so a new refusal in the procedure needs its own
        // case here.
        default: return {};
    }
}

}  // namespace

// Opening the dataset runs its procedure; the first row with a text in the given column is thrown
// as the error. Rows with a blank or NULL text are passed over, so a procedure may answer rows
// although all is well.
void TqxSystemService::RunChecked(fb::Transaction& tr, data::Dataset& ds, const char* column) {
    auto rows = ds.Open(tr);
    for (int i = 0; i < rows->RecordCount(); ++i) {
        rows->MoveTo(i);
        const std::string message = text::Trim(rows->Value(column).AsStringDef(""));
        if (!message.empty()) throw Exception(message);
    }
}

// ---- period work ----

void TqxSystemService::OpenBusiness(int64_t AShopId, TDateTime AOpenBusinessDate) {
    RequireAdministrator();
    RequireAlone("系统检查到有其它客户端程序正在操作本账套，不能进行开账操作!");
    Guarded([&](fb::Transaction& tr) {
        data::Command c(SystemServiceSchema().Command("P_OPENBUSINESS"));
        c.SetParam("ASHOPID", Variant(AShopId));
        c.SetParam("AOPENBUSINESSDATE", Variant(AOpenBusinessDate));
        c.Execute(tr);
    });
    // The notices come after Guarded has returned, so clients that reload find the finished work,
    // and a failed opening sends none.
    MessageBroker().NotifyBaseInfoChangedByLogicalName(Sender(), "Partner");
    MessageBroker().NotifyBaseInfoChangedByLogicalName(Sender(), "MaterialFlowCompany");
}

void TqxSystemService::MonthBalance(const std::string& AName, TDateTime AEndDate, const std::string& ARemark,
                                    int64_t AShopId) {
    RequireAdministrator();
    RequireAlone("系统检查到有其它客户端程序正在操作本账套，不能进行月结操作!");
    // The limits count GBK bytes, in which a Chinese character takes two: a name of 50 such
    // characters gives 100 and passes, 51 give 102 and are refused. Both tests come before any
    // transaction work.
    if (text::GbkLength(AName) > 100) throw Exception("月结名称太长（最多100个字节）！");
    if (text::GbkLength(ARemark) > 4000) throw Exception("月结备注太长（最多4000个字节）！");
    Guarded([&](fb::Transaction& tr) {
        data::Command c(SystemServiceSchema().Command("P_MONTHBALANCE"));
        c.SetParam("AENDDATE", Variant(AEndDate));
        c.SetParam("ASHOPID", Variant(AShopId));
        c.SetParam("ANAME", Variant(AName));
        c.SetParam("AREMARK", Variant(ARemark));
        c.Execute(tr);
    });
}

// Both ids go to the procedure as they are. No message rows are read, unlike in ProfileReset, so a
// refusal reaches the caller only as an exception from Execute.
void TqxSystemService::UnMonthBalance(int64_t AHistoryId, int64_t AShopId) {
    RequireAdministrator();
    RequireAlone("系统检查到有其它客户端程序正在操作本账套，不能进行反月结操作");
    Guarded([&](fb::Transaction& tr) {
        data::Command c(SystemServiceSchema().Command("P_UNMONTHBALANCE"));
        c.SetParam("AHISTORYID", Variant(AHistoryId));
        c.SetParam("ASHOPID", Variant(AShopId));
        c.Execute(tr);
    });
}

void TqxSystemService::ProfileReset(int64_t AShopId, bool ARemainIni, bool AReaminDraft, bool ARemainOrderBill) {
    RequireAdministrator();
    RequireAlone("系统检查到有其它客户端程序正在操作本账套，不能进行重建操作！");
    Guarded([&](fb::Transaction& tr) {
        // Run as a dataset and not as a command, because the procedure reports a refusal in the
        // ERRORTEXT column of its rows.
        auto reset = NewDataSet("P_PROFILERESET");
        reset->SetParam("ASHOPID", Variant(AShopId));
        reset->SetParam("AREMAININI", Flag(ARemainIni));
        reset->SetParam("AREMAINDRAFT", Flag(AReaminDraft));
        reset->SetParam("AREMAINORDERBILL", Flag(ARemainOrderBill));
        RunChecked(tr, *reset, "ERRORTEXT");
        // The goods are checked in the same transaction, after the reset, so the check sees the
        // state the reset leaves. Its message leaves Guarded as an exception, just as a refusal of
        // the reset itself does.
        auto check = NewDataSet("P_CHECKGOODS_AFTERINI");
        RunChecked(tr, *check, "AMESSAGE");
    });
    MessageBroker().NotifyBaseInfoChangedByLogicalName(Sender(), "Partner");
    MessageBroker().NotifyBaseInfoChangedByLogicalName(Sender(), "MaterialFlowCompany");
}

void TqxSystemService::YearBalance(bool ARemainDraft, bool AREMAINORDERBILL, bool AREMAINPROMOTIONRULES,
                                   bool AREMAINPRICEBILL) {
    RequireAdministrator();
    RequireAlone("系统检查到有其它客户端程序正在操作本账套，不能进行重建操作！");
    // The shop is the session's own; the caller cannot name another, as it can in ProfileReset.
    const int64_t shop = SessionShop();
    {
        // One open bill is enough to refuse, hence FIRST 1. Asking before the backup saves making
        // one for a year-end that cannot go on. The braces end the statement before the long work
        // starts.
        fb::Statement st(GetConnection().Transaction(),
                         "SELECT FIRST 1 1 FROM BILL WHERE BILLTYPE_ID = 1670 AND BILLSTATUS = 0 AND SRCSHOP_ID = :SHOP");
        st.Set("SHOP", Variant(shop));
        st.Execute();
        if (st.Fetch()) throw Exception("系统检查到有未审核的零售单，不能进行年结存操作！");
    }
    // The books as they stand go to a backup first.
    try {
        // An empty answer means there is no such account set. The exception thrown for it is
        // caught just below, so it is logged and worded like any other backup failure.
        if (ServerObject().GetProfileManager().BackupProfile(ConnectionName(), false).empty())
            throw Exception("账套<" + ConnectionName() + ">不存在！");
    } catch (const std::exception& e) {
        // The log keeps the full text; the client gets it through HideServerPaths. Throwing here
        // also keeps the year-end from starting without a backup.
        LogIt(e.what());
        throw Exception(std::string("备份账套发生错误！") + HideServerPaths(e.what()));
    }
    Guarded([&](fb::Transaction& tr) {
        auto year = NewDataSet("P_YEARBALANCE");
        year->SetParam("ASHOPID", Variant(shop));
        year->SetParam("AREMAINDRAFT", Flag(ARemainDraft));
        year->SetParam("AREMAINORDERBILL", Flag(AREMAINORDERBILL));
        year->SetParam("AREMAINPROMOTIONRULES", Flag(AREMAINPROMOTIONRULES));
        year->SetParam("AREMAINPRICEBILL", Flag(AREMAINPRICEBILL));
        RunChecked(tr, *year, "ERRORTEXT");
        auto check = NewDataSet("P_CHECKGOODS_AFTERINI");
        RunChecked(tr, *check, "AMESSAGE");
    });
}

std::unique_ptr<remoting::Binary> TqxSystemService::GetMonthBalanceHistoryData(int64_t AShopId) {
    auto ds = NewDataSet("MONTHBALANCEHISTORY");
    ds->Where().Add("SHOPID", data::Condition::pcEqual, Variant(AShopId));
    // Stream gets bare pointers; the dataset stays owned here and lives until the call has
    // returned.
    return Stream({ds.get()});
}

std::unique_ptr<remoting::Binary> TqxSystemService::GetAccountHistoryData(const std::string& AAcountCode,
                                                                          int64_t AShopId) {
    auto ds = NewDataSet("ACCOUNTHISTORY");
    ds->SetParam("AACCOUNTCODE", Variant(AAcountCode));
    ds->SetParam("ASHOPID", Variant(AShopId));
    return Stream({ds.get()});
}

// Does not call RequireAlone as the period work does, so a backup can be made while other clients
// are working.
std::string TqxSystemService::BackUpProfile() {
    RequireAdministrator();
    try {
        std::string name = ConnectionName();
        // The name becomes part of a file name, so path separators and the colon are replaced:
        // "A/B:1" gives "A_B_1". The backup itself is still asked for under the unchanged name.
        for (char& c : name)
            if (c == '/' || c == '\\' || c == ':') c = '_';
        // The time keeps one backup from taking another's name, down to the second; "nn" is the
        // minutes, since "mm" stands for the month: "Main_2024-05-01_09-30-00.QBK".
        const std::string file = name + "_" + FormatDateTime("yyyy-mm-dd_hh-nn-ss", Now()) + ".QBK";
        const std::string folder = ServerProgramFolder() + "Data";
        fs::create_directories(folder);
        if (ServerObject().GetProfileManager().BackupProfile(ConnectionName(), false, folder + "/" + file).empty())
            throw Exception("账套<" + ConnectionName() + ">不存在！");
        LogIt("账套<" + ConnectionName() + ">已备份到：" + folder + "/" + file);
        return "成功备份账套文件“" + file + "”于服务器目录“" + folder + "”";
    } catch (const std::exception& e) {
        LogIt(e.what());
        throw Exception(std::string("备份账套发生错误！") + HideServerPaths(e.what()));
    }
}

// ---- stock limits ----

std::unique_ptr<remoting::Binary> TqxSystemService::GetStockLimitGoods(int64_t AStoreHouseId, int64_t AGoodsClassId,
                                                                       const std::string& AQueryStr) {
    auto ds = NewDataSet("STOCKLIMIT");
    const std::string q = text::Trim(AQueryStr);
    // Without a search text the list is one goods class in one storehouse. With one, the class is
    // ignored and the whole storehouse is searched, leaving out goods whose STOPED is not 0.
    if (q.empty()) {
        ds->Where().Add("A.STOREHOUSE_ID", data::Condition::pcEqual, Variant(AStoreHouseId));
        ds->Where().Add("A.GOODSCLASS_ID", data::Condition::pcEqual, Variant(AGoodsClassId));
    } else {
        ds->Where().Add("G.STOPED", data::Condition::pcEqual, Variant(0));
        ds->Where().Add("A.STOREHOUSE_ID", data::Condition::pcEqual, Variant(AStoreHouseId));
        ds->Where().AddContaining({"G.NAME_", "G.PY_", "G.CODE_", "G.BARCODE", "G.UNIT", "G.SPECIAL"}, q);
    }
    return Stream({ds.get()});
}

std::unique_ptr<remoting::Binary> TqxSystemService::FillStockLimitGoods(int64_t AStoreHouseId, int64_t AGoodsClassId,
                                                                        const std::string& AQueryStr) {
    // The same choice as in GetStockLimitGoods: a blank text goes by class, any other by search
    // without the class. Each way has its own dataset with its own parameter names.
    const std::string q = text::Trim(AQueryStr);
    if (q.empty()) {
        auto ds = NewDataSet("STOCKLIMITGOODSFROMGOODSINFO");
        ds->SetParam("GOODSCLASSID", Variant(AGoodsClassId));
        ds->SetParam("STOREHOUSEID", Variant(AStoreHouseId));
        return Stream({ds.get()});
    }
    auto ds = NewDataSet("STOCKLIMITGOODSFROMGOODSBYQUERYANY");
    // The text is put through UpperAscii here, while GetStockLimitGoods hands it to AddContaining
    // as typed.
    ds->SetParam("QUERYSTR", Variant(text::UpperAscii(q)));
    ds->SetParam("STOREHOUSEID", Variant(AStoreHouseId));
    return Stream({ds.get()});
}

// ---- goods lists ----

std::unique_ptr<remoting::Binary> TqxSystemService::GoodsList(int64_t goodsClassId, const std::string& queryStr,
                                                              bool lineMode, bool onlyBaseGoods) {
    auto ds = NewDataSet("P_GETGOODS");
    ds->SetParam("AGOODSCLASS_ID", Variant(goodsClassId));
    // Only a text of length zero becomes NULL. It is not trimmed, so blanks alone still go to the
    // procedure as a search text.
    ds->SetParam("QUERYSTR", queryStr.empty() ? Variant::Null() : Variant(queryStr));
    ds->SetParam("ASESSIONID", Variant(SessionObject->GenSessionId()));
    ds->SetParam("LINEMODE", Flag(lineMode));
    ds->SetParam("ONLYBASEGOODS", Flag(onlyBaseGoods));
    return Stream({ds.get()});
}

std::unique_ptr<remoting::Binary> TqxSystemService::GetGoodsForPriceManager(int64_t AGoodsClassId,
                                                                            const std::string& AQueryStr,
                                                                            bool ALineMode, bool AOnlyBaseGoods) {
    return GoodsList(AGoodsClassId, AQueryStr, ALineMode, AOnlyBaseGoods);
}

// Gives the same result as GetGoodsForPriceManager for the same arguments; a change in GoodsList
// reaches both.
std::unique_ptr<remoting::Binary> TqxSystemService::GetGoodsBarCodes(int64_t AGoodsClassId,
                                                                     const std::string& AQueryStr, bool ALineMode,
                                                                     bool AOnlyBaseGoods) {
    return GoodsList(AGoodsClassId, AQueryStr, ALineMode, AOnlyBaseGoods);
}

// ---- commission plans and price protection ----

void TqxSystemService::ApplyNamedDeltas(fb::Transaction& tr, const remoting::Binary* stream,
                                        const std::vector<std::string>& names) {
    // No stream means no changes and is not an error. SavePushMoneyPlan still checks the plan
    // afterwards.
    if (!stream || stream->data.empty()) return;
    data::DataStreamReader reader(stream->data);
    // The order of the names is the order of writing, not that of the stream: the head comes
    // first, so that details can refer to a head added in the same save. A name the stream lacks
    // is skipped.
    for (const auto& name : names) {
        if (!reader.HasDelta(name)) continue;
        data::Delta d = reader.ReadDelta(name);
        // The delta takes the name listed here, so the rights check and the hook see this spelling
        // whatever the stream carried.
        d.name = name;
        // Must come before ProcessDelta, so that a delta the user has no right to is refused
        // before any of its rows are written.
        CheckDeltaRights(SystemServiceSchema().Dataset(name), d);
        data::BusinessProcessor bp(SystemServiceSchema().Dataset(name));  // bpSystem
        bp.BeforeProcessDelta = [this](data::BusinessProcessor& p, data::Delta& dd) { DoBeforeProcessDelta(p, dd); };
        bp.ProcessDelta(tr, d);
    }
}

// The second argument belongs to the interface and is ignored. The plan and its detail lines
// travel in one stream; an unknown id gives both without rows.
std::unique_ptr<remoting::Binary> TqxSystemService::GetPushMoneyPlan(int64_t APlanId, const services::StringArray*) {
    auto plan = NewDataSet("PUSHMONEYPLAN");
    plan->Where().Add("ID_", data::Condition::pcEqual, Variant(APlanId));
    auto detail = NewDataSet("PUSHMONEYPLANDETAIL");
    detail->Where().Add("PLANID", data::Condition::pcEqual, Variant(APlanId));
    return Stream({plan.get(), detail.get()});
}

void TqxSystemService::SavePushMoneyPlan(int64_t APlanId, const remoting::Binary* ADeltas) {
    Guarded([&](fb::Transaction& tr) {
        ApplyNamedDeltas(tr, ADeltas, {"PushMoneyPlan", "PushMoneyPlanDetail"});
        // The check follows the writing because it must judge the plan as it will stand, ranges
        // and dates included. The exception is thrown inside Guarded, before the save is complete.
        const std::string refusal = PlanRefusal(tr, APlanId, 0, 0);
        if (!refusal.empty()) throw Exception(refusal);
    });
}

// Whether the plan is still in use is not asked here; CheckPushMoneyPlanUsed answers that. An id
// that does not exist deletes nothing and raises no error.
void TqxSystemService::DeletePushMoneyPlan(int64_t APlanId) {
    Guarded([&](fb::Transaction& tr) {
        fb::Statement st(tr, "DELETE FROM PUSHMONEYPLAN WHERE ID_ = :ID");
        st.Set("ID", Variant(APlanId));
        st.Execute();
    });
}

bool TqxSystemService::CheckPushMoneyPlanUsed(int64_t AId, int32_t AType) {
    // Types 0 and 1 look for goods that use the plan; any other number looks for employees.
    const char* sql = AType == 0 || AType == 1 ? "SELECT FIRST 1 1 FROM GOODSPUSHMONEYPLAN WHERE PLANID = :ID"
                                               : "SELECT FIRST 1 1 FROM EMPLOYEEPUSHMONEYPLAN WHERE PLANID = :ID";
    fb::Statement st(GetConnection().Transaction(), sql);
    st.Set("ID", Variant(AId));
    st.Execute();
    return st.Fetch();
}

// The same check as at saving, but it returns the refusal instead of throwing it; an empty text
// means sound. It runs on the connection's current transaction and writes nothing itself.
std::string TqxSystemService::ValidatePushMoneyPlan(int64_t APlanId, int64_t AGoodsId, int64_t AEmployeeId) {
    return PlanRefusal(GetConnection().Transaction(), APlanId, AGoodsId, AEmployeeId);
}

std::unique_ptr<remoting::Binary> TqxSystemService::GetPriceProtect(int64_t APriceProtectId,
                                                                    const services::StringArray*) {
    auto head = NewDataSet("PRICEPROTECT");
    head->Where().Add("ID_", data::Condition::pcEqual, Variant(APriceProtectId));
    auto detail = NewDataSet("PRICEPROTECTDETAIL");
    // The column carries the prefix A, which must match the alias in the dataset's own statement.
    detail->Where().Add("A.PRICEPROTECTID", data::Condition::pcEqual, Variant(APriceProtectId));
    return Stream({head.get(), detail.get()});
}

// The id is not used: the deltas alone say which rows change. Head and details share one
// transaction, and no plan check follows.
void TqxSystemService::SavePriceProtect(int64_t, const remoting::Binary* ADeltas) {
    Guarded([&](fb::Transaction& tr) { ApplyNamedDeltas(tr, ADeltas, {"PriceProtect", "PriceProtectDetail"}); });
}

// Works like DeletePushMoneyPlan: the statement names only the head table, and a missing id passes
// without an error.
void TqxSystemService::DeletePriceProtect(int64_t AId) {
    Guarded([&](fb::Transaction& tr) {
        fb::Statement st(tr, "DELETE FROM PRICEPROTECT WHERE ID_ = :ID");
        st.Set("ID", Variant(AId));
        st.Execute();
    });
}

}  // namespace qx
