#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "engine/core/KzCrc.h"
#include "engine/core/KzPropertyList.h"
#include "engine/core/KzStream.h"
#include "engine/render/cDraw.h"
#include "engine/render/nDrawScene.h"
#include "engine/render/nDrawTexture.h"
#include "engine/render/rRenderTargetTexture.h"
#include "engine/render/sRender.h"
#include "tests/support/RenderFixture.h"
#include "tests/support/Stops.h"

namespace {

class Probe : public nDraw::Resource {
    KZ_DTI_DECLARE(Probe)
public:
    static inline int sAlive = 0;
    Probe() { ++sAlive; }
    ~Probe() override { --sAlive; }
};
KZ_DTI_DEFINE(Probe, nDraw::Resource, 0, 0);

class RenderTest : public ::testing::Test {
protected:
    testsupport::RenderFixture fixture;
    sRender* render() { return fixture.render; }
};

TEST_F(RenderTest, LastReleaseWaitsForTheFramesThatUsedTheObject) {
    auto* unused = new Probe;
    unused->release();
    EXPECT_EQ(Probe::sAlive, 0);
    auto* used = new Probe;
    used->markUsed();  // by the frame being recorded
    used->addRef();
    used->release();
    EXPECT_EQ(Probe::sAlive, 1);
    used->release();
    EXPECT_EQ(Probe::sAlive, 1);  // deferred
    render()->beginFrame();
    render()->endFrame();
    EXPECT_EQ(Probe::sAlive, 1);  // the frame that recorded it is rendered after this one
    render()->beginFrame();
    render()->endFrame();
    EXPECT_EQ(Probe::sAlive, 0);

    Probe crc;
    crc.computeCRC("abc", 3);
    EXPECT_EQ(crc.getCRC(), 0xCADBBE3Du);
    const u8 word[4] = {'c', 'b', 'a', 0};
    crc.computeCRC(word, 4);
    EXPECT_EQ(crc.getCRC(), crc32Bytes("\0abc", 4, 0xFFFFFFFFu));
}

TEST_F(RenderTest, RenderTargetTextureReadsBackAndSurvivesAReset) {
    nDraw::Texture target(4, 2, 1, 39, nDraw::Buffer::USAGE_RENDER_TARGET);
    ASSERT_NE(target.getD3DTexture(), nullptr);
    EXPECT_TRUE(target.isRegistered());
    EXPECT_EQ(render()->getBufferCount(), 1u);
    ASSERT_EQ(target.getViewCount(), 1u);
    IDirect3DSurface9* surface = target.getColorView(0)->getSurface();
    ASSERT_EQ(fixture.device->SetRenderTarget(0, surface), D3D_OK);
    fixture.device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF112233, 1.0f, 0);
    nDraw::Texture::LockInfo info{};
    ASSERT_TRUE(target.lock(&info));
    EXPECT_EQ(info.pitch, 16u);
    EXPECT_EQ(static_cast<const u32*>(info.pBits)[7], 0xFF112233u);
    EXPECT_FALSE(target.lock(&info));  // one read-back at a time
    target.unlock();
    IDirect3DSurface9* back = nullptr;
    fixture.device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back);
    fixture.device->SetRenderTarget(0, back);
    back->Release();

    // Device loss: the registered texture drops its memory and makes it again.
    render()->releaseDeviceObjects();
    EXPECT_TRUE(render()->isDeviceLost());
    EXPECT_EQ(target.getD3DTexture(), nullptr);
    EXPECT_EQ(fixture.device->defaultPoolObjects(), 0);
    render()->restoreDeviceObjects();
    EXPECT_NE(target.getD3DTexture(), nullptr);
    EXPECT_EQ(target.getViewCount(), 1u);

    nDraw::Texture dynamic(8, 8, 1, 18, nDraw::Buffer::USAGE_DYNAMIC);
    ASSERT_TRUE(dynamic.lock(&info, 0, 3));
    EXPECT_EQ(info.pitch, 8u);
    std::memset(info.pBits, 7, 8);
    dynamic.unlock();
    nDraw::Texture unknown(8, 8, 1, 0, nDraw::Buffer::USAGE_STATIC);  // format 0: no memory
    EXPECT_EQ(unknown.getD3DTexture(), nullptr);
    EXPECT_FALSE(unknown.lock(&info));
}

