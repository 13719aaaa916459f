/*
 * Converts between calendar parts and a day count whose fraction is the time of day. Dates pass
 * through a count of days from 1970, which kUnixEpochDay shifts to the 1899 base; encoding
 * validates its input first, and decoding reverses the same arithmetic. Now builds its value
 * through the same encoder, from the local time.
 */
#include "qxDateTime.h"

#include <chrono>
#include <cmath>
#include <ctime>

#include "qxException.h"

namespace qx {
namespace {

// Days from 1970-01-01 for a proleptic Gregorian date (H. Hinnant's algorithm).
int64_t daysFromCivil(int64_t y, unsigned m, unsigned d) {
    // Years start in March here, so a leap day falls at the end, and January and February belong
    // to the year before. 1970-01-01 gives year 1969, era 4, yoe 369, doy 306 and doe 135080, and
    // 4 * 146097 + 135080 - 719468 = 0.
    y -= m <= 2;
    // Subtracting 399 makes the division round down for negative years, which keeps yoe within 0
    // to 399.
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

void civilFromDays(int64_t z, int& y, int& m, int& d) {
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    // Takes out the leap days passed so far, so that the last day of a 4-, 100- or 400-year cycle
    // does not count as a new year.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t yy = static_cast<int64_t>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    // mp counts from March as 0, so 10 and 11 are January and February, and the year moves on by
    // one for them.
    m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    y = static_cast<int>(yy + (m <= 2));
}

constexpr int64_t kUnixEpochDay = 25569;  // 1970-01-01 - 1899-12-30

}  // namespace

bool IsLeapYear(int y) { return (y % 4 == 0) && (y % 100 != 0 || y % 400 == 0); }

int DaysInMonth(int year, int month) {
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12) return 0;
    return month == 2 && IsLeapYear(year) ? 29 : days[month - 1];
}

bool IsValidDate(int year, int month, int day) {
    return year >= 1 && year <= 9999 && month >= 1 && month <= 12 && day >= 1 &&
           day <= DaysInMonth(year, month);
}

TDateTime EncodeDate(int year, int month, int day) {
    if (!IsValidDate(year, month, day)) throw EConvertError("Invalid argument to date encode");
    return TDateTime(static_cast<double>(daysFromCivil(year, month, day) + kUnixEpochDay));
}

TDateTime EncodeTime(int hour, int minute, int second, int msec) {
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59 ||
        msec < 0 || msec > 999)
        throw EConvertError("Invalid argument to time encode");
    // 06:00 gives 21600000 / 86400000 = 0.25; the largest accepted time stays below 1, so it
    // cannot spill into the next day.
    return TDateTime((((hour * 60.0 + minute) * 60.0 + second) * 1000.0 + msec) / MSecsPerDay);
}

TDateTime EncodeDateTime(int year, int month, int day, int hour, int minute, int second, int msec) {
    TDateTime d = EncodeDate(year, month, day);
    double t = EncodeTime(hour, minute, second, msec).value;
    // Before 1899-12-30 the time is added to the magnitude, as in the class library.
    return TDateTime(d.value >= 0 ? d.value + t : d.value - t);
}

DateParts DecodeDateTime(TDateTime dt) {
    // Whole milliseconds from the day's start, rounded once for date and time together.
    double days = std::trunc(dt.value);
    // The fraction is a magnitude, matching EncodeDateTime: -1.25 is day -1 and 0.25, which is
    // 1899-12-29 06:00.
    double frac = std::fabs(dt.value - days);
    int64_t ms = std::llround(frac * MSecsPerDay);
    int64_t dayNo = static_cast<int64_t>(days);
    // Rounding can reach a full day: 1.9999999999 yields 86400000 ms, which becomes day 2 at
    // midnight rather than hour 24.
    if (ms >= static_cast<int64_t>(MSecsPerDay)) {
        ms -= static_cast<int64_t>(MSecsPerDay);
        dayNo += dt.value >= 0 ? 1 : -1;
    }
    DateParts p;
    civilFromDays(dayNo - kUnixEpochDay, p.year, p.month, p.day);
    p.hour = static_cast<int>(ms / 3600000);
    p.minute = static_cast<int>(ms / 60000 % 60);
    p.second = static_cast<int>(ms / 1000 % 60);
    p.msec = static_cast<int>(ms % 1000);
    return p;
}

// Day 2, 1900-01-01, leaves remainder 1 and returns 2, a Monday. Adding 7 keeps the remainder from
// going negative for early days.
int DayOfWeek(TDateTime dt) {
    int64_t d = static_cast<int64_t>(std::floor(dt.value));
    // 1899-12-30 was a Saturday.
    int r = static_cast<int>(((d - 1) % 7 + 7) % 7);  // 0 = Sunday
    return r + 1;
}

TDateTime Now() {
    using namespace std::chrono;
    // One clock reading supplies both the seconds and the milliseconds, so they belong to the same
    // instant.
    auto now = system_clock::now();
    std::time_t t = system_clock::to_time_t(now);
    std::tm lt{};
    localtime_r(&t, &lt);
    int ms = static_cast<int>(duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000);
    return EncodeDateTime(lt.tm_year + 1900, lt.tm_mon + 1, lt.tm_mday, lt.tm_hour, lt.tm_min,
                          lt.tm_sec, ms);
}

TDateTime Today() { return TDateTime(std::floor(Now().value)); }

// Applies no time-zone shift, whereas Now returns local time; 86400 seconds gives 25570.
TDateTime FromUnixSeconds(double seconds) {
    return TDateTime(seconds / 86400.0 + kUnixEpochDay);
}
double ToUnixSeconds(TDateTime dt) { return (dt.value - kUnixEpochDay) * 86400.0; }

}  // namespace qx
