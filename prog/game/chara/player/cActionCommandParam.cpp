#include "prog/game/chara/player/cActionCommandParam.h"

#include <cstring>

#include "engine/core/KzBufferedReader.h"
#include "engine/core/KzBufferedWriter.h"
#include "engine/core/KzProperty.h"
#include "engine/core/KzPropertyList.h"

using AcParam = cActionCommand::cParam;
using AcParamNone = cActionCommand::cParamNone;
using AcParamTrigger = cActionCommand::cParamTriggerButton;
using AcParamPress = cActionCommand::cParamPressButton;
using AcParamRepeat = cActionCommand::cParamRepeatButton;
using AcParamDirection = cActionCommand::cParamStickDirection;
using AcParamRoll = cActionCommand::cParamStickRoll;
using AcParamGacha = cActionCommand::cParamStickGacha;

KZ_DTI_DEFINE_NAMED(AcParam, "cActionCommand::cParam", KzObject_Game<KzMemoryAllocator::GLOBAL>, 0,
                    KzDTI::FLAG_ABSTRACT, false);
KZ_DTI_DEFINE_NAMED(AcParamNone, "cActionCommand::cParamNone", AcParam, 0, 0, true);
KZ_DTI_DEFINE_NAMED(AcParamTrigger, "cActionCommand::cParamTriggerButton", AcParam, 0, 0, true);
KZ_DTI_DEFINE_NAMED(AcParamPress, "cActionCommand::cParamPressButton", AcParam, 0, 0, true);
KZ_DTI_DEFINE_NAMED(AcParamRepeat, "cActionCommand::cParamRepeatButton", AcParam, 0, 0, true);
KZ_DTI_DEFINE_NAMED(AcParamDirection, "cActionCommand::cParamStickDirection", AcParam, 0, 0, true);
KZ_DTI_DEFINE_NAMED(AcParamRoll, "cActionCommand::cParamStickRoll", AcParam, 0, 0, true);
KZ_DTI_DEFINE_NAMED(AcParamGacha, "cActionCommand::cParamStickGacha", AcParam, 0, 0, true);

namespace {

// A record is read whole into its words before any field changes.
template <u32 N>
bool acParamReadWords(KzStream* stream, u32 (&words)[N]) {
    if (!stream) return false;
    u8 bytes[N * 4];
    KzBufferedReader reader(stream);
    if (reader.read(bytes, N * 4) != N * 4) return false;
    for (u32 i = 0; i < N; ++i)
        words[i] = static_cast<u32>(bytes[4 * i]) | static_cast<u32>(bytes[4 * i + 1]) << 8 |
                   static_cast<u32>(bytes[4 * i + 2]) << 16 | static_cast<u32>(bytes[4 * i + 3]) << 24;
    return true;
}
template <u32 N>
bool acParamWriteWords(KzStream* stream, const u32 (&words)[N]) {
    if (!stream) return false;
    KzBufferedWriter writer(stream);
    for (u32 w : words) writer.writeU32(w);
    return true;
}
u32 acParamBits(f32 v) {
    u32 w;
    std::memcpy(&w, &v, 4);
    return w;
}
f32 acParamFloat(u32 w) {
    f32 v;
    std::memcpy(&v, &w, 4);
    return v;
}

template <class T>
void acParamCommon(KzPropertyList* list, T* self) {
    list->add(KzProperty::field("mFlag", 0, self, &self->mFlag));
    list->add(KzProperty::field("mPriority", 0, self, &self->mPriority));
    list->add(KzProperty::field("mLimitSec", 0, self, &self->mLimitSec));
}

}  // namespace

void AcParamNone::apply(cActionCommand* command) const {
    if (command) command->mInputType = cActionCommand::INPUT_NONE;
}

// ---- trigger ----

void AcParamTrigger::createProperty(KzPropertyList* list) {
    acParamCommon(list, this);
    list->add(KzProperty::field("mButton", 0, this, &mButton));
}
bool AcParamTrigger::write(KzStream* stream) const {
    const u32 w[] = {mFlag, static_cast<u32>(mPriority), acParamBits(mLimitSec), mButton};
    return acParamWriteWords(stream, w);
}
bool AcParamTrigger::read(KzStream* stream) {
    u32 w[4];
    if (!acParamReadWords(stream, w)) return false;
    mFlag = w[0];
    mPriority = static_cast<s32>(w[1]);
    mLimitSec = acParamFloat(w[2]);
    mButton = w[3];
    return true;
}
void AcParamTrigger::apply(cActionCommand* command) const {
    if (!command) return;
    command->setTriggerButton(static_cast<s32>(mButton), mFlag);
    command->setPriorityLimit(mPriority, mLimitSec);
}

// ---- press ----

void AcParamPress::createProperty(KzPropertyList* list) {
    acParamCommon(list, this);
    list->add(KzProperty::field("mButton", 0, this, &mButton));
    list->add(KzProperty::field("mRequestSec", 0, this, &mRequestSec));
}
bool AcParamPress::write(KzStream* stream) const {
    const u32 w[] = {mFlag, static_cast<u32>(mPriority), acParamBits(mLimitSec), mButton, acParamBits(mRequestSec)};
    return acParamWriteWords(stream, w);
}
bool AcParamPress::read(KzStream* stream) {
    u32 w[5];
    if (!acParamReadWords(stream, w)) return false;
    mFlag = w[0];
    mPriority = static_cast<s32>(w[1]);
    mLimitSec = acParamFloat(w[2]);
    mButton = w[3];
    mRequestSec = acParamFloat(w[4]);
    return true;
}
void AcParamPress::apply(cActionCommand* command) const {
    if (!command) return;
    command->setPressButton(static_cast<s32>(mButton), mRequestSec, mFlag);
    command->setPriorityLimit(mPriority, mLimitSec);
}

