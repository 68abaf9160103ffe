#pragma once
// Calendar time of the network layer's base: the process-wide cache of one
// calendar time broken down into local time. Users compare the cached time
// with theirs, call cacheLocalTime when they differ, then read the fields.
#include <ctime>

#include "engine/core/KzTypes.h"

struct KzLocalTimeCache {
    s32 second;
    s32 minute;
    s32 hour;
    s32 day;       // of the month, 1-31
    s32 month;     // 0-11
    s32 year;      // since 1900
    s32 weekday;   // 0 = Sunday
    s32 yearDay;   // 0-365
    s32 daylight;  // daylight-saving flag
    u64 time;      // the calendar time the fields were made from
    bool valid;    // false until a conversion has succeeded
};

inline KzLocalTimeCache gLocalTimeCache = {};

inline const KzLocalTimeCache& getLocalTimeCache() { return gLocalTimeCache; }

// Converts the time (seconds since 1970, UTC) to local broken-down time and
// caches it; when the conversion fails the cache is left as it is and the
// answer is false.
inline bool cacheLocalTime(u64 time) {
    const std::time_t t = static_cast<std::time_t>(static_cast<s64>(time));
    std::tm local;
    if (!localtime_r(&t, &local)) return false;
    gLocalTimeCache = {local.tm_sec,  local.tm_min,  local.tm_hour, local.tm_mday,  local.tm_mon,
                       local.tm_year, local.tm_wday, local.tm_yday, local.tm_isdst, time, true};
    return true;
}
