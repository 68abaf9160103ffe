// Squared distances between points, lines, rays and segments, with the
// parameters of the closest points.
#include <algorithm>

#include "engine/geometry/KzGeomMath.h"
#include "engine/geometry/KzGeomPrimitives.h"

using namespace kzgeom;

namespace {

f32 lineDistanceDist2(const KzVector3& a, const KzVector3& b) { return (a - b).lengthSq(); }

// segmentPointClosest's squared distance and parameter for a segment whose
// unit direction u and length are already known: the same arithmetic
// without measuring the segment again.
f32 lineDistanceKnownSegmentPoint(const KzVector3& p0, const KzVector3& u, f32 length, const KzVector3& point, f32* s) {
    f32 t = u.dot(point - p0);
    if (t > length) t = length;
    if (!(t > 0.0f)) t = 0.0f;
    *s = t;
    return lineDistanceDist2(point, p0 + u * t);
}

}  // namespace

f32 sqDistanceLinePoint(const KzLine& line, const KzVector3& point, f32* t) {
    const KzVector3 v = point - line.from;
    const f32 s = line.dir.dot(v);
    put(t, s);
    return (v - line.dir * s).lengthSq();
}

f32 sqDistanceRayPoint(const KzRay& ray, const KzVector3& point, f32* t) {
    f32 s = ray.dir.dot(point - ray.from);
    if (s < 0.0f) s = 0.0f;
    put(t, s);
    return lineDistanceDist2(point, ray.from + ray.dir * s);
}

f32 kzgeom::segmentPointClosest(const KzLineSegment& seg, const KzVector3& point, KzVector3* u, f32* s, KzVector3* q) {
    f32 length = 0.0f;
    *u = segmentDirection(seg, &length);
    f32 t = u->dot(point - seg.p0);
    if (t > length) t = length;
    if (!(t > 0.0f)) t = 0.0f;
    *s = t;
    *q = seg.p0 + *u * t;
    return lineDistanceDist2(point, *q);
}

f32 sqDistanceSegmentPointParam(const KzLineSegment& seg, const KzVector3& point, f32* t) {
    KzVector3 u;
    KzVector3 q;
    return segmentPointClosest(seg, point, &u, t, &q);
}

f32 sqDistanceSegmentPoint(const KzLineSegment& seg, const KzVector3& point, f32* t) {
    f32 s = 0.0f;
    const f32 d = sqDistanceSegmentPointParam(seg, point, &s);
    put(t, s);
    return d;
}

f32 closestPointSegmentPoint(const KzLineSegment& seg, const KzVector3& point, KzVector3* offset, KzVector3* closest,
                             f32* t) {
    f32 length = 0.0f;
    const KzVector3 u = segmentDirection(seg, &length);
    f32 s = u.dot(point - seg.p0);
    if (s > length) s = length;
    if (!(s > 0.0f)) s = 0.0f;
    *t = s;
    *closest = point3(seg.p0 + u * s);
    *offset = point3(point - *closest);
    return offset->lengthSq();
}

f32 projectSegmentPoint(const KzLineSegment& seg, const KzVector3& point) {
    const KzVector3 e = seg.p1 - seg.p0;
    const f32 lengthSq = e.lengthSq();
    if (isPointLength(lengthSq)) return 0.0f;
    return e.dot(point - seg.p0) / lengthSq;
}

f32 sqDistanceLineLine(const KzLine& a, const KzLine& b, f32* ta, f32* tb, f32 tol) {
    const f32 c = a.dir.dot(b.dir);
    const f32 k = 1.0f - c * c;
    const f32 vb = b.dir.dot(a.from - b.from);
    const f32 va = a.dir.dot(b.from - a.from);
    f32 sa = 0.0f;
    f32 sb = vb;
    if (!(tol >= k)) {
        sa = (vb * c + va) / k;
        sb = (va * c + vb) / k;
    }
    put(ta, sa);
    put(tb, sb);
    return lineDistanceDist2(a.from + a.dir * sa, b.from + b.dir * sb);
}

f32 sqDistanceRayLine(const KzRay& ray, const KzLine& line, f32* tRay, f32* tLine, f32 tol) {
    const f32 c = line.dir.dot(ray.dir);
    const f32 k = 1.0f - c * c;
    const f32 vn = line.dir.dot(ray.from - line.from);
    const f32 vr = ray.dir.dot(line.from - ray.from);
    const bool parallel = tol >= k;
    f32 sr = parallel ? 0.0f : (vn * c + vr) / k;
    f32 sn;
    f32 result;
    if (parallel || sr < 0.0f) {
        sr = 0.0f;
        sn = vn;
        result = lineDistanceDist2(ray.from, line.from + line.dir * vn);
    } else {
        sn = (vr * c + vn) / k;
        result = lineDistanceDist2(ray.from + ray.dir * sr, line.from + line.dir * sn);
    }
    put(tRay, sr);
    put(tLine, sn);
    return result;
}

