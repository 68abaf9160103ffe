#pragma once
// nDraw::Material: what a model part or effect draws with. The draw context
// asks the current material how many passes the scene pass being recorded
// needs (beginPasses) and lets it set up and close each pass; the material
// writes its technique, states and parameters into the context's state.
// The operations below are in their fixed order; the materials themselves
// (parameter lists, files, cloning, animation) are built with the material
// resource.
#include "engine/render/nDrawResource.h"

class cDraw;

namespace nDraw {

class Texture;

class Material : public Resource {
    KZ_DTI_DECLARE(Material)
public:
    Material() = default;
    ~Material() override;

    // A new material of the same class sharing this one's parameters.
    virtual Material* clone() = 0;
    // Advances an attached parameter animation.
    virtual void update(f32 timeStep) = 0;
    virtual void setBaseColor(f32 red, f32 green, f32 blue, f32 alpha) = 0;
    virtual void getBaseColor(f32 out[4]) const = 0;
    virtual void setBaseTexture(Texture* texture) = 0;
    virtual Texture* getBaseTexture() const = 0;
    // The number of passes for the 5-bit pass selector (0: nothing to draw).
    virtual u32 beginPasses(cDraw* draw, u32 selector) = 0;
    // Sets up pass `pass`; false skips it.
    virtual bool setupPass(cDraw* draw, u32 pass) = 0;
    virtual void endPass(cDraw* draw) = 0;
    virtual void reserved() {}
    virtual void setObjectParameter(u32 id, u32 objectId) = 0;
    // One 32-bit word of a constant block; the operation holds two places.
    virtual void setParameterWord(u32 id, u32 location, u32 value) = 0;
    virtual void setParameterWordAlso(u32 id, u32 location, u32 value) { setParameterWord(id, location, value); }
    virtual void setParameterVector(u32 id, u32 location, const f32* values) = 0;
    virtual void setParameterArray(u32 id, u32 location, const f32* values) = 0;
    virtual void setTextureParameter(u32 id, Texture* texture) = 0;
};

}  // namespace nDraw
