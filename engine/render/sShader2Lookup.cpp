// Shader lookup: the shader key of a technique pass, the packages and their
// conflicts, the cache files loaded on demand and their seal.
#include <strings.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "engine/core/KzCrc.h"
#include "engine/core/KzDataProtection.h"
#include "engine/core/KzFile.h"
#include "engine/core/KzPath.h"
#include "engine/render/rShaderCache.h"
#include "engine/render/rShaderPackage.h"
#include "engine/render/sRender.h"
#include "engine/render/sShader2.h"
#include "engine/resource/rArchive.h"
#include "engine/resource/sResource.h"
#include "platform/win32/Clock.h"

sShader2::AreaQuery sShader2::sAreaQuery = nullptr;

namespace {

// One word-mode CRC-32 step: the word's bytes from the highest down.
u32 shader2LookupCrcWord(u32 crc, u32 word) {
    const u8 bytes[4] = {static_cast<u8>(word >> 24), static_cast<u8>(word >> 16), static_cast<u8>(word >> 8),
                         static_cast<u8>(word)};
    return crc32Bytes(bytes, 4, crc);
}

// Both keys over the key words as they come.
struct KeyWords {
    u32 a = 0x811C9DC5u;
    u32 b = 0xFFFFFFFFu;
    u32 count = 0;
    bool ok = true;
    std::vector<u32>* list = nullptr;

    void add(u32 word) {
        if (++count > sShader2::EXPAND_WORDS_MAX) {
            ok = false;
            return;
        }
        if (list) list->push_back(word);
        const u32 x = word ^ 0x14DA14DAu;
        for (u32 k = 0; k < 4; ++k) {
            a *= 0x01000193u;
            a ^= (x >> (8 * k)) & 0xFF;
        }
        b = shader2LookupCrcWord(b, word);
    }
};

// The stage functions of a pass record in key order: vertex, hull, domain,
// geometry, pixel, compute (the record holds vertex, pixel, geometry, hull,
// domain, compute).
constexpr u32 kKeyStageOrder[6] = {0, 3, 4, 2, 1, 5};

bool sameRecord(const sShader2::ShaderRecord* a, const sShader2::ShaderRecord* b) {
    if (a->outputMask != b->outputMask || a->vertexSummary != b->vertexSummary ||
        a->pixelSummary != b->pixelSummary || a->objectNum != b->objectNum)
        return false;
    return a->objectNum == 0 || std::memcmp(a->objects, b->objects, 4ull * a->objectNum) == 0;
}

}  // namespace

bool sShader2::makeShaderKey(const rShader2::Pass& pass, const RuntimeEntry* bindings, const u32 layouts[4],
                             u32 outputEncoding, u32* keyA, u32* keyB, std::vector<u32>* words) const {
    KeyWords w;
    w.list = words;
    if (words) words->clear();
    for (u32 s = 0; s < 4; ++s)
        if (layouts && layouts[s]) w.add((layouts[s] & 0xFFFFF000u) | s);
    w.add(outputEncoding);

    // A function: its id's CRC half, then what its function children are
    // bound to (expanded), then the values of its other children.
    auto expand = [&](auto&& self, u32 x, u32 depth) -> void {
        if (!w.ok) return;
        if (depth > EXPAND_DEPTH_MAX) {
            w.ok = false;
            return;
        }
        if (x > 0xFFF) w.add(x & 0xFFFFF000u);
        const u32 index = x & 0xFFF;
        if (index >= mObjectNum || !mIdTable[index].children) return;
        const u32 id = mIdTable[index].id;
        const u32 functions = (id >> 20) & 0x3F, others = (id >> 26) & 0x3F;
        const u16* children = mIdTable[index].children;
        for (u32 i = 0; i < functions; ++i) self(self, bindings[children[i] & 0xFFF].extra, depth + 1);
        for (u32 i = 0; i < others; ++i) {
            const u32 value = bindings[children[functions + i] & 0xFFF].extra;
            if (value) w.add(value);
        }
    };
    for (u32 stage : kKeyStageOrder)
        if (pass.functions[stage]) expand(expand, pass.functions[stage], 0);

    *keyA = w.ok ? w.a : 0;
    *keyB = w.ok ? w.b : 0;
    return w.ok;
}

