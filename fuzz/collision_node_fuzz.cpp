// Reads arbitrary bytes as the stream form of a collision node
// (sCollision::Node: entries, filters, user data). Nothing may crash, read
// out of bounds or make an object of a class the form must not make; a node
// that reads is updated, written, and the written bytes read again to the
// same entries. COLLISION_NODE_SEED_DIR=<folder> writes the seeds first.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/collision/nCollisionNode.h"
#include "engine/core/KzBufferedReader.h"
#include "engine/core/KzBufferedWriter.h"
#include "engine/core/KzStream.h"
#include "engine/geometry/KzGeomShapes.h"

namespace {

std::vector<uint8_t> nodeFuzzSave(sCollision::Node& node, bool& ok) {
    KzMemoryStream out(256, KzMemoryStream::MODE_WRITE | KzMemoryStream::MODE_GROW, nullptr);
    {
        KzBufferedWriter writer(&out);
        ok = node.save(writer, out);
    }
    return std::vector<uint8_t>(out.getBuffer(), out.getBuffer() + out.tell());
}

bool nodeFuzzLoad(sCollision::Node& node, std::vector<uint8_t>& bytes) {
    KzMemoryStream in(bytes.data(), static_cast<u32>(bytes.size()), KzMemoryStream::MODE_READ);
    KzBufferedReader reader(&in);
    return node.load(reader, in);
}

void nodeFuzzSeeds(const char* dir) {
    sCollision::Node node;
    KzGeomSphere sphere;
    sphere.mSphere.pos = KzVector3(1.0f, 2.0f, 3.0f, 0.5f);
    KzGeomCapsule capsule;
    capsule.mCapsule.assign({KzVector3(0, 0, 0), KzVector3(0, 2, 0), 0.25f});
    KzGeomAABB box(KzAABB{KzVector3(-1, -1, -1), KzVector3(1, 1, 1)});
    node.registGeometry(&sphere, 0x3, 7, nullptr, true, false);
    node.registGeometry(&capsule, 0x5, 8, new sCollision::Node, true, true);
    node.addGeometry(nullptr, false);
    node.registGeometry(&box, 0x9, 9, nullptr, true, false);
    node.mAttribute = 0x11;
    node.mUserValue = 1234;
    bool ok = false;
    std::vector<uint8_t> bytes = nodeFuzzSave(node, ok);
    const std::string path = std::string(dir) + "/node.bin";
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    if (const char* dir = std::getenv("COLLISION_NODE_SEED_DIR")) nodeFuzzSeeds(dir);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return 0;
    std::vector<uint8_t> input(data, data + size);
    sCollision::Node node;
    if (!nodeFuzzLoad(node, input)) return 0;
    node.update();
    node.recalcBoundingAABB();
    bool ok = false;
    std::vector<uint8_t> saved = nodeFuzzSave(node, ok);
    if (!ok) __builtin_trap();
    sCollision::Node again;
    if (!nodeFuzzLoad(again, saved) || again.getGeometryNum() != node.getGeometryNum()) __builtin_trap();
    for (u32 i = 0; i < node.getGeometryNum(); ++i) {
        if ((again.getGeometry(i) == nullptr) != (node.getGeometry(i) == nullptr)) __builtin_trap();
        if (again.getGeometryAttribute(i) != node.getGeometryAttribute(i)) __builtin_trap();
    }
    return 0;
}
