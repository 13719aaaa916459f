/*
 * Runs the stored procedure that checks commission plans and turns its FLAG and OBJECTNAME into a
 * refusal text. The statement works in the transaction it is given, so it sees changes made there
 * but not yet committed.
 */
#include "qxPushMoneyPlanCheck.h"

#include "qxFbStatement.h"

namespace qx {

std::string PushMoneyPlanMessage(int flag, const std::string& objectName) {
    switch (flag) {
        case 1: return "上下限区间不连续或出现交叉";
        case 2: return "商品“" + objectName + "”已使用了此方案，提成类别不能改为职员方式!";
        case 3: return "商品所选的提成方案的起止日期有重叠!";
        case 4: return "职员“" + objectName + "”已使用了此方案，提成类别不能改为商品方式!";
        case 5: return "职员所选的提成方案的起止日期有重叠!";
        default: return {};
    }
}

std::string ValidatePushMoneyPlan(fb::Transaction& tr, int64_t planId, int64_t goodsId, int64_t employeeId) {
    fb::Statement st(tr, "SELECT FLAG, OBJECTNAME FROM P_VALIDATEPUSHMONEYPLAN(:APLANID, :AGOODSID, :AEMPLOYEEID)");
    auto id = [](int64_t v) { return v > 0 ? Variant(v) : Variant::Null(); };
    st.Set("APLANID", id(planId));
    st.Set("AGOODSID", id(goodsId));
    st.Set("AEMPLOYEEID", id(employeeId));
    st.Execute();
    std::string message;
    // Just the first row counts; no row at all leaves the message empty, which means acceptance.
    if (st.Fetch()) message = PushMoneyPlanMessage(static_cast<int>(st.GetInt64(0)), st.GetString(1));
    st.Close();
    return message;
}

}  // namespace qx
