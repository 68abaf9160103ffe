// Loads arbitrary bytes as a motion list ("lmt"), then samples every track
// of every motion at a few frames (forward, backward, past the end), reads
// every key-frame track and the sequence bits. Nothing may crash or read out
// of bounds. With LMT_SEED_DIR set, writes valid files there first as seeds.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/core/KzStream.h"
#include "engine/model/TrackCursor.h"
#include "engine/model/rMotionList.h"
#include "tests/engine/model/LmtFileWriter.h"

namespace {

lmttest::Motion lmtSeedMotion() {
    lmttest::Motion m;
    m.frames = 4;
    m.tracks.push_back({});
    m.tracks.back().codec = 3;
    m.tracks.back().keys = lmttest::join({lmttest::key3(0, 0, 0, 2), lmttest::key3(1, 1, 1, 0)});
    lmttest::Track perFrame;
    perFrame.codec = 9;
    for (int i = 0; i < 4; ++i) perFrame.keys = lmttest::join({perFrame.keys, lmttest::key9(0, 0, 0, 1)});
    m.tracks.push_back(perFrame);
    for (uint8_t codec : {uint8_t{7}, uint8_t{11}, uint8_t{14}, uint8_t{15}}) {
        lmttest::Track q;
        q.codec = codec;
        q.bounds = true;
        const size_t size = codec == 14 ? 6 : codec == 15 ? 5 : 4;
        q.keys = lmttest::Bytes(size * 2, 0x18);
        q.keys[size * 2 - 1] = 0;  // the second key ends the track
        m.tracks.push_back(q);
    }
    m.sequences = true;
    m.sequence[0] = {{1, 2}, {2, 2}};
    lmttest::KeyFrameTrack kf;
    kf.keys = {{1, 0, 0, 0, 0}, {2, 3, 6, 1, 1}};
    m.keyFrames.push_back(kf);
    return m;
}

void lmtWriteSeeds(const char* dir) {
    lmttest::File empty;
    lmttest::File full;
    full.motions = {lmtSeedMotion(), std::nullopt, lmtSeedMotion()};
    const struct {
        const char* name;
        std::vector<uint8_t> bytes;
    } seeds[] = {{"empty.lmt", lmttest::write(empty)}, {"motions.lmt", lmttest::write(full)}};
    for (const auto& seed : seeds) {
        const std::string path = std::string(dir) + "/" + seed.name;
        if (FILE* f = std::fopen(path.c_str(), "wb")) {
            std::fwrite(seed.bytes.data(), 1, seed.bytes.size(), f);
            std::fclose(f);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    if (const char* dir = std::getenv("LMT_SEED_DIR")) lmtWriteSeeds(dir);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const u8* data, size_t size) {
    if (size > 0x400000) return 0;
    std::vector<u8> input(data, data + size);
    KzMemoryStream in(input.data(), static_cast<u32>(input.size()), KzMemoryStream::MODE_READ);
    auto* list = new rMotionList;
    if (list->load(&in)) {
        volatile f32 sink = 0.0f;
        for (u32 m = 0; m < list->getMotionNum(); ++m) {
            const rMotionList::MotionInfo* motion = list->getMotion(m);
            if (!motion) continue;
            const f32 last = motion->frameNum() ? static_cast<f32>(motion->frameNum() - 1) : 0.0f;
            for (u32 t = 0; t < motion->trackNum() && t < 256; ++t) {
                TrackCursor cursor;
                cursor.init(list, motion, list->getTrack(motion, t));
                for (f32 x : {0.0f, 1.5f, last, last + 0.5f, 1.0f, 1e9f, -1.0f}) sink = sink + cursor.sample(x).w;
            }
            for (u32 k = 0; k < motion->keyFrameTrackNum(); ++k) {
                u32 key = 0;
                for (f32 x : {0.0f, 2.5f, 1e6f, 1.0f}) sink = sink + list->evaluateKeyFrame(list->getKeyFrameTrack(motion, k), x, &key).f;
            }
            for (u32 s = 0; s < rMotionList::SEQUENCE_TRACK_NUM; ++s)
                sink = sink + static_cast<f32>(list->getSequenceBits(list->getSequenceTrack(motion, s), 0, 1000));
        }
    }
    list->release();
    return 0;
}
