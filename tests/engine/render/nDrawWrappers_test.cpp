#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include "engine/render/nDrawBuffers.h"
#include "engine/render/nDrawTexture.h"
#include "engine/render/sRender.h"
#include "tests/support/RenderFixture.h"
#include "tests/support/Stops.h"

namespace {

using nDraw::Buffer;
using nDraw::InputLayout;
using nDraw::Texture;

class WrapperTest : public ::testing::Test {
protected:
    testsupport::RenderFixture fixture;
    sRender* render() { return fixture.render; }
};

TEST(TextureLayoutTest, LevelChainsAndPitches) {
    struct Case {
        u32 format, width, height, level, pitch, rows;
    };
    const Case cases[] = {
        {39, 256, 64, 8, 4, 1},   // last level of the chain: 1 x 1
        {19, 2, 2, 0, 8, 1},      // DXT1
        {23, 13, 5, 0, 64, 2},    // DXT5
        {39, 3, 1, 0, 12, 1},     // A8R8G8B8
        {44, 3, 1, 0, 4, 1},      // L8, rounded to 4
        {1, 5, 2, 0, 80, 2},      // 128 bits
        {21, 1, 1, 3, 16, 1},     // DXT3 past its size: one block
        {50, 8, 2, 0, 12, 2},     // 12 bits per pixel
    };
    for (const Case& c : cases) {
        u32 pitch = 0, rows = 0;
        Texture::levelLayout(c.format, c.width, c.height, c.level, &pitch, &rows);
        EXPECT_EQ(pitch, c.pitch) << c.format << " " << c.width;
        EXPECT_EQ(rows, c.rows) << c.format << " " << c.width;
    }
}

TEST_F(WrapperTest, TextureKindsLevelsAndDescriptionRules) {
    Texture chain(256, 64, 0, 39, Buffer::USAGE_STATIC);
    EXPECT_EQ(chain.getLevelCount(), 9u);
    EXPECT_EQ(chain.getKind(), Texture::KIND_2D);
    EXPECT_NE(chain.getD3DTexture(), nullptr);

    // sRGB: the bit, and for a render target of code 40 the read flag and
    // the decode mode raised by 5.
    Texture srgbTarget(8, 8, 1, 40, Buffer::USAGE_RENDER_TARGET);
    EXPECT_TRUE(srgbTarget.isSRGB());
    EXPECT_EQ(srgbTarget.getFlags() & Texture::FLAG_SRGB_READ, Texture::FLAG_SRGB_READ);
    EXPECT_EQ(srgbTarget.getDecodeMode(), 5u);
    Texture srgbStatic(8, 8, 1, 24, Buffer::USAGE_STATIC);
    EXPECT_EQ(srgbStatic.getFlags() & Texture::FLAG_SRGB_READ, Texture::FLAG_SRGB_READ);
    // Default encode and decode modes, and the CRC word's copy of them.
    Texture dxt(8, 8, 1, 37, Buffer::USAGE_STATIC);
    EXPECT_EQ(dxt.getEncodeMode(), 0xFu);
    EXPECT_EQ(dxt.getDecodeMode(), 0xBu);
    EXPECT_EQ(dxt.getCRC(), 0xFu);

    std::unique_ptr<Texture, void (*)(Texture*)> volume(
        Texture::createVolume(8, 4, 4, 0, 39, Buffer::USAGE_STATIC, 0, nullptr, nullptr),
        [](Texture* t) { t->release(); });
    EXPECT_EQ(volume->getKind(), Texture::KIND_VOLUME);
    EXPECT_EQ(volume->getLevelCount(), 4u);
    Texture::LockInfo info{};
    ASSERT_TRUE(volume->lock(&info, 1));
    EXPECT_EQ(info.pitch, 16u);
    EXPECT_EQ(info.slicePitch, 32u);
    volume->unlock(1);

    std::unique_ptr<Texture, void (*)(Texture*)> array(
        Texture::create1D(16, 1, 3, 39, Buffer::USAGE_RENDER_TARGET, 0, nullptr, nullptr),
        [](Texture* t) { t->release(); });
    EXPECT_EQ(array->getKind(), Texture::KIND_1D_ARRAY);
    EXPECT_EQ(array->getViewCount(), 3u);

    Texture msaa(16, 16, 1, 39, Buffer::USAGE_RENDER_TARGET, 2u << 8);
    EXPECT_EQ(msaa.getKind(), Texture::KIND_MSAA);
    EXPECT_EQ(msaa.getBaseTexture(), nullptr);
    ASSERT_NE(msaa.getColorView(0), nullptr);
    D3DSURFACE_DESC desc{};
    msaa.getColorView(0)->getSurface()->GetDesc(&desc);
    EXPECT_EQ(desc.MultiSampleType, D3DMULTISAMPLE_4_SAMPLES);
}

TEST_F(WrapperTest, CubeTargetsHaveAViewPerFaceAndLevel) {
    Texture cube(32, 32, 3, 39, Buffer::USAGE_RENDER_TARGET, Texture::FLAG_CUBE);
    EXPECT_EQ(cube.getKind(), Texture::KIND_CUBE);
    ASSERT_EQ(cube.getViewCount(), 18u);
    nDraw::RenderTargetView* view = cube.getColorView(7);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->getWidth(), 16u);
    auto* d3dCube = static_cast<IDirect3DCubeTexture9*>(cube.getBaseTexture());
    IDirect3DSurface9* face = nullptr;
    ASSERT_EQ(d3dCube->GetCubeMapSurface(D3DCUBEMAP_FACE_POSITIVE_Y, 1, &face), D3D_OK);
    EXPECT_EQ(view->getSurface(), face);  // face 2, level 1
    face->Release();

