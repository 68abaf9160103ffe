#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/KzCrc.h"
#include "engine/core/KzStream.h"
#include "engine/render/nDrawBuffers.h"
#include "engine/render/rShaderCache.h"
#include "engine/render/rShaderPackage.h"
#include "engine/render/sShader2.h"
#include "platform/d3d9/ShaderCode.h"
#include "tests/engine/render/ShaderTestSupport.h"
#include "tests/support/RenderFixture.h"
#include "tools/arctool/ArcTool.h"
#include "tools/gen_shader/PackageWriter.h"

namespace {

using mfx::Builder;
using Element = nDraw::InputLayout::Element;
using Bytes = std::vector<u8>;

constexpr u32 kVersion = 0x77;

// A small description: VSMain uses a function slot, an option and a
// constant buffer; T, TF (the fallback) and TA (area-specific) are
// techniques over the stage functions.
enum : u32 {
    VS = 1, PS = 2, FSLOT = 3, FALT = 4, OFLAG = 5, CBP = 6, T = 7, TF = 8, PS2 = 9, TA = 10, IL = 11, ENC = 12,
    CBS = 13, LOOKUP_OBJECT_NUM = 14
};
const char* const kNames[LOOKUP_OBJECT_NUM] = {"",       "VSMain",  "PSMain",   "FSlot", "FAlt", "OFlag",
                                        "CBParams", "T",      "TF",       "PSOther", "TA", "ILMain",
                                        "FOutputEncodeSRGB", "CBScreen"};

u32 idOf(u32 index) { return index | mfx::crcHalf(kNames[index]) << 12; }

Bytes lookupDescription() {
    Builder b(LOOKUP_OBJECT_NUM, kVersion);
    auto function = [&](u32 index, std::vector<u16> children) {
        std::vector<u32> tail(15, 0);
        tail[0] = static_cast<u32>(children.size()) << 20;
        if (!children.empty()) tail[4] = b.block(children.data(), 2 * children.size());
        b.object(index, kNames[index], rShader2::KIND_FUNCTION, Builder::bytes(tail), 0x1000 + index);
    };
    function(VS, {FSLOT, OFLAG, CBP});
    function(PS, {});
    function(FSLOT, {});
    function(FALT, {});
    function(PS2, {});
    function(ENC, {});
    b.object(OFLAG, kNames[OFLAG], rShader2::KIND_OPTION, {}, 0x1000 + OFLAG);
    for (u32 cb : {CBP, CBS})
        b.object(cb, kNames[cb], rShader2::KIND_CONSTANT_BUFFER, Builder::bytes({4, 0, 0, b.words({0, 0, 0, 0})}),
                 0x1000 + cb);
    // Passes of (vertex, pixel) functions.
    auto technique = [&](u32 index, std::vector<std::pair<u32, u32>> passes, u32 flags) {
        std::vector<u32> tail = {static_cast<u32>(passes.size()) | flags << 16, 0, 0, 0, 0, 0, 0, 0};
        for (const auto& [vertex, pixel] : passes)
            tail.insert(tail.end(), {0, 0, 0, idOf(vertex), idOf(pixel), 0, 0, 0, 0, 0});
        b.object(index, kNames[index], rShader2::KIND_TECHNIQUE, Builder::bytes(tail), 0x1000 + index);
    };
    technique(T, {{VS, PS}, {FALT, PS2}}, 0);
    technique(TF, {{VS, PS2}}, 0);
    technique(TA, {{FALT, PS}}, 1);
    b.object(IL, kNames[IL], rShader2::KIND_INPUT_LAYOUT,
             Builder::bytes({2, 0, b.string("P"), Element::pack(1, 3, 0, 0), b.string("T"), Element::pack(1, 2, 3, 12)}),
             0x1000 + IL);
    return b.finish();
}

// Both keys over an explicit word list, straight from their definitions.
void referenceKeys(const std::vector<u32>& words, u32* a, u32* b) {
    *a = 0x811C9DC5u;
    *b = 0xFFFFFFFFu;
    for (u32 w : words) {
        const u32 x = w ^ 0x14DA14DAu;
        for (u32 k = 0; k < 4; ++k) *a = (*a * 0x01000193u) ^ ((x >> (8 * k)) & 0xFF);
        const u8 be[4] = {static_cast<u8>(w >> 24), static_cast<u8>(w >> 16), static_cast<u8>(w >> 8),
                          static_cast<u8>(w)};
        *b = crc32Bytes(be, 4, *b);
    }
}

std::vector<u32> code(bool pixel) {
    d3d9::ShaderCode c;
    c.pixel = pixel;
    std::vector<DWORD> tokens = d3d9::writeShaderCode(c);
    return std::vector<u32>(tokens.begin(), tokens.end());
}

class ShaderLookupTest : public ::testing::Test {
protected:
    ShaderLookupTest() {
        root.write(lookupDescription());
        std::filesystem::create_directories(root.root + "/nativePC/sa/DX9");
        std::filesystem::create_directories(root.root + "/nativePC/sc/DX9/root");
    }
    ~ShaderLookupTest() override { delete shaders; }

