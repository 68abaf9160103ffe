// Constraint resource files: the fixed layouts with their refusals (short
// files, wrong tags and versions, counts beyond the data), the object-form
// files saved and read back, and applying them to units.
#include "engine/constraint/rCnsSimple.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "engine/constraint/uCnsJointOffset.h"
#include "engine/constraint/uCnsParent.h"
#include "engine/constraint/uCnsRotateLimit.h"
#include "engine/core/KzStream.h"
#include "tests/engine/constraint/CnsTestSupport.h"

namespace {

using cnstest::Bytes;

Bytes panFile(u32 n, std::vector<uint8_t> joints, u32 version = 0) {
    Bytes b = cnstest::head(rCnsParentN::TAG, version);
    cnstest::putU32(b, n);
    cnstest::putU32(b, 5);
    b.insert(b.end(), joints.begin(), joints.end());
    return b;
}

Bytes parFile(u32 version = 0) {
    Bytes b = cnstest::head(rCnsParent::TAG, version);
    b.insert(b.end(), {2, 0, 11, 12});
    return b;
}

Bytes latFile() {
    Bytes b = cnstest::head(rCnsLookAt::TAG);
    b.insert(b.end(), {0, 2, 12, 255});
    for (f32 f : {1.0f, 2.0f, 3.0f}) cnstest::putF32(b, f);
    return b;
}

Bytes sclFile() {
    Bytes b = cnstest::head(rCnsScaleNormalize::TAG);
    cnstest::putU32(b, 13);
    return b;
}

Bytes limFile(u32 second = 0) {
    Bytes b = cnstest::head(rCnsRotateLimit::TAG, second);
    b.insert(b.end(), {12, 0, 2, 0xEE});
    for (f32 f : {0.1f, 0.2f, 0.3f, -0.1f, -0.2f, -0.3f}) cnstest::putF32(b, f);
    return b;
}

TEST(CnsResources, FixedLayoutsLoadTheirFields) {
    rCnsParentN pan;
    ASSERT_TRUE(cnstest::loadInto(pan, panFile(3, {10, 11, 12, 20, 21, 22})));
    EXPECT_EQ(pan.mID, 3u);
    EXPECT_EQ(pan.mPri, 20u);
    EXPECT_EQ(pan.mData.attr, 5u);
    uCnsParentN list;
    list.applyResource(&pan);
    ASSERT_EQ(list.getNodeCount(), 3u);
    for (u32 i = 0; i < 3; ++i) {
        EXPECT_EQ(list.getParentNode(i)->mJointNo, 10 + i);
        EXPECT_EQ(list.getParentNode(i)->mParentJointNo, 20 + i);
    }
    EXPECT_EQ(list.mAttr, 5u);
    EXPECT_EQ(list.mPri, 20u);
    // Loaded again: the old array goes, n = 0 leaves none and the unit follows.
    ASSERT_TRUE(cnstest::loadInto(pan, panFile(0, {})));
    EXPECT_EQ(pan.mpJointNo, nullptr);
    list.applyResource(nullptr);
    rCnsParentN empty;
    ASSERT_TRUE(cnstest::loadInto(empty, panFile(0, {})));
    list.applyResource(&empty);
    EXPECT_EQ(list.getNodeCount(), 0u);
    list.applyResource(nullptr);

    rCnsParent par;
    ASSERT_TRUE(cnstest::loadInto(par, parFile()));
    EXPECT_EQ(par.mData.attr, 2u);
    EXPECT_EQ(par.mData.jointNo, 11u);
    EXPECT_EQ(par.mData.parentNo, 12u);
    rCnsLookAt lat;
    ASSERT_TRUE(cnstest::loadInto(lat, latFile()));
    EXPECT_EQ(lat.mData.up, 2u);
    EXPECT_EQ(lat.mData.targetJointNo, 255u);
    EXPECT_FLOAT_EQ(lat.mData.targetPos[2], 3.0f);
    rCnsScaleNormalize scl;
    ASSERT_TRUE(cnstest::loadInto(scl, sclFile()));
    EXPECT_EQ(scl.mJointNo, 13u);
    rCnsRotateLimit lim;
    ASSERT_TRUE(cnstest::loadInto(lim, limFile()));
    EXPECT_EQ(lim.mData.jointNo, 12u);
    EXPECT_EQ(lim.mData.axis, 2u);
    EXPECT_FLOAT_EQ(lim.mData.rotMin[2], -0.3f);
    EXPECT_EQ(std::string(lim.getExtension()) + pan.getExtension() + par.getExtension() + lat.getExtension() +
                  scl.getExtension(),
              "limpanparlatscl");
}

TEST(CnsResources, ShortOrWrongFilesFailTheLoad) {
    struct Case {
        const char* name;
        Bytes bytes;
        std::function<bool(const Bytes&)> load;
    };
    auto loader = [](auto make) {
        return [make](const Bytes& b) {
            auto r = make();
            return cnstest::loadInto(r, b);
        };
    };
    auto pan = loader([] { return rCnsParentN(); });
    auto par = loader([] { return rCnsParent(); });
    auto lat = loader([] { return rCnsLookAt(); });
    auto scl = loader([] { return rCnsScaleNormalize(); });
    auto lim = loader([] { return rCnsRotateLimit(); });
    std::vector<Case> cases = {
        {"pan version 1", panFile(1, {1, 2}, 1), pan},
        {"par version 1", parFile(1), par},
        {"lim second word 1", limFile(1), lim},
        {"par with the lat tag", [] { Bytes b = parFile(); b[0] = 'L'; return b; }(), par},
        {"pan count beyond the bytes", panFile(0x40000000, {1, 2, 3, 4}), pan},
        {"pan one joint byte short", panFile(2, {1, 2, 3}), pan},
    };
    const std::pair<Bytes, std::function<bool(const Bytes&)>> whole[] = {
        {panFile(1, {4, 5}), pan}, {parFile(), par}, {latFile(), lat}, {sclFile(), scl}, {limFile(), lim}};
    for (const auto& [bytes, load] : whole) {
        ASSERT_TRUE(load(bytes));
        for (size_t cut : {size_t{0}, size_t{6}, size_t{16}, bytes.size() - 1})
            cases.push_back({"truncated", Bytes(bytes.begin(), bytes.begin() + cut), load});
    }
    for (const Case& c : cases) EXPECT_FALSE(c.load(c.bytes)) << c.name << " " << c.bytes.size();

    // A failed load leaves parent-N and look-at data cleared, the others unchanged.
    rCnsParentN cleared;
    ASSERT_TRUE(cnstest::loadInto(cleared, panFile(2, {1, 2, 3, 4})));
    EXPECT_FALSE(cnstest::loadInto(cleared, panFile(3, {1, 2})));
    EXPECT_EQ(cleared.mData.jointNum, 0u);
    EXPECT_EQ(cleared.mpJointNo, nullptr);
    rCnsLookAt lookAt;
    ASSERT_TRUE(cnstest::loadInto(lookAt, latFile()));
    const Bytes latBytes = latFile();
    EXPECT_FALSE(cnstest::loadInto(lookAt, Bytes(latBytes.begin(), latBytes.begin() + 24)));
    EXPECT_EQ(lookAt.mData.jointNo, 0u);
    rCnsRotateLimit kept;
    ASSERT_TRUE(cnstest::loadInto(kept, limFile()));
    EXPECT_FALSE(cnstest::loadInto(kept, limFile(1)));
    EXPECT_EQ(kept.mData.jointNo, 12u);
}

template <class R>
Bytes saveObject(R& r) {
    KzMemoryStream out(256, KzMemoryStream::MODE_WRITE | KzMemoryStream::MODE_GROW, nullptr);
    EXPECT_TRUE(r.save(&out));
    const u8* data = static_cast<const u8*>(out.getBuffer());
    return Bytes(data, data + out.getSize());
}

TEST(CnsResources, ObjectFormResourcesSurviveASaveAndLoad) {
    rCnsMatrix mtx;
    mtx.mJoint = 12;
    mtx.mMat = cnstest::translated(cnstest::rotation(0, 0.1f, 0.7f, -0.2f), 1.25f, -3, 1e-7f);
    mtx.mID = 4;
    const Bytes mtxBytes = saveObject(mtx);
    rCnsMatrix back;
    ASSERT_TRUE(cnstest::loadInto(back, mtxBytes));
    EXPECT_EQ(back.mJoint, 12u);
    EXPECT_EQ(std::memcmp(&back.mMat, &mtx.mMat, sizeof(KzMatrix)), 0);
    EXPECT_EQ(back.mID, 4u);

    rCnsJointOffset jof;
    jof.mOrder = 4;
    jof.mRot = KzVector3(10, 20, 30);
    jof.mScl = KzVector3(1, 2, 3);
    jof.mTrans = KzVector3(0, 5, 0);
    jof.mJoint = 11;
    const Bytes jofBytes = saveObject(jof);
    rCnsJointOffset* loaded = new rCnsJointOffset;
    ASSERT_TRUE(cnstest::loadInto(*loaded, jofBytes));
    cnstest::SmallModel m;
    uCnsJointOffset unit;
    unit.setModel(&m.unit);
    unit.applyResource(loaded);
    loaded->release();
    EXPECT_EQ(unit.mOrder, 4u);
    EXPECT_FLOAT_EQ(unit.mScl.z, 3.0f);
    EXPECT_FLOAT_EQ(unit.mTrans.y, 5.0f);
    EXPECT_EQ(unit.mpParentJnt, &m.joint(11));
    // A foreign resource class is ignored.
    unit.applyResource(&mtx);
    EXPECT_EQ(unit.getResource(), loaded);

    // Damaged object files are refused and change nothing.
    rCnsMatrix damaged;
    for (size_t cut : {size_t{0}, size_t{8}, mtxBytes.size() / 2})
        EXPECT_FALSE(cnstest::loadInto(damaged, Bytes(mtxBytes.begin(), mtxBytes.begin() + cut))) << cut;
    EXPECT_FALSE(cnstest::loadInto(damaged, jofBytes));
    EXPECT_EQ(damaged.mJoint, 0u);
}

}  // namespace
