#include "engine/resource/rArchive.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "engine/core/KzFile.h"
#include "engine/core/KzFileStream.h"
#include "engine/core/KzPropertyList.h"
#include "engine/resource/sResource.h"
#include "platform/win32/System.h"
#include "tests/support/Wait.h"
#include "tools/arctool/ArcTool.h"

namespace {

using arctool::Bytes;

// An archive member: keeps its whole stream; a short read fails its load.
class rArcTestMember : public cResource {
    KZ_DTI_DECLARE(rArcTestMember)
public:
    rArcTestMember() { mAttr = 0x12; }
    const char* getExtension() override { return "atm"; }
    bool load(KzStream* stream) override {
        mData.assign(stream->getSize(), 0);
        u32 at = 0;
        while (at < mData.size()) {
            const u32 got = stream->read(mData.data() + at, std::min<u32>(5003, static_cast<u32>(mData.size()) - at));
            if (got == 0) return false;
            at += got;
        }
        return true;
    }
    Bytes mData;
};
KZ_DTI_DEFINE(rArcTestMember, cResource, 0, 0);

// A member class that does not look at what its reads return.
class rArcTestCredulous : public cResource {
    KZ_DTI_DECLARE(rArcTestCredulous)
public:
    const char* getExtension() override { return "atc"; }
    bool load(KzStream* stream) override {
        std::vector<u8> data(stream->getSize());
        stream->read(data.data(), static_cast<u32>(data.size()));
        return true;
    }
};
KZ_DTI_DEFINE(rArcTestCredulous, cResource, 0, 0);

// Counts the bytes read through it.
class CountingStream : public KzMemoryStream {
public:
    CountingStream(const Bytes& data)
        : KzMemoryStream(const_cast<u8*>(data.data()), static_cast<u32>(data.size()), MODE_READ) {}
    u32 read(void* buffer, u32 size) override {
        const u32 got = KzMemoryStream::read(buffer, size);
        mRead += got;
        return got;
    }
    u64 mRead = 0;
};

Bytes randomBytes(u32 size, u32 seed) {
    Bytes data(size);
    std::mt19937 random(seed);
    for (u8& b : data) b = static_cast<u8>(random());
    return data;
}

arctool::Input input(const std::string& path, const Bytes& data, u32 q = 2, const KzDTI& dti = rArcTestMember::DTI) {
    return arctool::Input{path, dti.getID(), data, q};
}

Bytes build(const std::vector<arctool::Input>& members) {
    Bytes out;
    std::string error;
    EXPECT_TRUE(arctool::buildArchive(members, &out, &error)) << error;
    return out;
}

void set32(Bytes& file, size_t at, u32 v) {
    for (int i = 0; i < 4; ++i) file[at + i] = static_cast<u8>(v >> (8 * i));
}
size_t entryAt(u32 i) { return rArchive::HEADER_SIZE + rArchive::ENTRY_SIZE * i; }

class ArchiveResourceTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/quenvar_arc_XXXXXX";
        root = mkdtemp(pattern);
        std::filesystem::create_directories(root + "/resource");
        std::filesystem::create_directories(root + "/nativePC/archive");
        saved = getCurrentFolder();
        ASSERT_TRUE(setCurrentFolder(root.c_str()));
        win32::headless::setProcessorCount(processors);
        manager = new sResource;
    }
    void TearDown() override {
        delete manager;
        win32::headless::setProcessorCount(0);
        setCurrentFolder(saved.c_str());
        std::filesystem::remove_all(root);
    }
    void writeArchive(const std::string& name, const Bytes& file) {
        ASSERT_TRUE(arctool::writeFile(root + "/nativePC/archive/" + name + ".arc", file));
    }
    // Loads the bytes as an archive object of its own (not registered).
    rArchive* loadBytes(const Bytes& file, bool* ok, u32 quality = 2) {
        auto* archive = static_cast<rArchive*>(rArchive::DTI.newInstance());
        archive->setQuality(quality);
        KzMemoryStream stream(const_cast<u8*>(file.data()), static_cast<u32>(file.size()), KzMemoryStream::MODE_READ);
        archive->setSize(static_cast<u32>(file.size()));
        *ok = archive->load(&stream);
        return archive;
    }
    // The same through an asynchronous file stream: the workers decode.
    rArchive* loadAsync(const std::string& name, bool* ok) {
        auto* archive = static_cast<rArchive*>(rArchive::DTI.newInstance());
        KzFile file;
        file.open((root + "/nativePC/archive/" + name + ".arc").c_str(), KzFile::MODE_READ_ASYNC);
        KzFileStream stream(&file);
        archive->setSize(stream.getSize());
        *ok = archive->load(&stream);
        file.close();
        return archive;
    }
    rArcTestMember* find(const std::string& path) {
        return static_cast<rArcTestMember*>(manager->create(&rArcTestMember::DTI, path.c_str(), sResource::FLAG_LOOKUP));
    }

    u32 processors = 4;
    std::string root;
    std::string saved;
    sResource* manager = nullptr;
};

