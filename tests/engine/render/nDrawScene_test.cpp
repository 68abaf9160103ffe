#include "engine/render/nDrawScene.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/core/KzPropertyList.h"
#include "engine/render/rRenderTargetTexture.h"
#include "engine/render/sRender.h"
#include "platform/d3d9/AdapterProfile.h"
#include "platform/d3d9/Direct3D9.h"
#include "tests/support/PlainWindow.h"
#include "tests/support/RenderFixture.h"

namespace {

using nDraw::Scene;
using nDraw::Texture;

// Scenes are held through their reference: the last release deletes them.
struct SceneRelease {
    void operator()(Scene* scene) const {
        if (scene) scene->release();
    }
};
using ScenePtr = std::unique_ptr<Scene, SceneRelease>;

ScenePtr makeScene(u32 w, u32 h, s32 hdr, s32 aa, u32 attribute, s32 layout = 1, s32 precision = 3,
                   s32 transparent = 0) {
    return ScenePtr(new Scene(w, h, hdr, aa, attribute, 0.0f, 0xFF404040, layout, precision, transparent));
}

void expectSize(const Texture* t, u32 w, u32 h, const char* what) {
    ASSERT_NE(t, nullptr) << what;
    EXPECT_EQ(t->getWidth(), w) << what;
    EXPECT_EQ(t->getHeight(), h) << what;
}

// On a render system that adopted a device: no capability record, sRGB reads on.
class SceneTest : public ::testing::Test {
protected:
    testsupport::RenderFixture fixture;
};

TEST_F(SceneTest, FactorySceneHasMainPostAndOneDepthBuffer) {
    ScenePtr scene(static_cast<Scene*>(Scene::DTI.newInstance()));
    ASSERT_NE(scene, nullptr);
    EXPECT_EQ(scene->getHDRType(), 1);
    EXPECT_EQ(scene->getDeferredLightingLight(), 1);
    EXPECT_EQ(scene->getDeferredLightingHDR(), 3);
    for (Texture* t : {scene->getRTMainTarget(), scene->getMainTarget(), scene->getRTPostTarget(),
                       scene->getPostTarget(), scene->getDepthStencil(), scene->getZPrepassTarget()}) {
        EXPECT_NE(t, nullptr);
    }
    // The only depth buffer, bound through a second reference.
    EXPECT_EQ(scene->getRTDepthStencil(), scene->getDepthStencil());
    EXPECT_EQ(scene->getDepthStencil()->getRefCount(), 2);
    for (Texture* t : {scene->getStencil(), scene->getDepthStencilRef(), scene->getReductionDepth(),
                       scene->getMainTargetReduction(), scene->getLightMask(), scene->getAmbientMask(),
                       scene->getHDRTarget(), scene->getHDRTargetQuarter(), scene->getGBuffer(),
                       scene->getLightAccumulation(0), scene->getGBufferTrans(), scene->getTransDepthStencil(),
                       scene->getBackFaceDepthStencil(), scene->getTempDistortionTex(), scene->getBlendTarget()}) {
        EXPECT_EQ(t, nullptr);
    }
    for (u32 pass : {3u, 17u}) {
        EXPECT_EQ(scene->getPassColorTarget(pass, 0), scene->getZPrepassTarget()) << pass;
        EXPECT_EQ(scene->getPassDepthTarget(pass), scene->getRTDepthStencil()) << pass;
        EXPECT_EQ(scene->getPassColorCount(pass), 1u) << pass;
        EXPECT_EQ(scene->getPassTexture(pass), nullptr) << pass;
    }
    // Passes with nothing of their own, and numbers past the table.
    for (u32 pass : {0u, 1u, 2u, 4u, 5u, 6u, 7u, 8u, 9u, 10u, 24u, 1000u}) {
        EXPECT_EQ(scene->getPassColorCount(pass), 0u) << pass;
        EXPECT_EQ(scene->getPassDepthTarget(pass), nullptr) << pass;
        EXPECT_EQ(scene->getPassTexture(pass), nullptr) << pass;
    }
    EXPECT_EQ(scene->getPassTexture(11), scene->getMainTarget());
    EXPECT_EQ(scene->getPassColorTarget(11, 0), scene->getRTMainTarget());
    EXPECT_EQ(scene->getPassDepthTarget(19), nullptr);
    EXPECT_EQ(scene->getColorTarget(), scene->getPostTarget());
    EXPECT_EQ(scene->getPassColorTarget(23, 0), scene->getRTPostTarget());
    EXPECT_EQ(scene->getPassDepthTarget(23), scene->getDepthStencil());
}

TEST_F(SceneTest, FormatsAndMemorySharingFollowTheColourMode) {
    struct Case {
        s32 hdr;
        u32 attribute;
        u32 mainFormat, postFormat;
        bool remapped;  // the point-sampling remap bit on main and post
        bool postSharesMain;
    };
    // No capability record here: colour mode 2 has no float format and
    // builds as mode 1; the base format is the sRGB one.
    const Case cases[] = {
        {0, 0, 40, 40, false, true},
        {1, 0, 40, 40, false, false},  // the decode modes differ
        {2, 0, 40, 40, false, false},
        {0, 0x800, 40, 40, true, true},
        {1, 0x800, 2, 40, true, false},
    };
    for (const Case& c : cases) {
        ScenePtr scene = makeScene(16, 8, c.hdr, 0, c.attribute);
        const Texture* main = scene->getMainTarget();
        const Texture* post = scene->getPostTarget();
        EXPECT_EQ(main->getFormat(), c.mainFormat) << c.hdr << " " << c.attribute;
        EXPECT_EQ(post->getFormat(), c.postFormat) << c.hdr << " " << c.attribute;
        EXPECT_EQ((main->getFlags() & 0x80000000u) != 0, c.remapped);
        EXPECT_EQ((post->getFlags() & 0x80000000u) != 0, c.remapped);
        EXPECT_EQ(main->getEncodeMode() == 0x0D, c.hdr != 0 && !c.remapped);
        EXPECT_EQ(post->getMemoryParent() == main, c.postSharesMain) << c.hdr << " " << c.attribute;
        EXPECT_EQ(scene->getRTPostTarget()->getMemoryParent() == scene->getRTMainTarget(), c.postSharesMain);
        if (c.postSharesMain) {
            EXPECT_EQ(post->getBaseTexture(), main->getBaseTexture());
        }
        EXPECT_EQ(scene->getHDRType(), c.hdr);  // kept as given
    }
}

TEST_F(SceneTest, DepthVariantsAndTheirPasses) {
    // Readable depth: a stencil view on the same memory, the pre-pass writes
    // the depth buffer itself, and the draw context's further reference.
    {
        ScenePtr scene = makeScene(8, 8, 0, 0, Scene::ATTR_READABLE_DEPTH);
        Texture* depth = scene->getDepthStencil();
        ASSERT_NE(depth, nullptr);
        EXPECT_TRUE(depth->getFlags() & Texture::FLAG_READABLE_DEPTH);
        ASSERT_NE(scene->getStencil(), nullptr);
        EXPECT_EQ(scene->getStencil()->getMemoryParent(), depth);
        EXPECT_EQ(scene->getDepthStencilRef(), depth);
        EXPECT_EQ(scene->getRTDepthStencil(), depth);
        EXPECT_EQ(depth->getRefCount(), 4);  // own, RT, Ref, the stencil view's parent
        EXPECT_EQ(scene->getPassColorTarget(3, 0), depth);
        EXPECT_EQ(scene->getPassDepthTarget(17), depth);
    }
    // Back-face depth: pass 2 writes it; the draw context binds passes 11 and 12 with back-face copies.
    {
        ScenePtr scene = makeScene(8, 8, 0, 0, Scene::ATTR_BACK_FACE_DEPTH);
        Texture* back = scene->getBackFaceDepthStencil();
        ASSERT_NE(back, nullptr);
        EXPECT_TRUE(back->getFlags() & Texture::FLAG_READABLE_DEPTH);
        EXPECT_EQ(scene->getPassColorTarget(2, 0), back);
        EXPECT_EQ(scene->getPassDepthTarget(2), back);
        EXPECT_TRUE(scene->hasBackFaceDepth());
    }
}

TEST_F(SceneTest, DeferredLightingLayouts) {
    struct Case {
        s32 layout;
        u32 targets;  // light accumulation targets
    };
    const Case cases[] = {{0, 1}, {1, 1}, {2, 2}, {3, 0}, {-1, 0}};
    for (const Case& c : cases) {
        ScenePtr scene = makeScene(8, 4, 0, 0, Scene::ATTR_DEFERRED, c.layout);
        ASSERT_NE(scene->getGBuffer(), nullptr) << c.layout;
        EXPECT_EQ(scene->getPassTexture(4), scene->getGBuffer());
        EXPECT_EQ(scene->getPassColorTarget(5, 0), scene->getGBuffer());
        EXPECT_EQ(scene->getPassDepthTarget(5), scene->getDepthStencil());
        const u32 made = (scene->getLightAccumulation(0) != nullptr) + (scene->getLightAccumulation(1) != nullptr);
        EXPECT_EQ(made, c.targets) << c.layout;
        EXPECT_EQ(scene->getPassColorCount(7), c.targets) << c.layout;
        if (c.targets == 0) {
            EXPECT_EQ(scene->getPassTexture(7), nullptr);
            EXPECT_EQ(scene->getPassDepthTarget(7), nullptr);
        } else {
            EXPECT_EQ(scene->getPassTexture(7), scene->getLightAccumulation(0));
            EXPECT_EQ(scene->getPassDepthTarget(7), scene->getDepthStencil());
        }
        EXPECT_EQ(scene->getGBufferTrans(), nullptr);  // no transparent set without 0x2000
    }
}

TEST_F(SceneTest, TransparentSetHalfOrFullSize) {
    const u32 attr = Scene::ATTR_DEFERRED | Scene::ATTR_TRANSPARENT_SET;
    {
        ScenePtr scene = makeScene(64, 32, 0, 0, attr, 2, 3, 0);
        EXPECT_TRUE(scene->isTransparentHalfSize());
        expectSize(scene->getReductionDepth(), 32, 16, "reduction depth");
        expectSize(scene->getGBufferTrans(), 32, 16, "G-buffer");
        expectSize(scene->getDSFBufferTrans(), 32, 16, "DSF buffer");
        expectSize(scene->getLightAccumulationTrans(0), 32, 16, "accumulation 0");
        expectSize(scene->getLightAccumulationTrans(1), 32, 16, "accumulation 1");
        EXPECT_EQ(scene->getTransDepthStencil(), nullptr);
        EXPECT_EQ(scene->getPassColorTarget(8, 1), scene->getDSFBufferTrans());
        EXPECT_EQ(scene->getPassDepthTarget(8), scene->getReductionDepth());
        EXPECT_EQ(scene->getPassColorCount(9), 2u);
        EXPECT_EQ(scene->getPassDepthTarget(9), scene->getReductionDepth());
        EXPECT_FALSE(scene->getReduction());
    }
    {
        ScenePtr scene = makeScene(64, 32, 0, 0, attr, 1, 3, Scene::TRANSPARENT_FULL_SIZE);
        EXPECT_FALSE(scene->isTransparentHalfSize());
        expectSize(scene->getTransDepthStencil(), 64, 32, "transparent depth");
        expectSize(scene->getGBufferTrans(), 64, 32, "G-buffer");
        EXPECT_EQ(scene->getReductionDepth(), nullptr);  // only the reduction bit makes it
        EXPECT_EQ(scene->getLightAccumulationTrans(1), nullptr);
        EXPECT_EQ(scene->getPassDepthTarget(8), scene->getTransDepthStencil());

        ScenePtr reduced = makeScene(64, 32, 0, 0, attr | Scene::ATTR_REDUCTION, 1, 3, Scene::TRANSPARENT_FULL_SIZE);
        expectSize(reduced->getReductionDepth(), 32, 16, "reduction depth");
        EXPECT_EQ(reduced->getPassDepthTarget(8), reduced->getTransDepthStencil());
    }
}

TEST_F(SceneTest, OddSizesHalveAndQuarterDownward) {
    const u32 attr = Scene::ATTR_HDR_TARGETS | Scene::ATTR_REDUCTION | Scene::ATTR_DEFERRED |
                     Scene::ATTR_TRANSPARENT_SET | Scene::ATTR_SCREEN_RELATIVE;
    ScenePtr scene = makeScene(641, 481, 1, 0, attr);
    expectSize(scene->getMainTarget(), 641, 481, "main");
    expectSize(scene->getHDRTarget(), 320, 240, "HDR");
    expectSize(scene->getHDRTargetQuarter(), 160, 120, "HDR quarter");
    expectSize(scene->getMainTargetReduction(), 320, 240, "reduction");
    expectSize(scene->getReductionDepth(), 320, 240, "reduction depth");
    expectSize(scene->getGBufferTrans(), 320, 240, "transparent G-buffer");
    // Integer HDR targets in the base format; the reduction is not screen-relative.
    EXPECT_EQ(scene->getHDRTarget()->getFormat(), 40u);
    EXPECT_TRUE(scene->getHDRTarget()->getFlags() & Texture::FLAG_SCREEN_RELATIVE);
    EXPECT_FALSE(scene->getMainTargetReduction()->getFlags() & Texture::FLAG_SCREEN_RELATIVE);
    EXPECT_TRUE(scene->getReduction());
    EXPECT_EQ(scene->getPassTexture(18), scene->getMainTargetReduction());
    EXPECT_EQ(scene->getPassDepthTarget(18), scene->getReductionDepth());
}

TEST_F(SceneTest, NamedTargetsShareThePoolAndLeaveIt) {
    const u32 attr = Scene::ATTR_LIGHT_MASK | Scene::ATTR_AMBIENT_MASK;
    const u32 before = fixture.render->getSharedCount();
    {
        ScenePtr first = makeScene(32, 16, 0, 0, attr);
        ScenePtr second = makeScene(32, 16, 0, 0, attr);
        // The same group and name get the earlier target's memory.
        EXPECT_EQ(second->getLightMask()->getMemoryParent(), first->getLightMask());
        EXPECT_EQ(second->getZPrepassTarget()->getMemoryParent(), first->getZPrepassTarget());
        EXPECT_TRUE(first->getLightMask()->isPooled());
        // A mask of another size stands alone.
        ScenePtr small = makeScene(16, 16, 0, 0, attr);
        EXPECT_EQ(small->getLightMask()->getMemoryParent(), nullptr);
        EXPECT_EQ(small->getPassTexture(10), small->getAmbientMask());
        EXPECT_EQ(fixture.render->getSharedCount(), before + 9);  // mask, ambient, Z-prepass each
    }
    EXPECT_EQ(fixture.render->getSharedCount(), before);
}

TEST_F(SceneTest, ResetRestoresSharedDepthWithoutMakingItTwice) {
    // Two scenes with a reduction: the second's reduction depth borrows the
    // first's, which has views and no texture of its own.
    ScenePtr first = makeScene(32, 16, 0, 0, Scene::ATTR_REDUCTION);
    ScenePtr second = makeScene(32, 16, 0, 0, Scene::ATTR_REDUCTION);
    ASSERT_EQ(second->getReductionDepth()->getMemoryParent(), first->getReductionDepth());
    const int live = d3d9::headless::liveObjects();
    fixture.render->releaseDeviceObjects();
    EXPECT_LT(d3d9::headless::liveObjects(), live);
    fixture.render->restoreDeviceObjects();
    EXPECT_EQ(d3d9::headless::liveObjects(), live);
    EXPECT_NE(first->getReductionDepth()->getDepthView(0), nullptr);
    EXPECT_NE(second->getReductionDepth()->getDepthView(0), nullptr);
}

TEST_F(SceneTest, TexturesOfNoSizeHoldTheirMemoryParent) {
    // Before a device exists, or at size 0, a texture keeps its parent for
    // the next reset, and holds a reference for it.
    auto* parent = new Texture(0, 0, 1, 39, nDraw::Buffer::USAGE_RENDER_TARGET);
    auto* child = new Texture(0, 0, 1, 39, nDraw::Buffer::USAGE_RENDER_TARGET, 0, nullptr, 1, parent);
    EXPECT_EQ(child->getMemoryParent(), parent);
    EXPECT_EQ(parent->getRefCount(), 2);
    child->release();
    EXPECT_EQ(parent->getRefCount(), 1);
    // An incompatible parent is not taken.
    auto* other = new Texture(0, 0, 1, 2, nDraw::Buffer::USAGE_RENDER_TARGET, 0, nullptr, 1, parent);
    EXPECT_EQ(other->getMemoryParent(), nullptr);
    EXPECT_EQ(parent->getRefCount(), 1);
    other->release();
    parent->release();
}

TEST_F(SceneTest, ReflectionShowsTheTargetsAndValues) {
    ScenePtr scene = makeScene(8, 8, 0, 0, Scene::ATTR_LIGHT_MASK);
    KzPropertyList list;
    scene->createProperty(&list);
    const KzProperty* post = list.findByName("mpPostTarget");
    ASSERT_NE(post, nullptr);
    EXPECT_EQ(post->getObject(), scene->getPostTarget());
    EXPECT_TRUE(post->mAttr & KzProperty::ATTR_NOSAVE);
    ASSERT_NE(list.findByName("mpLightMask"), nullptr);
    EXPECT_EQ(list.findByName("mpLightMask")->getObject(), scene->getLightMask());
    ASSERT_NE(list.findByName("mClearColor"), nullptr);
    EXPECT_EQ(list.findByName("mClearColor")->mType, KzProperty::TYPE_COLOR);
    u32 color = 0;
    list.findByName("mClearColor")->getValue32(&color);
    EXPECT_EQ(color, 0xFF404040u);
    KzProperty* emphasis = list.findByName("mHDREmphasis");
    ASSERT_NE(emphasis, nullptr);
    emphasis->setF32(1.5f);
    EXPECT_EQ(scene->getHDREmphasis(), 1.5f);
    ASSERT_NE(list.findByName("Scene Textures"), nullptr);
}

TEST_F(SceneTest, RenderTargetTextureShowsItsSceneThroughItsOwnReference) {
    rRenderTargetTexture target;
    ASSERT_TRUE(target.createScene(32, 16, 0, 0, Scene::ATTR_LIGHT_MASK, 0xFF000000));
    Scene* scene = target.getScene();
    ASSERT_NE(scene, nullptr);
    EXPECT_EQ(target.getTexture(), scene->getPostTarget());
    EXPECT_EQ(target.getTexture(), scene->getPassTexture(23));
    EXPECT_EQ(target.getTexture()->getRefCount(), 2);
    EXPECT_EQ(scene->getClearColor(), 0xFF000000u);
    EXPECT_EQ(scene->getDeferredLightingLight(), 1);
    EXPECT_EQ(scene->getDeferredLightingHDR(), 3);
    EXPECT_NE(scene->getLightMask(), nullptr);
    // A second build replaces the first.
    ASSERT_TRUE(target.createScene(16, 16, 0, 0, 0, 0));
    EXPECT_EQ(target.getTexture()->getWidth(), 16u);
    target.unload();
    EXPECT_EQ(target.getScene(), nullptr);
    EXPECT_EQ(target.getTexture(), nullptr);
}

// ---- on a render system that made its device, with the adapter's capabilities ----

struct DirectHost : sRender::Host {
    HWND main = nullptr;
    HRESULT createDevice(IDirect3D9* d3d, sRender::CreateDeviceParam* p) override {
        return d3d->CreateDevice(p->Adapter, p->DeviceType, p->hFocusWindow, p->BehaviorFlags,
                                 p->pPresentationParameters, p->ppReturnedDeviceInterface);
    }
    HRESULT resetDevice(IDirect3DDevice9* device, D3DPRESENT_PARAMETERS* pp) override { return device->Reset(pp); }
    HRESULT testCooperativeLevel(IDirect3DDevice9* device) override { return device->TestCooperativeLevel(); }
    void serveRequest() override {}
    HWND getMainWindow() override { return main; }
    HWND getSecondWindow() override { return nullptr; }
    DWORD getWindowStyle() override { return 0x00CA0000; }
    u32 getLogicalProcessorCount() override { return 1; }
};

class DeviceSceneTest : public ::testing::Test {
protected:
    void TearDown() override {
        render.reset();
        sRender::setHost(nullptr);
        if (host.main) DestroyWindow(host.main);
        d3d9::headless::resetAdapterProfile();
        EXPECT_EQ(d3d9::headless::liveObjects(), baseline);
    }
    // Without a render thread; sRGB reads on.
    void make(const d3d9::AdapterProfile& profile, u32 hdr = 2, u32 antiAlias = 0, u32 attribute = 0x23E) {
        d3d9::headless::setAdapterProfile(profile);
        baseline = d3d9::headless::liveObjects();
        host.main = testsupport::createPlainWindow(WS_POPUP, 320, 240);
        sRender::setHost(&host);
        render.reset(new sRender(sRender::FLAG_NO_RENDER_THREAD | 2, 1u << 20, 1u << 20, 1u << 20, hdr, antiAlias,
                                 attribute));
        ASSERT_NE(render->getDevice(), nullptr);
    }

