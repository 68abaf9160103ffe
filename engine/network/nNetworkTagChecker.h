#pragma once
// nNetwork::TagChecker: lets the members compare what each knows about a
// member that joined. On each join reported here it asks every other member
// whether it knows that member under the same key (Id) and Tag; it answers
// such questions from others (a question about a member this side has not
// seen join yet is answered once it has); and the keys of members a peer
// asked about that this side does not know (members already gone) go into
// the session database's ring of retired keys, so that such a key is
// refused when it comes back as a route key.
//
// Entries live in a 42-entry ring held in one block of the session's pool.
#include "engine/network/nNetworkNetSystem.h"

namespace nNetwork {

class TagChecker : public KzObject {
    KZ_DTI_DECLARE(TagChecker)
public:
    // Body: member index, Id, Tag (three u32).
    class RpcSyncReq : public NetSystemMessage {
        KZ_DTI_DECLARE(RpcSyncReq)
    public:
        void writeBody(PacketWriter& writer) const override;
        bool readBody(PacketReader& reader) override;
        u32 mMember = 0;
        u32 mId = 0;
        u32 mTag = 0;
    };
    // The same body; the third word is the Tag held here, or 0xFFFFFFFF
    // for a member this side does not know.
    class RpcSyncAns : public RpcSyncReq {
        KZ_DTI_DECLARE(RpcSyncAns)
    };
    struct Entry {
        s32 mMember = -1;
        u32 mId = 0;
        u32 mTag = 0;
        u32 mHighest = 0;
        u32 mAsked = 0;
        u32 mAnswered = 0;
    };
    static constexpr u32 RING_SIZE = 42;
    static constexpr u32 UNKNOWN = 0xFFFFFFFFu;
    static constexpr u32 MEMBER_NUM = 16;

    ~TagChecker() override;

    void setSession(Session* session) { mpSession = session; }
    void open();
    void release();
    void onMemberJoined(s32 member);
    void receiveMessage(s32 member, const NetSystemMessage* message);
    // The newest entry with that Id, or null.
    Entry* findEntry(u32 id);
    bool isOpen() const { return mOpen; }
    u32 getPending(u32 member) const { return mPending[member < MEMBER_NUM ? member : 0]; }

private:
    Entry* ring() const { return static_cast<Entry*>(mpRing); }
    void sendTo(u32 member, const NetSystemMessage& message);

    bool mOpen = false;
    u32 mDestination = 128;
    u32 mRingIndex = 0;
    Session* mpSession = nullptr;
    void* mpRing = nullptr;
    u32 mRingSize = RING_SIZE;
    u32 mPending[MEMBER_NUM] = {};
};

}  // namespace nNetwork
