#include <gtest/gtest.h>
#include <zlib.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <random>
#include <string>
#include <vector>

#include "engine/core/KzFile.h"
#include "engine/core/KzFileStream.h"
#include "engine/core/KzStream.h"
#include "engine/resource/sResource.h"
#include "platform/win32/System.h"
#include "tests/support/Wait.h"

namespace {

using Bytes = std::vector<u8>;

// ---- Resource classes of the tests -------------------------------------------

// Queued requests: records the order of its loads. A file starting with 'G'
// holds the loader in load until the test opens the gate.
class rQueued : public cResource {
    KZ_DTI_DECLARE(rQueued)
public:
    static inline std::mutex sLock;
    static inline std::vector<std::string> sOrder;
    static inline std::atomic<bool> sGateOpen{true};
    static inline std::atomic<bool> sInGate{false};
    const char* getExtension() override { return "que"; }
    bool load(KzStream* stream) override {
        char first = 0;
        stream->read(&first, 1);
        {
            std::lock_guard<std::mutex> guard(sLock);
            sOrder.emplace_back(getPath());
        }
        if (first == 'G') {
            sInGate = true;
            testsupport::waitUntil([] { return sGateOpen.load(); });
        }
        return first != '!';
    }
};
KZ_DTI_DEFINE(rQueued, cResource, 0, 0);

// An archive member: reads its whole stream in uneven pieces.
// The member at sHoldPath stops after its first piece until it is cancelled.
class rMember : public cResource {
    KZ_DTI_DECLARE(rMember)
public:
    static inline std::atomic<int> sLoads{0};
    static inline std::atomic<int> sPostLoads{0};
    static inline std::string sHoldPath;
    static inline std::atomic<bool> sHeld{false};
    const char* getExtension() override { return "mbr"; }
    bool load(KzStream* stream) override {
        ++sLoads;
        mData.assign(stream->getSize(), 0);
        u32 at = 0;
        while (at < mData.size()) {
            const u32 got = stream->read(mData.data() + at, std::min<u32>(7001, static_cast<u32>(mData.size()) - at));
            if (got == 0) return false;
            at += got;
            if (!sHoldPath.empty() && sHoldPath == getPath() && !sHeld) {
                sHeld = true;
                testsupport::waitUntil([&] { return (getState() & STATE_CANCELLED) != 0; });
            }
        }
        return true;
    }
    bool postLoad() override {
        ++sPostLoads;
        return true;
    }
    Bytes mData;
};
KZ_DTI_DEFINE(rMember, cResource, 0, 0);

struct MemberSpec {
    std::string path;
    u32 offset;
    u32 packed;
    u32 unpacked;
};

// Test archive: u32 count, then per member u32 offset, packed, unpacked and a
// 32-byte path; then the members' packed data. Offsets count from the end of
// the table.
class rTestArchive : public cResource {
    KZ_DTI_DECLARE(rTestArchive)
public:
    ~rTestArchive() override {
        for (cResource* m : mMembers) m->release();
    }
    const char* getExtension() override { return "tarc"; }
    bool load(KzStream* stream) override {
        u32 count = 0;
        if (stream->read(&count, 4) != 4 || count > 64) return false;
        std::vector<MemberSpec> specs(count);
        for (MemberSpec& s : specs) {
            char path[32] = {};
            if (stream->read(&s.offset, 4) != 4 || stream->read(&s.packed, 4) != 4 ||
                stream->read(&s.unpacked, 4) != 4 || stream->read(path, 32) != 32)
                return false;
            path[31] = '\0';
            s.path = path;
        }
        sResource* manager = sResource::getInstance();
        manager->beginArchive(stream);
        for (const MemberSpec& s : specs) {
            cResource* m = manager->addArchiveJob(s.path.c_str(), &rMember::DTI, s.offset, s.packed, s.unpacked, 2);
            if (m) mMembers.push_back(m);
        }
        return manager->runArchiveJobs(this);
    }
    std::vector<cResource*> mMembers;
};
KZ_DTI_DEFINE(rTestArchive, cResource, 0, 0);

// ---- Data ---------------------------------------------------------------------

Bytes makeData(u32 size, u32 seed, bool compressible) {
    Bytes data(size);
    std::mt19937 random(seed);
    for (u32 i = 0; i < size; ++i)
        data[i] = compressible ? static_cast<u8>((i / 64 + seed) % 7 + 'a') : static_cast<u8>(random());
    return data;
}

Bytes deflateBytes(const Bytes& data) {
    uLongf size = compressBound(static_cast<uLong>(data.size()));
    Bytes out(size);
    EXPECT_EQ(compress2(out.data(), &size, data.data(), static_cast<uLong>(data.size()), 6), Z_OK);
    out.resize(size);
    return out;
}

struct Member {
    std::string path;
    Bytes data;
    Bytes packed;
};

// The table and data of an archive whose members follow each other.
Bytes buildArchive(const std::vector<Member>& members, std::vector<MemberSpec>* table = nullptr) {
    std::vector<MemberSpec> specs;
    u32 offset = 0;
    for (const Member& m : members) {
        specs.push_back({m.path, offset, static_cast<u32>(m.packed.size()), static_cast<u32>(m.data.size())});
        offset += static_cast<u32>(m.packed.size());
    }
    if (table) {
        if (table->empty()) {
            *table = specs;
        } else {
            specs = *table;
        }
    }
    Bytes out;
    auto put32 = [&](u32 v) {
        for (int i = 0; i < 4; ++i) out.push_back(static_cast<u8>(v >> (8 * i)));
    };
    put32(static_cast<u32>(specs.size()));
    for (const MemberSpec& s : specs) {
        put32(s.offset);
        put32(s.packed);
        put32(s.unpacked);
        char path[32] = {};
        std::strncpy(path, s.path.c_str(), 31);
        out.insert(out.end(), path, path + 32);
    }
    for (const Member& m : members) out.insert(out.end(), m.packed.begin(), m.packed.end());
    return out;
}

Member member(const std::string& path, u32 size, u32 seed, bool compressible) {
    Member m{path, makeData(size, seed, compressible), {}};
    m.packed = deflateBytes(m.data);
    return m;
}

// ---- Fixture ------------------------------------------------------------------

class LoaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/quenvar_loader_XXXXXX";
        root = mkdtemp(pattern);
        std::filesystem::create_directories(root + "/resource/game");
        std::filesystem::create_directories(root + "/nativePC");
        saved = getCurrentFolder();
        ASSERT_TRUE(setCurrentFolder(root.c_str()));
        rQueued::sOrder.clear();
        rQueued::sGateOpen = true;
        rQueued::sInGate = false;
        rMember::sLoads = 0;
        rMember::sPostLoads = 0;
        rMember::sHoldPath.clear();
        rMember::sHeld = false;
        win32::headless::setProcessorCount(processors);
        manager = new sResource;
    }
    void TearDown() override {
        rQueued::sGateOpen = true;
        delete manager;
        win32::headless::setProcessorCount(0);
        setCurrentFolder(saved.c_str());
        std::filesystem::remove_all(root);
    }
    void write(const std::string& relative, const Bytes& data) {
        std::ofstream(root + "/resource/" + relative, std::ios::binary)
            .write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
    }
    void write(const std::string& relative, const std::string& text) { write(relative, Bytes(text.begin(), text.end())); }
    static bool finished(cResource* r) { return (r->getState() & (cResource::STATE_LOADED | cResource::STATE_FAILED)) != 0; }
    // Decodes the archive bytes on this thread, as the loader would.
    bool decode(const Bytes& file, rTestArchive* archive) {
        KzMemoryStream stream(const_cast<u8*>(file.data()), static_cast<u32>(file.size()), KzMemoryStream::MODE_READ);
        archive->setSize(static_cast<u32>(file.size()));
        return archive->load(&stream);
    }
    rMember* find(const std::string& path) {
        return static_cast<rMember*>(manager->create(&rMember::DTI, path.c_str(), sResource::FLAG_LOOKUP));
    }

    u32 processors = 8;
    std::string root;
    std::string saved;
    sResource* manager = nullptr;
};

