#include "prog/game/chara/rAttackParam.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/core/KzProperty.h"
#include "engine/core/KzPropertyList.h"
#include "engine/core/KzStream.h"

namespace {

// An "atp" image: header and `words` per record, each record's words
// counting up from its base (floats are the same bit patterns as given).
struct AtpFile {
    std::vector<u8> bytes;
    void u32w(u32 v) {
        for (u32 i = 0; i < 4; ++i) bytes.push_back(static_cast<u8>(v >> (8 * i)));
    }
    void f32w(f32 v) {
        u32 b;
        std::memcpy(&b, &v, 4);
        u32w(b);
    }
};

// Whether word w (its place in a version-8 record) is in a file of a version.
bool atpHasWord(u32 w, u32 version) {
    if (w <= 15) return true;
    if (w == 16) return version >= 1;
    if (w <= 19) return version >= 3;
    if (w == 21 || w == 23) return version >= 8;
    if (w <= 29) return version >= 4;
    if (w <= 31) return version >= 5;
    if (w <= 37) return version >= 6;
    return version >= 7;
}

bool atpLoad(rAttackParam& r, std::vector<u8>& bytes) {
    KzMemoryStream s(bytes.data(), static_cast<u32>(bytes.size()), KzMemoryStream::MODE_READ);
    return r.load(&s);
}

// Records whose reaction type is 6, blood kind `blood`, and whose other
// words are 100 + the word's version-8 place (as floats where the word is a
// float), with the words the version has.
AtpFile atpImage(u32 magic, u32 version, u32 count, s32 blood) {
    AtpFile f;
    f.u32w(magic);
    f.u32w(version);
    f.u32w(count);
    for (u32 r = 0; r < count; ++r)
        for (u32 w = 1; w <= 49; ++w) {
            if (!atpHasWord(w, version)) continue;
            if (w == 11) f.u32w(6);                         // reaction type
            else if (w == 15) f.u32w(static_cast<u32>(blood));  // blood kind
            else if (w == 1 || w == 2 || w == 9 || w == 10 || w == 12 || w == 14 || w == 16 || w == 19 || w == 29 || w == 31 ||
                     w == 34 || w == 37 || w == 38 || w == 39 || w == 43 || w == 44 || w == 48 || w == 49)
                f.u32w(100 + w);
            else if (w == 30) f.u32w(1);
            else f.f32w(static_cast<f32>(100 + w));
        }
    return f;
}

TEST(AttackParamTest, OlderVersionsTakeTheirDefaults) {
    struct {
        u32 version;
        s32 blood;
        s32 oldBlood;       // the four critical/charge blood kinds
        f32 npcCorrect;
        u32 nodeNum;
        f32 coopLength;     // co-op attenuation distance
        f32 coopMultiplier; // co-op critical power multiplier
        s32 coopReaction;   // co-op charge reaction
    } cases[] = {
        {0, 4, 11, 1.0f, 1, 0.0f, 1.0f, 6},
        {0, 3, 13, 1.0f, 1, 0.0f, 1.0f, 6},
        {2, 5, 12, 1.0f, 1, 0.0f, 1.0f, 6},
        {3, 9, 0, 118.0f, 119, 0.0f, 1.0f, 6},
        {5, 4, 11, 118.0f, 119, 120.0f, 1.0f, 6},   // co-op distance copies the campaign one
        {6, 4, 11, 118.0f, 119, 120.0f, 132.0f, 6},
        {7, 4, 144, 118.0f, 119, 120.0f, 132.0f, 143},
        {8, 4, 144, 118.0f, 119, 121.0f, 132.0f, 143},
    };
    for (const auto& c : cases) {
        rAttackParam r;
        AtpFile f = atpImage(rAttackParam::MAGIC, c.version, 2, c.blood);
        ASSERT_TRUE(atpLoad(r, f.bytes)) << c.version;
        ASSERT_EQ(r.getNum(), 2u);
        const rAttackParam::AttackParam* p = r.getListEntry(1);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->mID, 101u) << c.version;
        EXPECT_EQ(p->mBloodType, c.blood);
        EXPECT_EQ(p->mAttackNode, c.version >= 1 ? 116u : 0u) << c.version;
        EXPECT_FLOAT_EQ(p->mNpcCorrect, c.npcCorrect) << c.version;
        EXPECT_EQ(p->mAttackNodeNum, c.nodeNum) << c.version;
        EXPECT_FLOAT_EQ(p->mCoopAttenuationLength, c.coopLength) << c.version;
        EXPECT_FLOAT_EQ(p->mCoopCriticalAttackRate, c.coopMultiplier) << c.version;
        EXPECT_EQ(p->mCoopChargeReaction, c.coopReaction) << c.version;
        EXPECT_EQ(p->mCoopChargeBloodType, c.oldBlood) << c.version;
        if (c.version < 7) {
            EXPECT_EQ(p->mCoopCriticalBloodType, c.oldBlood);
            EXPECT_EQ(p->mCampaignCriticalBloodType, c.oldBlood);
            EXPECT_EQ(p->mCampaignChargeBloodType, c.oldBlood);
            EXPECT_FLOAT_EQ(p->mCampaignChargeTimeRate, 1.0f);
        }
        if (c.version < 6) {
            EXPECT_EQ(p->mCoopCriticalReaction, 6);
            EXPECT_EQ(p->mCampaignCriticalReaction, 6);
            EXPECT_FLOAT_EQ(p->mCampaignCriticalStaggerRate, 1.0f);
        }
        if (c.version < 5) {
            EXPECT_FALSE(p->mUseAttenuationAddEffect);
        }
        if (c.version == 5) {
            EXPECT_FLOAT_EQ(p->mCoopAttenuationAttackPoint, p->mAttenuationAttackPoint);
        }
    }
}

