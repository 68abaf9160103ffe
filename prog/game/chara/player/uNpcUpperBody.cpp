// The player's side of the upper-body states: the record of each upper
// change for the co-op partner, and its replay on the partner's copy.
#include <cmath>
#include <cstring>

#include "engine/core/KzFatalError.h"
#include "engine/core/KzStream.h"
#include "prog/game/chara/cCharaStateManager.h"
#include "prog/game/chara/player/UpperActionStates.h"
#include "prog/game/chara/player/UpperShotStates.h"
#include "prog/game/chara/player/UpperWeaponStates.h"
#include "prog/game/chara/player/uPlayer.h"

namespace {
constexpr const char* kUpperBodyFile = "prog/game/chara/player/uNpcUpperBody";
// The stream a parameter object is written through before it is copied in.
constexpr u32 kUpperBodyWriteBuffer = 4096;

// The classes a record may name: only these are ever made from peer bytes.
KzDTI* upperBodyParamClass(u32 id) {
    KzDTI* const classes[] = {&Upper::FireState::Param::DTI, &Upper::EmptyShotState::Param::DTI,
                                    &Upper::ChangeWeaponState::Param::DTI, &Upper::SubAttackState::Param::DTI};
    for (KzDTI* dti : classes)
        if (dti->getID() == id) return dti;
    return nullptr;
}

bool upperBodyFinite(f32 v) { return std::isfinite(v); }

// A pitch, yaw or position that is not a number would stay on the copy for
// good: such parameters make the record bad.
bool upperBodyParamFinite(const cCharaStateBase::PointerArgs* args) {
    if (args->isKindOf(Upper::FireState::Param::DTI))
        return upperBodyFinite(static_cast<const Upper::FireState::Param*>(args)->mWaistRot);
    if (args->isKindOf(Upper::EmptyShotState::Param::DTI))
        return upperBodyFinite(static_cast<const Upper::EmptyShotState::Param*>(args)->mWaistRot);
    if (args->isKindOf(Upper::SubAttackState::Param::DTI)) {
        const auto* p = static_cast<const Upper::SubAttackState::Param*>(args);
        return upperBodyFinite(p->mAngleX) && upperBodyFinite(p->mAngleY) && upperBodyFinite(p->mPos.x) &&
               upperBodyFinite(p->mPos.y) && upperBodyFinite(p->mPos.z);
    }
    return true;
}
}  // namespace

void uPlayer::writeUpperStateParam(UpperStateRecord* record, s32 argument, cCharaStateBase::PointerArgs* args) const {
    if (!record || !mUpperStateManager) return;
    record->setWord(0, static_cast<u32>(mUpperStateManager->mNowStateID));
    record->setWord(4, static_cast<u32>(argument));
    record->setWord(8, args ? args->getDTI()->getID() : 0u);
    u8* bytes = record->mUserParam + UpperStateRecord::PARAM_OFFSET;
    std::memset(bytes, 0, UpperStateRecord::PARAM_SIZE);
    if (args) {
        u8 buffer[kUpperBodyWriteBuffer];
        KzMemoryStream s(buffer, sizeof(buffer), KzMemoryStream::MODE_WRITE);
        args->write(&s);
        const u32 written = s.tell();
        KZ_ASSERT_AT(kUpperBodyFile, 60, written <= UpperStateRecord::PARAM_SIZE,
                     "s.getPosition() <= sizeof( arrange::sArrange::CharaList::UserParam )");
        std::memcpy(bytes, buffer, written <= UpperStateRecord::PARAM_SIZE ? written : UpperStateRecord::PARAM_SIZE);
    }
    record->mMarker = 1;
}

void uPlayer::installUpperStateWriter() {
    if (!mUpperStateManager) return;
    mUpperStateManager->setStateEntryWriter([this](KzObject*, s32 argument, cCharaStateBase::PointerArgs* args) {
        writeUpperStateParam(&mUpperStateRecord, argument, args);
    });
}

bool uNpc::applyUpperStateRecord(const UpperStateRecord& record) {
    if (!record.mMarker || !mUpperStateManager) return false;
    const u32 index = record.getStateIndex();
    if (index >= static_cast<u32>(Upper::STATE_NUM) || index >= static_cast<u32>(mUpperStateManager->getStateNum()))
        return false;
    if (!mUpperStateManager->getState(static_cast<s32>(index))) return false;
    const u32 classId = record.getClassId();
    cCharaStateBase::PointerArgs* args = nullptr;
    if (classId != 0) {
        KzDTI* dti = upperBodyParamClass(classId);
        if (!dti) return false;
        KzObject* made = dti->newInstance();
        if (!made) return false;
        args = static_cast<cCharaStateBase::PointerArgs*>(made);
        // The reader sees the 32 parameter bytes and nothing beyond them.
        u8 bytes[UpperStateRecord::PARAM_SIZE];
        std::memcpy(bytes, record.getParamBytes(), sizeof(bytes));
        KzMemoryStream s(bytes, sizeof(bytes), KzMemoryStream::MODE_READ);
        args->read(&s);
        if (!upperBodyParamFinite(args)) {
            delete args;
            return false;
        }
    }
    const bool changed = mUpperStateManager->changeState(static_cast<s32>(index), static_cast<s32>(record.getArgument()),
                                                         args);
    delete args;
    return changed;
}