// ---- Queued requests ----------------------------------------------------------

TEST_F(LoaderTest, QueuedRequestsLoadInOrderAndDropTheQueueReference) {
    write("game/a.que", "alpha");
    write("game/b.que", "beta");
    write("game/empty.que", "");
    cResource* a = manager->create(&rQueued::DTI, "game\\a", sResource::FLAG_REQUEST);
    cResource* b = manager->create(&rQueued::DTI, "game\\b", sResource::FLAG_REQUEST | sResource::FLAG_HDD_CACHE);
    cResource* missing = manager->create(&rQueued::DTI, "game\\missing", sResource::FLAG_REQUEST);
    cResource* empty = manager->create(&rQueued::DTI, "game\\empty", sResource::FLAG_REQUEST);
    ASSERT_TRUE(a && b && missing && empty);
    ASSERT_TRUE(testsupport::waitUntil([&] { return !manager->isLoading(); })) << "the loader never finished";
    for (cResource* r : {a, b, missing, empty}) {
        ASSERT_TRUE(testsupport::waitUntil([&] { return r->getRefCount() == 1; })) << r->getPath();
    }
    EXPECT_TRUE(a->isLoaded());
    EXPECT_TRUE(b->isLoaded());
    EXPECT_GT(b->getTag(), a->getTag());
    EXPECT_EQ(b->getAttr() & cResource::ATTR_HDD_CACHE, static_cast<u32>(cResource::ATTR_HDD_CACHE));
    EXPECT_EQ(a->getSize(), 5u);
    // A missing file fails softly, and so does an empty one.
    EXPECT_TRUE(missing->isFailed());
    EXPECT_TRUE(empty->isFailed());
    {
        std::lock_guard<std::mutex> guard(rQueued::sLock);
        EXPECT_EQ(rQueued::sOrder, (std::vector<std::string>{"game\\a", "game\\b"}));
    }
    // A loaded entry is shared; a failed one leaves the table at the next look-up.
    EXPECT_EQ(manager->create(&rQueued::DTI, "game\\a", sResource::FLAG_REQUEST), a);
    a->release();
    EXPECT_EQ(manager->create(&rQueued::DTI, "game\\missing", sResource::FLAG_LOOKUP), nullptr);
    for (cResource* r : {a, b, missing, empty}) r->release();
}

