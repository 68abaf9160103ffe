#pragma once
// nDraw::Scene: the render targets and depth buffers one view is drawn into,
// and the fixed table that says, for each of the draw context's 24 passes,
// which colour targets and which depth-stencil buffer the pass renders to and
// which texture holds what the pass rendered (what later passes and filters
// sample).
//
// A scene is built whole by its constructor from ten values and never changes
// its targets afterwards: a new size or new settings build a new scene. It
// owns one reference to every target it holds; the pass table holds none of
// its own. Named targets come from the render system's shared-target pool, so
// scenes of equal description share their masks and G-buffers; some targets
// borrow the memory of another of the same scene where the descriptions
// allow it. The formats and the multisample level follow the render system's
// sRGB flag and the adapter's capability record; without a render system the
// scene is built as for an adapter that has none of them.
#include "engine/render/nDrawTexture.h"

namespace nDraw {

class Scene : public Resource {
    KZ_DTI_DECLARE(Scene)
public:
    static constexpr u32 PASS_COUNT = 24;
    static constexpr u32 PASS_COLOR_COUNT = 4;

    // Scene attribute bits (mSceneAttribute).
    enum : u32 {
        ATTR_LIGHT_MASK = 0x4,
        ATTR_HDR_TARGETS = 0x8,
        // The depth buffer is readable and the depth pre-pass writes into it.
        ATTR_READABLE_DEPTH = 0x10,
        // Pass 18 renders at half size.
        ATTR_REDUCTION = 0x20,
        // Always set by the render system on its primary scene.
        ATTR_PRIMARY = 0x40,
        // Screen-sized targets follow the back-buffer size.
        ATTR_SCREEN_RELATIVE = 0x100,
        ATTR_DISTORTION = 0x200,
        // Main and post targets carry the point-sampling remap (the capture's
        // un-premultiplied alpha).
        ATTR_UNPREMULTIPLIED = 0x800,
        // With ATTR_DEFERRED: the transparent G-buffer set of passes 8 and 9.
        ATTR_TRANSPARENT_SET = 0x2000,
        // G-buffer and light accumulation; no multisampling.
        ATTR_DEFERRED = 0x4000,
        ATTR_BACK_FACE_DEPTH = 0x10000,
        ATTR_AMBIENT_MASK = 0x20000,
    };
    // Engine format codes the scene uses.
    enum : u32 {
        FORMAT_RGBA16F = 2,
        FORMAT_RGB10A2 = 6,
        FORMAT_DEPTH_STENCIL = 15,
        FORMAT_RGBA8 = 39,
        FORMAT_RGBA8_SRGB = 40,
    };
    // mDeferredLightingTransparentType whose transparent set is full size
    // with a depth-stencil of its own.
    static constexpr s32 TRANSPARENT_FULL_SIZE = 2;

    // The class's factory: (0, 0, 1, 0, 0, 0.0, 0, 1, 3, 0).
    Scene();
    // The ten values: size, colour mode ("HDR": 0 none, 1 default, 2 float),
    // multisample level ("AntiAlias" 0-8), attribute bits, HDR emphasis,
    // clear colour (A8R8G8B8), light accumulation layout (0 and 1 one
    // target, 2 two), light accumulation precision (0 and 3 8-bit, 1 and 2
    // 16-bit float) and transparent type (2 full size, else half size).
    Scene(u32 width, u32 height, s32 hdrType, s32 antiAlias, u32 attribute, f32 hdrEmphasis, u32 clearColor,
          s32 lightLayout, s32 lightPrecision, s32 transparentType);
    ~Scene() override;
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;

    void createProperty(KzPropertyList* list) override;

    // ---- the pass table (null for a pass out of range or an empty entry) ----
    // The targets a pass binds: colour targets up to the first empty one of
    // four, and the depth-stencil target.
    struct PassTargets {
        Texture* color[PASS_COLOR_COUNT];
        Texture* depth;
    };
    const PassTargets& getPassTargets(u32 pass) const {
        static const PassTargets kNone{};
        return pass < PASS_COUNT ? mPassTargets[pass] : kNone;
    }
    // Colour target `index` (0-3) of a pass.
    Texture* getPassColorTarget(u32 pass, u32 index) const {
        return index < PASS_COLOR_COUNT ? getPassTargets(pass).color[index] : nullptr;
    }
    // The colour targets a pass binds: those before the first empty one.
    u32 getPassColorCount(u32 pass) const;
    Texture* getPassDepthTarget(u32 pass) const { return getPassTargets(pass).depth; }
    // The texture that holds what the pass rendered.
    Texture* getPassTexture(u32 pass) const { return pass < PASS_COUNT ? mPassTexture[pass] : nullptr; }
    // The scene's picture: the texture of the last pass (mpPostTarget).
    Texture* getColorTarget() const { return getPassTexture(PASS_COUNT - 1); }

    // ---- what the draw context asks when it binds a pass ----
    bool isDeferred() const { return (mSceneAttribute & ATTR_DEFERRED) != 0; }
    bool hasTransparentSet() const { return isDeferred() && (mSceneAttribute & ATTR_TRANSPARENT_SET) != 0; }
    // Passes 8 and 9 render at half the scene size.
    bool isTransparentHalfSize() const {
        return hasTransparentSet() && mDeferredLightingTransparentType != TRANSPARENT_FULL_SIZE;
    }
    // Passes 11 and 12 are bound with back-face depth copies.
    bool hasBackFaceDepth() const { return (mSceneAttribute & ATTR_BACK_FACE_DEPTH) != 0; }
    // Pass 18 renders at half size.
    bool getReduction() const { return mReduction; }

