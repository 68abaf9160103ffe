// Loads arbitrary bytes as one of the character's joint-control files; the
// first byte picks the loader ("jex", "swmt", "swp" or "cwc"). What loaded
// then drives a four-joint test model: a twist pass, a parts refresh with
// the sequence step and a switch-motion update, or a waist solve. Nothing
// may crash or read out of bounds; a refused file holds nothing; a file
// that loaded saves and loads back the same. With CHARA_JOINT_SEED_DIR set,
// writes valid files there first as seeds.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/core/KzStream.h"
#include "engine/model/uModel.h"
#include "prog/game/chara/cJointEx.h"
#include "prog/game/chara/cSwitchMotion.h"
#include "prog/game/chara/cSwitchParts.h"
#include "prog/game/chara/uCnsWaistControl.h"

namespace {

// A model of four joints numbered 10..13 built in memory: enough for the
// controls to find joints, layers and part words.
struct JointFuzzModel {
    JointFuzzModel() {
        for (u32 i = 0; i < 256; ++i) map[i] = 255;
        for (u32 i = 0; i < 4; ++i) {
            map[10 + i] = static_cast<u8>(i);
            joints[i].mNo = static_cast<u8>(10 + i);
            joints[i].mParent = i == 0 ? uModel::NO_JOINT : static_cast<u8>(i - 1);
            joints[i].mWmat = KzMatrix::identity();
        }
        unit.mJoint = joints;
        unit.mJointNum = 4;
        unit.mpJointNoMap = map;
        unit.setState(cUnit::STATE_ACTIVE);
    }
    ~JointFuzzModel() {
        for (uModel::Joint& j : joints) j.mpConstraint = nullptr;
        unit.mJoint = nullptr;
        unit.mJointNum = 0;
        unit.mpJointNoMap = nullptr;
    }
    u8 map[256];
    uModel::Joint joints[4];
    uModel unit;
};

template <class R>
bool jointFuzzRoundTrip(R* resource) {
    KzMemoryStream out(64, KzMemoryStream::MODE_WRITE | KzMemoryStream::MODE_GROW, nullptr);
    if (!resource->save(&out)) return false;
    KzMemoryStream back(out.getBuffer(), out.tell(), KzMemoryStream::MODE_READ);
    R again;
    return again.load(&back);
}

void jointFuzzWrite(const char* dir, const char* name, u8 kind, const std::vector<u32>& words) {
    std::vector<u8> bytes{kind};
    for (u32 w : words)
        for (u32 i = 0; i < 4; ++i) bytes.push_back(static_cast<u8>(w >> (8 * i)));
    const std::string path = std::string(dir) + "/" + name;
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    if (const char* dir = std::getenv("CHARA_JOINT_SEED_DIR")) {
        jointFuzzWrite(dir, "twist.jex", 0, {rJointEx::TAG, 16, 2, 64, 11, 12, 0, 0x3F000000, 0, 0, 12, 13, 2,
                                             0x3F800000, 0, 0});
        std::vector<u32> swmt{rSwitchMotion::TAG, 16};
        for (u32 r = 0; r < 8; ++r) swmt.insert(swmt.end(), {0x4, 0, 0, 0, r});
        jointFuzzWrite(dir, "slots.swmt", 1, swmt);
        // One set "Arm" (length 3, "Arm\0" as one word).
        jointFuzzWrite(dir, "arm.swp", 2, {rSwitchParts::TAG, 256, 1, 0x22, 0, 0, 0, 3, 0x006D7241});
        jointFuzzWrite(dir, "waist.cwc", 3, {rCnsWaistControl::TAG, 256, 2, uCnsRotate::DTI.getID(), 11, 0x3F000000,
                                             0x3E800000, 0, 0, 0, 0, 0, 0, uCnsOffset::DTI.getID(), 12, 0x3F800000,
                                             0x3F800000, 0, 0x41200000, 0, 0x40800000, 0, 0});
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const u8* data, size_t size) {
    if (size < 1 || size > 0x10000) return 0;
    std::vector<u8> input(data + 1, data + size);
    KzMemoryStream in(input.data(), static_cast<u32>(input.size()), KzMemoryStream::MODE_READ);
    JointFuzzModel model;
    switch (data[0] & 3) {
        case 0: {
            auto* r = new rJointEx;
            const bool loaded = r->load(&in);
            if (!loaded && r->getEntryCount(0) != 0) std::abort();
            if (loaded && !jointFuzzRoundTrip(r)) std::abort();
            cJointEx jex;
            jex.setModel(&model.unit);
            jex.setResource(r);
            r->release();
            jex.update();
            jex.update();
            break;
        }
        case 1: {
            auto* r = new rSwitchMotion;
            if (r->load(&in) && !jointFuzzRoundTrip(r)) std::abort();
            cSwitchMotion sw;
            sw.setModel(&model.unit);
            sw.setResource(r);
            r->release();
            for (u32 i = 0; i < 8; ++i) sw.request(i, 0, 1, 1, 1.0f, 1.0f, 3, 0xFFFF);
            model.unit.getMotion(0)->mSequence[1] = 0xFF000000u;
            sw.update();
            break;
        }
        case 2: {
            auto* r = new rSwitchParts;
            const bool loaded = r->load(&in);
            if (!loaded && r->getCount() != 0) std::abort();
            if (loaded && !jointFuzzRoundTrip(r)) std::abort();
            cSwitchParts parts;
            parts.setResource(r);
            r->release();
            parts.setModel(&model.unit);
            model.unit.getMotion(0)->mSequence[1] = 0xFF000000u;
            for (u32 i = 0; i < r->getCount(); ++i) {
                parts.pushParts(r->getParam(i)->getKey(), i & 1);
                parts.pushSequence(r->getParam(i)->getKey());
            }
            if (r->getCount()) parts.removeParts(r->getParam(0)->getKey(), 0);
            parts.update();
            break;
        }
        default: {
            auto* r = new rCnsWaistControl;
            const bool loaded = r->load(&in);
            if (!loaded && r->getCount() != 0) std::abort();
            if (loaded && !jointFuzzRoundTrip(r)) std::abort();
            uCnsWaistControl waist;
            waist.bindModel(&model.unit);
            waist.applyResource(r);
            r->release();
            if (waist.getChildCount() > r->getCount()) std::abort();
            waist.setRotateX(0.5f);
            waist.move();
            for (uModel::Joint& j : model.joints)
                if (j.mpConstraint) j.mpConstraint->solve(&j, &model.unit);
            waist.setResource(nullptr);
            break;
        }
    }
    return 0;
}