TEST_F(LoaderTest, RequestFlagsCountsAndBothLoadFlags) {
    write("game/gate.que", "G");
    write("game/both.que", "both");
    rQueued::sGateOpen = false;
    cResource* gate = manager->create(&rQueued::DTI, "game\\gate", sResource::FLAG_REQUEST);
    ASSERT_NE(gate, nullptr);
    ASSERT_TRUE(testsupport::waitUntil([] { return rQueued::sInGate.load(); })) << "the loader never took the request";
    cResource* queued = manager->create(&rQueued::DTI, "game\\later", sResource::FLAG_REQUEST | sResource::FLAG_BACKGROUND);
    ASSERT_NE(queued, nullptr);
    EXPECT_EQ(queued->getRefCount(), 2);
    EXPECT_EQ(queued->getAttr() & cResource::ATTR_ARCHIVE_SYNC, static_cast<u32>(cResource::ATTR_ARCHIVE_SYNC));
    EXPECT_TRUE(manager->isLoading());
    // Both flags: loaded at once, and the queued entry (the same object) is
    // returned with one reference for the caller.
    cResource* both = manager->create(&rQueued::DTI, "game\\both", sResource::FLAG_LOAD | sResource::FLAG_REQUEST);
    ASSERT_NE(both, nullptr);
    EXPECT_TRUE(both->isLoaded());
    EXPECT_EQ(both->getRefCount(), 1);
    rQueued::sGateOpen = true;
    ASSERT_TRUE(testsupport::waitUntil([&] { return !manager->isLoading() && queued->getRefCount() == 1; }));
    EXPECT_TRUE(gate->isLoaded());
    EXPECT_TRUE(queued->isFailed());  // no file
    for (cResource* r : {gate, queued, both}) r->release();
}

