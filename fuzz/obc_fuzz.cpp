// Loads arbitrary bytes as a collision object ("obc"). Nothing may crash or
// read out of bounds; an object that loads is walked (every shape's box),
// saved, and the saved bytes load again and save to the same bytes.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/collision/rCollisionObj.h"
#include "engine/core/KzStream.h"
#include "engine/geometry/KzGeometry.h"

namespace {

std::vector<uint8_t> obcFuzzSave(rCollisionObj& obj) {
    KzMemoryStream out(256, KzMemoryStream::MODE_WRITE | KzMemoryStream::MODE_GROW, nullptr);
    if (!obj.save(&out)) __builtin_trap();
    return std::vector<uint8_t>(out.getBuffer(), out.getBuffer() + out.tell());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return 0;
    KzMemoryStream stream(const_cast<uint8_t*>(data), static_cast<u32>(size), KzMemoryStream::MODE_READ);
    rCollisionObj obj;
    if (!obj.load(&stream)) {
        if (obj.getPartsNum() || obj.getRecordNum()) __builtin_trap();
        return 0;
    }
    for (u32 p = 0; p < obj.getPartsNum(); ++p) {
        const rCollisionObj::cPartsData* part = obj.getPart(p);
        if (part->mGeometryWords.size() != part->getGeometryNum()) __builtin_trap();
        for (u32 g = 0; g < part->getGeometryNum(); ++g) {
            KzAABB box;
            part->getGeometry(g)->getAABB(&box);
        }
    }
    const std::vector<uint8_t> saved = obcFuzzSave(obj);
    KzMemoryStream again(const_cast<uint8_t*>(saved.data()), static_cast<u32>(saved.size()), KzMemoryStream::MODE_READ);
    rCollisionObj reloaded;
    if (!reloaded.load(&again) || reloaded.getPartsNum() != obj.getPartsNum() ||
        reloaded.getRecordNum() != obj.getRecordNum() || obcFuzzSave(reloaded) != saved) {
        __builtin_trap();
    }
    return 0;
}
