#include "engine/network_service/KzNetCalendar.h"

#include <ctime>

void makeCalendarTime(u64* out, s32 year, s32 month, s32 day, s32 hour, s32 minute, s32 second) {
    if (!out) return;
    std::tm t{};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    t.tm_isdst = 0;
    *out = static_cast<u64>(static_cast<s64>(std::mktime(&t)));
}

void getTime64(u64* out) {
    if (out) *out = static_cast<u64>(static_cast<s64>(std::time(nullptr)));
}
