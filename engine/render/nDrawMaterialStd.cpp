// The standard lit materials and the subsurface-scattering material.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iterator>

#include "engine/core/KzPropertyList.h"
#include "engine/render/cDraw.h"
#include "engine/render/nDrawMaterial.h"
#include "engine/render/nDrawScene.h"
#include "engine/render/nDrawTexture.h"
#include "engine/render/sRender.h"

KZ_DTI_DEFINE_NAMED(nDraw::MaterialStd, "nDraw::MaterialStd", nDraw::Material, 0, 0, true);
KZ_DTI_DEFINE_NAMED(nDraw::MaterialStdDM, "nDraw::MaterialStdDM", nDraw::MaterialStd, 0, 0, true);
KZ_DTI_DEFINE_NAMED(nDraw::MaterialStdPN, "nDraw::MaterialStdPN", nDraw::MaterialStd, 0, 0, true);
KZ_DTI_DEFINE_NAMED(nDraw::MaterialStdEst, "nDraw::MaterialStdEst", nDraw::MaterialStd, 0, 0, true);
KZ_DTI_DEFINE_NAMED(nDraw::MaterialSSS, "nDraw::MaterialSSS", nDraw::Material, 0, 0, true);

namespace nDraw {

namespace {

// Render-target texture format A8R8G8B8.
constexpr u32 kTargetFormat = 39;
constexpr u32 kPooledFlags = 0x408000;

// Shader objects of the standard materials' deferred-lighting pass: the
// light accumulation textures, the lighting switch with the variant the
// lit pass reads and the variants the G-buffer passes write, the pass-16
// row and the light mask that pass reads.
constexpr const char* kLightAccumulation[2] = {"TLightAccumulation0", "TLightAccumulation1"};
constexpr const char* kDeferredSwitch = "FDeferredLighting";
constexpr const char* kDeferredLit = "FDeferredLightingOn";
constexpr const char* kDeferredGBuffer = "FDeferredLightingGBuffer";
constexpr const char* kDeferredGBufferTrans = "FDeferredLightingGBufferTrans";
constexpr const char* kDeferredRow = "CBDeferredLightingRow";
constexpr const char* kLightMask = "TLightMask";

// Technique passes of the subsurface-scattering material.
enum : u32 {
    SSS_PASS_IRRADIANCE = 1,
    SSS_PASS_DISTORTION = 2,
    SSS_PASS_BLUR = 3,  // 3 and 4 alternate along the chain
    SSS_PASS_LIGHT_MASK = 5,
};
// The six irradiance textures the shading samples (the irradiance, then
// the blur chain's results) with their sampler slots, the sampler they
// take, the blur's source texture and the light-mask transform block.
constexpr u32 kSSSTextureNum = 6;
constexpr const char* kSSSTextures[kSSSTextureNum] = {"TSSSIrradiance0", "TSSSIrradiance1", "TSSSIrradiance2",
                                                     "TSSSIrradiance3", "TSSSIrradiance4", "TSSSIrradiance5"};
constexpr const char* kSSSSamplers[kSSSTextureNum] = {"SSSSIrradiance0", "SSSSIrradiance1", "SSSSIrradiance2",
                                                     "SSSSIrradiance3", "SSSSIrradiance4", "SSSSIrradiance5"};
constexpr const char* kSSSSampler = "SSSSSLinearClamp";
constexpr const char* kSSSBlurSource = "TSSSBlurSource";
constexpr const char* kSSSLightMaskBlock = "CBSSSLightMask";

u32 selectedPass(u32 selector, u32 ownPass) { return selector < 24 ? selector : ownPass; }

// An option slot takes a variant when the description has both.
void choose(cDraw* draw, const char* slot, const char* variant) {
    const u32 s = Material::resolveName(slot), v = Material::resolveName(variant);
    if (s && v) draw->chooseEntry(s, v);
}

void bindTexture(cDraw* draw, const char* name, Texture* texture) {
    if (const u32 index = Material::resolveName(name)) draw->setTexture(index, texture);
}

RenderTargetView* colorView(const Texture* texture) { return texture ? texture->getColorView(0) : nullptr; }

}  // namespace

std::vector<std::string> Material::shaderObjectNames() {
    std::vector<std::string> names = {kDeferredSwitch, kDeferredLit, kDeferredGBuffer,   kDeferredGBufferTrans,
                                      kDeferredRow,    kLightMask,   kSSSSampler,        kSSSBlurSource,
                                      kSSSLightMaskBlock, STENCIL_MASK_BLOCK};
    names.insert(names.end(), std::begin(kLightAccumulation), std::end(kLightAccumulation));
    names.insert(names.end(), std::begin(kSSSTextures), std::end(kSSSTextures));
    names.insert(names.end(), std::begin(kSSSSamplers), std::end(kSSSSamplers));
    char name[64];
    for (u32 position = 0; position < LOOKUP_MAX; ++position) {
        std::snprintf(name, sizeof(name), LOOKUP_TEXTURE_NAME, position);
        names.push_back(name);
        for (u32 d = 1; d <= 2; ++d)
            for (u32 c = 1; c <= 4; ++c) {
                std::snprintf(name, sizeof(name), LOOKUP_FUNCTION_NAME, d, c, position);
                names.push_back(name);
            }
    }
    return names;
}

// ---- the standard materials ----

MaterialStd::MaterialStd() : Material(resolve(0x25FCFA67)) {}
MaterialStd::~MaterialStd() = default;
MaterialStdDM::MaterialStdDM() : MaterialStd(resolve(0xE73FAA6F)) {}
MaterialStdDM::~MaterialStdDM() = default;
MaterialStdPN::MaterialStdPN() : MaterialStd(resolve(0x9F515A6D)) {}
MaterialStdPN::~MaterialStdPN() = default;
MaterialStdEst::MaterialStdEst() : MaterialStd(resolve(0xC111EA6A)) {}
MaterialStdEst::~MaterialStdEst() = default;

u32 MaterialStd::beginPasses(cDraw* draw, u32 selector) {
    const u32 passes = Material::beginPasses(draw, selector);
    const Scene* scene = draw ? draw->state().scene : nullptr;
    if (!scene || !scene->isDeferred()) return passes;
    if (passes) {
        // The G-buffer pass: 16 only when the view has a light mask and the
        // material asks for it.
        const u32 kind = draw->state().passWord & 0x1F;
        const bool lightMask = (scene->getSceneAttribute() & Scene::ATTR_LIGHT_MASK) != 0;
        if (kind != 11 && kind != 12 && kind != 14 && !(kind == 16 && lightMask && (mCount & COUNT_SWITCH)))
            return passes;
        // The lit pass reads the view's light accumulation: the transparent
        // set's in pass 16 when the view has one.
        const bool transparent = kind == 16 && scene->hasTransparentSet();
        for (u32 i = 0; i < 2; ++i)
            bindTexture(draw, kLightAccumulation[i],
                        transparent ? scene->getLightAccumulationTrans(i) : scene->getLightAccumulation(i));
        choose(draw, kDeferredSwitch, kDeferredLit);
        if (kind == 16) {
            // Which of the four transparent layers the material writes.
            const u32 block = resolveName(kDeferredRow);
            if (u32* words = block ? draw->writeConstant(block) : nullptr) {
                const u32 layer = (mFlags >> 23) & 3;
                for (u32 c = 0; c < 4; ++c) {
                    const f32 v = c == layer ? 1.0f : 0.0f;
                    std::memcpy(words + c, &v, 4);
                }
            }
        }
        return passes + 1;
    }
    // Without a pass of its own, a deferred view still draws the material
    // into passes 11 and 12 (unless it is invisible).
    f32 color[4];
    getBaseColor(color);
    const u32 p = selectedPass(selector, getOwnPass());
    if ((p == 11 || p == 12) && color[3] >= 0.001f) {
        bindSceneEnvironment(draw);
        applyState(draw, 3);
        return 1;
    }
    return 0;
}

bool MaterialStd::setupPass(cDraw* draw, u32) {
    if (!draw) return false;
    // The pass kind is the scene pass the first pass selected.
    const u32 kind = draw->state().passWord & 0x1F;
    if (kind == 16) {
        draw->setPass(8);
        draw->setTechnique(mTechniqueId, 2);
        const Scene* scene = draw->state().scene;
        bindTexture(draw, kLightMask, scene ? scene->getLightMask() : nullptr);
        choose(draw, kDeferredSwitch, kDeferredGBufferTrans);
        return true;
    }
    if (kind == 14) {
        draw->setPass(5);
    } else {
        draw->setPass(4);
    }
    draw->setTechnique(mTechniqueId, 1);
    choose(draw, kDeferredSwitch, kDeferredGBuffer);
    return true;
}

// ---- subsurface scattering ----

MaterialSSS::MaterialSSS() : Material(resolve(0xA48A5A69)) {}

MaterialSSS::~MaterialSSS() { releaseTargets(); }

KzObject* MaterialSSS::getDiffuseObject() const { return mpIrradiance; }
KzObject* MaterialSSS::getDistortionObject() const { return mpDistortion; }
KzObject* MaterialSSS::getLightMaskObject() const { return mpTemp; }

void MaterialSSS::createProperty(KzPropertyList* list) {
    Material::createProperty(list);
    using P = KzProperty;
    auto add = [&](const char* name, KzPropertyFunc getter) {
        KzProperty p{};
        p.initCustomAccessor(this, name, "texture", getter, nullptr, P::ATTR_NOSAVE, nullptr, nullptr);
        list->add(p);
    };
    add("mpDiffuseTexture", P::getterOf<P::TYPE_CUSTOM, &MaterialSSS::getDiffuseObject>());
    add("mpDistortionTexture", P::getterOf<P::TYPE_CUSTOM, &MaterialSSS::getDistortionObject>());
    add("mpLightMaskTexture", P::getterOf<P::TYPE_CUSTOM, &MaterialSSS::getLightMaskObject>());
}

void MaterialSSS::releaseTargets() {
    for (Texture** t : {&mpIrradiance, &mpDistortion, &mpTemp}) {
        if (*t) (*t)->release();
        *t = nullptr;
    }
    for (Texture* t : mBlur)
        if (t) t->release();
    mBlur.clear();
}

void MaterialSSS::createTargets() {
    if (mSize == 0) return;
    mpIrradiance = new Texture(mSize, mSize, 1, kTargetFormat, Buffer::USAGE_RENDER_TARGET, 0);
    Texture::NamedParam named{"nDraw::MaterialSSS", "Distortion texture", mSize, mSize, 1, 1, kTargetFormat,
                              Buffer::USAGE_RENDER_TARGET, 0};
    mpDistortion = new Texture(named);
    named.name = "Temp texture";
    named.flags = kPooledFlags;
    mpTemp = new Texture(named);
    for (u32 i = 0; i < mBlurNum; ++i)
        mBlur.push_back(new Texture(mSize, mSize, 1, kTargetFormat, Buffer::USAGE_RENDER_TARGET, kPooledFlags));
}

void MaterialSSS::update(f32 timeStep) {
    Material::update(timeStep);
    // Target size and blur count: words 4 and 3 of the block, as floats.
    u32* block = findParameter(resolve(ID_SSS_BLOCK));
    auto count = [](const u32* word, u32 limit) {
        f32 v;
        std::memcpy(&v, word, 4);
        if (!(v >= 1.0f)) return 0u;
        return v >= static_cast<f32>(limit) ? limit : static_cast<u32>(v);
    };
    u32 words = 0;
    for (u32 i = 0; i < getParameterNum(); ++i) {
        const Parameter& p = getParameters()[i];
        if (p.value == block) words = p.words;
    }
    const u32 size = block && words > 4 ? count(block + 4, TARGET_SIZE_MAX) : 0;
    const u32 blur = block && words > 3 ? count(block + 3, BLUR_MAX) : 0;
    if (size == mSize && blur == mBlurNum) return;
    releaseTargets();
    mSize = size;
    mBlurNum = blur;
    createTargets();
}

bool MaterialSSS::hasTargets() const {
    if (!colorView(mpIrradiance) || !colorView(mpDistortion) || !colorView(mpTemp)) return false;
    for (const Texture* t : mBlur)
        if (!colorView(t)) return false;
    return true;
}

bool MaterialSSS::isLightMaskKind(const cDraw* draw) { return (draw->state().drawMode & 0x104) != 0; }

u32 MaterialSSS::beginPasses(cDraw* draw, u32 selector) {
    const u32 passes = Material::beginPasses(draw, selector);
    if (!passes || !hasTargets()) return passes;
    // The irradiance and its blurred levels: the blur chain's last result
    // stands in for the levels it does not reach.
    Texture* level = mpIrradiance;
    const u32 sampler = resolveName(kSSSSampler);
    for (u32 i = 0; i < kSSSTextureNum; ++i) {
        if (i > 0 && i <= mBlur.size()) level = mBlur[i - 1];
        bindTexture(draw, kSSSTextures[i], level);
        const u32 slot = resolveName(kSSSSamplers[i]);
        if (slot && sampler) draw->chooseEntry(slot, sampler);
    }
    if (!isLightMaskKind(draw)) return passes + 2;
    // The light-mask pass: the light's view-projection, which the lit pass
    // projects into the light mask with.
    const u32 block = resolveName(kSSSLightMaskBlock);
    if (u32* words = block ? draw->writeConstant(block) : nullptr) {
        const KzMatrix viewProjection = draw->getViewProjection();
        std::memcpy(words, &viewProjection, sizeof(viewProjection));
    }
    return passes + 1;
}

bool MaterialSSS::openPass(cDraw* draw, const char* tag, Texture* target, u32 techniquePass) const {
    if (draw->beginTag(draw->state().drawMode, tag) < 0) {
        // A refused tag still needs its end.
        draw->endTag();
        return false;
    }
    draw->setRenderTarget(colorView(target), nullptr, 0);
    const s32 whole[4] = {0, 0, static_cast<s32>(mSize), static_cast<s32>(mSize)};
    draw->setViewport(whole);
    draw->setTechnique(mTechniqueId, techniquePass);
    return true;
}

bool MaterialSSS::setupPass(cDraw* draw, u32 pass) {
    if (!draw || !hasTargets()) return false;
    if (isLightMaskKind(draw)) return pass == 0 && openPass(draw, "SSSLightMask", mpTemp, SSS_PASS_LIGHT_MASK);
    if (pass == 0) {
        // The light mask starts empty each frame it is used; the distortion
        // follows in its own group.
        if (draw->beginTag(draw->state().drawMode, "SSSLightMaskClear") >= 0) {
            draw->setRenderTarget(colorView(mpTemp), nullptr, 0);
            static constexpr f32 kZero[4] = {0.0f, 0.0f, 0.0f, 0.0f};
            draw->clear(cDraw::CLEAR_COLOR0, kZero, 1.0f, 0);
        }
        draw->endTag();
        return openPass(draw, "SSSDist", mpDistortion, SSS_PASS_DISTORTION);
    }
    return openPass(draw, "SSSIrradiance", mpIrradiance, SSS_PASS_IRRADIANCE);
}

void MaterialSSS::recordBlurChain(cDraw* draw) const {
    sRender* render = sRender::getInstance();
    if (!render) return;
    const s32 whole[4] = {0, 0, static_cast<s32>(mSize), static_cast<s32>(mSize)};
    const s32 size[2] = {static_cast<s32>(mSize), static_cast<s32>(mSize)};
    // After the irradiance draws of the group, whatever their priority.
    draw->setPriority(cDraw::PRIORITY_LAST);
    draw->setSelector(draw->state().selector & 0x1F);
    Texture* source = mpIrradiance;
    for (u32 i = 0; i < mBlur.size(); ++i) {
        draw->setRenderTarget(colorView(mBlur[i]), nullptr, 0);
        bindTexture(draw, kSSSBlurSource, source);
        // Horizontal and vertical steps alternate.
        draw->setTechnique(mTechniqueId, SSS_PASS_BLUR + (i & 1));
        render->drawToScreen(draw, whole, whole, size, false);
        source = mBlur[i];
    }
}

void MaterialSSS::endPass(cDraw* draw) {
    if (!draw) return;
    if (mpIrradiance && draw->state().target.color[0] == colorView(mpIrradiance)) recordBlurChain(draw);
    // Closing the group gives back the state it was opened in: the scene
    // pass's targets and viewport.
    draw->endTag();
}

}  // namespace nDraw
