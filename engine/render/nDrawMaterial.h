#pragma once
// nDraw::Material: what a model part or effect draws with: a shader
// technique, three render-state objects, alpha-test settings and a list of
// shader parameters (option and function choices, constant blocks, state
// objects, textures) that it writes into the draw context's constant table
// whenever it is made current. The draw context asks the current material
// how many passes the scene pass being recorded needs (beginPasses) and lets
// it set up and close each further pass. Subclasses change the technique and
// the per-pass behaviour. The virtual operations are in their fixed order.
//
// Shader objects are named by shader object ids; the fixed ids below are
// those of the shipped shader description and are resolved again by their
// CRC half against the loaded one, so a description without the object
// simply leaves that step out.
//
// The standard materials (nDraw::MaterialStd and its kinds) are in
// nDrawMaterialStd.cpp.
#include <string>
#include <vector>

#include "engine/render/nDrawResource.h"

class cDraw;

namespace nDraw {

class Texture;
class Animation;
class BlendState;
class DepthStencilState;
class RasterizerState;

class Material : public Resource {
    KZ_DTI_DECLARE(Material)
public:
    // Parameter kinds.
    enum : u32 {
        PARAM_CHOICE = 0,
        PARAM_CONSTANT = 1,
        PARAM_STATE = 2,
        PARAM_TEXTURE = 3,
        PARAM_LOOKUP = 4,
    };
    static constexpr u32 PARAMETER_MAX = 511;
    static constexpr u32 LOOKUP_MAX = 15;
    static constexpr u32 SLOT_NUM = 4;

    // Flag word: bits 0-7 stencil reference, 8 alpha test, 9-12 alpha
    // comparison, 13 alpha-to-coverage, 14-21 alpha reference, 22 the
    // context's blend state, 23-24 two switches of the standard materials,
    // 25 skip passes 11-12 under mask 0x104 with a light entry, 26-30 the
    // material's own scene pass, 31 the environment selection bit.
    static constexpr u32 DEFAULT_FLAGS = 4u << 9 | 1u << 13 | 1u << 25 | 11u << 26 | 1u << 31;
    enum : u32 {
        FLAG_ALPHA_TEST = 1u << 8,
        FLAG_ALPHA_COVERAGE = 1u << 13,
        FLAG_CONTEXT_BLEND = 1u << 22,
        FLAG_SKIP_LIT = 1u << 25,
        FLAG_ENVIRONMENT = 1u << 31,
    };
    // Count word: bits 0-8 entries, 18-21 lookup textures, 22-29 attribute
    // byte, 30 a switch of the standard materials.
    enum : u32 { COUNT_SWITCH = 1u << 30 };

    // Fixed objects of the shipped shader description.
    enum : u32 {
        ID_MATERIAL_BLOCK = 0x6C8011F4,
        ID_EXTRA_BLOCK = 0x7B2C2155,
        ID_BASE_TEXTURE = 0xCD06F345,
        ID_ENVIRONMENT_TEXTURE = 0x49D9B6D8,
        ID_DEFAULT_BLEND = 0x4D2C816B,
        ID_FALLBACK = 0x10FDCA5C,
        ID_MODE_FALLBACK = 0x53E9BA5D,
        // The techniques of the draw-mode groups of beginPasses.
        ID_MODE_20_TECHNIQUE = 0x76B01A60,
        ID_MODE_1000_TECHNIQUE = 0x90AF1A62,
        ID_MODE_208_TECHNIQUE = 0x17E15A71,
        ID_MODE_104_TECHNIQUE = 0x66F2AA63,
        // Light techniques a view's lighting may hold: the one that moves
        // the lit passes 11-12 to pass 16, and the one the 0x104 group
        // draws passes 16 and 20 for.
        ID_LIGHT_TECHNIQUE_LIT = 0x62F3B5A6,
        ID_LIGHT_TECHNIQUE_104 = 0xDA122727,
    };
    // The constant block the 0x1000 group writes its four-channel stencil
    // range mask into (found by name).
    static constexpr const char* STENCIL_MASK_BLOCK = "CBStencilRangeMask";
    // The sampling function a lookup texture becomes the choice of (by
    // dimension 1 or 2, components and position) and its texture object
    // (by position).
    static constexpr const char* LOOKUP_FUNCTION_NAME = "FLookupTexture%uD%u_%u";
    static constexpr const char* LOOKUP_TEXTURE_NAME = "TLookupTexture%u";
    // Every shader object name the materials look up; lookup names for
    // positions below LOOKUP_MAX and 1-4 components.
    static std::vector<std::string> shaderObjectNames();

