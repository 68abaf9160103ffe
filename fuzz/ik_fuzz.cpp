// Loads arbitrary bytes as an IK resource: the first byte picks "ik" (even)
// or "tik" (odd), the second steers the unit (an outside target, its height
// and the blend weight). A loaded resource is applied to its constraint on a
// small model and the model's joint pass runs a few frames over a flat
// ground. Nothing may crash or read out of bounds. With IK_SEED_DIR set,
// writes valid files there first as seeds.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/constraint/CnsGround.h"
#include "engine/constraint/rCnsIK.h"
#include "engine/constraint/uCnsIK.h"
#include "engine/constraint/uCnsTinyIK.h"
#include "engine/core/KzSerializer.h"
#include "engine/core/KzStream.h"
#include "tests/engine/model/SkeletonTestSupport.h"

namespace {

using IkBytes = std::vector<uint8_t>;

// A flat ground at height 0; the cache holds one entry once collected.
bool ikFuzzCast(const KzVector3& from, const KzVector3& to, const sCollision::Param&, const sCollision::TriangleInfo*,
                sCollision::TriangleInfo* hit) {
    if (!(from.y >= 0.0f && to.y <= 0.0f)) return false;
    hit->mPosition = KzVector3(from.x, 0.0f, from.z, 0.0f);
    hit->mNormal = KzVector3(0.0f, 1.0f, 0.0f, 0.0f);
    return true;
}
bool ikFuzzCastInList(const KzVector3& from, const KzVector3& to, const sCollision::PoolArray&,
                      const sCollision::Param& param, sCollision::TriangleInfo* hit) {
    return ikFuzzCast(from, to, param, nullptr, hit);
}
void ikFuzzCollect(const KzVector3&, f32, f32, const sCollision::Param&, sCollision::PoolArray* list) {
    list->mCount = 1;
}
const nCnsGround::Queries kIkFuzzQueries{&ikFuzzCast, &ikFuzzCastInList, &ikFuzzCollect};

template <class R>
IkBytes ikSaved(uint8_t kind, R& resource, u16 format) {
    KzMemoryStream out(256, KzMemoryStream::MODE_WRITE | KzMemoryStream::MODE_GROW, nullptr);
    KzSerializer writer;
    writer.save(&out, format, &resource, 0, &R::DTI);
    IkBytes b{kind, 0x35};
    b.insert(b.end(), out.getBuffer(), out.getBuffer() + out.getSize());
    return b;
}

void ikWriteSeeds(const char* dir) {
    rCnsIK leg;
    leg.mJointNum = 3;
    for (s32 i = 0; i < 3; ++i) leg.mJoint[i].mJntNo = 10 + i;
    leg.mCollisionEnable = true;
    leg.mHeelHeight = 5.0f;
    rCnsIK limited;
    limited.copySettings(leg);
    limited.mJointNum = 4;
    limited.mJoint[3].mJntNo = 13;
    limited.mJointLimitEnable = limited.mEffectorLimitEnable = true;
    limited.mJoint[1].mRotMin = -60.0f, limited.mJoint[1].mRotMax = 10.0f;
    limited.mLimitCoord = 1;
    limited.mEffectorControl = 15;
    rCnsTinyIK tik;
    for (u32 i = 0; i < 3; ++i) tik.mJointNo[i] = 10 + i;
    tik.mIKAttr = 0x301;
    tik.mCollisionMode = 1;
    rCnsTinyIK tik4;
    tik4.copySettings(tik);
    tik4.mJointNo[3] = 13;
    tik4.mCollisionMode = 3;
    tik4.mJntRotMode = 0;
    tik4.mFitMode = 2;
    const struct {
        const char* name;
        IkBytes bytes;
    } seeds[] = {
        {"ik_leg", ikSaved(0, leg, rCnsIK::FORMAT)},
        {"ik_limited", ikSaved(2, limited, rCnsIK::FORMAT)},
        {"tik_leg", ikSaved(1, tik, 15)},
        {"tik_foot", ikSaved(3, tik4, 15)},
    };
    for (const auto& seed : seeds) {
        const std::string path = std::string(dir) + "/" + seed.name;
        if (FILE* out = std::fopen(path.c_str(), "wb")) {
            std::fwrite(seed.bytes.data(), 1, seed.bytes.size(), out);
            std::fclose(out);
        }
    }
}

void ikFrames(uModel& model) {
    for (int frame = 0; frame < 3; ++frame) {
        model.updateLocalMatrix();
        model.updateWorldMatrix();
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    if (const char* dir = std::getenv("IK_SEED_DIR")) ikWriteSeeds(dir);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const u8* data, size_t size) {
    if (size < 2 || size > 0x100000) return 0;
    static modtest::LoadedModel* description = new modtest::LoadedModel(skeltest::chainModel(5));
    static sCollision* collision = new sCollision;
    (void)collision;
    nCnsGround::install(&kIkFuzzQueries);
    uModel model;
    model.setModel(description->get());
    model.setState(cUnit::STATE_ACTIVE);
    const u8 steer = data[1];
    const KzVector3 target(static_cast<f32>(steer & 7) - 3.0f, static_cast<f32>(steer >> 4) - 4.0f, 1.0f, 0.0f);
    const f32 weight = (steer & 8) ? 0.5f : 1.0f;
    std::vector<u8> input(data + 2, data + size);
    KzMemoryStream in(input.data(), static_cast<u32>(input.size()), KzMemoryStream::MODE_READ);
    if ((data[0] & 1) == 0) {
        rCnsIK* resource = new rCnsIK;
        if (resource->load(&in)) {
            uCnsIK unit;
            unit.setModel(&model);
            unit.applyResource(resource);
            unit.mManipulateEffectorPos = (steer & 0x80) != 0;
            unit.mEffectorPos = target;
            unit.mBlendWeight = weight;
            ikFrames(model);
            unit.setModel(nullptr);
        }
        resource->release();
    } else {
        rCnsTinyIK* resource = new rCnsTinyIK;
        if (resource->load(&in)) {
            uCnsTinyIK unit;
            unit.setModel(&model);
            unit.applyResource(resource);
            unit.mEffPos = target;
            unit.mBlendWeight = weight;
            ikFrames(model);
            unit.setModel(nullptr);
        }
        resource->release();
    }
    model.setModel(nullptr);
    nCnsGround::install(nullptr);
    return 0;
}
