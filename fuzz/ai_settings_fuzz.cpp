// Loads arbitrary bytes as an AI task settings file ("ais") and reads every
// record and level of detail it gave: no crash, no read outside the input.
// A refused file must leave the records held before. With AIS_SEED_DIR set,
// writes seeds there first (two records, one with a level of detail).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/ai/rAI.h"
#include "engine/core/KzSerializer.h"
#include "engine/core/KzStream.h"

namespace {

void writeAISettingsSeed(const char* dir) {
    rAI settings;
    settings.setInfoCount(2);
    auto* first = new rAI::TaskPerformanceInfo;
    first->mDTIName = "cAIAStar";
    first->mAllowTime = 0.002f;
    settings.setInfo(first, 0);
    auto* second = new rAI::TaskPerformanceInfo;
    second->mDTIName = "cAIWayPathTrace";
    second->setLODCount(1);
    second->setLOD(new rAI::TaskPerformanceInfo::LOD, 0);
    settings.setInfo(second, 1);
    KzMemoryStream out(256, KzMemoryStream::MODE_WRITE | KzMemoryStream::MODE_GROW, nullptr);
    KzSerializer writer;
    if (!writer.save(&out, rAI::OBJECT_FORM_KIND, &settings, 0, nullptr)) return;
    const std::string path = std::string(dir) + "/two_records.ais";
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(out.getBuffer(), 1, out.tell(), f);
        std::fclose(f);
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    if (const char* dir = std::getenv("AIS_SEED_DIR")) writeAISettingsSeed(dir);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return 0;
    rAI settings;
    settings.mTaskPerformanceIndicator = 7.0f;
    KzMemoryStream in(const_cast<uint8_t*>(data), static_cast<u32>(size), KzMemoryStream::MODE_READ);
    if (!settings.load(&in)) {
        if (settings.getInfoCount() != 0 || settings.mTaskPerformanceIndicator != 7.0f) std::abort();
        return 0;
    }
    volatile f32 sink = settings.mTaskPerformanceIndicator;
    for (u32 i = 0; i < settings.getInfoCount(); ++i) {
        auto* info = static_cast<rAI::TaskPerformanceInfo*>(settings.getInfo(i));
        if (!info) continue;
        sink = sink + info->mAllowTime + static_cast<f32>(info->mDTIName.length());
        for (u32 l = 0; l < info->getLODCount(); ++l) {
            if (auto* lod = static_cast<rAI::TaskPerformanceInfo::LOD*>(info->getLOD(l))) {
                sink = sink + lod->mPerformanceIndicator;
            }
        }
    }
    (void)sink;
    return 0;
}
