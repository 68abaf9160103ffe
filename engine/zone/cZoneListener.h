#pragma once
// cZoneListener: what a zone test is run for. It is bound to one layout of
// the zone system, says where it stands and how hits are filtered and
// reported, and receives each hit element. cZoneListenerEx collects its hits
// in a buffer that grows by two and follows a vector3 field of another
// object for its position.
#include "engine/core/KzObject.h"
#include "engine/core/KzProperty.h"
#include "engine/core/KzVector3.h"

class KzGeometry;
class cZoneLayout;
namespace nZone {
class cLayoutElement;
}

class cZoneListener : public KzObject {
    KZ_DTI_DECLARE(cZoneListener)
public:
    static constexpr u32 NONE_INDEX = 0x7fffffff;
    static constexpr u32 ANY_SHAPE = 0xffffffffu;
    // Priority rules: the highest per group, the highest overall, all hits.
    enum : u32 { RULE_PER_GROUP = 0, RULE_HIGHEST = 1, RULE_ALL = 2 };

    // A pair of world points for segment tests.
    struct Posture {
        KzVector3 p0;
        KzVector3 p1;
    };

    cZoneListener() = default;
    ~cZoneListener() override = default;

    void createProperty(KzPropertyList* list) override;
    virtual void addHit(nZone::cLayoutElement* element);
    virtual KzVector3 getPosition() const;
    virtual Posture getPosture() const;
    virtual KzGeometry* getGeometry() const { return nullptr; }

    // The bound layout's world offset, zero without a layout.
    KzVector3 getLayoutOffset() const;

    u32 mTargetZoneLayoutIndex = NONE_INDEX;
    u32 mSlot = NONE_INDEX;
    cZoneLayout* mpZoneLayout = nullptr;
    KzObject* mpGroupManager = nullptr;  // a cZoneLayout::cInGameGroupManager
    u32 mTargetShapeType = ANY_SHAPE;
    u32 mPriorityRuleType = RULE_HIGHEST;
    bool mCallNotified = true;
    bool mCallContentsCallback = false;
    bool mCallSingleOnContentsGroup = false;
};

class cZoneListenerEx : public cZoneListener {
    KZ_DTI_DECLARE(cZoneListenerEx)
public:
    cZoneListenerEx() = default;
    ~cZoneListenerEx() override;
    cZoneListenerEx(const cZoneListenerEx&) = delete;
    cZoneListenerEx& operator=(const cZoneListenerEx&) = delete;

    void createProperty(KzPropertyList* list) override;
    // Stores the hit; a full buffer grows by two unless growing is off (or
    // fails), in which case the hit is dropped.
    void addHit(nZone::cLayoutElement* element) override;
    // The followed vector3 field's value; zero when the record is not one.
    KzVector3 getPosition() const override;

    // A buffer of n entries keeping the first hits that fit.
    void reserve(u32 n);
    nZone::cLayoutElement* getHit(u32 i) const;

    KzProperty mPositionProperty{};
    nZone::cLayoutElement** mpHits = nullptr;
    u32 mLayoutElementArrayNum = 0;
    u32 mLayoutElementArrayMax = 0;
    bool mFlgAutoExpandBuffer = true;

private:
    KzObject* getHitObject(u32 i) const;
    u32 getHitNum() const { return mLayoutElementArrayNum; }
};
