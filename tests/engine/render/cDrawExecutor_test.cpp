#include "engine/render/cDrawExecutor.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <memory>
#include <vector>

#include "engine/render/nDrawBuffers.h"
#include "engine/render/nDrawQuery.h"
#include "engine/render/nDrawTexture.h"
#include "tests/support/DrawSupport.h"
#include "tests/support/RenderFixture.h"

namespace {

using d3d9::Call;

// A position-only declaration: the device accepts draws only with one.
IDirect3DVertexDeclaration9* positionDeclaration(IDirect3DDevice9* device) {
    const D3DVERTEXELEMENT9 elements[] = {
        {0, 0, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0}, D3DDECL_END()};
    IDirect3DVertexDeclaration9* declaration = nullptr;
    EXPECT_EQ(device->CreateVertexDeclaration(elements, &declaration), D3D_OK);
    return declaration;
}

class ExecutorTest : public ::testing::Test {
protected:
    ExecutorTest() {
        declaration = positionDeclaration(fixture.device);
        program.declaration = declaration;
    }
    ~ExecutorTest() override { declaration->Release(); }

    // Executes the list and returns the calls of the kinds asked for.
    std::vector<d3d9::LoggedCall> execute(const cDraw::SortEntry* list, u32 count, bool merge,
                                          std::initializer_list<Call> kinds) {
        fixture.device->clearLog();
        cDrawExecutor executor(fixture.device);
        executor.execute(list, count, merge, false);
        std::vector<d3d9::LoggedCall> out;
        const std::vector<d3d9::Frame> frames = fixture.device->frames();
        for (const d3d9::LoggedCall& call : frames.back().calls) {
            for (Call k : kinds)
                if (call.call == k) out.push_back(call);
        }
        return out;
    }

    testsupport::RenderFixture fixture{64, 32, true};
    IDirect3DVertexDeclaration9* declaration = nullptr;
    sShader2::ShaderRecord program{};
};

TEST_F(ExecutorTest, IndexedStripsLinkedByDegenerateIndicesBecomeOneDrawWhenMerging) {
    std::vector<u16> indices(64);
    for (u32 i = 0; i < 64; ++i) indices[i] = static_cast<u16>(i % 16);
    nDraw::VertexBuffer vertices(16 * 12, nDraw::Buffer::USAGE_STATIC);
    nDraw::IndexBuffer indexBuffer(64 * 2, nDraw::Buffer::USAGE_STATIC, indices.data());
    cDraw::TargetRecord target{};
    target.target.targetWord = 1;
    target.target.width = 64;
    target.target.height = 32;
    const s32 whole[4] = {0, 0, 64, 32};
    std::memcpy(target.target.viewport, whole, 16);
    std::memcpy(target.target.scissor, whole, 16);
    cDraw::RenderStateRecord state{};
    cDraw::StreamRecord stream{};
    stream.vertexBuffer[0] = &vertices;
    stream.stride[0] = 12;
    stream.indexBuffer = &indexBuffer;
    cDraw::ShaderSnapshot snapshot{cDraw::PRIMITIVE_TRIANGLE_STRIP << 21, 0, &program, 0, {nullptr}};
    auto record = [&](u32 first, u32 count, s32 base) {
        cDraw::DrawRecord r{};
        r.header = cDraw::KIND_DRAW_INDEXED << 16;
        r.target = &target;
        r.renderState = &state;
        r.snapshot = &snapshot;
        r.stream = &stream;
        r.first = first;
        r.count = count;
        r.baseVertex = base;
        return r;
    };

    struct Case {
        const char* name;
        cDraw::DrawRecord a, b;
        u32 merged;  // draws with merging on; always two with it off
        u32 primitives;  // of the merged draw
    };
    const Case cases[] = {
        {"even count, +2", record(0, 4, 0), record(6, 4, 0), 1, 8},
        {"odd count, +3", record(0, 5, 0), record(8, 3, 0), 1, 9},
        {"odd count, +2", record(0, 5, 0), record(7, 3, 0), 2, 3},
        {"other base vertex", record(0, 4, 0), record(6, 4, 1), 2, 2},
    };
    for (const Case& c : cases) {
        const cDraw::SortEntry list[2] = {{0, &c.a.header}, {0, &c.b.header}};
        const auto on = execute(list, 2, true, {Call::DrawIndexedPrimitive});
        ASSERT_EQ(on.size(), c.merged) << c.name;
        EXPECT_EQ(on[0].result, D3D_OK) << c.name;
        EXPECT_EQ(on[0].arg[0], static_cast<u32>(D3DPT_TRIANGLESTRIP));
        EXPECT_EQ(on[0].arg[3], 16u - static_cast<u32>(c.a.baseVertex));  // vertices the stream holds
        EXPECT_EQ(on[0].arg[4], 0u);
        EXPECT_EQ(on[0].arg[5], c.primitives) << c.name;
        EXPECT_EQ(execute(list, 2, false, {Call::DrawIndexedPrimitive}).size(), 2u) << c.name;
    }

    // A strip of two indices draws nothing: the device would refuse it.
    const cDraw::DrawRecord empty = record(0, 2, 0);
    const cDraw::DrawRecord one = record(20, 3, 0);
    const cDraw::SortEntry list[2] = {{0, &empty.header}, {0, &one.header}};
    for (bool merge : {true, false}) {
        const auto calls = execute(list, 2, merge, {Call::DrawIndexedPrimitive});
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].arg[4], 20u);
    }

    // Records inside branches are walked in place, and repeated records set
    // nothing again.
    cDraw::SortEntry inner[2] = {{0, &cases[0].a.header}, {0, &one.header}};
    cDraw::BranchRecord branch{cDraw::KIND_BRANCH << 16, "group", inner, 2};
    const cDraw::SortEntry top[2] = {{0, &branch.header}, {0, &cases[0].b.header}};
    const auto calls = execute(top, 2, false, {Call::DrawIndexedPrimitive, Call::SetStreamSource, Call::SetIndices,
                                                Call::SetVertexDeclaration});
    std::vector<Call> kinds;
    for (const auto& call : calls) kinds.push_back(call.call);
    // The streams and declaration once, three draws; then unbindAll's
    // indices and four streams.
    const std::vector<Call> expected = {Call::SetIndices,           Call::SetStreamSource,      Call::SetVertexDeclaration,
                                        Call::DrawIndexedPrimitive, Call::DrawIndexedPrimitive, Call::DrawIndexedPrimitive,
                                        Call::SetIndices,           Call::SetStreamSource,      Call::SetStreamSource,
                                        Call::SetStreamSource,      Call::SetStreamSource};
    EXPECT_EQ(kinds, expected);
}

