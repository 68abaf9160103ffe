// The standard lit materials and the subsurface-scattering material.
#include <cmath>
#include <cstring>

#include "engine/core/KzPropertyList.h"
#include "engine/render/cDraw.h"
#include "engine/render/nDrawMaterial.h"
#include "engine/render/nDrawScene.h"
#include "engine/render/nDrawTexture.h"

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

bool deferredView(const cDraw* draw) {
    const Scene* scene = draw->state().scene;
    return scene && scene->isDeferred();
}

u32 selectedPass(u32 selector, u32 ownPass) { return selector < 24 ? selector : ownPass; }

}  // namespace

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
    u32 passes = Material::beginPasses(draw, selector);
    if (!draw || !deferredView(draw)) return passes;
    const u32 p = selectedPass(selector, getOwnPass());
    if (passes) {
        // The deferred-lighting pass: 16 only when the view has a light mask
        // and the material asks for it.
        const Scene* scene = draw->state().scene;
        const bool lightMask = (scene->getSceneAttribute() & Scene::ATTR_LIGHT_MASK) != 0;
        if (p == 11 || p == 12 || p == 14 || (p == 16 && lightMask && (mCount & COUNT_SWITCH))) ++passes;
        return passes;
    }
    // Without a pass of its own, a deferred view still draws the material
    // into passes 11 and 12 (unless it is invisible).
    f32 color[4];
    getBaseColor(color);
    if ((p == 11 || p == 12) && color[3] >= 0.001f) {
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
    } else if (kind == 14) {
        draw->setPass(5);
        draw->setTechnique(mTechniqueId, 1);
    } else {
        draw->setPass(4);
        draw->setTechnique(mTechniqueId, 1);
    }
    return true;
}

// ---- subsurface scattering ----

MaterialSSS::MaterialSSS() : Material(resolve(0xA48A5A69)) {}

MaterialSSS::~MaterialSSS() { releaseTargets(); }

KzObject* MaterialSSS::getDiffuseObject() const { return mpDiffuseTexture; }
KzObject* MaterialSSS::getDistortionObject() const { return mpDistortion; }
KzObject* MaterialSSS::getLightMaskObject() const { return mpLightMaskTexture; }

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

u32 MaterialSSS::beginPasses(cDraw* draw, u32 selector) {
    const u32 passes = Material::beginPasses(draw, selector);
    // With its targets the material draws the distortion and the irradiance
    // as two further passes.
    if (!passes || !mpIrradiance || !mpDistortion) return passes;
    return passes + 2;
}

bool MaterialSSS::setupPass(cDraw* draw, u32 pass) {
    if (!draw || !mpIrradiance || !mpDistortion) return false;
    if (pass == 0) {
        // "SSSDist": the distortion with material pass 2.
        RenderTargetView* view = mpDistortion->getColorView(0);
        if (view) draw->setRenderTarget(view, nullptr, 0);
        draw->setTechnique(mTechniqueId, 2);
        return view != nullptr;
    }
    // "SSSIrradiance": the irradiance with material pass 1.
    RenderTargetView* view = mpIrradiance->getColorView(0);
    if (view) draw->setRenderTarget(view, nullptr, 0);
    draw->setTechnique(mTechniqueId, 1);
    return view != nullptr;
}

void MaterialSSS::endPass(cDraw* draw) {
    // Back to the scene pass's own targets.
    if (draw) draw->selectRenderTarget(draw->state().passWord & 0x1F, true);
}

}  // namespace nDraw
