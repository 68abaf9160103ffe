// Loads arbitrary bytes as a dynamic collision mesh ("dsc"). Nothing may
// crash or read out of bounds; a mesh that loads has every index inside its
// arrays (each triangle's corners and each part's triangles are read), is
// saved, and the saved bytes load again and save to the same bytes.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/collision/rDynamicSbc.h"
#include "engine/core/KzStream.h"

namespace {

std::vector<uint8_t> dscFuzzSave(rDynamicSbc& mesh) {
    KzMemoryStream out(512, KzMemoryStream::MODE_WRITE | KzMemoryStream::MODE_GROW, nullptr);
    if (!mesh.save(&out)) __builtin_trap();
    return std::vector<uint8_t>(out.getBuffer(), out.getBuffer() + out.tell());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return 0;
    KzMemoryStream stream(const_cast<uint8_t*>(data), static_cast<u32>(size), KzMemoryStream::MODE_READ);
    rDynamicSbc mesh;
    if (!mesh.load(&stream)) {
        if (mesh.mVertexNum || mesh.mTriangleNum || mesh.mPartsNum) __builtin_trap();
        return 0;
    }
    f32 sum = 0.0f;
    for (u32 p = 0; p < mesh.mPartsNum; ++p) {
        for (u32 k = 0; k < mesh.mpParts[p].mIndexNum; ++k) {
            const rDynamicSbc::DscTriangle& t = mesh.mpTriangle[mesh.mpParts[p].mpIndex[k]];
            for (u16 v : t.mVertex) sum += mesh.mpVertexPos[v].x;
        }
    }
    for (u8 c : mesh.mJointMap)
        if (c != rDynamicSbc::NO_JOINT) sum += mesh.mpJoint[c].mInvBind.m[0][0];
    (void)sum;
    const std::vector<uint8_t> saved = dscFuzzSave(mesh);
    KzMemoryStream again(const_cast<uint8_t*>(saved.data()), static_cast<u32>(saved.size()), KzMemoryStream::MODE_READ);
    rDynamicSbc reloaded;
    if (!reloaded.load(&again) || dscFuzzSave(reloaded) != saved) __builtin_trap();
    return 0;
}