    void start(bool rootPackage = true) { shaders = new sShader2(nullptr, rootPackage); }

    void writeNative(const std::string& path, const Bytes& bytes) {
        std::ofstream(root.root + "/nativePC/" + path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    // The package archive "sa\DX9\<name>" holding "sc\DX9\<name>".
    void writePackage(const std::string& name, const std::vector<spkg::Shader>& list) {
        Bytes archive;
        std::string error;
        ASSERT_TRUE(arctool::buildArchive(
            {{"sc\\DX9\\" + name, rShaderPackage::DTI.getID(), spkg::buildPackage(kVersion, list), 2}}, &archive, &error))
            << error;
        writeNative("sa/DX9/" + name + ".arc", archive);
    }

    // Keys of a technique pass with the default bindings.
    void keys(u32 technique, u32 pass, const u32 layouts[4], u32 encoding, u32* a, u32* b) {
        ASSERT_TRUE(shaders->makeShaderKey(shaders->getDescriptor(technique)->passes[pass], shaders->getObjectTable(),
                                           layouts, encoding, a, b));
    }
    spkg::Shader shader(u32 a, u32 b, u32 mask) {
        spkg::Shader s;
        s.keyA = a;
        s.keyB = b;
        s.outputMask = mask;
        s.vertexCode = code(false);
        s.pixelCode = code(true);
        s.vertexKey = a;
        s.pixelKey = b;
        return s;
    }

    // A cache file of the request, sealed as the tool that writes them does.
    Bytes cacheFile(const sShader2::Request& request, const std::vector<spkg::Choice>& choices, bool breakSeal = false) {
        spkg::Cache c;
        c.keyA = request.keyA;
        c.keyB = request.keyB;
        for (u32 s = 0; s < 4; ++s) c.layouts[s] = request.layouts[s];
        c.technique = request.technique;
        c.outputEncoding = request.outputEncoding;
        c.pass = static_cast<u16>(request.pass);
        c.choices = choices;
        c.vertexCode = code(false);
        c.pixelCode = code(true);
        c.vertexKey = 0x51;
        c.pixelKey = 0x52;
        EXPECT_TRUE(shaders->sealRequest(request, 2, c.seal));
        if (breakSeal) c.seal[4] ^= 1;
        return spkg::buildCache(c);
    }
    // The request for a technique pass with the given option value, keys
    // filled in.
    sShader2::Request request(u32 technique, u32 pass, u32 option) {
        sShader2::Request q;
        q.technique = idOf(technique);
        q.pass = pass;
        q.layouts[0] = idOf(IL);
        q.outputEncoding = 0x5;
        q.choices.push_back({idOf(OFLAG), option, nullptr});
        auto table = std::make_unique<sShader2::RuntimeEntry[]>(sShader2::OBJECT_MAX);
        EXPECT_TRUE(shaders->applyChoices(q, table.get()));
        EXPECT_TRUE(shaders->makeShaderKey(shaders->getDescriptor(technique)->passes[pass], table.get(), q.layouts,
                                           q.outputEncoding, &q.keyA, &q.keyB));
        return q;
    }
    std::string cacheName(const char* area, u32 a, u32 b) {
        char name[64];
        std::snprintf(name, sizeof(name), "sc/DX9/%s/%08x%08x.sch", area, b, a);
        return name;
    }

    testsupport::RenderFixture render;
    shadertest::ShaderRoot root;
    sShader2* shaders = nullptr;
};

TEST_F(ShaderLookupTest, KeysFollowTheWordListOfLayoutsEncodingAndFunctions) {
    start(false);
    const u32 layouts[4] = {idOf(IL), 0, 0, 0};
    const u32 layoutWord = (idOf(IL) & 0xFFFFF000u) | 0;
    const u32 vs = idOf(VS) & 0xFFFFF000u, ps = idOf(PS) & 0xFFFFF000u;
    u32 a, b, ea, eb;

    // Defaults: a slot at its own index and zero values add nothing.
    keys(T, 0, layouts, 0x5, &a, &b);
    referenceKeys({layoutWord, 0x5, vs, ps}, &ea, &eb);
    EXPECT_EQ(a, ea);
    EXPECT_EQ(b, eb);

    // An option value, a substituted function and a constant buffer's
    // contents enter in child order: slot first, then option, then buffer.
    auto table = std::make_unique<sShader2::RuntimeEntry[]>(sShader2::OBJECT_MAX);
    const u32 block[4] = {1, 2, 3, 4};
    sShader2::Request q;
    q.choices = {{idOf(OFLAG), 7, nullptr}, {idOf(FSLOT), idOf(FALT), nullptr}, {idOf(CBP), 0, block}};
    ASSERT_TRUE(shaders->applyChoices(q, table.get()));
    const u32 substituted = ((idOf(FSLOT) ^ idOf(FALT)) & 0xFFFFF000u) | FALT;
    EXPECT_EQ(table[FSLOT].extra, substituted);
    u32 crc = idOf(CBP) & 0xFFFFF000u;
    for (u32 w : block) {
        const u8 be[4] = {static_cast<u8>(w >> 24), static_cast<u8>(w >> 16), static_cast<u8>(w >> 8), static_cast<u8>(w)};
        crc = crc32Bytes(be, 4, crc);
    }
    EXPECT_EQ(table[CBP].extra, crc);
    EXPECT_EQ(table[CBP].object, block);
    ASSERT_TRUE(shaders->makeShaderKey(shaders->getDescriptor(T)->passes[0], table.get(), layouts, 0x5, &a, &b));
    referenceKeys({layoutWord, 0x5, vs, substituted & 0xFFFFF000u, 7, crc, ps}, &ea, &eb);
    EXPECT_EQ(a, ea);
    EXPECT_EQ(b, eb);

    // A layout's stream counts, its index half does not.
    const u32 stream1[4] = {0, idOf(IL), 0, 0};
    const u32 staleIndex[4] = {(idOf(IL) & 0xFFFFF000u) | 0x123, 0, 0, 0};
    u32 a1, b1, a2, b2;
    keys(T, 0, stream1, 0x5, &a1, &b1);
    keys(T, 0, staleIndex, 0x5, &a2, &b2);
    keys(T, 0, layouts, 0x5, &a, &b);
    EXPECT_NE(a1, a);
    EXPECT_EQ(a2, a);
    EXPECT_EQ(b2, b);

    // Choices that name nothing, or a function slot given a non-function.
    sShader2::Request bad;
    bad.choices = {{0x12345000u, 1, nullptr}};
    EXPECT_FALSE(shaders->applyChoices(bad, table.get()));
    bad.choices = {{idOf(FSLOT), idOf(OFLAG), nullptr}};
    EXPECT_FALSE(shaders->applyChoices(bad, table.get()));
}

TEST_F(ShaderLookupTest, FunctionsThatNameEachOtherGiveNoKey) {
    Builder b(3, kVersion);
    const u16 one = 1, two = 2;
    std::vector<u32> tail(15, 0);
    tail[0] = 1u << 20;
    tail[4] = b.block(&two, 2);
    b.object(1, "FA", rShader2::KIND_FUNCTION, Builder::bytes(tail));
    tail[4] = b.block(&one, 2);
    b.object(2, "FB", rShader2::KIND_FUNCTION, Builder::bytes(tail));
    root.write(b.finish());
    start(false);
    rShader2::Pass pass;
    pass.functions[0] = shaders->getObjectId(1);
    u32 a = 1, k = 1;
    EXPECT_FALSE(shaders->makeShaderKey(pass, shaders->getObjectTable(), nullptr, 0, &a, &k));
    EXPECT_EQ(a, 0u);
    EXPECT_EQ(k, 0u);
}

TEST_F(ShaderLookupTest, PackageChainsFindByKeyAOrBothKeys) {
    start(false);
    // Three entries in bucket 1; the third is ambiguous by key A.
    std::vector<spkg::Shader> list = {shader(0x1001, 1, 1), shader(0x2001, 2, 2), shader(0x3001, 3, 4)};
    list[2].ambiguous = true;
    Bytes file = spkg::buildPackage(kVersion, list);
    rShaderPackage package;
    KzMemoryStream stream(file.data(), static_cast<u32>(file.size()), KzMemoryStream::MODE_READ);
    ASSERT_TRUE(package.load(&stream)) << package.getError();

    ASSERT_NE(package.findByKeyA(0x2001), nullptr);
    EXPECT_EQ(package.findByKeyA(0x2001)->outputMask, 2u);
    EXPECT_EQ(package.findByKeyA(0x3001), nullptr);
    ASSERT_NE(package.findByKeys(0x3001, 3), nullptr);
    EXPECT_EQ(package.findByKeys(0x3001, 3)->outputMask, 4u);
    EXPECT_EQ(package.findByKeys(0x2001, 9), nullptr);
    EXPECT_EQ(package.findByKeyA(0x4001), nullptr);
    EXPECT_TRUE(package.hasKeyA(0x3001));
    // Device shaders were made from the byte code.
    EXPECT_NE(package.findByKeyA(0x1001)->vertexShader, nullptr);
    EXPECT_NE(package.findByKeyA(0x1001)->pixelShader, nullptr);
}

TEST_F(ShaderLookupTest, MalformedPackagesAreRejected) {
    start(false);
    std::vector<spkg::Shader> list = {shader(0x1001, 1, 1), shader(0x2001, 2, 2)};
    list[0].vertexWords = {0};
    list[0].vertexSummary = 1 | 1u << 12;  // one float binding
    list[0].objects = {CBP};
    const Bytes good = spkg::buildPackage(kVersion, list);
    auto word = [&](const Bytes& f, u32 at) {
        u32 v;
        std::memcpy(&v, f.data() + at, 4);
        return v;
    };
    const u32 block = 36;
    const u32 chain = block + word(good, block + 24);
    const u32 records = block + rShaderPackage::RECORD_OFFSET;
    const u32 vertexCode = block + word(good, block + 12);

    struct Case {
        const char* what;
        u32 at;  // 0xFFFFFFFF: append a byte
        u32 value;
    } cases[] = {
        {"magic", 0, 0x004B5051},
        {"version word", 4, kVersion + 1},
        {"header size", 8, 40 | (2u << 16)},
        {"total size", 0xFFFFFFFF, 0},
        {"chain loops", chain + 16 * 2 + 8, 2},
        {"chain past the entries", chain + 16 * 1 + 8, 99},
        {"record index", chain + 16 * 2 + 12, 7},
        {"bucket past the entries", block + 28 + 4 * 1, 1000},
        {"code outside the body", vertexCode + 8, 0x10000},
        // Vertex record 1 pointed at pixel record 0's code.
        {"code of the wrong stage", vertexCode + 12 + 8, word(good, vertexCode + 12 * 2 + 8)},
        {"vertex record index", records + 16, 5},
        {"binding word outside", records + 4, 0x100000},
        {"summary counts", records + 8, 1 | 2u << 8},
        {"binding names no object", records + 32, 0},
        {"word array offset", block + 0, 0xFFFFFF0},
    };
    for (const Case& c : cases) {
        Bytes f = good;
        if (c.at == 0xFFFFFFFF)
            f.push_back(0);
        else
            std::memcpy(f.data() + c.at, &c.value, 4);
        rShaderPackage package;
        KzMemoryStream stream(f.data(), static_cast<u32>(f.size()), KzMemoryStream::MODE_READ);
        EXPECT_FALSE(package.load(&stream)) << c.what;
        EXPECT_NE(std::string(package.getError()), "") << c.what;
    }
    rShaderPackage package;
    KzMemoryStream stream(const_cast<u8*>(good.data()), static_cast<u32>(good.size()), KzMemoryStream::MODE_READ);
    EXPECT_TRUE(package.load(&stream)) << package.getError();
}

TEST_F(ShaderLookupTest, StaticLookupUsesRootThenAreaAndTheFallback) {
    u32 tA, tB, fA, fB;
    // The keys depend only on the description: a first system computes them.
    start(false);
    const u32 none[4] = {};
    keys(T, 1, none, 13, &tA, &tB);
    keys(TF, 0, none, 13, &fA, &fB);
    delete shaders;
    shaders = nullptr;

    writePackage("root", {shader(tA, tB, 0x1)});
    writePackage("Stage", {shader(fA, fB, 0x2)});
    start(true);
    ASSERT_NE(shaders->getRootPackage(), nullptr);
    EXPECT_EQ(shaders->getAreaPackage(), nullptr);

    sShader2::ShaderRecord* r = shaders->getShader(idOf(T), 1, nullptr, nullptr, 13, 0);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->outputMask, 0x1u);
    // Another pass, not packaged: only the fallback finds one, and only once
    // the area holding it is open.
    EXPECT_EQ(shaders->getShader(idOf(T), 0, nullptr, nullptr, 13, idOf(TF)), nullptr);
    shaders->changeArea("Stage");
    EXPECT_STREQ(shaders->getAreaName(), "Stage");
    ASSERT_NE(shaders->getAreaPackage(), nullptr);
    r = shaders->getShader(idOf(T), 0, nullptr, nullptr, 13, idOf(TF));
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->outputMask, 0x2u);
    EXPECT_EQ(shaders->getShader(idOf(T), 0, nullptr, nullptr, 13, 0), nullptr);
    // Not a technique, or a pass it lacks.
    EXPECT_EQ(shaders->getShader(idOf(VS), 0, nullptr, nullptr, 13, 0), nullptr);
    EXPECT_EQ(shaders->getShader(idOf(T), 2, nullptr, nullptr, 13, 0), nullptr);