bool sShader2::applyChoices(const Request& request, RuntimeEntry* table) const {
    std::memcpy(table, mObjectTable, sizeof(mObjectTable));
    for (const Choice& c : request.choices) {
        const u32 slot = findObjectById(c.id);
        const rShader2::Object* o = slot ? getDescriptor(slot & 0xFFF) : nullptr;
        if (!o) return false;
        RuntimeEntry& e = table[slot & 0xFFF];
        switch (o->kind()) {
            case rShader2::KIND_CONSTANT_BUFFER: {
                if (!c.block && o->dataWords) return false;
                u32 crc = slot & 0xFFFFF000u;
                for (u32 k = 0; k < o->dataWords; ++k) crc = shader2LookupCrcWord(crc, c.block[k]);
                e = {c.block, crc};
                break;
            }
            case rShader2::KIND_OPTION: e.extra = c.value; break;
            case rShader2::KIND_FUNCTION: {
                const u32 chosen = findObjectById(c.value);
                const rShader2::Object* f = chosen ? getDescriptor(chosen & 0xFFF) : nullptr;
                if (!f || f->kind() != rShader2::KIND_FUNCTION) return false;
                e = {mObjectTable[chosen & 0xFFF].object, choiceWord(slot, chosen)};
                break;
            }
            default: return false;
        }
    }
    return true;
}

bool sShader2::sealRequest(const Request& request, u32 platform, u32 out[5]) const {
    for (u32 k = 0; k < 5; ++k) out[k] = 0;
    const rShader2::Object* technique = getDescriptor(request.technique & 0xFFF);
    if (!technique || technique->kind() != rShader2::KIND_TECHNIQUE || request.pass >= technique->passes.size())
        return false;
    auto table = std::make_unique<RuntimeEntry[]>(OBJECT_MAX);
    if (!applyChoices(request, table.get())) return false;

    std::vector<u32> words;
    bool ok = true;
    // An object's stamp; a function's children come first, a function child
    // as the function the request binds in its place.
    auto collect = [&](auto&& self, u32 index, u32 depth) -> void {
        if (!ok) return;
        if (depth > EXPAND_DEPTH_MAX || words.size() >= EXPAND_WORDS_MAX) {
            ok = false;
            return;
        }
        const rShader2::Object* o = getDescriptor(index);
        if (o && o->kind() == rShader2::KIND_FUNCTION) {
            for (u16 c : o->children) {
                const rShader2::Object* child = getDescriptor(c);
                const bool function = child && child->kind() == rShader2::KIND_FUNCTION;
                self(self, function ? table[c & 0xFFF].extra & 0xFFF : c, depth + 1);
            }
        }
        words.push_back(o ? o->stamp : 0);
    };

    for (u32 k = 0; k < 8; ++k)
        if (const u32 n = (request.outputEncoding >> (4 * k)) & 0xF) collect(collect, getOutputEncoding(n), 0);
    for (const char* name : {"CBHDRFactor", "CBScreen", "CBROPTest"}) {
        u32 found = 0;
        for (u32 i = 1; i < mObjectNum; ++i) {
            const rShader2::Object* o = mDescriptors[i];
            if (o && o->kind() == rShader2::KIND_CONSTANT_BUFFER && o->name && strcasecmp(o->name, name) == 0) found = i;
        }
        collect(collect, found, 0);
    }
    const u32* f = technique->passes[request.pass].functions;  // vertex, pixel, geometry, hull, domain, compute
    collect(collect, f[0] & 0xFFF, 0);
    if (platform == 5) {
        collect(collect, f[3] & 0xFFF, 0);
        collect(collect, f[4] & 0xFFF, 0);
    }
    if (platform >= 3 && platform <= 5) {
        collect(collect, f[2] & 0xFFF, 0);
        collect(collect, f[5] & 0xFFF, 0);
    }
    collect(collect, f[1] & 0xFFF, 0);
    for (u32 s = 0; s < 4; ++s) collect(collect, request.layouts[s] & 0xFFF, 0);
    collect(collect, f[0] & 0xFFF, 0);
    collect(collect, f[1] & 0xFFF, 0);
    if (!ok) return false;

    std::vector<u8> bytes(words.size() * 4);
    for (size_t i = 0; i < words.size(); ++i) {
        bytes[4 * i] = static_cast<u8>(words[i] >> 24);
        bytes[4 * i + 1] = static_cast<u8>(words[i] >> 16);
        bytes[4 * i + 2] = static_cast<u8>(words[i] >> 8);
        bytes[4 * i + 3] = static_cast<u8>(words[i]);
    }
    KzDataProtection protection;
    protection.digest(bytes.data(), bytes.size(), out);
    return true;
}

