// The oriented box: contacts against spheres, capsules and segments (run in
// the box's own frame), the box-pair separating-axis test with its single
// contact, and the overlap tests.
#include <cfloat>
#include <cmath>

#include "engine/geometry/KzGeomMath.h"
#include "engine/geometry/KzGeomPrimitives.h"

using namespace kzgeom;

namespace {

f32 obbContactLane(const KzVector3& v, u32 k) { return (&v.x)[k]; }

KzAABB obbContactLocalBox(const KzOBB& box) {
    return KzAABB{KzVector3(-box.extent.x, -box.extent.y, -box.extent.z), point3(box.extent)};
}

// A box-space record carried back to the world through coord: the point
// with the translation, the normal without it and renormalised.
void obbContactRecordToWorld(const KzOBB& box, ClosestPointResult* r) {
    if (!r) return;
    r->point = box.coord.transformPoint(point3(r->point));
    r->normal = unitOrSelf(transformDirection(box.coord, r->normal));
}

KzVector3 row(const KzMatrix& m, u32 i) { return KzVector3(m.m[i][0], m.m[i][1], m.m[i][2], 0.0f); }

// The largest stretch of the inverse: the radius scale into box space.
f32 obbContactRadiusScale(const KzMatrix& inv) {
    f32 k = 0.0f;
    for (u32 i = 0; i < 3; ++i) {
        const f32 l = inv.m[i][0] * inv.m[i][0] + inv.m[i][1] * inv.m[i][1] + inv.m[i][2] * inv.m[i][2] +
                      inv.m[i][3] * inv.m[i][3];
        if (l > k) k = l;
    }
    return std::sqrt(k);
}

KzOBB obbFromAABB(const KzAABB& box) {
    KzOBB o;
    o.coord = KzMatrix::identity();
    const KzVector3 c = (box.minpos + box.maxpos) * 0.5f;
    o.coord.m[3][0] = c.x;
    o.coord.m[3][1] = c.y;
    o.coord.m[3][2] = c.z;
    o.coord.m[3][3] = 1.0f;
    o.extent = point3(box.maxpos - c);
    return o;
}

bool isAffine(const KzMatrix& m) {
    return m.m[0][3] == 0.0f && m.m[1][3] == 0.0f && m.m[2][3] == 0.0f && m.m[3][3] == 1.0f;
}

// Rows 0-2 of the inverse of an affine matrix (its 3x3 inverse by
// cofactors; the identity when the determinant is exactly 0), row 3 left
// (0, 0, 0, 1).
void linearInverseOrIdentity(const KzMatrix& m, KzMatrix* out) {
    const f32(*a)[4] = m.m;
    const f32 c00 = a[1][1] * a[2][2] - a[1][2] * a[2][1];
    const f32 c01 = a[1][2] * a[2][0] - a[1][0] * a[2][2];
    const f32 c02 = a[1][0] * a[2][1] - a[1][1] * a[2][0];
    const f32 det = a[0][0] * c00 + a[0][1] * c01 + a[0][2] * c02;
    f32(*o)[4] = out->m;
    o[0][3] = o[1][3] = o[2][3] = 0.0f;
    o[3][0] = o[3][1] = o[3][2] = 0.0f;
    o[3][3] = 1.0f;
    if (det == 0.0f) {
        for (u32 i = 0; i < 3; ++i) {
            for (u32 j = 0; j < 3; ++j) o[i][j] = i == j ? 1.0f : 0.0f;
        }
        return;
    }
    const f32 k = 1.0f / det;
    o[0][0] = c00 * k;
    o[1][0] = c01 * k;
    o[2][0] = c02 * k;
    o[0][1] = (a[0][2] * a[2][1] - a[0][1] * a[2][2]) * k;
    o[1][1] = (a[0][0] * a[2][2] - a[0][2] * a[2][0]) * k;
    o[2][1] = (a[0][1] * a[2][0] - a[0][0] * a[2][1]) * k;
    o[0][2] = (a[0][1] * a[1][2] - a[0][2] * a[1][1]) * k;
    o[1][2] = (a[0][2] * a[1][0] - a[0][0] * a[1][2]) * k;
    o[2][2] = (a[0][0] * a[1][1] - a[0][1] * a[1][0]) * k;
}

// The index of the largest of three values, ties going to the higher index.
u32 largestOfThree(const f32 v[3]) {
    if (!(v[2] < v[0] || v[2] < v[1])) return 2;
    return v[1] < v[0] ? 0 : 1;
}

}  // namespace