// ---- repeat ----

void AcParamRepeat::createProperty(KzPropertyList* list) {
    acParamCommon(list, this);
    list->add(KzProperty::field("mButton", 0, this, &mButton));
    list->add(KzProperty::field("mRequestCount", 0, this, &mRequestCount));
}
bool AcParamRepeat::write(KzStream* stream) const {
    const u32 w[] = {mFlag, static_cast<u32>(mPriority), acParamBits(mLimitSec), mButton,
                     static_cast<u32>(mRequestCount)};
    return acParamWriteWords(stream, w);
}
bool AcParamRepeat::read(KzStream* stream) {
    u32 w[5];
    if (!acParamReadWords(stream, w)) return false;
    mFlag = w[0];
    mPriority = static_cast<s32>(w[1]);
    mLimitSec = acParamFloat(w[2]);
    mButton = w[3];
    mRequestCount = static_cast<s32>(w[4]);
    return true;
}
void AcParamRepeat::apply(cActionCommand* command) const {
    if (!command) return;
    command->setRepeatButton(static_cast<s32>(mButton), mRequestCount, mFlag);
    command->setPriorityLimit(mPriority, mLimitSec);
}

// ---- stick direction ----

void AcParamDirection::createProperty(KzPropertyList* list) {
    acParamCommon(list, this);
    list->add(KzProperty::field("mStickDirectionType", 0, this, &mStickDirectionType));
}
bool AcParamDirection::write(KzStream* stream) const {
    const u32 w[] = {mFlag, static_cast<u32>(mPriority), acParamBits(mLimitSec),
                     static_cast<u32>(mStickDirectionType)};
    return acParamWriteWords(stream, w);
}
bool AcParamDirection::read(KzStream* stream) {
    u32 w[4];
    if (!acParamReadWords(stream, w)) return false;
    mFlag = w[0];
    mPriority = static_cast<s32>(w[1]);
    mLimitSec = acParamFloat(w[2]);
    mStickDirectionType = static_cast<s32>(w[3]);
    return true;
}
void AcParamDirection::apply(cActionCommand* command) const {
    if (!command) return;
    command->setStickDirection(mStickDirectionType, mFlag);
    command->setPriorityLimit(mPriority, mLimitSec);
}

// ---- stick roll ----

void AcParamRoll::createProperty(KzPropertyList* list) {
    acParamCommon(list, this);
    list->add(KzProperty::field("mRollType", 0, this, &mRollType));
    list->add(KzProperty::field("mRollStartPos", 0, this, &mRollStartPos));
    list->add(KzProperty::field("mRequestRoll", 0, this, &mRequestRoll));
    list->add(KzProperty::field("mFastRoll", 0, this, &mFastRoll));
}
bool AcParamRoll::write(KzStream* stream) const {
    const u32 w[] = {mFlag, static_cast<u32>(mPriority), acParamBits(mLimitSec), static_cast<u32>(mRollType),
                     static_cast<u32>(mRollStartPos), static_cast<u32>(mRequestRoll), acParamBits(mFastRoll)};
    return acParamWriteWords(stream, w);
}
bool AcParamRoll::read(KzStream* stream) {
    u32 w[7];
    if (!acParamReadWords(stream, w)) return false;
    mFlag = w[0];
    mPriority = static_cast<s32>(w[1]);
    mLimitSec = acParamFloat(w[2]);
    mRollType = static_cast<s32>(w[3]);
    mRollStartPos = static_cast<s32>(w[4]);
    mRequestRoll = static_cast<s32>(w[5]);
    mFastRoll = acParamFloat(w[6]);
    return true;
}
void AcParamRoll::apply(cActionCommand* command) const {
    if (!command) return;
    command->setStickRoll(mRollType, mRollStartPos, mRequestRoll, mFlag, mFastRoll);
    command->setPriorityLimit(mPriority, mLimitSec);
}

// ---- stick waggle ----

void AcParamGacha::createProperty(KzPropertyList* list) {
    acParamCommon(list, this);
    list->add(KzProperty::field("mLength", 0, this, &mLength));
}
bool AcParamGacha::write(KzStream* stream) const {
    const u32 w[] = {mFlag, static_cast<u32>(mPriority), acParamBits(mLimitSec), acParamBits(mLength)};
    return acParamWriteWords(stream, w);
}
bool AcParamGacha::read(KzStream* stream) {
    u32 w[4];
    if (!acParamReadWords(stream, w)) return false;
    mFlag = w[0];
    mPriority = static_cast<s32>(w[1]);
    mLimitSec = acParamFloat(w[2]);
    mLength = acParamFloat(w[3]);
    return true;
}
void AcParamGacha::apply(cActionCommand* command) const {
    if (!command) return;
    command->setStickGacha(mLength, mFlag);
    command->setPriorityLimit(mPriority, mLimitSec);
}
