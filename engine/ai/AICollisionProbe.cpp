#include "engine/ai/AICollisionProbe.h"

#include "engine/collision/sCollision.h"

bool aiCastSegment(const KzVector3& /*from*/, const KzVector3& /*to*/, KzVector3* /*hit*/) {
    // The static-collision segment cast is asked here once the collision
    // system offers it; until then no probe hits, as with no collision
    // system at all.
    static_cast<void>(sCollision::getInstance());
    return false;
}
