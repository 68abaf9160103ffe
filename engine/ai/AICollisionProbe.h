#pragma once
// The collision queries the path traces make: a segment cast against the
// static collision (the way-point traces' ground probe, the detour's edge
// probes). Both go through the collision system's singleton; while there is
// no collision system, a probe hits nothing.
#include "engine/core/KzVector3.h"

// True on a hit, with the hit position in *hit (w 0).
bool aiCastSegment(const KzVector3& from, const KzVector3& to, KzVector3* hit);