    // One parameter entry: word 0 (bits 0-3 kind, 4-19 detail, 20-31 the
    // object index), the value (kind 0 the chosen object's runtime object,
    // kind 1 its value block, kind 2 the state object, kind 3 the texture),
    // the binding word written with it, the file's value word for kinds the
    // material only carries, and the words of a kind-1 block.
    struct Parameter {
        u32 word0 = 0;
        u32 binding = 0;
        const void* value = nullptr;
        u32 raw = 0;
        u32 words = 0;

        u32 kind() const { return word0 & 0xF; }
        u32 index() const { return word0 >> 20; }
    };
    struct AnimationSlot {
        s16 track = -1;
        u16 reserved = 0;
        f32 time = 0.0f;
    };
    // A texture a kind-4 parameter makes: the texture and the choices of the
    // four channel-source slots.
    struct LookupTexture {
        Texture* texture = nullptr;
        Parameter sources[4];
    };

    Material() : Material(0) {}
    explicit Material(u32 techniqueId);
    ~Material() override;
    Material(const Material&) = delete;
    Material& operator=(const Material&) = delete;

    void createProperty(KzPropertyList* list) override;

    // A new material of the same class with this one's technique, flags,
    // states, blend colour, a copy of the parameters (references raised) and
    // the same animation.
    virtual Material* clone();
    // Advances an attached parameter animation.
    virtual void update(f32 timeStep);
    virtual void setBaseColor(f32 red, f32 green, f32 blue, f32 alpha);
    // Words 0-3 of the material block, (1, 1, 1, 1) without one.
    virtual void getBaseColor(f32 out[4]) const;
    virtual void setBaseTexture(Texture* texture);
    virtual Texture* getBaseTexture() const;
    // The number of passes for the 5-bit pass selector (0: nothing to draw).
    virtual u32 beginPasses(cDraw* draw, u32 selector);
    // Sets up further pass `pass`; false skips it.
    virtual bool setupPass(cDraw* draw, u32 pass);
    virtual void endPass(cDraw* draw);
    virtual void reserved() {}
    virtual void setObjectParameter(u32 id, u32 objectId);
    // One 32-bit word of a constant block; the operation holds two places.
    virtual void setParameterWord(u32 id, u32 location, u32 value);
    virtual void setParameterWordAlso(u32 id, u32 location, u32 value) { setParameterWord(id, location, value); }
    virtual void setParameterVector(u32 id, u32 location, const f32* values);
    virtual void setParameterArray(u32 id, u32 location, const f32* values);
    virtual void setTextureParameter(u32 id, Texture* texture);
    // Called when the parameter list was replaced.
    virtual void onParametersChanged() {}

    // The runtime objects of the ids (and the colour or reference).
    void setBlendState(u32 id, const f32 color[4]);
    void setDepthStencilState(u32 id, u32 stencilRef);
    void setRasterizerState(u32 id);
    // Takes a copy of a parameter list (value blocks copied, objects of
    // kinds 2 and 3 referenced, kind-4 entries turned into lookup textures)
    // and, with `index`, builds the kind index. False when more than 511
    // entries would result (the old list is then gone).
    bool setParameters(const Parameter* entries, u32 count, bool index = true);
    const Parameter* getParameters() const { return mParameters.data(); }
    u32 getParameterNum() const { return mCount & 0x1FF; }
    // The entry of kind row `row` (0-3) for an object index; null for none.
    Parameter* findEntry(u32 row, u32 objectIndex);
    const Parameter* findEntry(u32 row, u32 objectIndex) const {
        return const_cast<Material*>(this)->findEntry(row, objectIndex);
    }
    // The value block of the kind-1 parameter of an id, null for none.
    u32* findParameter(u32 id);
    // The full id of the object the kind-0 parameter of `id` chooses, 0 for none.
    u32 getChoice(u32 id) const;
    // Words of the block of object ID_EXTRA_BLOCK.
    void setExtraWord(u32 location, u32 word);
    void setExtraVector(u32 location, const f32* values);
    // The word's address, a shared default word without the block.
    u32* getExtraWord(u32 location);

    // Attaches an animation (referenced; null detaches) and fills the slots
    // with its automatically playing tracks.
    void setAnimation(Animation* animation);
    Animation* getAnimation() const { return mpAnimation; }
    // A track number into a slot with time 0 (-1 empties it).
    void setAnimationTrack(u32 slot, s32 track);
    const AnimationSlot& getAnimationSlot(u32 slot) const { return mSlots[slot & 3]; }