// ---- contacts in the box's frame -----------------------------------------------------------------

bool calcContactOBBSphere(const KzOBB& box, const KzSphere& sphere, ClosestPointResult* rb, ClosestPointResult* rs) {
    const KzMatrix inv = inverseOrIdentity(box.coord);
    const KzVector3 c = inv.transformPoint(point3(sphere.pos));
    const bool result = calcContactSphereAABB(KzSphere{KzVector3(c.x, c.y, c.z, sphere.radius())}, obbContactLocalBox(box), rs, rb);
    obbContactRecordToWorld(box, rb);
    obbContactRecordToWorld(box, rs);
    return result;
}

bool calcContactOBBCapsule(const KzOBB& box, const KzCapsule& capsule, ClosestPointResult* rb,
                           ClosestPointResult* rc) {
    const KzMatrix inv = inverseOrIdentity(box.coord);
    KzCapsule local;
    local.p0 = inv.transformPoint(point3(capsule.p0));
    local.p1 = inv.transformPoint(point3(capsule.p1));
    local.r = capsule.r;
    const bool result = calcContactAABBCapsule(obbContactLocalBox(box), local, rb, rc);
    obbContactRecordToWorld(box, rb);
    obbContactRecordToWorld(box, rc);
    return result;
}

bool calcContactOBBLineSegment(const KzOBB& box, const KzLineSegment& seg, ClosestPointResult* rb, f32* param) {
    const KzMatrix inv = inverseOrIdentity(box.coord);
    const KzLineSegment local{inv.transformPoint(point3(seg.p0)), inv.transformPoint(point3(seg.p1))};
    const bool result = calcContactAABBLineSegment(obbContactLocalBox(box), local, rb, param);
    obbContactRecordToWorld(box, rb);
    return result;
}

// ---- polygon clipping ----------------------------------------------------------------------------

bool clipPolygonByPlane(const KzPlane& plane, const KzVector3* in, u32 count, KzVector3* out, f32* outDistance,
                        u32* outCount, u32 capacity) {
    *outCount = 0;
    if (count == 0) return false;
    const KzVector3 n = normalOf(plane);
    auto emit = [&](const KzVector3& p, f32 d) {
        if (*outCount >= capacity) return;
        out[*outCount] = point3(p);
        outDistance[*outCount] = d;
        ++*outCount;
    };
    KzVector3 s = in[count - 1];
    f32 ds = n.dot(s) + plane.d;
    for (u32 i = 0; i < count; ++i) {
        const KzVector3& e = in[i];
        const f32 de = n.dot(e) + plane.d;
        if (ds >= 0.0f) emit(s, ds);
        if ((ds > 0.0f && de < 0.0f) || (ds < 0.0f && de > 0.0f)) emit(s + (e - s) * (ds / (ds - de)), 0.0f);
        s = e;
        ds = de;
    }
    return *outCount != 0;
}

// ---- box against box -----------------------------------------------------------------------------