TEST_F(LoaderTest, CancelledRequestFailsUnread) {
    write("game/gate.que", "G");
    write("game/b.que", "beta");
    rQueued::sGateOpen = false;
    cResource* gate = manager->create(&rQueued::DTI, "game\\gate", sResource::FLAG_REQUEST);
    ASSERT_TRUE(testsupport::waitUntil([] { return rQueued::sInGate.load(); })) << "the loader never took the request";
    cResource* b = manager->create(&rQueued::DTI, "game\\b", sResource::FLAG_REQUEST);
    ASSERT_NE(b, nullptr);
    b->addState(cResource::STATE_CANCELLED);
    rQueued::sGateOpen = true;
    ASSERT_TRUE(testsupport::waitUntil([&] { return finished(b) && b->getRefCount() == 1; }));
    EXPECT_TRUE(b->isFailed());
    EXPECT_FALSE(b->isLoaded());
    {
        std::lock_guard<std::mutex> guard(rQueued::sLock);
        EXPECT_EQ(rQueued::sOrder, std::vector<std::string>{"game\\gate"});
    }
    gate->release();
    b->release();
}

TEST_F(LoaderTest, AStreamOfAKeyBeingLoadedSharesTheEntryInsteadOfLoadingItAgain) {
    write("game/gate.que", "G");
    rQueued::sGateOpen = false;
    cResource* queued = manager->create(&rQueued::DTI, "game\\gate", sResource::FLAG_REQUEST);
    ASSERT_TRUE(testsupport::waitUntil([] { return rQueued::sInGate.load(); })) << "the loader never took the request";
    // An archive member of the same key arrives while the loader is inside load.
    char data[] = "member bytes";
    KzMemoryStream stream(data, sizeof(data), KzMemoryStream::MODE_READ);
    std::atomic<cResource*> shared{nullptr};
    std::atomic<bool> returned{false};
    testsupport::TestThread member([&] {
        shared = manager->createFromStream(&stream, &rQueued::DTI, "game\\gate", 2);
        returned = true;
    });
    EXPECT_FALSE(returned.load()) << "the member did not wait for the load in progress";
    rQueued::sGateOpen = true;
    ASSERT_TRUE(member.join()) << "createFromStream never returned";
    ASSERT_EQ(shared.load(), queued);
    EXPECT_TRUE(queued->isLoaded());
    {
        std::lock_guard<std::mutex> guard(rQueued::sLock);
        EXPECT_EQ(rQueued::sOrder, std::vector<std::string>{"game\\gate"});
    }
    ASSERT_TRUE(testsupport::waitUntil([&] { return queued->getRefCount() == 2; }));
    shared.load()->release();
    queued->release();
}

TEST_F(LoaderTest, FullQueueFailsTheNewRequest) {
    write("game/gate.que", "G");
    rQueued::sGateOpen = false;
    cResource* gate = manager->create(&rQueued::DTI, "game\\gate", sResource::FLAG_REQUEST);
    ASSERT_TRUE(testsupport::waitUntil([] { return rQueued::sInGate.load(); }));
    std::vector<cResource*> held;
    for (u32 i = 0; i <= sResource::QUEUE_MAX; ++i) {
        const std::string path = "game\\q" + std::to_string(i);
        held.push_back(manager->create(&rQueued::DTI, path.c_str(), sResource::FLAG_REQUEST));
        ASSERT_NE(held.back(), nullptr);
    }
    EXPECT_FALSE(held[sResource::QUEUE_MAX - 1]->isFailed());
    EXPECT_TRUE(held.back()->isFailed());
    EXPECT_EQ(held.back()->getRefCount(), 1);
    rQueued::sGateOpen = true;
    ASSERT_TRUE(testsupport::waitUntil([&] { return !manager->isLoading(); }));
    for (cResource* r : held) r->release();
    gate->release();
}