TEST_F(ExecutorTest, AppliersSetOnlyWhatChangedAndInstancedDrawsStepTheirStreams) {
    nDraw::VertexBuffer vertices(16 * 12, nDraw::Buffer::USAGE_STATIC);
    std::vector<u16> indices(16);
    for (u32 i = 0; i < 16; ++i) indices[i] = static_cast<u16>(i);
    nDraw::IndexBuffer indexBuffer(16 * 2, nDraw::Buffer::USAGE_STATIC, indices.data());
    cDraw::TargetRecord target{};
    target.target.targetWord = 1;
    target.target.width = 64;
    target.target.height = 32;
    cDraw::StreamRecord stream{};
    stream.vertexBuffer[0] = stream.vertexBuffer[1] = &vertices;
    stream.stride[0] = stream.stride[1] = 12;
    stream.offset[1] = 24;
    stream.instanceData[1] = 1;
    stream.indexBuffer = &indexBuffer;

    // Two render states: another colour write mask, and mirrored culling.
    const nDraw::BlendState writeAll(nDraw::BlendState::Desc{0, 0, {0xF, 0xF, 0xF, 0xF}, 0});
    const nDraw::BlendState writeRgb(nDraw::BlendState::Desc{0, 0, {0x7, 0xF, 0xF, 0xF}, 0});
    const nDraw::RasterizerState clockwise(nDraw::RasterizerState::Desc{1u << 3, 0, 0, 0.0f});
    const cDraw::RenderStateRecord first{{0x00112233u, 5, &writeAll, nullptr, &clockwise}};
    const cDraw::RenderStateRecord second{{0x00112233u, 5 | cDraw::STENCIL_MIRROR, &writeRgb, nullptr, &clockwise}};

    // One float constant: register 10 from word 4 of the block at position 0.
    const u32 bindings[1] = {0u << 1 | 4u << 6 | 10u << 16 | 1u << 24};
    program.bindings = bindings;
    program.vertexSummary = 1 | 1u << 12;
    const f32 blockA[8] = {0, 0, 0, 0, 1.0f, 2.0f, 3.0f, 4.0f};
    const f32 blockB[8] = {0, 0, 0, 0, 5.0f, 6.0f, 7.0f, 8.0f};
    const u32 kind = cDraw::PRIMITIVE_TRIANGLE_LIST << 21;
    const cDraw::ShaderSnapshot a{kind, 0, &program, 1, {blockA}};
    const cDraw::ShaderSnapshot sameValues{kind, 1, &program, 1, {blockA}};
    const cDraw::ShaderSnapshot b{kind, 0, &program, 1, {blockB}};

    auto record = [&](u32 recordKind, const cDraw::RenderStateRecord* state, const cDraw::ShaderSnapshot* snapshot) {
        cDraw::DrawRecord r{};
        r.header = recordKind << 16;
        r.target = &target;
        r.renderState = state;
        r.snapshot = snapshot;
        r.stream = &stream;
        r.count = 3;
        r.instanceCount = 3;
        r.firstInstance = 1;
        return r;
    };
    const cDraw::DrawRecord draws[4] = {record(cDraw::KIND_DRAW, &first, &a),
                                        record(cDraw::KIND_DRAW, &second, &sameValues),
                                        record(cDraw::KIND_DRAW, &second, &b),
                                        record(cDraw::KIND_DRAW_INDEXED_INSTANCED, &second, &b)};
    cDraw::SortEntry list[4];
    for (u32 i = 0; i < 4; ++i) list[i] = {0, &draws[i].header};
    const auto calls = execute(list, 4, true,
                               {Call::SetRenderState, Call::SetVertexShaderConstantF, Call::DrawPrimitive,
                                Call::DrawIndexedPrimitive, Call::SetStreamSourceFreq, Call::SetStreamSource});

    // Split the calls at the draws.
    std::vector<std::vector<d3d9::LoggedCall>> steps(1);
    for (const auto& call : calls) {
        if (call.call == Call::DrawPrimitive || call.call == Call::DrawIndexedPrimitive) {
            EXPECT_EQ(call.result, D3D_OK);
            steps.emplace_back();
        } else {
            steps.back().push_back(call);
        }
    }
    ASSERT_EQ(steps.size(), 5u);
    auto count = [](const std::vector<d3d9::LoggedCall>& step, Call which, u32 arg0 = ~0u) {
        u32 n = 0;
        for (const auto& call : step) n += call.call == which && (arg0 == ~0u || call.arg[0] == arg0);
        return n;
    };
    // First draw: the walk's five starting states, every blend state, the
    // blend factor with red and blue swapped, the stencil reference, every
    // rasterizer state; the constant.
    EXPECT_EQ(count(steps[0], Call::SetRenderState), 5u + 11u + 1u + 1u + 8u);
    for (const auto& call : steps[0])
        if (call.call == Call::SetRenderState && call.arg[0] == D3DRS_BLENDFACTOR) {
            EXPECT_EQ(call.arg[1], 0x00332211u);
        }
    ASSERT_EQ(count(steps[0], Call::SetVertexShaderConstantF), 1u);
    // Second draw: the write mask and the mirrored cull mode only; the
    // constant block is the same one, so no constant either.
    std::vector<std::pair<u32, u32>> states;
    for (const auto& call : steps[1])
        if (call.call == Call::SetRenderState) states.emplace_back(call.arg[0], call.arg[1]);
    EXPECT_EQ(states, (std::vector<std::pair<u32, u32>>{{D3DRS_COLORWRITEENABLE, 7}, {D3DRS_CULLMODE, D3DCULL_CCW}}));
    EXPECT_EQ(count(steps[1], Call::SetVertexShaderConstantF), 0u);
    // Third: a new block, the constant again.
    ASSERT_EQ(count(steps[2], Call::SetVertexShaderConstantF), 1u);
    EXPECT_EQ(count(steps[2], Call::SetRenderState), 0u);
    // Instanced: stream 0 repeats the indexed data three times, stream 1
    // steps once per instance from the first instance on.
    EXPECT_EQ(count(steps[3], Call::SetStreamSourceFreq, 0), 1u);
    for (const auto& call : steps[3]) {
        if (call.call == Call::SetStreamSourceFreq) {
            EXPECT_EQ(call.arg[1], call.arg[0] == 0 ? (D3DSTREAMSOURCE_INDEXEDDATA | 3) : (D3DSTREAMSOURCE_INSTANCEDATA | 1));
        }
        if (call.call == Call::SetStreamSource) {
            EXPECT_EQ(call.arg[1], 24u + 12u);
        }
    }
    // After it both streams step per vertex again, stream 1 back at its offset.
    EXPECT_EQ(count(steps[4], Call::SetStreamSourceFreq, 0) + count(steps[4], Call::SetStreamSourceFreq, 1), 2u);
    for (const auto& call : steps[4])
        if (call.call == Call::SetStreamSourceFreq) {
            EXPECT_EQ(call.arg[1], 1u);
        }
    EXPECT_EQ(calls.back().call, Call::SetStreamSource);  // unbindAll
}