sShader2::ShaderRecord* sShader2::findInPackagesByKeyA(u32 keyA) const {
    if (mpRootPackage)
        if (ShaderRecord* r = mpRootPackage->findByKeyA(keyA)) return r;
    return mpAreaPackage ? mpAreaPackage->findByKeyA(keyA) : nullptr;
}

sShader2::ShaderRecord* sShader2::findInPackages(u32 keyA, u32 keyB) const {
    if (mpRootPackage)
        if (ShaderRecord* r = mpRootPackage->findByKeys(keyA, keyB)) return r;
    return mpAreaPackage ? mpAreaPackage->findByKeys(keyA, keyB) : nullptr;
}

sShader2::ShaderRecord* sShader2::findCachedRecord(u32 keyA, u32 keyB) const {
    for (const RecordEntry& e : mRecords)
        if (e.record && e.keyA == keyA && e.keyB == keyB) return e.record;
    return nullptr;
}

sShader2::ShaderRecord* sShader2::loadCacheFile(u32 keyA, u32 keyB, bool area) {
    sResource* resources = sResource::getInstance();
    if (!resources) return nullptr;
    char name[cResource::PATH_SIZE];
    const int n = std::snprintf(name, sizeof(name), "sc\\%s\\%s\\%08x%08x", getPlatformName(-1),
                                area ? mAreaName : "root", keyB, keyA);
    if (n < 0 || static_cast<size_t>(n) >= sizeof(name)) return nullptr;
    cResource* resource = resources->create(&rShaderCache::DTI, name, sResource::FLAG_LOAD);
    if (!resource) return nullptr;
    // Another thread may have queued the same file: wait for its end.
    for (u32 i = 0; i < CACHE_WAIT_MAX && !(resource->getState() & (cResource::STATE_LOADED | cResource::STATE_FAILED));
         ++i)
        Sleep(1);
    ShaderRecord* record = nullptr;
    if (resource->isLoaded() && resource->isKindOf(rShaderCache::DTI)) {
        const auto* cache = static_cast<const rShaderCache*>(resource);
        InputRecord input = cache->getInput();
        input.declaration = nullptr;
        record = buildShaderRecord(cache->getKeyA(), cache->getKeyB(), cache->getCode(0), cache->getCode(1), &input,
                                   area);
    }
    resource->release();
    return record;
}

sShader2::ShaderRecord* sShader2::getShader(u32 techniqueId, u32 passIndex, const RuntimeEntry* bindings,
                                            InputRecord* input, u32 outputEncoding, u32 fallbackTechniqueId) {
    if (!bindings) bindings = mObjectTable;
    static const u32 kNoLayouts[4] = {};
    const u32* layouts = input ? input->layouts : kNoLayouts;
    ShaderRecord* record = findShader(techniqueId, passIndex, bindings, layouts, outputEncoding, fallbackTechniqueId);
    if (!record && mMissReport)
        reportMiss(techniqueId, passIndex, bindings, layouts, outputEncoding, fallbackTechniqueId);
    return record;
}

