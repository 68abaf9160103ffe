// Loads arbitrary bytes as a model file ("mod") on the stand-in device.
// Nothing may crash or read out of bounds; a model that loads must keep
// every index inside what it loaded: joint parents, symmetry joints and map
// entries below the joint count, parts below 512, materials below the
// material count, bounding runs inside the records, index ranges inside the
// index data. With MOD_SEED_DIR set, writes valid files there first as
// seeds.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz/RenderFuzz.h"
#include "engine/core/KzStream.h"
#include "engine/model/rModel.h"
#include "engine/render/sRender.h"
#include "platform/d3d9/Direct3D9.h"
#include "tests/engine/model/ModFileWriter.h"

namespace {

modtest::Model jointed() {
    modtest::Model m;
    m.joints.resize(3);
    m.joints[1].parent = 0;
    m.joints[1].symmetry = 2;
    m.joints[2].parent = 0;
    m.joints[2].symmetry = 1;
    for (uint8_t i = 0; i < 3; ++i) m.jointMap[10 + i] = i;
    m.groupParts = {1, 40};
    m.materials = {"Body", "Head"};
    m.primitives.resize(3);
    m.primitives[1].material = 1;
    m.primitives[1].part = 40;
    m.primitives[2].bounds.resize(2);
    m.deform = 8;
    m.deformWidth = 4;
    m.deformHeight = 2;
    m.deformOffsets = {0, 4, 8};
    m.deformA = std::vector<uint8_t>(16, 1);
    m.deformB = std::vector<uint8_t>(8, 2);
    return m;
}

void writeSeeds(const char* dir) {
    modtest::Model many;
    many.materials.assign(6, "Mat");
    many.primitives.resize(6);
    for (size_t i = 0; i < many.primitives.size(); ++i) many.primitives[i].material = static_cast<uint32_t>(i);
    const struct {
        const char* name;
        std::vector<uint8_t> bytes;
    } seeds[] = {{"plain.mod", modtest::write(modtest::Model{})},
                 {"jointed.mod", modtest::write(jointed())},
                 {"materials.mod", modtest::write(many)}};
    for (const auto& seed : seeds) {
        renderfuzz::writeSeed(dir, seed.name, seed.bytes);
    }
}

void checkLoaded(const rModel& model) {
    for (u32 i = 0; i < model.mJointNum; ++i) {
        const rModel::Joint& j = model.mpJoint[i];
        if ((j.mParent != 255 && j.mParent >= model.mJointNum) || (j.mSymmetry != 255 && j.mSymmetry >= model.mJointNum))
            std::abort();
    }
    for (u8 entry : model.mJointMap)
        if (entry != 255 && entry >= model.mJointNum) std::abort();
    for (u32 i = 0; i < model.mPrimitiveNum; ++i) {
        const rModel::Primitive& p = model.mpPrimitive[i];
        if (p.part() >= rModel::PART_MAX || p.material() >= model.mMaterialNum) std::abort();
        if (u64{p.mFirstIndex} + p.mIndexCount > model.mIndexNum) std::abort();
        if (p.mBoundsNum && (p.mpBounds < model.mpBounds || p.mpBounds + p.mBoundsNum > model.mpBounds + model.mBoundsNum))
            std::abort();
        if (p.mBoundsNum) {
            volatile f32 r = p.mpBounds[p.mBoundsNum - 1].mSphere.radius();
            (void)r;
        }
    }
}

sRender* gRender = nullptr;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    if (const char* dir = std::getenv("MOD_SEED_DIR")) writeSeeds(dir);
    gRender = renderfuzz::makeRender();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const u8* data, size_t size) {
    if (size > 0x400000) return 0;
    std::vector<u8> input(data, data + size);
    KzMemoryStream in(input.data(), static_cast<u32>(input.size()), KzMemoryStream::MODE_READ);
    auto* model = new rModel;
    if (model->load(&in)) checkLoaded(*model);
    model->release();
    return 0;
}