    // Writes the material into the draw context for technique pass `pass`.
    void applyState(cDraw* draw, u32 pass);

    u32 getTechniqueId() const { return mTechniqueId; }
    void setTechniqueId(u32 id) { mTechniqueId = id; }
    u32 getFlags() const { return mFlags; }
    void setFlags(u32 flags) { mFlags = flags; }
    u32 getCountWord() const { return mCount; }
    void setCountWord(u32 word) { mCount = (mCount & 0x3C01FFu) | (word & ~0x3C01FFu); }
    f32 getAnimationSpeed() const { return mAnimationSpeed; }
    void setAnimationSpeed(f32 speed) { mAnimationSpeed = speed; }
    u32 getBlendStateId() const { return mBlendStateId; }
    const f32* getBlendFactor() const { return mBlendFactor; }
    // The blend factor colour as the context takes it: r | g << 8 | b << 16 |
    // a << 24, each channel times 255 (1.0 and above 255, below 0 0).
    u32 getPackedBlendFactor() const;
    const BlendState* getBlendState() const { return mpBlendState; }
    const DepthStencilState* getDepthStencilState() const { return mpDepthStencilState; }
    const RasterizerState* getRasterizerState() const { return mpRasterizerState; }
    u32 getStencilRef() const { return mFlags & 0xFF; }
    void setStencilRef(u32 ref) { mFlags = (mFlags & ~0xFFu) | (ref & 0xFF); }
    u32 getOwnPass() const { return (mFlags >> 26) & 0x1F; }
    u32 getLookupTextureNum() const { return static_cast<u32>(mLookups.size()); }
    const LookupTexture* getLookupTexture(u32 i) const { return i < mLookups.size() ? &mLookups[i] : nullptr; }

    // The current id of a fixed id (0 when the description lacks it).
    static u32 resolve(u32 id);
    // The current id of the object of a name (its CRC half looked up).
    static u32 resolveName(const char* name);

protected:
    // The technique, pass and program option word (the program is fetched
    // again when one of them changes).
    static void applyTechnique(cDraw* draw, u32 techniqueId, u32 pass, u32 optionWord);
    // The material's part of the mode groups of beginPasses: the technique
    // with the modes' option word, the rasterizer state, the alpha-test
    // fields and (with `parameters`) the parameter entries.
    void applyMode(cDraw* draw, u32 techniqueId, u32 pass, bool parameters);
    void applyRasterizerAndAlpha(cDraw* draw) const;
    void applyParameters(cDraw* draw) const;
    // The view's environment texture into its constant (cleared without one).
    static void bindEnvironmentTexture(cDraw* draw);
    // The scene system's environment for the draw, with the material's
    // environment selection bit.
    void bindSceneEnvironment(cDraw* draw) const;
    // The 0x1000 group's mask: channel i is 1 when the stencil reference /
    // 255 lies in the context's range i, else 0.
    void writeStencilMask(cDraw* draw) const;
    void releaseParameters();
    void copyFrom(const Material& other);

    u32 mTechniqueId = 0;
    u32 mFlags = DEFAULT_FLAGS;
    u32 mCount = 0;
    f32 mAnimationSpeed = 1.0f;
    const BlendState* mpBlendState = nullptr;
    const RasterizerState* mpRasterizerState = nullptr;
    const DepthStencilState* mpDepthStencilState = nullptr;
    u32 mBlendStateId = ID_DEFAULT_BLEND;
    std::vector<Parameter> mParameters;
    f32 mBlendFactor[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    AnimationSlot mSlots[SLOT_NUM];
    std::vector<LookupTexture> mLookups;
    Animation* mpAnimation = nullptr;
    // Per kind 0-3, the entry numbers of that kind sorted by object index.
    std::vector<u16> mIndex;
    u32 mRowStart[4] = {};
    u32 mRowCount[4] = {};

private:
    struct alignas(16) Quad {
        u32 w[4];
    };
    // The copied value blocks of the kind-1 entries.
    std::vector<Quad> mValues;

    // The kind-1 block of an id and its word count; null for none.
    u32* blockOf(u32 id, u32* words);
    // Writes `count` words at the location into a block.
    void writeLocation(u32 id, u32 location, const f32* values, bool array);
    const void* getBaseColorValue(void* scratch) const;
    void setBaseColorValue(const void* value);
    const void* getUVOffset(void* scratch) const;
    void setUVOffset(const void* value);
    const void* getUVScale(void* scratch) const;
    void setUVScale(const void* value);
    u8 getStencilRefValue() const { return static_cast<u8>(getStencilRef()); }
    void setStencilRefValue(u8 ref) { setStencilRef(ref); }
    void buildIndex();
    void makeLookup(Parameter* entry, u32 position);
};

// The shader system's default material.
class MaterialNull : public Material {
    KZ_DTI_DECLARE(MaterialNull)
public:
    MaterialNull();
    ~MaterialNull() override;
};

class MaterialConstant : public Material {
    KZ_DTI_DECLARE(MaterialConstant)
public:
    MaterialConstant();
    ~MaterialConstant() override;
};

// The standard lit material: one more pass in views with deferred
// lighting. The lit pass reads the view's light accumulation
// ("TLightAccumulation0/1", the lighting switch "FDeferredLighting" on
// "FDeferredLightingOn", in pass 16 the layer row "CBDeferredLightingRow");
// the added pass writes the G-buffer with the switch on
// "FDeferredLightingGBuffer" ("...Trans" and the view's light mask
// "TLightMask" for pass 16).
class MaterialStd : public Material {
    KZ_DTI_DECLARE(MaterialStd)
public:
    MaterialStd();
    explicit MaterialStd(u32 techniqueId) : Material(techniqueId) {}
    ~MaterialStd() override;

