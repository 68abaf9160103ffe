#include "engine/ai/rAI.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/KzSerializer.h"
#include "engine/core/KzStream.h"

namespace {

std::vector<u8> saveAISettings(KzObject* object, u16 version) {
    KzMemoryStream out(256, KzMemoryStream::MODE_WRITE | KzMemoryStream::MODE_GROW, nullptr);
    KzSerializer writer;
    if (!writer.save(&out, version, object, 0, nullptr)) return {};
    return std::vector<u8>(out.getBuffer(), out.getBuffer() + out.tell());
}

bool loadAISettings(rAI& target, std::vector<u8> bytes) {
    KzMemoryStream in(bytes.data(), static_cast<u32>(bytes.size()), KzMemoryStream::MODE_READ);
    return target.load(&in);
}

rAI::TaskPerformanceInfo* aiSettingsRecord(const char* name, f32 allowTime) {
    auto* info = new rAI::TaskPerformanceInfo;
    info->mDTIName = name;
    info->mAllowTime = allowTime;
    return info;
}

class AISettingsTest : public ::testing::Test {
protected:
    void SetUp() override {
        source.mTaskPerformanceIndicator = 0.5f;
        source.setInfoCount(2);
        source.setInfo(aiSettingsRecord("cAIAStar", 0.002f), 0);
        rAI::TaskPerformanceInfo* second = aiSettingsRecord("cAIWayPathTrace", 0.004f);
        second->mOverloadManageType = 2;
        second->setLODCount(1);
        auto* lod = new rAI::TaskPerformanceInfo::LOD;
        lod->mEnablePerformanceManage = false;
        second->setLOD(lod, 0);
        source.setInfo(second, 1);
        file = saveAISettings(&source, rAI::OBJECT_FORM_KIND);
        ASSERT_FALSE(file.empty());
    }
    rAI source;
    std::vector<u8> file;
};

TEST_F(AISettingsTest, RecordsComeBackFromTheirFile) {
    rAI loaded;
    EXPECT_STREQ(loaded.getExtension(), "ais");
    ASSERT_TRUE(loadAISettings(loaded, file));
    EXPECT_EQ(loaded.mTaskPerformanceIndicator, 0.5f);
    ASSERT_EQ(loaded.getInfoCount(), 2u);
    auto* second = static_cast<rAI::TaskPerformanceInfo*>(loaded.getInfo(1));
    ASSERT_NE(second, nullptr);
    EXPECT_STREQ(second->mDTIName.c_str(), "cAIWayPathTrace");
    EXPECT_EQ(second->mAllowTime, 0.004f);
    EXPECT_EQ(second->mOverloadManageType, 2u);
    ASSERT_EQ(second->getLODCount(), 1u);
    EXPECT_FALSE(static_cast<rAI::TaskPerformanceInfo::LOD*>(second->getLOD(0))->mEnablePerformanceManage);
}

TEST_F(AISettingsTest, ARefusedFileKeepsTheRecordsHeldBefore) {
    rAI loaded;
    ASSERT_TRUE(loadAISettings(loaded, file));
    std::vector<u8> otherKind = saveAISettings(&source, rAI::OBJECT_FORM_KIND + 1);
    std::vector<u8> truncated(file.begin(), file.begin() + static_cast<long>(file.size() / 2));
    std::vector<u8> badTag = file;
    badTag[0] ^= 0xFF;
    rAI::TaskPerformanceInfo notAResource;
    std::vector<u8> otherRoot = saveAISettings(&notAResource, rAI::OBJECT_FORM_KIND);
    for (const std::vector<u8>& bad : {otherKind, truncated, badTag, otherRoot, std::vector<u8>{}}) {
        EXPECT_FALSE(loadAISettings(loaded, bad));
        ASSERT_EQ(loaded.getInfoCount(), 2u);
        EXPECT_STREQ(static_cast<rAI::TaskPerformanceInfo*>(loaded.getInfo(0))->mDTIName.c_str(), "cAIAStar");
    }
}

}  // namespace