    // An area without a package archive leaves the root package alone.
    shaders->changeArea("Nowhere");
    EXPECT_EQ(shaders->getAreaPackage(), nullptr);
    EXPECT_NE(shaders->getShader(idOf(T), 1, nullptr, nullptr, 13, 0), nullptr);
}

TEST_F(ShaderLookupTest, ABrokenPackageArchiveIsReportedOnceAndUnused) {
    writeNative("sa/DX9/root.arc", Bytes(100, 0x5A));
    writeNative("sa/DX9/Stage.arc", Bytes{'A', 'R', 'C', 0});
    testing::internal::CaptureStderr();
    start(true);
    EXPECT_EQ(shaders->getRootPackage(), nullptr);
    shaders->changeArea("Stage");
    shaders->changeArea("");
    shaders->changeArea("Stage");
    EXPECT_EQ(shaders->getAreaPackage(), nullptr);
    const std::string log = testing::internal::GetCapturedStderr();
    for (const char* name : {"root.arc is broken", "Stage.arc is broken"}) {
        const size_t first = log.find(name);
        EXPECT_NE(first, std::string::npos) << log;
        EXPECT_EQ(log.find(name, first + 1), std::string::npos) << "reported once: " << log;
    }
}

TEST_F(ShaderLookupTest, ConflictsNeedKeyBAndDuplicatesCountFromBothSides) {
    // Key 0x1001: different records in root and area (a conflict); key
    // 0x2001: the same record in both (a duplicate); key 0x3001 only in the
    // area, ambiguous there.
    spkg::Shader shared = shader(0x2001, 20, 0x3);
    shared.objects = {5, 6};
    spkg::Shader ambiguous = shader(0x3001, 30, 0x4);
    ambiguous.ambiguous = true;
    writePackage("root", {shader(0x1001, 10, 0x1), shared, shader(0x3001, 31, 0x5)});
    writePackage("Stage", {shader(0x1001, 11, 0x2), shared, ambiguous});
    start(true);
    shaders->changeArea("Stage");
    EXPECT_EQ(shaders->getDuplicatedShader(), 2u);
    EXPECT_EQ(shaders->getConflictNum(), 2u);
    EXPECT_TRUE(shaders->isConflict(0x1001));
    EXPECT_TRUE(shaders->isConflict(0x3001));
    EXPECT_FALSE(shaders->isConflict(0x2001));

    // Back to no area: no conflicts.
    shaders->changeArea("");
    EXPECT_EQ(shaders->getConflictNum(), 0u);
    EXPECT_EQ(shaders->getDuplicatedShader(), 0u);
}

TEST_F(ShaderLookupTest, AFullConflictListTrustsNoKeyAAlone) {
    start(false);
    const u32 none[4] = {};
    u32 tA, tB;
    keys(T, 1, none, 13, &tA, &tB);
    delete shaders;
    shaders = nullptr;
    // The root package files T's pass under its key A with another key B:
    // key A alone finds it. 1,025 keys then conflict with the area package.
    std::vector<spkg::Shader> rootList = {shader(tA, tB + 1, 0x7)}, areaList;
    for (u32 k = 1; k <= sShader2::CONFLICT_MAX + 1; ++k) {
        const u32 key = (tA + 0x9E3779B9u * k) | 1;
        rootList.push_back(shader(key, k, 0x1));
        areaList.push_back(shader(key, k, 0x2));
    }
    writePackage("root", rootList);
    writePackage("Stage", areaList);
    start(true);
    EXPECT_NE(shaders->getShader(idOf(T), 1, nullptr, nullptr, 13, 0), nullptr);
    shaders->changeArea("Stage");
    EXPECT_EQ(shaders->getConflictNum(), sShader2::CONFLICT_MAX);
    EXPECT_EQ(shaders->getShader(idOf(T), 1, nullptr, nullptr, 13, 0), nullptr);
}

TEST_F(ShaderLookupTest, DynamicLoadingBuildsOneRecordPerCacheFileAndChecksIt) {
    start(false);
    shaders->setDynamicShaderLoading(true);
    const sShader2::Request q = request(T, 0, 7);
    writeNative(cacheName("root", q.keyA, q.keyB), cacheFile(q, {{idOf(OFLAG), 7, {}}}));

    auto table = std::make_unique<sShader2::RuntimeEntry[]>(sShader2::OBJECT_MAX);
    ASSERT_TRUE(shaders->applyChoices(q, table.get()));
    sShader2::InputRecord input{{idOf(IL), 0, 0, 0}, 0, nullptr};
    sShader2::ShaderRecord* r = shaders->getShader(idOf(T), 0, table.get(), &input, 0x5, 0);
    ASSERT_NE(r, nullptr);
    EXPECT_NE(r->vertexShader, nullptr);
    EXPECT_EQ(shaders->getShaderNum(), 1u);
    EXPECT_EQ(shaders->getRecordEntry(0).keyA, q.keyA);
    // The second miss reuses the record.
    EXPECT_EQ(shaders->getShader(idOf(T), 0, table.get(), &input, 0x5, 0), r);
    EXPECT_EQ(shaders->getShaderNum(), 1u);

    // The same request under other option values: a bad seal, keys that the
    // request no longer gives, an object that does not exist.
    struct Case {
        const char* what;
        u32 option;
        int fault;
    } cases[] = {{"seal", 8, 0}, {"keys", 9, 1}, {"missing object", 10, 2}};
    for (const Case& c : cases) {
        sShader2::Request bad = request(T, 0, c.option);
        const u32 fileA = bad.keyA, fileB = bad.keyB;
        std::vector<spkg::Choice> choices = {{idOf(OFLAG), c.option, {}}};
        Bytes file;
        if (c.fault == 0) {
            file = cacheFile(bad, choices, true);
        } else if (c.fault == 1) {
            file = cacheFile(bad, choices);
            const u32 changed = c.option + 1;  // the request's value no longer gives its keys
            std::memcpy(file.data() + 136 + 52, &changed, 4);
        } else {
            choices.push_back({0xABCDE000u | 3, 1, {}});
            file = cacheFile(bad, choices);
        }
        writeNative(cacheName("root", fileA, fileB), file);
        ASSERT_TRUE(shaders->applyChoices(bad, table.get()));
        EXPECT_EQ(shaders->getShader(idOf(T), 0, table.get(), &input, 0x5, 0), nullptr) << c.what;
    }
    EXPECT_EQ(shaders->getShaderNum(), 1u);

    // Turning dynamic loading off frees the cache-built records.
    shaders->setDynamicShaderLoading(false);
    EXPECT_EQ(shaders->getShaderNum(), 0u);
}

TEST_F(ShaderLookupTest, DynamicLoadingWithAFallbackReadsTheFallbacksFileInItsArea) {
    start(false);
    shaders->changeArea("Stage");
    shaders->setDynamicShaderLoading(true);
    std::filesystem::create_directories(root.root + "/nativePC/sc/DX9/Stage");
    // T's pass 1 has no file; TA (area-specific) is the fallback.
    const sShader2::Request fallback = request(TA, 0, 3);
    writeNative(cacheName("Stage", fallback.keyA, fallback.keyB), cacheFile(fallback, {{idOf(OFLAG), 3, {}}}));
    auto table = std::make_unique<sShader2::RuntimeEntry[]>(sShader2::OBJECT_MAX);
    ASSERT_TRUE(shaders->applyChoices(fallback, table.get()));
    sShader2::InputRecord input{{idOf(IL), 0, 0, 0}, 0, nullptr};
    EXPECT_EQ(shaders->getShader(idOf(T), 1, table.get(), &input, 0x5, 0), nullptr);
    ASSERT_NE(shaders->getShader(idOf(T), 1, table.get(), &input, 0x5, idOf(TA)), nullptr);
    ASSERT_EQ(shaders->getShaderNum(), 1u);
    EXPECT_EQ(shaders->getRecordEntry(0).keyA, fallback.keyA);
    EXPECT_EQ(shaders->getRecordEntry(0).kind, 5u | sShader2::AREA_FLAG);
    const u32 devices = shaders->getCacheNum();
    EXPECT_GT(devices, 0u);

    // Leaving the area frees its records and device objects.
    shaders->changeArea("Other");
    EXPECT_EQ(shaders->getShaderNum(), 0u);
    EXPECT_EQ(shaders->getCacheNum(), 0u);
}

TEST_F(ShaderLookupTest, TheSealCoversStampsOfWhatTheShaderIsMadeOf) {
    start(false);
    sShader2::Request q = request(T, 0, 1);
    u32 base[5], other[5];
    ASSERT_TRUE(shaders->sealRequest(q, 2, base));
    // A substituted function child, another encoding, another platform's
    // stages: each changes the seal. (Option values are not stamped.)
    sShader2::Request swapped = q;
    swapped.choices.push_back({idOf(FSLOT), idOf(FALT), nullptr});
    ASSERT_TRUE(shaders->sealRequest(swapped, 2, other));
    EXPECT_NE(std::vector<u32>(base, base + 5), std::vector<u32>(other, other + 5));
    sShader2::Request encoded = q;
    encoded.outputEncoding = 0x55;
    ASSERT_TRUE(shaders->sealRequest(encoded, 2, other));
    EXPECT_NE(std::vector<u32>(base, base + 5), std::vector<u32>(other, other + 5));
    sShader2::Request value = q;
    value.choices[0].value = 99;
    ASSERT_TRUE(shaders->sealRequest(value, 2, other));
    EXPECT_EQ(std::vector<u32>(base, base + 5), std::vector<u32>(other, other + 5));
    // No such pass.
    q.pass = 5;
    EXPECT_FALSE(shaders->sealRequest(q, 2, other));
}

}  // namespace

