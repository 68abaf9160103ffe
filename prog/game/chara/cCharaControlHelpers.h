#pragma once
// Small per-character controllers:
// - cSkipModel: updates a model fully only every few frames by its distance
//   from the camera (the frames between advance the motions alone);
// - cMoveAnalyze: a ring of the last six positions that predicts where the
//   character will be;
// - cHoming: turns a character toward a point or another character, after a
//   delay for a time or spread over the time that remains;
// - cHpGaugeControl: whether an enemy's HP gauge is in sight of the camera;
// - cWaistControl: a holder of waist-turn settings.
// Distances are taken from the camera on viewport 0. A query of the game
// collision is made through its installed hook and keeps the last answer
// while none is installed.
#include <vector>

#include "engine/core/KzObject.h"
#include "engine/core/KzVector3.h"

class uCharaBase;
class uModel;
class cUnit;
class uCoord;

// What the game camera system says of the view the characters are seen in:
// the kind of camera its current manager asks for (1 first-person aim, 2
// scope), the unit that manager follows, and the scope's zoom factor (1 at
// its widest). The camera system installs the query; absent, there is no
// managed view and the controls use the bare viewport camera.
struct cCharaViewInfo {
    s32 requestType = -1;
    const uCoord* target = nullptr;
    f32 zoom = 1.0f;
};
using CharaViewQuery = bool (*)(cCharaViewInfo* out);
void setCharaViewQuery(CharaViewQuery query);
bool queryCharaView(cCharaViewInfo* out);

class cSkipModel : public KzObject_Game<KzMemoryAllocator::UNIT> {
    KZ_DTI_DECLARE(cSkipModel)
public:
    enum : u32 { MODE_NONE, MODE_SKIP, MODE_ONCE };
    void createProperty(KzPropertyList* list) override;
    void setMoveMode(u32 mode) { mMoveMode = mode; }
    u32 getMoveMode() const { return mMoveMode; }
    void reset() { mCounter = 0, mInterval = 0, mSkipped = false, mDone = false; }
    // Called by the character instead of moving its model itself.
    void update(uModel* model);
    // Frames skipped between full updates for a squared camera distance.
    static s32 intervalFor(f32 distance2, f32 zoom);
    s32 getInterval() const { return mInterval; }
    bool isSkipped() const { return mSkipped; }

private:
    u32 mMoveMode = MODE_NONE;
    s32 mCounter = 0;
    s32 mInterval = 0;
    bool mSkipped = false;
    bool mDone = false;
};

class cMoveAnalyze : public KzObject_Game<KzMemoryAllocator::UNIT> {
    KZ_DTI_DECLARE(cMoveAnalyze)
public:
    static constexpr u32 RING = 6;
    void setOwner(uCharaBase* owner) { mpOwner = owner; }
    void addSample();
    KzVector3 predictPosition(f32 seconds) const;
    u32 getHead() const { return mHead; }
    u32 getTail() const { return mTail; }

private:
    struct Sample {
        KzVector3 pos{0.0f, 0.0f, 0.0f, 0.0f};
        f32 seconds = 0.0f;
    };
    uCharaBase* mpOwner = nullptr;
    Sample mRing[RING];
    u32 mHead = 0;
    u32 mTail = 0;
};

class cHoming : public KzObject_Game<KzMemoryAllocator::UNIT> {
    KZ_DTI_DECLARE(cHoming)
public:
    enum : u32 { MODE_OFF, MODE_DELAYED, MODE_SPREAD };
    enum : u32 { KIND_NONE, KIND_POINT, KIND_CHARA };
    void setOwner(uCharaBase* owner) { mpOwner = owner; }
    void setTargetChara(uCharaBase* chara, f32 speed, f32 delay, f32 duration);
    void update();

    u32 mMode = MODE_OFF;
    u32 mKind = KIND_NONE;
    KzVector3 mTargetPoint{0.0f, 0.0f, 0.0f, 0.0f};
    uCharaBase* mpTarget = nullptr;
    f32 mSpeed = 0.0f;
    f32 mDelay = 0.0f;
    f32 mRemaining = 0.0f;

private:
    uCharaBase* mpOwner = nullptr;
};

class cHpGaugeControl : public KzObject_Game<KzMemoryAllocator::UNIT> {
    KZ_DTI_DECLARE(cHpGaugeControl)
public:
    // The game collision's line test (attribute filter, layer mask); true when blocked.
    using LineBlockedQuery = bool (*)(const KzVector3& from, const KzVector3& to, u32 filter, u32 mask);
    static void setLineQuery(LineBlockedQuery query) { sLineBlocked = query; }
    void setUnit(uCharaBase* unit) { mpUnit = unit; }
    void update();

    bool mVisible = false;
    bool mEnable = false;

private:
    static LineBlockedQuery sLineBlocked;
    uCharaBase* mpUnit = nullptr;
};

class cWaistControl : public KzObject_Game<KzMemoryAllocator::UNIT> {
    KZ_DTI_DECLARE(cWaistControl)
public:
    cWaistControl() = default;
    ~cWaistControl() override;
    cWaistControl(const cWaistControl&) = delete;
    cWaistControl& operator=(const cWaistControl&) = delete;
    void createProperty(KzPropertyList* list) override;
    // Takes ownership of the objects.
    void setRotObjects(std::vector<KzObject*> objects, std::vector<f32> rates);
    void setExtraObject(KzObject* object);

    f32 mRotateX = 0.0f;

private:
    KzObject* getObject(u32 i) const { return i < mObjects.size() ? mObjects[i] : nullptr; }
    u32 getObjectCount() const { return static_cast<u32>(mObjects.size()); }
    f32 getRate(u32 i) const { return i < mRates.size() ? mRates[i] : 0.0f; }
    u32 getRateCount() const { return static_cast<u32>(mRates.size()); }

    std::vector<KzObject*> mObjects;
    std::vector<f32> mRates;
    KzObject* mpExtra = nullptr;
};