TEST(RenderResultTest, CheckedResultsStopWithTheirMessages) {
    struct Case {
        HRESULT result;
        const char* message;
    };
    const Case cases[] = {
        {S_OK, ""},
        {S_FALSE, ""},
        {static_cast<HRESULT>(0x80001234u), ""},
        {E_OUTOFMEMORY, "ERR08 : Memory overrun."},
        {D3DERR_OUTOFVIDEOMEMORY, "ERR08 : Memory overrun."},
        {D3DERR_INVALIDCALL, "ERR09 : Unsupported function."},
        {D3DERR_DEVICELOST, "D3DERR_DEVICELOST : call()"},
        {static_cast<HRESULT>(0x0876086Fu), "D3DOK_NOAUTOGEN : call()"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(testsupport::stopMessage([&] { sRender::checkResult(c.result, "call()"); }), c.message)
            << std::hex << c.result;
    }
}

TEST_F(RenderTest, RenderTargetFilesSizeTheirTargets) {
    auto file = [](u32 kind, u32 levels, u32 w, u32 h, u32 format, bool relative, u32 version = 0x9E, bool target = true) {
        std::vector<u8> b(16, 0);
        const u8 tag[4] = {0x52, 0x54, 0x58, 0};
        std::memcpy(b.data(), tag, 4);
        const u32 header = version | (kind << 28);
        const u32 size = levels | (w << 6) | (h << 19);
        const u32 flags = (format << 8) | (relative ? 1u << 29 : 0) | (target ? 1u << 30 : 0);
        std::memcpy(&b[4], &header, 4);
        std::memcpy(&b[8], &size, 4);
        std::memcpy(&b[12], &flags, 4);
        return b;
    };
    struct Case {
        const char* label;
        const char* path;
        std::vector<u8> bytes;
        bool loads;
        u32 width, height, levels, format;
        u32 fieldWidth;
    };
    const Case cases[] = {
        {"halved twice", "a\\big", file(1, 3, 2048, 2048, 7, false), true, 512, 512, 1, 7, 2048},
        {"relative half", "a\\half", file(1, 1, 2048, 2048, 7, true), true, 640, 360, 1, 7, 640},
        {"map token", "a\\rock_nm01", file(2, 1, 64, 64, 7, false), true, 64, 64, 1, 39, 64},
        {"no token", "a\\rocknm", file(2, 1, 64, 64, 7, false), true, 64, 64, 1, 7, 64},
        {"wrong version", "a\\v", file(1, 1, 64, 64, 7, false, 0x9D), false, 0, 0, 0, 0, 0},
        {"not a target", "a\\t", file(1, 1, 64, 64, 7, false, 0x9E, false), false, 0, 0, 0, 0, 0},
        {"cube", "a\\cube", file(6, 1, 256, 0, 7, false), false, 0, 0, 0, 0, 0},
        {"short", "a\\short", std::vector<u8>(8, 0), false, 0, 0, 0, 0, 0},
        // Formats nothing renders into are refused rather than ending the program.
        {"block-compressed format", "a\\dxt", file(1, 1, 64, 64, 21, false), false, 0, 0, 0, 0, 0},
        {"depth format", "a\\depth", file(1, 1, 64, 64, 15, false), false, 0, 0, 0, 0, 0},
        {"unknown format", "a\\unknown", file(1, 1, 64, 64, 200, false), false, 0, 0, 0, 0, 0},
        {"more levels than the size has", "a\\levels", file(1, 20, 64, 32, 7, false), true, 64, 32, 7, 7, 64},
        {"cube, more levels than its faces have", "a\\cubelevels", file(6, 20, 16, 16, 7, false), true, 16, 16, 5, 7, 16},
    };
    for (const Case& c : cases) {
        rRenderTargetTexture r;
        r.setPath(c.path);
        std::vector<u8> bytes = c.bytes;
        KzMemoryStream stream(bytes.data(), static_cast<u32>(bytes.size()), KzMemoryStream::MODE_READ);
        ASSERT_EQ(r.load(&stream), c.loads) << c.label;
        if (!c.loads) {
            EXPECT_EQ(r.getTexture(), nullptr) << c.label;
            continue;
        }
        ASSERT_NE(r.getTexture(), nullptr) << c.label;
        EXPECT_EQ(r.getTexture()->getWidth(), c.width) << c.label;
        EXPECT_EQ(r.getTexture()->getHeight(), c.height) << c.label;
        EXPECT_EQ(r.getTexture()->getLevelCount(), c.levels) << c.label;
        EXPECT_EQ(r.getTexture()->getFormat(), c.format) << c.label;
        EXPECT_EQ(r.getWidth(), c.fieldWidth) << c.label;
    }

    // A relative 640 x 360 target saves the fractions 2048 and 2048.
    rRenderTargetTexture relative;
    ASSERT_TRUE(relative.createTarget(1, 640, 360, 1, 7, true));
    relative.setSize(640, 360, 0);
    u8 out[16] = {};
    KzMemoryStream writer(out, sizeof(out), KzMemoryStream::MODE_WRITE);
    ASSERT_TRUE(relative.save(&writer));
    u32 size;
    std::memcpy(&size, out + 8, 4);
    EXPECT_EQ((size >> 6) & 0x1FFF, 2048u);
    EXPECT_EQ((size >> 19) & 0x1FFF, 2048u);
    rRenderTargetTexture empty;
    EXPECT_FALSE(empty.save(&writer));
}

TEST_F(RenderTest, SceneAttributeRecordsChangesAndTheDrawContextRecords) {
    render()->clearSceneAttributeChanged();
    render()->setSceneAttribute(render()->getSceneAttribute());
    EXPECT_FALSE(render()->isSceneAttributeChanged());
    render()->setSceneAttribute(render()->getSceneAttribute() | sRender::SCENE_ATTRIBUTE_CAPTURE_ALPHA);
    EXPECT_TRUE(render()->isSceneAttributeChanged());

    auto* scene = new nDraw::Scene(8, 4, 0, 0, 0, 0.0f, 0, 1, 3, 0);
    render()->setPrimaryScene(scene);
    scene->release();
    ASSERT_NE(render()->getPrimaryScene()->getColorTarget(), nullptr);
    // Binding a view marks it used by the frame being recorded.
    auto draw = std::make_unique<cDraw>();
    draw->setRenderTarget(scene->getColorTarget()->getColorView(0), nullptr, 0);
    EXPECT_EQ(scene->getColorTarget()->getColorView(0)->getRefFrame(), 1);
    render()->setPrimaryScene(nullptr);
    render()->beginFrame();
    render()->endFrame();
    render()->beginFrame();
    render()->endFrame();
}

TEST_F(RenderTest, PresentSizeIsReadOutFromThePresentRectangle) {
    KzPropertyList list;
    render()->createProperty(&list);
    KzProperty* width = list.findByName("PresentWidth");
    KzProperty* height = list.findByName("PresentHeight");
    ASSERT_NE(width, nullptr);
    ASSERT_NE(height, nullptr);
    // Written as well: a stored width centres the rectangle again.
    EXPECT_EQ(width->mAttr, KzProperty::ATTR_ACCESSOR);
    EXPECT_EQ(height->mType, KzProperty::TYPE_U32);

    render()->setPresentRect(RECT{160, 90, 1760, 990});
    EXPECT_EQ(width->getU32(), 1600u);
    EXPECT_EQ(height->getU32(), 900u);
    // An empty or inverted rectangle has no size rather than a wrapped one.
    render()->setPresentRect(RECT{100, 50, 40, 50});
    EXPECT_EQ(render()->getPresentWidth(), 0u);
    EXPECT_EQ(render()->getPresentHeight(), 0u);
}

}  // namespace
