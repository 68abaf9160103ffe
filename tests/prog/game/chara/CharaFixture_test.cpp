#include "tests/prog/game/chara/CharaFixture.h"

#include <gtest/gtest.h>

#include "engine/core/KzBufferedReader.h"
#include "engine/core/KzBufferedWriter.h"
#include "engine/core/KzStream.h"

namespace chara_test {

std::vector<std::string> gCharaLog;

KZ_DTI_DEFINE(tEnemy, uCharaBase, 0x80030F01u, 0);
KZ_DTI_DEFINE(tPlayer, uCharaBase, 0x80010F01u, 0);
KZ_DTI_DEFINE(tPositionTaker, uCharaBase, 0x80061705u, 0);
KZ_DTI_DEFINE(tLogState, cCharaStateBase, 0, 0);
KZ_DTI_DEFINE(tLowState, tLogState, 0, 0);
KZ_DTI_DEFINE(tHighState, tLogState, 0, 0);
KZ_DTI_DEFINE_NO_FACTORY(tNoFactoryState, cCharaStateBase, 0, 0);
KZ_DTI_DEFINE(tArgs, cCharaStateBase::PointerArgs, 0, 0);

void tLogState::start(uCharaBase* owner, s32 argument, PointerArgs* args) {
    std::string line = mName + ".start(" + std::to_string(argument);
    if (args && args->isKindOf(tArgs::DTI)) line += "," + std::to_string(static_cast<tArgs*>(args)->mValue);
    gCharaLog.push_back(line + ")");
    if (mRequestInStart >= 0) owner->getStateManager()->requestState(mRequestInStart, 0, args);
}

void tLogState::thinkPad(uCharaBase* owner) {
    gCharaLog.push_back(mName + ".pad");
    if (mChangeInThink >= 0) owner->getStateManager()->changeState(mChangeInThink);
}

void tLogState::thinkNet(uCharaBase* owner) {
    gCharaLog.push_back(mName + ".net");
    if (mChangeInThink >= 0) owner->getStateManager()->changeState(mChangeInThink);
}

void tLogState::thinkCommon(uCharaBase* owner) {
    gCharaLog.push_back(mName + ".common");
    cCharaStateManager* m = owner->getStateManager();
    // A network copy may not change itself here: every form answers false.
    if (mCommonAnswer == -2) {
        const bool any = m->changeState(0) || m->requestState(0) || m->requestStateByDTI(&tLowState::DTI) ||
                         m->changeStateByEntry(0) || m->changeStateTo(m->getState(0));
        mCommonAnswer = any ? 1 : 0;
    }
}

void tArgs::write(KzStream* stream) const {
    KzBufferedWriter writer(stream);
    writer.writeU32(mSize);
    writer.writeU32(mValue);
    for (u32 i = 8; i < mSize; ++i) writer.writeU8(0xA5);
}

void tArgs::read(KzStream* stream) {
    KzBufferedReader reader(stream);
    mSize = reader.readU32();
    mValue = reader.readU32();
    mReadSize = 8;
    while (mReadSize < mSize && reader.readU8() == 0xA5) ++mReadSize;
}

}  // namespace chara_test
