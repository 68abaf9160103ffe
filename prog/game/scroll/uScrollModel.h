#pragma once
// uScrollModel: a static stage model streamed in with a stage block, and
// uWaterSurface, the same model drawn as a water surface (kind 2 for the
// scroll visibility). Both move and draw only as their cScrollCore allows
// and join the stage unit group sScrollModel gives at the time they are
// added to the unit system.
#include "engine/model/uModel.h"
#include "prog/game/scroll/cScrollCore.h"

struct KzOBB;

class uScrollModel : public uModel {
    KZ_DTI_DECLARE(uScrollModel)
public:
    // The technique stage models draw with.
    static constexpr u32 TECHNIQUE_STAGE = 0xC80A61A4;

    uScrollModel();
    ~uScrollModel() override;

    void createProperty(KzPropertyList* list) override;
    void init() override;
    u64 getDefaultUnitGroup() override;
    void move() override;
    void draw(cDraw* draw) override;

    void setTechniqueAll(u32 option);
    // The model's bounding box in the world (the identity box with half
    // extents 1 without a model).
    void getOBB(KzOBB* out) const;

    cScrollCore mScrollCore;

protected:
    explicit uScrollModel(s32 kind);
};

class uWaterSurface : public uScrollModel {
    KZ_DTI_DECLARE(uWaterSurface)
public:
    uWaterSurface();
    ~uWaterSurface() override;
};
