#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/render/nDrawBuffers.h"
#include "engine/render/sShader2.h"
#include "platform/d3d9/ShaderCode.h"
#include "platform/d3dx/D3DX9.h"
#include "tests/engine/render/ShaderTestSupport.h"
#include "tests/support/RenderFixture.h"

namespace {

using mfx::Builder;
using mfx::ParamRecord;
using Element = nDraw::InputLayout::Element;

enum : u32 { CB_SCENE = 1, CB_PACK = 2, TEX = 3, SAMP = 4, IL_A = 5, IL_B = 6, IL_BIG = 7, TEX2 = 8, DEVICE_OBJECT_NUM = 9 };

std::vector<u32> layoutTail(Builder& b, const std::vector<u32>& packed) {
    std::vector<u32> tail = {static_cast<u32>(packed.size()), 0};
    for (u32 p : packed) tail.insert(tail.end(), {b.string("E"), p});
    return tail;
}

std::vector<mfx::u8> deviceDescription() {
    Builder b(DEVICE_OBJECT_NUM, 0);
    // gColor: dimensions 1 and 3, at word 4; gFactor at word 9.
    ParamRecord color{b.string("gColor"), 4u << 22, 1u << 20 | 1u << 8 | 3u << 4, 0, 4u << 8, 0, 0};
    ParamRecord factor{b.string("gFactor"), 1u << 22, 1u << 20 | 1u << 8 | 1u << 4, 0, 9u << 8, 0, 0};
    b.object(CB_SCENE, "CBScene", rShader2::KIND_CONSTANT_BUFFER,
             Builder::bytes({16 | 2u << 16, 0, b.params({color, factor}), b.words(std::vector<u32>(16, 0))}));
    // A packed buffer: members at registers 2 and 5, one not packed at 5.
    ParamRecord r2{b.string("p2"), 0x8000, 2u << 20, 0, 2u << 10, 0, 0};
    ParamRecord plain5{b.string("plain5"), 0, 6u << 20, 0, 5u << 10, 0, 0};
    ParamRecord r5{b.string("p5"), 0x8000, 3u << 20, 0, 5u << 10, 0, 0};
    b.object(CB_PACK, "$CBPack", rShader2::KIND_CONSTANT_BUFFER, Builder::bytes({3u << 16, 0, b.params({r2, plain5, r5}), 0}));
    b.object(TEX, "tex", rShader2::KIND_OPTION, {});
    b.object(SAMP, "samp", rShader2::KIND_SAMPLER, Builder::bytes(std::vector<u32>(8, 0)));
    b.object(IL_A, "ILA", rShader2::KIND_INPUT_LAYOUT,
             Builder::bytes(layoutTail(b, {Element::pack(1, 3, 0, 0), Element::pack(2, 4, 3, 12), Element::pack(8, 4, 7, 20)})));
    b.object(IL_B, "ILB", rShader2::KIND_INPUT_LAYOUT,
             Builder::bytes(layoutTail(b, {Element::pack(1, 2, 0, 0), Element::pack(10, 4, 2, 8)})));
    std::vector<u32> big;
    for (u32 k = 0; k < 14; ++k) big.push_back(k % 2 ? Element::pack(2, 2, 0, 4 * k) : Element::pack(1, 1, 0, 4 * k));
    b.object(IL_BIG, "ILBig", rShader2::KIND_INPUT_LAYOUT, Builder::bytes(layoutTail(b, big)));
    b.object(TEX2, "tex2", rShader2::KIND_OPTION, {});
    return b.finish();
}

d3d9::ShaderConstant constant(const char* name, u32 set, u32 reg, u32 count = 1, u32 type = 3) {
    d3d9::ShaderConstant c;
    c.name = name;
    c.registerSet = set;
    c.registerIndex = reg;
    c.registerCount = count;
    c.parameterType = type;
    return c;
}

struct Code {
    std::vector<DWORD> tokens;
    sShader2::CodeRecord record{};
    Code(bool pixel, u32 key, std::vector<d3d9::ShaderConstant> constants = {},
         std::vector<d3d9::ShaderSemantic> outputs = {}) {
        d3d9::ShaderCode code;
        code.pixel = pixel;
        code.constants = std::move(constants);
        code.outputs = std::move(outputs);
        tokens = d3d9::writeShaderCode(code);
        record = {1024, key, tokens.data(), static_cast<u32>(tokens.size() * 4)};
    }
};

class ShaderDeviceTest : public ::testing::Test {
protected:
    ShaderDeviceTest() {
        root.write(deviceDescription());
        shaders = new sShader2;
    }
    ~ShaderDeviceTest() override { delete shaders; }