    // ---- the values ----
    u32 getSceneAttribute() const { return mSceneAttribute; }
    f32 getHDREmphasis() const { return mHDREmphasis; }
    void setHDREmphasis(f32 emphasis) { mHDREmphasis = emphasis; }
    u32 getClearColor() const { return mClearColor; }
    // The colour the scene's picture is cleared to (the camera system sets
    // its background colour each frame).
    void setClearColor(u32 color) { mClearColor = color; }
    // The colour mode as given (the built one may have dropped from 2 to 1).
    s32 getHDRType() const { return mHDRType; }
    // The level built: 0 when unsupported or with deferred lighting.
    s32 getAntiAlias() const { return mAntiAlias; }
    s32 getDeferredLightingLight() const { return mDeferredLightingLight; }
    // 3 when the 16-bit float precision asked for is missing.
    s32 getDeferredLightingHDR() const { return mDeferredLightingHDR; }
    s32 getDeferredLightingTransparentType() const { return mDeferredLightingTransparentType; }

    // ---- the targets (null when the scene has none) ----
    Texture* getDepthStencil() const { return mpDepthStencil; }
    Texture* getRTDepthStencil() const { return mpRTDepthStencil; }
    Texture* getStencil() const { return mpStencil; }
    Texture* getDepthStencilRef() const { return mpDepthStencilRef; }
    Texture* getZPrepassTarget() const { return mpZPrepassTarget; }
    Texture* getReductionDepth() const { return mpReductionDepth; }
    Texture* getRTMainTarget() const { return mpRTMainTarget; }
    Texture* getRTPostTarget() const { return mpRTPostTarget; }
    Texture* getMainTarget() const { return mpMainTarget; }
    Texture* getMainTargetReduction() const { return mpMainTargetReduction; }
    Texture* getPostTarget() const { return mpPostTarget; }
    Texture* getLightMask() const { return mpLightMask; }
    Texture* getAmbientMask() const { return mpAmbientMask; }
    Texture* getHDRTarget() const { return mpHDRTarget; }
    Texture* getHDRTargetQuarter() const { return mpHDRTargetQuarter; }
    Texture* getBlendTarget() const { return mpBlendTarget; }
    Texture* getGBuffer() const { return mpGBuffer; }
    Texture* getLightAccumulation(u32 index) const { return index < 2 ? mpLightAccumulation[index] : nullptr; }
    Texture* getGBufferTrans() const { return mpGBufferTrans; }
    Texture* getDSFBufferTrans() const { return mpDSFBufferTrans; }
    Texture* getLightAccumulationTrans(u32 index) const {
        return index < 2 ? mpLightAccumulationTrans[index] : nullptr;
    }
    Texture* getTransDepthStencil() const { return mpTransDepthStencil; }
    Texture* getBackFaceDepthStencil() const { return mpBackFaceDepthStencil; }
    Texture* getTempDistortionTex() const { return mpTempDistortionTex; }

    // The environment map the view's lit passes reflect (held by one
    // reference; null for none). Whoever renders the view's environment
    // sets it; materials bind it in passes 11 and 12.
    void setEnvironmentTexture(Texture* texture);
    Texture* getEnvironmentTexture() const { return mpEnvironmentTexture; }

protected:
    PassTargets mPassTargets[PASS_COUNT] = {};
    u32 mSceneAttribute = 0;
    s32 mDeferredLightingTransparentType = 0;

private:
    // What the adapter offers the scene.
    struct Support {
        bool float16;  // blended A16B16G16R16F targets
        bool rgb10;    // blended A2B10G10R10 targets
    };
    // The light accumulation format; drops an unsupported 16-bit float
    // precision to 3.
    u32 lightAccumulationFormat(const Support& support);
    void createDepthBuffers(u32 width, u32 height, u32 screen);
    void createMasks(u32 width, u32 height, u32 screen);
    void fillPassTable();
    void setPass(u32 pass, Texture* texture, Texture* color0, Texture* color1, Texture* depth);

    f32 mHDREmphasis = 0.0f;
    Texture* mPassTexture[PASS_COUNT] = {};
    Texture* mpDepthStencil = nullptr;
    Texture* mpRTDepthStencil = nullptr;
    Texture* mpStencil = nullptr;
    Texture* mpDepthStencilRef = nullptr;
    Texture* mpZPrepassTarget = nullptr;
    Texture* mpReductionDepth = nullptr;
    Texture* mpRTMainTarget = nullptr;
    Texture* mpRTPostTarget = nullptr;
    Texture* mpMainTarget = nullptr;
    Texture* mpMainTargetReduction = nullptr;
    Texture* mpPostTarget = nullptr;
    Texture* mpLightMask = nullptr;
    Texture* mpAmbientMask = nullptr;
    Texture* mpHDRTarget = nullptr;
    Texture* mpHDRTargetQuarter = nullptr;
    // Never filled by the scene; released with it.
    Texture* mpBlendTarget = nullptr;
    Texture* mpGBuffer = nullptr;
    Texture* mpLightAccumulation[2] = {};
    Texture* mpGBufferTrans = nullptr;
    Texture* mpDSFBufferTrans = nullptr;
    Texture* mpLightAccumulationTrans[2] = {};
    Texture* mpTransDepthStencil = nullptr;
    Texture* mpBackFaceDepthStencil = nullptr;
    Texture* mpTempDistortionTex = nullptr;
    Texture* mpEnvironmentTexture = nullptr;
    u32 mClearColor = 0;
    s32 mHDRType = 0;
    s32 mAntiAlias = 0;
    s32 mDeferredLightingLight = 0;
    s32 mDeferredLightingHDR = 0;
    bool mReduction = false;
    // The colour mode built: mHDRType, or 1 where 2 lacks its format.
    s32 mColorMode = 0;
};

}  // namespace nDraw
