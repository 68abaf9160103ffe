// Loads arbitrary bytes as a shader package ("spkg") and looks keys up in
// it: no crash, no read out of bounds, no endless chain walk.
#include <cstdint>
#include <cstdlib>

#include "engine/core/KzStream.h"
#include "engine/render/rShaderPackage.h"
#include "fuzz/ShaderFuzz.h"

// The description and the systems are made before the first input.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    shaderfuzz::shaders();
    // With SHADER_PACKAGE_SEED_DIR set, seeds made by the writers go there first.
    if (const char* dir = std::getenv("SHADER_PACKAGE_SEED_DIR")) shaderfuzz::writePackageSeeds(dir);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    shaderfuzz::shaders();
    if (size > (1u << 20)) return 0;
    KzMemoryStream stream(const_cast<uint8_t*>(data), static_cast<u32>(size), KzMemoryStream::MODE_READ);
    rShaderPackage package;
    if (!package.load(&stream)) return 0;
    // Every chain entry in its own bucket is found again by its keys (an
    // entry filed under another bucket is simply never found), and the
    // record found is whole.
    for (u32 b = 0; b < rShaderPackage::BUCKET_NUM; ++b) {
        for (u32 i = package.getBucket(b); i != 0; i = package.getChain(i).next) {
            const rShaderPackage::Chain& e = package.getChain(i);
            const sShader2::ShaderRecord* r = package.findByKeys(e.keyA, e.keyB);
            if (!r && (e.keyA & 0xFFF) == b) std::abort();
            if (!r) continue;
            volatile u32 sink = r->outputMask;
            for (u32 k = 0; k < (r->vertexSummary & 0xFF) + (r->pixelSummary & 0xFF); ++k) sink = sink + r->bindings[k];
            for (u32 k = 0; k < r->objectNum; ++k) sink = sink + r->objects[k];
            package.findByKeyA(e.keyA);
        }
    }
    return 0;
}
