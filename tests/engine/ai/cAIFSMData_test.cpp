#include "engine/ai/cAIFSMData.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/core/KzSerializer.h"
#include "engine/core/KzStream.h"

namespace {

TEST(AIFSMData, RecordsComeBackThroughTheObjectForm) {
    cAIFSMData source;
    source.mIFree[3] = 7;
    ASSERT_TRUE(source.resizeCores(1));
    auto* core = new cAIFSMData::Core;
    core->mResourceId = 0x123456789ull;
    ASSERT_TRUE(core->resizeClusters(2));
    auto* cluster = new cAIFSMData::Cluster;
    cluster->mNextId = 5;
    core->setCluster(cluster, 1);
    ASSERT_TRUE(core->resizeLogs(1));
    auto* log = new cAIFSMData::ClusterLog;
    log->mClusterId = 9;
    ASSERT_TRUE(log->resizeEntries(3));
    log->setEntry(44, 2);
    core->setLog(log, 0);
    source.setCore(core, 0);

    KzMemoryStream out(256, KzMemoryStream::MODE_WRITE | KzMemoryStream::MODE_GROW, nullptr);
    KzSerializer writer;
    ASSERT_TRUE(writer.save(&out, 1, &source, 0, nullptr));
    std::vector<u8> bytes(out.getBuffer(), out.getBuffer() + out.tell());
    KzMemoryStream in(bytes.data(), static_cast<u32>(bytes.size()), KzMemoryStream::MODE_READ);
    cAIFSMData loaded;
    KzDeserializer reader;
    ASSERT_EQ(reader.load(&in, 1, &loaded), &loaded);
    EXPECT_EQ(loaded.mIFree[3], 7);
    ASSERT_EQ(loaded.getCoreCount(), 1u);
    cAIFSMData::Core* back = loaded.getCore(0);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->mResourceId, 0x123456789ull);
    ASSERT_EQ(back->getClusterCount(), 2u);
    EXPECT_EQ(back->getCluster(0), nullptr);
    EXPECT_EQ(back->getCluster(1)->mNextId, 5u);
    ASSERT_EQ(back->getLogCount(), 1u);
    EXPECT_EQ(back->getLog(0)->mClusterId, 9u);
    ASSERT_EQ(back->getLog(0)->getEntryCount(), 3u);
    EXPECT_EQ(back->getLog(0)->getEntry(2), 44u);
}

TEST(AIFSMData, AResizeBeyondWhatCanBeHeldLeavesTheArrayEmpty) {
    cAIFSMData data;
    ASSERT_TRUE(data.resizeCores(2));
    EXPECT_FALSE(data.resizeCores(0xFFFFFFFFu));
    EXPECT_EQ(data.getCoreCount(), 0u);
    EXPECT_EQ(data.getCore(0), nullptr);
    cAIFSMData::ClusterLog log;
    ASSERT_TRUE(log.resizeEntries(4));
    EXPECT_FALSE(log.resizeEntries(0x40000000u));
    EXPECT_EQ(log.getEntryCount(), 0u);
    EXPECT_EQ(log.getEntry(0), 0u);
}

}  // namespace
