#include "engine/render/rShader2.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "engine/core/KzStream.h"
#include "tools/gen_shader/MfxBuilder.h"

namespace {

using mfx::Builder;
using mfx::ParamRecord;

bool loads(rShader2& r, const std::vector<mfx::u8>& bytes) {
    return r.loadImage(bytes.data(), static_cast<u32>(bytes.size()));
}

void patch(std::vector<mfx::u8>& bytes, size_t at, u32 value) { std::memcpy(bytes.data() + at, &value, 4); }

u32 entryOf(const std::vector<mfx::u8>& bytes, u32 index) {
    u32 v;
    std::memcpy(&v, bytes.data() + 20 + 4 * index, 4);
    return v;
}

TEST(rShader2, TinyDescriptionsLoadAndKeepTheirHeaderWords) {
    for (u32 count : {0u, 1u}) {
        Builder b(count, 0x1234);
        auto bytes = b.finish();
        rShader2 r;
        ASSERT_TRUE(loads(r, bytes)) << count << ": " << r.getError();
        EXPECT_EQ(r.getObjectNum(), count);
        EXPECT_EQ(r.getVersionWord(), 0x1234u);
        EXPECT_EQ(r.getObject(0), nullptr);
        // The image is kept as read.
        EXPECT_EQ(std::memcmp(r.getImage(), bytes.data(), bytes.size()), 0);
    }
}

TEST(rShader2, LoadsFromAStreamAndUnloads) {
    Builder b(2, 7);
    b.object(1, "Light", rShader2::KIND_OPTION, {});
    auto bytes = b.finish();
    KzMemoryStream stream(bytes.data(), static_cast<u32>(bytes.size()), KzMemoryStream::MODE_READ);
    rShader2 r;
    EXPECT_STREQ(r.getExtension(), "mfx");
    ASSERT_TRUE(r.load(&stream));
    ASSERT_NE(r.getObject(1), nullptr);
    EXPECT_STREQ(r.getObject(1)->name, "Light");
    r.unload();
    EXPECT_EQ(r.getObjectNum(), 0u);
    EXPECT_EQ(r.getObject(1), nullptr);
}

// Every kind's fields as the shader system reads them.
TEST(rShader2, ObjectsOfEachKindGiveTheirFields) {
    Builder b(8, 0);
    // Constant buffer: 4 words of defaults, one packed member.
    const u32 defaults = b.words({1, 2, 3, 4});
    ParamRecord member{b.string("gColor"), (4u << 22) | 0x8000, 3 | (1u << 20), 0, 0x400, 0, 0};
    const u32 members = b.params({member});
    b.object(1, "CBColor", rShader2::KIND_CONSTANT_BUFFER, Builder::bytes({4 | (1u << 16), 0, members, defaults}), 99);
    // Function with children 1 and 3, and an expression of an add of two leaves.
    const u16 kids[2] = {1, 3};
    const u32 children = b.block(kids, sizeof(kids));
    const u32 leafA = b.words({0});
    const u32 leafB = b.words({3});
    const u32 add = b.words({5, leafA, leafB});
    std::vector<u32> fn = {2u << 20, 0, 0, 0, children, add, 0, 0};
    fn.resize(8 + 7, 0);
    b.object(2, "FMain", rShader2::KIND_FUNCTION, Builder::bytes(fn));
    // Blend state description.
    b.object(3, "BSAdd", rShader2::KIND_BLEND, Builder::bytes({0x2, 0x3, 0xF, 0}));
    // Technique of two passes with stage functions.
    std::vector<u32> tech = {2 | (1u << 16), 0, 0, 0, 0, 0, 0, 0};
    for (u32 p = 0; p < 2; ++p) {
        std::vector<u32> pass(10, 0);
        pass[1] = b.string(p ? "P1" : "P0");
        pass[3] = 0x2002 + p;
        pass[4] = 0x3003;
        tech.insert(tech.end(), pass.begin(), pass.end());
    }
    b.object(4, "TScreen", rShader2::KIND_TECHNIQUE, Builder::bytes(tech));
    // Input layout of two elements.
    b.object(5, "ILScreen", rShader2::KIND_INPUT_LAYOUT,
             Builder::bytes({2, 0, b.string("POSITION"), 0x1111, b.string("TEXCOORD"), 0x2222}));
    auto bytes = b.finish();

    rShader2 r;
    ASSERT_TRUE(loads(r, bytes)) << r.getError();
    const rShader2::Object* cb = r.getObject(1);
    ASSERT_NE(cb, nullptr);
    EXPECT_EQ(cb->stamp, 99u);
    ASSERT_EQ(cb->dataWords, 4u);
    u32 third;
    std::memcpy(&third, cb->data + 8, 4);
    EXPECT_EQ(third, 3u);
    ASSERT_EQ(cb->members.size(), 1u);
    EXPECT_STREQ(cb->members[0].name, "gColor");
    EXPECT_TRUE(cb->members[0].isPacked());
    EXPECT_EQ(cb->members[0].position(), 4u);

    const rShader2::Object* f = r.getObject(2);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->children, (std::vector<u16>{1, 3}));
    ASSERT_NE(f->expression, nullptr);
    EXPECT_EQ(f->expression->kind, 5u);
    ASSERT_EQ(f->expression->children.size(), 2u);
    EXPECT_EQ(f->expression->children[1].kind, 3u);

