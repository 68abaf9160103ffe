// The co-op mediation of contested action commands: the requester's
// command waits (status 4) while the decider (the contested character's
// owner, or the host for a zone) holds the thing for the first asker and
// answers every machine; the winner's command succeeds, the contested
// character passes to the winner everywhere, and the winner's owner later
// releases the hold with an unlock.
#include <algorithm>

#include "engine/core/KzBufferedReader.h"
#include "engine/core/KzBufferedWriter.h"
#include "prog/game/chara/player/cActionCommandNetSync.h"
#include "prog/game/chara/player/sActionCommand.h"
#include "prog/game/chara/sCharaBase.h"
#include "prog/game/chara/uCharaBase.h"

using AcNet = sActionCommand::cNetSyncData;

KZ_DTI_DEFINE_NAMED(AcNet::cParamMessage, "sActionCommand::cNetSyncData::cParamMessage", cRemoteCall, 0,
                    KzDTI::FLAG_ABSTRACT, false);
KZ_DTI_DEFINE_NAMED(AcNet::cMediateData, "sActionCommand::cNetSyncData::cMediateData", AcNet::cParamMessage, 0, 0,
                    true);
KZ_DTI_DEFINE_NAMED(AcNet::cMediateResultData, "sActionCommand::cNetSyncData::cMediateResultData",
                    AcNet::cParamMessage, 0, 0, true);
KZ_DTI_DEFINE_NAMED(AcNet::cUnlockData, "sActionCommand::cNetSyncData::cUnlockData", AcNet::cParamMessage, 0, 0,
                    true);
KZ_DTI_DEFINE_NAMED(sActionCommand::cProcedure, "sActionCommand::cProcedure", cRemoteProcedure, 0, 0, false);

namespace {

constexpr u32 kMediateSendFlags = 16;
constexpr u16 kMediateNoSerial = 0xFFFF;

const cActionCommand::cNetSyncParamSerial* mediateSerialOf(const cActionCommand::cNetSyncParam* p) {
    return p && p->getDTI()->isKindOf(&cActionCommand::cNetSyncParamSerial::DTI)
               ? static_cast<const cActionCommand::cNetSyncParamSerial*>(p)
               : nullptr;
}

uCharaBase* mediateChara(u32 serial) {
    sCharaBase* charas = sCharaBase::peekInstance();
    return charas ? charas->getCharaFromSerialID(serial) : nullptr;
}

}  // namespace

// ---- messages -----------------------------------------------------------------------------

AcNet::cParamMessage::~cParamMessage() {
    if (mOwnsParam) delete mpParam;
    mpParam = nullptr;
}

cActionCommand::cNetSyncParam* AcNet::cParamMessage::takeParam() {
    cActionCommand::cNetSyncParam* p = mpParam;
    mpParam = nullptr;
    mOwnsParam = false;
    return p;
}

void AcNet::cMediateData::write(KzStream* stream) const { cActionCommand::cNetSyncParam::writeParam(stream, mpParam); }

void AcNet::cMediateData::read(KzStream* stream) {
    mpParam = cActionCommand::cNetSyncParam::readParam(stream);
    mOwnsParam = true;
    mWellFormed = mpParam != nullptr;
}

void AcNet::cMediateResultData::write(KzStream* stream) const {
    {
        KzBufferedWriter writer(stream);
        writer.writeU8(mResult);
        writer.writeU8(static_cast<u8>(mMemberIndex));
        writer.writeU16(mSerialID);
    }
    cActionCommand::cNetSyncParam::writeParam(stream, mpParam);
}

void AcNet::cMediateResultData::read(KzStream* stream) {
    u8 head[4] = {};
    {
        KzBufferedReader reader(stream);
        mWellFormed = reader.read(head, 4) == 4;
    }
    mOwnsParam = true;
    if (!mWellFormed) return;
    mResult = head[0] != 0 ? 1 : 0;
    mMemberIndex = static_cast<s8>(head[1]);
    mSerialID = static_cast<u16>(head[2] | head[3] << 8);
    mpParam = cActionCommand::cNetSyncParam::readParam(stream);
    mWellFormed = mpParam != nullptr;
}

void AcNet::cUnlockData::write(KzStream* stream) const { cActionCommand::cNetSyncParam::writeParam(stream, mpParam); }

void AcNet::cUnlockData::read(KzStream* stream) {
    mpParam = cActionCommand::cNetSyncParam::readParam(stream);
    mOwnsParam = true;
    mWellFormed = mpParam != nullptr;
}

bool sActionCommand::cProcedure::onReceive(cRemoteCall* message, s32 phase, s32 sender) {
    if (phase != 1 || !mpSystem) return false;
    return mpSystem->dispatch(message, sender);
}

bool sActionCommand::dispatch(cRemoteCall* message, s32 sender) {
    if (!message || !message->getDTI()->isKindOf(&AcNet::cParamMessage::DTI)) return false;
    auto* m = static_cast<AcNet::cParamMessage*>(message);
    // A body that was short or named no net-sync parameter is dropped whole.
    if (!m->isWellFormed()) return true;
    if (message->getDTI()->isKindOf(&AcNet::cMediateResultData::DTI))
        onMediateResult(static_cast<AcNet::cMediateResultData*>(message), sender);
    else if (message->getDTI()->isKindOf(&AcNet::cUnlockData::DTI))
        onUnlock(static_cast<AcNet::cUnlockData*>(message), sender);
    else if (message->getDTI()->isKindOf(&AcNet::cMediateData::DTI))
        onMediate(static_cast<AcNet::cMediateData*>(message), sender);
    return true;
}

// ---- requests -----------------------------------------------------------------------------