bool collideOBBOBB(const KzOBB& a, const KzOBB& b, ClosestPointResult* ra, ClosestPointResult* rb,
                   bool exitOnSeparation, bool wantContact) {
    ra->hit = 0;
    rb->hit = 0;
    // Only rows 0-2 of the inverses are read, and row 3 of B's only against
    // a last column of A that is not (0, 0, 0): two affine frames need the
    // 3x3 inverses alone.
    KzMatrix ia;
    KzMatrix ib;
    if (isAffine(a.coord) && isAffine(b.coord)) {
        linearInverseOrIdentity(a.coord, &ia);
        linearInverseOrIdentity(b.coord, &ib);
    } else {
        ia = inverseOrIdentity(a.coord);
        ib = inverseOrIdentity(b.coord);
    }
    // Rows 0-2 of coord(A) x IB: A's axes in B's frame.
    f32 rel[3][4];
    for (u32 i = 0; i < 3; ++i) {
        for (u32 j = 0; j < 4; ++j) {
            rel[i][j] = a.coord.m[i][0] * ib.m[0][j] + a.coord.m[i][1] * ib.m[1][j] + a.coord.m[i][2] * ib.m[2][j] +
                        a.coord.m[i][3] * ib.m[3][j];
        }
    }
    f32 R[3][3];
    f32 absR[3][3];
    for (u32 i = 0; i < 3; ++i) {
        const f32 l2 = rel[i][0] * rel[i][0] + rel[i][1] * rel[i][1] + rel[i][2] * rel[i][2] + rel[i][3] * rel[i][3];
        // A unit row (the common, rigid case) is left as it is: dividing by
        // exactly 1 would change nothing.
        f32 k = 1.0f;
        if (l2 != 1.0f) {
            const f32 l = std::sqrt(l2);
            if (!(l < EPSILON)) k = 1.0f / l;
        }
        for (u32 j = 0; j < 3; ++j) {
            R[i][j] = rel[i][j] * k;
            absR[i][j] = std::fabs(R[i][j]);
        }
    }
    const KzVector3 cA = row(a.coord, 3);
    const KzVector3 cB = row(b.coord, 3);
    const KzVector3 tav = transformDirection(ia, cB - cA);
    const KzVector3 tbv = transformDirection(ib, cB - cA);
    const f32 TA[3] = {tav.x, tav.y, tav.z};
    const f32 TB[3] = {tbv.x, tbv.y, tbv.z};
    const f32 ea[3] = {a.extent.x, a.extent.y, a.extent.z};
    const f32 eb[3] = {b.extent.x, b.extent.y, b.extent.z};

    bool intersecting = true;
    f32 best = -FLT_MAX;
    KzVector3 N(0.0f, 0.0f, 0.0f);
    f32 sign = 0.0f;
    u32 code = 0;
    // An axis that separates ends the test in overlap mode and clears
    // `intersecting` in contact mode.
    const bool stopOnSeparation = exitOnSeparation || !wantContact;

    f32 s[3];
    for (u32 i = 0; i < 3; ++i) {
        s[i] = std::fabs(TA[i]) - (ea[i] + eb[0] * absR[i][0] + eb[1] * absR[i][1] + eb[2] * absR[i][2]);
    }
    const u32 fa = largestOfThree(s);
    if (s[fa] > 0.0f) {
        if (stopOnSeparation) return false;
        intersecting = false;
    }
    if (wantContact) {
        best = s[fa];
        N = row(a.coord, fa);
        sign = TA[fa];
        code = fa + 1;
    }

    f32 t[3];
    for (u32 j = 0; j < 3; ++j) {
        t[j] = std::fabs(TB[j]) - (eb[j] + ea[0] * absR[0][j] + ea[1] * absR[1][j] + ea[2] * absR[2][j]);
    }
    const u32 fb = largestOfThree(t);
    if (t[fb] > 0.0f) {
        if (stopOnSeparation) return false;
        intersecting = false;
    }
    if (wantContact && t[fb] > best) {
        best = t[fb];
        N = row(b.coord, fb);
        sign = TB[fb];
        code = fb + 4;
    }

    f32 u[3][3];
    f32 p[3][3];
    for (u32 i = 0; i < 3; ++i) {
        const u32 i1 = (i + 1) % 3;
        const u32 i2 = (i + 2) % 3;
        bool apart = false;
        for (u32 j = 0; j < 3; ++j) {
            const u32 j1 = (j + 1) % 3;
            const u32 j2 = (j + 2) % 3;
            p[i][j] = TA[i2] * R[i1][j] - TA[i1] * R[i2][j];
            u[i][j] = std::fabs(p[i][j]) -
                      (ea[i1] * absR[i2][j] + ea[i2] * absR[i1][j] + eb[j1] * absR[i][j2] + eb[j2] * absR[i][j1]);
            if (u[i][j] > 0.0f) apart = true;
        }
        if (apart) {
            if (stopOnSeparation) return false;
            intersecting = false;
        }
    }
    if (!wantContact) return true;

    // Edge axes compete on their normalised separation; parallel edges
    // give no axis. A face axis keeps its place unless an edge axis beats
    // it with a 5% bias.
    f32 bestE = -FLT_MAX;
    bool chosen = false;
    u32 ei = 0;
    u32 ej = 0;
    f32 invLen = 0.0f;
    KzVector3 L[3][3];
    for (u32 i = 0; i < 3; ++i) {
        for (u32 j = 0; j < 3; ++j) {
            const KzVector3 col(R[0][j], R[1][j], R[2][j], 0.0f);
            L[i][j] = i == 0 ? KzVector3(0.0f, -col.z, col.y, 0.0f)
                      : i == 1 ? KzVector3(col.z, 0.0f, -col.x, 0.0f)
                               : KzVector3(-col.y, col.x, 0.0f, 0.0f);
            const f32 q = L[i][j].lengthSq();
            if (q <= 1.0000001e-6f) continue;
            const f32 inv = 1.0f / std::sqrt(q);
            const f32 v = u[i][j] * inv;
            if (v < bestE) continue;
            if (v == bestE) {
                chosen = false;
                continue;
            }
            bestE = v;
            ei = i;
            ej = j;
            invLen = inv;
            chosen = true;
        }
    }
    if (chosen && bestE * 1.05f > best) {
        best = bestE;
        N = transformDirection(a.coord, L[ei][ej] * invLen);
        sign = p[ei][ej];
        code = 7 + 3 * ei + ej;
    }
    if (sign < 0.0f) N = -N;

    const KzVector3 axA[3] = {row(a.coord, 0), row(a.coord, 1), row(a.coord, 2)};
    const KzVector3 axB[3] = {row(b.coord, 0), row(b.coord, 1), row(b.coord, 2)};

    if (code >= 7) {
        KzVector3 pa = cA;
        KzVector3 pb = cB;
        for (u32 k = 0; k < 3; ++k) {
            pa = pa + (N.dot(axA[k]) > 0.0f ? axA[k] * ea[k] : axA[k] * -ea[k]);
            pb = pb + (N.dot(axB[k]) > 0.0f ? axB[k] * -eb[k] : axB[k] * eb[k]);
        }
        const KzVector3 dirA = N.dot(axA[ei]) > 0.0f ? -axA[ei] : axA[ei];
        const KzVector3 dirB = N.dot(axB[ej]) > 0.0f ? axB[ej] : -axB[ej];
        const KzLineSegment segA{pa, pa + dirA * (2.0f * ea[ei])};
        const KzLineSegment segB{pb, pb + dirB * (2.0f * eb[ej])};
        if (intersecting) {
            f32 tA = 0.0f;
            f32 tB = 0.0f;
            sqDistanceSegmentSegment(segA, segB, &tA, &tB, NEAR_ZERO);
            setRecord(ra, pa + dirA * tA, N, best, 0.0f, false);
            setRecord(rb, pb + dirB * tB, -N, best, 0.0f, false);
        } else {
            ClosestPointResult r1 = scratchRecord();
            ClosestPointResult r2 = scratchRecord();
            f32 tA = 0.0f;
            f32 tB = 0.0f;
            calcContactOBBLineSegment(b, segA, &r1, &tA);
            calcContactOBBLineSegment(a, segB, &r2, &tB);
            if (r1.distance > r2.distance) {
                setRecord(ra, r2.point, r2.normal, r2.distance, 0.0f, false);
                setRecord(rb, pb + dirB * tB, -r2.normal, r2.distance, 0.0f, false);
            } else {
                setRecord(ra, pa + dirA * tA, -r1.normal, r1.distance, 0.0f, false);
                setRecord(rb, r1.point, r1.normal, r1.distance, 0.0f, false);
            }
        }
    } else {
        // Face contact: the incident box's face that looks at the reference
        // face, clipped to the reference face's side planes and below it.
        const bool refIsA = code <= 3;
        const KzOBB& ref = refIsA ? a : b;
        const KzMatrix& incInv = refIsA ? ib : ia;
        const KzVector3* axI = refIsA ? axB : axA;
        const KzVector3* axR = refIsA ? axA : axB;
        const f32* SI = refIsA ? eb : ea;
        const f32* SR = refIsA ? ea : eb;
        const KzVector3 cR = refIsA ? cA : cB;
        const KzVector3 cI = refIsA ? cB : cA;
        const KzVector3 Nr = refIsA ? N : -N;
        const KzVector3 nrv = transformDirection(incInv, Nr);
        const f32 nr[3] = {std::fabs(nrv.x), std::fabs(nrv.y), std::fabs(nrv.z)};
        const u32 lanr = largestOfThree(nr);
        const u32 a1 = lanr == 0 ? 1 : 0;
        const u32 a2 = lanr == 2 ? 1 : 2;
        KzVector3 c = cI - cR;
        if (obbContactLane(nrv, lanr) < 0.0f) {
            c = c + axI[lanr] * SI[lanr];
        } else {
            c = c - axI[lanr] * SI[lanr];
        }
        const KzVector3 h1 = axI[a1] * SI[a1];
        const KzVector3 h2 = axI[a2] * SI[a2];
        const KzVector3 corners[4] = {c + h1 + h2, c - h1 + h2, c - h1 - h2, c + h1 - h2};

        bool done = false;
        if (intersecting) {
            const u32 k = refIsA ? code - 1 : code - 4;
            const u32 i1 = k == 0 ? 1 : 0;
            const u32 i2 = k == 2 ? 1 : 2;
            const KzVector3 normals[5] = {-axR[i1], axR[i1], -axR[i2], axR[i2], -Nr};
            const f32 offsets[5] = {SR[i1], SR[i1], SR[i2], SR[i2], SR[k]};
            constexpr u32 CAPACITY = 9;
            KzVector3 buf[2][CAPACITY];
            f32 depth[CAPACITY];
            for (u32 n = 0; n < 4; ++n) buf[0][n] = corners[n];
            u32 count = 4;
            u32 src = 0;
            for (u32 n = 0; n < 5 && count != 0; ++n) {
                const KzPlane pl{{normals[n].x, normals[n].y, normals[n].z}, offsets[n]};
                clipPolygonByPlane(pl, buf[src], count, buf[1 - src], depth, &count, CAPACITY);
                src = 1 - src;
            }
            if (count != 0) {
                f32 d = -FLT_MAX;
                u32 deepest = 0;
                for (u32 n = 0; n < count; ++n) {
                    if (depth[n] > d) {
                        d = depth[n];
                        deepest = n;
                    }
                }
                if (d > -NEAR_ZERO) {
                    const KzVector3 v = buf[src][deepest] + cR;
                    const KzVector3 w = v + Nr * d;
                    setRecord(ra, refIsA ? w : v, N, -d, 0.0f, false);
                    setRecord(rb, refIsA ? v : w, -N, -d, 0.0f, false);
                    done = true;
                }
            }
        }
        if (!done) {
            // The incident-face corner nearest the reference box.
            f32 kept = FLT_MAX;
            KzVector3 onIncident(0.0f, 0.0f, 0.0f);
            KzVector3 onReference(0.0f, 0.0f, 0.0f);
            for (const KzVector3& corner : corners) {
                const KzVector3 pc = corner + cR;
                KzVector3 qc;
                const f32 q2 = sqDistanceOBBPoint(ref, pc, &qc);
                if (q2 <= kept) {
                    kept = q2;
                    onIncident = pc;
                    onReference = qc;
                }
            }
            const KzVector3 pa = refIsA ? onReference : onIncident;
            const KzVector3 pb = refIsA ? onIncident : onReference;
            const KzVector3 dir = pb - pa;
            const f32 len = dir.length();
            const KzVector3 nd = unitOrSelf(dir);
            setRecord(ra, pa, nd, len, 0.0f, false);
            setRecord(rb, pb, -nd, len, 0.0f, false);
        }
    }
    ra->param = 0.0f;
    rb->param = 0.0f;
    ra->hit = intersecting ? 1 : 0;
    rb->hit = intersecting ? 1 : 0;
    return intersecting;
}

