#pragma once
// uGraphPatch: runs a graph patch. Each frame its move advances the patch's
// root filter by the frame time in sixtieths of a second, and its draw lets
// the filter record its full-screen quad into the scene pass `mPass` with
// the draw priority `mPriority`.
//
// The patch is the "test" graph patch, requested (and loaded at once) when
// the unit is made and released with it; no property selects another one.
#include "engine/render/rGraphPatch.h"
#include "engine/unit/cUnit.h"

class uGraphPatch : public cUnit {
    KZ_DTI_DECLARE(uGraphPatch)
public:
    static constexpr const char* PATCH_PATH = "test";

    uGraphPatch();
    ~uGraphPatch() override;

    void createProperty(KzPropertyList* list) override;
    void move() override;
    void draw(cDraw* draw) override;

    // The patch, or null when the resource manager had none to give.
    rGraphPatch* getPatch() const { return mpPatch; }

    u32 mPass = 11;
    u32 mPriority = 0;

private:
    // The root filter of a loaded patch, or null.
    nGraphComponent::Filter* getRoot() const;

    rGraphPatch* mpPatch = nullptr;
};
