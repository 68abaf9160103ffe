#pragma once
// The two co-op messages of a character, sent through its remote procedure.
//
// cPositionSyncData: where a character driven here stands. Its body is the
// 40-byte image the peers exchange (the default instance is all zeros, so
// the delta form is the values themselves): 8 reserved bytes, position x,
// y, z, w (f32), yaw and pitch as 16-bit network floats, 12 reserved bytes.
//
// cDamageSyncData: one received hit (or a group of hits of one attack, with
// the positions of the merged ones), written field by field.
//
// Both come from a peer: a body that is short, or carries a non-finite
// number, is marked malformed and the receiver drops it.
#include <vector>

#include "engine/core/KzVector3.h"
#include "engine/network/cRemoteCall.h"
#include "prog/game/chara/uCharaBase.h"

class uCharaBase::cNetSyncData {
public:
    class cPositionSyncData : public cRemoteCall {
        KZ_DTI_DECLARE(cPositionSyncData)
    public:
        // Bytes of the body on the wire.
        static constexpr u32 BODY_SIZE = 40;

        cPositionSyncData() = default;
        void write(KzStream* stream) const override;
        void read(KzStream* stream) override;
        // Read whole, and every number finite.
        bool isWellFormed() const;

        KzVector3 mPos{0.0f, 0.0f, 0.0f, 0.0f};
        u16 mAngleY = 0;
        u16 mAngleX = 0;
        bool mComplete = true;
    };

    class cDamageSyncData : public cRemoteCall {
        KZ_DTI_DECLARE(cDamageSyncData)
    public:
        // Bytes of the fixed part, before the merged positions.
        static constexpr u32 FIXED_SIZE = 86;

        cDamageSyncData() = default;
        void write(KzStream* stream) const override;
        void read(KzStream* stream) override;
        bool isWellFormed() const;
        // Fills the fields from a hit record (serials only for a known attacker or owner).
        void fillFrom(const cFightHitInfo& hit);

        KzVector3 mPos{0.0f, 0.0f, 0.0f, 0.0f};
        KzVector3 mAttackDir{0.0f, 0.0f, 0.0f, 0.0f};
        KzVector3 mDir{0.0f, 0.0f, 0.0f, 0.0f};
        u16 mAttackerSerial = 0xFFFF;
        u16 mOwnerSerial = 0xFFFF;
        u8 mAttackKey = 255;
        u8 mAttackSub = 255;
        f32 mDamage = 0.0f;
        u32 mFlags = 0;
        u8 mEffectFlags = 0;
        u8 mFlagByte = 0;
        f32 mValues[5] = {};
        u32 mValue6 = 0;
        u8 mHitKind = 0;
        f32 mMoreValue = 0.0f;
        f32 mPartnerRate = 0.0f;
        u8 mPosNum = 0;
        std::vector<KzVector3> mPositions;
        bool mComplete = true;
    };
};
