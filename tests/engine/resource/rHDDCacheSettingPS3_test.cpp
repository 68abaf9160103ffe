#include "engine/resource/rHDDCacheSettingPS3.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/KzPropertyList.h"
#include "engine/core/KzStream.h"
#include "engine/core/KzString.h"

namespace {

using Bytes = std::vector<u8>;

struct Record {
    std::string path;
    u32 drive;
    u32 type;
    std::string ext;
};

void put32(Bytes& out, u32 v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<u8>(v >> (8 * i)));
}
void putText(Bytes& out, const std::string& text) {
    out.push_back(static_cast<u8>(text.size()));
    out.insert(out.end(), text.begin(), text.end());
}

Bytes file(u32 version, const std::vector<Record>& records, u32 count = ~0u) {
    Bytes out;
    put32(out, rHDDCacheSettingPS3::TAG);
    put32(out, version);
    put32(out, count == ~0u ? static_cast<u32>(records.size()) : count);
    for (const Record& r : records) {
        putText(out, r.path);
        put32(out, r.drive);
        if (version == rHDDCacheSettingPS3::VERSION) put32(out, r.type);
        putText(out, r.ext);
    }
    return out;
}

bool load(rHDDCacheSettingPS3& setting, const Bytes& bytes) {
    KzMemoryStream stream(const_cast<u8*>(bytes.data()), static_cast<u32>(bytes.size()), KzMemoryStream::MODE_READ);
    return setting.load(&stream);
}

TEST(HDDCacheSetting, OlderVersionLoadsAndSavesAsTheCurrentOne) {
    const std::vector<Record> records = {{"archive/stage/*", 2, 77, "arc"}, {"", 0, 5, "abcde"}};
    rHDDCacheSettingPS3 setting;
    ASSERT_TRUE(load(setting, file(rHDDCacheSettingPS3::VERSION_OLD, records)));
    ASSERT_EQ(setting.getCacheDataNum(), 2u);
    EXPECT_STREQ(setting.getCacheData(0)->getCachePath(), "archive/stage/*");
    EXPECT_EQ(setting.getCacheData(0)->mCacheDriveID, 2u);
    EXPECT_EQ(setting.getCacheData(0)->mResourceType, 0u);  // not in the older version
    EXPECT_EQ(setting.getCacheData(1)->mResourceType, 0u);
    // A five-character extension fits whole.
    EXPECT_STREQ(setting.getCacheData(1)->getResourceExt(), "abcde");
    EXPECT_EQ(setting.getCacheData(2), nullptr);

    setting.getCacheData(0)->mResourceType = 9;
    KzMemoryStream out(256, KzMemoryStream::MODE_WRITE | KzMemoryStream::MODE_GROW, nullptr);
    ASSERT_TRUE(setting.save(&out));
    const Bytes written(out.getBuffer(), out.getBuffer() + out.tell());
    EXPECT_EQ(written, file(rHDDCacheSettingPS3::VERSION, {{"archive/stage/*", 2, 9, "arc"}, {"", 0, 0, "abcde"}}));
    rHDDCacheSettingPS3 again;
    ASSERT_TRUE(load(again, written));
    EXPECT_EQ(again.getCacheData(0)->mResourceType, 9u);
    KzPropertyList list;
    again.createProperty(&list);
    EXPECT_NE(list.findByName("mpCacheDataArray"), nullptr);
    ASSERT_NE(list.findByName("mCacheDataNum"), nullptr);
    EXPECT_EQ(list.findByName("mCacheDataNum")->getU32(), 2u);
}

TEST(HDDCacheSetting, MalformedFilesFail) {
    const u32 v = rHDDCacheSettingPS3::VERSION;
    Bytes badTag = file(v, {});
    badTag[0] = 'X';
    Bytes truncated = file(v, {{"archive/*", 1, 0, "arc"}});
    truncated.pop_back();
    struct Case {
        const char* name;
        Bytes bytes;
    };
    const Case cases[] = {
        {"tag", badTag},
        {"version", file(2012011201, {})},
        {"path of 64 bytes", file(v, {{std::string(64, 'p'), 1, 0, ""}})},
        {"extension of 6 bytes", file(v, {{"a", 1, 0, "abcdef"}})},
        {"short file", truncated},
        {"count the file cannot hold", file(v, {{"a", 1, 0, ""}}, 0x7FFFFFFFu)},
        {"one record more than held", file(v, {{"a", 1, 0, ""}}, 2)},
    };
    for (const Case& c : cases) {
        rHDDCacheSettingPS3 setting;
        EXPECT_FALSE(load(setting, c.bytes)) << c.name;
        EXPECT_EQ(setting.getCacheDataNum(), 0u) << c.name;
    }
    rHDDCacheSettingPS3 edge;
    EXPECT_TRUE(load(edge, file(v, {{std::string(63, 'p'), 1, 0, "abcde"}})));
    EXPECT_TRUE(load(edge, file(v, {})));
    EXPECT_EQ(edge.getCacheData(0), nullptr);
    KzPropertyList list;
    edge.createProperty(&list);
    EXPECT_EQ(list.findByName("mpCacheDataArray"), nullptr);  // no records, no group
}

TEST(HDDCacheSetting, RecordDefaultsAndSetters) {
    rHDDCacheSettingPS3::cCacheData record;
    EXPECT_STREQ(record.getCachePath(), "archive/*");
    EXPECT_EQ(record.mCacheDriveID, 1u);
    EXPECT_EQ(record.mResourceType, 0u);
    EXPECT_STREQ(record.getResourceExt(), "");
    KzPropertyList list;
    record.createProperty(&list);
    list.findByName("mResourceExt")->setCString(KzString("abcdef"));
    EXPECT_STREQ(record.getResourceExt(), "abcd");
    list.findByName("mCachePath")->setCString(KzString(std::string(80, 'q').c_str()));
    EXPECT_EQ(std::string(record.getCachePath()), std::string(63, 'q'));
    rHDDCacheSettingPS3 setting;
    EXPECT_STREQ(setting.getExtension(), "cst");
    EXPECT_EQ(setting.getAttr(), 0x16u);
}

}  // namespace