TEST_F(ArchiveResourceTest, HeaderIsCheckedBeforeAnythingElse) {
    Bytes file = build({input("h\\a", Bytes(100, 'a'))});
    struct Case {
        const char* name;
        size_t at;
        u32 value;
        u32 width;
        bool ok;
    };
    const Case cases[] = {
        {"version 7", 4, 7, 2, true},    {"version 6", 4, 6, 2, false},    {"version 8", 4, 8, 2, false},
        {"tag", 0, 0x00435242, 4, false}, {"lower-case tag", 0, 0x00637261, 4, false},
    };
    for (const Case& c : cases) {
        Bytes bad = file;
        for (u32 i = 0; i < c.width; ++i) bad[c.at + i] = static_cast<u8>(c.value >> (8 * i));
        CountingStream stream(bad);
        rArchive archive;
        EXPECT_EQ(archive.load(&stream), c.ok) << c.name;
        if (!c.ok) {
            // Nothing past the header was read, and the reason is given.
            EXPECT_EQ(stream.mRead, rArchive::HEADER_SIZE) << c.name;
            EXPECT_NE(std::string(archive.getError()).find("archive"), std::string::npos) << archive.getError();
        }
    }
    rArchive archive;
    Bytes shortHeader(file.begin(), file.begin() + 7);
    CountingStream stream(shortHeader);
    EXPECT_FALSE(archive.load(&stream));
}

TEST_F(ArchiveResourceTest, MembersRegisterUnderTheirClassAndPathWithTheirQuality) {
    const Bytes a = randomBytes(3000, 1);
    const Bytes b(5000, 'b');
    writeArchive("pack", build({input("p\\a", a, 3), input("p\\b", b, 0), input("p\\c", Bytes(10, 'c'), 7)}));
    struct Case {
        u32 flags;
        u32 qa, qb, qc;
    };
    // clamp(archive quality + q - 2, 0, 4)
    for (const Case& c : {Case{0, 3, 0, 4}, Case{sResource::FLAG_QUALITY4, 4, 2, 4}, Case{sResource::FLAG_QUALITY0, 1, 0, 4}}) {
        cResource* archive = manager->create(&rArchive::DTI, "archive\\pack", sResource::FLAG_LOAD | c.flags);
        ASSERT_NE(archive, nullptr);
        auto* arc = static_cast<rArchive*>(archive);
        ASSERT_EQ(arc->getResourceNum(), 3u);
        rArcTestMember* ma = find("p\\a");
        rArcTestMember* mb = find("p\\b");
        ASSERT_TRUE(ma && mb);
        EXPECT_EQ(ma, arc->getResource(0));
        EXPECT_TRUE(ma->mData == a);
        EXPECT_TRUE(mb->mData == b);
        EXPECT_EQ(ma->getSize(), 3000u);
        EXPECT_NE(ma->getAttr() & cResource::ATTR_FROM_STREAM, 0u);
        EXPECT_EQ(ma->getQuality(), c.qa) << std::hex << c.flags;
        EXPECT_EQ(mb->getQuality(), c.qb) << std::hex << c.flags;
        EXPECT_EQ(arc->getResource(2)->getQuality(), c.qc) << std::hex << c.flags;
        EXPECT_EQ(arc->getUnpackedTotal(), 8010u);
        EXPECT_EQ(arc->getUnpackedDone(), 8010u);
        // Archive and look-up hold one each; releasing the archive drops one.
        EXPECT_EQ(ma->getRefCount(), 2);
        archive->release();
        EXPECT_EQ(ma->getRefCount(), 1);
        ma->release();
        mb->release();
        EXPECT_EQ(find("p\\a"), nullptr);
    }
}

