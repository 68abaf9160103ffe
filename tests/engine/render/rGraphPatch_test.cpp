#include "engine/render/rGraphPatch.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "engine/core/KzCrc.h"
#include "engine/core/KzStream.h"
#include "engine/render/nDrawState.h"
#include "engine/render/rTexture.h"
#include "engine/render/sShader2.h"
#include "tests/engine/render/ShaderTestSupport.h"
#include "tests/support/DrawSupport.h"
#include "tests/support/RenderFixture.h"
#include "tools/gen_shader/ShaderPackage.h"

namespace {

using namespace nGraphComponent;

std::vector<u8> saveGraph(rGraphPatch& patch) {
    KzMemoryStream out(256, KzMemoryStream::MODE_WRITE | KzMemoryStream::MODE_GROW, nullptr);
    if (!patch.save(&out)) return {};
    return std::vector<u8>(out.getBuffer(), out.getBuffer() + out.tell());
}

bool loadGraph(rGraphPatch& patch, std::vector<u8> bytes) {
    KzMemoryStream in(bytes.empty() ? nullptr : bytes.data(), static_cast<u32>(bytes.size()), KzMemoryStream::MODE_READ);
    return patch.load(&in);
}

u32 word(const std::vector<u8>& b, size_t at) {
    u32 v;
    std::memcpy(&v, b.data() + at, 4);
    return v;
}

template <class T>
T* add(Graph& g) {
    return static_cast<T*>(g.add(&T::DTI));
}

// Joins producer.output to consumer.input through a new edge.
Edge* join(Graph& g, Base* consumer, Pin& input, Base* producer, Pin& output) {
    Edge* e = add<Edge>(g);
    e->connect(consumer, &input, producer, &output);
    return e;
}

TEST(GraphComponents, PinsAreNamedAfterTheirFields) {
    Filter filter;
    Pin* pin = filter.getFirstPin();
    ASSERT_NE(pin, nullptr);
    EXPECT_STREQ(pin->mName.c_str(), "InputColor");
    EXPECT_EQ(pin->mId, crc32Text("mInputColor", 0xFFFFFFFF));
    EXPECT_EQ(pin->mDirection, Pin::INPUT);
    BaseMap map;
    EXPECT_STREQ(map.getFirstPin()->mpNext->mName.c_str(), "OutFunc");
}

TEST(GraphComponents, ArithmeticKeepsTheKindOfItsFirstInput) {
    struct Case {
        const char* what;
        KzDTI* op;
        Value a;
        Value b;
        Value expected;
    };
    const Case cases[] = {
        {"s32 div by f32", &Div::DTI, Value::ofS32(7), Value::ofF32(2.9f), Value::ofS32(3)},
        {"f32 sub u32", &Sub::DTI, Value::ofF32(1.5f), Value::ofU32(4), Value::ofF32(-2.5f)},
        {"u32 div is unsigned", &Div::DTI, Value::ofU32(0xFFFFFFFE), Value::ofU32(2), Value::ofU32(0x7FFFFFFF)},
        {"s32 div is signed", &Div::DTI, Value::ofS32(-8), Value::ofS32(2), Value::ofS32(-4)},
        {"integer div by zero", &Div::DTI, Value::ofS32(5), Value::ofS32(0), Value::ofS32(0)},
        {"lowest s32 by -1", &Div::DTI, Value::ofS32(INT32_MIN), Value::ofS32(-1), Value::ofS32(0)},
        {"u32 mul wraps", &Mul::DTI, Value::ofU32(0x80000000u), Value::ofU32(2), Value::ofU32(0)},
        {"f32 add", &Add::DTI, Value::ofF32(0.25f), Value::ofS32(-1), Value::ofF32(-0.75f)},
    };
    for (const Case& c : cases) {
        Graph g;
        auto* op = static_cast<Arithmetic*>(g.add(c.op));
        auto* a = add<Variable>(g);
        auto* b = add<Variable>(g);
        auto* out = add<Variable>(g);  // a consumer for the result
        a->mValue = c.a;
        b->mValue = c.b;
        join(g, op, op->mInputA, a, a->mOutput);
        join(g, op, op->mInputB, b, b->mOutput);
        Edge* result = join(g, out, out->mOutput, op, op->mOutput);
        result->update(0.0f);
        EXPECT_EQ(result->mValue.mKind, c.expected.mKind) << c.what;
        EXPECT_EQ(result->mValue.mBits, c.expected.mBits) << c.what;
        EXPECT_EQ(op->mValue.mBits, c.expected.mBits) << c.what;
    }
    // Unconnected inputs: 0 + 0, and a divisor of 1.
    Graph g;
    auto* div = add<Div>(g);
    div->update(0.0f);
    EXPECT_EQ(div->mValue.mKind, Value::KIND_F32);
    EXPECT_EQ(div->mValue.asF32(), 0.0f);
}

TEST(GraphComponents, ColorTakesChannelsFromItsInputs) {
    Graph g;
    auto* color = add<Color>(g);
    auto* alpha = add<Variable>(g);
    auto* sink = add<Variable>(g);
    color->mColor = 0xFF102030;
    alpha->mValue = Value::ofF32(128.6f);
    join(g, color, color->mInputA, alpha, alpha->mOutput);
    Edge* out = join(g, sink, sink->mOutput, color, color->mOutput);
    out->update(0.0f);
    EXPECT_EQ(out->mValue.mKind, Value::KIND_U32);
    EXPECT_EQ(out->mValue.mBits, 0x80102030u);
}

TEST(GraphComponents, OscillatorsWriteTheirBaseValueWhenStopped) {
    Graph g;
    auto* osc = add<Oscillator>(g);
    auto* sink = add<Variable>(g);
    Edge* out = join(g, sink, sink->mOutput, osc, osc->mOutput);
    osc->mOscillator.mBaseValue = 2.0f;
    out->update(15.0f);  // a quarter of the period: the sine's top
    EXPECT_NEAR(out->mValue.asF32(), 3.0f, 1e-3f);
    osc->mOscillator.mEnable = 0;
    out->update(1.0f);
    EXPECT_EQ(out->mValue.asF32(), 2.0f);
}

TEST(GraphComponents, TheRootIsTheFirstFilter) {
    Graph g;
    add<Variable>(g);
    auto* first = add<Filter>(g);
    auto* second = add<Filter>(g);
    EXPECT_EQ(g.getRoot(), first);
    delete first;
    EXPECT_EQ(g.getRoot(), second);
    EXPECT_EQ(g.getCount(), 2u);
    delete second;
    EXPECT_EQ(g.getRoot(), nullptr);
}

TEST(GraphComponents, LoopsAndSharedPullsAreBounded) {
    // A node that feeds itself, and a tower in which every level pulls the
    // one below twice (2^40 pulls without a bound). Both updates return.
    Graph g;
    auto* filter = add<Filter>(g);
    auto* self = add<Sub>(g);
    auto* five = add<Variable>(g);
    five->mValue = Value::ofS32(5);
    join(g, self, self->mInputB, five, five->mOutput);
    join(g, filter, filter->mInputColor, self, self->mOutput);
    // Connected last, the loop is the edge the output writes into.
    join(g, self, self->mInputA, self, self->mOutput);
    auto* ground = add<Variable>(g);
    ground->mValue = Value::ofS32(1);
    Base* lower = ground;
    Pin* lowerOut = &ground->mOutput;
    Add* top = nullptr;
    for (int level = 0; level < 40; ++level) {
        top = add<Add>(g);
        // Both edges pull the level below; it writes into A, connected last.
        join(g, top, top->mInputB, lower, *lowerOut);
        join(g, top, top->mInputA, lower, *lowerOut);
        lower = top;
        lowerOut = &top->mOutput;
    }
    auto* last = add<Filter>(g);
    join(g, last, last->mInputColor, top, top->mOutput);

    // The self-fed node runs once per graph update, taking as its own input
    // the value it wrote the time before.
    g.update(1.0f);
    EXPECT_EQ(self->mValue.mBits, static_cast<u32>(-5));
    g.update(1.0f);
    EXPECT_EQ(self->mValue.mBits, static_cast<u32>(-10));
    EXPECT_EQ(top->mValue.mKind, Value::KIND_U32);  // not reached: not below the root
    delete filter;  // the next filter becomes the root
    ASSERT_EQ(g.getRoot(), last);
    g.update(1.0f);
    // The ground's 1 came up through the A edges; the B edges never carry
    // anything, however far the pulls got.
    EXPECT_EQ(top->mValue.mKind, Value::KIND_S32);
    EXPECT_EQ(top->mValue.mBits, 1u);
}

// The root filter draws through the engine's own shader description; the
// context finds a program for every commit.
class GraphDrawTest : public ::testing::Test {
protected:
    GraphDrawTest() { root.write(mfx::buildShaderPackage()); }
    void SetUp() override {
        shaders = std::make_unique<sShader2>(nullptr, true);
        fixture.render->beginFrame();
        list.begin(&draw);
    }
    void TearDown() override { fixture.render->endFrame(); }