    // Depth-stencil targets: one depth view per subresource; a readable one
    // also has a colour texture.
    Texture depth(16, 16, 1, 15, Buffer::USAGE_DEPTH_STENCIL, Texture::FLAG_READABLE_DEPTH);
    ASSERT_NE(depth.getDepthView(0), nullptr);
    EXPECT_NE(depth.getColorView(0), nullptr);
    EXPECT_NE(depth.getBaseTexture(), nullptr);
    Texture plainDepth(16, 16, 1, 15, Buffer::USAGE_DEPTH_STENCIL);
    EXPECT_NE(plainDepth.getDepthView(0), nullptr);
    EXPECT_EQ(plainDepth.getBaseTexture(), nullptr);

    // All of them leave their device memory for a reset and get it back.
    render()->releaseDeviceObjects();
    EXPECT_EQ(fixture.device->defaultPoolObjects(), 0);
    render()->restoreDeviceObjects();
    EXPECT_EQ(cube.getViewCount(), 18u);
    EXPECT_NE(depth.getDepthView(0), nullptr);
}

TEST_F(WrapperTest, SharedTargetPoolLendsMemoryAcrossGroupsOnly) {
    auto named = [](const char* group, const char* name) {
        return new Texture(Texture::NamedParam{group, name, 16, 16, 1, 1, 39, Buffer::USAGE_RENDER_TARGET, 0});
    };
    Texture* a = named("A", "x");
    Texture* b = named("B", "y");
    Texture* b2 = named("B", "z");
    EXPECT_EQ(b->getMemoryParent(), a);
    EXPECT_EQ(b->getBaseTexture(), a->getBaseTexture());
    EXPECT_EQ(b2->getMemoryParent(), nullptr);  // group B already uses a's memory
    EXPECT_NE(b2->getBaseTexture(), a->getBaseTexture());
    EXPECT_TRUE(a->isPooled());
    EXPECT_EQ(render()->getSharedCount(), 3u);

    // The pool's textures are restored first, so a borrower finds its
    // parent's memory again.
    render()->releaseDeviceObjects();
    render()->restoreDeviceObjects();
    EXPECT_NE(a->getBaseTexture(), nullptr);
    EXPECT_EQ(b->getBaseTexture(), a->getBaseTexture());

    b2->release();
    b->release();
    a->release();
    EXPECT_EQ(render()->getSharedCount(), 0u);
}

TEST_F(WrapperTest, FullSharedPoolCreatesTheTextureUnshared) {
    std::vector<Texture*> held;
    for (u32 i = 0; i < sRender::SHARED_MAX; ++i) {
        held.push_back(new Texture(Texture::NamedParam{"G", "n", 4, 4, 1, 1, 39, Buffer::USAGE_STATIC, 0}));
    }
    Texture* extra = new Texture(Texture::NamedParam{"H", "n", 4, 4, 1, 1, 39, Buffer::USAGE_STATIC, 0});
    EXPECT_EQ(render()->getSharedCount(), sRender::SHARED_MAX);
    EXPECT_FALSE(extra->isPooled());
    EXPECT_EQ(extra->getMemoryParent(), nullptr);
    EXPECT_NE(extra->getBaseTexture(), nullptr);
    extra->release();
    for (Texture* t : held) t->release();
    EXPECT_EQ(render()->getSharedCount(), 0u);
}

