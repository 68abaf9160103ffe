// The storage service base with the local storages under it.
#include "engine/network_service/KzNetLocalStorage.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "NetTestPeer.h"
#include "engine/core/KzFile.h"
#include "engine/network_service/KzNetRoot.h"
#include "engine/network_service/KzNetWinsockContext.h"
#include "tests/support/TempFolder.h"

namespace {

std::string hex(const KzNetErrorRecord* e) {
    char text[32];
    std::snprintf(text, sizeof(text), "%08X/%d", static_cast<u32>(e->mNo), e->mCause);
    return text;
}

struct Heard : KzNetStorageListener {
    std::vector<std::string> calls;
    std::vector<std::string> names;
    u32 bytes = 0;
    void onDetach() override { calls.push_back("detach"); }
    void onDead() override { calls.push_back("dead"); }
    void onFatal(const KzNetErrorRecord* e) override { calls.push_back("fatal " + hex(e)); }
    void onEnumerateDone(u32, const KzNetStorageFileTable* t) override {
        calls.push_back("enumerated " + std::to_string(t->mCount));
        names.clear();
        for (u32 i = 0; i < t->mCount; ++i) names.push_back(t->mEntry[i].mName);
    }
    void onEnumerateFailed(u32, const KzNetErrorRecord* e) override { calls.push_back("enumerate failed " + hex(e)); }
    void onDeleteDone(u32) override { calls.push_back("deleted"); }
    void onDeleteFailed(u32, const KzNetErrorRecord* e) override { calls.push_back("delete failed " + hex(e)); }
    void onOpenDone(u32) override { calls.push_back("opened"); }
    void onOpenFailed(u32, const KzNetErrorRecord* e) override { calls.push_back("open failed " + hex(e)); }
    void onCloseDone(u32) override { calls.push_back("closed"); }
    void onWriteDone(u32) override { calls.push_back("written"); }
    void onWriteFailed(u32, const KzNetErrorRecord* e) override { calls.push_back("write failed " + hex(e)); }
    void onReadDone(u32, u32 n) override {
        bytes = n;
        calls.push_back("read " + std::to_string(n));
    }
    void onReadFailed(u32, const KzNetErrorRecord* e) override { calls.push_back("read failed " + hex(e)); }
    std::vector<std::string> take() {
        std::vector<std::string> out;
        out.swap(calls);
        return out;
    }
};

using Calls = std::vector<std::string>;

class LocalStorageTest : public NetTest {
protected:
    TempFolder folder;
    std::string previous = getCurrentFolder();
    NetTestPeer peer{hub, alice};
    KzNetRoot root;
    KzNetWinsockContext context{0};
    Heard heard;

    LocalStorageTest() { EXPECT_TRUE(setCurrentFolder(folder.str().c_str())); }
    ~LocalStorageTest() override { setCurrentFolder(previous.c_str()); }

