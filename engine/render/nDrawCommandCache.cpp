#include "engine/render/nDrawCommandCache.h"

#include "engine/core/KzCrc.h"

KZ_DTI_DEFINE_NAMED(nDraw::CommandCache, "nDraw::CommandCache", nDraw::Resource, 0, 0, true);

namespace nDraw {

CommandCache::CommandCache() = default;

CommandCache::~CommandCache() { kzDtiFree(DTI, mpData); }

u32 CommandCache::signatureOf(const u16* dependencies, u32 count, const sShader2::RuntimeEntry* table) {
    u32 crc = 0xFFFFFFFFu;
    for (u32 i = 0; i < count; ++i) {
        const u32 word = table ? table[dependencies[i] & 0xFFF].extra & ~0xFFFu : 0;
        const u8 bytes[4] = {static_cast<u8>(word), static_cast<u8>(word >> 8), static_cast<u8>(word >> 16),
                             static_cast<u8>(word >> 24)};
        crc = crc32Bytes(bytes, 4, crc);
    }
    return crc;
}

bool CommandCache::isValid(const sShader2::RuntimeEntry* table) const {
    return signatureOf(mDependencies, getDependencyCount(), table) == mSignature;
}

}  // namespace nDraw
