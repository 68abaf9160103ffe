#include "engine/render/nDrawScene.h"

#include "engine/core/KzPropertyList.h"
#include "engine/render/sRender.h"

KZ_DTI_DEFINE_NAMED(nDraw::Scene, "nDraw::Scene", nDraw::Resource, 0, 0, true);

namespace nDraw {

namespace {

// Multisample flag word of a level: the texture's MSAA mode.
constexpr u32 MSAA_SHIFT = 8;
// Flag words of the targets (encode and decode modes, point-sampling remap).
constexpr u32 FLAGS_ZPREPASS = 0xD00000;
constexpr u32 FLAGS_HDR_MAIN = 0x10D000;
constexpr u32 FLAGS_UNPREMULTIPLIED = 0x80000000;
constexpr u32 FLAGS_REDUCTION = 0x8010D000;
constexpr u32 FLAGS_HDR_INTEGER = 0x211000;
constexpr u32 FLAG_STENCIL_VIEW = 0x10000;
// Blendable render-target bits of the capability record.
constexpr u32 BLENDABLE_RGBA16F = 0x2;
constexpr u32 BLENDABLE_RGB10A2 = 0x4;

// The group of the scene's own named targets: the class's name.
const char* sceneGroup() { return Scene::DTI.getName(); }

// Whether the capability record reports multisample level `level` for the
// format: levels 0-3 in its multisample mask (bit 1 << level: that many
// samples doubled), levels 4-8 in its coverage-sampling mask.
bool supportsLevel(const sRender::Caps& caps, u32 format, s32 level) {
    if (level < 0 || level > 8) return false;
    u32 samples = 0, coverage = 0;
    switch (format) {
        case Scene::FORMAT_RGBA8:
        case Scene::FORMAT_RGBA8_SRGB:
            samples = caps.multiSample[0];
            coverage = caps.coverageSample[0];
            break;
        case Scene::FORMAT_RGB10A2:
            samples = caps.multiSample[1];
            coverage = caps.coverageSample[1];
            break;
        case Scene::FORMAT_RGBA16F:
        case 38:
            samples = caps.multiSample[2];
            coverage = caps.coverageSampleFloat16;
            break;
        default:
            return false;
    }
    return level <= 3 ? ((samples >> level) & 1) != 0 : ((coverage >> (level - 4)) & 1) != 0;
}

Texture* colorTarget(u32 width, u32 height, u32 format, u32 flags, Texture* share = nullptr) {
    return new Texture(width, height, 1, format, Buffer::USAGE_RENDER_TARGET, flags, nullptr, 1, share);
}

Texture* depthTarget(u32 width, u32 height, u32 flags, Texture* share = nullptr) {
    return new Texture(width, height, 1, Scene::FORMAT_DEPTH_STENCIL, Buffer::USAGE_DEPTH_STENCIL, flags, nullptr, 1,
                       share);
}

Texture* namedTarget(const char* group, const char* name, u32 width, u32 height, u32 format, s32 usage, u32 flags) {
    const Texture::NamedParam param{group, name, width, height, 1, 1, format, usage, flags};
    return new Texture(param);
}

Texture* namedColor(const char* name, u32 width, u32 height, u32 format, u32 flags) {
    return namedTarget(sceneGroup(), name, width, height, format, Buffer::USAGE_RENDER_TARGET, flags);
}

Texture* reductionDepth(u32 width, u32 height, u32 screen) {
    return namedTarget("Reduction", "Depth", width, height, Scene::FORMAT_DEPTH_STENCIL, Buffer::USAGE_DEPTH_STENCIL,
                       screen);
}

Texture* share(Texture* texture) {
    if (texture) texture->addRef();
    return texture;
}

void drop(Texture*& texture) {
    if (texture) texture->release();
    texture = nullptr;
}

}  // namespace

Scene::Scene() : Scene(0, 0, 1, 0, 0, 0.0f, 0, 1, 3, 0) {}

Scene::Scene(u32 width, u32 height, s32 hdrType, s32 antiAlias, u32 attribute, f32 hdrEmphasis, u32 clearColor,
             s32 lightLayout, s32 lightPrecision, s32 transparentType)
    : mSceneAttribute(attribute), mDeferredLightingTransparentType(transparentType), mHDREmphasis(hdrEmphasis),
      mClearColor(clearColor), mHDRType(hdrType), mAntiAlias(antiAlias), mDeferredLightingLight(lightLayout),
      mDeferredLightingHDR(lightPrecision), mColorMode(hdrType) {
    const u32 w = width, h = height;
    const u32 screen = (attribute & ATTR_SCREEN_RELATIVE) ? u32{Texture::FLAG_SCREEN_RELATIVE} : 0u;
    // Deferred lighting renders without multisampling.
    if ((attribute & ATTR_DEFERRED) && mAntiAlias != 0) mAntiAlias = 0;

    // Formats.
    const sRender* render = sRender::getInstance();
    const u32 blendable = render ? render->getCaps().blendableTargets : 0;
    const Support support{(blendable & BLENDABLE_RGBA16F) != 0, (blendable & BLENDABLE_RGB10A2) != 0};
    const u32 base = render && render->isSRGBRead() ? u32{FORMAT_RGBA8_SRGB} : u32{FORMAT_RGBA8};
    u32 mainFormat = base, postFormat = base, mainFlags = 0, postFlags = 0;
    if (mHDRType == 1) {
        mainFlags = FLAGS_HDR_MAIN;
    } else if (mHDRType == 2) {
        if (support.float16) {
            mainFormat = FORMAT_RGBA16F;
        } else {
            mColorMode = 1;
        }
        postFormat = support.rgb10 ? u32{FORMAT_RGB10A2} : base;
        mainFlags = FLAGS_HDR_MAIN;
    }
    if (attribute & ATTR_UNPREMULTIPLIED) {
        mainFormat = mColorMode != 0 ? u32{FORMAT_RGBA16F} : base;
        postFormat = base;
        mainFlags = postFlags = FLAGS_UNPREMULTIPLIED;
    }
    mReduction = (attribute & ATTR_REDUCTION) != 0;

    // Multisampling, when the adapter renders the main format at the level.
    u32 multiSample = 0;
    if (render && supportsLevel(render->getCaps(), mainFormat, mAntiAlias)) {
        multiSample = static_cast<u32>(mAntiAlias) << MSAA_SHIFT;
    } else {
        mAntiAlias = 0;
    }

    mpZPrepassTarget = namedTarget("ZPrepass", "ZPrepass Dummy", w, h, mainFormat, Buffer::USAGE_RENDER_TARGET,
                                   multiSample | FLAGS_ZPREPASS);

    if (multiSample) {
        mpRTMainTarget = colorTarget(w, h, mainFormat, multiSample | screen | mainFlags);
        mpRTDepthStencil = depthTarget(w, h, multiSample | screen);
        createMasks(w, h, screen);
        mpMainTarget = colorTarget(w, h, mainFormat, screen | mainFlags);
        mpRTPostTarget = colorTarget(w, h, postFormat, screen | postFlags, mpLightMask);
        mpPostTarget = colorTarget(w, h, postFormat, screen | postFlags, mpMainTarget);
        createDepthBuffers(w, h, screen);
    } else {
        mpRTMainTarget = colorTarget(w, h, mainFormat, screen | mainFlags);
        mpRTPostTarget = colorTarget(w, h, postFormat, screen | postFlags, mpRTMainTarget);
        mpMainTarget = colorTarget(w, h, mainFormat, screen | mainFlags);
        mpPostTarget = colorTarget(w, h, postFormat, screen | postFlags, mpMainTarget);
        createDepthBuffers(w, h, screen);
        mpRTDepthStencil = share(mpDepthStencil);
        createMasks(w, h, screen);
    }

    // Deferred lighting: the G-buffer and the light accumulation targets.
    const bool deferred = (attribute & ATTR_DEFERRED) != 0;
    if (deferred) {
        mpGBuffer = namedColor("GBuffer", w, h, FORMAT_RGBA8, screen);
        const u32 format = lightAccumulationFormat(support);
        if (mDeferredLightingLight >= 0 && mDeferredLightingLight <= 2) {
            mpLightAccumulation[0] = namedColor("LightAccumulation0", w, h, format, screen);
            if (mDeferredLightingLight == 2) {
                mpLightAccumulation[1] = namedColor("LightAccumulation1", w, h, format, screen);
            }
        }
    }

    // The transparent set: half size sharing the reduction depth, or full
    // size with a depth-stencil of its own.
    if (deferred && (attribute & ATTR_TRANSPARENT_SET)) {
        u32 tw = w / 2, th = h / 2;
        if (mDeferredLightingTransparentType != TRANSPARENT_FULL_SIZE) {
            mpReductionDepth = reductionDepth(tw, th, screen);
            mpGBufferTrans = namedColor("GBuffer", tw, th, FORMAT_RGBA8, screen);
            mpDSFBufferTrans = namedColor("DSFBuffer", tw, th, FORMAT_RGBA8, screen);
        } else {
            tw = w;
            th = h;
            mpTransDepthStencil = depthTarget(w, h, screen);
            mpGBufferTrans = colorTarget(w, h, FORMAT_RGBA8, screen);
            mpDSFBufferTrans = colorTarget(w, h, FORMAT_RGBA8, screen);
        }
        const u32 format = lightAccumulationFormat(support);
        mpLightAccumulationTrans[0] = namedColor("LightAccumulationTrans0", tw, th, format, screen);
        if (mDeferredLightingLight == 2) {
            mpLightAccumulationTrans[1] = namedColor("LightAccumulationTrans1", tw, th, format, screen);
        }
    }

    // Reduction: the half-size main target, not screen-relative.
    if (attribute & ATTR_REDUCTION) {
        mpMainTargetReduction = colorTarget(w / 2, h / 2, base, FLAGS_REDUCTION);
        if (!mpReductionDepth) mpReductionDepth = reductionDepth(w / 2, h / 2, screen);
    }

    if (attribute & ATTR_DISTORTION) mpTempDistortionTex = colorTarget(w, h, postFormat, screen);

    if (attribute & ATTR_HDR_TARGETS) {
        if (mColorMode == 2) {
            mpHDRTarget = colorTarget(w / 2, h / 2, FORMAT_RGBA16F, screen);
            mpHDRTargetQuarter = colorTarget(w / 4, h / 4, FORMAT_RGBA16F, screen);
        } else {
            mpHDRTarget = colorTarget(w / 2, h / 2, base, screen | FLAGS_HDR_INTEGER);
            mpHDRTargetQuarter = colorTarget(w / 4, h / 4, base, screen | FLAGS_HDR_INTEGER);
        }
    }

    if (attribute & ATTR_READABLE_DEPTH) mpDepthStencilRef = share(mpDepthStencil);
    if (attribute & ATTR_BACK_FACE_DEPTH) {
        mpBackFaceDepthStencil = depthTarget(w, h, screen | Texture::FLAG_READABLE_DEPTH);
    }
    fillPassTable();
}

Scene::~Scene() {
    Texture** const fields[] = {
        &mpDepthStencil,         &mpRTDepthStencil,      &mpStencil,          &mpDepthStencilRef,
        &mpZPrepassTarget,       &mpReductionDepth,      &mpRTMainTarget,     &mpRTPostTarget,
        &mpMainTarget,           &mpMainTargetReduction, &mpPostTarget,       &mpLightMask,
        &mpAmbientMask,          &mpHDRTarget,           &mpHDRTargetQuarter, &mpBlendTarget,
        &mpGBuffer,              &mpLightAccumulation[0], &mpLightAccumulation[1], &mpGBufferTrans,
        &mpDSFBufferTrans,       &mpLightAccumulationTrans[0], &mpLightAccumulationTrans[1],
        &mpTransDepthStencil,    &mpBackFaceDepthStencil, &mpTempDistortionTex,
    };
    for (Texture** field : fields) drop(*field);
    drop(mpEnvironmentTexture);
}

void Scene::setEnvironmentTexture(Texture* texture) {
    if (texture == mpEnvironmentTexture) return;
    if (texture) texture->addRef();
    drop(mpEnvironmentTexture);
    mpEnvironmentTexture = texture;
}

void Scene::createDepthBuffers(u32 width, u32 height, u32 screen) {
    if (mSceneAttribute & ATTR_READABLE_DEPTH) {
        mpDepthStencil = depthTarget(width, height, screen | Texture::FLAG_READABLE_DEPTH);
        mpStencil = depthTarget(width, height, screen | FLAG_STENCIL_VIEW, mpDepthStencil);
    } else {
        mpDepthStencil = depthTarget(width, height, screen);
    }
}

void Scene::createMasks(u32 width, u32 height, u32 screen) {
    if (mSceneAttribute & ATTR_LIGHT_MASK) mpLightMask = namedColor("LightMask", width, height, FORMAT_RGBA8, screen);
    if (mSceneAttribute & ATTR_AMBIENT_MASK) {
        mpAmbientMask = namedColor("AmbientMask", width, height, FORMAT_RGBA8, screen);
    }
}

u32 Scene::lightAccumulationFormat(const Support& support) {
    const s32 layout = mDeferredLightingLight, precision = mDeferredLightingHDR;
    if (precision < 0 || precision > 3 || layout < 0 || layout > 2) return FORMAT_RGBA8;
    const bool rgb10 = layout == 2 && mHDRType == 2 && support.rgb10;
    if (precision == 0 || precision == 3) return rgb10 ? FORMAT_RGB10A2 : FORMAT_RGBA8;
    if (support.float16) return FORMAT_RGBA16F;
    if (rgb10) return FORMAT_RGB10A2;
    mDeferredLightingHDR = 3;
    return FORMAT_RGBA8;
}

void Scene::setPass(u32 pass, Texture* texture, Texture* color0, Texture* color1, Texture* depth) {
    mPassTexture[pass] = texture;
    mPassTargets[pass] = PassTargets{{color0, color1, nullptr, nullptr}, depth};
}

void Scene::fillPassTable() {
    const u32 attribute = mSceneAttribute;
    if (attribute & ATTR_BACK_FACE_DEPTH) setPass(2, nullptr, mpBackFaceDepthStencil, nullptr, mpBackFaceDepthStencil);
    for (u32 pass : {3u, 17u}) {
        if (attribute & ATTR_READABLE_DEPTH) {
            setPass(pass, nullptr, mpDepthStencil, nullptr, mpDepthStencil);
        } else {
            setPass(pass, nullptr, mpZPrepassTarget, nullptr, mpRTDepthStencil);
        }
    }
    if (isDeferred()) {
        setPass(4, mpGBuffer, mpGBuffer, nullptr, mpDepthStencil);
        setPass(5, mpGBuffer, mpGBuffer, nullptr, mpDepthStencil);
        // A layout without light accumulation leaves the light pass empty.
        if (mDeferredLightingLight >= 0 && mDeferredLightingLight <= 2) {
            setPass(7, mpLightAccumulation[0], mpLightAccumulation[0], mpLightAccumulation[1], mpDepthStencil);
        }
    }
    if (attribute & ATTR_LIGHT_MASK) setPass(6, mpLightMask, mpLightMask, nullptr, mpDepthStencil);
    if (hasTransparentSet()) {
        Texture* depth = mpTransDepthStencil ? mpTransDepthStencil : mpReductionDepth;
        setPass(8, mpGBufferTrans, mpGBufferTrans, mpDSFBufferTrans, depth);
        setPass(9, mpLightAccumulationTrans[0], mpLightAccumulationTrans[0], mpLightAccumulationTrans[1], depth);
    }
    if (attribute & ATTR_AMBIENT_MASK) setPass(10, mpAmbientMask, mpAmbientMask, nullptr, mpDepthStencil);
    for (u32 pass = 11; pass <= 16; ++pass) setPass(pass, mpMainTarget, mpRTMainTarget, nullptr, mpRTDepthStencil);
    if (mReduction) {
        setPass(18, mpMainTargetReduction, mpMainTargetReduction, nullptr, mpReductionDepth);
    } else {
        setPass(18, mpMainTarget, mpRTMainTarget, nullptr, mpRTDepthStencil);
    }
    setPass(19, mpMainTarget, mpRTMainTarget, nullptr, nullptr);
    for (u32 pass = 20; pass <= 23; ++pass) setPass(pass, mpPostTarget, mpRTPostTarget, nullptr, mpDepthStencil);
}

u32 Scene::getPassColorCount(u32 pass) const {
    u32 count = 0;
    while (count < PASS_COLOR_COUNT && getPassColorTarget(pass, count)) ++count;
    return count;
}

void Scene::createProperty(KzPropertyList* list) {
    Resource::createProperty(list);
    using P = KzProperty;
    constexpr u16 A = P::ATTR_NOSAVE;
    list->add(P::group("Scene Textures"));
    list->add(P::field("mpRTPostTarget", A, this, &mpRTPostTarget));
    list->add(P::field("mpRTMainTarget", A, this, &mpRTMainTarget));
    list->add(P::field("mpPostTarget", A, this, &mpPostTarget));
    list->add(P::field("mpMainTarget", A, this, &mpMainTarget));
    list->add(P::field("mpHDRTarget", A, this, &mpHDRTarget));
    list->add(P::field("mpLightMask", A, this, &mpLightMask));
    list->add(P::field("mpAmbientMask", A, this, &mpAmbientMask));
    list->add(P::field("mpDepthStencil", A, this, &mpDepthStencil));
    list->add(P::field("mpStencil", A, this, &mpStencil));
    list->add(P::field("mpBlendTarget", A, this, &mpBlendTarget));
    list->add(P::field("mpMainTargetReduction", A, this, &mpMainTargetReduction));
    list->add(P::field("mpGBuffer", A, this, &mpGBuffer));
    list->add(P::field("mpLightAccumulation0", A, this, &mpLightAccumulation[0]));
    list->add(P::field("mpLightAccumulation1", A, this, &mpLightAccumulation[1]));
    list->add(P::field("mpGBufferTrans", A, this, &mpGBufferTrans));
    list->add(P::field("mpDSFBufferTrans", A, this, &mpDSFBufferTrans));
    list->add(P::field("mpLightAccumulationTrans0", A, this, &mpLightAccumulationTrans[0]));
    list->add(P::field("mpLightAccumulationTrans1", A, this, &mpLightAccumulationTrans[1]));
    list->add(P::field("mpTempDistortionTex", A, this, &mpTempDistortionTex));
    list->add(P::field("mpBackFaceDepthStencil", A, this, &mpBackFaceDepthStencil));
    list->add(P::field("mClearColor", P::TYPE_COLOR, A, this, &mClearColor));
    list->add(P::field("mHDREmphasis", 0, this, &mHDREmphasis));
}

}  // namespace nDraw