TEST_F(WrapperTest, FullDeviceResourceListStopsNamingTheList) {
    std::vector<std::unique_ptr<Buffer>> buffers;
    for (u32 i = render()->getBufferCount(); i < sRender::BUFFER_MAX; ++i) {
        buffers.emplace_back(new Buffer(Buffer::USAGE_DYNAMIC));
    }
    const std::string message = testsupport::stopMessage([] { Buffer extra(Buffer::USAGE_DYNAMIC); });
    EXPECT_NE(message.find("device-resource list"), std::string::npos) << message;
    buffers.clear();
    EXPECT_EQ(render()->getBufferCount(), 0u);
}

TEST_F(WrapperTest, VertexAndIndexBuffersByUsage) {
    const u8 data[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    nDraw::VertexBuffer dynamicVB(sizeof(data), Buffer::USAGE_DYNAMIC, data);
    nDraw::IndexBuffer staticIB(8, Buffer::USAGE_STATIC, data);
    nDraw::VertexBuffer stagingVB(16, Buffer::USAGE_STAGING);
    EXPECT_TRUE(dynamicVB.isRegistered());
    EXPECT_FALSE(staticIB.isRegistered());
    D3DVERTEXBUFFER_DESC vdesc{};
    dynamicVB.getD3DBuffer()->GetDesc(&vdesc);
    EXPECT_EQ(vdesc.Pool, D3DPOOL_DEFAULT);
    EXPECT_EQ(vdesc.Usage, D3DUSAGE_DYNAMIC);
    D3DINDEXBUFFER_DESC idesc{};
    staticIB.getD3DBuffer()->GetDesc(&idesc);
    EXPECT_EQ(idesc.Pool, D3DPOOL_MANAGED);
    EXPECT_EQ(idesc.Format, D3DFMT_INDEX16);
    stagingVB.getD3DBuffer()->GetDesc(&vdesc);
    EXPECT_EQ(vdesc.Pool, D3DPOOL_SYSTEMMEM);

    void* p = staticIB.lock();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(std::memcmp(p, data, 8), 0);
    staticIB.unlock();
    ASSERT_NE(dynamicVB.lock(4), nullptr);
    dynamicVB.unlock();

    render()->releaseDeviceObjects();
    EXPECT_EQ(dynamicVB.getD3DBuffer(), nullptr);
    EXPECT_NE(staticIB.getD3DBuffer(), nullptr);  // managed memory survives
    EXPECT_EQ(fixture.device->defaultPoolObjects(), 0);
    render()->restoreDeviceObjects();
    EXPECT_NE(dynamicVB.getD3DBuffer(), nullptr);
}

TEST(InputLayoutTest, ElementsFromDescriptors) {
    const InputLayout::Element two[] = {{1, InputLayout::Element::pack(1, 3, 0, 0)},
                                        {2, InputLayout::Element::pack(10, 4, 3, 12)}};
    InputLayout layout(two, 2);
    EXPECT_EQ(layout.getStride(), 16u);
    ASSERT_EQ(layout.getD3DElementCount(), 2u);
    const D3DVERTEXELEMENT9* e = layout.getD3DElements();
    EXPECT_EQ(e[0].Type, D3DDECLTYPE_FLOAT3);
    EXPECT_EQ(e[0].Usage, D3DDECLUSAGE_POSITION);
    EXPECT_EQ(e[0].Offset, 0);
    EXPECT_EQ(e[1].Type, D3DDECLTYPE_UBYTE4N);
    EXPECT_EQ(e[1].Usage, D3DDECLUSAGE_NORMAL);
    EXPECT_EQ(e[1].Offset, 12);
    EXPECT_EQ(e[2].Stream, 0xFF);
    EXPECT_EQ(e[2].Type, D3DDECLTYPE_UNUSED);

    // Runs split by type and size: six floats, then six halves, then two
    // packed normals; usages run POSITION, NORMAL, TANGENT, BINORMAL, TEXCOORD.
    const InputLayout::Element mixed[] = {{0, InputLayout::Element::pack(1, 6, 0, 0)},
                                          {0, InputLayout::Element::pack(2, 6, 0, 24)},
                                          {0, InputLayout::Element::pack(11, 2, 0, 36, true)}};
    InputLayout m(mixed, 3);
    EXPECT_TRUE(m.isPerInstance());
    EXPECT_EQ(m.getStride(), 44u);
    const D3DVERTEXELEMENT9* d = m.getD3DElements();
    const BYTE types[] = {D3DDECLTYPE_FLOAT4, D3DDECLTYPE_FLOAT2, D3DDECLTYPE_FLOAT16_4, D3DDECLTYPE_FLOAT16_2,
                          D3DDECLTYPE_UBYTE4N, D3DDECLTYPE_UBYTE4N};
    const WORD offsets[] = {0, 16, 24, 32, 36, 40};
    ASSERT_EQ(m.getD3DElementCount(), 6u);
    for (u32 i = 0; i < 6; ++i) {
        EXPECT_EQ(d[i].Type, types[i]) << i;
        EXPECT_EQ(d[i].Offset, offsets[i]) << i;
    }
    EXPECT_EQ(d[4].Usage, D3DDECLUSAGE_TEXCOORD);
    EXPECT_EQ(d[5].UsageIndex, 1);
    // The CRC of the descriptors: equal layouts hash alike.
    InputLayout again(two, 2);
    EXPECT_EQ(again.getCRC(), layout.getCRC());
    EXPECT_NE(m.getCRC(), layout.getCRC());
}

TEST(InputLayoutTest, WriteVertexElementPacksEachType) {
    const f32 nan = std::numeric_limits<f32>::quiet_NaN();
    struct Case {
        u32 type, count;
        std::vector<f32> values;
        u32 used;
        std::vector<u8> bytes;
    };
    auto le16 = [](u16 v) { return std::vector<u8>{static_cast<u8>(v), static_cast<u8>(v >> 8)}; };
    auto le32 = [](u32 v) {
        return std::vector<u8>{static_cast<u8>(v), static_cast<u8>(v >> 8), static_cast<u8>(v >> 16),
                               static_cast<u8>(v >> 24)};
    };
    const Case cases[] = {
        {2, 1, {65536.0f}, 1, le16(0x7C00)},   // overflow: infinity
        {2, 1, {1.0e-9f}, 1, le16(0x0000)},    // below the denormals
        {2, 1, {-2.0f}, 1, le16(0xC000)},
        {3, 1, {40000.0f}, 1, le16(0x7FFF)},
        {4, 1, {0.0f}, 1, le16(0x8000)},
        {5, 1, {-3.0f}, 1, le16(0x8001)},      // -32767
        {6, 1, {1.0f}, 1, le16(0x7FFF)},
        {7, 1, {-200.0f}, 1, {0}},
        {8, 1, {300.0f}, 1, {255}},
        {9, 1, {1.0f}, 1, {254}},
        {10, 1, {nan}, 1, {0}},
        {13, 1, {1.0f}, 1, {127}},
        {11, 1, {-1.0f, 0.0f, 1.0f}, 3, le32(0xFF000000u + (254u << 16) + (127u << 8) + 0u)},
        {12, 1, {1.0f, 0.5f, 0.0f}, 3, le32(0xFF000000u + (127u << 8) + 255u)},
        {14, 1, {1.0f, 0.0f, 0.0f, 1.0f}, 4, le32(0xFF0000FFu)},
        {15, 1, {1.0f}, 0, {0xEE}},            // unknown: nothing written
    };
    for (const Case& c : cases) {
        u8 vertex[8];
        std::memset(vertex, 0xEE, sizeof(vertex));
        const InputLayout::Element e{0, InputLayout::Element::pack(c.type, c.count, 0, 0)};
        EXPECT_EQ(InputLayout::writeVertexElement(vertex, e, c.values.data()), c.used) << c.type;
        EXPECT_EQ(std::vector<u8>(vertex, vertex + c.bytes.size()), c.bytes) << c.type;
    }
    // The first source value and the offset place the element.
    u8 vertex[16] = {};
    const f32 values[] = {9.0f, 9.0f, 1.5f, 2.5f};
    const InputLayout::Element e{0, InputLayout::Element::pack(1, 2, 2, 8)};
    EXPECT_EQ(InputLayout::writeVertexElement(vertex, e, values), 2u);
    f32 out[2];
    std::memcpy(out, vertex + 8, 8);
    EXPECT_EQ(out[0], 1.5f);
    EXPECT_EQ(out[1], 2.5f);
}

}  // namespace
