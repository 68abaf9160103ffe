#include "engine/render/sOccluder.h"

#include <cmath>

#include "engine/core/KzProperty.h"
#include "engine/core/KzPropertyList.h"
#include "engine/render/rOccluder.h"

KZ_DTI_DEFINE(sOccluder, cSystem, 0, 0);

sOccluder* sOccluder::spInstance = nullptr;

namespace {

using P = KzProperty;

bool isIdentity(const KzMatrix& m) {
    for (u32 r = 0; r < 4; ++r)
        for (u32 c = 0; c < 4; ++c)
            if (m.m[r][c] != (r == c ? 1.0f : 0.0f)) return false;
    return true;
}

// p (x, y, z, 1) through m with the homogeneous division (1 / w taken as 0
// when w is 0); `w` receives the homogeneous w.
KzVector3 transform(const KzMatrix& m, const KzVector3& p, f32* w = nullptr) {
    const f32 hw = p.x * m.m[0][3] + p.y * m.m[1][3] + p.z * m.m[2][3] + m.m[3][3];
    const f32 inv = hw != 0.0f ? 1.0f / hw : 0.0f;
    if (w) *w = hw;
    return {(p.x * m.m[0][0] + p.y * m.m[1][0] + p.z * m.m[2][0] + m.m[3][0]) * inv,
            (p.x * m.m[0][1] + p.y * m.m[1][1] + p.z * m.m[2][1] + m.m[3][1]) * inv,
            (p.x * m.m[0][2] + p.y * m.m[1][2] + p.z * m.m[2][2] + m.m[3][2]) * inv, 0.0f};
}

bool isInside(const KzVector3& plane, const KzVector3& point) { return plane.dot(point) <= plane.w; }

// The plane with normal n (normalised unless it is zero) through `point`.
KzVector3 planeThrough(KzVector3 n, const KzVector3& point) {
    const f32 length = n.length();
    // A zero normal (an edge of length 0) leaves the plane 0 . X <= 0, which
    // every point passes: the other planes still bound the occluder.
    if (length > 0.0f) n *= 1.0f / length;
    return {n.x, n.y, n.z, n.dot(point)};
}

}  // namespace

sOccluder::sOccluder() { spInstance = this; }

sOccluder::~sOccluder() {
    if (mpOccluder) mpOccluder->release();
    mpOccluder = nullptr;
    if (spInstance == this) spInstance = nullptr;
}

KzObject* sOccluder::getOccluderObject() const { return mpOccluder; }

void sOccluder::setOccluderObject(KzObject* object) {
    setOccluder(object && object->isKindOf(rOccluder::DTI) ? static_cast<rOccluder*>(object) : nullptr);
}

void sOccluder::createProperty(KzPropertyList* list) {
    cSystem::createProperty(list);
    list->add(P::group("setting"));
    list->add(P::field("mUseOccluder", 0, this, &mUseOccluder));
    list->add(P::field("mDrawMode", 0, this, &mDrawMode));
    KzProperty occluder;
    occluder.initCustomAccessor(this, "mpOccluder", "resource",
                                P::getterOf<P::TYPE_CLASSREF, &sOccluder::getOccluderObject>(),
                                P::setterOf<P::TYPE_CLASSREF, &sOccluder::setOccluderObject>(), 0, nullptr, nullptr);
    list->add(occluder);
    list->add(P::field("mDiv", 0, this, &mDiv));
    list->add(P::groupEnd());
    list->add(P::group("debug"));
    list->add(P::field("mInfoCount", P::ATTR_NOSAVE, this, &mInfoCount));
    list->add(P::field("mDebug", 0, this, &mDebug));
    list->add(P::groupEnd());
}

void sOccluder::cleanup() {
    lock();
    mInfoCount = 0;
    unlock();
}

void sOccluder::shiftOrigin(const KzVector3& offset, const KzVector3&) {
    mOriginMatrix = KzMatrix::identity();
    mOriginMatrix.m[3][0] = offset.x;
    mOriginMatrix.m[3][1] = offset.y;
    mOriginMatrix.m[3][2] = offset.z;
}

bool sOccluder::addOccluder(cOccluderSource* source) {
    if (!source) return false;
    lock();
    const u32 quads = mpOccluder ? mpOccluder->getOccluderCount() : 0;
    // Units and resource quads together stay within the 32 candidates.
    const bool room = mOccluderNum < SOURCE_MAX && static_cast<u64>(mOccluderNum) + quads <= SOURCE_MAX - 1;
    if (room) mpOccluders[mOccluderNum++] = source;
    unlock();
    return room;
}

u32 sOccluder::removeOccluder(cOccluderSource* source) {
    lock();
    u32 index = 0;
    while (index < mOccluderNum && mpOccluders[index] != source) ++index;
    if (index < mOccluderNum) {
        mpOccluders[index] = mpOccluders[--mOccluderNum];
        mpOccluders[mOccluderNum] = nullptr;
    }
    unlock();
    return index;
}

void sOccluder::setOccluder(rOccluder* occluder) {
    lock();
    // The new one is held before the old one goes, so that setting the held
    // resource again never frees it on the way.
    if (occluder) occluder->addRef();
    if (mpOccluder) mpOccluder->release();
    mpOccluder = occluder;
    unlock();
}

void sOccluder::setMoverMatrix(const KzMatrix& matrix) { mMoverMatrix = matrix; }

