// The draw context's side of occlusion culling: choosing the occluder view
// of a camera and testing volumes against its occluders.

#include "engine/render/cDraw.h"
#include "engine/render/sOccluder.h"

namespace {

// The inverse by cofactors; a matrix whose determinant is 0 gives the
// identity.
KzMatrix inverseOf(const KzMatrix& matrix) {
    const f32* a = &matrix.m[0][0];
    f32 c[16];
    c[0] = a[5] * a[10] * a[15] - a[5] * a[11] * a[14] - a[9] * a[6] * a[15] + a[9] * a[7] * a[14] +
           a[13] * a[6] * a[11] - a[13] * a[7] * a[10];
    c[4] = -a[4] * a[10] * a[15] + a[4] * a[11] * a[14] + a[8] * a[6] * a[15] - a[8] * a[7] * a[14] -
           a[12] * a[6] * a[11] + a[12] * a[7] * a[10];
    c[8] = a[4] * a[9] * a[15] - a[4] * a[11] * a[13] - a[8] * a[5] * a[15] + a[8] * a[7] * a[13] +
           a[12] * a[5] * a[11] - a[12] * a[7] * a[9];
    c[12] = -a[4] * a[9] * a[14] + a[4] * a[10] * a[13] + a[8] * a[5] * a[14] - a[8] * a[6] * a[13] -
            a[12] * a[5] * a[10] + a[12] * a[6] * a[9];
    c[1] = -a[1] * a[10] * a[15] + a[1] * a[11] * a[14] + a[9] * a[2] * a[15] - a[9] * a[3] * a[14] -
           a[13] * a[2] * a[11] + a[13] * a[3] * a[10];
    c[5] = a[0] * a[10] * a[15] - a[0] * a[11] * a[14] - a[8] * a[2] * a[15] + a[8] * a[3] * a[14] +
           a[12] * a[2] * a[11] - a[12] * a[3] * a[10];
    c[9] = -a[0] * a[9] * a[15] + a[0] * a[11] * a[13] + a[8] * a[1] * a[15] - a[8] * a[3] * a[13] -
           a[12] * a[1] * a[11] + a[12] * a[3] * a[9];
    c[13] = a[0] * a[9] * a[14] - a[0] * a[10] * a[13] - a[8] * a[1] * a[14] + a[8] * a[2] * a[13] +
            a[12] * a[1] * a[10] - a[12] * a[2] * a[9];
    c[2] = a[1] * a[6] * a[15] - a[1] * a[7] * a[14] - a[5] * a[2] * a[15] + a[5] * a[3] * a[14] +
           a[13] * a[2] * a[7] - a[13] * a[3] * a[6];
    c[6] = -a[0] * a[6] * a[15] + a[0] * a[7] * a[14] + a[4] * a[2] * a[15] - a[4] * a[3] * a[14] -
           a[12] * a[2] * a[7] + a[12] * a[3] * a[6];
    c[10] = a[0] * a[5] * a[15] - a[0] * a[7] * a[13] - a[4] * a[1] * a[15] + a[4] * a[3] * a[13] +
            a[12] * a[1] * a[7] - a[12] * a[3] * a[5];
    c[14] = -a[0] * a[5] * a[14] + a[0] * a[6] * a[13] + a[4] * a[1] * a[14] - a[4] * a[2] * a[13] -
            a[12] * a[1] * a[6] + a[12] * a[2] * a[5];
    c[3] = -a[1] * a[6] * a[11] + a[1] * a[7] * a[10] + a[5] * a[2] * a[11] - a[5] * a[3] * a[10] -
           a[9] * a[2] * a[7] + a[9] * a[3] * a[6];
    c[7] = a[0] * a[6] * a[11] - a[0] * a[7] * a[10] - a[4] * a[2] * a[11] + a[4] * a[3] * a[10] +
           a[8] * a[2] * a[7] - a[8] * a[3] * a[6];
    c[11] = -a[0] * a[5] * a[11] + a[0] * a[7] * a[9] + a[4] * a[1] * a[11] - a[4] * a[3] * a[9] -
            a[8] * a[1] * a[7] + a[8] * a[3] * a[5];
    c[15] = a[0] * a[5] * a[10] - a[0] * a[6] * a[9] - a[4] * a[1] * a[10] + a[4] * a[2] * a[9] +
            a[8] * a[1] * a[6] - a[8] * a[2] * a[5];
    const f32 det = a[0] * c[0] + a[1] * c[4] + a[2] * c[8] + a[3] * c[12];
    if (det == 0.0f) return KzMatrix::identity();
    KzMatrix out;
    const f32 inv = 1.0f / det;
    for (u32 i = 0; i < 16; ++i) out.m[i / 4][i % 4] = c[i] * inv;
    return out;
}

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
        index = occluder->buildView(viewProjection, inverseOf(viewProjection));
        if (index > RENDER_OCCLUDER_VIEW) index = 0;
    }
    mState.renderFlags = (mState.renderFlags & ~RENDER_OCCLUDER_VIEW) | index;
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
