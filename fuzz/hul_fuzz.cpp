// Loads arbitrary bytes as a convex hull ("hul"). Nothing may crash or read
// out of bounds; a hull that loads is placed under a transform, asked for
// its support in 26 directions and its box, saved, and the saved bytes load
// again to the same counts. HUL_SEED_DIR=<folder> writes the seeds first.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/collision/cGeomConvexHull.h"
#include "engine/core/KzStream.h"

namespace {

void hulFuzzWrite(const char* dir, const char* name, rConvexHull& hull) {
    KzMemoryStream out(256, KzMemoryStream::MODE_WRITE | KzMemoryStream::MODE_GROW, nullptr);
    if (!hull.save(&out)) return;
    const std::string path = std::string(dir) + "/" + name;
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(out.getBuffer(), 1, out.tell(), f);
        std::fclose(f);
    }
}

void hulFuzzSeeds(const char* dir) {
    // A unit cube with its edge graph, and a single point.
    std::vector<KzVector3> cube;
    std::vector<u32> counts(8, 3), table;
    for (u32 i = 0; i < 8; ++i) {
        cube.emplace_back((i & 1) ? 1.0f : -1.0f, (i & 2) ? 1.0f : -1.0f, (i & 4) ? 1.0f : -1.0f);
        for (u32 bit : {1u, 2u, 4u}) table.push_back(i ^ bit);
    }
    auto* hull = new rConvexHull;
    if (hull->setData(cube.data(), 8, counts.data(), 3, table.data())) hulFuzzWrite(dir, "cube.hul", *hull);
    const KzVector3 point(1.0f, 2.0f, 3.0f);
    const u32 none = 0;
    if (hull->setData(&point, 1, &none, 0, nullptr)) hulFuzzWrite(dir, "point.hul", *hull);
    hull->release();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    if (const char* dir = std::getenv("HUL_SEED_DIR")) hulFuzzSeeds(dir);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return 0;
    std::vector<uint8_t> input(data, data + size);
    KzMemoryStream stream(input.data(), static_cast<u32>(input.size()), KzMemoryStream::MODE_READ);
    auto* hull = new rConvexHull;
    if (!hull->load(&stream)) {
        if (hull->getVertexCount() != 0) __builtin_trap();
        hull->release();
        return 0;
    }
    {
        cGeomConvexHull shape;
        shape.setResource(hull);
        KzMatrix m;
        m.setRotationXYZ(KzVector3(0.4f, -0.3f, 1.1f), KzVector3(2.0f, 3.0f, -1.0f));
        shape.setTransform(m);
        for (int x = -1; x <= 1; ++x) {
            for (int y = -1; y <= 1; ++y) {
                for (int z = -1; z <= 1; ++z) {
                    if (!x && !y && !z) continue;
                    KzVector3 p;
                    shape.getMarginSupport(&p, KzVector3(static_cast<f32>(x), static_cast<f32>(y), static_cast<f32>(z)));
                }
            }
        }
        KzAABB box;
        shape.getAABB(&box);
        KzVector3 sphere;
        shape.getBoundingSphere(&sphere);
    }
    KzMemoryStream out(256, KzMemoryStream::MODE_WRITE | KzMemoryStream::MODE_GROW, nullptr);
    if (!hull->save(&out)) __builtin_trap();
    std::vector<uint8_t> saved(out.getBuffer(), out.getBuffer() + out.tell());
    KzMemoryStream again(saved.data(), static_cast<u32>(saved.size()), KzMemoryStream::MODE_READ);
    auto* reloaded = new rConvexHull;
    if (!reloaded->load(&again) || reloaded->getVertexCount() != hull->getVertexCount() ||
        reloaded->getStride() != hull->getStride()) {
        __builtin_trap();
    }
    reloaded->release();
    hull->release();
    return 0;
}
