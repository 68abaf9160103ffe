// Loads arbitrary bytes as a height field ("sbch"). Nothing may crash or
// read out of bounds; a field that loads is queried (every reported quad's
// triangles read), saved, and the saved bytes load again to the same counts.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/collision/rCollisionHeightField.h"
#include "engine/core/KzStream.h"
#include "engine/geometry/KzGeomShapes.h"

namespace {

u32 sbchFuzzQuad(void* owner, s32 x, s32 z, u32 record, void*, const cGridCollision::QueryStamp*) {
    auto* field = static_cast<rCollisionHeightField*>(owner);
    KzVector3 t0[3], t1[3], c[4];
    if (!field->getQuadTriangles(t0, t1, c, record)) __builtin_trap();
    KzVector3 n;
    field->getNormalAt(x, z, 0, &n);
    field->getAttributeAt(x, z, 1);
    return 1;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return 0;
    KzMemoryStream stream(const_cast<uint8_t*>(data), static_cast<u32>(size), KzMemoryStream::MODE_READ);
    rCollisionHeightField field;
    if (!field.load(&stream)) return 0;
    const KzAABB bounds = field.getGrid()->getBounds();
    KzGeomAABB box(bounds);
    KzGeomLineSegment segment;
    segment.mLineSegment.p0 = bounds.minpos;
    segment.mLineSegment.p1 = bounds.maxpos;
    KzGeomRayY down;
    down.mRayY = KzRayY{{(bounds.minpos.x + bounds.maxpos.x) * 0.5f, bounds.maxpos.y + 1.0f,
                         (bounds.minpos.z + bounds.maxpos.z) * 0.5f},
                        -1.0f};
    field.query(&box, &field, sbchFuzzQuad, nullptr, 0);
    field.query(&segment, &field, sbchFuzzQuad, nullptr, 1);
    field.query(&down, &field, sbchFuzzQuad, nullptr, 2);
    KzMemoryStream out(256, KzMemoryStream::MODE_WRITE | KzMemoryStream::MODE_GROW, nullptr);
    if (!field.save(&out)) __builtin_trap();
    std::vector<uint8_t> saved(out.getBuffer(), out.getBuffer() + out.tell());
    KzMemoryStream again(saved.data(), static_cast<u32>(saved.size()), KzMemoryStream::MODE_READ);
    rCollisionHeightField reloaded;
    if (!reloaded.load(&again) || reloaded.getRecordCount() != field.getRecordCount() ||
        reloaded.getHeightCount() != field.getHeightCount()) {
        __builtin_trap();
    }
    return 0;
}
