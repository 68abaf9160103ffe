#pragma once
// cZoneUser: drives a zone listener on its own: every frame (mode 0), at
// intervals that grow with the camera's distance (mode 1), or once after
// activation (any other mode). The first test after activation reports an
// elapsed time of -1.
#include "engine/core/KzObject.h"
#include "prog/system/utility/tiny_timer.h"

class cCharaListener;

class cZoneUser : public KzObject_Game<KzMemoryAllocator::UNIT> {
    KZ_DTI_DECLARE(cZoneUser)
public:
    enum : u32 { FLAG_ACTIVE = 1u << 0, FLAG_TESTED = 1u << 1 };

    cZoneUser() = default;
    ~cZoneUser() override;
    cZoneUser(const cZoneUser&) = delete;
    cZoneUser& operator=(const cZoneUser&) = delete;

    void createProperty(KzPropertyList* list) override;
    virtual void reset();
    virtual void update();

    // Takes ownership of the listener (a previous one is deleted).
    void setListener(cCharaListener* listener);
    cCharaListener* getListener() const;
    // The interval the last mode-1 test chose.
    f32 getInterval() const { return mInterval; }

    // Ranges in hundreds of world units, intervals in seconds.
    static f32 smSideRange, smNearRange, smMiddleRange;
    static f32 smDefaultSkipSec, smSideSkipSec, smNearSkipSec, smMiddleSkipSec, smFarSkipSec;

    u32 flag = 0;
    s32 mMoveMode = 0;

private:
    cCharaListener* mListener = nullptr;
    f32 mAccumulated = 0.0f;
    f32 mInterval = 0.0f;
    tiny_timer mTimer;
};