    u32 id(u32 index) const { return shaders->getObjectId(index); }

    testsupport::RenderFixture render;
    shadertest::ShaderRoot root;
    sShader2* shaders = nullptr;
};

TEST_F(ShaderDeviceTest, ShadersAreSharedByCodeKeyAndAreaFlag) {
    Code vs(false, 0x111), vsOther(false, 0x222), ps(true, 0x333);
    sShader2::InputRecord input{{id(IL_A), 0, 0, 0}, 0x5EED, nullptr};
    auto* a = shaders->buildShaderRecord(1, 2, &vs.record, &ps.record, &input, false);
    auto* b = shaders->buildShaderRecord(3, 4, &vs.record, &ps.record, &input, false);
    auto* c = shaders->buildShaderRecord(5, 6, &vs.record, &ps.record, &input, true);
    auto* d = shaders->buildShaderRecord(7, 8, &vsOther.record, &ps.record, &input, false);
    ASSERT_TRUE(a && b && c && d);
    EXPECT_EQ(a->vertexShader, b->vertexShader);
    EXPECT_EQ(a->pixelShader, b->pixelShader);
    EXPECT_EQ(a->declaration, b->declaration);
    EXPECT_NE(a->vertexShader, c->vertexShader);
    EXPECT_NE(a->declaration, c->declaration);
    EXPECT_NE(a->vertexShader, d->vertexShader);
    // The declaration key is the code key stepped from the seed: another
    // vertex code gives another declaration.
    EXPECT_NE(a->declaration, d->declaration);
    EXPECT_EQ(input.declaration, d->declaration);
    // vs, ps, decl; area: vs, ps, decl; vsOther, declOther.
    EXPECT_EQ(shaders->getCacheNum(), 8u);
    EXPECT_EQ(shaders->getShaderNum(), 4u);
    const sShader2::RecordEntry& e = shaders->getRecordEntry(2);
    EXPECT_EQ(e.kind, 5u | 0x80000000u);
    EXPECT_EQ(e.keyA, 5u);
    EXPECT_EQ(e.keyB, 6u);
    EXPECT_EQ(shaders->getVertexShader(nullptr, false), nullptr);
    EXPECT_EQ(shaders->getVertexDeclaration(&input, nullptr, false), nullptr);
}

TEST_F(ShaderDeviceTest, SamplersAndTextureSizesBindTheirObjects) {
    Code vs(false, 1);
    Code ps(true, 2,
            {constant("tex__samp+linear", D3DXRS_SAMPLER, 3), constant("tex2", D3DXRS_SAMPLER, 4),
             constant("__tex__size", D3DXRS_FLOAT4, 10), constant("__tex2__invsize", D3DXRS_FLOAT4, 11),
             constant("__tex__other", D3DXRS_FLOAT4, 12), constant("__size", D3DXRS_FLOAT4, 13)},
            {{10, 1}, {12, 0}});
    auto* r = shaders->buildShaderRecord(1, 2, &vs.record, &ps.record, nullptr, false);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->outputMask, 0x102u);
    EXPECT_EQ(r->vertexSummary, 0u);
    // Two samplers and three size words.
    EXPECT_EQ(r->pixelSummary, 5u | 2u << 8 | 3u << 28);
    ASSERT_EQ(r->objectNum, 4u);
    const std::vector<u32> objects(r->objects, r->objects + r->objectNum);
    EXPECT_EQ(objects, (std::vector<u32>{TEX, SAMP, TEX2, 0}));
    EXPECT_EQ(r->bindings[0], 3u | 0u << 12 | 1u << 22);
    EXPECT_EQ(r->bindings[1], 4u | 2u << 12 | 3u << 22);
    EXPECT_EQ(r->bindings[2], 0u << 1 | 7u << 8 | 10u << 16 | 1u << 24);
    EXPECT_EQ(r->bindings[3], 2u << 1 | 3u << 8 | 11u << 16 | 1u << 24);
    EXPECT_EQ(r->bindings[4], 0u << 1 | 7u << 8 | 13u << 16 | 1u << 24);
}

