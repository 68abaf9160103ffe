#pragma once
// sZoneManager: the base of the game's zone-driven managers (filters,
// lights, added arrangements, colour correction; instance slots 0-3). It
// registers up to four zone layouts, one per loaded stage block, follows an
// observer, tests its listener against the layout of the observer's block
// every frame, keeps up to four current zones with the ones before them and
// what blending at zone borders needs, and hands over to applyZoneContents.
// cCharaListener is the zone listener of a character: it routes each hit
// zone's contents to the manager of the contents' exact class.
#include "engine/core/KzString.h"
#include "engine/zone/cZoneListener.h"
#include "prog/game/utility/cGameSystem.h"

class rZone;
class uCoord;
class sZoneManager;

class cCharaListener : public cZoneListener {
    KZ_DTI_DECLARE(cCharaListener)
public:
    enum : u32 { HIT = 1u << 0 };

    explicit cCharaListener(uCoord* owner = nullptr) : mpOwner(owner) {}
    void setOwner(uCoord* owner) { mpOwner = owner; }
    uCoord* getOwner() const { return mpOwner; }

    void addHit(nZone::cLayoutElement* element) override;
    KzVector3 getPosition() const override;
    Posture getPosture() const override;
    virtual void beginCheck() { mHitFlag &= ~HIT; }
    // After each test, with the seconds since the previous one.
    virtual void endCheck(f32 elapsed) { (void)elapsed; }

    u32 mHitFlag = 0;

private:
    uCoord* mpOwner = nullptr;
};

class sZoneManager : public cGameSystem<sZoneManager, 4> {
    KZ_DTI_DECLARE(sZoneManager)
public:
    // Instance slots of the derived managers.
    enum : u32 { SLOT_FILTERS = 0, SLOT_LIGHTS = 1, SLOT_ARRANGE = 2, SLOT_COLOR_CORRECT = 3 };
    static constexpr u32 HANDLE_NUM = 4;
    static constexpr u32 NONE = 0x7FFFFFFF;
    static constexpr s32 NO_SLOT = 4;
    enum : u32 {
        STATUS_LAYOUT = 1u << 0,       // a layout is registered
        STATUS_ZONE = 1u << 1,         // at least one current zone
        STATUS_ZONES = 1u << 2,        // at least two current zones
        STATUS_DECAY = 1u << 3,        // a current zone blends at its border
        STATUS_NEW_BLOCK = 1u << 4,    // the observer entered another block this frame
    };
    enum : u32 {
        FLAG_ACTIVE = 1u << 0,
        FLAG_CREATED = 1u << 1,
        FLAG_APPLY = 1u << 2,  // contents must be applied again
    };

    struct HandleData {
        u32 mHandle = NONE;
        u32 mStage = 0;
        u32 mBlock = 0;
    };
    struct ZoneData {
        s32 mUpdate = -1;
        s32 mCurrent = -1;
        s32 mOld = -1;
        nZone::cLayoutElement* mpElement = nullptr;
        KzVector3 mDecayPos{0.0f, 0.0f, 0.0f, 0.0f};
        f32 mDecayWeight = 1.0f;
    };

    explicit sZoneManager(u32 index);
    ~sZoneManager() override;

    void createProperty(KzPropertyList* list) override;
    void cleanup() override;
    void move() override;

    virtual void setObserver(uCoord* unit);
    virtual uCoord* getObserver() const { return mpObserver; }
    virtual void createUnits() {}
    virtual void reset() { cleanup(); }
    virtual void prepareArea() {}
    virtual void initialize();
    virtual u32 addZoneLayout(rZone* zone, s32 stage, s32 block);
    virtual void removeZoneLayout(u32 handle);
    virtual void setZoneGroup(s32 zoneIndex);
    virtual void preUpdate() {}
    // The derived manager's work; its answer is the frame's.
    virtual bool applyZoneContents() { return true; }

    // The frame's work; false without an observer.
    bool update();
    u32 findHandle(s32 stage, s32 block) const;
    void setElementEnable(s32 stage, s32 block, u32 zoneIndex, bool enable);
    f32 getDecayWeight(u32 record, const KzVector3& position) const;
    f32 getDecayWeightAtObserver(u32 record) const;
    void toggleActive();

    // The fixed block replaces the observer's while mFixed is set.
    void setFixedBlock(bool fixed, s32 stage, s32 block) {
        mFixed = fixed;
        mFixedStage = stage;
        mFixedBlock = block;
    }

    const HandleData& getHandle(u32 i) const { return mHandles[i & 3]; }
    const ZoneData& getZone(u32 i) const { return mZones[i & 3]; }
    cCharaListener& getListener() { return mListener; }

    KzString mCategoryName;
    u32 mStatus = 0;
    u32 mFlag = FLAG_ACTIVE | FLAG_CREATED | FLAG_APPLY;
    s32 mPrevStage = -1;
    s32 mCurStage = -1;
    s32 mPrevBlock = -1;
    s32 mCurBlock = -1;
    s32 mCurrentSlot = NO_SLOT;
    f32 mBlend = 1.0f;  // the derived managers'
    bool mFixed = false;
    s32 mFixedStage = 0;
    s32 mFixedBlock = 0;

private:
    void clearZones();
    void refresh();

    uCoord* mpObserver = nullptr;
    cCharaListener mListener;
    HandleData mHandles[HANDLE_NUM];
    ZoneData mZones[HANDLE_NUM];
};
