#pragma once
// uModelSky: a sky model. It draws with its own option of switch 1195 and
// hands its fog multiply and add rates to the shader (the first two floats
// of constant block 506); the context leaves the draw with the option it
// had before. Two base maps and a blend value are carried as data.
#include "engine/model/uBaseModel.h"

class cResource;

class uModelSky : public uBaseModel {
    KZ_DTI_DECLARE(uModelSky)
public:
    static constexpr u32 FOG_SWITCH = 1195;
    static constexpr u32 FOG_OPTION = 1197;
    static constexpr u32 FOG_BLOCK = 506;

    uModelSky();
    ~uModelSky() override;

    void createProperty(KzPropertyList* list) override;
    void draw(cDraw* draw) override;
    void updateWorldMatrix() override { uBaseModel::updateWorldMatrix(); }

    // Holds a reference to each base map it is given.
    void setBaseMap(u32 index, cResource* map);
    cResource* getBaseMap(u32 index) const { return index < 2 ? mpBaseMap[index] : nullptr; }

    f32 mLerp = 0.0f;
    f32 mFogMulRate = 1.0f;
    f32 mFogAddRate = 1.0f;

private:
    cResource* mpBaseMap[2] = {};
};
