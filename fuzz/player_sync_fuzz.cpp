// Reads arbitrary bytes as one of the player's co-op messages and hands
// what was made to the procedure of a test player's copy. Nothing may crash
// or read out of bounds, and no message may leave a non-finite number, or a
// vitality outside its range, in the copy's gauges. With
// PLAYER_SYNC_SEED_DIR set, writes one message of each class there first as
// seeds (and a few that must be refused).
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/core/KzStream.h"
#include "prog/game/chara/player/cPlayerSyncData.h"
#include "prog/game/chara/player/cVitalControl.h"
#include "prog/game/chara/player/sPlayer.h"
#include "prog/game/chara/player/uPlInstances.h"
#include "prog/game/chara/player/uPlayer.h"
#include "prog/game/chara/sCharaBase.h"
#include "prog/game/unit/sGameUnit.h"

namespace {

void playerSyncSeed(const char* dir, const char* name, const cRemoteCall& message, u32 cut = 0) {
    KzMemoryStream out(256, KzMemoryStream::MODE_WRITE | KzMemoryStream::MODE_GROW, nullptr);
    if (!cRemoteCall::writeMessage(&out, &message)) return;
    const std::string path = std::string(dir) + "/" + name;
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
        const u32 n = out.tell() > cut ? out.tell() - cut : 0;
        std::fwrite(out.getBuffer(), 1, n, f);
        std::fclose(f);
    }
}

void playerSyncWriteSeeds(const char* dir) {
    cPlayerPadSyncData pad;
    pad.mMoveAnalog[0] = 0.5f;
    pad.mIsRun = true;
    playerSyncSeed(dir, "pad.bin", pad);
    playerSyncSeed(dir, "pad_short.bin", pad, 3);
    pad.mAimAnalog[1] = std::nanf("");
    playerSyncSeed(dir, "pad_nan.bin", pad);
    cPlayerDyingSyncData dying;
    dying.mStatus = 4;
    playerSyncSeed(dir, "dying.bin", dying);
    cPlayerSalveSyncData salve;
    salve.mCustomPartsMedicKit = true;
    playerSyncSeed(dir, "salve.bin", salve);
    playerSyncSeed(dir, "dead.bin", cPlayerDeadSyncData());
    playerSyncSeed(dir, "apparent_dead.bin", cPlayerApparentDeadSyncData());
    cPlayerVitalSyncData vital;
    vital.mVitality = 250.5f;
    vital.mLifePoint = 30.0f;
    vital.mOxygen = 10.0f;
    playerSyncSeed(dir, "vital.bin", vital);
    vital.mVitality = std::nanf("");
    playerSyncSeed(dir, "vital_nan.bin", vital);
    vital.mVitality = 1e30f;
    playerSyncSeed(dir, "vital_huge.bin", vital);
    cPlayerCoopKeySyncData key;
    key.mStatus = 1;
    playerSyncSeed(dir, "coop_key.bin", key);
    cPlayerEmotionSyncData emotion;
    emotion.mType = 3;
    playerSyncSeed(dir, "emotion.bin", emotion);
    cPlayerEquipSyncData equip;
    equip.mEquipSlot = 1;
    equip.mSerialID[0] = 5;
    playerSyncSeed(dir, "equip.bin", equip);
    playerSyncSeed(dir, "equip_short.bin", equip, 2);
    cPlayerThrowGrenadeSyncData grenade;
    grenade.mPos = KzVector3(1.0f, 2.0f, 3.0f, 0.0f);
    grenade.mDir = KzVector3(0.0f, 0.0f, 1.0f, 0.0f);
    grenade.mGrenadeType = 9;
    playerSyncSeed(dir, "grenade.bin", grenade);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    if (const char* dir = std::getenv("PLAYER_SYNC_SEED_DIR")) playerSyncWriteSeeds(dir);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const u8* data, size_t size) {
    if (size > 0x10000) return 0;
    static sGameUnit* units = new sGameUnit;
    static sCharaBase* charas = new sCharaBase;
    static sPlayer* players = new sPlayer;
    (void)units;
    (void)charas;
    (void)players;
    std::vector<u8> input(data, data + size);
    KzMemoryStream in(input.data(), static_cast<u32>(input.size()), KzMemoryStream::MODE_READ);
    cRemoteCall* message = cPlayerSyncProcedure::readMessage(&in);
    if (!message) return 0;
    auto* copy = static_cast<uPlayer*>(createCharaById(0x80011010u));
    copy->mSerialID = 1;
    copy->setThinkMode(uCharaBase::THINK_NET);
    copy->setMaxVitality(1000.0f);
    copy->setVitality(500.0f);
    copy->mMaxLifePoint = copy->mLifePoint = 1000.0f;
    copy->mMaxOxygen = copy->mOxygen = 90.0f;
    copy->getVitalControl()->setup(copy);
    {
        cPlayerSyncProcedure procedure(copy);
        procedure.receive(message, 1);
    }
    delete message;
    const f32 v = copy->getVitality();
    const bool bad = !std::isfinite(v) || v < 0.0f || v > 1000.0f || !std::isfinite(copy->mLifePoint) ||
                     !std::isfinite(copy->mOxygen);
    delete copy;
    if (bad) std::abort();
    return 0;
}