    ASSERT_NE(r.getObject(3), nullptr);
    EXPECT_EQ(r.getObject(3)->dataWords, 4u);

    const rShader2::Object* t = r.getObject(4);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->techniqueFlags, 1u);
    ASSERT_EQ(t->passes.size(), 2u);
    EXPECT_STREQ(t->passes[1].name, "P1");
    EXPECT_EQ(t->passes[1].functions[0], 0x2003u);
    EXPECT_EQ(t->passes[1].functions[1], 0x3003u);

    const rShader2::Object* il = r.getObject(5);
    ASSERT_NE(il, nullptr);
    ASSERT_EQ(il->elements.size(), 2u);
    EXPECT_STREQ(il->elements[1].name, "TEXCOORD");
    EXPECT_EQ(il->elements[1].packed, 0x2222u);
    EXPECT_EQ(r.getObject(6), nullptr);
}

TEST(rShader2, StringValuesOfEveryElementAreResolved) {
    Builder b(2, 0);
    std::vector<u32> words;
    const char* texts[6] = {"a", "b", "c", "d", "e", "f"};
    for (const char* t : texts) words.push_back(b.string(t));
    const u32 values = b.words(words);
    // Value class 2, six words in three elements of two, base type 7.
    ParamRecord strings{b.string("names"), (2u << 19) | (6u << 22), 7 | (3u << 20), 0, 0, 0, values};
    // Element count 0: the block is not read (its words are no string offsets).
    const u32 junk = b.words({0xFFFFFFF0u});
    ParamRecord none{b.string("none"), (2u << 19) | (1u << 22), 7, 0, 0, 0, junk};
    const u32 own = b.params({strings, none});
    b.object(1, "Strings", rShader2::KIND_OPTION | (2u << 22), {}, 0, own);
    auto bytes = b.finish();
    rShader2 r;
    ASSERT_TRUE(loads(r, bytes)) << r.getError();
    const rShader2::Object* o = r.getObject(1);
    ASSERT_EQ(o->params.size(), 2u);
    ASSERT_EQ(o->params[0].strings.size(), 6u);
    for (u32 i = 0; i < 6; ++i) EXPECT_STREQ(o->params[0].strings[i], texts[i]);
    EXPECT_TRUE(o->params[1].strings.empty());
    EXPECT_NE(o->params[1].values, nullptr);
}

TEST(rShader2, StructureValuesFollowTheirMembers) {
    Builder b(3, 0);
    // Structure type: member "tex" at position 1, one string word.
    ParamRecord m{b.string("tex"), (2u << 19) | (1u << 22), 7 | (1u << 20), 0, 1u << 8, 0, 0};
    const u32 members = b.params({m});
    b.object(2, "SType", rShader2::KIND_STRUCT, Builder::bytes({1u << 10, members}));
    // Two elements of two words each: the member's string is word 1 of each.
    const u32 values = b.words({0, b.string("x"), 0, b.string("y")});
    ParamRecord s{b.string("pair"), (5u << 19) | (4u << 22), 2 | (2u << 20), 0, 0, 0, values};
    b.object(1, "Holder", rShader2::KIND_OPTION | (1u << 22), {}, 0, b.params({s}));
    auto bytes = b.finish();
    rShader2 r;
    ASSERT_TRUE(loads(r, bytes)) << r.getError();
    const auto& strings = r.getObject(1)->params[0].strings;
    ASSERT_EQ(strings.size(), 2u);
    EXPECT_STREQ(strings[0], "x");
    EXPECT_STREQ(strings[1], "y");
}