f32 sqDistanceRayRay(const KzRay& a, const KzRay& b, f32* ta, f32* tb, f32 tol) {
    const f32 c = a.dir.dot(b.dir);
    const f32 k = 1.0f - c * c;
    const f32 vb = b.dir.dot(a.from - b.from);  // where A's origin projects onto B
    const f32 va = a.dir.dot(b.from - a.from);
    f32 sa;
    f32 sb;
    f32 result;
    // One ray clamped to its origin, the other to the origin's projection.
    auto aAtOrigin = [&] {
        sa = 0.0f;
        sb = std::max(vb, 0.0f);
        result = lineDistanceDist2(a.from, b.from + b.dir * sb);
    };
    auto bAtOrigin = [&] {
        sa = std::max(va, 0.0f);
        sb = 0.0f;
        result = lineDistanceDist2(b.from, a.from + a.dir * sa);
    };
    if (tol >= k) {
        if (a.dir.dot(a.from) > a.dir.dot(b.from)) {
            aAtOrigin();
        } else {
            bAtOrigin();
        }
    } else {
        const f32 ca = (vb * c + va) / k;
        const f32 cb = (va * c + vb) / k;
        if (ca >= 0.0f && cb >= 0.0f) {
            sa = ca;
            sb = cb;
            result = lineDistanceDist2(a.from + a.dir * sa, b.from + b.dir * sb);
        } else if (ca >= 0.0f) {
            bAtOrigin();
        } else if (cb >= 0.0f) {
            aAtOrigin();
        } else if (ca < cb) {
            aAtOrigin();
        } else {
            bAtOrigin();
        }
    }
    put(ta, sa);
    put(tb, sb);
    return result;
}

f32 sqDistanceSegmentLine(const KzLineSegment& seg, const KzLine& line, f32* tSeg, f32* tLine, f32 tol) {
    f32 length = 0.0f;
    const KzVector3 u = segmentDirection(seg, &length);
    if (length == 0.0f) {
        put(tSeg, 0.0f);
        return sqDistanceLinePoint(line, seg.p0, tLine);
    }
    const f32 c = line.dir.dot(u);
    const f32 k = 1.0f - c * c;
    const f32 vn = line.dir.dot(seg.p0 - line.from);
    const f32 vs = u.dot(line.from - seg.p0);
    const bool parallel = tol >= k;
    f32 sn = 0.0f;
    f32 ss = 0.0f;
    if (!parallel) {
        sn = (c * vs + vn) / k;
        ss = (vn * c + vs) / k;
    }
    f32 result;
    if (parallel || ss < 0.0f) {
        ss = 0.0f;
        sn = vn;
        result = lineDistanceDist2(seg.p0, line.from + line.dir * vn);
    } else if (ss > length) {
        ss = length;
        result = sqDistanceLinePoint(line, seg.p1, &sn);
    } else {
        result = lineDistanceDist2(seg.p0 + u * ss, line.from + line.dir * sn);
    }
    put(tSeg, ss);
    put(tLine, sn);
    return result;
}

f32 sqDistanceRaySegment(const KzRay& ray, const KzLineSegment& seg, f32* tRay, f32* tSeg, f32 tol) {
    f32 length = 0.0f;
    const KzVector3 u = segmentDirection(seg, &length);
    if (length == 0.0f) {
        put(tSeg, 0.0f);
        return sqDistanceRayPoint(ray, seg.p0, tRay);
    }
    const f32 c = ray.dir.dot(u);
    const f32 k = 1.0f - c * c;
    f32 sr = 0.0f;
    f32 ss = 0.0f;
    f32 result = -1.0f;
    bool originCase = false;
    if (tol >= k) {
        if (ray.dir.dot(seg.p0) > ray.dir.dot(seg.p1)) {
            sr = std::max(ray.dir.dot(seg.p0 - ray.from), 0.0f);
            ss = 0.0f;
            result = lineDistanceDist2(seg.p0, ray.from + ray.dir * sr);
        } else {
            sr = std::max(ray.dir.dot(seg.p1 - ray.from), 0.0f);
            ss = length;
            result = lineDistanceDist2(seg.p1, ray.from + ray.dir * sr);
        }
    } else {
        const f32 g = u.dot(ray.from - seg.p0);
        const f32 f = ray.dir.dot(seg.p0 - ray.from);
        const f32 cs = (f * c + g) / k;
        if (cs > length) {
            const f32 along = ray.dir.dot(seg.p1 - ray.from);
            if (along < 0.0f) {
                originCase = true;
            } else {
                ss = length;
                sr = along;
                result = lineDistanceDist2(seg.p1, ray.from + ray.dir * sr);
            }
        } else if (cs >= 0.0f) {
            ss = cs;
            sr = (g * c + f) / k;
            if (sr < 0.0f) originCase = true;
        } else {
            const f32 along = ray.dir.dot(seg.p0 - ray.from);
            if (along < 0.0f) {
                result = sqDistanceSegmentPoint(seg, ray.from, &ss);
                sr = 0.0f;
            } else {
                ss = 0.0f;
                sr = along;
                result = lineDistanceDist2(seg.p0, ray.from + ray.dir * sr);
            }
        }
        if (originCase) {
            sr = 0.0f;
            result = sqDistanceSegmentPointParam(seg, ray.from, &ss);
        }
    }
    if (result < 0.0f) result = lineDistanceDist2(ray.from + ray.dir * sr, seg.p0 + u * ss);
    put(tRay, sr);
    put(tSeg, ss);
    return result;
}

