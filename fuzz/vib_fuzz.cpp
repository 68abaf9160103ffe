// Loads arbitrary bytes as a vibration file ("vib") and reads every record
// its lists name, field by field: no crash and no read outside the body.
// A file that loads is saved and loaded again to the same body. With
// VIB_SEED_DIR set, writes seeds there first, made by the tests' file
// builder (pad ramps, camera shakes, both in one list).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/app/rVibration.h"
#include "engine/core/KzStream.h"
#include "tests/engine/app/VibFileBuilder.h"

namespace {

void writeVibSeeds(const char* dir) {
    static const vibtest::PadRamp pad{false, 0, 0, 0.25f, 0.75f, 500, 1.0f, 0.0f, 250};
    static const vibtest::CameraShake cam{true, 100.0f, 200.0f, {1, 2, 3}, 0.5f, 100, 1000, 200};
    const struct {
        const char* name;
        std::vector<u8> bytes;
    } seeds[] = {
        {"lists.vib", vibtest::VibFile(30).add({1, &pad, 0, nullptr}).add({0, nullptr, 1, &cam}).add({1, &pad, 1, &cam}).bytes()},
        {"empty_list.vib", vibtest::VibFile(60).add({0, nullptr, 0, nullptr}).bytes()},
    };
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
    if (const char* dir = std::getenv("VIB_SEED_DIR")) writeVibSeeds(dir);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return 0;
    KzMemoryStream in(const_cast<uint8_t*>(data), static_cast<u32>(size), KzMemoryStream::MODE_READ);
    rVibration vib;
    if (!vib.load(&in)) return 0;
    volatile f32 sink = vib.getBaseFps();
    for (u32 list = 0; list <= vib.getListNum(); ++list) {
        for (u32 record : {vib.getPadRecord(list), vib.getCameraRecord(list)}) {
            for (u32 field = 0; field < rVibration::RECORD_SIZE; field += 4) sink = sink + vib.readF32(record + field);
        }
    }
    std::vector<u8> buffer(size + 64);
    KzMemoryStream out(buffer.data(), static_cast<u32>(buffer.size()), KzMemoryStream::MODE_WRITE);
    if (!vib.save(&out)) return 0;
    KzMemoryStream again(buffer.data(), out.tell(), KzMemoryStream::MODE_READ);
    rVibration copy;
    if (!copy.load(&again) || copy.getResourceSize() != vib.getResourceSize() ||
        std::memcmp(copy.getBody(), vib.getBody(), vib.getResourceSize()) != 0)
        std::abort();
    return 0;
}
