// Loads arbitrary bytes as a constraint resource (the first byte picks
// "pan", "par", "lat", "scl", "lim", "mtx" or "jof"), applies a loaded one to
// its constraint unit bound to a small model (and a parent or target model)
// and runs the model's joint pass once. Nothing may crash or read out of
// bounds. With CNS_SEED_DIR set, writes valid files there first as seeds.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/constraint/rCnsSimple.h"
#include "engine/constraint/uCnsJointOffset.h"
#include "engine/constraint/uCnsLookAt.h"
#include "engine/constraint/uCnsMatrix.h"
#include "engine/constraint/uCnsParent.h"
#include "engine/constraint/uCnsRotateLimit.h"
#include "engine/core/KzStream.h"
#include "tests/engine/model/SkeletonTestSupport.h"

namespace {

using CnsBytes = std::vector<uint8_t>;

void cnsPut(CnsBytes& b, uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

CnsBytes cnsFixed(uint8_t kind, uint32_t tag, std::vector<uint8_t> data) {
    CnsBytes b{kind};
    cnsPut(b, tag);
    cnsPut(b, 0);
    cnsPut(b, 1);
    cnsPut(b, 100);
    b.insert(b.end(), data.begin(), data.end());
    return b;
}

template <class R>
CnsBytes cnsObject(uint8_t kind, R& resource) {
    KzMemoryStream out(256, KzMemoryStream::MODE_WRITE | KzMemoryStream::MODE_GROW, nullptr);
    resource.save(&out);
    CnsBytes b{kind};
    b.insert(b.end(), out.getBuffer(), out.getBuffer() + out.getSize());
    return b;
}

void cnsWriteSeeds(const char* dir) {
    rCnsMatrix mtx;
    mtx.mJoint = 12;
    mtx.mMat.m[3][1] = 4.0f;
    rCnsJointOffset jof;
    jof.mJoint = 11;
    jof.mRot = KzVector3(30, 0, 10);
    jof.mScl = KzVector3(2, 1, 1);
    const struct {
        const char* name;
        CnsBytes bytes;
    } seeds[] = {
        {"pan", cnsFixed(0, rCnsParentN::TAG, {2, 0, 0, 0, 7, 0, 0, 0, 11, 12, 10, 13})},
        {"par", cnsFixed(1, rCnsParent::TAG, {3, 0, 11, 12})},
        {"lat", cnsFixed(2, rCnsLookAt::TAG, {2, 1, 12, 255, 0, 0, 0x20, 0x41, 0, 0, 0, 0, 0, 0, 0, 0})},
        {"scl", cnsFixed(3, rCnsScaleNormalize::TAG, {13, 0, 0, 0})},
        {"lim", cnsFixed(4, rCnsRotateLimit::TAG, {12, 0, 7, 0, 0xCD, 0xCC, 0xCC, 0x3D, 0xCD, 0xCC, 0xCC, 0x3D, 0xCD,
                                                   0xCC, 0xCC, 0x3D, 0xCD, 0xCC, 0xCC, 0xBD, 0xCD, 0xCC, 0xCC, 0xBD,
                                                   0xCD, 0xCC, 0xCC, 0xBD})},
        {"mtx", cnsObject(5, mtx)},
        {"jof", cnsObject(6, jof)},
    };
    for (const auto& seed : seeds) {
        const std::string path = std::string(dir) + "/" + seed.name;
        if (FILE* out = std::fopen(path.c_str(), "wb")) {
            std::fwrite(seed.bytes.data(), 1, seed.bytes.size(), out);
            std::fclose(out);
        }
    }
}

template <class R, class U>
void cnsRun(KzMemoryStream& in, uModel& model, uModel& other, void (*link)(U&, uModel&)) {
    R* resource = new R;
    if (resource->load(&in)) {
        U unit;
        unit.setModel(&model);
        unit.applyResource(resource);
        if (link) link(unit, other);
        unit.onModelAttached();
        model.updateWorldMatrix();
        unit.setModel(nullptr);
    }
    resource->release();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    if (const char* dir = std::getenv("CNS_SEED_DIR")) cnsWriteSeeds(dir);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const u8* data, size_t size) {
    if (size < 1 || size > 0x100000) return 0;
    static modtest::LoadedModel* description = new modtest::LoadedModel(skeltest::chainModel(4));
    uModel model, other;
    model.setModel(description->get());
    other.setModel(description->get());
    model.setState(cUnit::STATE_ACTIVE);
    other.setState(cUnit::STATE_ACTIVE);
    std::vector<u8> input(data + 1, data + size);
    KzMemoryStream in(input.data(), static_cast<u32>(input.size()), KzMemoryStream::MODE_READ);
    switch (data[0] % 7) {
        case 0:
            cnsRun<rCnsParentN, uCnsParentN>(in, model, other, [](uCnsParentN& u, uModel& o) { u.setParentModel(&o); });
            break;
        case 1:
            cnsRun<rCnsParent, uCnsParent>(in, model, other, [](uCnsParent& u, uModel& o) {
                u.setParentModel(&o);
                u.setJoint(u.mJointNo);
            });
            break;
        case 2:
            cnsRun<rCnsLookAt, uCnsLookAt>(in, model, other, [](uCnsLookAt& u, uModel& o) { u.setTargetModel(&o); });
            break;
        case 3: cnsRun<rCnsScaleNormalize, uCnsScaleNormalize>(in, model, other, nullptr); break;
        case 4: cnsRun<rCnsRotateLimit, uCnsRotateLimit>(in, model, other, nullptr); break;
        case 5: cnsRun<rCnsMatrix, uCnsMatrix>(in, model, other, nullptr); break;
        default: cnsRun<rCnsJointOffset, uCnsJointOffset>(in, model, other, nullptr); break;
    }
    model.setModel(nullptr);
    other.setModel(nullptr);
    return 0;
}