f32 kzgeom::segmentSegmentClosest(const KzLineSegment& a, const KzLineSegment& b, f32 tol, f32* ta, f32* tb,
                                  KzVector3* qa, KzVector3* qb) {
    f32 la = 0.0f;
    f32 lb = 0.0f;
    const KzVector3 ua = segmentDirection(a, &la);
    const KzVector3 ub = segmentDirection(b, &lb);
    f32 sa = 0.0f;
    f32 sb = 0.0f;
    f32 result = -1.0f;
    if (la == 0.0f || lb == 0.0f) {
        // A segment that is only a point: the other one's distance to it.
        if (la == 0.0f && lb == 0.0f) {
            result = lineDistanceDist2(a.p0, b.p0);
        } else if (la == 0.0f) {
            result = sqDistanceSegmentPointParam(b, a.p0, &sb);
        } else {
            result = sqDistanceSegmentPointParam(a, b.p0, &sa);
        }
        put(ta, sa);
        put(tb, sb);
        *qa = a.p0 + ua * sa;
        *qb = b.p0 + ub * sb;
        return result;
    }
    const f32 c = ua.dot(ub);
    const f32 k = 1.0f - c * c;
    if (tol >= k) {
        // Orient B along A and compare the projections of the ends on A.
        const bool reversed = c < 0.0f;
        const KzLineSegment ob = reversed ? KzLineSegment{b.p1, b.p0} : KzLineSegment{b.p0, b.p1};
        const KzVector3 uob = reversed ? -ub : ub;
        const f32 m = ua.dot(a.p0);
        const f32 v = ua.dot(a.p1);
        const f32 s = ua.dot(ob.p0);
        const f32 e = ua.dot(ob.p1);
        if (s <= m && m <= e) {
            result = lineDistanceKnownSegmentPoint(ob.p0, uob, lb, a.p0, &sb);
            sa = 0.0f;
        } else if (s <= v && v <= e) {
            result = lineDistanceKnownSegmentPoint(ob.p0, uob, lb, a.p1, &sb);
            sa = la;
        } else if (m <= s && e <= v) {
            result = lineDistanceKnownSegmentPoint(a.p0, ua, la, ob.p0, &sa);
            sb = 0.0f;
        } else if (m > e) {
            sa = 0.0f;
            sb = lb;
            result = lineDistanceDist2(a.p0, ob.p1);
        } else {
            sa = la;
            sb = 0.0f;
            result = lineDistanceDist2(a.p1, ob.p0);
        }
        if (reversed) sb = lb - sb;
    } else {
        const f32 vb = ub.dot(a.p0 - b.p0);
        const f32 va = ua.dot(b.p0 - a.p0);
        sb = (va * c + vb) / k;
        sa = (vb * c + va) / k;
        if (sa > la) {
            const f32 f = projectSegmentPoint(b, a.p1);
            if (f > 1.0f) {
                result = lineDistanceKnownSegmentPoint(a.p0, ua, la, b.p1, &sa);
                sb = lb;
            } else if (f < 0.0f) {
                result = lineDistanceKnownSegmentPoint(a.p0, ua, la, b.p0, &sa);
                sb = 0.0f;
            } else {
                result = lineDistanceKnownSegmentPoint(b.p0, ub, lb, a.p1, &sb);
                sa = la;
            }
        } else if (sa < 0.0f) {
            const f32 f = projectSegmentPoint(b, a.p0);
            if (f > 1.0f) {
                result = lineDistanceKnownSegmentPoint(a.p0, ua, la, b.p1, &sa);
                sb = lb;
            } else if (f < 0.0f) {
                result = lineDistanceKnownSegmentPoint(a.p0, ua, la, b.p0, &sa);
                sb = 0.0f;
            } else {
                result = lineDistanceKnownSegmentPoint(b.p0, ub, lb, a.p0, &sb);
                sa = 0.0f;
            }
        }
        if (sb > lb) {
            sb = lb;
            result = lineDistanceKnownSegmentPoint(a.p0, ua, la, b.p1, &sa);
        } else if (sb < 0.0f) {
            sb = 0.0f;
            result = lineDistanceKnownSegmentPoint(a.p0, ua, la, b.p0, &sa);
        }
    }
    *qa = a.p0 + ua * sa;
    *qb = b.p0 + ub * sb;
    if (result < 0.0f) result = lineDistanceDist2(*qa, *qb);
    put(ta, sa);
    put(tb, sb);
    return result;
}

f32 sqDistanceSegmentSegment(const KzLineSegment& a, const KzLineSegment& b, f32* ta, f32* tb, f32 tol) {
    KzVector3 qa;
    KzVector3 qb;
    return segmentSegmentClosest(a, b, tol, ta, tb, &qa, &qb);
}
