/*
 * Checks IsBackupDue against a table of schedules, each row giving the schedule, the last backup
 * time, the current time and the expected answer. Each row fills a fresh TBackupSchedule and makes
 * one call, so rows share no state and may stand in any order. The current time is passed in, so
 * the results do not depend on the clock of the machine. A separate check after the table covers a
 * schedule that is switched off.
 */
#include <gtest/gtest.h>

#include "qxFormat.h"
#include "qxServerClasses.h"

using namespace qx;

namespace {
TDateTime At(int y, int m, int d, int h = 0, int n = 0, int s = 0) { return EncodeDateTime(y, m, d, h, n, s, 0); }
}  // namespace

// 2024-01-01 is a Monday.
TEST(BackupSchedule, DecisionTable) {
    // Days count from zero: day 14 is the 15th and day 30 the 31st; week 0 is Monday, 6 is Sunday
    // and -1 means no day chosen. A zero `last` means no backup has run yet.
    struct Case {
        const char* what;
        uint8_t type;
        int day, week;
        TDateTime time, last, now;
        bool due;
    } cases[] = {
        {"daily before the time", 0, 0, 0, EncodeTime(2, 0, 0, 0), At(2024, 1, 1, 2, 0, 1), At(2024, 1, 2, 1, 59, 59), false},
        {"daily at the time exactly", 0, 0, 0, EncodeTime(2, 0, 0, 0), At(2024, 1, 1, 2, 0, 1), At(2024, 1, 2, 2, 0, 0), false},
        {"daily after the time", 0, 0, 0, EncodeTime(2, 0, 0, 0), At(2024, 1, 1, 2, 0, 1), At(2024, 1, 2, 2, 0, 1), true},
        {"daily twice a day", 0, 0, 0, EncodeTime(2, 0, 0, 0), At(2024, 1, 2, 2, 0, 1), At(2024, 1, 2, 23, 0, 0), false},
        {"first start", 0, 0, 0, TDateTime(0), TDateTime(0), At(2024, 1, 2, 0, 0, 1), true},
        {"weekly on the day", 1, 0, 0, TDateTime(0), At(2023, 12, 25, 0, 0, 1), At(2024, 1, 1, 0, 0, 1), true},
        {"weekly every week", 1, 0, 0, TDateTime(0), At(2024, 1, 1, 0, 0, 2), At(2024, 1, 8, 0, 0, 1), true},
        {"weekly other day", 1, 0, 0, TDateTime(0), At(2023, 12, 25), At(2024, 1, 2, 10), false},
        {"weekly on Sunday", 1, 0, 6, TDateTime(0), At(2023, 12, 31), At(2024, 1, 7, 0, 0, 1), true},
        {"weekly twice a day", 1, 0, 0, TDateTime(0), At(2024, 1, 1, 0, 0, 1), At(2024, 1, 1, 9), false},
        {"weekly without a day", 1, 0, -1, TDateTime(0), At(2023, 12, 25), At(2024, 1, 1, 9), false},
        {"monthly on the day", 2, 14, 0, TDateTime(0), At(2024, 1, 15, 0, 0, 1), At(2024, 2, 15, 0, 0, 1), true},
        {"monthly after a short month", 2, 0, 0, TDateTime(0), At(2024, 2, 1, 0, 0, 1), At(2024, 3, 1, 0, 0, 1), true},
        {"monthly other day", 2, 14, 0, TDateTime(0), At(2024, 1, 15), At(2024, 2, 16), false},
        {"the 31st in April runs on the 30th", 2, 30, 0, TDateTime(0), At(2024, 3, 31), At(2024, 4, 30, 0, 0, 1), true},
        {"the 31st in February runs on the 29th", 2, 30, 0, TDateTime(0), At(2024, 1, 31), At(2024, 2, 29, 1), true},
        {"the 30th in a leap February", 2, 29, 0, TDateTime(0), At(2024, 1, 30), At(2024, 2, 28, 1), false},
        {"the 31st in a 31-day month", 2, 30, 0, TDateTime(0), At(2024, 4, 30), At(2024, 5, 30, 1), false},
        {"unknown period", 3, 0, 0, TDateTime(0), TDateTime(0), At(2024, 1, 1, 9), false},
    };
    // Seconds in the rows matter: 02:00:00 is not yet due but 02:00:01 is.
    for (const auto& c : cases) {
        TBackupSchedule s;
        s.BackupTimeType = c.type;
        s.BackupDay = c.day;
        s.BackupWeek = c.week;
        s.BackupTime = c.time;
        EXPECT_EQ(IsBackupDue(s, c.last, c.now), c.due) << c.what;
    }
    // Without AutoBackup even a schedule that has not run before is not due.
    TBackupSchedule off;
    off.AutoBackup = false;
    EXPECT_FALSE(IsBackupDue(off, TDateTime(0), At(2024, 1, 1, 9)));
}