bool sOccluder::buildOccluder(const KzVector3 quad[4], const KzMatrix& viewProjection,
                              const KzMatrix& viewProjectionInverse, KzVector3 planes[OCCLUDER_PLANES]) {
    KzVector3 ray[4];
    for (u32 k = 0; k < 4; ++k) {
        f32 w = 0.0f;
        const KzVector3 projected = transform(viewProjection, quad[k], &w);
        // In front of the near plane, or on or behind the eye's plane (where
        // the division would flip the depth back into range).
        if (projected.z < 0.0f || w <= 0.0f) return false;
        const KzVector3 nearPoint =
            transform(viewProjectionInverse, KzVector3(projected.x, projected.y, 0.0f, 0.0f));
        ray[k] = quad[k] - nearPoint;
    }
    KzVector3 n = (quad[1] - quad[0]).cross(quad[2] - quad[0]);
    const f32 facing = n.dot(ray[0]);
    if (facing == 0.0f || !std::isfinite(facing)) return false;
    const bool flipped = facing > 0.0f;
    if (flipped) n = -n;
    planes[0] = planeThrough(n, quad[0]);
    for (u32 k = 0; k < 4; ++k) {
        const KzVector3 edge = quad[(k + 1) & 3] - quad[k];
        planes[1 + k] = planeThrough(flipped ? edge.cross(ray[k]) : ray[k].cross(edge), quad[k]);
    }
    return true;
}

u32 sOccluder::buildView(const KzMatrix& viewProjection, const KzMatrix& viewProjectionInverse) {
    lock();
    if (!mUseOccluder || isIdentity(viewProjection)) {
        unlock();
        return 0;
    }
    const u32 v = mInfoCount + 1;
    const u32 first = mViews[v - 1 < VIEW_MAX ? v - 1 : 0].end;
    // Past the last view, or no room left for one occluder: no occlusion.
    if (v >= VIEW_MAX || first + OCCLUDER_PLANES > PLANE_MAX) {
        unlock();
        return 0;
    }
    mViews[v] = ViewEntry{static_cast<u16>(first), static_cast<u16>(first)};
    mInfoCount = v;

    const KzMatrix* shift = !isIdentity(mMoverMatrix) ? &mMoverMatrix
                            : !isIdentity(mOriginMatrix) ? &mOriginMatrix
                                                         : nullptr;
    KzVector3 corners[CANDIDATE_MAX][4];
    KzVector3 candidates[CANDIDATE_MAX][OCCLUDER_PLANES];
    u32 count = 0;
    // However many quads the sources and the resource hold, at most
    // CANDIDATE_MAX candidates are built.
    auto consider = [&](const KzVector3* quad) {
        if (count >= CANDIDATE_MAX) return;
        for (u32 k = 0; k < 4; ++k) corners[count][k] = shift ? transform(*shift, quad[k]) : quad[k];
        if (buildOccluder(corners[count], viewProjection, viewProjectionInverse, candidates[count])) ++count;
    };
    for (u32 i = 0; i < mOccluderNum; ++i)
        if (const KzVector3* quad = mpOccluders[i]->getOccluderQuad()) consider(quad);
    if (mpOccluder)
        for (u32 i = 0; i < mpOccluder->getOccluderCount(); ++i) consider(mpOccluder->getOccluder(i)->mQuad);

    // An occluder that another one hides completely adds nothing. One that
    // was dropped already is not asked again: of two occluders that hide
    // each other (the same quad twice) one stays.
    bool dropped[CANDIDATE_MAX] = {};
    u32 end = first;
    for (u32 i = 0; i < count; ++i) {
        for (u32 j = 0; j < count && !dropped[i]; ++j) {
            if (j == i || dropped[j]) continue;
            bool hidden = true;
            for (u32 k = 0; k < 4 && hidden; ++k)
                for (u32 p = 0; p < OCCLUDER_PLANES && hidden; ++p) hidden = isInside(candidates[j][p], corners[i][k]);
            dropped[i] = hidden;
        }
        if (dropped[i]) continue;
        // A full store keeps what fits; the next view finds no room.
        if (end + OCCLUDER_PLANES > PLANE_MAX) break;
        for (u32 p = 0; p < OCCLUDER_PLANES; ++p) mPlanes[end + p] = candidates[i][p];
        end += OCCLUDER_PLANES;
    }
    mViews[v].end = static_cast<u16>(end);
    if (end == first) {
        mInfoCount = v - 1;
        unlock();
        return 0;
    }
    unlock();
    return v;
}

bool sOccluder::isOBBOccluded(const KzVector3& centre, const KzVector3& a1, const KzVector3& a2, const KzVector3& a3,
                              const KzVector3* planes) {
    for (u32 p = 0; p < OCCLUDER_PLANES; ++p) {
        const KzVector3& n = planes[p];
        if (n.dot(centre) + std::fabs(n.dot(a1)) + std::fabs(n.dot(a2)) + std::fabs(n.dot(a3)) > n.w) return false;
    }
    return true;
}

bool sOccluder::isAABBOccluded(const KzVector3& centre, const KzVector3& extents, const KzVector3* planes) {
    for (u32 p = 0; p < OCCLUDER_PLANES; ++p) {
        const KzVector3& n = planes[p];
        const f32 reach = std::fabs(extents.x * n.x) + std::fabs(extents.y * n.y) + std::fabs(extents.z * n.z);
        if (n.dot(centre) + reach > n.w) return false;
    }
    return true;
}
