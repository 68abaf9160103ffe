// Collision object files ("obc"): load, save, and the files that are refused.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/collision/rCollisionObj.h"
#include "engine/core/KzStream.h"
#include "engine/geometry/KzGeomShapes.h"

namespace {

using ObcBytes = std::vector<u8>;

void obcPut(ObcBytes& b, u32 v) {
    for (u32 i = 0; i < 4; ++i) b.push_back(static_cast<u8>(v >> (8 * i)));
}

ObcBytes obcSave(rCollisionObj& obj, bool* ok = nullptr) {
    KzMemoryStream out(64, KzMemoryStream::MODE_WRITE | KzMemoryStream::MODE_GROW, nullptr);
    const bool saved = obj.save(&out);
    if (ok) *ok = saved;
    return ObcBytes(out.getBuffer(), out.getBuffer() + out.tell());
}

bool obcLoad(rCollisionObj& obj, ObcBytes bytes) {
    KzMemoryStream in(bytes.data(), static_cast<u32>(bytes.size()), KzMemoryStream::MODE_READ);
    return obj.load(&in);
}

ObcBytes obcHeader(u32 records, u32 parts, u32 magic = 0x12345678) {
    ObcBytes b;
    obcPut(b, magic);
    obcPut(b, rCollisionObj::VERSION);
    obcPut(b, records);
    obcPut(b, parts);
    return b;
}

// Two records and two parts: a sphere and a triangle, then an empty part.
ObcBytes obcSample() {
    rCollisionObj obj;
    obj.mMagic = 0x636f6263;
    obj.mVersion = rCollisionObj::VERSION;
    obj.setPartsNum(2);
    rCollisionObj::cPartsData* p = obj.getPart(0);
    p->mPartWord = 9;
    p->mMin[0] = -1.0f;
    p->mMax[0] = 1.0f;
    p->addGeometry(new KzGeomSphere(KzSphere{KzVector3(1, 2, 3, 4)}), 0xAA);
    auto* tri = new KzGeomTriangle();
    tri->mTriangle.p0 = KzVector3(0, 0, 0, 0);
    tri->mTriangle.p1 = KzVector3(1, 0, 0, 0);
    tri->mTriangle.p2 = KzVector3(0, 0, 1, 0);
    p->addGeometry(tri, 0xBB);
    ObcBytes b = obcSave(obj);
    // Put two records in after the header (the loader keeps them as read).
    b[8] = 2;
    std::vector<u8> records(64);
    for (u32 i = 0; i < records.size(); ++i) records[i] = static_cast<u8>(i);
    b.insert(b.begin() + 16, records.begin(), records.end());
    return b;
}

TEST(CollisionObjFile, EmptyFileLoadsAndSavesSixteenBytes) {
    rCollisionObj obj;
    ASSERT_TRUE(obcLoad(obj, obcHeader(0, 0, 0xDEADBEEF)));
    EXPECT_EQ(obj.getPartsNum(), 0u);
    EXPECT_EQ(obj.getRecordNum(), 0u);
    EXPECT_EQ(obj.mMagic, 0xDEADBEEFu);  // any first word is accepted
    const ObcBytes saved = obcSave(obj);
    EXPECT_EQ(saved, obcHeader(0, 0, 0xDEADBEEF));
}

TEST(CollisionObjFile, PartsAndRecordsSurviveALoadSaveRound) {
    const ObcBytes sample = obcSample();
    rCollisionObj obj;
    ASSERT_TRUE(obcLoad(obj, sample));
    ASSERT_EQ(obj.getPartsNum(), 2u);
    ASSERT_EQ(obj.getRecordNum(), 2u);
    EXPECT_EQ(obj.getRecords()[63], 63);
    const rCollisionObj::cPartsData* p = obj.getPart(0);
    ASSERT_EQ(p->getGeometryNum(), 2u);
    EXPECT_EQ(p->mPartWord, 9u);
    EXPECT_EQ(p->mGeometryWords[1], 0xBBu);
    ASSERT_EQ(p->getGeometry(0)->getType(), 5u);
    EXPECT_FLOAT_EQ(static_cast<const KzGeomSphere*>(p->getGeometry(0))->mSphere.radius(), 4.0f);
    ASSERT_EQ(p->getGeometry(1)->getType(), 11u);
    EXPECT_FLOAT_EQ(static_cast<const KzGeomTriangle*>(p->getGeometry(1))->mTriangle.p2.z, 1.0f);
    EXPECT_EQ(obj.getPart(1)->getGeometryNum(), 0u);
    EXPECT_TRUE(obj.getPart(1)->mGeometryWords.empty());
    EXPECT_EQ(obcSave(obj), sample);
}

TEST(CollisionObjFile, MalformedFilesAreRefusedAndLeaveTheResourceEmpty) {
    const ObcBytes sample = obcSample();
    // The first part's head starts after the header and the two records.
    const size_t part = 16 + 64;
    const size_t firstType = part + 40 + 8;
    struct Case {
        const char* name;
        ObcBytes bytes;
    };
    std::vector<Case> cases;
    {
        ObcBytes b = sample;
        b[4] ^= 1;
        cases.push_back({"wrong version", b});
    }
    {
        ObcBytes b = sample;
        b[firstType] = 9;  // a cylinder: no class the file may name
        cases.push_back({"unaccepted geometry type", b});
    }
    {
        ObcBytes b = sample;
        b[8] = 0xFF;
        b[9] = 0xFF;
        b[10] = 0xFF;
        cases.push_back({"records beyond the stream", b});
    }
    {
        ObcBytes b = sample;
        b[12] = 0xFF;
        b[13] = 0xFF;
        b[14] = 0xFF;
        b[15] = 0x0F;
        cases.push_back({"parts beyond the stream", b});
    }
    {
        ObcBytes b = sample;
        b[part + 3] = 0x40;
        cases.push_back({"geometries beyond the stream", b});
    }
    {
        ObcBytes b = sample;
        b.resize(b.size() - 20);
        cases.push_back({"truncated geometry body", b});
    }
    for (const Case& c : cases) {
        rCollisionObj obj;
        ASSERT_TRUE(obcLoad(obj, sample)) << c.name;
        EXPECT_FALSE(obcLoad(obj, c.bytes)) << c.name;
        EXPECT_EQ(obj.getPartsNum(), 0u) << c.name;
        EXPECT_EQ(obj.getRecordNum(), 0u) << c.name;
    }
}

TEST(CollisionObjFile, SaveOfAWrongVersionWritesOnlyTheFirstTwoWords) {
    rCollisionObj obj;
    obj.mMagic = 1;
    obj.mVersion = 2;
    bool ok = true;
    const ObcBytes saved = obcSave(obj, &ok);
    EXPECT_FALSE(ok);
    EXPECT_EQ(saved.size(), 8u);
}

}  // namespace