TEST_F(LoaderTest, StopLoaderCancelsEverythingAndDrainsTheQueue) {
    write("game/gate.que", "G");
    write("game/b.que", "beta");
    write("game/c.que", "gamma");
    rQueued::sGateOpen = false;
    cResource* gate = manager->create(&rQueued::DTI, "game\\gate", sResource::FLAG_REQUEST);
    ASSERT_TRUE(testsupport::waitUntil([] { return rQueued::sInGate.load(); }));
    cResource* b = manager->create(&rQueued::DTI, "game\\b", sResource::FLAG_REQUEST);
    cResource* c = manager->create(&rQueued::DTI, "game\\c", sResource::FLAG_REQUEST);
    testsupport::TestThread stopper([&] { manager->stopLoader(); });
    // The stop cancels every registered resource before it waits for the loader.
    ASSERT_TRUE(testsupport::waitUntil([&] { return (c->getState() & cResource::STATE_CANCELLED) != 0; }));
    rQueued::sGateOpen = true;
    ASSERT_TRUE(stopper.join()) << "stopLoader never returned";
    EXPECT_FALSE(manager->hasLoader());
    EXPECT_FALSE(manager->isLoading());
    for (cResource* r : {b, c}) {
        EXPECT_TRUE(r->isFailed()) << r->getPath();
        EXPECT_EQ(r->getRefCount(), 1) << r->getPath();
    }
    {
        std::lock_guard<std::mutex> guard(rQueued::sLock);
        EXPECT_EQ(rQueued::sOrder, std::vector<std::string>{"game\\gate"});
    }
    // Nobody serves a request now: it fails at once instead of waiting.
    cResource* late = manager->create(&rQueued::DTI, "game\\b", sResource::FLAG_REQUEST);
    ASSERT_NE(late, nullptr);
    EXPECT_TRUE(late->isFailed());
    for (cResource* r : {gate, b, c, late}) r->release();
    manager->stopLoader();  // a second stop does nothing
}

TEST_F(LoaderTest, StopLoaderDuringAParallelDecodeCancelsTheArchive) {
    // Members far larger than the ring, so most of the file is still unread
    // when the stop comes.
    std::vector<Member> members;
    for (int i = 0; i < 4; ++i) members.push_back(member("s\\m" + std::to_string(i), 1536u << 10, 40 + i, false));
    write("game/big.tarc", buildArchive(members));
    rMember::sHoldPath = "s\\m1";
    cResource* archive = manager->create(&rTestArchive::DTI, "game\\big", sResource::FLAG_REQUEST);
    ASSERT_NE(archive, nullptr);
    ASSERT_TRUE(testsupport::waitUntil([] { return rMember::sHeld.load(); })) << "the decoding never reached the member";
    testsupport::TestThread stopper([&] { manager->stopLoader(); });
    ASSERT_TRUE(stopper.join()) << "stopLoader never returned";
    EXPECT_FALSE(manager->hasLoader());
    EXPECT_TRUE(archive->isFailed());
    EXPECT_FALSE(archive->isLoaded());
    EXPECT_TRUE(archive->getState() & cResource::STATE_CANCELLED);
    EXPECT_EQ(archive->getRefCount(), 1);
    archive->release();
}