TEST_F(ShaderLookupTest, TheMissReportNamesEachUnansweredRequestOnce) {
    start(false);
    EXPECT_FALSE(shaders->getMissReport());  // off unless asked for
    const u32 none[4] = {};
    u32 tA, tB;
    keys(T, 1, none, 13, &tA, &tB);
    delete shaders;
    shaders = nullptr;
    writePackage("root", {shader(tA, tB, 0x1)});
    start(true);
    shaders->setMissReport(true);

    sShader2::InputRecord input{};
    input.layouts[0] = idOf(IL);
    testing::internal::CaptureStderr();
    EXPECT_NE(shaders->getShader(idOf(T), 1, nullptr, nullptr, 13, 0), nullptr);  // a hit says nothing
    EXPECT_EQ(shaders->getShader(idOf(T), 0, nullptr, &input, 0x5, idOf(TF)), nullptr);
    EXPECT_EQ(shaders->getShader(idOf(T), 0, nullptr, &input, 0x5, idOf(TF)), nullptr);  // the same: once
    const std::string report = testing::internal::GetCapturedStderr();

    // The key words are the layout word, the encoding and the pass's
    // functions: what keys A and B are made of.
    u32 a, b;
    const u32 layouts[4] = {idOf(IL), 0, 0, 0};
    keys(T, 0, layouts, 0x5, &a, &b);
    char expected[320];
    std::snprintf(expected, sizeof(expected),
                  "shader miss: technique T %08x pass 0 layouts %08x 00000000 00000000 00000000 encoding 00000005 "
                  "fallback %08x keys %08x %08x words %08x 00000005 %08x %08x\n",
                  idOf(T), idOf(IL), idOf(TF), a, b, idOf(IL) & 0xFFFFF000u, idOf(VS) & 0xFFFFF000u,
                  idOf(PS) & 0xFFFFF000u);
    EXPECT_EQ(report, expected);

    // Requests that give no key (no technique, a pass it lacks) are each
    // named once, without keys or words.
    testing::internal::CaptureStderr();
    EXPECT_EQ(shaders->getShader(idOf(VS), 0, nullptr, nullptr, 13, 0), nullptr);
    EXPECT_EQ(shaders->getShader(idOf(T), 2, nullptr, nullptr, 13, 0), nullptr);
    EXPECT_EQ(shaders->getShader(idOf(T), 2, nullptr, nullptr, 13, 0), nullptr);
    std::snprintf(expected, sizeof(expected),
                  "shader miss: technique - %08x pass 0 layouts 00000000 00000000 00000000 00000000 encoding 0000000d "
                  "fallback 00000000 keys 00000000 00000000 words\n"
                  "shader miss: technique T %08x pass 2 layouts 00000000 00000000 00000000 00000000 encoding 0000000d "
                  "fallback 00000000 keys 00000000 00000000 words\n",
                  idOf(VS), idOf(T));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), expected);

    // Off: nothing.
    shaders->setMissReport(false);
    testing::internal::CaptureStderr();
    EXPECT_EQ(shaders->getShader(idOf(T), 0, nullptr, nullptr, 0x7, 0), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}