TEST(AttackParamTest, SavingWritesVersionEightAndReadsBackTheSameRecords) {
    rAttackParam r;
    AtpFile f = atpImage(rAttackParam::MAGIC, 3, 2, 5);
    ASSERT_TRUE(atpLoad(r, f.bytes));
    std::vector<u8> out(4096);
    KzMemoryStream s(out.data(), static_cast<u32>(out.size()), KzMemoryStream::MODE_WRITE);
    ASSERT_TRUE(r.save(&s));
    ASSERT_EQ(s.tell(), 12u + 2u * 196u);
    out.resize(s.tell());
    EXPECT_EQ(out[4], 8);
    rAttackParam back;
    ASSERT_TRUE(atpLoad(back, out));
    KzPropertyList a, b;
    r.getListEntry(1)->createProperty(&a);
    back.getListEntry(1)->createProperty(&b);
    u32 entries = 0;
    for (KzProperty *x = a.getOldest(), *y = b.getOldest(); x && y; x = x->mpNext, y = y->mpNext) {
        EXPECT_EQ(x->mType, y->mType);
        EXPECT_EQ(x->getU32(), y->getU32()) << x->mName;
        ++entries;
    }
    EXPECT_EQ(entries, 49u);
}

TEST(AttackParamTest, MagicCountAndShortFiles) {
    // A wrong magic fails after every record was read.
    {
        rAttackParam r;
        AtpFile f = atpImage(0x00505442, 8, 3, 0);
        EXPECT_FALSE(atpLoad(r, f.bytes));
        EXPECT_EQ(r.getListCount(), 3u);
        r.unload();
        EXPECT_EQ(r.getListCount(), 0u);
        EXPECT_EQ(r.magic, rAttackParam::MAGIC);
    }
    // A count no table needs is refused without making records.
    {
        rAttackParam r;
        AtpFile f = atpImage(rAttackParam::MAGIC, 8, 0, 0);
        f.bytes[8] = 0x01;
        f.bytes[10] = 0x01;  // 65,537
        EXPECT_FALSE(atpLoad(r, f.bytes));
        EXPECT_EQ(r.getListCount(), 0u);
        EXPECT_FALSE(r.load(nullptr));
        KzMemoryStream none(nullptr, 0, KzMemoryStream::MODE_READ);
        EXPECT_FALSE(r.load(&none));
    }
    // A file shorter than its count: zeros and the version's defaults.
    {
        rAttackParam r;
        AtpFile f = atpImage(rAttackParam::MAGIC, 2, 3, 4);
        f.bytes.resize(12 + 16 * 4 + 5 * 4);
        ASSERT_TRUE(atpLoad(r, f.bytes));
        ASSERT_EQ(r.getListCount(), 3u);
        const rAttackParam::AttackParam* last = r.getListEntry(2);
        EXPECT_EQ(last->mID, 0u);
        EXPECT_EQ(last->mAttackNodeNum, 1u);
        EXPECT_FLOAT_EQ(last->mNpcCorrect, 1.0f);
        EXPECT_EQ(r.getListEntry(1)->mID, 101u);
        EXPECT_EQ(r.getListEntry(1)->mAttackType, 102u);
        EXPECT_FLOAT_EQ(r.getListEntry(1)->mHate, 0.0f);
    }
}

TEST(AttackParamTest, HolderLooksRecordsUpByPosition) {
    cAttackParam holder;
    EXPECT_EQ(holder.getParam(0), nullptr);
    EXPECT_FALSE(holder.setResource(nullptr));
    auto* r = new rAttackParam;
    AtpFile f = atpImage(rAttackParam::MAGIC, 8, 2, 0);
    ASSERT_TRUE(atpLoad(*r, f.bytes));
    EXPECT_TRUE(holder.setResource(r));
    EXPECT_EQ(r->getRefCount(), 2);
    EXPECT_EQ(holder.getParam(1), r->getListEntry(1));
    EXPECT_EQ(holder.getParam(2), nullptr);
    auto* other = new rAttackParam;
    EXPECT_TRUE(holder.setResource(other));
    EXPECT_EQ(r->getRefCount(), 1);
    r->release();
    other->release();  // the holder keeps the last reference
    EXPECT_EQ(holder.getParam(0), nullptr);
    // The record's reflected names are the code page 932 texts tools use.
    rAttackParam::AttackParam p;
    KzPropertyList list;
    p.createProperty(&list);
    const KzProperty* first = list.getOldest();
    ASSERT_NE(first, nullptr);
    EXPECT_STREQ(first->mName, "\x82\x68\x82\x63");  // ＩＤ
    EXPECT_EQ(first->mType, KzProperty::TYPE_U32);
    EXPECT_FLOAT_EQ(p.mNpcCorrect, 1.0f);
    EXPECT_FLOAT_EQ(p.mCampaignChargeTimeRate, 1.0f);
}

}  // namespace
