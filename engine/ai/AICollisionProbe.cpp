#include "engine/ai/AICollisionProbe.h"

#include "engine/collision/sCollision.h"
#include "engine/collision/sCollisionHitInfo.h"
#include "engine/collision/sCollisionParam.h"
#include "engine/geometry/KzLineSegment.h"

bool aiCastSegment(const KzVector3& from, const KzVector3& to, KzVector3* hit) {
    // A one-sided cast into the static collision with the default filter;
    // no collision system, no hit.
    sCollision* collision = sCollision::getInstance();
    if (!collision) return false;
    const KzLineSegment segment{KzVector3(from.x, from.y, from.z, 0.0f), KzVector3(to.x, to.y, to.z, 0.0f)};
    sCollision::Param param;
    sCollision::TriangleInfo info;
    if (!collision->castLineSegment(segment, false, &info, &param)) return false;
    if (hit) *hit = KzVector3(info.mPosition.x, info.mPosition.y, info.mPosition.z, 0.0f);
    return true;
}