void sShader2::reportMiss(u32 techniqueId, u32 passIndex, const RuntimeEntry* bindings, const u32 layouts[4],
                          u32 outputEncoding, u32 fallbackTechniqueId) {
    const rShader2::Object* technique = techniqueId ? getDescriptor(techniqueId & 0xFFF) : nullptr;
    const bool named = technique && technique->kind() == rShader2::KIND_TECHNIQUE;
    std::vector<u32> words;
    u32 keyA = 0, keyB = 0;
    if (named && passIndex < technique->passes.size())
        makeShaderKey(technique->passes[passIndex], bindings, layouts, outputEncoding, &keyA, &keyB, &words);
    // A request that gives no key (no technique pass) is known by what it names.
    const u64 seen = keyA || keyB ? static_cast<u64>(keyB) << 32 | keyA : static_cast<u64>(techniqueId) << 32 | passIndex;
    lock();
    const bool first = mReportedMisses.insert(seen).second;
    unlock();
    if (!first) return;
    // One write per line, so that lines of recording threads do not mix.
    std::string line = "shader miss: technique ";
    line += named && technique->name && technique->name[0] ? technique->name : "-";
    char part[96];
    std::snprintf(part, sizeof(part), " %08x pass %u layouts %08x %08x %08x %08x", techniqueId, passIndex, layouts[0],
                  layouts[1], layouts[2], layouts[3]);
    line += part;
    std::snprintf(part, sizeof(part), " encoding %08x fallback %08x keys %08x %08x words", outputEncoding,
                  fallbackTechniqueId, keyA, keyB);
    line += part;
    for (u32 w : words) {
        std::snprintf(part, sizeof(part), " %08x", w);
        line += part;
    }
    line += '\n';
    std::fwrite(line.data(), 1, line.size(), stderr);
}

sShader2::ShaderRecord* sShader2::findShader(u32 techniqueId, u32 passIndex, const RuntimeEntry* bindings,
                                             const u32 layouts[4], u32 outputEncoding, u32 fallbackTechniqueId) {
    auto techniqueOf = [this](u32 id) -> const rShader2::Object* {
        const rShader2::Object* t = id ? getDescriptor(id & 0xFFF) : nullptr;
        return t && t->kind() == rShader2::KIND_TECHNIQUE ? t : nullptr;
    };
    const rShader2::Object* technique = techniqueOf(techniqueId);
    if (!technique || passIndex >= technique->passes.size()) return nullptr;

    u32 keyA, keyB;
    if (!makeShaderKey(technique->passes[passIndex], bindings, layouts, outputEncoding, &keyA, &keyB)) return nullptr;
    // The fallback's pass 0 with the same choices; false when there is none.
    const rShader2::Object* fallback = techniqueOf(fallbackTechniqueId);
    u32 fallbackA = 0, fallbackB = 0;
    const bool hasFallback = fallback && !fallback->passes.empty() &&
                             makeShaderKey(fallback->passes[0], bindings, layouts, outputEncoding, &fallbackA, &fallbackB);

    if (!mDynamicShaderLoading) {
        // Key A alone needs no CRC; a key the packages disagree on needs both.
        if (!mConflictOverflow && !isConflict(keyA))
            if (ShaderRecord* r = findInPackagesByKeyA(keyA)) return r;
        if (ShaderRecord* r = findInPackages(keyA, keyB)) return r;
        return hasFallback ? findInPackages(fallbackA, fallbackB) : nullptr;
    }

    if (ShaderRecord* r = findInPackages(keyA, keyB)) return r;
    bool area = (technique->techniqueFlags & 1) != 0;
    if (hasFallback) {
        if (ShaderRecord* r = findInPackages(fallbackA, fallbackB)) return r;
        keyA = fallbackA;
        keyB = fallbackB;
        area = (fallback->techniqueFlags & 1) != 0;
    }
    // A record built from a cache file once is kept by its keys and reused:
    // two threads that miss the same key build it once.
    lock();
    ShaderRecord* record = findCachedRecord(keyA, keyB);
    if (!record) record = loadCacheFile(keyA, keyB, area);
    unlock();
    return record;
}

namespace {

void reportBrokenShaderArchive(const char* file) {
    static std::mutex sReportedLock;
    static std::set<std::string> sReported;
    std::lock_guard<std::mutex> guard(sReportedLock);
    if (sReported.insert(file).second)
        std::fprintf(stderr, "shader package archive %s is broken: its shaders are not used\n", toSystemPath(file).c_str());
}

}  // namespace

