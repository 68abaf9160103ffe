#pragma once
// uShadowRegion: base of the invisible units that mark a volume of the world
// with a shadow strength on one of two channels. The scene asks every region
// that overlaps a drawn object for its strength there and keeps the larger
// answer per channel. The shapes are the regions' own business.
#include "engine/geometry/KzSphere.h"
#include "engine/unit/uCoord.h"

class uShadowRegion : public uCoord {
    KZ_DTI_DECLARE(uShadowRegion)
public:
    // Registers the region with the scene.
    uShadowRegion();
    // Leaves the scene's list.
    ~uShadowRegion() override;

    void createProperty(KzPropertyList* list) override;
    // Kind 2, order 0.
    void getSceneKind(u32* kind, u32* order) override;
    // The region's bounds (centre and radius in w); false without any.
    bool getBoundingSphere(KzVector3* sphere) override;

    // The region's strength at a receiver's bounding sphere (0 in the base).
    virtual f32 getIntensity(const KzSphere& sphere);

    // The channel: zero or not selects the scene's factor.
    u16 mShadowGroup = 0;
    f32 mIntensity = 1.0f;
    KzSphere mBounds = {KzVector3(0, 0, 0, 0)};
};
