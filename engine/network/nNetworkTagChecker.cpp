#include "engine/network/nNetworkTagChecker.h"

#include <new>

#include "engine/network/nNetworkPacket.h"
#include "engine/network/nNetworkSession.h"
#include "engine/network/nNetworkSessionDatabase.h"

KZ_DTI_DEFINE_NAMED(nNetwork::TagChecker, "nNetwork::TagChecker", KzObject, 0, 0, true);
KZ_DTI_DEFINE_NAMED(nNetwork::TagChecker::RpcSyncReq, "nNetwork::TagChecker::RpcSyncReq", nNetwork::NetSystemMessage, 0, 0, true);
KZ_DTI_DEFINE_NAMED(nNetwork::TagChecker::RpcSyncAns, "nNetwork::TagChecker::RpcSyncAns", nNetwork::TagChecker::RpcSyncReq, 0, 0, true);

namespace nNetwork {

static_assert(sizeof(TagChecker::Entry) * TagChecker::RING_SIZE <= BlockPool::BLOCK_SIZE, "the ring fits one block");

void TagChecker::RpcSyncReq::writeBody(PacketWriter& w) const {
    w.write32(mMember);
    w.write32(mId);
    w.write32(mTag);
}

bool TagChecker::RpcSyncReq::readBody(PacketReader& r) {
    mMember = r.read32();
    mId = r.read32();
    mTag = r.read32();
    return !r.isError();
}

TagChecker::~TagChecker() { release(); }

void TagChecker::open() {
    if (mOpen || !mpSession || !mpSession->getPool()) return;
    void* block = mpSession->getPool()->takeBlock();
    if (!block) return;
    mpRing = block;
    for (u32 i = 0; i < mRingSize; ++i) new (&ring()[i]) Entry();
    mRingIndex = 0;
    for (u32& p : mPending) p = 0;
    mOpen = true;
}

void TagChecker::release() {
    if (!mOpen) return;
    if (mpSession && mpSession->getPool()) mpSession->getPool()->giveBlock(mpRing);
    mpRing = nullptr;
    mOpen = false;
}

TagChecker::Entry* TagChecker::findEntry(u32 id) {
    if (!mOpen) return nullptr;
    for (u32 i = 0; i < mRingSize; ++i) {
        Entry& e = ring()[(mRingSize + mRingIndex - i) % mRingSize];
        if (e.mMember >= 0 && e.mId == id) return &e;
    }
    return nullptr;
}

void TagChecker::sendTo(u32 member, const NetSystemMessage& message) { mpSession->sendSystem(member, &message); }

void TagChecker::onMemberJoined(s32 a) {
    SessionDatabase* db = mpSession ? mpSession->getDatabase() : nullptr;
    if (!mOpen || !db || a < 0 || a >= static_cast<s32>(MEMBER_NUM) || a == db->getSelfIndex()) return;
    const u32 bit = 1u << a;
    for (u32 i = 0; i < mRingSize; ++i) {
        ring()[i].mAsked &= ~bit;
        ring()[i].mAnswered &= ~bit;
    }
    for (u32& p : mPending) p &= ~bit;
    const Member& joined = db->getMember(static_cast<u32>(a));
    Entry& entry = ring()[mRingIndex];
    entry = Entry();
    entry.mMember = a;
    entry.mId = joined.Id;
    entry.mTag = joined.Tag;
    mRingIndex = (mRingIndex + 1) % mRingSize;
    RpcSyncReq ask;
    ask.mMember = static_cast<u32>(a);
    ask.mId = joined.Id;
    ask.mTag = joined.Tag;
    RpcSyncAns answer;
    answer.mMember = ask.mMember;
    answer.mId = ask.mId;
    answer.mTag = ask.mTag;
    for (u32 i = 0; i < MEMBER_NUM; ++i) {
        if (static_cast<s32>(i) == a || static_cast<s32>(i) == db->getSelfIndex()) continue;
        if (mpSession->isTarget(i, mDestination)) {
            entry.mAsked |= 1u << i;
            sendTo(i, ask);
        }
        if (mPending[a] & (1u << i)) sendTo(i, answer);
    }
    mPending[a] = 0;
}

void TagChecker::receiveMessage(s32 a, const NetSystemMessage* message) {
    SessionDatabase* db = mpSession ? mpSession->getDatabase() : nullptr;
    if (!mOpen || !db || !message || a < 0 || a >= static_cast<s32>(MEMBER_NUM)) return;
    if (message->is<RpcSyncReq>()) {
        const auto& ask = static_cast<const RpcSyncReq&>(*message);
        if (ask.mMember < MEMBER_NUM && db->isMemberValid(ask.mMember) && db->getMember(ask.mMember).Id == ask.mId) {
            // Known here under the same key: answered once its join is reported.
            mPending[ask.mMember] |= 1u << a;
            return;
        }
        RpcSyncAns answer;
        answer.mMember = ask.mMember;
        answer.mId = ask.mId;
        const Entry* entry = findEntry(ask.mId);
        if (entry && static_cast<u32>(entry->mMember) == ask.mMember) {
            answer.mTag = entry->mTag;
        } else {
            answer.mTag = UNKNOWN;
            db->addUsedKey(ask.mId);
        }
        sendTo(static_cast<u32>(a), answer);
    } else if (message->is<RpcSyncAns>()) {
        const auto& answer = static_cast<const RpcSyncAns&>(*message);
        Entry* entry = findEntry(answer.mId);
        if (entry && static_cast<u32>(entry->mMember) == answer.mMember) {
            entry->mAnswered |= 1u << a;
            if (answer.mTag > entry->mHighest) entry->mHighest = answer.mTag;
        } else {
            db->addUsedKey(answer.mId);
        }
    }
}

}  // namespace nNetwork
