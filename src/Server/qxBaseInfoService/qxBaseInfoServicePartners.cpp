// Partners, factories, logistics companies, employees, VIP cards, storehouses and
// POS terminals of the base-information service.
#include <cmath>
#include <map>

#include "qxBaseInfoService_Impl.h"
#include "qxDateTime.h"
#include "qxFbStatement.h"
#include "qxPasswordHash.h"
#include "qxPushMoneyPlanCheck.h"
#include "qxServerMessageBroker.h"
#include "qxSrvBaseInfo.h"
#include "qxText.h"

namespace qx {

namespace {

// The administrator is employee 0.
constexpr int64_t kAdministratorId = 0;

void Exec(fb::Transaction& tr, const std::string& sql, int64_t id) {
    fb::Statement st(tr, sql);
    st.Set("ID", Variant(id));
    st.Execute();
}

// The values of one row's columns, or zeros when there is no row.
std::vector<int64_t> Ids(fb::Transaction& tr, const std::string& sql, int64_t id, size_t count) {
    std::vector<int64_t> r(count, 0);
    fb::Statement st(tr, sql);
    st.Set("ID", Variant(id));
    st.Execute();
    if (st.Fetch())
        for (size_t i = 0; i < count; ++i) r[i] = st.GetInt64(static_cast<int>(i));
    st.Close();
    return r;
}

}  // namespace

// ---- partners, factories, logistics companies ----

namespace {

// A partner's preset sale price and discount name a kind of the account set, or none (0).
void CheckPresetKinds(fb::Transaction& tr, const std::vector<data::Delta>& deltas) {
    for (const auto& d : deltas) {
        if (!text::SameText(d.name, "PartnerFinacial")) continue;
        for (const auto& [field, table, refusal] :
             {std::tuple{"SALEPRICEID", "PRICENAMES", "预设售价不存在，请重新选择！"},
              std::tuple{"SALEDISCID", "DISCNAMES", "预设折扣不存在，请重新选择！"}}) {
            const int at = d.IndexOf(field);
            if (at < 0) continue;
            for (const auto& c : d.changes) {
                if (c.kind == data::ChangeKind::Delete) continue;
                const Variant& v = c.newValues[static_cast<size_t>(at)];
                if (v.IsEmptyOrNull() || v.AsInt64Def(-1) == 0) continue;
                fb::Statement st(tr, std::string("SELECT 1 FROM ") + table + " WHERE ID_ = :ID");
                st.Set("ID", Variant(v.AsInt64Def(-1)));
                st.Execute();
                if (!st.Fetch()) throw Exception(refusal);
            }
        }
    }
}

}  // namespace

void TqxBaseInfoService::SavePartner(const remoting::Binary* ADeltas) {
    // Licence rows first, so the partner can refer to them.
    auto deltas = ReadDeltas(ADeltas, {"BL", "CL", "Partner", "PartnerFinacial"});
    Guarded("保存往来单位信息发生错误!", [&](fb::Transaction& tr) {
        CheckPresetKinds(tr, deltas);
        data::Dataset config(KnownDataset("SysConfig"));
        config.Where().Add("NAME_", data::Condition::pcEqual, Variant(std::string("BusinessOpened")));
        config.Where().Add("SHOPID", data::Condition::pcEqual, Variant(ShopId()));
        auto t = Open(config);
        bool opened = false;
        if (!t->IsEmpty()) {
            t->First();
            opened = std::atoi(t->Value("CURVALUE").AsStringDef("0").c_str()) == 1;
        }
        ApplyInTransaction(tr, deltas);
        // Until the business is opened the partners' initial amounts feed the accounts.
        if (!opened) {
            data::Command cmd(GetSchema()->Command("P_INI_PARTNERACCOUNT_RECALC"));
            cmd.SetParam("ASHOPID", Variant(ShopId()));
            cmd.Execute(tr);
        }
    });
    MessageBroker().NotifyBaseInfoChangedByLogicalName(Sender(), "Partner");
    // The server's own partner list as the base-information save keeps it.
    if (BaseInfoManager) BaseInfoManager->RefreshBaseInfoByLogicalName("Partner");
}

void TqxBaseInfoService::SaveFactory(const remoting::Binary* ADeltas) {
    auto deltas = ReadDeltas(ADeltas, {"BL", "CL", "PL", "Factory"});
    Guarded("保存厂商信息发生错误!", [&](fb::Transaction& tr) { ApplyInTransaction(tr, deltas); });
    MessageBroker().NotifyBaseInfoChangedByLogicalName(Sender(), "Factory");
}

void TqxBaseInfoService::SaveMaterialFlowCompany(const remoting::Binary* ADeltas) {
    auto deltas = ReadDeltas(ADeltas, {"MaterialFlowCompany", "MaterialFlowFinacial"});
    Guarded("保存物流公司信息发生错误!", [&](fb::Transaction& tr) {
        ApplyInTransaction(tr, deltas);
    });
    MessageBroker().NotifyBaseInfoChangedByLogicalName(Sender(), "MaterialFlowCompany");
}

void TqxBaseInfoService::SaveEmployee(int64_t AId, const remoting::Binary* ADeltas) {
    auto deltas = ReadDeltas(ADeltas, {"Employees", "EmployeePushMoneyPlan"});
    InTransaction([&](fb::Transaction& tr) {
        ApplyInTransaction(tr, deltas);
        const std::string message = ValidatePushMoneyPlan(tr, 0, 0, AId);
        if (!message.empty()) throw Exception(message);
    });
}

void TqxBaseInfoService::DeletePartner(int64_t APartnerId) {
    // The client asks first; a caller that skips the question is refused the same.
    std::string refusal;
    if (!CanDeletePartner(APartnerId, refusal)) throw Exception(refusal);
    Guarded("删除往来单位信息发生错误!", [&](fb::Transaction& tr) {
        data::Command fin(GetSchema()->Command("DeletePartnerFinancial"));
        fin.SetParam("APARTNER_ID", Variant(APartnerId));
        fin.Execute(tr);
        const auto licences = Ids(tr, "SELECT BLID, CLID FROM PARTNER WHERE ID_ = :ID", APartnerId, 2);
        Exec(tr, "DELETE FROM PARTNER WHERE ID_ = :ID", APartnerId);
        Exec(tr, "DELETE FROM BL WHERE ID_ = :ID", licences[0]);
        Exec(tr, "DELETE FROM CL WHERE ID_ = :ID", licences[1]);
    });
    MessageBroker().NotifyBaseInfoDeleted(Sender(), "Partner", APartnerId);
}

void TqxBaseInfoService::DeleteFactory(int64_t AFactoryId) {
    Guarded("删除厂商信息发生错误!", [&](fb::Transaction& tr) {
        // The licence ids are read in the deleting transaction.
        const auto licences = Ids(tr, "SELECT BLID, CLID, PLID FROM FACTORY WHERE ID_ = :ID", AFactoryId, 3);
        Exec(tr, "DELETE FROM FACTORY WHERE ID_ = :ID", AFactoryId);
        Exec(tr, "DELETE FROM BL WHERE ID_ = :ID", licences[0]);
        Exec(tr, "DELETE FROM CL WHERE ID_ = :ID", licences[1]);
        Exec(tr, "DELETE FROM PL WHERE ID_ = :ID", licences[2]);
    });
    MessageBroker().NotifyBaseInfoDeleted(Sender(), "Factory", AFactoryId);
}

void TqxBaseInfoService::DeleteMaterialFlowCompany(int64_t AMaterialFlowCompanyId) {
    Guarded("删除物流公司信息发生错误!", [&](fb::Transaction& tr) {
        Exec(tr, "DELETE FROM MATERIALFLOWCOMPANY WHERE ID_ = :ID", AMaterialFlowCompanyId);
    });
    MessageBroker().NotifyBaseInfoDeleted(Sender(), "MaterialFlowCompany", AMaterialFlowCompanyId);
}

void TqxBaseInfoService::DeleteVipCardType(int64_t AVipCardTypeId) {
    Guarded("删除VIP卡类型发生错误!",
            [&](fb::Transaction& tr) { Exec(tr, "DELETE FROM VIPCARDCLASS WHERE ID_ = :ID", AVipCardTypeId); });
    MessageBroker().NotifyBaseInfoDeleted(Sender(), "VipCardClass", AVipCardTypeId);
}

void TqxBaseInfoService::DeleteVip(int64_t AVipCardId) {
    Guarded("删除VIP卡发生错误!", [&](fb::Transaction& tr) { Exec(tr, "DELETE FROM VIPCARD WHERE ID_ = :ID", AVipCardId); });
    MessageBroker().NotifyBaseInfoDeleted(Sender(), "VipCard", AVipCardId);
}

bool TqxBaseInfoService::CanDeletePartner(int64_t APartnerId, std::string& AMessageText) {
    AMessageText.clear();
    data::Dataset ds(KnownDataset("PARTNERFINACIAL"));
    ds.Where().Add("PARTNER_ID", data::Condition::pcEqual, Variant(APartnerId));
    auto t = Open(ds);
    if (t->IsEmpty()) return true;
    t->First();
    const std::pair<const char*, const char*> amounts[] = {
        {"INIRECIEVE", "期初应收款"}, {"INIPAY", "期初应付款"}, {"RECIEVE", "累计应收款"}, {"PAY", "累计应付款"}};
    for (const auto& [field, label] : amounts) {
        const Variant v = t->Value(field);
        if (!v.IsEmptyOrNull() && v.AsCurrency().raw > 0) {
            AMessageText = std::string("当前往来单位的") + label + "大于0,不能删除此往来单位！";
            return false;
        }
    }
    return true;
}

bool TqxBaseInfoService::CanDeleteFactory(int64_t, std::string& AMessageText) {
    AMessageText.clear();
    return true;
}

bool TqxBaseInfoService::CanDeleteMaterialFlowCompany(int64_t, std::string& AMessageText) {
    AMessageText.clear();
    return true;
}

std::unique_ptr<remoting::Binary> TqxBaseInfoService::GetPartnerInfoById(int64_t APartnerId, const services::StringArray*) {
    const auto licences =
        Ids(GetConnection().Transaction(), "SELECT BLID, CLID FROM PARTNER WHERE ID_ = :ID", APartnerId, 2);
    data::Dataset partner(KnownDataset("Partner")), fin(KnownDataset("PartnerFinacial")), bl(KnownDataset("BL")),
        cl(KnownDataset("CL"));
    partner.Where().Add("ID_", data::Condition::pcEqual, Variant(APartnerId));
    fin.Where().Add("PARTNER_ID", data::Condition::pcEqual, Variant(APartnerId));
    bl.Where().Add("ID_", data::Condition::pcEqual, Variant(licences[0]));
    cl.Where().Add("ID_", data::Condition::pcEqual, Variant(licences[1]));
    return Stream({&partner, &fin, &bl, &cl});
}

std::unique_ptr<remoting::Binary> TqxBaseInfoService::GetFactoryInfoById(int64_t AFactoryId, const services::StringArray*) {
    const auto licences =
        Ids(GetConnection().Transaction(), "SELECT BLID, CLID, PLID FROM FACTORY WHERE ID_ = :ID", AFactoryId, 3);
    data::Dataset factory(KnownDataset("Factory")), bl(KnownDataset("BL")), cl(KnownDataset("CL")),
        pl(KnownDataset("PL"));
    factory.Where().Add("ID_", data::Condition::pcEqual, Variant(AFactoryId));
    bl.Where().Add("ID_", data::Condition::pcEqual, Variant(licences[0]));
    cl.Where().Add("ID_", data::Condition::pcEqual, Variant(licences[1]));
    pl.Where().Add("ID_", data::Condition::pcEqual, Variant(licences[2]));
    return Stream({&factory, &bl, &cl, &pl});
}

std::unique_ptr<remoting::Binary> TqxBaseInfoService::GetMaterialFlowCompanyInfoById(int64_t AMaterialFlowCompanyId,
                                                                                     const services::StringArray*) {
    data::Dataset company(KnownDataset("MaterialFlowCompany")), fin(KnownDataset("MATERIALFLOWFINACIAL"));
    company.Where().Add("ID_", data::Condition::pcEqual, Variant(AMaterialFlowCompanyId));
    fin.Where().Add("MATERIALFLOWCOMPANY_ID", data::Condition::pcEqual, Variant(AMaterialFlowCompanyId));
    return Stream({&company, &fin});
}

std::unique_ptr<remoting::Binary> TqxBaseInfoService::GetPartnerByClassId(int64_t APartnerClassId) {
    data::Dataset ds(KnownDataset("Partner"));
    if (APartnerClassId < 0)
        ds.Where().AddText("PARTNERCLASS_ID IS NULL OR PARTNERCLASS_ID = " + std::to_string(APartnerClassId));
    else
        ds.Where().Add("PartnerClass_id", data::Condition::pcEqual, Variant(APartnerClassId));
    return Stream({&ds});
}

std::unique_ptr<remoting::Binary> TqxBaseInfoService::QueryPartner(const std::string& AQueryStr) {
    data::Dataset ds(KnownDataset("Partner"));
    if (!text::Trim(AQueryStr).empty())
        ds.Where().AddContaining(
            {"NAME_", "CODE_", "PY_", "TELEPHONE1", "TELEPHONE2", "ADDRESS", "MOBILPHONE", "LINKMAN"}, AQueryStr);
    return Stream({&ds});
}

std::unique_ptr<remoting::Binary> TqxBaseInfoService::GetPartnerFinancialData(int64_t APartnerId, int64_t AShopId) {
    data::Dataset ds(KnownDataset("PartnerFinacial"));
    ds.Where().Add("SHOP_ID", data::Condition::pcEqual, Variant(AShopId));
    if (APartnerId > 0) ds.Where().Add("PARTNER_ID", data::Condition::pcEqual, Variant(APartnerId));
    return Stream({&ds});
}

void TqxBaseInfoService::GetPartnerFinanceInfo(int64_t APartnerId, int64_t AShopId, Currency& AReceive, Currency& APay,
                                               Currency& ARemain) {
    data::Dataset ds(KnownDataset("PartnerFinacial"));
    ds.Where().Add("PARTNER_ID", data::Condition::pcEqual, Variant(APartnerId));
    ds.Where().Add("SHOP_ID", data::Condition::pcEqual, Variant(AShopId));
    auto t = Open(ds);
    AReceive = APay = ARemain = Currency();
    if (t->IsEmpty()) return;
    t->First();
    auto c = [&](const char* f) { return t->Value(f).IsEmptyOrNull() ? Currency() : t->Value(f).AsCurrency(); };
    AReceive = c("RECIEVE");
    APay = c("PAY");
    ARemain = c("REMAIN");
}

std::unique_ptr<remoting::Binary> TqxBaseInfoService::GetValidateBaseInfo(const std::string& ATableName, int64_t AObjectId) {
    data::Dataset ds(KnownDataset(ATableName));
    if (text::SameText(ds.Name(), "PARTNERFINACIAL")) {
        ds.Where().Add("PARTNER_ID", data::Condition::pcEqual, Variant(AObjectId));
        ds.Where().Add("SHOP_ID", data::Condition::pcEqual, Variant(ShopId()));
    } else if (text::SameText(ds.Name(), "MATERIALFLOWFINACIAL")) {
        ds.Where().Add("MATERIALFLOWCOMPANY_ID", data::Condition::pcEqual, Variant(AObjectId));
        ds.Where().Add("SHOP_ID", data::Condition::pcEqual, Variant(ShopId()));
    } else {
        ds.Where().Add("ID_", data::Condition::pcEqual, Variant(AObjectId));
    }
    return Stream({&ds});
}

// ---- employees, storehouses, POS terminals ----

std::unique_ptr<remoting::Binary> TqxBaseInfoService::GetEmployees() {
    data::Dataset ds(KnownDataset("Employees"));
    return Stream({&ds});
}

std::unique_ptr<remoting::Binary> TqxBaseInfoService::GetEmployeesByDeptId(int64_t ADeptId) {
    data::Dataset ds(KnownDataset("Employees"));
    ds.Where().Add("DEPARTMENT_ID", data::Condition::pcEqual, Variant(ADeptId));
    return Stream({&ds});
}

std::unique_ptr<remoting::Binary> TqxBaseInfoService::GetStoreHouses() {
    data::Dataset ds(KnownDataset("StoreHouse"));
    return Stream({&ds});
}

void TqxBaseInfoService::ChangePassword(int64_t AEmployeeId, const std::string& ANewPassword) {
    // Only the employee himself or the administrator; stored as the hash the login checks.
    if (!SessionObject || (SessionObject->UserId != AEmployeeId && SessionObject->UserId != kAdministratorId))
        throw Exception("只有系统管理员才能执行此操作！");
    InTransaction([&](fb::Transaction& tr) {
        data::Command cmd(GetSchema()->Command("ChangePassword"));
        cmd.SetParam("NEWPASSWORD", Variant(HashPassword(ANewPassword)));
        cmd.SetParam("EMPLOYEEID", Variant(AEmployeeId));
        cmd.Execute(tr);
    });
    if (BaseInfoManager) BaseInfoManager->RefreshBaseInfo(bitEmployee);
}

bool TqxBaseInfoService::IsPosUsed(int64_t APosId) {
    data::Dataset ds(KnownDataset("CHECKPOSUSED"));
    ds.SetParam("POSID", Variant(APosId));
    auto t = Open(ds);
    if (!t->IsEmpty()) {
        t->First();
        if (t->Value("A").AsInt64Def(0) > 0) return true;
    }
    return OnlinePosList && OnlinePosList->FindPos(APosId) != nullptr;
}

// ---- VIP cards ----

bool TqxBaseInfoService::CheckVIPCardUsed(int64_t ACardId) {
    return HasRow("SELECT 1 FROM VIPCARD A WHERE ID_ = :ID AND EXISTS (SELECT 1 FROM VIPSCOREHISTORY B "
                  "WHERE A.ID_ = B.CARDID)",
                  ACardId);
}

bool TqxBaseInfoService::CheckVIPUniq(const std::string& CardCode, int64_t ASelfId) {
    data::Dataset ds(KnownDataset("VIPCard"));
    ds.Where().Add("CODE_", data::Condition::pcEqual, Variant(CardCode));
    ds.Where().Add("ID_", data::Condition::pcDifferent, Variant(ASelfId));
    return Open(ds)->IsEmpty();
}

std::unique_ptr<remoting::Binary> TqxBaseInfoService::GetVIPsByClassId(int64_t AClassId) {
    data::Dataset ds(KnownDataset("VIPCard"));
    ds.Where().Add("VIPCARDCLASS_ID", data::Condition::pcEqual, Variant(AClassId));
    return Stream({&ds});
}

std::unique_ptr<remoting::Binary> TqxBaseInfoService::GetScoreVIPsByClassId(int64_t AClassId) {
    data::Dataset ds(KnownDataset("SCOREVIPCARD"));
    ds.Where().Add("A.VIPCARDCLASS_ID", data::Condition::pcEqual, Variant(AClassId));
    return Stream({&ds});
}

std::unique_ptr<remoting::Binary> TqxBaseInfoService::GetQueryAnyVIPData(const std::string& AQueryStr) {
    data::Dataset ds(KnownDataset("VIPCard"));
    ds.Where().AddContaining({"NAME_", "PY_", "CODE_"}, AQueryStr);
    return Stream({&ds});
}

std::unique_ptr<remoting::Binary> TqxBaseInfoService::GetQueryAnyScoreVIPData(const std::string& AQueryStr) {
    data::Dataset ds(KnownDataset("SCOREVIPCARD"));
    ds.Where().AddContaining({"A.NAME_", "A.PY_", "A.CODE_"}, AQueryStr);
    return Stream({&ds});
}

std::unique_ptr<remoting::Binary> TqxBaseInfoService::GetVIPPhoto(int64_t AVIPID) {
    data::Dataset ds(KnownDataset("VIPPhoto"));
    ds.Where().Add("VIPID", data::Condition::pcEqual, Variant(AVIPID));
    return Stream({&ds});
}

std::unique_ptr<remoting::Binary> TqxBaseInfoService::GetVIPBirthPrompt(int32_t ABeforeDays) {
    data::Dataset ds(KnownDataset("VIPBIRTHPROMPT"));
    ds.SetParam("ABEFOREDAYS", Variant(ABeforeDays));
    return Stream({&ds});
}

std::string TqxBaseInfoService::GetBirthdayVIPInfo(int32_t ABeforeDays) {
    data::Dataset ds(KnownDataset("VIPBIRTHPROMPTINFO"));
    ds.SetParam("ABEFOREDAYS", Variant(ABeforeDays));
    auto t = Open(ds);
    if (t->IsEmpty()) return "没有会员即将过生日";
    t->First();
    return t->Value("NAME_").AsStringDef("") + "[" + t->Value("CODE_").AsStringDef("") + "]";
}

std::unique_ptr<services::VIPInfo> TqxBaseInfoService::GetVIPCardInfo(const std::string& ACode) {
    data::Dataset ds(KnownDataset("VIPCard"));
    ds.Where().Add("CODE_", data::Condition::pcEqual, Variant(ACode));
    auto t = Open(ds);
    if (t->IsEmpty()) return nullptr;
    t->First();
    auto r = std::make_unique<services::VIPInfo>();
    r->Id = t->Value("ID_").AsInt64Def(0);
    r->Code = t->Value("CODE_").AsStringDef("");
    r->HolderName = t->Value("NAME_").AsStringDef("");
    r->TEL = t->Value("TEL").AsStringDef("");
    r->Sex = t->Value("SEX").AsStringDef("");
    return r;
}

double TqxBaseInfoService::GetPreScore(int64_t ACardId, TDateTime ABeginDate) {
    data::Dataset ds(KnownDataset("VIPCard"));
    ds.Where().Add("ID_", data::Condition::pcEqual, Variant(ACardId));
    auto t = Open(ds);
    double score = 0;
    if (!t->IsEmpty()) {
        t->First();
        score = t->Value("INISCORE").AsDoubleDef(0);
    }
    // The score at the start of the day: changes before it, the day a bound date.
    fb::Statement st(GetConnection().Transaction(),
                     "SELECT SUM(DELTASCORE) AS PRESCORE FROM VIPSCOREHISTORY WHERE CD_ < :DAY AND CARDID = :ID");
    st.Set("DAY", Variant(TDateTime(std::floor(ABeginDate.value))));
    st.Set("ID", Variant(ACardId));
    st.Execute();
    if (st.Fetch() && !st.IsNull(0)) score += st.Get(0).AsDouble();
    st.Close();
    return score;
}

}  // namespace qx