    u32 beginPasses(cDraw* draw, u32 selector) override;
    bool setupPass(cDraw* draw, u32 pass) override;
};

class MaterialStdDM : public MaterialStd {
    KZ_DTI_DECLARE(MaterialStdDM)
public:
    MaterialStdDM();
    ~MaterialStdDM() override;
};

class MaterialStdPN : public MaterialStd {
    KZ_DTI_DECLARE(MaterialStdPN)
public:
    MaterialStdPN();
    ~MaterialStdPN() override;
};

class MaterialStdEst : public MaterialStd {
    KZ_DTI_DECLARE(MaterialStdEst)
public:
    MaterialStdEst();
    ~MaterialStdEst() override;
};

// Subsurface scattering: its own targets (irradiance, distortion, the light
// mask in the pooled "Temp texture" and a blur chain), sized from its
// parameter block. Its further passes draw into them, each under a tag of
// its own: "SSSLightMask" in the light-mask pass kind; otherwise
// "SSSLightMaskClear" then "SSSDist", and "SSSIrradiance" followed by the
// blur chain.
class MaterialSSS : public Material {
    KZ_DTI_DECLARE(MaterialSSS)
public:
    enum : u32 { ID_SSS_BLOCK = 0x97D3127B };
    static constexpr u32 BLUR_MAX = 16;
    static constexpr u32 TARGET_SIZE_MAX = 4096;

    MaterialSSS();
    ~MaterialSSS() override;

    void createProperty(KzPropertyList* list) override;
    void update(f32 timeStep) override;
    u32 beginPasses(cDraw* draw, u32 selector) override;
    bool setupPass(cDraw* draw, u32 pass) override;
    void endPass(cDraw* draw) override;

    u32 getTargetSize() const { return mSize; }
    u32 getBlurNum() const { return mBlurNum; }
    Texture* getIrradianceTarget() const { return mpIrradiance; }
    Texture* getDistortionTarget() const { return mpDistortion; }
    Texture* getTempTarget() const { return mpTemp; }
    Texture* getBlurTarget(u32 i) const { return i < mBlur.size() ? mBlur[i] : nullptr; }
    // The target the light-mask pass draws into (the "Temp texture").
    Texture* getLightMaskTarget() const { return mpTemp; }

private:
    void releaseTargets();
    void createTargets();
    // Every target exists with a colour view.
    bool hasTargets() const;
    // Draws under mask bits 0x104 render the light mask.
    static bool isLightMaskKind(const cDraw* draw);
    // Opens the group of a further pass drawing into `target`; false (and
    // no group) when the tag stack is full.
    bool openPass(cDraw* draw, const char* tag, Texture* target, u32 techniquePass) const;
    // The irradiance blurred through the chain of blur targets.
    void recordBlurChain(cDraw* draw) const;
    KzObject* getDiffuseObject() const;
    KzObject* getDistortionObject() const;
    KzObject* getLightMaskObject() const;

    u32 mSize = 0;
    u32 mBlurNum = 0;
    Texture* mpIrradiance = nullptr;
    Texture* mpDistortion = nullptr;
    Texture* mpTemp = nullptr;
    std::vector<Texture*> mBlur;
};

}  // namespace nDraw
