#pragma once
// Calendar time of the network layer: a date as a 64-bit calendar time
// (seconds since 1970, UTC), the current calendar time, and the cache of one
// calendar time broken down into local time (cacheLocalTime, in core).
#include "engine/core/KzLocalTimeCache.h"
#include "engine/core/KzTypes.h"

// The local date and time (month 1-12) as a calendar time, by the C
// library's local-time conversion (fields out of range are normalised);
// (u64)-1 when the date cannot be represented.
void makeCalendarTime(u64* out, s32 year, s32 month, s32 day, s32 hour, s32 minute, s32 second);
void getTime64(u64* out);
