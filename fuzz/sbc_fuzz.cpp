// Loads arbitrary bytes as a static collision mesh ("sbc"). Nothing may
// crash or touch memory outside the mesh's block: a mesh that loads is
// walked at its root and in every part with a box, a segment, a ray and a
// vertical ray, for all hits and for the first hit, and then unloaded.
#include <cstddef>
#include <cstdint>

#include "engine/collision/rCollision.h"
#include "engine/core/KzStream.h"
#include "engine/geometry/KzGeomShapes.h"

namespace {

u32 sbcFuzzLeaf(void* owner, void*, u32 leaf, const cGridCollision::QueryStamp*) {
    auto* count = static_cast<u32*>(owner);
    ++*count;
    return leaf & 1u;
}

void sbcFuzzWalk(rCollision& mesh, KzGeometry* query) {
    u32 count = 0;
    mesh.traverseRoot(query, &count, sbcFuzzLeaf, nullptr, 0);
    mesh.traverseRootFirst(query, &count, sbcFuzzLeaf, nullptr, 0);
    for (u32 p = 0; p <= mesh.getPartCount(); ++p) {
        mesh.traversePart(p, query, &count, sbcFuzzLeaf, nullptr, 1);
        mesh.traversePartFirst(p, query, &count, sbcFuzzLeaf, nullptr, 41);
        const rCollision::Part* part = mesh.getPart(p);
        for (u32 l = 0; part && l < part->mPrimitiveCount; ++l) {
            const rCollision::Primitive* prim = mesh.getPrimitive(p, l);
            if (!prim || !mesh.getPrimitiveAttribute(p, l)) __builtin_trap();
            for (u32 c = 0; c < 3; ++c) {
                if (!mesh.getVertex(p, prim->mTriangle[0], c)) __builtin_trap();
            }
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return 0;
    KzMemoryStream stream(const_cast<uint8_t*>(data), static_cast<u32>(size), KzMemoryStream::MODE_READ);
    rCollision mesh;
    if (!mesh.load(&stream)) {
        if (mesh.getPartCount() != 0) __builtin_trap();
        return 0;
    }
    const KzVector3 lo = mesh.getHeader().mMin;
    const KzVector3 hi = mesh.getHeader().mMax;
    KzGeomAABB box(KzAABB{lo, hi});
    KzGeomLineSegment segment;
    segment.mLineSegment.p0 = lo;
    segment.mLineSegment.p1 = hi;
    KzGeomRay ray;
    ray.mRay.from = KzVector3(lo.x - 1.0f, (lo.y + hi.y) * 0.5f, (lo.z + hi.z) * 0.5f, 0.0f);
    ray.mRay.dir = KzVector3(1.0f, 0.01f, 0.02f, 0.0f);
    KzGeomRayY down;
    down.mRayY = KzRayY{{(lo.x + hi.x) * 0.5f, hi.y + 1.0f, (lo.z + hi.z) * 0.5f}, -1.0f};
    sbcFuzzWalk(mesh, &box);
    sbcFuzzWalk(mesh, &segment);
    sbcFuzzWalk(mesh, &ray);
    sbcFuzzWalk(mesh, &down);
    mesh.unload();
    return 0;
}
