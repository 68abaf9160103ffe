// The storage unit polling its asynchronous file operation.
#include "engine/unit/uNetStorage.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/TempFolder.h"
#include "tests/support/Wait.h"

namespace {

struct Recorded : uNetStorage {
    std::vector<std::string> calls;
    void onFirstDone() override { calls.push_back("read"); }
    void onSecondDone() override { calls.push_back("write"); }
    void onThirdDone() override { calls.push_back("list"); }
    void onFourthDone() override { calls.push_back("instant"); }
    void onFileError(const KzNetErrorRecord* e) override { calls.push_back("error " + std::to_string(e->mCause)); }
    // Moves until the operation has ended.
    bool finish() {
        return testsupport::waitUntil([&] {
            move();
            return getKind() == KIND_IDLE || getKind() == KIND_FAILED;
        });
    }
};

}  // namespace

TEST(uNetStorage, OperationsCompleteThroughTheirHooks) {
    TempFolder folder;
    const std::string file = (folder.path / "sub" / "a.dat").string();
    Recorded unit;
    const char data[] = "payload";
    ASSERT_TRUE(unit.startWrite(file.c_str(), data, 7));
    EXPECT_FALSE(unit.startInstant());  // one at a time
    ASSERT_TRUE(unit.finish());
    EXPECT_EQ(unit.getOutput().mProgress, 100u);
    EXPECT_EQ(unit.getOutput().mBytes, 7u);

    char back[16] = {};
    ASSERT_TRUE(unit.startRead(file.c_str(), back, sizeof(back)));
    ASSERT_TRUE(unit.finish());
    EXPECT_EQ(unit.getOutput().mBytes, 7u);
    EXPECT_EQ(std::string(back, 7), "payload");

    std::ofstream(folder.path / "sub" / "b.dat") << "b";
    KzNetStorageFileTable table;
    ASSERT_TRUE(unit.startEnumerate(((folder.path / "sub").string() + "/*").c_str(), &table));
    ASSERT_TRUE(unit.finish());
    EXPECT_EQ(table.mCount, 2u);

    ASSERT_TRUE(unit.startInstant());
    unit.move();
    EXPECT_EQ(unit.calls, (std::vector<std::string>{"write", "read", "list", "instant"}));
}

TEST(uNetStorage, AFailedWriteReportsItsErrorAndStops) {
    TempFolder folder;
    // A folder stands where the file should go: the write cannot open it.
    std::filesystem::create_directories(folder.path / "taken");
    Recorded unit;
    const char data[] = "x";
    ASSERT_TRUE(unit.startWrite((folder.path / "taken").string().c_str(), data, 1));
    ASSERT_TRUE(unit.finish());
    unit.move();
    EXPECT_EQ(unit.getKind(), uNetStorage::KIND_FAILED);
    EXPECT_EQ(unit.calls, (std::vector<std::string>{"error 2"}));
    EXPECT_EQ(unit.getOutput().mBytes, 0u);
}
