// The draw context's side of occlusion culling: choosing the occluder view
// of a camera and testing volumes against its occluders.

#include "engine/render/cDraw.h"
#include "engine/render/sOccluder.h"

namespace {

// The occluder system while occlusion is on.
const sOccluder* activeOccluder() {
    const sOccluder* occluder = sOccluder::getInstance();
    return occluder && occluder->mUseOccluder ? occluder : nullptr;
}

// Calls hides(planes) for each occluder of the view until one answers true.
template <class Hides>
bool anyOccluder(u32 view, Hides hides) {
    const sOccluder* occluder = activeOccluder();
    if (!occluder || view == 0) return false;
    const sOccluder::ViewEntry& entry = occluder->getView(view);
    const KzVector3* planes = occluder->getPlanes();
    const u32 end = entry.end < sOccluder::PLANE_MAX ? entry.end : sOccluder::PLANE_MAX;
    for (u32 p = entry.first; p + sOccluder::OCCLUDER_PLANES <= end; p += sOccluder::OCCLUDER_PLANES)
        if (hides(planes + p)) return true;
    return false;
}

}  // namespace

void cDraw::selectOccluderView(const KzMatrix& view, const KzMatrix& projection) {
    u32 index = 0;
    sOccluder* occluder = sOccluder::getInstance();
    if (occluder && (occluder->mDrawMode & mState.drawMode)) {
        const KzMatrix viewProjection = view * projection;
        index = occluder->buildView(viewProjection, inverse(viewProjection));
    }
    setOccluderViewIndex(index);
}

bool cDraw::testOccludedSphere(const KzVector3& centre, f32 radius) const {
    return anyOccluder(getOccluderView(), [&](const KzVector3* planes) {
        for (u32 p = 0; p < sOccluder::OCCLUDER_PLANES; ++p)
            if (planes[p].dot(centre) + radius > planes[p].w) return false;
        return true;
    });
}

bool cDraw::testOccludedAABB(const KzVector3& min, const KzVector3& max) const {
    const KzVector3 centre = (min + max) * 0.5f;
    const KzVector3 extents = (max - min) * 0.5f;
    return anyOccluder(getOccluderView(),
                       [&](const KzVector3* planes) { return sOccluder::isAABBOccluded(centre, extents, planes); });
}

bool cDraw::testOccludedOBB(const KzMatrix& box, const KzVector3& extents) const {
    const KzVector3 centre(box.m[3][0], box.m[3][1], box.m[3][2]);
    const KzVector3 a1 = KzVector3(box.m[0][0], box.m[0][1], box.m[0][2]) * extents.x;
    const KzVector3 a2 = KzVector3(box.m[1][0], box.m[1][1], box.m[1][2]) * extents.y;
    const KzVector3 a3 = KzVector3(box.m[2][0], box.m[2][1], box.m[2][2]) * extents.z;
    return anyOccluder(getOccluderView(),
                       [&](const KzVector3* planes) { return sOccluder::isOBBOccluded(centre, a1, a2, a3, planes); });
}
