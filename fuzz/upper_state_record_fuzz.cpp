// Replays arbitrary bytes as the partner's upper-state record (64 bytes of
// user parameter, then the marker byte) on a test player's copy, then runs
// one frame of its upper machine. Nothing may crash or read out of bounds,
// a refused record must leave the machine where it was, and an accepted one
// must leave it in a state of its table with a finite waist pitch. With
// UPPER_RECORD_SEED_DIR set, writes records there first as seeds (and a few
// that must be refused).
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/core/KzStream.h"
#include "prog/game/chara/cCharaStateManager.h"
#include "prog/game/chara/player/UpperActionStates.h"
#include "prog/game/chara/player/UpperShotStates.h"
#include "prog/game/chara/player/UpperStateBase.h"
#include "prog/game/chara/player/UpperWeaponStates.h"
#include "prog/game/chara/player/sPlayer.h"
#include "prog/game/chara/player/uPlInstances.h"
#include "prog/game/chara/player/uPlayer.h"
#include "prog/game/chara/sCharaBase.h"
#include "prog/game/unit/sGameUnit.h"

namespace {

struct UpperRecordWorld {
    sGameUnit units;
    sCharaBase charas;
    sPlayer players;
    uPlayer* copy = nullptr;
};

UpperRecordWorld* gUpperRecordWorld = nullptr;

void upperRecordSeed(const char* dir, const char* name, const UpperStateRecord& r, u32 size = 65) {
    const std::string path = std::string(dir) + "/" + name;
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(r.mUserParam, 1, size < 64 ? size : 64, f);
        if (size > 64) std::fwrite(&r.mMarker, 1, 1, f);
        std::fclose(f);
    }
}

UpperStateRecord upperRecordOf(u32 index, u32 argument, const cCharaStateBase::PointerArgs* args) {
    UpperStateRecord r;
    r.setWord(0, index);
    r.setWord(4, argument);
    r.setWord(8, args ? args->getDTI()->getID() : 0u);
    if (args) {
        u8 buffer[64];
        KzMemoryStream s(buffer, sizeof(buffer), KzMemoryStream::MODE_WRITE);
        args->write(&s);
        std::memcpy(r.mUserParam + UpperStateRecord::PARAM_OFFSET, buffer, s.tell());
    }
    r.mMarker = 1;
    return r;
}

void upperRecordWriteSeeds(const char* dir) {
    Upper::FireState::Param fire;
    fire.mWaistRot = 0.2f;
    fire.mAmmoNum = 6;
    upperRecordSeed(dir, "fire.bin", upperRecordOf(6, 0, &fire));
    Upper::EmptyShotState::Param empty;
    upperRecordSeed(dir, "empty_shot.bin", upperRecordOf(7, 1, &empty));
    Upper::ChangeWeaponState::Param change;
    change.mEquipSlot = 2;
    upperRecordSeed(dir, "change_weapon.bin", upperRecordOf(8, 1, &change));
    Upper::SubAttackState::Param sub;
    sub.mPos = KzVector3(100.0f, 0.0f, -50.0f, 0.0f);
    upperRecordSeed(dir, "sub_attack.bin", upperRecordOf(11, 0, &sub));
    upperRecordSeed(dir, "reload.bin", upperRecordOf(9, 0, nullptr));
    upperRecordSeed(dir, "index_13.bin", upperRecordOf(13, 0, nullptr));
    UpperStateRecord wrongClass = upperRecordOf(3, 0, nullptr);
    wrongClass.setWord(8, uPlayer::DTI.getID());
    upperRecordSeed(dir, "unit_class.bin", wrongClass);
    fire.mWaistRot = std::nanf("");
    upperRecordSeed(dir, "fire_nan.bin", upperRecordOf(6, 0, &fire));
    upperRecordSeed(dir, "no_marker.bin", upperRecordOf(2, 0, nullptr), 64);
    upperRecordSeed(dir, "short.bin", upperRecordOf(6, 0, &fire), 10);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    if (const char* dir = std::getenv("UPPER_RECORD_SEED_DIR")) upperRecordWriteSeeds(dir);
    gUpperRecordWorld = new UpperRecordWorld;
    uPlayer* p = static_cast<uPlayer*>(createCharaById(0x80011000u));
    if (!p) std::abort();
    p->setThinkMode(uCharaBase::THINK_NET);
    p->setup();
    gUpperRecordWorld->copy = p;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    uPlayer* p = gUpperRecordWorld->copy;
    cCharaStateManager* m = p->getUpperStateManager();
    m->changeState(Upper::STATE_WAIT, 0);
    p->mWaistRotate[0] = 0.0f;
    UpperStateRecord r;
    std::memcpy(r.mUserParam, data, size < 64 ? size : 64);
    r.mMarker = size > 64 ? data[64] : 0;
    const bool applied = p->applyUpperStateRecord(r);
    if (!applied && m->mNowStateID != Upper::STATE_WAIT) std::abort();
    if (m->mNowStateID < 0 || m->mNowStateID >= Upper::STATE_NUM || !m->getNowState()) std::abort();
    m->think(uCharaBase::THINK_NET);
    m->update();
    if (!std::isfinite(p->mWaistRotate[0])) std::abort();
    return 0;
}
