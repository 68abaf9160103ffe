#pragma once
// The net-system messages: what connection upkeep, the match state and the
// session say to the other members about the session itself. They are remote
// calls that write and read their own bodies: on the wire a message is its
// 32-bit class id (big-endian) followed by its body, which each class writes
// and reads itself through the packet writer and reader:
//
//   TryConnect   -                      RouteKeyAck  -
//   ReqDetour    64-byte id block       RouteKey     u32 key, 64-byte address
//   AnsDetour    id block, u8 n, varint interval/16, n member indexes
//   LinkState    16 x {varint interval/16, varint RttQ3/16, u8 state},
//                u8 c (0..8), c x {u32 key, varint interval/16}
//   Core         u32 L (0..1024), L bytes
//   HealthCheck  u8 loss x 255          Leave        -
//   Entry        1 bit                  Match, Terminate  1 bit, 16-bit mask
//
// A time sent in 16 ms units goes as t / 16 and reads back as (v + 1) x 16.
// These bytes come from other peers: a short body, a hop list longer than a
// route can hold, a member index above 15 or more than 8 forward entries
// make the whole message malformed, and it is dropped.
#include "engine/network_service/KzNetUniqueId.h"
#include "engine/network/cRemoteCall.h"

class KzStream;

namespace nNetwork {

class PacketReader;
class PacketWriter;
class Session;
class SessionDatabase;

class NetSystemMessage : public cRemoteCall {
    KZ_DTI_DECLARE(NetSystemMessage)
public:
    static constexpr u32 BUFFER_SIZE = 1024;

    // The class's own body.
    virtual void writeBody(PacketWriter& writer) const;
    // False when the body is malformed.
    virtual bool readBody(PacketReader& reader);
    // The remote call's own body, through the packet writer and reader.
    void write(KzStream* stream) const override;
    void read(KzStream* stream) override;

    // Class id then body; the bytes written, 0 when the message did not fit.
    static u32 writeMessage(void* buffer, u32 size, const NetSystemMessage* message);
    // A new message (the caller deletes it) or null when the bytes name no
    // net-system message class or its body is malformed; `reason` then says
    // why.
    static NetSystemMessage* readMessage(const void* data, u32 length, const char** reason = nullptr);

    template <class T>
    bool is() const {
        return getDTI() == &T::DTI;
    }

    static u32 toUnits(u32 ms) { return ms / 16; }
    static u32 fromUnits(u32 units);

private:
    // What the last stream write and read found: the body did not fit, the
    // body was malformed.
    mutable bool mIsCut = false;
    bool mIsMalformed = false;
};

class RpcNetSystem_TryConnect : public NetSystemMessage {
    KZ_DTI_DECLARE(RpcNetSystem_TryConnect)
};

class RpcNetSystem_ReqDetour : public NetSystemMessage {
    KZ_DTI_DECLARE(RpcNetSystem_ReqDetour)
public:
    void writeBody(PacketWriter& writer) const override;
    bool readBody(PacketReader& reader) override;
    KzNetUniqueId mId;
};

class RpcNetSystem_AnsDetour : public NetSystemMessage {
    KZ_DTI_DECLARE(RpcNetSystem_AnsDetour)
public:
    // A path holds at most 15 forwarders (the route's limit).
    static constexpr u32 HOP_MAX = 15;
    void writeBody(PacketWriter& writer) const override;
    bool readBody(PacketReader& reader) override;
    KzNetUniqueId mId;
    u32 mHopCount = 0;
    u32 mInterval = 0;  // ms
    u8 mHop[HOP_MAX] = {};
};

class RpcNetSystem_RouteKey : public NetSystemMessage {
    KZ_DTI_DECLARE(RpcNetSystem_RouteKey)
public:
    static constexpr u32 ADDRESS_SIZE = 64;
    void writeBody(PacketWriter& writer) const override;
    bool readBody(PacketReader& reader) override;
    u32 mKey = 0;
    u8 mAddress[ADDRESS_SIZE] = {};
};

class RpcNetSystem_RouteKeyAck : public NetSystemMessage {
    KZ_DTI_DECLARE(RpcNetSystem_RouteKeyAck)
};

class RpcNetSystem_LinkState : public NetSystemMessage {
    KZ_DTI_DECLARE(RpcNetSystem_LinkState)
public:
    static constexpr u32 MEMBER_NUM = 16;
    static constexpr u32 FORWARD_MAX = 8;
    // A link whose route was idle this long reads as down.
    static constexpr u32 IDLE_LIMIT = 3000;
    struct Link {
        u32 mInterval = 0;   // ms
        u32 mRoundTrip = 0;  // ms
        u8 mState = 0;       // 0 down, 1 direct, n over n - 1 forwarders
    };
    struct Forward {
        u32 mKey = 0;
        u32 mInterval = 0;  // ms
    };
    void writeBody(PacketWriter& writer) const override;
    bool readBody(PacketReader& reader) override;
    // The report of this side's links and forward queues.
    void fill(Session& session);

    Link mLink[MEMBER_NUM];
    u32 mForwardCount = 0;
    Forward mForward[FORWARD_MAX];
};

class RpcNetSystem_Core : public NetSystemMessage {
    KZ_DTI_DECLARE(RpcNetSystem_Core)
public:
    static constexpr u32 DATA_MAX = 1024;
    void writeBody(PacketWriter& writer) const override;
    bool readBody(PacketReader& reader) override;
    u32 mLength = 0;
    u8 mData[DATA_MAX] = {};
};

class RpcNetSystem_HealthCheck : public NetSystemMessage {
    KZ_DTI_DECLARE(RpcNetSystem_HealthCheck)
public:
    void writeBody(PacketWriter& writer) const override;
    bool readBody(PacketReader& reader) override;
    void setLoss(f32 loss);
    f32 getLoss() const { return static_cast<f32>(mLoss) / 255.0f; }
    u8 mLoss = 0;
};

class RpcNetSystem_Entry : public NetSystemMessage {
    KZ_DTI_DECLARE(RpcNetSystem_Entry)
public:
    void writeBody(PacketWriter& writer) const override;
    bool readBody(PacketReader& reader) override;
    bool mEntered = false;
};

class RpcNetSystem_Leave : public NetSystemMessage {
    KZ_DTI_DECLARE(RpcNetSystem_Leave)
};

// Match and Terminate share one layout: the flag, then bit i for member i.
class RpcNetSystem_Match : public NetSystemMessage {
    KZ_DTI_DECLARE(RpcNetSystem_Match)
public:
    void writeBody(PacketWriter& writer) const override;
    bool readBody(PacketReader& reader) override;
    // The flag from the state word, the mask from the members' flags.
    virtual void fill(SessionDatabase& db);
    bool mFlag = false;
    u16 mMask = 0;
};

class RpcNetSystem_Terminate : public RpcNetSystem_Match {
    KZ_DTI_DECLARE(RpcNetSystem_Terminate)
public:
    void fill(SessionDatabase& db) override;
};

}  // namespace nNetwork