void sActionCommand::requestMediation(cActionCommand::cNetSyncParam* param) {
    if (!mpProcedure || !param) return;
    lock();
    AcNet::cMediateData message;
    message.mpParam = param;
    cActionCommandNetLink& link = netLink();
    if (const auto* serial = mediateSerialOf(param)) {
        // Asked of the machine that owns the character; unknown here, nothing
        // is sent and the command's wait runs out.
        if (uCharaBase* chara = mediateChara(serial->mSerialID))
            link.sendToMember(mpProcedure, &message, static_cast<s32>(chara->getNetOriginalHostPlayerSerialID()),
                              kMediateSendFlags);
    } else {
        link.sendToMember(mpProcedure, &message, link.getHostMemberId(), kMediateSendFlags);
    }
    message.mpParam = nullptr;
    unlock();
}

void sActionCommand::sendUnlock(cActionCommand::cNetSyncParam* param) {
    if (!mpProcedure || !param) return;
    lock();
    AcNet::cUnlockData message;
    message.mpParam = param;
    netLink().sendAndRunLocal(mpProcedure, &message, kMediateSendFlags);
    message.mpParam = nullptr;
    unlock();
}

bool sActionCommand::isHeld(const cActionCommand::cNetSyncParam* param) {
    if (!mpProcedure || !param) return false;
    lock();
    bool held = false;
    for (const cActionCommand::cNetSyncParam* p : mHeldParam)
        if (p->isSame(param)) {
            held = true;
            break;
        }
    unlock();
    return held;
}

void sActionCommand::holdParam(cActionCommand::cNetSyncParam* param) {
    if (!param) return;
    if (!mpProcedure) {
        delete param;
        return;
    }
    lock();
    if (mHeldParam.size() == mHeldParam.capacity()) mHeldParam.reserve(mHeldParam.size() + 16);
    mHeldParam.push_back(param);
    unlock();
}

// ---- handlers -----------------------------------------------------------------------------

void sActionCommand::onMediate(AcNet::cMediateData* message, s32 sender) {
    if (!mpProcedure || !message || !message->mpParam) return;
    cActionCommandNetLink& link = netLink();
    const s32 self = link.getSelfMemberId();
    cActionCommand::cNetSyncParam* param = message->mpParam;
    const auto* serial = mediateSerialOf(param);
    if (serial) {
        // Only the owner of the character decides.
        uCharaBase* chara = mediateChara(serial->mSerialID);
        if (!chara || static_cast<s32>(chara->getNetOriginalHostPlayerSerialID()) != self) return;
    }
    const bool held = isHeld(param);
    if (!held) {
        // Held here for the requester from now on.
        // A parameter the message does not own (a local run) is held as a copy.
        if (message->mOwnsParam) holdParam(message->takeParam());
        else holdParam(param->clone());
    }
    AcNet::cMediateResultData result;
    result.mResult = (!held || (serial && param->mPlayerID == self)) ? 1 : 0;
    result.mMemberIndex = static_cast<s8>(sender);
    result.mSerialID = serial ? serial->mSerialID : kMediateNoSerial;
    result.mpParam = param;
    lock();
    link.sendAndRunLocal(mpProcedure, &result, kMediateSendFlags);
    unlock();
    result.mpParam = nullptr;
    // A duplicate of a held parameter goes with its message.
}

void sActionCommand::onMediateResult(AcNet::cMediateResultData* message, s32 sender) {
    (void)sender;
    if (!mpProcedure || !message || !message->mpParam) return;
    cActionCommandNetLink& link = netLink();
    const s32 self = link.getSelfMemberId();
    cActionCommand::cNetSyncParam* param = message->mpParam;
    if (message->mMemberIndex == self) {
        cActionCommand* asker = nullptr;
        lock();
        for (cActionCommand::cListLink& link2 : mCommandList) {
            cActionCommand* c = link2.mpCommand;
            if (c->mpNetSyncParam && c->mpNetSyncParam->isSame(param)) {
                asker = c;
                break;
            }
        }
        unlock();
        if (asker) {
            if (asker->mMediateAbandoned) {
                // The wait ran out: the late answer's hold is released everywhere.
                asker->mMediateAbandoned = 0;
                sendUnlock(param);
            } else {
                asker->setMediationResult(message->mResult);
                if (message->mResult && message->mOwnsParam && !isHeld(param)) holdParam(message->takeParam());
            }
        }
    }
    if (!message->mResult) return;
    if (message->mSerialID != kMediateNoSerial && message->mMemberIndex >= 0) {
        const s32 winner = message->mMemberIndex;
        if (uCharaBase* chara = mediateChara(message->mSerialID)) {
            chara->setNetOriginalHostPlayerSerialID(static_cast<u32>(winner));
            const u32 category = chara->getCategory();
            if (category != uCharaBase::CATEGORY_PLAYER)
                chara->setThinkMode(winner == self ? uCharaBase::THINK_AI : uCharaBase::THINK_NET);
            if (category == uCharaBase::CATEGORY_ENEMY) link.setEnemyTarget(chara, link.findPlayerByMember(winner));
        }
        link.setArrangeOwner(message->mSerialID, winner);
    }
}

void sActionCommand::onUnlock(AcNet::cUnlockData* message, s32 sender) {
    if (!mpProcedure || !message || !message->mpParam) return;
    lock();
    auto it = std::find_if(mHeldParam.begin(), mHeldParam.end(),
                           [&](const cActionCommand::cNetSyncParam* p) { return p->isSame(message->mpParam); });
    if (it != mHeldParam.end() && (*it)->mPlayerID == sender) {
        cActionCommand::cNetSyncParam* p = *it;
        mHeldParam.erase(it);
        // The message may carry this very parameter (a local run of our own unlock).
        if (message->mpParam == p) message->mpParam = nullptr;
        delete p;
    }
    unlock();
}
