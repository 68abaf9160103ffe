#include "engine/constraint/rChain.h"

#include <gtest/gtest.h>

#include <functional>

#include "tests/engine/constraint/ChainTestSupport.h"

namespace {
using namespace chaintest;

TEST(ChainResourceTest, ReadsChainsJointsAndLinksAsWritten) {
    ChainRec a = springChain(11, 3);
    a.joints[1].mass = 2.5f;
    a.joints[1].radius = 0.25f;
    a.joints[1].colForm = 2;
    a.joints[1].limitMin[2] = -0.5f;
    a.joints[2].flags = 4;
    ChainRec b;
    b.type = 2;
    b.gravityScale = 0.5f;
    b.timeScale = 2.0f;
    b.dampScale = 3.0f;
    b.joints.resize(1);
    b.joints[0].no = 20;
    Loaded<rChain> r(writeChain({a, b}));
    ASSERT_TRUE(r.ok);
    ASSERT_EQ(r.get()->getChainNum(), 2u);
    const ChainInfo* c0 = r.get()->getChainInfo(0);
    const ChainInfo* c1 = r.get()->getChainInfo(1);
    ASSERT_EQ(c0->jointNum, 3);
    EXPECT_EQ(c0->type, 1);
    EXPECT_EQ(c0->joints[1].jointNo, 12);
    EXPECT_EQ(c0->joints[1].linkNum, 2);
    EXPECT_EQ(c0->joints[1].links[0], 11);
    EXPECT_EQ(c0->joints[1].links[1], 13);
    EXPECT_FLOAT_EQ(c0->joints[1].mass, 2.5f);
    EXPECT_FLOAT_EQ(c0->joints[1].radius, 0.25f);
    EXPECT_FLOAT_EQ(c0->joints[1].limitMin[2], -0.5f);
    EXPECT_EQ(c0->joints[1].colForm, 2);
    EXPECT_TRUE(c0->joints[0].isFixed());
    EXPECT_TRUE(c0->joints[2].keepsOrientation());
    EXPECT_EQ(c1->type, 2);
    EXPECT_FLOAT_EQ(c1->gravityScale, 0.5f);
    EXPECT_FLOAT_EQ(c1->timeScale, 2.0f);
    EXPECT_FLOAT_EQ(c1->dampScale, 3.0f);
    EXPECT_EQ(c1->joints[0].jointNo, 20);
    EXPECT_EQ(r.get()->getChainInfo(2), nullptr);
}

TEST(ChainResourceTest, ReadsShapes) {
    ShapeRec s;
    s.flags = 1;
    s.no = 12;
    s.no2 = 0x1ABC;  // only the low 12 bits count
    s.shape = 3;
    s.p0[1] = 2.0f;
    s.attribute = 77;
    s.p1[0] = 4.0f;
    s.radius = 0.75f;
    s.angles[2] = 0.5f;
    Loaded<rChainCollision> r(writeCollision({s}));
    ASSERT_TRUE(r.ok);
    ASSERT_EQ(r.get()->getColInfoNum(), 1u);
    const ColInfo* c = r.get()->getColInfo(0);
    EXPECT_TRUE(c->isAttached());
    EXPECT_EQ(c->jointNo, 12);
    EXPECT_EQ(c->jointNo2, 0xABC);
    EXPECT_EQ(c->shape, 3);
    EXPECT_FLOAT_EQ(c->p0[1], 2.0f);
    EXPECT_EQ(c->attribute, 77u);
    EXPECT_FLOAT_EQ(c->p1[0], 4.0f);
    EXPECT_FLOAT_EQ(c->radius, 0.75f);
    EXPECT_FLOAT_EQ(c->angles[2], 0.5f);
}

struct BadChainFile {
    const char* name;
    std::function<Bytes()> make;
};

TEST(ChainResourceTest, RefusesMalformedChainFilesAndStaysEmpty) {
    const Bytes good = writeChain({springChain(11, 3)});
    const BadChainFile cases[] = {
        {"wrong tag", [] { return writeChain({springChain(11, 3)}, 0x004C4343); }},
        {"wrong version", [] { return writeChain({springChain(11, 3)}, nChainFile::CHAIN_TAG, 2); }},
        {"header only", [&] { return Bytes(good.begin(), good.begin() + 12); }},
        {"joint records cut", [&] { return Bytes(good.begin(), good.end() - 1); }},
        {"chain count above 255",
         [&] {
             Bytes b = good;
             putAt<uint32_t>(b, 8, 256);
             return b;
         }},
        {"joint count beyond the file",
         [&] {
             Bytes b = good;
             putAt<uint32_t>(b, 12, 0x40000000);
             return b;
         }},
        {"offset before the joint block",
         [&] {
             Bytes b = good;
             putAt<int32_t>(b, 16 + 4, -16);
             return b;
         }},
        {"offset between records",
         [&] {
             Bytes b = good;
             putAt<int32_t>(b, 16 + 4, 32 + 4);
             return b;
         }},
        {"chain runs past the joints",
         [&] {
             Bytes b = good;
             b[16] = 4;
             return b;
         }},
        {"five links",
         [&] {
             Bytes b = good;
             b[48 + 92 + 6] = 5;
             return b;
         }},
        {"link to a joint outside the chain",
         [] {
             ChainRec c = springChain(11, 3);
             c.joints[2].links[0] = 40;
             return writeChain({c});
         }},
        {"link to itself only",
         [] {
             ChainRec c = springChain(11, 2);
             c.joints[1].links[0] = 12;
             return writeChain({c});
         }},
    };
    for (const BadChainFile& bad : cases) {
        SCOPED_TRACE(bad.name);
        Loaded<rChain> r(good);
        ASSERT_TRUE(r.ok);
        EXPECT_FALSE(loadBytes(*r.get(), bad.make()));
        EXPECT_EQ(r.get()->getChainNum(), 0u);
        EXPECT_EQ(r.get()->getChainInfo(0), nullptr);
    }
}

TEST(ChainResourceTest, RefusesMalformedCollisionFiles) {
    ShapeRec s;
    const Bytes good = writeCollision({s, s});
    Bytes kind = good;
    kind[12 + 64 + 8] = 4;
    Bytes count = good;
    putAt<uint32_t>(count, 8, 3);
    Bytes tag = good;
    tag[0] = 'X';
    Bytes version = good;
    putAt<uint32_t>(version, 4, 0);
    for (const Bytes* bad : {&kind, &count, &tag, &version}) {
        Loaded<rChainCollision> r(good);
        ASSERT_TRUE(r.ok);
        EXPECT_FALSE(loadBytes(*r.get(), *bad));
        EXPECT_EQ(r.get()->getColInfoNum(), 0u);
    }
}

TEST(ChainResourceTest, StampChangesWheneverTheDataIsReplaced) {
    Loaded<rChain> r(writeChain({springChain(11, 2)}));
    const u32 first = r.get()->getStamp();
    EXPECT_NE(first, 0u);
    ASSERT_TRUE(loadBytes(*r.get(), writeChain({springChain(11, 2)})));
    const u32 second = r.get()->getStamp();
    EXPECT_NE(second, first);
    r.get()->unload();
    EXPECT_NE(r.get()->getStamp(), second);
    Loaded<rChainCollision> c(writeCollision({}));
    const u32 before = c.get()->getStamp();
    ASSERT_TRUE(loadBytes(*c.get(), writeCollision({ShapeRec{}})));
    EXPECT_NE(c.get()->getStamp(), before);
}

}  // namespace