    // The four vertices of a recorded quad.
    const u8* verticesOf(const cDraw::DrawRecord* record) const {
        return fixture.render->getVertexPoolBase() + record->stream->offset[0] +
               record->first * nGraphComponent::Filter::VERTEX_STRIDE;
    }

    shadertest::ShaderRoot root;
    testsupport::RenderFixture fixture{64, 32, true};
    std::unique_ptr<sShader2> shaders;
    testsupport::ProgramDraw draw;
    testsupport::DrawList list{64};
};

TEST_F(GraphDrawTest, TheRootFilterDrawsAFullScreenQuadOfTheColourItsInputsMake) {
    Graph g;
    auto* filter = add<Filter>(g);
    auto* color = add<Color>(g);
    auto* osc = add<Oscillator>(g);
    color->mColor = 0xFF102030;
    osc->mOscillator.mBaseValue = 100.0f;
    join(g, filter, filter->mInputColor, color, color->mOutput);
    join(g, color, color->mInputA, osc, osc->mOutput);
    // The frame time reaches the oscillator through the pulls: a quarter of
    // its period puts the sine at its top.
    g.update(15.0f);
    g.draw(&draw);

    ASSERT_EQ(draw.getTagNum(), 1u);
    const u32* record = draw.getList()[0].record;
    ASSERT_EQ(cDraw::kindOf(record), cDraw::KIND_DRAW);
    const cDraw::DrawRecord* quad = testsupport::asDraw(record);
    EXPECT_EQ(quad->count, 4u);
    EXPECT_EQ(quad->stream->stride[0], Filter::VERTEX_STRIDE);
    const f32 corners[4][2] = {{-1.0f, 1.0f}, {-1.0f, -1.0f}, {1.0f, 1.0f}, {1.0f, -1.0f}};
    const u8* vertices = verticesOf(quad);
    for (u32 v = 0; v < 4; ++v) {
        f32 position[3];
        u32 colour;
        std::memcpy(position, vertices + v * Filter::VERTEX_STRIDE, 12);
        std::memcpy(&colour, vertices + v * Filter::VERTEX_STRIDE + 12, 4);
        EXPECT_EQ(position[0], corners[v][0]) << v;
        EXPECT_EQ(position[1], corners[v][1]) << v;
        EXPECT_EQ(position[2], 0.0f) << v;
        EXPECT_EQ(colour, 0x65102030u) << v;  // alpha 101
    }
    // The filter technique's full-screen states, untextured.
    EXPECT_EQ(draw.state().techniqueWord & 0xFFF, Filter::TECHNIQUE & 0xFFF);
    EXPECT_EQ(draw.state().inputLayouts[0], Filter::LAYOUT);
    EXPECT_EQ(quad->renderState->state.blend, shaders->getObject(368).object);
    EXPECT_EQ(quad->renderState->state.depthStencil, shaders->getObject(414).object);
    EXPECT_EQ(quad->renderState->state.rasterizer, shaders->getObject(423).object);
    EXPECT_EQ(draw.getConstant(Filter::SOURCE_SLOT).extra, Filter::SOURCE_SLOT & 0xFFF);
    EXPECT_EQ(draw.getConstant(Filter::BASEMAP_TEXTURE).object, nullptr);

    // Disabled, the filter draws nothing.
    filter->mEnable = false;
    g.draw(&draw);
    EXPECT_EQ(draw.getTagNum(), 1u);
}

TEST_F(GraphDrawTest, ABaseMapBehindTheFunctionBindsItsTextureAndTheTexturedSource) {
    Graph g;
    auto* filter = add<Filter>(g);
    auto* map = add<BaseMap>(g);
    auto* texture = new nDraw::Texture(4, 4, 1, 39, nDraw::Buffer::USAGE_STATIC);
    auto* resource = new rTexture;
    resource->setTexture(texture);
    map->mpBaseMap = resource;  // the map takes the reference
    filter->mColor = 0x80FFFFFF;
    join(g, filter, filter->mFunction, map, map->mOutFunc);
    g.update(1.0f);
    g.draw(&draw);

    ASSERT_EQ(draw.getTagNum(), 1u);
    const cDraw::ConstantEntry& bound = draw.getConstant(Filter::BASEMAP_TEXTURE);
    EXPECT_EQ(bound.object, texture);
    EXPECT_EQ(bound.extra, (Filter::BASEMAP_TEXTURE & ~0xFFFu) | texture->getCRC());
    const cDraw::ConstantEntry& source = draw.getConstant(Filter::SOURCE_SLOT);
    EXPECT_EQ(source.object, shaders->getObject(Filter::SOURCE_BASEMAP).object);
    EXPECT_NE(source.object, nullptr);
    EXPECT_EQ(source.extra, sShader2::choiceWord(Filter::SOURCE_SLOT, Filter::SOURCE_BASEMAP));
    u32 colour;
    std::memcpy(&colour, verticesOf(testsupport::asDraw(draw.getList()[0].record)) + 12, 4);
    EXPECT_EQ(colour, 0x80FFFFFFu);  // mColor without an input

    // A map without a texture leaves the filter untextured.
    resource->release();
    map->mpBaseMap = nullptr;
    g.draw(&draw);
    EXPECT_EQ(draw.getConstant(Filter::BASEMAP_TEXTURE).object, nullptr);
    EXPECT_EQ(draw.getConstant(Filter::SOURCE_SLOT).extra, Filter::SOURCE_SLOT & 0xFFF);
}

TEST(GraphPatch, SavesIdsAndEdgeRecordsAndLoadsThemBack) {
    rGraphPatch patch;
    Graph& g = patch.getGraph();
    EXPECT_TRUE(saveGraph(patch).empty());  // an empty graph is not saved
    auto* filter = add<Filter>(g);
    auto* variable = add<Variable>(g);
    variable->mValue = Value::ofF32(0.5f);
    filter->mColor = 0x11223344;
    join(g, filter, filter->mInputColor, variable, variable->mOutput);
    add<Color>(g);
    add<Edge>(g);  // not joined: a zero record

    const std::vector<u8> bytes = saveGraph(patch);
    ASSERT_GE(bytes.size(), 16u);
    EXPECT_EQ(word(bytes, 0), rGraphPatch::MAGIC);
    EXPECT_EQ(word(bytes, 4), rGraphPatch::VERSION);
    EXPECT_EQ(word(bytes, 8), 5u);
    EXPECT_EQ(word(bytes, 12), 2u);
    EXPECT_EQ(filter->mObjectListID, 1u);
    EXPECT_EQ(variable->mObjectListID, 2u);
    const size_t records = bytes.size() - 32;
    EXPECT_EQ(word(bytes, records), 1u);
    EXPECT_EQ(word(bytes, records + 4), crc32Text("mInputColor", 0xFFFFFFFF));
    EXPECT_EQ(word(bytes, records + 8), 2u);
    EXPECT_EQ(word(bytes, records + 12), crc32Text("mOutput", 0xFFFFFFFF));
    for (size_t i = 16; i < 32; i += 4) EXPECT_EQ(word(bytes, records + i), 0u);
    EXPECT_EQ(word(bytes, 16), Filter::DTI.getID());

    rGraphPatch back;
    ASSERT_TRUE(loadGraph(back, bytes));
    Graph& h = back.getGraph();
    ASSERT_EQ(h.getCount(), 5u);
    auto* f = static_cast<Filter*>(h.getFirst());
    auto* v = static_cast<Variable*>(f->getNext());
    EXPECT_EQ(f->mColor, 0x11223344u);
    EXPECT_EQ(v->mValue.asF32(), 0.5f);
    ASSERT_NE(f->mInputColor.mpEdge, nullptr);
    EXPECT_EQ(f->mInputColor.mpEdge->mpProducer, v);
    EXPECT_EQ(v->mOutput.mpEdge, f->mInputColor.mpEdge);
    auto* loose = static_cast<Edge*>(h.getLast());
    EXPECT_EQ(loose->mpProducer, nullptr);
}

TEST(GraphPatch, WrongFilesLoadNothing) {
    rGraphPatch patch;
    add<Filter>(patch.getGraph());
    add<Variable>(patch.getGraph());
    const std::vector<u8> good = saveGraph(patch);

    std::vector<u8> version = good;
    version[4] ^= 1;
    rGraphPatch target;
    add<Variable>(target.getGraph());
    EXPECT_FALSE(loadGraph(target, version));
    EXPECT_EQ(target.getGraph().getCount(), 0u);  // cleared

    EXPECT_FALSE(loadGraph(target, {}));
    struct Case {
        const char* what;
        size_t at;
        u32 value;
    };
    const Case cases[] = {
        {"more components than the file holds", 8, 0x40000000},
        {"more edges than the file holds", 12, 2},
        {"unknown class", 16, 0x7FFFFFF1},
        {"a class that is no component", 16, rGraphPatch::DTI.getID()},
    };
    for (const Case& c : cases) {
        std::vector<u8> bad = good;
        std::memcpy(bad.data() + c.at, &c.value, 4);
        EXPECT_FALSE(loadGraph(target, bad)) << c.what;
    }
    std::vector<u8> cut(good.begin(), good.end() - 1);
    EXPECT_FALSE(loadGraph(target, cut)) << "cut short";
    EXPECT_TRUE(loadGraph(target, good));
}

}  // namespace