// A file that points anywhere outside itself, or that does not fit its own
// counts, is rejected as a whole.
TEST(rShader2, MalformedFilesAreRejected) {
    auto base = [] {
        Builder b(3, 0);
        const u32 values = b.words({b.string("v")});
        ParamRecord p{b.string("p"), (2u << 19) | (1u << 22), 7 | (1u << 20), 0, 0, 0, values};
        b.object(1, "Obj", rShader2::KIND_OPTION | (1u << 22), {}, 0, b.params({p}));
        const u16 kids[1] = {1};
        std::vector<u32> fn = {1u << 20, 0, 0, 0, b.block(kids, 2), 0, 0, 0};
        fn.resize(15, 0);
        b.object(2, "Fn", rShader2::KIND_FUNCTION, Builder::bytes(fn));
        return b.finish();
    };
    {
        auto good = base();
        rShader2 r;
        ASSERT_TRUE(loads(r, good)) << r.getError();
    }
    struct Case {
        const char* what;
        void (*spoil)(std::vector<mfx::u8>&);
    };
    const Case cases[] = {
        {"tag", [](std::vector<mfx::u8>& f) { f[0] = 'X'; }},
        {"version", [](std::vector<mfx::u8>& f) { f[6] = 0x22; }},
        {"short header", [](std::vector<mfx::u8>& f) { f.resize(16); }},
        {"count above 4096", [](std::vector<mfx::u8>& f) { patch(f, 12, 4097); }},
        {"table past the end", [](std::vector<mfx::u8>& f) { patch(f, 12, 4000); }},
        {"string pool past the end", [](std::vector<mfx::u8>& f) { patch(f, 16, static_cast<u32>(f.size())); }},
        {"object past the end", [](std::vector<mfx::u8>& f) { patch(f, 24, static_cast<u32>(f.size() - 8)); }},
        {"name past the end", [](std::vector<mfx::u8>& f) { patch(f, entryOf(f, 1), 0x7FFFFFF0); }},
        {"unterminated name",
         [](std::vector<mfx::u8>& f) {
             f.back() = 'x';  // the last string loses its terminator
         }},
        {"parameters past the end",
         [](std::vector<mfx::u8>& f) { patch(f, entryOf(f, 1) + 20, static_cast<u32>(f.size() - 20)); }},
        {"own parameter count too high", [](std::vector<mfx::u8>& f) { patch(f, entryOf(f, 1) + 8, 1 | (900u << 22)); }},
        {"child index past the table",
         [](std::vector<mfx::u8>& f) {
             u32 list;
             std::memcpy(&list, f.data() + entryOf(f, 2) + 40, 4);
             const mfx::u16 bad = 3;
             std::memcpy(f.data() + list, &bad, 2);
         }},
        {"expression root past the end", [](std::vector<mfx::u8>& f) { patch(f, entryOf(f, 2) + 44, 0xFFFFFF00u); }},
    };
    for (const Case& c : cases) {
        auto bytes = base();
        c.spoil(bytes);
        rShader2 r;
        EXPECT_FALSE(loads(r, bytes)) << c.what;
        EXPECT_EQ(r.getObjectNum(), 0u) << c.what;
        EXPECT_EQ(r.getObject(1), nullptr) << c.what;
        EXPECT_STRNE(r.getError(), "") << c.what;
    }
}

TEST(rShader2, ExpressionTreesAreCappedInDepth) {
    auto chain = [](u32 depth, bool loop) {
        Builder b(2, 0);
        u32 child = 0;
        for (u32 i = 0; i < depth; ++i) child = b.words({i == 0 ? 0u : 2u, child});
        std::vector<u32> fn = {0, 0, 0, 0, 0, child, 0, 0};
        fn.resize(15, 0);
        b.object(1, "F", rShader2::KIND_FUNCTION, Builder::bytes(fn));
        auto bytes = b.finish();
        if (loop) patch(bytes, child + 4, child);  // the root names itself
        return bytes;
    };
    rShader2 r;
    EXPECT_TRUE(loads(r, chain(rShader2::TREE_DEPTH_MAX, false))) << r.getError();
    EXPECT_FALSE(loads(r, chain(rShader2::TREE_DEPTH_MAX + 1, false)));
    EXPECT_FALSE(loads(r, chain(3, true)));
}

TEST(rShader2, StructureIndicesMustNameStructures) {
    for (u32 index : {1u, 5u, 0u}) {
        Builder b(2, 0);
        const u32 values = b.words({0});
        ParamRecord s{b.string("s"), (5u << 19) | (1u << 22), index | (1u << 20), 0, 0, 0, values};
        b.object(1, "Holder", rShader2::KIND_OPTION | (1u << 22), {}, 0, b.params({s}));
        auto bytes = b.finish();
        rShader2 r;
        EXPECT_FALSE(loads(r, bytes)) << index;
    }
}

}  // namespace