// Clears and copies recorded through a draw context, then executed.
class RecordedExecutorTest : public ExecutorTest {
protected:
    RecordedExecutorTest() {
        draw->program.declaration = declaration;
        fixture.render->beginFrame();
        list.begin(draw.get());
    }
    ~RecordedExecutorTest() override { fixture.render->endFrame(); }

    std::vector<Call> run(std::initializer_list<Call> kinds, std::vector<d3d9::LoggedCall>* calls = nullptr) {
        const u32 count = draw->sortCommands();
        const auto out = execute(draw->getList(), count, true, kinds);
        std::vector<Call> names;
        for (const auto& call : out) {
            EXPECT_EQ(call.result, D3D_OK) << d3d9::callName(call.call);
            names.push_back(call.call);
        }
        if (calls) *calls = out;
        return names;
    }

    std::unique_ptr<testsupport::ProgramDraw> draw = std::make_unique<testsupport::ProgramDraw>();
    testsupport::DrawList list{256};
    nDraw::Texture color{64, 32, 1, 39, nDraw::Buffer::USAGE_RENDER_TARGET};
    nDraw::Texture color2{64, 32, 1, 39, nDraw::Buffer::USAGE_RENDER_TARGET};
    nDraw::Texture depth{64, 32, 1, 15, nDraw::Buffer::USAGE_DEPTH_STENCIL};
    const s32 whole[4] = {0, 0, 64, 32};
};

