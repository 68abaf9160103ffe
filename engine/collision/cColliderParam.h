#pragma once
// Parameter objects that geometry files attach to a collision node
// (cColliderNodeParam) and to each of its shapes (cColliderGeometryParam):
// in which collider groups a geometry collider unit registers its node, as
// active, passive or both ("push"), with which pair-test function, group key
// and attribute, and which attribute each shape carries. A default node
// parameter registers the node as passive only, in every collider group.
#include "engine/collision/cDynamicBVHCollision.h"

class cColliderNodeParam : public nCollision::cAllocaterIntermediate {
    KZ_DTI_DECLARE(cColliderNodeParam)
public:
    // The layout version the "ver" entry reads.
    static constexpr u16 VERSION = 1;
    // A group key meaning "unique to the unit".
    static constexpr u32 GROUP_UNIQUE = 0xFFFFFFFFu;

    cColliderNodeParam() = default;
    // Deletes the user data when it is owned.
    ~cColliderNodeParam() override;
    cColliderNodeParam(const cColliderNodeParam&) = delete;
    cColliderNodeParam& operator=(const cColliderNodeParam&) = delete;

    void createProperty(KzPropertyList* list) override;

    bool isUseActive() const { return mFlgUseActive; }
    bool isUsePassive() const { return mFlgUsePassive; }
    bool isUsePush() const { return mFlgUsePush; }
    u32 getColliderType() const { return mColliderType; }
    u32 getGroup() const { return mGroup; }
    u32 getAttribute() const { return mAttribute; }
    u32 getActiveUseFunctionID() const { return mActiveUseFunctionID; }
    // Whether a unit with this parameter registers its node as active (or
    // passive): the flag or push, or the unit's own forcing.
    bool registersActive(bool forced) const { return forced || mFlgUseActive || mFlgUsePush; }
    bool registersPassive(bool forced) const { return forced || mFlgUsePassive || mFlgUsePush; }

    u32 mColliderType = 0xFFFFFFFFu;
    bool mFlgUseActive = false;
    bool mFlgUsePassive = true;
    bool mFlgUsePush = false;
    u32 mGroup = GROUP_UNIQUE;
    u32 mAttribute = 0xFFFFFFFFu;
    u32 mActiveUseFunctionID = 1;
    KzObject* mpUserDataPtr = nullptr;
    bool mFlgAutoDeleteUserDataPtr = false;

private:
    u16 getVersion() const { return VERSION; }
};

class cColliderGeometryParam : public nCollision::cAllocaterIntermediate {
    KZ_DTI_DECLARE(cColliderGeometryParam)
public:
    static constexpr u16 VERSION = 1;

    cColliderGeometryParam() = default;

    void createProperty(KzPropertyList* list) override;

    u32 getAttribute() const { return mAttribute; }

    u32 mAttribute = 0xFFFFFFFFu;

private:
    u16 getVersion() const { return VERSION; }
};