rShaderPackage* sShader2::openPackage(const char* name) {
    sResource* resources = sResource::getInstance();
    if (!resources) return nullptr;
    if (!name) name = "root";
    char package[cResource::PATH_SIZE], archive[cResource::PATH_SIZE];
    const char* platform = getPlatformName(-1);
    const int n1 = std::snprintf(package, sizeof(package), "sc\\%s\\%s", platform, name);
    const int n2 = std::snprintf(archive, sizeof(archive), "sa\\%s\\%s", platform, name);
    if (n1 < 0 || n2 < 0 || static_cast<size_t>(n1) >= sizeof(package) || static_cast<size_t>(n2) >= sizeof(archive))
        return nullptr;
    char file[KzFile::PATH_SIZE];
    if (!resources->buildFilePath(file, &rArchive::DTI, archive) || !fileExists(file)) return nullptr;

    cResource* archiveResource = resources->create(&rArchive::DTI, archive, sResource::FLAG_LOAD);
    cResource* resource = resources->create(&rShaderPackage::DTI, package, sResource::FLAG_LOAD);
    if (archiveResource) archiveResource->release();
    if (resource && (!resource->isKindOf(rShaderPackage::DTI) || !resource->isLoaded())) {
        resource->release();
        resource = nullptr;
    }
    // The archive is there but gives no package: say so, once per file, so
    // that a broken root.arc is not silently a slower game.
    if (!resource) reportBrokenShaderArchive(file);
    return static_cast<rShaderPackage*>(resource);
}

void sShader2::changeArea(const char* areaName) {
    if (!areaName) areaName = "";
    if (std::strcmp(areaName, mAreaName) == 0) return;
    // No recorded draw may still name a shader about to go. The render
    // thread has no frame in flight between frames here: what waits for
    // release goes now.
    if (sRender* render = sRender::getInstance()) render->cleanup();

    lock();
    size_t kept = 0;
    for (DeviceEntry& e : mDeviceObjects) {
        if (e.kind & AREA_FLAG) {
            releaseDeviceEntry(&e);
            continue;
        }
        mDeviceObjects[kept++] = e;
    }
    mDeviceObjects.resize(kept);
    mCacheNum = static_cast<u32>(kept);
    kept = 0;
    for (RecordEntry& e : mRecords) {
        if (e.kind & AREA_FLAG) {
            releaseRecordEntry(&e);
            continue;
        }
        mRecords[kept++] = e;
    }
    mRecords.resize(kept);
    mShaderNum = static_cast<u32>(kept);
    unlock();

    if (mpAreaPackage) mpAreaPackage->release();
    mpAreaPackage = areaName[0] ? openPackage(areaName) : nullptr;
    rebuildConflicts();
    std::snprintf(mAreaName, sizeof(mAreaName), "%s", areaName);
}

bool sShader2::isConflict(u32 keyA) const {
    for (u32 i = 0; i < mConflictSIDNum; ++i)
        if (mConflicts[i] == keyA) return true;
    return false;
}

bool sShader2::addConflict(u32 keyA) {
    if (isConflict(keyA)) return true;
    if (mConflictSIDNum >= CONFLICT_MAX) {
        // Refused: with a conflict the list cannot name, no key A alone is
        // trusted.
        mConflictOverflow = true;
        return false;
    }
    mConflicts[mConflictSIDNum++] = keyA;
    return true;
}

void sShader2::rebuildConflicts() {
    mConflictSIDNum = 0;
    mDuplicatedShader = 0;
    mConflictOverflow = false;
    rShaderPackage* const packages[2] = {mpRootPackage, mpAreaPackage};
    for (u32 p = 0; p < 2; ++p) {
        for (u32 q = 0; q < 2; ++q) {
            const rShaderPackage* P = packages[p];
            const rShaderPackage* Q = packages[q];
            if (p == q || !P || !Q) continue;
            for (u32 b = 0; b < rShaderPackage::BUCKET_NUM; ++b) {
                u32 steps = 0;
                for (u32 i = P->getBucket(b); i != 0 && i < P->getChainNum() && steps <= P->getChainNum();
                     i = P->getChain(i).next, ++steps) {
                    const rShaderPackage::Chain& e = P->getChain(i);
                    const ShaderRecord* mine = P->getRecord(e.record & ~rShaderPackage::AMBIGUOUS);
                    if (const ShaderRecord* theirs = Q->findByKeyA(e.keyA)) {
                        if (mine && sameRecord(mine, theirs))
                            ++mDuplicatedShader;
                        else
                            addConflict(e.keyA);
                    } else if (Q->hasKeyA(e.keyA)) {
                        addConflict(e.keyA);
                    }
                }
            }
        }
    }
}

void sShader2::releasePackages() {
    if (mpAreaPackage) mpAreaPackage->release();
    if (mpRootPackage) mpRootPackage->release();
    mpAreaPackage = mpRootPackage = nullptr;
}