TEST_F(ShaderDeviceTest, ConstantsBindTheirBuffersAndMemberLocations) {
    const u32 color = shaders->findParameter("gColor");
    EXPECT_EQ(color, 1u | 0u << 8 | 2u << 10 | 4u << 12 | CB_SCENE << 22);
    EXPECT_EQ(shaders->findParameter("CBPack__packed5"), ((5u << 10 | CB_PACK << 18 | 0xC0) << 4) | 3u);
    EXPECT_EQ(shaders->findParameter("CBPack__packed2"), ((2u << 10 | CB_PACK << 18 | 0xC0) << 4) | 2u);
    EXPECT_EQ(shaders->findParameter("CBPack__packed7"), 0u);
    EXPECT_EQ(shaders->findParameter("CBScene__packed0"), 0u);
    EXPECT_EQ(shaders->findParameter("Nothing"), 0u);

    Code vs(false, 1,
            {constant("gColor", D3DXRS_FLOAT4, 20, 1), constant("gMissing", D3DXRS_FLOAT4, 21),
             constant("gFactor", D3DXRS_BOOL, 2, 1, 1), constant("CBPack__packed5", D3DXRS_INT4, 3, 1, 2)});
    Code ps(true, 2);
    auto* r = shaders->buildShaderRecord(1, 2, &vs.record, &ps.record, nullptr, false);
    ASSERT_NE(r, nullptr);
    // The owning buffers in table order; the unknown name stands on object 0.
    EXPECT_EQ(std::vector<u32>(r->objects, r->objects + r->objectNum), (std::vector<u32>{CB_SCENE, 0, CB_PACK}));
    EXPECT_EQ(r->vertexSummary, 4u | 2u << 12 | 1u << 19 | 1u << 23);
    EXPECT_EQ(r->bindings[0], 0u | 0u << 1 | 4u << 6 | 20u << 16 | 1u << 24);
    EXPECT_EQ(r->bindings[1], 0u | 1u << 1 | 0u << 6 | 21u << 16 | 1u << 24);
    // Register 5 of the packed buffer is word 20.
    EXPECT_EQ(r->bindings[2], 1u | 2u << 1 | 20u << 6 | 3u << 16 | 1u << 24);
    EXPECT_EQ(r->bindings[3], 1u | 0u << 1 | 9u << 6 | 2u << 16 | 1u << 24);
}

TEST_F(ShaderDeviceTest, DeclarationsTakeTheFixedSemanticsAcrossStreams) {
    const u32 layouts[4] = {id(IL_A), 0, id(IL_B), 0};
    IDirect3DVertexDeclaration9* d = shaders->createVertexDeclaration(layouts);
    ASSERT_NE(d, nullptr);
    const auto& e = d->elements();
    ASSERT_EQ(e.size(), 5u);
    const BYTE usages[5] = {D3DDECLUSAGE_POSITION, D3DDECLUSAGE_NORMAL, D3DDECLUSAGE_TANGENT, D3DDECLUSAGE_BINORMAL,
                            D3DDECLUSAGE_TEXCOORD};
    const WORD streams[5] = {0, 0, 0, 2, 2};
    for (u32 i = 0; i < 5; ++i) {
        EXPECT_EQ(e[i].Usage, usages[i]) << i;
        EXPECT_EQ(e[i].UsageIndex, 0) << i;
        EXPECT_EQ(e[i].Stream, streams[i]) << i;
    }
    EXPECT_EQ(e[1].Offset, 12);
    d->Release();
    // More than 16 elements, or an id that names no layout: no declaration.
    const u32 tooMany[4] = {id(IL_A), id(IL_BIG), 0, 0};
    EXPECT_EQ(shaders->createVertexDeclaration(tooMany), nullptr);
    const u32 notALayout[4] = {id(TEX), 0, 0, 0};
    EXPECT_EQ(shaders->createVertexDeclaration(notALayout), nullptr);
    Code vs(false, 9);
    sShader2::InputRecord input{{id(IL_A), id(IL_BIG), 0, 0}, 1, nullptr};
    EXPECT_EQ(shaders->getVertexDeclaration(&input, &vs.record, false), nullptr);
}

TEST_F(ShaderDeviceTest, BindingsThatDoNotFitAreRefused) {
    std::vector<d3d9::ShaderConstant> many;
    for (u32 i = 0; i < 300; ++i) many.push_back(constant("gColor", D3DXRS_FLOAT4, i % 200));
    Code vs(false, 1, many), ps(true, 2);
    EXPECT_EQ(shaders->buildShaderRecord(1, 2, &vs.record, &ps.record, nullptr, false), nullptr);
    std::vector<d3d9::ShaderConstant> samplers;
    for (u32 i = 0; i < 16; ++i) samplers.push_back(constant("tex", D3DXRS_SAMPLER, i));
    Code psMany(true, 3, samplers);
    EXPECT_EQ(shaders->buildShaderRecord(1, 2, &ps.record, &psMany.record, nullptr, false), nullptr);
    EXPECT_EQ(shaders->getShaderNum(), 0u);
    // Byte code that does not end inside its record is not read.
    Code cut(false, 4, {constant("gColor", D3DXRS_FLOAT4, 0)});
    cut.record.byteSize -= 4;
    EXPECT_EQ(shaders->getVertexShader(&cut.record, false), nullptr);
}