    DirectHost host;
    std::unique_ptr<sRender> render;
    int baseline = 0;
};

TEST_F(DeviceSceneTest, MultisamplingOnlyWhereTheAdapterRendersItAndNotDeferred) {
    make(d3d9::defaultAdapterProfile());
    struct Case {
        s32 hdr, antiAlias;
        u32 attribute;
        s32 built;
    };
    const Case cases[] = {
        {0, 2, 0, 2},
        {2, 3, 0, 3},                     // the float format has its own mask
        {0, 4, Scene::ATTR_DEFERRED, 0},  // deferred lighting: none
        {0, 2, Scene::ATTR_DEFERRED, 0},
        {0, 4, 0, 0},  // coverage sampling: not on this adapter
        {0, 9, 0, 0},
    };
    for (const Case& c : cases) {
        ScenePtr scene = makeScene(32, 16, c.hdr, c.antiAlias, c.attribute);
        EXPECT_EQ(scene->getAntiAlias(), c.built) << c.antiAlias << " " << c.attribute;
        Texture* rtMain = scene->getRTMainTarget();
        EXPECT_EQ(rtMain->getMSAAMode(), static_cast<u32>(c.built));
        EXPECT_EQ(scene->getZPrepassTarget()->getMSAAMode(), static_cast<u32>(c.built));
        if (c.built) {
            // A multisampled depth-stencil of its own; the resolved main target is plain.
            EXPECT_EQ(rtMain->getKind(), static_cast<u32>(Texture::KIND_MSAA));
            ASSERT_NE(scene->getRTDepthStencil(), nullptr);
            EXPECT_NE(scene->getRTDepthStencil(), scene->getDepthStencil());
            EXPECT_EQ(scene->getRTDepthStencil()->getMSAAMode(), static_cast<u32>(c.built));
            EXPECT_EQ(scene->getMainTarget()->getMSAAMode(), 0u);
            EXPECT_NE(scene->getRTPostTarget()->getMemoryParent(), rtMain);
            ASSERT_NE(rtMain->getColorView(0), nullptr);
            D3DSURFACE_DESC desc{};
            rtMain->getColorView(0)->getSurface()->GetDesc(&desc);
            EXPECT_NE(desc.MultiSampleType, D3DMULTISAMPLE_NONE);
        } else {
            EXPECT_EQ(scene->getRTDepthStencil(), scene->getDepthStencil());
        }
    }
    // Float colour: main in A16B16G16R16F, post in A2B10G10R10, float HDR targets.
    ScenePtr hdr = makeScene(32, 16, 2, 0, Scene::ATTR_HDR_TARGETS);
    EXPECT_EQ(hdr->getMainTarget()->getFormat(), 2u);
    EXPECT_EQ(hdr->getPostTarget()->getFormat(), 6u);
    EXPECT_EQ(hdr->getHDRTarget()->getFormat(), 2u);
}

TEST_F(DeviceSceneTest, MissingFloatTargetsDropTheColourModeAndLightPrecision) {
    d3d9::AdapterProfile profile = d3d9::defaultAdapterProfile();
    for (auto& f : profile.formats) {
        if (f.format == D3DFMT_A16B16G16R16F) f.usage &= ~static_cast<DWORD>(D3DUSAGE_QUERY_POSTPIXELSHADER_BLENDING);
    }
    make(profile);
    struct Case {
        s32 layout, precision;
        u32 format;
        s32 precisionAfter;
    };
    const Case cases[] = {
        {1, 1, 39, 3},  // float asked for, not there
        {2, 2, 6, 2},   // two targets fall back to the 10-bit format with float colour
        {2, 3, 6, 3},
        {1, 0, 39, 0},
        {1, 7, 39, 7},  // out of range: plain, unchanged
    };
    for (const Case& c : cases) {
        ScenePtr scene = makeScene(16, 16, 2, 0, Scene::ATTR_DEFERRED | Scene::ATTR_HDR_TARGETS, c.layout, c.precision);
        EXPECT_EQ(scene->getHDRType(), 2);
        EXPECT_EQ(scene->getMainTarget()->getFormat(), 40u);  // built as colour mode 1
        EXPECT_EQ(scene->getHDRTarget()->getFormat(), 40u);
        ASSERT_NE(scene->getLightAccumulation(0), nullptr);
        EXPECT_EQ(scene->getLightAccumulation(0)->getFormat(), c.format) << c.layout << " " << c.precision;
        EXPECT_EQ(scene->getDeferredLightingHDR(), c.precisionAfter) << c.layout << " " << c.precision;
    }
}

TEST_F(DeviceSceneTest, PrimarySceneIsRebuiltFromTheSettingsAtEveryReset) {
    make(d3d9::defaultAdapterProfile(), 0, 2, 0x4);
    EXPECT_EQ(render->getPrimaryScene(), nullptr);
    render->checkDevice();
    Scene* scene = render->getPrimaryScene();
    ASSERT_NE(scene, nullptr);
    EXPECT_EQ(scene->getSceneAttribute(), 0x44u);
    EXPECT_EQ(scene->getClearColor(), 0xFF404040u);
    EXPECT_EQ(scene->getAntiAlias(), 2);
    expectSize(scene->getPostTarget(), static_cast<u32>(render->mScreenSize[0]),
               static_cast<u32>(render->mScreenSize[1]), "post");
    EXPECT_NE(scene->getLightMask(), nullptr);

    KzPropertyList list;
    render->createProperty(&list);
    KzProperty* emphasis = list.findByName("HDREmphasis");
    ASSERT_NE(emphasis, nullptr);
    emphasis->setF32(0.75f);
    EXPECT_EQ(scene->getHDREmphasis(), 0.75f);
    EXPECT_EQ(emphasis->getF32(), 0.75f);

    // A changed setting waits for the next check, which builds a new scene.
    render->setDeferredLightingLight(2);
    render->setSceneAttribute(0x4000);
    EXPECT_EQ(render->getPrimaryScene(), scene);
    render->checkDevice();
    scene = render->getPrimaryScene();
    ASSERT_NE(scene, nullptr);
    EXPECT_EQ(scene->getSceneAttribute(), 0x4040u);
    EXPECT_EQ(scene->getAntiAlias(), 0);  // deferred
    EXPECT_NE(scene->getLightAccumulation(1), nullptr);
    EXPECT_EQ(scene->getLightMask(), nullptr);
    EXPECT_EQ(render->getHDREmphasis(), 0.0f);
}

}  // namespace
