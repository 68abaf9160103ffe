#include "engine/render/rOccluder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/core/KzStream.h"

namespace {

using Bytes = std::vector<u8>;

Bytes saved(rOccluder& resource) {
    KzMemoryStream out(16, KzMemoryStream::MODE_WRITE | KzMemoryStream::MODE_GROW, nullptr);
    EXPECT_TRUE(resource.save(&out));
    return Bytes(out.getBuffer(), out.getBuffer() + out.tell());
}

// A memory stream that cannot seek: the loader cannot ask for its size and
// learns of missing records only by reading.
class ForwardStream : public KzMemoryStream {
public:
    ForwardStream(void* buffer, u32 size) : KzMemoryStream(buffer, size, MODE_READ) {}
    bool isSeekable() override { return false; }
    u32 getSize() override { return 0; }
};

bool load(rOccluder& resource, Bytes bytes, bool seekable) {
    if (seekable) {
        KzMemoryStream in(bytes.data(), static_cast<u32>(bytes.size()), KzMemoryStream::MODE_READ);
        return resource.load(&in);
    }
    ForwardStream in(bytes.data(), static_cast<u32>(bytes.size()));
    return resource.load(&in);
}

// A resource of two quads with every field away from its default.
void fill(rOccluder& resource) {
    ASSERT_TRUE(resource.resize(2));
    for (u32 q = 0; q < 2; ++q)
        for (u32 k = 0; k < 4; ++k)
            resource.getOccluder(q)->mQuad[k] = KzVector3(q + 0.5f, -1.25f * k, 3.0f + k, 0.125f * (k + 1));
    resource.getOccluder(1)->mActive = false;
}

TEST(OccluderResource, SavesAndLoadsTheSameBytes) {
    rOccluder resource;
    EXPECT_EQ(resource.getAttr(), 0x12u);
    EXPECT_STREQ(resource.getExtension(), "occ");
    fill(resource);
    const Bytes bytes = saved(resource);
    ASSERT_EQ(bytes.size(), 12u + 2u * 65u);
    EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + 12), (Bytes{'O', 'C', 'C', 0, 0x53, 0x0D, 0, 0, 2, 0, 0, 0}));
    EXPECT_EQ(bytes[12], 1u);
    EXPECT_EQ(bytes[12 + 65], 0u);
    // The first corner's x, 0.5f, little-endian.
    EXPECT_EQ(Bytes(bytes.begin() + 13, bytes.begin() + 17), (Bytes{0, 0, 0, 0x3F}));

    for (bool seekable : {true, false}) {
        rOccluder copy;
        ASSERT_TRUE(load(copy, bytes, seekable));
        ASSERT_EQ(copy.getOccluderCount(), 2u);
        EXPECT_FALSE(copy.getOccluder(1)->mActive);
        EXPECT_EQ(copy.getOccluder(1)->mQuad[3].w, 0.5f);
        EXPECT_EQ(saved(copy), bytes);
    }
}

TEST(OccluderResource, RefusedFilesKeepThePreviousQuads) {
    rOccluder source;
    fill(source);
    const Bytes good = saved(source);
    struct Case {
        const char* what;
        Bytes bytes;
        bool loads;
        u32 count;  // quads afterwards
    };
    Bytes v3410 = good, v3412 = good, reserved = good, empty(good.begin(), good.begin() + 12);
    v3410[4] = 0x52;
    v3412[4] = 0x54;
    reserved[6] = 0xAB;
    reserved[7] = 0xCD;
    empty[8] = 0;
    Bytes tag = good;
    tag[3] = ' ';
    Bytes shortRecord(good.begin(), good.end() - 1);
    Bytes huge(good.begin(), good.begin() + 12);
    huge[8] = huge[9] = huge[10] = huge[11] = 0xFF;
    Bytes headOnly(good.begin(), good.begin() + 10);
    const Case cases[] = {
        {"version 3410", v3410, false, 3},
        {"version 3412", v3412, false, 3},
        {"another tag", tag, false, 3},
        {"reserved bytes set", reserved, true, 2},
        {"no quads", empty, true, 0},
        {"a record cut short", shortRecord, false, 3},
        {"a count the file cannot hold", huge, false, 3},
        {"a header cut short", headOnly, false, 3},
    };
    for (bool seekable : {true, false}) {
        for (const Case& c : cases) {
            rOccluder resource;
            ASSERT_TRUE(resource.resize(3));
            EXPECT_EQ(load(resource, c.bytes, seekable), c.loads) << c.what;
            EXPECT_EQ(resource.getOccluderCount(), c.count) << c.what;
            EXPECT_NE(resource.mpOccluder, nullptr) << c.what;
        }
    }
}

TEST(OccluderResource, FittingMovesTheFourthCornerAlongTheNormal) {
    rOccluder::cQuad quad;
    // Tilted plane z = x: the fourth corner raised by 5 along the normal.
    const f32 s = 0.70710678f;
    quad.mQuad[0] = {1, 1, 1};
    quad.mQuad[1] = {-1, 1, -1};
    quad.mQuad[2] = {-1, -1, -1};
    quad.mQuad[3] = {1.0f - 5.0f * s, -1.0f, 1.0f + 5.0f * s, 9.0f};
    quad.fitQuad();
    EXPECT_NEAR(quad.mQuad[3].x, 1.0f, 1e-5f);
    EXPECT_NEAR(quad.mQuad[3].y, -1.0f, 1e-5f);
    EXPECT_NEAR(quad.mQuad[3].z, 1.0f, 1e-5f);
    EXPECT_EQ(quad.mQuad[3].w, 9.0f);
    EXPECT_EQ(quad.mQuad[0].x, 1.0f);

    // Collinear first corners: the normal is zero and nothing moves.
    KzVector3 line[4] = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {5, 6, 7}};
    fitOccluderQuad(line);
    EXPECT_EQ(line[3].x, 5.0f);
    EXPECT_EQ(line[3].z, 7.0f);
    EXPECT_FALSE(std::isnan(line[3].y));
}

}  // namespace