TEST_F(ShaderDeviceTest, RecordsAndDeviceObjectsAreReleasedByTheirOwnEvents) {
    Code vs(false, 1), ps(true, 2);
    ASSERT_NE(shaders->buildShaderRecord(1, 2, &vs.record, &ps.record, nullptr, false), nullptr);
    ASSERT_NE(shaders->buildShaderRecord(3, 4, &vs.record, &ps.record, nullptr, true), nullptr);
    EXPECT_EQ(shaders->getShaderNum(), 2u);
    EXPECT_EQ(shaders->getCacheNum(), 4u);
    // Each change of dynamic loading frees the records; device objects stay.
    shaders->setDynamicShaderLoading(true);
    EXPECT_EQ(shaders->getShaderNum(), 0u);
    EXPECT_EQ(shaders->getCacheNum(), 4u);
    ASSERT_NE(shaders->buildShaderRecord(1, 2, &vs.record, &ps.record, nullptr, false), nullptr);
    shaders->setDynamicShaderLoading(true);
    EXPECT_EQ(shaders->getShaderNum(), 1u);
    shaders->setDynamicShaderLoading(false);
    EXPECT_EQ(shaders->getShaderNum(), 0u);
    // "clear shader" releases the device objects (the fixture checks that
    // none is left alive).
    shaders->clearShader();
    EXPECT_EQ(shaders->getCacheNum(), 0u);

    // An entry with any of bits 16-30 set is cleared without a release.
    IDirect3DVertexShader9* shader = shaders->getVertexShader(&vs.record, true);
    ASSERT_NE(shader, nullptr);
    shader->AddRef();
    sShader2::DeviceEntry borrowed{shader, 1u | 0x10000u | sShader2::AREA_FLAG, 7};
    shaders->releaseDeviceEntry(&borrowed);
    EXPECT_EQ(borrowed.kind, sShader2::AREA_FLAG);
    EXPECT_EQ(borrowed.object, nullptr);
    EXPECT_EQ(shader->Release(), 1u);
}

}  // namespace

namespace {

TEST_F(ShaderDeviceTest, VertexFormatKeysFindTheirInputLayouts) {
    // The key's low 12 bits are ignored; the answer carries the layout's index.
    EXPECT_EQ(shaders->findVertexFormat((id(IL_B) & ~0xFFFu) | 0x123), id(IL_B));
    EXPECT_EQ(shaders->findVertexFormat(id(IL_A)), id(IL_A));
    EXPECT_EQ(shaders->findVertexFormat(id(TEX)), 0u);  // not an input layout
    EXPECT_EQ(shaders->findVertexFormat(0xFFFFF000u), 0u);
    EXPECT_EQ(shaders->findVertexFormat(0), 0u);
}

TEST_F(ShaderDeviceTest, DeviceObjectsAndShaderRecordsStopAtTheirCaps) {
    Code vs(false, 1), ps(true, 2);
    // Records share their two device objects; the cap counts records.
    for (u32 i = 0; i < sShader2::SHADER_RECORD_MAX; ++i)
        ASSERT_NE(shaders->buildShaderRecord(10 + i, 20 + i, &vs.record, &ps.record, nullptr, false), nullptr) << i;
    EXPECT_EQ(shaders->getShaderNum(), sShader2::SHADER_RECORD_MAX);
    EXPECT_EQ(shaders->buildShaderRecord(1, 2, &vs.record, &ps.record, nullptr, false), nullptr);
    EXPECT_EQ(shaders->getShaderNum(), sShader2::SHADER_RECORD_MAX);
    ASSERT_EQ(shaders->getCacheNum(), 2u);

    // Device objects: one per code key, up to the cap; past it a new key
    // gets none while the ones made stay shared.
    sShader2::CodeRecord code = vs.record;
    for (u32 i = 2; i < sShader2::DEVICE_OBJECT_MAX; ++i) {
        code.codeKey = 0x1000 + i;
        ASSERT_NE(shaders->getVertexShader(&code, false), nullptr) << i;
    }
    EXPECT_EQ(shaders->getCacheNum(), sShader2::DEVICE_OBJECT_MAX);
    code.codeKey = 0x1000 + sShader2::DEVICE_OBJECT_MAX;
    EXPECT_EQ(shaders->getVertexShader(&code, false), nullptr);
    EXPECT_EQ(shaders->getCacheNum(), sShader2::DEVICE_OBJECT_MAX);
    EXPECT_NE(shaders->getVertexShader(&vs.record, false), nullptr);
}

}  // namespace
