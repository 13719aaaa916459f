// TDateTime: a day count from 1899-12-30 00:00 as a double, the integral part the
// date and the fraction the time of day. The system's empty date is 1900-01-01.
// Value type; all functions are pure and thread-safe except Now(), which reads the clock.
#pragma once
#include <compare>
#include <cstdint>

namespace qx {

struct TDateTime {
    double value = 0.0;
    constexpr TDateTime() = default;
    constexpr explicit TDateTime(double v) : value(v) {}
    constexpr auto operator<=>(const TDateTime&) const = default;
    constexpr TDateTime operator+(double days) const { return TDateTime(value + days); }
    constexpr TDateTime operator-(double days) const { return TDateTime(value - days); }
    constexpr double operator-(TDateTime o) const { return value - o.value; }
};

struct DateParts {
    int year = 1899, month = 12, day = 30;
    int hour = 0, minute = 0, second = 0, msec = 0;
    bool operator==(const DateParts&) const = default;
};

inline constexpr double MSecsPerDay = 86400000.0;

bool IsValidDate(int year, int month, int day);
// Throw EConvertError on an invalid date or time.
TDateTime EncodeDate(int year, int month, int day);
TDateTime EncodeTime(int hour, int minute, int second, int msec);
TDateTime EncodeDateTime(int year, int month, int day, int hour, int minute, int second, int msec);
// Rounds to the nearest millisecond, as the class library does.
DateParts DecodeDateTime(TDateTime dt);
int DayOfWeek(TDateTime dt);  // 1 = Sunday .. 7 = Saturday
int DaysInMonth(int year, int month);
bool IsLeapYear(int year);

TDateTime Now();
TDateTime Today();
// 1900-01-01 00:00:00.000, the system's "no date".
constexpr TDateTime EmptyDate() { return TDateTime(2.0); }

// Seconds since the Unix epoch (UTC) <-> TDateTime in the same time base.
TDateTime FromUnixSeconds(double seconds);
double ToUnixSeconds(TDateTime dt);

}  // namespace qx
