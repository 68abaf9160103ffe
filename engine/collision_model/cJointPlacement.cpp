#include "engine/collision_model/cJointPlacement.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "engine/geometry/KzGeomMath.h"
#include "engine/model/uModel.h"

namespace nJointPlacement {

namespace {

KzVector3 placeLane0(const KzVector3& v) { return KzVector3(v.x, v.y, v.z, 0.0f); }

KzVector3 placeRow(const KzMatrix& m, u32 r) { return KzVector3(m.m[r][0], m.m[r][1], m.m[r][2], 0.0f); }

// p * M as a row vector, written out so that the per-frame path keeps it
// inline.
inline KzVector3 placeTransform(const KzMatrix& m, const KzVector3& p) {
    return KzVector3(p.x * m.m[0][0] + p.y * m.m[1][0] + p.z * m.m[2][0] + m.m[3][0],
                     p.x * m.m[0][1] + p.y * m.m[1][1] + p.z * m.m[2][1] + m.m[3][1],
                     p.x * m.m[0][2] + p.y * m.m[1][2] + p.z * m.m[2][2] + m.m[3][2], 0.0f);
}

inline KzMatrix placeProduct(const KzMatrix& a, const KzMatrix& b) {
    KzMatrix r;
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) {
            r.m[i][j] = a.m[i][0] * b.m[0][j] + a.m[i][1] * b.m[1][j] + a.m[i][2] * b.m[2][j] + a.m[i][3] * b.m[3][j];
        }
    }
    return r;
}

// A world size divided by its scale; the local size stays when the scale
// is 0 (a zero-scaled world size says nothing about it).
f32 placeUnscale(f32 size, f32 scale, f32 local) { return scale != 0.0f ? size / scale : local; }

bool placesPoints(Rule r) { return r == RULE_TRANSFORM || r == RULE_OFFSET || r == RULE_SNAP; }

}  // namespace

KzMatrix unitPose(const uModel& model) {
    const f32 x = model.mQuat.x, y = model.mQuat.y, z = model.mQuat.z, w = model.mQuat.w;
    KzMatrix m;
    m.m[0][0] = 1.0f - 2.0f * (y * y + z * z);
    m.m[0][1] = 2.0f * (x * y + w * z);
    m.m[0][2] = 2.0f * (x * z - w * y);
    m.m[0][3] = 0.0f;
    m.m[1][0] = 2.0f * (x * y - w * z);
    m.m[1][1] = 1.0f - 2.0f * (x * x + z * z);
    m.m[1][2] = 2.0f * (y * z + w * x);
    m.m[1][3] = 0.0f;
    m.m[2][0] = 2.0f * (x * z + w * y);
    m.m[2][1] = 2.0f * (y * z - w * x);
    m.m[2][2] = 1.0f - 2.0f * (x * x + y * y);
    m.m[2][3] = 0.0f;
    const KzMatrix& world = model.getWorldMatrix();
    m.m[3][0] = world.m[3][0];
    m.m[3][1] = world.m[3][1];
    m.m[3][2] = world.m[3][2];
    m.m[3][3] = 1.0f;
    return m;
}

const KzMatrix gPlacementIdentity = KzMatrix::identity();

const KzMatrix& jointMatrix(const uModel& model, u32 jointNo) {
    if (!model.getJointNoMap()) return identityMatrix();
    const uModel::Joint* joint = model.getJointByNo(jointNo & 0xFFu);
    return joint ? joint->mWmat : identityMatrix();
}

f32 scaleFactor(const uModel& model) { return std::max({model.mScale.x, model.mScale.y, model.mScale.z}); }

KzVector3 scaleVector(const uModel& model) { return placeLane0(model.mScale); }

