// Loads arbitrary bytes as a shader cache file ("sch"): every offset, id and
// key is checked and the seal computed without a crash, an out-of-bounds
// read or an endless walk.
#include <cstdint>
#include <cstdlib>

#include "engine/core/KzStream.h"
#include "engine/render/rShaderCache.h"
#include "fuzz/ShaderFuzz.h"

// The description and the systems are made before the first input.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    shaderfuzz::shaders();
    // With SHADER_CACHE_SEED_DIR set, seeds made by the writers go there first.
    if (const char* dir = std::getenv("SHADER_CACHE_SEED_DIR")) shaderfuzz::writeCacheSeeds(dir);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    shaderfuzz::shaders();
    if (size > (1u << 20)) return 0;
    KzMemoryStream stream(const_cast<uint8_t*>(data), static_cast<u32>(size), KzMemoryStream::MODE_READ);
    rShaderCache cache;
    cache.load(&stream);
    return 0;
}
