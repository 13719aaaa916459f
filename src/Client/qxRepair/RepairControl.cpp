/*
 * Moves the settings of a repair control between the server and a TqxRepairControl, which holds
 * them as plain fields. LoadRepairControlInfo fetches one task's stored values into a map keyed by
 * upper-case name, and LoadStored copies over the part that suits the control's type. On the way
 * back Check reports the first problem, ToRecord picks the fields of the type, and
 * RepairControlsValue fills up the rest of the record. ApplyRepairControls sends that record
 * without calling Check, so a caller has to run Check first.
 */
#include "RepairControl.h"

#include <algorithm>

#include "qxFramework.h"
#include "qxRemoteService.h"
#include "qxText.h"

namespace qx {

namespace {

// LoadRepairControlInfo names in REPAIRINDETIALIDLISTS what the task has
// stored: '0' dispatch settings, '1' a stop state.
constexpr char kStoredDispatch = '0';
constexpr char kStoredStop = '1';

// When the name is missing, out stays as it was; Get relies on this to hand back a default
// Variant.
bool Has(const std::map<std::string, Variant>& m, const char* name, Variant& out) {
    auto it = m.find(name);
    if (it == m.end()) return false;
    out = it->second;
    return true;
}

Variant Get(const std::map<std::string, Variant>& m, const char* name) {
    Variant v;
    Has(m, name, v);
    return v;
}

}  // namespace

// Ids 12 and 15 give "~12~;~15~": out is empty for the first id, so the ";" starts with the
// second. No ids give an empty string.
std::string RepairIdList(const std::vector<std::string>& ids) {
    std::string out;
    for (const auto& id : ids) out += (out.empty() ? "~" : ";~") + id + "~";
    return out;
}

remoting::Value RepairControlsValue(const std::vector<std::pair<std::string, Variant>>& fields) {
    // The order here is the order of the record, and the type of each empty value is the type sent
    // when the caller gives none.
    static const std::vector<std::pair<std::string, Variant>> record = {
        {"REPAIRINDETIALIDLISTS", Variant("")}, {"CONTROLTYPE", Variant(int32_t(0))},
        {"MODIFYREPAIRMAN", Variant(int32_t(0))}, {"REPAIRMANID", Variant(int64_t(0))},
        {"MODIFYEMERGENCY", Variant(int32_t(0))}, {"EMERGENCY", Variant(int32_t(0))},
        {"COMPLETELIMIT", Variant(int32_t(0))}, {"RepairStartDate", Variant(TDateTime())},
        {"LIMITDAYS", Variant(0.0)}, {"PREDAYS", Variant(0.0)}, {"STOPED", Variant(int32_t(0))},
        {"STOPWHY", Variant("")}, {"FBDATE", Variant(TDateTime())}, {"FBOPERATORID", Variant(int64_t(0))},
        {"FBType", Variant(int32_t(0))}, {"LINKMAN", Variant("")}, {"LINKTEL", Variant("")},
        {"LINKADDR", Variant("")}, {"LINKEMAIL", Variant("")}, {"SATISFACTION", Variant(int32_t(0))},
        {"FEEDBACK", Variant("")}};
    remoting::Value v;
    v.tag = remoting::Tag::Struct;
    v.typeName = "RepairControls";
    // The loop runs over the table, not over the given fields, so the caller's order does not
    // matter. Names are compared with case, and a given name that is not in the table is silently
    // dropped.
    for (const auto& [name, empty] : record) {
        auto given = std::find_if(fields.begin(), fields.end(), [&](const auto& f) { return f.first == name; });
        v.items.push_back({false, name, {remoting::Value::FromVariant(given != fields.end() ? given->second : empty)}});
    }
    return v;
}

void TqxRepairControl::LoadStored(const std::map<std::string, Variant>& stored) {
    const std::string kinds = Get(stored, "REPAIRINDETIALIDLISTS").AsStringDef("");
    // The kinds are searched as characters, so a list such as "01" marks both a dispatch and a
    // stop state as stored.
    if (Type == TqxRepairControlType::Dispatch && kinds.find(kStoredDispatch) != std::string::npos) {
        // A stored id of 0 or none leaves RepairManId as it was, whereas a missing urgency becomes
        // 0.
        const int64_t man = Get(stored, "REPAIRMANID").AsInt64Def(0);
        if (man > 0) RepairManId = man;
        Emergency = static_cast<int>(Get(stored, "EMERGENCY").AsInt64Def(0));
        CompleteLimit = Get(stored, "COMPLETELIMIT").AsInt64Def(0) == 1;
        // Without a stored limit the days and the start date keep their present values.
        if (CompleteLimit) {
            LimitDays = Get(stored, "LIMITDAYS").AsDoubleDef(0);
            PreDays = Get(stored, "PREDAYS").AsDoubleDef(0);
            // The key is all upper case because LoadRepairControlInfo folds the names; the
            // outgoing record spells the same field "RepairStartDate".
            if (Variant d; Has(stored, "REPAIRSTARTDATE", d) && !d.IsEmptyOrNull()) RepairStartDate = d.AsDateTime();
        }
    }
    if (Type == TqxRepairControlType::StopRestart && kinds.find(kStoredStop) != std::string::npos) {
        Stopped = Get(stored, "STOPED").AsInt64Def(0) == 1;
        StopWhy = Get(stored, "STOPWHY").AsStringDef("");
    }
}

// A stop or restart has no check here and passes as it is.
std::optional<TqxRepairControl::Problem> TqxRepairControl::Check() const {
    if (Type == TqxRepairControlType::Dispatch) {
        if (!KeepRepairMan && RepairManId <= 0) return Problem{Field::RepairMan, "请选择维修人"};
        // A warning of 5 days on a limit of 3 is refused, 3 on 3 is allowed. Without a limit the
        // two figures are not compared.
        if (CompleteLimit && PreDays > LimitDays) return Problem{Field::PreDays, "提前预警天数不能超过时限天数"};
        // A TDateTime of 0 counts as no date. The date is required even when no time limit is set.
        if (RepairStartDate.value == 0) return Problem{Field::RepairStartDate, "派工日期不能为空！"};
    } else if (Type == TqxRepairControlType::FeedBack) {
        if (FBOperatorId <= 0) return Problem{Field::FBOperator, "请选择回访员"};
        if (FBDate.value == 0) return Problem{Field::FBDate, "回访日期不能为空！"};
    }
    return std::nullopt;
}

remoting::Value TqxRepairControl::ToRecord() const {
    std::vector<std::pair<std::string, Variant>> f = {{"REPAIRINDETIALIDLISTS", Variant(RepairIdList(DetailIds))},
                                                      {"CONTROLTYPE", Variant(int32_t(Type))}};
    // Fields of the other two types are not listed, so RepairControlsValue sends them as empties.
    switch (Type) {
    case TqxRepairControlType::Dispatch:
        // The MODIFY flags are the reverse of the Keep flags: KeepRepairMan true sends 0, though
        // REPAIRMANID still goes along. An urgency of -1, none chosen, is sent as 0.
        f.insert(f.end(), {{"MODIFYREPAIRMAN", Variant(int32_t(KeepRepairMan ? 0 : 1))},
                           {"REPAIRMANID", Variant(RepairManId)},
                           {"MODIFYEMERGENCY", Variant(int32_t(KeepEmergency ? 0 : 1))},
                           {"EMERGENCY", Variant(int32_t(std::max(0, Emergency)))},
                           {"COMPLETELIMIT", Variant(int32_t(CompleteLimit ? 1 : 0))},
                           {"RepairStartDate", Variant(RepairStartDate)},
                           {"LIMITDAYS", Variant(LimitDays)},
                           {"PREDAYS", Variant(PreDays)}});
        break;
    case TqxRepairControlType::StopRestart:
        // A reason left over from an earlier stop is blanked when the repair is restarted.
        f.insert(f.end(), {{"STOPED", Variant(int32_t(Stopped ? 1 : 0))},
                           {"STOPWHY", Variant(Stopped ? StopWhy : std::string())}});
        break;
    case TqxRepairControlType::FeedBack:
        f.insert(f.end(), {{"LINKMAN", Variant(LinkMan)},
                           {"LINKTEL", Variant(LinkTel)},
                           {"LINKADDR", Variant(LinkAddr)},
                           {"LINKEMAIL", Variant(LinkEmail)},
                           {"FBDATE", Variant(FBDate)},
                           {"FBOPERATORID", Variant(FBOperatorId)},
                           {"FBType", Variant(int32_t(FBType))},
                           {"SATISFACTION", Variant(int32_t(Satisfaction))},
                           {"FEEDBACK", Variant(FeedBack)}});
        break;
    }
    return RepairControlsValue(f);
}

std::map<std::string, Variant> LoadRepairControlInfo(int64_t detailId) {
    remoting::NamedRequest r(*Framework().GetROQueryService(), "LoadRepairControlInfo");
    r.SetParam("ARepairInDetailId", Variant(detailId));
    r.Execute();
    std::map<std::string, Variant> stored;
    // Items without a value or with a structured one are skipped, so LoadStored sees them as
    // missing and uses its defaults.
    for (const auto& item : r.Result().items)
        if (!item.value.empty() && item.value.front().IsScalar())
            stored[text::UpperAscii(item.name)] = item.value.front().ToVariant();
    return stored;
}

void ApplyRepairControls(const TqxRepairControl& control) {
    remoting::NamedRequest r(*Framework().GetROQueryService(), "ApplyRepairControls");
    r.SetParamValue("ARepairControls", control.ToRecord());
    r.Execute();
}

}  // namespace qx