KzSphere worldSphere(const Frame& f, const KzSphere& local) {
    if (!f.hasModel) return local;
    const KzVector3 c = placeLane0(local.pos);
    KzVector3 out;
    switch (f.rule) {
        case RULE_OFFSET: out = c + placeRow(f.m0(), 3); break;
        case RULE_SNAP: out = placeRow(f.m0(), 3); break;
        case RULE_TRANSFORM:
        case RULE_SPAN: out = placeTransform(f.m0(), c); break;
        default: out = c; break;
    }
    return KzSphere{KzVector3(out.x, out.y, out.z, local.pos.w * f.s)};
}

KzCapsule worldCapsule(const Frame& f, const KzCapsule& local) {
    if (!f.hasModel) return local;
    KzCapsule out;
    out.r = local.r * f.s;
    const KzVector3 t0 = placeRow(f.m0(), 3), t1 = placeRow(f.m1(), 3);
    switch (f.rule) {
        case RULE_OFFSET:
            out.p0 = placeLane0(local.p0) + t0;
            out.p1 = placeLane0(local.p1) + t1;
            break;
        case RULE_SNAP:
            out.p0 = t0;
            out.p1 = t1;
            break;
        case RULE_TRANSFORM:
            out.p0 = placeTransform(f.m0(), local.p0);
            out.p1 = placeTransform(f.m1(), local.p1);
            break;
        case RULE_SPAN: {
            const KzVector3 d = t1 - t0;
            const f32 len = d.length();
            const KzVector3 u = len < FLT_EPSILON ? d : d * (1.0f / len);
            out.p0 = t0 + u * out.r;
            out.p1 = t1 - u * out.r;
            KzVector3 v = out.p1 - out.p0;
            const f32 vl = v.length();
            if (vl >= FLT_EPSILON) v = v * (1.0f / vl);
            if (v.dot(u) < 0.0f) {
                // The joints are closer than two radii: a segment of length
                // 2 along the joints about their midpoint.
                out.p0 = t0 + d * 0.5f - u;
                out.p1 = t1 - d * 0.5f + u;
            }
            break;
        }
        default:
            out.p0 = placeLane0(local.p0);
            out.p1 = placeLane0(local.p1);
            break;
    }
    return out;
}

KzOBB worldOBB(const Frame& f, const KzOBB& local) {
    if (!f.hasModel) return local;
    KzOBB out;
    out.coord = local.coord;
    switch (f.rule) {
        case RULE_OFFSET:
            out.coord.m[3][0] += f.m0().m[3][0];
            out.coord.m[3][1] += f.m0().m[3][1];
            out.coord.m[3][2] += f.m0().m[3][2];
            out.coord.m[3][3] = 1.0f;
            break;
        case RULE_SNAP:
            for (u32 c = 0; c < 4; ++c) out.coord.m[3][c] = f.m0().m[3][c];
            break;
        case RULE_TRANSFORM: out.coord = placeProduct(local.coord, f.m0()); break;
        default: break;
    }
    out.extent = KzVector3(local.extent.x * f.S.x, local.extent.y * f.S.y, local.extent.z * f.S.z, 0.0f);
    return out;
}

KzCylinder worldCylinder(const Frame& f, const KzCylinder& local) {
    if (!f.hasModel) return local;
    KzCylinder out;
    out.r = local.r * f.s;
    const KzVector3 t0 = placeRow(f.m0(), 3);
    switch (f.rule) {
        case RULE_OFFSET:
            out.p0 = placeLane0(local.p0) + t0;
            out.p1 = placeLane0(local.p1) + t0;
            break;
        case RULE_SNAP: out.p0 = out.p1 = t0; break;
        case RULE_TRANSFORM:
            out.p0 = placeTransform(f.m0(), local.p0);
            out.p1 = placeTransform(f.m0(), local.p1);
            break;
        default:
            out.p0 = placeLane0(local.p0);
            out.p1 = placeLane0(local.p1);
            break;
    }
    return out;
}