TEST_F(ArchiveResourceTest, KeyListsAndTotalSize) {
    writeArchive("one", build({input("k\\loaded", Bytes(1000, 'x'))}));
    cResource* holder = manager->create(&rArchive::DTI, "archive\\one", sResource::FLAG_LOAD);
    ASSERT_NE(holder, nullptr);
    rArcTestMember* loaded = find("k\\loaded");
    ASSERT_NE(loaded, nullptr);
    const s32 before = loaded->getRefCount();
    Bytes keys;
    std::string error;
    ASSERT_TRUE(arctool::buildKeyList({loaded->getID(), cResource::makeKey(rArcTestMember::DTI.getID(), "k\\absent")},
                                      &keys, &error));
    bool ok = false;
    rArchive* list = loadBytes(keys, &ok);
    EXPECT_TRUE(ok) << list->getError();
    ASSERT_EQ(list->getResourceNum(), 2u);
    EXPECT_EQ(list->getResource(0), loaded);
    EXPECT_EQ(list->getResource(1), nullptr);
    EXPECT_EQ(loaded->getRefCount(), before + 1);
    delete list;
    EXPECT_EQ(loaded->getRefCount(), before);

    // A listed entry that is registered but not loaded yet counts nothing.
    cResource* pending = manager->createEntry(&rArcTestMember::DTI, "k\\pending", 500, 2);
    ASSERT_NE(pending, nullptr);
    ASSERT_FALSE(pending->isLoaded());
    ASSERT_TRUE(arctool::buildKeyList({loaded->getID(), pending->getID()}, &keys, &error));
    rArchive* partly = loadBytes(keys, &ok);
    ASSERT_TRUE(ok) << partly->getError();
    EXPECT_EQ(partly->getResource(1), pending);
    EXPECT_EQ(partly->getTotalSize(), 1000u);
    delete partly;
    pending->release();

    // A 1,000-byte member and a key list of three keys: 1,000 + 8 + 3 * 8.
    Bytes three;
    ASSERT_TRUE(arctool::buildKeyList({1, 2, 3}, &three, &error));
    writeArchive("total", build({input("t\\data", Bytes(1000, 'd')), input("t\\keys", three, 2, rArchive::DTI)}));
    cResource* total = manager->create(&rArchive::DTI, "archive\\total", sResource::FLAG_LOAD);
    ASSERT_NE(total, nullptr);
    EXPECT_EQ(static_cast<rArchive*>(total)->getTotalSize(), 1032u);
    KzPropertyList properties;
    total->createProperty(&properties);
    ASSERT_NE(properties.findByName("TotalSize"), nullptr);
    EXPECT_EQ(properties.findByName("TotalSize")->getU32(), 1032u);
    EXPECT_EQ(properties.findByName("ResourceNum")->getU32(), 2u);
    total->release();
    loaded->release();
    holder->release();
    // A key list cut short fails.
    keys.resize(keys.size() - 1);
    rArchive* cut = loadBytes(keys, &ok);
    EXPECT_FALSE(ok);
    EXPECT_EQ(cut->getResourceNum(), 0u);
    delete cut;
}