TEST_F(LoaderTest, PathsThatWouldShareAKeyOrLeaveTheFoldersAreRefused) {
    const std::string longest(63, 'x');
    const std::string tooLong(64, 'x');
    struct Case {
        std::string path;
        bool accepted;
    };
    const Case cases[] = {
        {longest, true},          {"\\" + longest, true}, {"ab\\\\" + std::string(60, 'x'), true}, {tooLong, false},
        {"game\\..\\x", false},   {"..", false},                      {"c:\\x", false},
        {"\\\\x", false},         {"/x", false},                      {"game\\..x\\y", true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(cResource::isValidPath(c.path.c_str()), c.accepted) << c.path;
        if (c.accepted) continue;
        EXPECT_EQ(manager->create(&rQueued::DTI, c.path.c_str(), sResource::FLAG_REQUEST), nullptr) << c.path;
        EXPECT_EQ(manager->create(&rQueued::DTI, c.path.c_str(), sResource::FLAG_ENTRY), nullptr) << c.path;
        EXPECT_EQ(manager->createEntry(&rQueued::DTI, c.path.c_str(), 0, 2), nullptr) << c.path;
    }
    for (u32 i = 0; i < sResource::SLOTS; ++i) EXPECT_EQ(manager->getSlot(i), nullptr);
}

TEST(LoaderThreadsTest, WorkerCountFollowsTheLogicalProcessors) {
    const std::string saved = getCurrentFolder();
    struct Case {
        u32 processors;
        u32 workers;
        bool background;
    };
    for (const Case& c : {Case{1, 1, true}, Case{2, 1, false}, Case{3, 2, false}, Case{8, 3, false}}) {
        win32::headless::setProcessorCount(c.processors);
        auto* manager = new sResource;
        EXPECT_EQ(manager->getWorkerNum(), c.workers) << c.processors;
        EXPECT_EQ(manager->mForceBackGround, c.background) << c.processors;
        EXPECT_TRUE(manager->hasLoader());
        delete manager;
        setCurrentFolder(saved.c_str());
    }
    win32::headless::setProcessorCount(0);
}

// ---- Archives -----------------------------------------------------------------

class ArchiveTest : public LoaderTest, public ::testing::WithParamInterface<u32> {
protected:
    void SetUp() override {
        processors = GetParam();
        LoaderTest::SetUp();
    }
};

TEST_P(ArchiveTest, MembersDecodeByteIdenticalThroughTheRing) {
    // Larger than the ring packed, small ones around it, mixed compressibility.
    std::vector<Member> members = {
        member("m\\small", 1000, 1, true),
        member("m\\huge", (1u << 20) + 300000, 2, false),
        member("m\\text", 900000, 3, true),
        member("m\\tiny", 1, 4, false),
        member("m\\mid", 200000, 5, false),
    };
    ASSERT_GT(members[1].packed.size(), sResource::RING_SIZE);
    const Bytes file = buildArchive(members);
    auto* archive = static_cast<rTestArchive*>(KzDTI::find("rTestArchive")->newInstance());
    EXPECT_TRUE(decode(file, archive));
    EXPECT_EQ(rMember::sLoads.load(), 5);
    EXPECT_EQ(rMember::sPostLoads.load(), 5);
    for (const Member& m : members) {
        rMember* r = find(m.path);
        ASSERT_NE(r, nullptr) << m.path;
        EXPECT_TRUE(r->isLoaded()) << m.path;
        EXPECT_GE(r->getTag(), 1u) << m.path;
        EXPECT_TRUE(r->mData == m.data) << m.path;
        r->release();
    }
    // Every member loaded already: no load, no postLoad, and success.
    rMember::sLoads = 0;
    rMember::sPostLoads = 0;
    auto* again = static_cast<rTestArchive*>(KzDTI::find("rTestArchive")->newInstance());
    EXPECT_TRUE(decode(file, again));
    EXPECT_EQ(rMember::sLoads.load(), 0);
    EXPECT_EQ(rMember::sPostLoads.load(), 0);
    delete again;
    delete archive;
}

TEST_P(ArchiveTest, DamagedMembersFailTheDecoding) {
    struct Case {
        const char* name;
        int kind;
    };
    // 0: a member's stream cut short; 1: its unpacked size larger than the
    // stream gives; 2: its data past the end of the file; 3: a member placed
    // before the one it follows; 4: its packed bytes corrupted.
    for (const Case& c : {Case{"truncated", 0}, Case{"short stream", 1}, Case{"past the end", 2},
                          Case{"descending", 3}, Case{"corrupt", 4}}) {
        SCOPED_TRACE(c.name);
        std::vector<Member> members = {member("d\\first", 300000, 11, false), member("d\\second", 400000, 12, false),
                                       member("d\\third", 5000, 13, true)};
        std::vector<MemberSpec> table;
        buildArchive(members, &table);
        switch (c.kind) {
            case 0:
                members[1].packed.resize(members[1].packed.size() / 2);
                table.clear();
                break;
            case 1:
                table[1].unpacked += 10;
                break;
            case 2:
                table[2].offset += 5000000;
                break;
            case 3:
                std::swap(table[1].offset, table[2].offset);
                break;
            case 4:
                for (u32 i = 100; i < 2000; ++i) members[1].packed[i] ^= 0x5A;
                break;
        }
        const Bytes file = buildArchive(members, &table);
        auto* archive = static_cast<rTestArchive*>(KzDTI::find("rTestArchive")->newInstance());
        EXPECT_FALSE(decode(file, archive));
        // A failed decoding reports no member as loaded.
        for (cResource* m : archive->mMembers) EXPECT_FALSE(m->isLoaded()) << m->getPath();
        delete archive;
        for (const char* path : {"d\\first", "d\\second", "d\\third"}) EXPECT_EQ(find(path), nullptr) << path;
    }
}

TEST_P(ArchiveTest, RingAndOwnReadsDecodeTheSameMembers) {
    // From memory every member goes through the ring (which wraps several
    // times here); from a file the large ones, and those the reader has not
    // reached when a worker takes them, are read by their workers.
    // Both give the same bytes, and so does a cut file on either path.
    struct Source {
        const char* prefix;
        bool fromFile;
    };
    for (const Source& source : {Source{"r", false}, Source{"f", true}}) {
        SCOPED_TRACE(source.prefix);
        const std::string p = source.prefix;
        std::vector<Member> members = {member(p + "\\a", 3000000, 31, false), member(p + "\\b", 1000, 32, true)};
        for (u32 i = 0; i < 12; ++i) members.push_back(member(p + "\\s" + std::to_string(i), 120000 + 9000 * i, 33 + i, false));
        members.push_back(member(p + "\\c", 2000000, 50, true));
        members.push_back(member(p + "\\d", 700000, 51, false));
        ASSERT_GE(members[0].packed.size(), sResource::OWN_READ_MIN);
        ASSERT_LT(members[2].packed.size(), sResource::OWN_READ_MIN);
        const Bytes file = buildArchive(members);
        for (bool cut : {false, true}) {
            SCOPED_TRACE(cut ? "cut" : "whole");
            // A cut file ends inside the last (large) member.
            const Bytes bytes(file.begin(), cut ? file.end() - 1000 : file.end());
            auto* archive = static_cast<rTestArchive*>(KzDTI::find("rTestArchive")->newInstance());
            bool ok = false;
            if (source.fromFile) {
                write("game/pair.tarc", bytes);
                KzFile handle;
                handle.open((root + "/resource/game/pair.tarc").c_str(), KzFile::MODE_READ_ASYNC);
                KzFileStream stream(&handle);
                archive->setSize(static_cast<u32>(bytes.size()));
                ok = archive->load(&stream);
                handle.close();
            } else {
                ok = decode(bytes, archive);
            }
            EXPECT_EQ(ok, !cut);
            for (const Member& m : members) {
                if (cut) break;
                rMember* r = find(m.path);
                ASSERT_NE(r, nullptr) << m.path;
                EXPECT_TRUE(r->isLoaded()) << m.path;
                EXPECT_TRUE(r->mData == m.data) << m.path;
                r->release();
            }
            delete archive;
            // A failed decoding leaves no member behind.
            for (const Member& m : members) EXPECT_EQ(find(m.path), nullptr) << m.path;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Workers, ArchiveTest, ::testing::Values(1u, 8u),
                         [](const ::testing::TestParamInfo<u32>& param) {
                             return std::to_string(param.param) + "Processors";
                         });

TEST_F(LoaderTest, ArchiveRequestedThroughTheLoaderThread) {
    std::vector<Member> members = {member("a\\one", 700000, 21, false), member("a\\two", 50000, 22, true)};
    write("game/pack.tarc", buildArchive(members));
    cResource* archive = manager->create(&rTestArchive::DTI, "game\\pack", sResource::FLAG_REQUEST);
    ASSERT_NE(archive, nullptr);
    ASSERT_TRUE(testsupport::waitUntil([&] { return finished(archive); })) << "the archive never finished";
    EXPECT_TRUE(archive->isLoaded());
    for (const Member& m : members) {
        rMember* r = find(m.path);
        ASSERT_NE(r, nullptr) << m.path;
        EXPECT_TRUE(r->mData == m.data) << m.path;
        r->release();
    }
    archive->release();
}

}  // namespace