    std::unique_ptr<KzNetStorage> make(u32 flags) {
        std::unique_ptr<KzNetStorage> storage(root.createStorage(&context, KzNetRoot::SERVICE_SOCKET, flags));
        if (storage) storage->setListener(&heard);
        return storage;
    }
    void frames(KzNetStorage& storage, int n = 2) {
        for (int i = 0; i < n; ++i) {
            peer.use();
            root.tick(&context);
            storage.update();
        }
    }
};

TEST_F(LocalStorageTest, TheFactoryMakesTitleAndUserStorages) {
    EXPECT_EQ(make(2), nullptr);
    EXPECT_EQ(root.createStorage(&context, KzNetRoot::SERVICE_STORE, 2 | 8), nullptr);
    auto title = make(2 | 8);
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(static_cast<KzNetLocalStorage*>(title.get())->getFolder(), "KzNetLocalTitleStorage\\");
    auto user = make(2 | 16);
    ASSERT_NE(user, nullptr);
    const std::string userFolder = static_cast<KzNetLocalStorage*>(user.get())->getFolder();
    EXPECT_EQ(userFolder.rfind("KzNetLocalUserStorage\\", 0), 0u);
    EXPECT_EQ(userFolder.back(), '\\');
    EXPECT_EQ(userFolder.find("..", 0), std::string::npos);
}

TEST_F(LocalStorageTest, WriteReadAndTheirErrors) {
    auto storage = make(2 | 8);
    auto& local = static_cast<KzNetLocalStorage&>(*storage);
    const char data[] = "hello";
    char back[16] = {};

    // Before opening: refused, and no file appears.
    storage->postWrite(nullptr, data, 5);
    frames(*storage);
    EXPECT_EQ(heard.take(), (Calls{"write failed 800A0005/0"}));
    EXPECT_FALSE(std::filesystem::exists(folder.path / "KzNetLocalTitleStorage"));

    storage->postOpen(nullptr, "a.dat");
    frames(*storage);
    EXPECT_STREQ(local.getPath(), "KzNetLocalTitleStorage\\a.dat");
    // The first write makes the folder.
    storage->postWrite(nullptr, data, 5);
    storage->postWrite(nullptr, data, 0);
    storage->postWrite(nullptr, nullptr, 5);
    frames(*storage, 6);
    EXPECT_EQ(heard.take(), (Calls{"opened", "written", "write failed 800A0002/2", "write failed 800A0002/1"}));
    EXPECT_TRUE(std::filesystem::exists(folder.path / "KzNetLocalTitleStorage" / "a.dat"));

    storage->postRead(nullptr, back, sizeof(back));
    frames(*storage);
    EXPECT_EQ(heard.take(), (Calls{"read 5"}));
    EXPECT_EQ(std::string(back, 5), "hello");
    // A read of a missing file reads nothing.
    storage->postOpen(nullptr, "missing.dat");
    storage->postRead(nullptr, back, sizeof(back));
    frames(*storage, 3);
    EXPECT_EQ(heard.take(), (Calls{"opened", "read 0"}));
}

TEST_F(LocalStorageTest, NamesStayInsideTheFolder) {
    std::filesystem::create_directories(folder.path / "KzNetLocalTitleStorage");
    std::ofstream(folder.path / "keep.dat") << "x";
    std::ofstream(folder.path / "KzNetLocalTitleStorage" / "gone.dat") << "x";
    auto storage = make(2 | 8);
    for (const char* name : {"..\\keep.dat", "../keep.dat", "sub\\x", "..", ""}) {
        storage->postDelete(nullptr, name);
        storage->postOpen(nullptr, name);
        frames(*storage, 3);
        EXPECT_EQ(heard.take(), (Calls{"delete failed 800A0002/3", "open failed 800A0002/3"})) << name;
    }
    const std::string tooLong(300, 'n');
    storage->postOpen(nullptr, tooLong.c_str());
    frames(*storage, 3);
    EXPECT_EQ(heard.take(), (Calls{"open failed 800A0002/3"}));
    storage->postDelete(nullptr, nullptr);
    frames(*storage, 3);
    EXPECT_EQ(heard.take(), (Calls{"delete failed 800A0002/1"}));
    EXPECT_TRUE(std::filesystem::exists(folder.path / "keep.dat"));

    // A plain name is deleted inside the folder, not where the name points.
    std::ofstream(folder.path / "gone.dat") << "x";
    storage->postDelete(nullptr, "gone.dat");
    frames(*storage);
    EXPECT_EQ(heard.take(), (Calls{"deleted"}));
    EXPECT_FALSE(std::filesystem::exists(folder.path / "KzNetLocalTitleStorage" / "gone.dat"));
    EXPECT_TRUE(std::filesystem::exists(folder.path / "gone.dat"));
}

TEST_F(LocalStorageTest, EnumerationListsAtMostSixtyFourFiles) {
    const auto titleFolder = folder.path / "KzNetLocalTitleStorage";
    std::filesystem::create_directories(titleFolder / "sub");
    for (int i = 0; i < 70; ++i) std::ofstream(titleFolder / ("f" + std::to_string(i))) << i;
    std::ofstream(titleFolder / ".hidden") << "x";
    auto storage = make(2 | 8);
    storage->postEnumerate(nullptr);
    frames(*storage);
    EXPECT_EQ(heard.take(), (Calls{"enumerated 64"}));
    for (const std::string& name : heard.names) {
        EXPECT_NE(name[0], '.');
        EXPECT_NE(name, "sub");
    }
    EXPECT_NE(storage->getFileTable()->mEntry[0].mTime, 0u);
}

TEST_F(LocalStorageTest, ConflictsQueueAndAFatalStorageClosesThenDies) {
    auto storage = make(2 | 8);
    // A read and a write pushed together run one after the other.
    const char data[] = "abc";
    char back[8] = {};
    storage->postOpen(nullptr, "c.dat");
    frames(*storage, 1);
    storage->postWrite(nullptr, data, 3);
    storage->postRead(nullptr, back, 8);
    KzNetRequest* write = storage->getRequestQueue().getSlot(0);
    ASSERT_NE(write, nullptr);
    write->mStatus = KzNetRequest::STATUS_RUNNING;
    KzNetRequest read(KzNetStorage::REQUEST_READ, 1), enumerate(KzNetStorage::REQUEST_ENUMERATE, 2),
        del(KzNetStorage::REQUEST_DELETE, 3);
    EXPECT_FALSE(storage->canStart(&read));
    EXPECT_TRUE(storage->canStart(&enumerate));
    EXPECT_FALSE(storage->canStart(&del));
    frames(*storage, 2);
    EXPECT_EQ(heard.take(), (Calls{"opened", "written", "read 3"}));

    // Fatal: a close is still accepted, an open is refused with the record.
    storage->setFatal(KzNetStorage::ERROR_CLOSING, 0, KZ_NET_NO_NATIVE);
    storage->postOpen(nullptr, "d.dat");
    frames(*storage, 3);
    EXPECT_EQ(heard.take(), (Calls{"fatal 800A0006/0", "open failed 800A0006/0", "dead"}));
    EXPECT_EQ(storage->getState(), KzNetStorage::STATE_DEAD);
    EXPECT_FALSE(storage->isOpened());
    frames(*storage, 2);
    EXPECT_TRUE(heard.take().empty());
    u32 close = 0;
    storage->postClose(&close);
    frames(*storage, 1);
    EXPECT_EQ(heard.take(), (Calls{"closed"}));

    storage.reset();
    EXPECT_EQ(heard.take(), (Calls{"detach"}));
}

TEST_F(LocalStorageTest, WithoutAContextTheStorageTurnsFatal) {
    KzNetLocalStorage lone(nullptr, KzNetLocalStorage::KIND_TITLE);
    lone.setListener(&heard);
    lone.update();
    lone.update();
    EXPECT_EQ(heard.take(), (Calls{"fatal 800A0008/0", "dead"}));
    lone.clearListener();
}

}  // namespace
