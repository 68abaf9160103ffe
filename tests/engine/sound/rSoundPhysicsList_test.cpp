#include "engine/sound/rSoundPhysicsList.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "engine/core/KzFile.h"
#include "engine/resource/sResource.h"
#include "engine/sound/rSoundPhysicsRigidBody.h"
#include "tests/engine/sound/SoundFileWriter.h"

namespace {

soundtest::Bytes physicsListHeader(u32 version, u32 count) {
    soundtest::Bytes b;
    b.tag("SPL").u32v(version).u32v(count).u32v(0xA5A5F00D);
    for (u32 i = 0; i < rSoundPhysicsList::TABLE_SIZE; ++i) b.u8v(i * 3);
    return b;
}

}  // namespace

TEST(rSoundPhysicsList, NewListsAndRefusedFiles) {
    rSoundPhysicsList list;
    EXPECT_STREQ(list.getExtension(), "splr");
    EXPECT_EQ(list.getAttr(), 16u);
    EXPECT_EQ(list.getMagic(), 0x004C5053u);
    EXPECT_EQ(list.getVersion(), 0x77DDBE00u);
    EXPECT_EQ(list.getEntryNum(), 0u);
    for (u32 i = 0; i < rSoundPhysicsList::TABLE_SIZE; ++i) ASSERT_EQ(list.getTable()[i], 0xFF);

    struct Case {
        const char* name;
        std::vector<u8> file;
    };
    soundtest::Bytes wrongTag = physicsListHeader(0x77DDBE00, 0);
    wrongTag.data()[0] = 'X';
    soundtest::Bytes tooMany = physicsListHeader(0x77DDBE00, 66);
    for (u32 i = 0; i < 66; ++i) tooMany.text("a");
    soundtest::Bytes shortPaths = physicsListHeader(0x77DDBE00, 3);
    shortPaths.text("a");
    const Case cases[] = {
        {"empty", {}},
        {"another version", physicsListHeader(0x77DDBE01, 1).text("a").data()},
        {"wrong tag", wrongTag.data()},
        {"more entries than slots", tooMany.data()},
        {"paths missing", shortPaths.data()},
        {"table cut short", std::vector<u8>(20, 0)},
    };
    for (const Case& c : cases) {
        rSoundPhysicsList refused;
        EXPECT_FALSE(soundtest::loadBytes(refused, c.file)) << c.name;
        EXPECT_EQ(refused.getEntryNum(), 0u) << c.name;
        EXPECT_EQ(refused.getTable()[5], 0xFF) << c.name;
    }
}

TEST(rSoundPhysicsList, LoadsItsEntriesByPathAndSavesTheSameBytes) {
    char pattern[] = "/tmp/quenvar_splr_XXXXXX";
    const std::string root = mkdtemp(pattern);
    // Rigid-body sounds are native resources.
    std::filesystem::create_directories(root + "/nativePC/sound/phys");
    const std::string saved = getCurrentFolder();
    ASSERT_TRUE(setCurrentFolder(root.c_str()));
    {
        sResource manager;
        rSoundPhysicsRigidBody body;
        const std::vector<u8> bodyBytes = soundtest::saveBytes(body);
        std::ofstream(root + "/nativePC/sound/phys/crate.sprr", std::ios::binary)
            .write(reinterpret_cast<const char*>(bodyBytes.data()), static_cast<std::streamsize>(bodyBytes.size()));

        // A 300-character path is read as its first 255 characters, and the
        // next path still reads.
        soundtest::Bytes file = physicsListHeader(0x77DDBE00, 3);
        file.text("sound\\phys\\crate").text("sound\\phys\\missing").text(std::string(300, 'b'));
        rSoundPhysicsList list;
        ASSERT_TRUE(soundtest::loadBytes(list, file.data()));
        EXPECT_EQ(list.getEntryNum(), 3u);
        EXPECT_EQ(list.getReserved(), 0xA5A5F00Du);
        EXPECT_EQ(list.getTable()[7], 21);
        ASSERT_NE(list.getEntry(0), nullptr);
        EXPECT_TRUE(list.getEntry(0)->isLoaded());
        EXPECT_STREQ(list.getEntry(0)->getPath(), "sound\\phys\\crate");
        EXPECT_EQ(list.getEntry(1), nullptr);
        // The 255-character name does not fit a resource path: no entry.
        EXPECT_EQ(list.getEntry(2), nullptr);
        EXPECT_EQ(list.getEntry(0)->getRefCount(), 1);

        const std::vector<u8> written = soundtest::saveBytes(list);
        ASSERT_GE(written.size(), 276u);
        EXPECT_EQ(std::vector<u8>(written.begin(), written.begin() + 276),
                  std::vector<u8>(file.data().begin(), file.data().begin() + 276));
        // Null entries are written as empty paths.
        const std::string paths(written.begin() + 276, written.end());
        EXPECT_EQ(paths, std::string("sound\\phys\\crate\0\0\0", 19));

        rSoundPhysicsList reloaded;
        ASSERT_TRUE(soundtest::loadBytes(reloaded, written));
        EXPECT_EQ(reloaded.getEntry(0), list.getEntry(0));
        EXPECT_EQ(list.getEntry(0)->getRefCount(), 2);
        list.unload();
        EXPECT_EQ(list.getEntry(0), nullptr);
        EXPECT_EQ(list.getTable()[7], 0xFF);
        EXPECT_EQ(reloaded.getEntry(0)->getRefCount(), 1);
    }
    setCurrentFolder(saved.c_str());
    std::filesystem::remove_all(root);
}
