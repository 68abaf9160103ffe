#pragma once
// nNetwork::Member: one player of a session as the session layer sees it:
// its session key, the tag it announces, its route, flags and user record.
// The session database keeps 16 of them beside 16 routes.
#include "engine/core/KzObject.h"
#include "engine/network_service/KzNetUserRecord.h"

namespace nNetwork {

class Member : public KzObject {
public:
    enum Flag : u16 {
        FLAG_SELF = 1u << 0,
        FLAG_ENTRY = 1u << 1,
        FLAG_MATCH = 1u << 2,
        FLAG_TERMINATE = 1u << 3,
        FLAG_MUTE = 1u << 4,
        FLAG_VOICE = 1u << 5,
        FLAG_TALKING = 1u << 6,
        FLAG_RESTRICT = 1u << 7,
    };
    static constexpr u64 TALK_HOLD_MS = 250;
    static constexpr u32 ADDRESS_SIZE = 64;

    Member() = default;
    void createProperty(KzPropertyList* list) override;

    // Frees the slot; the talk and newbie times stay.
    void reset();

    bool getFlag(u16 flag) const { return (mFlags & flag) != 0; }
    void setFlag(u16 flag, bool on) { mFlags = static_cast<u16>(on ? mFlags | flag : mFlags & ~flag); }
    // True while set and the network time is before the hold's end.
    bool isTalking() const;
    void setTalking(bool on);
    // True during the network update in which it was set.
    bool isNewbie() const;
    void setNewbie(bool on);
    bool isUserValid() const { return mUser.mValid != 0; }
    const char* getName() const { return mUser.mName; }

    u32 Id = 0;
    u32 Tag = 0;
    s32 RouteIndex = -1;
    u16 mFlags = 0;
    u16 GROUP = 0;
    u64 mTalkUntil = 0;
    u64 mNewbieTime = ~0ull;
    u8 mAddressBlock[ADDRESS_SIZE] = {};
    KzNetUserRecord mUser;
};

}  // namespace nNetwork
