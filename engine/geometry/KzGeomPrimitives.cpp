// Oriented-box, triangle and cylinder tests against a line, made for the
// line object's slots.
#include <cmath>

#include "engine/geometry/KzGeomMath.h"
#include "engine/geometry/KzGeomPrimitives.h"

using namespace kzgeom;

namespace {

constexpr f32 kGeomPrimitivesEpsilon = EPSILON;
constexpr f32 kPairTolerance = NEAR_ZERO;

void fill(ClosestPointResult* r, const KzVector3& point, const KzVector3& normal, f32 distance, f32 param, bool hit) {
    setRecord(r, point, normal, distance, param, hit);
}

// The oriented box in its own frame: -extent .. +extent.
KzAABB geomPrimitivesLocalBox(const KzOBB& box) {
    return KzAABB{KzVector3(-box.extent.x, -box.extent.y, -box.extent.z), point3(box.extent)};
}

f32 distanceToLineOrPoint(const KzLineSegment& edge, const KzLine& line, f32* tLine) {
    return sqDistanceSegmentLine(edge, line, nullptr, tLine, kPairTolerance);
}

}  // namespace

bool isHitOBBLine(const KzOBB& box, const KzLine& line) {
    const KzMatrix inv = inverseOrIdentity(box.coord);
    const KzLine local{inv.transformPoint(point3(line.from)), unitOrSelf(transformDirection(inv, line.dir))};
    return intersectAABBLine(geomPrimitivesLocalBox(box), local, nullptr);
}

KzVector3 triangleNormal(const KzTriangle& tri) { return unitOrSelf((tri.p1 - tri.p0).cross(tri.p2 - tri.p0)); }

bool isInsideTriangle(const KzTriangle& tri, const KzVector3& n, const KzVector3& q) {
    const KzVector3* p[4] = {&tri.p0, &tri.p1, &tri.p2, &tri.p0};
    for (u32 i = 0; i < 3; ++i) {
        if (n.dot((*p[i] - q).cross(*p[i + 1] - *p[i])) < -0.01f) return false;
    }
    return true;
}

bool intersectTriangleLine(const KzTriangle& tri, const KzLine& line, KzVector3* point, f32* t) {
    *t = 0.0f;
    const KzVector3 n = triangleNormal(tri);
    const f32 k = line.dir.dot(n);
    const f32 s = n.dot(line.from) - n.dot(tri.p0);
    if (-1e-5f < k && k < 1e-5f) {
        // A line lying in the plane has no single crossing point: it counts
        // as meeting the triangle when it passes over it.
        *t = FLT_MAX;
        if (std::fabs(s) > kGeomPrimitivesEpsilon) return false;
        const KzLineSegment edges[3] = {{tri.p0, tri.p1}, {tri.p1, tri.p2}, {tri.p2, tri.p0}};
        for (const KzLineSegment& e : edges) {
            f32 tl = 0.0f;
            if (distanceToLineOrPoint(e, line, &tl) < 0.001f) {
                *point = line.from + line.dir * tl;
                return true;
            }
        }
        return false;
    }
    *t = -s / k;
    *point = line.from + line.dir * *t;
    return isInsideTriangle(tri, n, *point);
}

bool isHitTriangleLine(const KzTriangle& tri, const KzLine& line) {
    KzVector3 point;
    f32 t;
    return intersectTriangleLine(tri, line, &point, &t);
}

bool isHitCylinderLine(const KzCylinder& cylinder, const KzLine& line) {
    const KzVector3 e = cylinder.p1 - cylinder.p0;
    const f32 length = e.length();
    // A cylinder without an axis stands for the sphere of its radius at p0.
    if (!(length >= kGeomPrimitivesEpsilon)) {
        const KzVector3 c = cylinder.p0;
        return isHitSphereLine(KzSphere{KzVector3(c.x, c.y, c.z, cylinder.r)}, line);
    }
    const KzVector3 a = e * (1.0f / length);
    f32 v = 0.0f;
    const f32 d2 = sqDistanceLineLine(KzLine{cylinder.p0, a}, line, &v, nullptr, kPairTolerance);
    if (d2 > cylinder.r * cylinder.r) return false;
    if (v >= 0.0f && v < length - 0.001f) return true;
    // The nearest axis point lies at an end: that end's disc decides.
    const bool atStart = v < 0.0f;
    const KzVector3 centre = atStart ? cylinder.p0 : cylinder.p1;
    const KzVector3 n = unitOrSelf(atStart ? -a : a);
    const KzPlane disc{{n.x, n.y, n.z}, -n.dot(centre)};
    f32 t = 0.0f;
    if (!intersectLinePlane(line, disc, &t) || t == FLT_MAX) return false;
    const KzVector3 p = line.from + line.dir * t;
    return cylinder.r * cylinder.r > (p - centre).lengthSq();
}

bool calcContactTriangleLine(const KzTriangle& tri, const KzLine& line, ClosestPointResult* record, f32* t) {
    const KzVector3 n = triangleNormal(tri);
    const KzPlane plane{{n.x, n.y, n.z}, -n.dot(tri.p0)};
    f32 s = 0.0f;
    if (!intersectLinePlaneContact(line, plane, &s, nullptr, nullptr)) {
        put(t, 0.0f);
        return calcContactTrianglePoint(tri, line.from, record);
    }
    const KzVector3 p = line.from + line.dir * s;
    f32 w[3];
    const u32 region = classifyTriangleBarycentric(tri, p, &w[0], &w[1], &w[2]);
    put(t, s);
    if (!record) return region == 0;
    const KzVector3* v[3] = {&tri.p0, &tri.p1, &tri.p2};
    if (region == 0) {
        // Depth toward the edge that leaves out the vertex of smallest weight.
        const u32 first = w[0] > w[1] ? 0 : 1;
        const u32 other = 1 - first;
        const u32 second = w[other] > w[2] ? other : 2;
        f32 te = 0.0f;
        const KzLineSegment edge{*v[first], *v[second]};
        const f32 q2 = sqDistanceSegmentPoint(edge, p, &te);
        const KzVector3 e = edge.p0 + (edge.p1 - edge.p0) * (te / (edge.p1 - edge.p0).length());
        const KzVector3 off = p - e;
        const f32 length = std::sqrt(q2);
        fill(record, e, length < kGeomPrimitivesEpsilon ? -off : off * (-1.0f / length), -length, 0.0f, true);
    } else if (region == 3 || region == 5 || region == 6) {
        const KzVector3& vertex = region == 3 ? tri.p0 : (region == 5 ? tri.p1 : tri.p2);
        f32 sv = 0.0f;
        sqDistanceLinePoint(line, vertex, &sv);
        const KzVector3 l = line.from + line.dir * sv;
        fill(record, l, unitOrSelf(vertex - l), (vertex - l).length(), 0.0f, false);
    } else {
        const KzLineSegment edge = region == 1 ? KzLineSegment{tri.p0, tri.p1}
                                   : region == 2 ? KzLineSegment{tri.p2, tri.p0}
                                                 : KzLineSegment{tri.p1, tri.p2};
        f32 te = 0.0f;
        f32 sl = 0.0f;
        sqDistanceSegmentLine(edge, line, &te, &sl, kPairTolerance);
        const KzVector3 e = edge.p0 + unitOrSelf(edge.p1 - edge.p0) * te;
        const KzVector3 l = line.from + line.dir * sl;
        fill(record, l, unitOrSelf(e - l), (e - l).length(), 0.0f, false);
    }
    return region == 0;
}
