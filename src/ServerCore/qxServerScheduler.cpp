/*
 * Runs the automatic backup of the listed profiles when their schedule falls due. A timer thread
 * calls OnTimer at each interval; it asks IsBackupDue, backs up the profiles one after another and
 * stores the time in the server's settings. It works on copies of the schedule and names, so
 * changed settings count only after LoadBackupConfig. runMu_ keeps loading and running apart.
 */
#include <cmath>

#include "qxServerClasses.h"
#include "qxServerUtils.h"

namespace qx {

namespace {
double DayOf(TDateTime t) { return std::floor(t.value); }
double TimeOf(TDateTime t) { return t.value - std::floor(t.value); }
// DayOfWeek counts from Sunday = 1, so Sunday gives (1 + 5) % 7 + 1 = 7 and Monday gives 1.
int WeekDayMondayFirst(TDateTime t) { return (DayOfWeek(t) + 5) % 7 + 1; }  // 1 = Monday .. 7 = Sunday
}  // namespace

bool IsBackupDue(const TBackupSchedule& s, TDateTime last, TDateTime now) {
    if (!s.AutoBackup) return false;
    const double today = DayOf(now), lastDay = DayOf(last);
    // At most one run per calendar day, whatever the mode.
    if (today <= lastDay) return false;
    switch (s.BackupTimeType) {
        case 0:
            // Times compared in whole milliseconds, strictly after the set time.
            return std::llround(TimeOf(s.BackupTime) * MSecsPerDay) < std::llround(TimeOf(now) * MSecsPerDay);
        case 1:
            if (s.BackupWeek < 0 || s.BackupWeek > 6) return false;
            return WeekDayMondayFirst(now) == s.BackupWeek + 1;
        case 2: {
            if (s.BackupDay < 0 || s.BackupDay > 30) return false;
            DateParts d = DecodeDateTime(now);
            // BackupDay counts from 0, so 30 means the 31st; in April min(31, 30) moves it to the
            // 30th.
            int due = std::min(s.BackupDay + 1, DaysInMonth(d.year, d.month));
            return d.day == due;
        }
        default: return false;
    }
}

TqxServerScheduler::TqxServerScheduler(TqxServerObject& server, TClock clock, std::chrono::milliseconds interval)
    : server_(server), clock_(clock ? std::move(clock) : TClock([] { return Now(); })) {
    LoadBackupConfig();
    if (interval.count() > 0) {
        timer_ = std::thread([this, interval] {
            std::unique_lock lk(timerMu_);
            while (!stopping_) {
                timerCv_.wait_for(lk, interval, [this] { return stopping_; });
                if (stopping_) break;
                // Released during the run, so the destructor can set stopping_ while a backup is
                // still working.
                lk.unlock();
                try {
                    OnTimer();
                } catch (const std::exception& e) {
                    LogIt(std::string("自动备份失败：") + e.what());
                }
                lk.lock();
            }
        });
    }
}

TqxServerScheduler::~TqxServerScheduler() {
    {
        std::lock_guard lk(timerMu_);
        stopping_ = true;
    }
    timerCv_.notify_all();
    if (timer_.joinable()) timer_.join();
    std::lock_guard run(runMu_);  // a run in progress ends first
}

void TqxServerScheduler::LoadBackupConfig() {
    std::lock_guard run(runMu_);
    busy_ = true;
    schedule_.AutoBackup = server_.AutoBackup;
    schedule_.BackupTimeType = server_.BackupTimeType;
    schedule_.BackupDay = server_.BackupDay;
    schedule_.BackupWeek = server_.BackupWeek;
    schedule_.BackupTime = server_.BackupTime;
    last_ = server_.LastBackupTime;
    TStringList list;
    server_.GetAutoBackupProfileList(list);
    names_.clear();
    for (size_t i = 0; i < list.Count(); ++i) names_.push_back(list[i]);
    busy_ = false;
}

bool TqxServerScheduler::OnTimer() {
    // A tick that meets a run or a reload gives up at once and does not queue behind it.
    std::unique_lock run(runMu_, std::try_to_lock);
    if (!run.owns_lock() || busy_ || !schedule_.AutoBackup) return false;
    TDateTime now = clock_();
    std::unique_lock<TqxServerObject> settings(server_);
    if (now < server_.LastBackupTime) {
        // The clock went back or the file holds a future time.
        server_.LastBackupTime = now;
        server_.SaveConfig();
        return false;
    }
    // The settings must not stay locked through a long backup.
    settings.unlock();
    if (!IsBackupDue(schedule_, last_, now)) return false;
    busy_ = true;
    struct Idle {
        std::atomic<bool>& b;
        ~Idle() { b = false; }
    } idle{busy_};
    auto& manager = server_.GetProfileManager();
    // The references stay valid because the worker is joined below. Each profile has its own
    // catch, so one failure does not stop the rest.
    std::thread worker([&] {
        for (const auto& name : names_) {
            try {
                manager.BackupProfile(name, true);
            } catch (const std::exception& e) {
                LogIt(std::string("账套 ") + name + std::string(" 自动备份失败：") + e.what());
            }
        }
    });
    worker.join();
    last_ = clock_();
    settings.lock();
    server_.LastBackupTime = last_;
    server_.SaveConfig();
    return true;
}

}  // namespace qx
