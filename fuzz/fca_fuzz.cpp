// Loads arbitrary bytes as a facial animation ("fca"), then walks every
// track with findKey and evaluate as the facial unit does. Nothing may crash
// or read out of bounds. With FCA_SEED_DIR set, writes valid files there
// first as seeds.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/core/KzStream.h"
#include "engine/model/rFacialAnimation.h"
#include "tests/engine/model/FcaFileWriter.h"

namespace {

void fcaWriteSeeds(const char* dir) {
    fcatest::File f;
    f.tracks.resize(3);
    for (uint32_t mode = 0; mode < 5; ++mode) {
        fcatest::Key k = fcatest::key(int32_t(mode * 10), mode, float(mode));
        k.outFrame = 2, k.inFrame = -2, k.outTangent = 0.5f, k.hermiteEnd = 1;
        f.tracks[0].keys.push_back(k);
    }
    f.tracks[1].defaultValue = 3;
    f.tracks[2].keys = {fcatest::key(4, 2, 1), fcatest::key(4, 2, 2)};
    const struct {
        const char* name;
        std::vector<uint8_t> bytes;
    } seeds[] = {{"empty.fca", fcatest::write(fcatest::File{})}, {"modes.fca", fcatest::write(f)}};
    for (const auto& seed : seeds) {
        const std::string path = std::string(dir) + "/" + seed.name;
        if (FILE* out = std::fopen(path.c_str(), "wb")) {
            std::fwrite(seed.bytes.data(), 1, seed.bytes.size(), out);
            std::fclose(out);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    if (const char* dir = std::getenv("FCA_SEED_DIR")) fcaWriteSeeds(dir);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const u8* data, size_t size) {
    if (size > 0x400000) return 0;
    std::vector<u8> input(data, data + size);
    KzMemoryStream in(input.data(), static_cast<u32>(input.size()), KzMemoryStream::MODE_READ);
    auto* fca = new rFacialAnimation;
    if (fca->load(&in)) {
        volatile f32 sink = 0.0f;
        for (u32 t = 0; t < fca->getTrackNum(); ++t) {
            u32 cursor = 0;
            for (f32 frame : {0.0f, 5.5f, 40.0f, 1e6f, -3.0f}) {
                const KzCurveKey* next = fca->getKey(t, cursor + 1);
                if (next && static_cast<f32>(next->frame) < frame) cursor = fca->findKey(t, frame, cursor + 1);
                sink = sink + fca->evaluate(t, frame, cursor);
                sink = sink + fca->evaluate(t, frame, fca->findKey(t, frame, 0));
            }
        }
    }
    fca->release();
    return 0;
}
