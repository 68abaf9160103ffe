// Loads arbitrary bytes as a tiny chain resource ("ctc"), binds a loaded one
// to a tiny chain on a small model and runs a few frames of the model's joint
// pass, which steps the chain against a fixed set of model collision shapes
// (every kind, on mapped and unmapped joints). Nothing may crash or read out of bounds. With
// CTC_SEED_DIR set, writes valid files there first as seeds.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/constraint/uCnsTinyChain.h"
#include "engine/core/KzStream.h"
#include "tests/engine/constraint/ChainTestSupport.h"
#include "tests/engine/constraint/CtcWriter.h"
#include "tests/engine/model/SkeletonTestSupport.h"

namespace {

void ctcWriteSeeds(const char* dir) {
    ctctest::File plain = ctctest::chainFile(10, 4);
    ctctest::File busy = ctctest::chainFile(10, 3);
    busy.attr = 0x1 | 0x10;
    busy.groups[0].attribute = 0x200 | 0x100 | 0x2000 | 0x20000;
    busy.groups[0].nodes[1].angleMode = 1;
    busy.groups[0].nodes[2].attach = 3;
    busy.groups[0].nodes[2].refJntNo = 10;
    busy.groups.push_back(ctctest::chainFile(11, 2).groups[0]);
    // Self, chain, model and collision-node collision; a capsule node.
    ctctest::File colliding = ctctest::chainFile(10, 4);
    colliding.groups[0].attribute = 0x1 | 0x2 | 0x4 | 0x10 | 0x20;
    colliding.groups[0].nodes[1].shapeObject = 2;
    colliding.groups.push_back(ctctest::chainFile(11, 2).groups[0]);
    colliding.groups[1].attribute = 0x2 | 0x4;
    const struct {
        const char* name;
        ctctest::Bytes bytes;
    } seeds[] = {{"empty.ctc", ctctest::write(ctctest::File{})},
                 {"plain.ctc", ctctest::write(plain)},
                 {"busy.ctc", ctctest::write(busy)},
                 {"colliding.ctc", ctctest::write(colliding)}};
    for (const auto& seed : seeds) {
        const std::string path = std::string(dir) + "/" + seed.name;
        if (FILE* out = std::fopen(path.c_str(), "wb")) {
            std::fwrite(seed.bytes.data(), 1, seed.bytes.size(), out);
            std::fclose(out);
        }
    }
}

// One shape of each kind: a sphere and a rotated box on mapped joints, a
// capsule between a mapped and an unmapped joint, one without a second joint,
// and a plain box.
rChainCollision* ctcModelShapes() {
    std::vector<chaintest::ShapeRec> shapes(5);
    const u8 kinds[5] = {0, 1, 1, 3, 2};
    const u16 joints[5] = {11, 12, 13, 10, 11};
    const u16 seconds[5] = {0xFFF, 99, 0xFFF, 0xFFF, 0xFFF};
    for (u32 i = 0; i < 5; ++i) {
        shapes[i].shape = kinds[i];
        shapes[i].no = joints[i];
        shapes[i].no2 = seconds[i];
        shapes[i].p1[2] = 1.0f;
        shapes[i].angles[1] = 0.5f;
    }
    auto* res = new rChainCollision;
    chaintest::loadBytes(*res, chaintest::writeCollision(shapes));
    return res;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    if (const char* dir = std::getenv("CTC_SEED_DIR")) ctcWriteSeeds(dir);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const u8* data, size_t size) {
    if (size > 0x100000) return 0;
    std::vector<u8> input(data, data + size);
    KzMemoryStream in(input.data(), static_cast<u32>(input.size()), KzMemoryStream::MODE_READ);
    auto* res = new rCnsTinyChain;
    if (res->load(&in)) {
        modtest::LoadedModel model(skeltest::chainModel(4));
        {
            uModel unit;
            unit.setModel(model.get());
            unit.setState(cUnit::STATE_ACTIVE);
            unit.updateWorldMatrix();
            auto* chain = new uCnsTinyChain;
            chain->setResource(res);
            chain->mpModelColRes = ctcModelShapes();  // its one reference goes to the chain
            chain->setModel(&unit);
            for (int frame = 0; frame < 3; ++frame) {
                chain->move();
                unit.updateWorldMatrix();
            }
            chain->setModel(nullptr);
            delete chain;
            unit.setModel(nullptr);
        }
    }
    res->release();
    return 0;
}