TEST_F(RecordedExecutorTest, ClearsUseTheDeviceOnlyWhenItCanClearExactly) {
    struct Case {
        const char* name;
        u32 views;
        u32 flags;
        f32 color[4];
        bool device;
        DWORD clearFlags;
        D3DCOLOR value;
    };
    const Case cases[] = {
        {"not exact in 8 bits", 1, cDraw::CLEAR_COLOR0, {0.5f, 0.5f, 0.5f, 1.0f}, false, 0, 0},
        {"exact, every view", 1, cDraw::CLEAR_COLOR0, {1.0f, 0.0f, 0.0f, 1.0f}, true, D3DCLEAR_TARGET, 0xFFFF0000u},
        {"exact, one of two views", 2, cDraw::CLEAR_COLOR0, {1.0f, 0.0f, 0.0f, 1.0f}, false, 0, 0},
        {"exact, both views", 2, 0x3, {0.0f, 1.0f, 0.0f, 0.0f}, true, D3DCLEAR_TARGET, 0x0000FF00u},
        {"depth and stencil", 1, cDraw::CLEAR_DEPTH | cDraw::CLEAR_STENCIL, {0.5f, 0.5f, 0.5f, 1.0f}, true,
         D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, 0xFF7F7F7Fu},
    };
    for (const Case& c : cases) {
        list.begin(draw.get());
        nDraw::RenderTargetView* views[2] = {color.getColorView(0), color2.getColorView(0)};
        draw->setRenderTargets(c.views, views, depth.getDepthView(0), 0);
        draw->setViewport(whole);
        draw->clear(c.flags, c.color, 0.25f, 3);
        std::vector<d3d9::LoggedCall> calls;
        const auto kinds = run({Call::Clear, Call::DrawPrimitive}, &calls);
        ASSERT_EQ(kinds.size(), 1u) << c.name;
        EXPECT_EQ(kinds[0], c.device ? Call::Clear : Call::DrawPrimitive) << c.name;
        if (c.device) {
            EXPECT_EQ(calls[0].arg[1], c.clearFlags) << c.name;
            EXPECT_EQ(calls[0].arg[2], c.value) << c.name;
            EXPECT_EQ(calls[0].arg[4], 3u);
        } else {
            EXPECT_EQ(calls[0].arg[0], static_cast<u32>(D3DPT_TRIANGLESTRIP));
            EXPECT_EQ(calls[0].arg[2], 2u);
        }
    }
}

TEST_F(RecordedExecutorTest, TheScreenFillClearsEveryBoundTargetWithTheScaledColour) {
    nDraw::RenderTargetView* views[2] = {color.getColorView(0), color2.getColorView(0)};
    draw->setRenderTargets(2, views, nullptr, 0);
    draw->setViewport(whole);
    const f32 green[4] = {0.0f, 2.0f, 0.0f, 0.0f};
    EXPECT_FALSE(draw->drawScreenTexture(3, green, 0.5f, 0));  // not a built-in mode
    EXPECT_TRUE(draw->drawScreenTexture(15, green, 0.5f, 0));
    std::vector<d3d9::LoggedCall> calls;
    const auto kinds = run({Call::Clear, Call::DrawPrimitive}, &calls);
    ASSERT_EQ(kinds.size(), 1u);
    EXPECT_EQ(kinds[0], Call::Clear);
    EXPECT_EQ(calls[0].arg[1], static_cast<u32>(D3DCLEAR_TARGET));
    EXPECT_EQ(calls[0].arg[2], 0x0000FF00u);
}