bool calcContactOBBOBB(const KzOBB& a, const KzOBB& b, ClosestPointResult* ra, ClosestPointResult* rb) {
    ClosestPointResult sa = scratchRecord();
    ClosestPointResult sb = scratchRecord();
    const bool result = collideOBBOBB(a, b, &sa, &sb, false, true);
    if (ra) ra->copyFrom(sa);
    if (rb) rb->copyFrom(sb);
    return result;
}

bool calcContactAABBOBB(const KzAABB& box, const KzOBB& obb, ClosestPointResult* rBox, ClosestPointResult* rObb) {
    return calcContactOBBOBB(obbFromAABB(box), obb, rBox, rObb);
}

// ---- overlaps ------------------------------------------------------------------------------------

bool isHitOBBPoint(const KzOBB& box, const KzVector3& point) {
    const KzVector3 p = inverseOrIdentity(box.coord).transformPoint(point3(point));
    return !(p.x < -box.extent.x || p.x > box.extent.x || p.y < -box.extent.y || p.y > box.extent.y ||
             p.z < -box.extent.z || p.z > box.extent.z);
}

bool isHitOBBRay(const KzOBB& box, const KzRay& ray) {
    const KzMatrix inv = inverseOrIdentity(box.coord);
    const KzRay local{inv.transformPoint(point3(ray.from)), unitOrSelf(transformDirection(inv, ray.dir))};
    return intersectAABBRay(obbContactLocalBox(box), local, nullptr);
}

