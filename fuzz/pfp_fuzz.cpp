// Loads arbitrary bytes as a player fixed-parameter file ("pfp"), asks every
// accessor of a holder of it, saves what loaded and loads that again. Nothing
// may crash or read out of bounds; a file that loaded saves as version 7 and
// loads back with every field equal. With PFP_SEED_DIR set, writes valid
// files there first as seeds.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/core/KzStream.h"
#include "prog/game/chara/player/rPlayerFixParam.h"

namespace {

void pfpSeed(const char* dir, const char* name, u32 version, u32 floats) {
    std::vector<u8> bytes;
    auto word = [&](u32 v) {
        for (u32 i = 0; i < 4; ++i) bytes.push_back(static_cast<u8>(v >> (8 * i)));
    };
    word(rPlayerFixParam::MAGIC);
    word(version);
    for (u32 i = 0; i < floats; ++i) word(0x3F800000u + i);
    const std::string path = std::string(dir) + "/" + name;
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
}

bool pfpSameBits(const void* a, const void* b, size_t n) { return std::memcmp(a, b, n) == 0; }

bool pfpSame(const rPlayerFixParam& a, const rPlayerFixParam& b) {
    return pfpSameBits(&a.mTechMoveOffset, &b.mTechMoveOffset, 12) && pfpSameBits(&a.mSpare, &b.mSpare, 4) &&
           pfpSameBits(&a.mBaseHeight, &b.mBaseHeight, 4) &&
           pfpSameBits(&a.mBaseHeightSurface, &b.mBaseHeightSurface, 4) &&
           pfpSameBits(&a.mBaseHeightDive, &b.mBaseHeightDive, 4) &&
           pfpSameBits(&a.mTechSpeedCurve, &b.mTechSpeedCurve, sizeof(a.mTechSpeedCurve)) &&
           pfpSameBits(&a.mChargeTime, &b.mChargeTime, 4) &&
           pfpSameBits(a.mEmotionVoice, b.mEmotionVoice, sizeof(a.mEmotionVoice)) &&
           pfpSameBits(&a.mBlowMoveOffset, &b.mBlowMoveOffset, 12) &&
           pfpSameBits(&a.mAttackPushPoint, &b.mAttackPushPoint, 12) &&
           pfpSameBits(&a.mChargeTimeCoop, &b.mChargeTimeCoop, 4);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    if (const char* dir = std::getenv("PFP_SEED_DIR")) {
        pfpSeed(dir, "v7.pfp", 7, 40);
        pfpSeed(dir, "v0.pfp", 0, 4);
        pfpSeed(dir, "v3_short.pfp", 3, 10);
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const u8* data, size_t size) {
    if (size > 0x10000) return 0;
    std::vector<u8> input(data, data + size);
    KzMemoryStream in(input.data(), static_cast<u32>(input.size()), KzMemoryStream::MODE_READ);
    auto* param = new rPlayerFixParam;
    const bool loaded = param->load(&in);
    cPlayerFixParam holder;
    holder.setResource(param);
    volatile f32 sink = 0.0f;
    sink = sink + holder.getTechMoveOffset().x + holder.getBlowMoveOffset().y + holder.getAttackPushPoint().z;
    sink = sink + holder.getBaseHeight() + holder.getBaseHeightSurface() + holder.getBaseHeightDive();
    sink = sink + holder.getChargeTime() + holder.getChargeTimeCoop();
    for (f32 x : {-1.0f, 0.0f, 0.3f, 1.0f, 2.0f}) sink = sink + holder.evalTechSpeed(x);
    for (u32 i = 0; i < 5; ++i) sink = sink + static_cast<f32>(holder.getEmotionVoice(i));
    if (loaded) {
        std::vector<u8> buffer(1024);
        KzMemoryStream out(buffer.data(), static_cast<u32>(buffer.size()), KzMemoryStream::MODE_WRITE);
        if (!param->save(&out)) std::abort();
        const u32 written = out.tell();
        if (written != 4u * 37u) std::abort();
        KzMemoryStream back(buffer.data(), written, KzMemoryStream::MODE_READ);
        auto* again = new rPlayerFixParam;
        if (!again->load(&back) || !pfpSame(*param, *again)) std::abort();
        again->release();
    }
    param->release();
    return 0;
}