KzCapsule worldSweptSphere(const Frame& f, const KzCapsule& local, const KzVector3& before) {
    if (!f.hasModel) return local;
    KzCapsule out;
    out.r = local.r * f.s;
    switch (f.rule) {
        case RULE_OFFSET:
            out.p0 = placeLane0(before);
            out.p1 = placeLane0(local.p1) + placeRow(f.m0(), 3);
            break;
        case RULE_SNAP:
            out.p0 = placeLane0(before);
            out.p1 = placeRow(f.m0(), 3);
            break;
        case RULE_TRANSFORM:
            out.p0 = placeLane0(before);
            out.p1 = placeTransform(f.m0(), local.p1);
            break;
        default:
            out.p0 = placeLane0(local.p0);
            out.p1 = placeLane0(local.p1);
            break;
    }
    return out;
}

void localSphere(const Frame& f, const KzSphere& world, KzSphere& local) {
    if (!f.hasModel) {
        local = world;
        return;
    }
    const KzVector3 c = placeLane0(world.pos);
    KzVector3 out = placeLane0(local.pos);
    switch (f.rule) {
        case RULE_OFFSET: out = c - placeRow(f.m0(), 3); break;
        case RULE_SNAP: out = KzVector3(0.0f, 0.0f, 0.0f, 0.0f); break;
        case RULE_TRANSFORM:
        case RULE_SPAN: out = placeTransform(kzgeom::inverseOrIdentity(f.m0()), c); break;
        case RULE_NONE: out = c; break;
        default: break;
    }
    local.pos = KzVector3(out.x, out.y, out.z, placeUnscale(world.pos.w, f.s, local.pos.w));
}

void localCapsule(const Frame& f, const KzCapsule& world, KzCapsule& local) {
    if (!f.hasModel) {
        local.assign(world);
        return;
    }
    const KzVector3 zero(0.0f, 0.0f, 0.0f, 0.0f);
    switch (f.rule) {
        case RULE_OFFSET:
            local.p0 = placeLane0(world.p0) - placeRow(f.m0(), 3);
            local.p1 = placeLane0(world.p1) - placeRow(f.m1(), 3);
            break;
        case RULE_SNAP:
        case RULE_SPAN: local.p0 = local.p1 = zero; break;
        case RULE_TRANSFORM:
            local.p0 = placeTransform(kzgeom::inverseOrIdentity(f.m0()), world.p0);
            local.p1 = placeTransform(kzgeom::inverseOrIdentity(f.m1()), world.p1);
            break;
        default: break;
    }
    local.r = placeUnscale(world.r, f.s, local.r);
}

void localOBB(const Frame& f, const KzOBB& world, KzOBB& local) {
    if (!f.hasModel) {
        local.assign(world);
        return;
    }
    switch (f.rule) {
        case RULE_OFFSET:
            local.coord = world.coord;
            local.coord.m[3][0] = world.coord.m[3][0] - f.m0().m[3][0];
            local.coord.m[3][1] = world.coord.m[3][1] - f.m0().m[3][1];
            local.coord.m[3][2] = world.coord.m[3][2] - f.m0().m[3][2];
            local.coord.m[3][3] = 1.0f;
            break;
        case RULE_SNAP:
            local.coord = world.coord;
            local.coord.m[3][0] = local.coord.m[3][1] = local.coord.m[3][2] = 0.0f;
            local.coord.m[3][3] = 1.0f;
            break;
        case RULE_TRANSFORM: local.coord = world.coord * kzgeom::inverseOrIdentity(f.m0()); break;
        default: break;
    }
    local.extent = KzVector3(placeUnscale(world.extent.x, f.S.x, local.extent.x),
                             placeUnscale(world.extent.y, f.S.y, local.extent.y),
                             placeUnscale(world.extent.z, f.S.z, local.extent.z), 0.0f);
}