bool isHitOBBLineSegment(const KzOBB& box, const KzLineSegment& seg) {
    const KzMatrix inv = inverseOrIdentity(box.coord);
    const KzLineSegment local{inv.transformPoint(point3(seg.p0)), inv.transformPoint(point3(seg.p1))};
    return intersectAABBLineSegment(obbContactLocalBox(box), local, nullptr);
}

bool isHitSphereOBB(const KzSphere& sphere, const KzOBB& box) {
    const KzMatrix inv = inverseOrIdentity(box.coord);
    const f32 r = obbContactRadiusScale(inv) * sphere.radius();
    return sqDistanceAABBPoint(obbContactLocalBox(box), inv.transformPoint(point3(sphere.pos))) <= r * r;
}

bool isHitOBBSphere(const KzOBB& box, const KzSphere& sphere) { return isHitSphereOBB(sphere, box); }

bool isHitCapsuleOBB(const KzCapsule& capsule, const KzOBB& box) {
    if ((capsule.p1 - capsule.p0).lengthSq() < EPSILON) {
        return isHitSphereOBB(KzSphere{KzVector3(capsule.p0.x, capsule.p0.y, capsule.p0.z, capsule.r)}, box);
    }
    const KzMatrix inv = inverseOrIdentity(box.coord);
    KzCapsule local;
    local.p0 = inv.transformPoint(point3(capsule.p0));
    local.p1 = inv.transformPoint(point3(capsule.p1));
    local.r = obbContactRadiusScale(inv) * capsule.r;
    return isHitCapsuleAABB(local, obbContactLocalBox(box));
}

