// What the repair board's control dialog edits, without a window: dispatching a
// repair man with a time limit, stopping or restarting a repair, and a feedback
// visit, for the task lines the user ticked. The dialog binds its editors to it;
// the stored settings of one task come in and the "RepairControls" record goes
// out through it. Plain data, UI thread only.
#pragma once
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "qxDateTime.h"
#include "qxMessage.h"
#include "qxVariant.h"

namespace qx {

enum class TqxRepairControlType { Dispatch = 0, StopRestart = 1, FeedBack = 2 };

// The ids as the record lists them: each between two "~", joined by ";".
std::string RepairIdList(const std::vector<std::string>& ids);
// The "RepairControls" record of the query service: every field in its order,
// the ones not given empty.
remoting::Value RepairControlsValue(const std::vector<std::pair<std::string, Variant>>& fields);

struct TqxRepairControl {
    TqxRepairControlType Type = TqxRepairControlType::Dispatch;
    std::vector<std::string> DetailIds;

    // dispatch
    bool KeepRepairMan = false;  // each bill keeps its repair man
    int64_t RepairManId = 0;
    bool KeepEmergency = false;  // each bill keeps its urgency
    int Emergency = -1;          // 0 一般, 1 缓慢, 2 紧急; -1 none chosen
    bool CompleteLimit = false;
    double LimitDays = 0, PreDays = 0;
    TDateTime RepairStartDate;
    // stop or restart
    bool Stopped = false;
    std::string StopWhy;
    // feedback
    std::string LinkMan, LinkTel, LinkAddr, LinkEmail;
    int64_t FBOperatorId = 0;
    int FBType = 0;        // 电话, 短信, 上门, 邮件
    int Satisfaction = 0;  // 非常满意 .. 很不满意
    TDateTime FBDate;
    std::string FeedBack;

    // Takes what the server stored for one task (the fields of LoadRepairControlInfo
    // by upper-case name), only for this control's type and only when stored.
    void LoadStored(const std::map<std::string, Variant>& stored);

    enum class Field { RepairMan, PreDays, RepairStartDate, FBOperator, FBDate };
    struct Problem {
        Field field;
        const char* text;
    };
    // The first check that fails, or none.
    std::optional<Problem> Check() const;
    // The record ApplyRepairControls takes.
    remoting::Value ToRecord() const;
};

// The server's side of the dialog (the query service of the logged-in framework).
std::map<std::string, Variant> LoadRepairControlInfo(int64_t detailId);
void ApplyRepairControls(const TqxRepairControl& control);

}  // namespace qx
