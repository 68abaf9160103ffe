// Loads arbitrary bytes as an occluder set ("occ"). Nothing may crash or
// read out of bounds; a set that loads saves back to a file that loads to
// the same bytes, and its quads (any floats, NaN included) go through the
// occluder system's view building. With OCC_SEED_DIR set, writes a valid
// file there first as a seed.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/core/KzStream.h"
#include "engine/render/rOccluder.h"
#include "engine/render/sOccluder.h"

namespace {

std::vector<u8> saved(rOccluder& resource) {
    KzMemoryStream out(64, KzMemoryStream::MODE_WRITE | KzMemoryStream::MODE_GROW, nullptr);
    if (!resource.save(&out)) std::abort();
    return std::vector<u8>(out.getBuffer(), out.getBuffer() + out.tell());
}

void writeSeed(const char* dir) {
    rOccluder resource;
    if (!resource.resize(3)) return;
    for (u32 i = 0; i < 3; ++i)
        for (u32 k = 0; k < 4; ++k) resource.getOccluder(i)->mQuad[k].z = 10.0f + 5.0f * static_cast<f32>(i);
    const std::vector<u8> bytes = saved(resource);
    const std::string path = std::string(dir) + "/sample.occ";
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    if (const char* dir = std::getenv("OCC_SEED_DIR")) writeSeed(dir);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const u8* data, size_t size) {
    if (size > 0x100000) return 0;
    std::vector<u8> input(data, data + size);
    KzMemoryStream in(input.data(), static_cast<u32>(input.size()), KzMemoryStream::MODE_READ);
    auto* resource = new rOccluder;
    if (!resource->load(&in)) {
        resource->release();
        return 0;
    }
    const std::vector<u8> first = saved(*resource);
    {
        std::vector<u8> copy = first;
        KzMemoryStream again(copy.data(), static_cast<u32>(copy.size()), KzMemoryStream::MODE_READ);
        rOccluder reloaded;
        if (!reloaded.load(&again) || saved(reloaded) != first) std::abort();
    }
    {
        sOccluder occluder;
        occluder.setOccluder(resource);
        KzMatrix vp{}, inverse{};
        const f32 a = 1000.0f / 999.0f, b = -1000.0f / 999.0f;
        vp.m[0][0] = vp.m[1][1] = 1.0f;
        vp.m[2][2] = a;
        vp.m[2][3] = 1.0f;
        vp.m[3][2] = b;
        inverse.m[0][0] = inverse.m[1][1] = 1.0f;
        inverse.m[2][3] = 1.0f / b;
        inverse.m[3][2] = 1.0f;
        inverse.m[3][3] = -a / b;
        for (u32 i = 0; i < 20; ++i) {
            const u32 view = occluder.buildView(vp, inverse);
            if (view >= sOccluder::VIEW_MAX) std::abort();
            const sOccluder::ViewEntry& entry = occluder.getView(view);
            if (entry.end > sOccluder::PLANE_MAX || entry.first > entry.end) std::abort();
        }
    }
    resource->release();
    return 0;
}