void localCylinder(const Frame& f, const KzCylinder& world, KzCylinder& local) {
    if (!f.hasModel) {
        local = world;
        return;
    }
    switch (f.rule) {
        case RULE_OFFSET:
            local.p0 = placeLane0(world.p0) - placeRow(f.m0(), 3);
            local.p1 = placeLane0(world.p1) - placeRow(f.m0(), 3);
            break;
        case RULE_SNAP: local.p0 = local.p1 = KzVector3(0.0f, 0.0f, 0.0f, 0.0f); break;
        case RULE_TRANSFORM: {
            const KzMatrix inv = kzgeom::inverseOrIdentity(f.m0());
            local.p0 = placeTransform(inv, world.p0);
            local.p1 = placeTransform(inv, world.p1);
            break;
        }
        default: break;
    }
    local.r = placeUnscale(world.r, f.s, local.r);
}

bool localSweptSphere(const Frame& f, const KzCapsule& world, KzCapsule& local) {
    if (!f.hasModel) {
        local.assign(world);
        return false;
    }
    switch (f.rule) {
        case RULE_OFFSET: local.p1 = placeLane0(world.p1) - placeRow(f.m0(), 3); break;
        case RULE_SNAP: local.p1 = KzVector3(0.0f, 0.0f, 0.0f, 0.0f); break;
        case RULE_TRANSFORM: local.p1 = placeTransform(kzgeom::inverseOrIdentity(f.m0()), world.p1); break;
        default: break;
    }
    local.r = placeUnscale(world.r, f.s, local.r);
    if (!placesPoints(f.rule)) return false;
    local.p0 = local.p1;
    return true;
}

void sphereBox(const KzSphere& s, KzVector3& mn, KzVector3& mx) {
    const f32 r = s.pos.w;
    mn = KzVector3(s.pos.x - r, s.pos.y - r, s.pos.z - r, 0.0f);
    mx = KzVector3(s.pos.x + r, s.pos.y + r, s.pos.z + r, 0.0f);
}

void capsuleBox(const KzVector3& p0, const KzVector3& p1, f32 r, KzVector3& mn, KzVector3& mx) {
    mn = KzVector3(std::min(p0.x, p1.x) - r, std::min(p0.y, p1.y) - r, std::min(p0.z, p1.z) - r, 0.0f);
    mx = KzVector3(std::max(p0.x, p1.x) + r, std::max(p0.y, p1.y) + r, std::max(p0.z, p1.z) + r, 0.0f);
}

void obbBox(const KzOBB& b, KzVector3& mn, KzVector3& mx) {
    // Half sizes of the box along x, y and z: the sum of each axis's reach.
    const KzVector3 c = placeRow(b.coord, 3);
    f32 h[3];
    for (u32 k = 0; k < 3; ++k) {
        h[k] = std::fabs(b.coord.m[0][k]) * b.extent.x + std::fabs(b.coord.m[1][k]) * b.extent.y +
               std::fabs(b.coord.m[2][k]) * b.extent.z;
    }
    mn = KzVector3(c.x - h[0], c.y - h[1], c.z - h[2], 0.0f);
    mx = KzVector3(c.x + h[0], c.y + h[1], c.z + h[2], 0.0f);
}

KzSphere fallbackSphere(f32 size) { return KzSphere{KzVector3(0.0f, 0.0f, 0.0f, size)}; }

KzCapsule fallbackCapsule(f32 size) {
    KzCapsule c;
    c.p0 = KzVector3(0.0f, 0.0f, 0.0f, 0.0f);
    c.p1 = KzVector3(1.0f, 1.0f, 1.0f, 0.0f);
    c.r = size;
    return c;
}

KzOBB fallbackOBB(f32 size) {
    KzOBB b;
    b.coord = KzMatrix::identity();
    b.extent = KzVector3(size, size, size, 0.0f);
    return b;
}

KzCylinder fallbackCylinder(f32 size) {
    KzCylinder c;
    c.p0 = KzVector3(0.0f, 0.0f, 0.0f, 0.0f);
    c.p1 = KzVector3(1.0f, 1.0f, 1.0f, 0.0f);
    c.r = size;
    return c;
}

}  // namespace nJointPlacement
