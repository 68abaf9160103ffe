#pragma once
// The players' records of the misc save data: vitality, life points and
// active status of this machine's player and of the partner, and in the
// campaign the partner AI's own saved state.
//
//   campaign: own vitality, own life (fixed floats), own status (u8), the
//             partner think record (u8 x3, position f32 x3, follow angle as
//             a unit float of angle / pi, f32, u16, u8 x4) - 33 bytes
//   co-op:    own vitality, own life, own status, partner vitality, partner
//             life, partner status - 14 bytes
//
// Collect and apply reach the players through the player system's access
// (cPlayerSaveParam::Players), which the player system installs; while it
// is absent both do nothing.
#include "engine/core/KzVector3.h"
#include "prog/game/save/cMiscData.h"

class cPlayerSaveParam : public cMiscDataParam {
    KZ_DTI_DECLARE(cPlayerSaveParam)
public:
    struct PartnerThink {
        u8 mFlags = 0;  // bit 0: the follow angle is valid
        u8 mKind = 0;
        u8 mMode = 0;   // 1: the position is valid
        KzVector3 mPosition{0.0f, 0.0f, 0.0f};
        f32 mFollowAngle = 0.0f;
        f32 mValue = 0.0f;
        u16 mWord = 0;
        u8 mBytes[4] = {};
    };

    // What the save records need of the player system.
    class Players {
    public:
        virtual ~Players() = default;
        virtual u32 getCount() = 0;
        virtual bool isLocal(u32 index) = 0;
        virtual f32 getVitality(u32 index) = 0;
        virtual f32 getLifePoint(u32 index) = 0;
        virtual u8 getActiveStatus(u32 index) = 0;
        virtual void setVitality(u32 index, f32 vitality, f32 life) = 0;
        // Active status 4, placed and camera set for the water, swim wait state.
        virtual void putIntoWater(u32 index) = 0;
        // The partner think's record (campaign only).
        virtual void collectPartnerThink(u32 index, PartnerThink* out) = 0;
        virtual void applyPartnerThink(u32 index, const PartnerThink& in) = 0;
    };
    static void setPlayers(Players* players);
    static Players* getPlayers();

    explicit cPlayerSaveParam(cMiscData* list = nullptr);

    void write(s32 kind, KzBufferedWriter* writer, u32 options) override;
    void read(s32 kind, KzBufferedReader* reader, u32 options) override;
    void reset() override;
    void collect() override;
    void apply() override;

    virtual void setOwnVitality(f32 v) { mOwnVitality = v; }
    virtual f32 getOwnVitality() const { return mOwnVitality; }
    virtual void setOwnLife(f32 v) { mOwnLife = v; }
    virtual f32 getOwnLife() const { return mOwnLife; }
    virtual void setOwnActiveStatus(u8 v) { mOwnActiveStatus = v; }
    virtual u8 getOwnActiveStatus() const { return mOwnActiveStatus; }
    virtual void setPartnerVitality(f32) {}
    virtual f32 getPartnerVitality() const { return 0.0f; }
    virtual void setPartnerLife(f32) {}
    virtual f32 getPartnerLife() const { return 0.0f; }
    virtual void setPartnerActiveStatus(u8) {}
    virtual u8 getPartnerActiveStatus() const { return 0; }

    PartnerThink& getPartnerThink() { return mPartnerThink; }

protected:
    cPlayerSaveParam(cMiscData* list, bool coop);
    void writeOwn(KzBufferedWriter* writer) const;
    void readOwn(KzBufferedReader* reader);

    f32 mOwnVitality = 0.0f;
    f32 mOwnLife = 0.0f;
    u8 mOwnActiveStatus = 0;
    PartnerThink mPartnerThink;
    bool mCoop;
};

class cPlayerSaveParamCoop : public cPlayerSaveParam {
    KZ_DTI_DECLARE(cPlayerSaveParamCoop)
public:
    explicit cPlayerSaveParamCoop(cMiscData* list = nullptr);

    void write(s32 kind, KzBufferedWriter* writer, u32 options) override;
    void read(s32 kind, KzBufferedReader* reader, u32 options) override;
    void reset() override;

    void setPartnerVitality(f32 v) override { mPartnerVitality = v; }
    f32 getPartnerVitality() const override { return mPartnerVitality; }
    void setPartnerLife(f32 v) override { mPartnerLife = v; }
    f32 getPartnerLife() const override { return mPartnerLife; }
    void setPartnerActiveStatus(u8 v) override { mPartnerActiveStatus = v; }
    u8 getPartnerActiveStatus() const override { return mPartnerActiveStatus; }

private:
    f32 mPartnerVitality = 0.0f;
    f32 mPartnerLife = 0.0f;
    u8 mPartnerActiveStatus = 0;
};
