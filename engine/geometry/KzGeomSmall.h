#pragma once
// Two small routines that other layers share: the closest-point parameter
// on a segment, and the centre and size of a rectangle value.
#include "engine/core/KzVector3.h"
#include "engine/geometry/KzLineSegment.h"

// The distance along the segment from p0 to its point closest to `point`
// (0 .. the segment's length), as sqDistanceSegmentPoint measures it. A
// length, not a fraction: the segments of the geometry layer are measured
// that way everywhere, and the callers multiply it by the unit direction.
f32 segmentClosestParameter(const KzLineSegment& seg, const KzVector3& point);

// A rectangle value of two four-float corners a and b; the property writer
// reads its centre and size from a's x, y and b's x, w.
struct KzRectValue {
    KzVector3 a;
    KzVector3 b;
};
// (a.x + (b.x - a.x) / 2, a.y + (b.w - a.y) / 2), z and w 0.
KzVector3 rectCentre(const KzRectValue& rect);
// (b.x - a.x, b.w - a.y), z and w 0.
KzVector3 rectSize(const KzRectValue& rect);
