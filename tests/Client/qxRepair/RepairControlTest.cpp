// The repair control's rules without a window: what a task's stored settings
// fill in for each kind of control, the checks in their order, and the record
// sent to the server.
#include <gtest/gtest.h>

#include "RepairControl.h"

using namespace qx;

namespace {

using T = TqxRepairControlType;

// The result refers into the record passed in, so a call on the temporary from ToRecord() must use
// it within the same expression. A missing name throws, which gtest reports as a failed test.
const remoting::Value& Item(const remoting::Value& v, const std::string& name) {
    for (const auto& i : v.items)
        if (i.name == name) return i.value.front();
    throw std::runtime_error("no item " + name);
}

// Everything but the kinds string is the same in each case, so a difference in what LoadStored
// fills can come only from that string or from the control's type.
std::map<std::string, Variant> Stored(const char* kinds) {
    return {{"REPAIRINDETIALIDLISTS", Variant(kinds)}, {"REPAIRMANID", Variant(int64_t(10003))},
            {"EMERGENCY", Variant(int64_t(2))},        {"COMPLETELIMIT", Variant(int64_t(1))},
            {"LIMITDAYS", Variant(2.5)},               {"PREDAYS", Variant(1.0)},
            {"REPAIRSTARTDATE", Variant(EncodeDate(2026, 3, 4))},
            {"STOPED", Variant(int64_t(1))},           {"STOPWHY", Variant("客户放弃")}};
}

TEST(RepairControl, StoredSettingsFillOnlyWhatWasStoredForTheControlsKind) {
    struct Case {
        T type;
        const char* kinds;
        int64_t man;
        bool limit, stopped;
    };
    // Dispatch settings load when the kinds hold "0" and stop settings when they hold "1". So "01"
    // serves both, "1" leaves a dispatch empty and "0" leaves a stop empty. A feedback control
    // takes none of these values, even from "01".
    for (const Case& c : std::initializer_list<Case>{{T::Dispatch, "01", 10003, true, false},
                                                     {T::Dispatch, "1", 0, false, false},
                                                     {T::Dispatch, "", 0, false, false},
                                                     {T::StopRestart, "01", 0, false, true},
                                                     {T::StopRestart, "0", 0, false, false},
                                                     {T::FeedBack, "01", 0, false, false}}) {
        TqxRepairControl r;
        r.Type = c.type;
        r.LoadStored(Stored(c.kinds));
        SCOPED_TRACE(std::to_string(int(c.type)) + " " + c.kinds);
        EXPECT_EQ(r.RepairManId, c.man);
        EXPECT_EQ(r.CompleteLimit, c.limit);
        EXPECT_EQ(r.Stopped, c.stopped);
        // The further dispatch settings are compared just where the case expects them loaded; the
        // other cases are covered by the three checks above.
        if (c.limit) {
            EXPECT_EQ(r.Emergency, 2);
            EXPECT_DOUBLE_EQ(r.LimitDays, 2.5);
            EXPECT_DOUBLE_EQ(r.RepairStartDate.value, EncodeDate(2026, 3, 4).value);
        }
        if (c.stopped) {
            EXPECT_EQ(r.StopWhy, "客户放弃");
        }
    }
}

TEST(RepairControl, ChecksAnswerTheFirstFailureWithItsEditor) {
    using F = TqxRepairControl::Field;
    const TDateTime day = EncodeDate(2026, 3, 4);
    // Type is left at its default, so the expected refusals about the repair man also rest on a
    // new control being a dispatch.
    auto dispatch = [&](int64_t man, bool keep, bool limit, double days, double pre, TDateTime start) {
        TqxRepairControl r;
        r.RepairManId = man;
        r.KeepRepairMan = keep;
        r.CompleteLimit = limit;
        r.LimitDays = days;
        r.PreDays = pre;
        r.RepairStartDate = start;
        return r;
    };
    auto feedback = [&](int64_t op, TDateTime d) {
        TqxRepairControl r;
        r.Type = T::FeedBack;
        r.FBOperatorId = op;
        r.FBDate = d;
        return r;
    };
    struct Case {
        TqxRepairControl control;
        // No field means that Check() must find nothing wrong; the text is then empty and unused.
        std::optional<F> field;
        const char* text;
    };
    TqxRepairControl stop;
    stop.Type = T::StopRestart;
    // The warning days count only under a limit: 3 over a limit of 2.5 is refused, 2.5 over 2.5
    // passes, and 3 passes when the limit is off. A repair man of 0 passes when the present one is
    // kept. A stop control passes with nothing filled in.
    const Case cases[] = {
        {dispatch(0, false, false, 0, 0, day), F::RepairMan, "请选择维修人"},
        {dispatch(0, true, false, 0, 0, day), std::nullopt, ""},
        {dispatch(7, false, true, 2.5, 3, day), F::PreDays, "提前预警天数不能超过时限天数"},
        {dispatch(7, false, true, 2.5, 2.5, day), std::nullopt, ""},
        {dispatch(7, false, false, 2.5, 3, day), std::nullopt, ""},
        {dispatch(7, false, false, 0, 0, TDateTime()), F::RepairStartDate, "派工日期不能为空！"},
        {feedback(0, day), F::FBOperator, "请选择回访员"},
        {feedback(5, TDateTime()), F::FBDate, "回访日期不能为空！"},
        {feedback(5, day), std::nullopt, ""},
        {stop, std::nullopt, ""},
    };
    for (const Case& c : cases) {
        const auto p = c.control.Check();
        // Both sides must agree on whether there is a problem before either is read, so *c.field
        // below is not taken from an empty optional.
        ASSERT_EQ(p.has_value(), c.field.has_value()) << c.text;
        if (p) {
            EXPECT_EQ(p->field, *c.field);
            EXPECT_STREQ(p->text, c.text);
        }
    }
}

TEST(RepairControl, RecordCarriesEveryFieldWithOnlyTheKindsOwnFilled) {
    TqxRepairControl d;
    d.DetailIds = {"12", "34"};
    d.KeepEmergency = true;
    d.RepairManId = 10003;
    d.LimitDays = 3;
    d.StopWhy = "not sent";
    const remoting::Value v = d.ToRecord();
    EXPECT_EQ(v.typeName, "RepairControls");
    // The count is fixed for a dispatch that fills just some of the fields: the others are still
    // sent, with empty or zero values.
    EXPECT_EQ(v.items.size(), 21u);
    EXPECT_EQ(Item(v, "REPAIRINDETIALIDLISTS").ToVariant().AsString(), "~12~;~34~");
    // The MODIFY flags are the reverse of the Keep fields: KeepRepairMan was left false and gives
    // 1, KeepEmergency is true and gives 0 in the next line.
    EXPECT_EQ(Item(v, "MODIFYREPAIRMAN").ToVariant().AsInt64(), 1);
    EXPECT_EQ(Item(v, "MODIFYEMERGENCY").ToVariant().AsInt64(), 0);
    EXPECT_EQ(Item(v, "EMERGENCY").ToVariant().AsInt64(), 0) << "none chosen is sent as 一般";
    EXPECT_EQ(Item(v, "REPAIRMANID").ToVariant().AsInt64(), 10003);
    // StopWhy was set above, yet a dispatch sends it empty, so text left over from another kind
    // does not reach the server.
    EXPECT_EQ(Item(v, "STOPWHY").ToVariant().AsString(), "");

    TqxRepairControl s;
    s.Type = T::StopRestart;
    s.DetailIds = {"5"};
    s.StopWhy = "客户放弃";
    // The reason depends on Stopped as well as on the type: the same text is held back here and
    // sent once Stopped is set below.
    EXPECT_EQ(Item(s.ToRecord(), "STOPWHY").ToVariant().AsString(), "") << "a restart sends no reason";
    s.Stopped = true;
    EXPECT_EQ(Item(s.ToRecord(), "STOPWHY").ToVariant().AsString(), "客户放弃");
    EXPECT_EQ(Item(s.ToRecord(), "CONTROLTYPE").ToVariant().AsInt64(), 1);
}

}  // namespace