TEST_F(RecordedExecutorTest, CopiesBecomeStretchRectsAndDepthCopiesLeaveTheScene) {
    nDraw::Texture source{64, 32, 1, 39, nDraw::Buffer::USAGE_RENDER_TARGET};
    nDraw::Texture depthSource{64, 32, 1, 15, nDraw::Buffer::USAGE_DEPTH_STENCIL};
    draw->setRenderTarget(color.getColorView(0), depth.getDepthView(0), 0);
    draw->setViewport(whole);
    const s32 rect[4] = {2, 3, 10, 7};
    const s32 at[2] = {5, 6};
    for (u32 i = 0; i < 3; ++i) draw->copyTexture(rect, at, &source, 0, 0);
    std::vector<d3d9::LoggedCall> calls;
    EXPECT_EQ(run({Call::StretchRect, Call::DrawPrimitive}, &calls), std::vector<Call>{Call::StretchRect});
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ((std::array<u32, 8>{calls[0].arg[0], calls[0].arg[1], calls[0].arg[2], calls[0].arg[3], calls[0].arg[4],
                                  calls[0].arg[5], calls[0].arg[6], calls[0].arg[7]}),
              (std::array<u32, 8>{2, 3, 10, 7, 5, 6, 13, 10}));

    list.begin(draw.get());
    draw->setRenderTarget(color.getColorView(0), depth.getDepthView(0), 0);
    draw->copyWholeTexture(&depthSource, 4, 0);
    const std::vector<Call> expected = {Call::BeginScene, Call::EndScene, Call::StretchRect, Call::BeginScene,
                                        Call::EndScene};
    EXPECT_EQ(run({Call::BeginScene, Call::EndScene, Call::StretchRect}), expected);
}

TEST_F(RecordedExecutorTest, QueryMarksIssueTheirQueryAroundTheDrawsBetweenThem) {
    nDraw::OcclusionQuery query;
    ASSERT_TRUE(query.hasQueries());
    d3d9::headless::setOcclusionResult(fixture.device, 12);
    draw->setRenderTarget(color.getColorView(0), depth.getDepthView(0), 0);
    draw->setViewport(whole);
    ASSERT_TRUE(draw->beginQuery(&query));
    const f32 grey[4] = {0.5f, 0.5f, 0.5f, 1.0f};
    draw->clear(0x1, grey, 1.0f, 0);  // drawn as a quad
    ASSERT_TRUE(draw->endQuery(&query));
    // A mark without a query object issues nothing.
    auto* empty = static_cast<cDraw::QueryRecord*>(draw->allocCommand(sizeof(cDraw::QueryRecord)));
    ASSERT_NE(empty, nullptr);
    empty->header = draw->makeHeader(cDraw::KIND_QUERY);
    empty->end = 0;
    empty->query = nullptr;
    ASSERT_TRUE(draw->appendEntry(&empty->header));

    std::vector<d3d9::LoggedCall> calls;
    const auto names = run({Call::IssueQuery, Call::DrawPrimitive}, &calls);
    ASSERT_EQ(names, (std::vector<Call>{Call::IssueQuery, Call::DrawPrimitive, Call::IssueQuery}));
    EXPECT_EQ(calls[0].arg[0], D3DISSUE_BEGIN);
    EXPECT_EQ(calls[2].arg[0], D3DISSUE_END);
    EXPECT_EQ(query.getResult(), 12u);
}

TEST(ExecutorHelpers, PrimitiveCountsAndColourSwap) {
    struct Case {
        u32 kind, count, primitives;
        D3DPRIMITIVETYPE type;
    };
    for (const Case& c : {Case{1, 7, 3, D3DPT_LINELIST}, Case{2, 7, 6, D3DPT_LINESTRIP}, Case{3, 7, 2, D3DPT_TRIANGLELIST},
                          Case{4, 7, 5, D3DPT_TRIANGLESTRIP}, Case{4, 2, 0, D3DPT_TRIANGLESTRIP},
                          Case{9, 7, 7, D3DPT_POINTLIST}}) {
        EXPECT_EQ(cDrawExecutor::primitiveCount(c.kind, c.count), c.primitives) << c.kind;
        EXPECT_EQ(cDrawExecutor::primitiveType(c.kind), c.type) << c.kind;
    }
    EXPECT_EQ(cDrawExecutor::swapRedBlue(0x11223344u), 0x11443322u);
}

}  // namespace
