// Plays a fuzzed motion list on every layer of a fixed 8-joint model: the
// first 32 bytes give each layer its motion number, attribute flags, speed
// and start frame, the rest is the "lmt" file. The model is moved for a few
// frames, its joint matrices and bounds computed. Nothing may crash, hang
// or touch memory out of bounds. With MOTION_PLAY_SEED_DIR set, writes valid
// inputs there first as seeds.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/core/KzStream.h"
#include "engine/model/rMotionList.h"
#include "engine/model/uModel.h"
#include "tests/engine/model/LmtFileWriter.h"
#include "tests/engine/model/ModFileWriter.h"

namespace {

constexpr size_t kPlayHeader = 32;

std::vector<uint8_t> playModelBytes() {
    modtest::Model m;
    for (uint32_t i = 0; i < 8; ++i) {
        modtest::Joint j;
        j.no = static_cast<uint8_t>(i);
        j.parent = i == 0 ? 255 : static_cast<uint8_t>(i - 1);
        j.symmetry = static_cast<uint8_t>(7 - i);
        j.offset[1] = 1.0f;
        m.joints.push_back(j);
        m.jointMap[i] = static_cast<uint8_t>(i);
    }
    return modtest::write(m);
}

lmttest::File playSeedFile() {
    lmttest::Motion walk;
    walk.frames = 31;
    walk.loop = 0;
    lmttest::Track root;
    root.usage = 4;
    root.keys = lmttest::join({lmttest::key3(0, 0, 0, 30), lmttest::key3(0, 0, 300, 0)});
    walk.tracks.push_back(root);
    for (uint8_t joint = 0; joint < 8; ++joint) {
        lmttest::Track t;
        t.codec = 2;
        t.usage = static_cast<uint8_t>(joint % 3);
        t.jointNo = joint;
        t.jointType = joint == 2 ? 5 : 2;
        walk.tracks.push_back(t);
    }
    walk.sequences = true;
    walk.sequence[0] = {{1, 10}, {2, 21}};
    lmttest::KeyFrameTrack kf;
    kf.keys = {{1, 0, 0, 0, 0}, {2, 20, 6, 1, 1}};
    walk.keyFrames.push_back(kf);
    lmttest::File file;
    file.motions = {walk, std::nullopt, walk};
    file.motions[2]->loop = -1;
    return file;
}

void playWriteSeeds(const char* dir) {
    const std::vector<uint8_t> lmt = lmttest::write(playSeedFile());
    const struct {
        const char* name;
        uint8_t motion, flagByte, speed;
    } seeds[] = {{"walk.bin", 0, 0x00, 0x90}, {"mirror_additive.bin", 2, 0x41, 0x70}};
    for (const auto& seed : seeds) {
        std::vector<uint8_t> bytes(kPlayHeader, 0);
        for (size_t layer = 0; layer < 8; ++layer) {
            bytes[layer * 4] = static_cast<uint8_t>(seed.motion + (layer & 1) * 2);
            bytes[layer * 4 + 1] = seed.flagByte;
            bytes[layer * 4 + 2] = seed.speed;
            bytes[layer * 4 + 3] = static_cast<uint8_t>(layer * 3);
        }
        bytes.insert(bytes.end(), lmt.begin(), lmt.end());
        const std::string path = std::string(dir) + "/" + seed.name;
        if (FILE* f = std::fopen(path.c_str(), "wb")) {
            std::fwrite(bytes.data(), 1, bytes.size(), f);
            std::fclose(f);
        }
    }
}

// Layer flags from one byte: each bit picks one attribute group.
u32 playFlags(uint8_t b) {
    static constexpr u32 kBits[8] = {0x1 | 0x2,    0x4 | 0x8,      0x10 | 0x20,     0x80 | 0x100,
                                     0x400 | 0x800, 0x1000 | 0x2000, 0x8000 | 0x10000, 0x40000 | 0x80000};
    u32 flags = 0;
    for (u32 i = 0; i < 8; ++i)
        if (b & (1u << i)) flags |= kBits[i];
    return flags;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    if (const char* dir = std::getenv("MOTION_PLAY_SEED_DIR")) playWriteSeeds(dir);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const u8* data, size_t size) {
    if (size < kPlayHeader || size > 0x100000) return 0;
    static const std::vector<uint8_t> modelBytes = playModelBytes();
    std::vector<u8> modelCopy(modelBytes.begin(), modelBytes.end());
    KzMemoryStream modelIn(modelCopy.data(), static_cast<u32>(modelCopy.size()), KzMemoryStream::MODE_READ);
    auto* model = new rModel;
    if (!model->load(&modelIn)) {
        model->release();
        return 0;
    }
    std::vector<u8> input(data + kPlayHeader, data + size);
    KzMemoryStream in(input.data(), static_cast<u32>(input.size()), KzMemoryStream::MODE_READ);
    auto* list = new rMotionList;
    if (list->load(&in)) {
        auto* unit = new uModel;
        unit->setBlendNum(8);
        unit->setModel(model);
        unit->setMotionList(list, 0);
        unit->setState(cUnit::STATE_ACTIVE);
        for (u32 layer = 0; layer < 8; ++layer) {
            const u8* h = data + layer * 4;
            const f32 speed = static_cast<f32>(static_cast<s32>(h[2]) - 128) / 16.0f;
            const f32 start = static_cast<f32>(h[3]) - 8.0f;
            unit->setMotion(layer, h[0], static_cast<f32>(h[1] & 0x0F), start, speed, playFlags(h[1]));
            unit->getMotion(layer)->mBlend = static_cast<f32>(h[3] & 7) / 4.0f;
        }
        unit->mMotionCalcFlag |= (data[0] & 0x80) ? uModel::CALC_FULL : 0u;
        for (int frame = 0; frame < 6; ++frame) {
            unit->move();
            if (frame == 3) unit->setMotion(1, data[5], 4.0f, 0.0f, 1.0f, playFlags(data[6]));
        }
        unit->setModel(nullptr);
        unit->setMotionList(nullptr, 0);
        delete unit;
    }
    list->release();
    model->release();
    return 0;
}