// Entry tables that do not fit the file fail the load on either path, with
// nothing left registered, and without a worker waiting for data.
TEST_F(ArchiveResourceTest, TablesThatDoNotFitTheFileFail) {
    const std::vector<arctool::Input> members = {input("t\\a", randomBytes(200000, 2)), input("t\\b", randomBytes(300000, 3)),
                                                 input("t\\c", Bytes(1000, 'c'))};
    const Bytes good = build(members);
    const u32 size = static_cast<u32>(good.size());
    struct Case {
        const char* name;
        u32 entry;
        u32 field;  // byte offset in the entry
        u32 value;
    };
    const u32 b = 1;
    const Case cases[] = {
        {"offset inside the table", 0, 76, 8 + 80 * 3 - 1},
        {"offset inside the header", 0, 76, 4},
        {"data past the end", 2, 68, 5000000},
        {"offset past the end", 2, 76, size + 10},
        {"offset wraps", 2, 76, 0xFFFFFFF0u},
        {"descending offsets", b, 76, 8 + 80 * 3},
        {"overlapping members", b, 76, 0},  // filled in below: inside member a
        {"path without NUL", 1, 0, 0x41414141},
        {"path with ..", 1, 0, 0x002E2E},
        {"empty path", 1, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes bad = good;
        if (std::string(c.name) == "path without NUL") {
            std::memset(bad.data() + entryAt(1), 'A', 64);
        } else if (std::string(c.name) == "overlapping members") {
            set32(bad, entryAt(1) + 76, 8 + 80 * 3 + 10);
        } else {
            set32(bad, entryAt(c.entry) + c.field, c.value);
        }
        bool ok = true;
        rArchive* here = loadBytes(bad, &ok);
        EXPECT_FALSE(ok);
        EXPECT_NE(here->getError()[0], '\0');
        delete here;
        writeArchive("bad", bad);
        rArchive* parallel = loadAsync("bad", &ok);
        EXPECT_FALSE(ok);
        delete parallel;
        for (const char* path : {"t\\a", "t\\b", "t\\c"}) EXPECT_EQ(find(path), nullptr) << path;
    }
}

TEST_F(ArchiveResourceTest, DamagedMembersAndUnknownClasses) {
    Bytes file = build({input("d\\a", randomBytes(70000, 4)), input("d\\b", randomBytes(90000, 5))});
    // A truncated member: its stream ends inside the packed data.
    Bytes truncated = file;
    set32(truncated, entryAt(1) + 68, 1000);
    // An unpacked size the stream does not reach, read by a class that does
    // not check its reads.
    Bytes credulous = build({input("d\\c", randomBytes(1000, 6), 2, rArcTestCredulous::DTI)});
    set32(credulous, entryAt(0) + 72, 5000);
    bool ok = true;
    for (const Bytes* bad : {&truncated, &credulous}) {
        delete loadBytes(*bad, &ok);
        EXPECT_FALSE(ok);
        writeArchive("bad", *bad);
        delete loadAsync("bad", &ok);
        EXPECT_FALSE(ok);
    }
    EXPECT_EQ(manager->create(&rArcTestCredulous::DTI, "d\\c", sResource::FLAG_LOOKUP), nullptr);

    // A class id that names no class fails on the loading thread and is
    // skipped by the workers.
    Bytes unknown = file;
    set32(unknown, entryAt(0) + 64, 0x7FFFFFF1);
    rArchive* here = loadBytes(unknown, &ok);
    EXPECT_FALSE(ok);
    EXPECT_NE(std::string(here->getError()).find("names no resource class"), std::string::npos) << here->getError();
    delete here;
    writeArchive("unknown", unknown);
    rArchive* parallel = loadAsync("unknown", &ok);
    EXPECT_TRUE(ok) << parallel->getError();
    EXPECT_EQ(parallel->getResource(0), nullptr);
    ASSERT_NE(parallel->getResource(1), nullptr);
    EXPECT_TRUE(parallel->getResource(1)->isLoaded());
    delete parallel;

    // Cancelled before it starts: the loading thread stops at the first member.
    auto* cancelled = static_cast<rArchive*>(rArchive::DTI.newInstance());
    cancelled->addState(cResource::STATE_CANCELLED);
    KzMemoryStream stream(file.data(), static_cast<u32>(file.size()), KzMemoryStream::MODE_READ);
    EXPECT_FALSE(cancelled->load(&stream));
    delete cancelled;
}

TEST_F(ArchiveResourceTest, LoaderThreadDecodesLargeAndSharedMembers) {
    const Bytes huge = randomBytes((1u << 20) + 200000, 7);
    const Bytes small(4000, 's');
    writeArchive("first", build({input("s\\shared", small)}));
    writeArchive("big", build({input("s\\shared", small), input("s\\huge", huge, 2), input("s\\tail", Bytes(77, 't'))}));
    cResource* first = manager->create(&rArchive::DTI, "archive\\first", sResource::FLAG_LOAD);
    ASSERT_NE(first, nullptr);
    rArcTestMember* shared = find("s\\shared");
    ASSERT_NE(shared, nullptr);
    for (u32 flags : {0u, u32{sResource::FLAG_BACKGROUND}}) {
        cResource* big = manager->create(&rArchive::DTI, "archive\\big", sResource::FLAG_REQUEST | flags);
        ASSERT_NE(big, nullptr);
        ASSERT_TRUE(testsupport::waitUntil([&] { return (big->getState() & 0x11) != 0; })) << "never finished";
        EXPECT_TRUE(big->isLoaded()) << static_cast<rArchive*>(big)->getError();
        auto* arc = static_cast<rArchive*>(big);
        EXPECT_EQ(arc->getResource(0), shared);
        rArcTestMember* h = find("s\\huge");
        ASSERT_NE(h, nullptr);
        EXPECT_TRUE(h->mData == huge);
        h->release();
        ASSERT_TRUE(testsupport::waitUntil([&] { return big->getRefCount() == 1; }));
        big->release();
        EXPECT_EQ(find("s\\huge"), nullptr);
    }
    shared->release();
    first->release();
}

TEST_F(ArchiveResourceTest, ManyMembersDecodeOnTheLoadingThread) {
    std::vector<arctool::Input> members;
    for (u32 i = 0; i < sResource::JOB_MAX + 5; ++i) {
        members.push_back(input("many\\m" + std::to_string(i), Bytes(1 + i % 300, static_cast<u8>(i))));
    }
    writeArchive("many", build(members));
    cResource* archive = manager->create(&rArchive::DTI, "archive\\many", sResource::FLAG_REQUEST);
    ASSERT_NE(archive, nullptr);
    ASSERT_TRUE(testsupport::waitUntil([&] { return (archive->getState() & 0x11) != 0; }));
    ASSERT_TRUE(archive->isLoaded()) << static_cast<rArchive*>(archive)->getError();
    auto* arc = static_cast<rArchive*>(archive);
    ASSERT_EQ(arc->getResourceNum(), sResource::JOB_MAX + 5);
    auto* last = static_cast<rArcTestMember*>(arc->getResource(sResource::JOB_MAX + 4));
    ASSERT_NE(last, nullptr);
    EXPECT_TRUE(last->mData == members.back().data);
    ASSERT_TRUE(testsupport::waitUntil([&] { return archive->getRefCount() == 1; }));
    archive->release();
}

TEST_F(ArchiveResourceTest, ConsecutiveMembersShareTheBlocksRead) {
    std::vector<arctool::Input> members;
    for (u32 i = 0; i < 300; ++i) members.push_back(input("b\\m" + std::to_string(i), randomBytes(2000, 100 + i)));
    const Bytes file = build(members);
    CountingStream stream(file);
    rArchive archive;
    archive.setSize(static_cast<u32>(file.size()));
    ASSERT_TRUE(archive.load(&stream)) << archive.getError();
    // Each block once (the first block again after the table), not a block per member.
    EXPECT_LE(stream.mRead, file.size() + 8 + 80 * 300 + rArchive::BLOCK_SIZE);
}

TEST(ArchiveStreamTest, CompressStreamWritesFullBuffersAndInflatesBack) {
    class Target : public KzStream {
    public:
        bool isWritable() override { return true; }
        u32 write(const void* buffer, u32 size) override {
            sizes.push_back(size);
            data.insert(data.end(), static_cast<const u8*>(buffer), static_cast<const u8*>(buffer) + size);
            return size;
        }
        void flush() override { ++flushes; }
        std::vector<u32> sizes;
        Bytes data;
        int flushes = 0;
    } target;
    const Bytes source = randomBytes(50000, 9);
    rArchive::CompressStream packed;
    ASSERT_TRUE(packed.open(&target));
    EXPECT_EQ(packed.write(source.data(), 30000), 30000u);
    EXPECT_EQ(packed.write(source.data() + 30000, 20000), 20000u);
    EXPECT_EQ(packed.tell(), 50000u);
    packed.close();
    EXPECT_FALSE(packed.hasFailed());
    EXPECT_EQ(target.flushes, 1);
    ASSERT_GE(target.sizes.size(), 2u);
    for (size_t i = 0; i + 1 < target.sizes.size(); ++i) EXPECT_EQ(target.sizes[i], 4096u);
    Bytes back(source.size());
    uLongf length = static_cast<uLongf>(back.size());
    ASSERT_EQ(uncompress(back.data(), &length, target.data.data(), static_cast<uLong>(target.data.size())), Z_OK);
    EXPECT_EQ(length, source.size());
    EXPECT_TRUE(back == source);
    // Level 6: the same bytes as zlib's own one-shot deflate at level 6.
    uLongf bound = compressBound(static_cast<uLong>(source.size()));
    Bytes reference(bound);
    ASSERT_EQ(compress2(reference.data(), &bound, source.data(), static_cast<uLong>(source.size()), 6), Z_OK);
    reference.resize(bound);
    EXPECT_TRUE(reference == target.data);
}

}  // namespace