bool isHitOBBCapsule(const KzOBB& box, const KzCapsule& capsule) {
    const KzMatrix inv = inverseOrIdentity(box.coord);
    const KzVector3 p0 = inv.transformPoint(point3(capsule.p0));
    const KzVector3 p1 = inv.transformPoint(point3(capsule.p1));
    const f32 r = obbContactRadiusScale(inv) * capsule.r;
    const KzAABB l = obbContactLocalBox(box);
    const f32 d = (p1 - p0).lengthSq() < EPSILON ? sqDistanceAABBPoint(l, p0)
                                                  : sqDistanceAABBSegment(l, KzLineSegment{p0, p1}, nullptr);
    return d <= r * r;
}

bool isHitOBBPlane(const KzOBB& box, const KzPlane& plane) {
    const KzVector3 n = normalOf(plane);
    const f32 rho = std::fabs(n.dot(row(box.coord, 0))) * box.extent.x +
                    std::fabs(n.dot(row(box.coord, 1))) * box.extent.y +
                    std::fabs(n.dot(row(box.coord, 2))) * box.extent.z;
    return rho >= std::fabs(heightOver(plane, row(box.coord, 3)));
}

namespace {

// A rigid frame: affine, rows 0-2 orthonormal. Its inverse is its
// transpose, so the overlap test needs no inverse.
bool obbIsRigidFrame(const KzMatrix& m) {
    if (!isAffine(m)) return false;
    constexpr f32 kTolerance = 1e-5f;
    for (u32 i = 0; i < 3; ++i) {
        for (u32 j = i; j < 3; ++j) {
            const f32 d = m.m[i][0] * m.m[j][0] + m.m[i][1] * m.m[j][1] + m.m[i][2] * m.m[j][2];
            if (std::fabs(d - (i == j ? 1.0f : 0.0f)) > kTolerance) return false;
        }
    }
    return true;
}

// The separating-axis test of two rigid boxes over the 15 axes, with B's
// axes in A's frame as one rotation and its absolute values (nudged by an
// epsilon, so that parallel edges do not make a zero cross-product axis
// separate).
bool obbOverlapRigid(const KzOBB& a, const KzOBB& b) {
    f32 R[3][3];
    f32 absR[3][3];
    for (u32 i = 0; i < 3; ++i) {
        for (u32 j = 0; j < 3; ++j) {
            R[i][j] = a.coord.m[i][0] * b.coord.m[j][0] + a.coord.m[i][1] * b.coord.m[j][1] +
                      a.coord.m[i][2] * b.coord.m[j][2];
            absR[i][j] = std::fabs(R[i][j]) + 1e-6f;
        }
    }
    const f32 d[3] = {b.coord.m[3][0] - a.coord.m[3][0], b.coord.m[3][1] - a.coord.m[3][1],
                      b.coord.m[3][2] - a.coord.m[3][2]};
    f32 t[3];
    for (u32 i = 0; i < 3; ++i) t[i] = d[0] * a.coord.m[i][0] + d[1] * a.coord.m[i][1] + d[2] * a.coord.m[i][2];
    const f32 ea[3] = {a.extent.x, a.extent.y, a.extent.z};
    const f32 eb[3] = {b.extent.x, b.extent.y, b.extent.z};
    for (u32 i = 0; i < 3; ++i) {
        if (std::fabs(t[i]) > ea[i] + eb[0] * absR[i][0] + eb[1] * absR[i][1] + eb[2] * absR[i][2]) return false;
    }
    for (u32 j = 0; j < 3; ++j) {
        const f32 tb = t[0] * R[0][j] + t[1] * R[1][j] + t[2] * R[2][j];
        if (std::fabs(tb) > eb[j] + ea[0] * absR[0][j] + ea[1] * absR[1][j] + ea[2] * absR[2][j]) return false;
    }
    for (u32 i = 0; i < 3; ++i) {
        const u32 i1 = (i + 1) % 3, i2 = (i + 2) % 3;
        for (u32 j = 0; j < 3; ++j) {
            const u32 j1 = (j + 1) % 3, j2 = (j + 2) % 3;
            const f32 ra = ea[i1] * absR[i2][j] + ea[i2] * absR[i1][j];
            const f32 rb = eb[j1] * absR[i][j2] + eb[j2] * absR[i][j1];
            if (std::fabs(t[i2] * R[i1][j] - t[i1] * R[i2][j]) > ra + rb) return false;
        }
    }
    return true;
}

}  // namespace

bool isHitOBBOBB(const KzOBB& a, const KzOBB& b) {
    // Boxes of rigid frames (the common case) take the direct test; scaled
    // or sheared frames go through the general pair test.
    if (obbIsRigidFrame(a.coord) && obbIsRigidFrame(b.coord)) return obbOverlapRigid(a, b);
    ClosestPointResult sa = scratchRecord();
    ClosestPointResult sb = scratchRecord();
    return collideOBBOBB(a, b, &sa, &sb, true, false);
}

bool isHitAABBOBB(const KzAABB& box, const KzOBB& obb) { return isHitOBBOBB(obbFromAABB(box), obb); }

bool isHitOBBAABB(const KzOBB& obb, const KzAABB& box) { return isHitAABBOBB(box, obb); }
