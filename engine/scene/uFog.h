#pragma once
// uFog: base of every fog. The scene hands the last fitting fog of a view to
// every object shader through bindEnvironment; what a fog records there is
// the fog kinds' business.
#include "engine/unit/cUnit.h"

class uFog : public cUnit {
    KZ_DTI_DECLARE(uFog)
public:
    // Registers the fog with the scene; draw mode 1.
    uFog();
    // Leaves the scene's list.
    ~uFog() override;

    void createProperty(KzPropertyList* list) override;
    // Kind 5, order 0.
    void getSceneKind(u32* kind, u32* order) override;
    // Records the fog's shader parameters into the draw context.
    virtual void bindEnvironment(cDraw* draw);

    // The kind bits the scene's environment binding matches.
    u32 mEnvironmentKind = 1;
};

// The height fog: a fog that thickens between two heights.
class uHeightFog : public uFog {
    KZ_DTI_DECLARE(uHeightFog)
public:
    void createProperty(KzPropertyList* list) override;
    f32 mHeightMin = 0.0f;
    f32 mHeightMax = 100.0f;
};
