#include "engine/geometry/KzGeomSmall.h"

#include "engine/geometry/KzGeomPrimitives.h"

f32 segmentClosestParameter(const KzLineSegment& seg, const KzVector3& point) {
    f32 t = 0.0f;
    sqDistanceSegmentPoint(seg, point, &t);
    return t;
}

KzVector3 rectCentre(const KzRectValue& rect) {
    return KzVector3(rect.a.x + (rect.b.x - rect.a.x) / 2.0f, rect.a.y + (rect.b.w - rect.a.y) / 2.0f, 0.0f, 0.0f);
}

KzVector3 rectSize(const KzRectValue& rect) {
    return KzVector3(rect.b.x - rect.a.x, rect.b.w - rect.a.y, 0.0f, 0.0f);
}
