#include "engine/resource/sResource.h"

#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <strings.h>
#include <vector>

#include "engine/core/KzAllocator.h"
#include "engine/core/KzFatalError.h"
#include "engine/core/KzFile.h"
#include "engine/core/KzFileStream.h"
#include "engine/core/KzPath.h"
#include "engine/core/KzPropertyList.h"
#include "engine/resource/rArchive.h"
#include "platform/win32/System.h"

KZ_DTI_DEFINE(sResource, cSystem, 0, 0);
KZ_DTI_DEFINE_NAMED(sResource::TypeInfo, "sResource::TypeInfo", KzObject, 0, 0, true);
KZ_DTI_DEFINE_NAMED(sResource::DecompressStream, "sResource::DecompressStream", KzStream, 0, 0, true);
KZ_DTI_DEFINE_NAMED(sResource::RemoteInfo, "sResource::RemoteInfo", KzObject, 0, 0, true);

sResource* sResource::spInstance = nullptr;

namespace {

cResourcePropertyType gResourceType;

bool isLive(const cResource* r) { return (r->getState() & (cResource::STATE_FAILED | cResource::STATE_CANCELLED)) == 0; }

std::atomic_ref<s32> refCountOf(s32& count) { return std::atomic_ref<s32>(count); }

// Logical processors as the machine reports them to the main object.
u32 logicalProcessors() {
    SYSTEM_INFO info{};
    GetSystemInfo(&info);
    return info.dwNumberOfProcessors ? info.dwNumberOfProcessors : 1;
}

// The folder the resource folders hang under: the folder the program starts
// in when either resource folder is there (the data layout relies on it),
// else the nearest folder above the running program that holds the native
// folder, so that a build's program (prog/quenvar under the build folder,
// which holds the files the build writes) runs from any folder.
std::string resourceRootFolder(const char* resourceFolder, const char* nativeFolder) {
    std::string start = getCurrentFolder();
    while (!start.empty() && start.back() == '\\') start.pop_back();
    if (fileExists((start + "\\" + nativeFolder).c_str()) || fileExists((start + "\\" + resourceFolder).c_str()))
        return start;
    // The program's own path is the system's: its folders are walked in that
    // form and only the one chosen enters the engine.
    std::error_code error;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) return start;
    const std::string native = toSystemPath(nativeFolder);
    std::filesystem::path folder = program.parent_path();
    for (int up = 0; up < 3 && !folder.empty(); ++up, folder = folder.parent_path()) {
        if (std::filesystem::is_directory(folder / native, error)) return fromSystemPath(folder.c_str());
        if (folder == folder.root_path()) break;
    }
    return start;
}

}  // namespace

void sResource::TypeInfo::createProperty(KzPropertyList* list) {
    KzObject::createProperty(list);
    using P = KzProperty;
    list->add(P::field("mAttr", 0, this, &mAttr));
    list->add(P::field("mExt", 0, this, &mExt));
    list->add(P::accessor<P::TYPE_CSTRING, &TypeInfo::getName, nullptr>("mName", P::ATTR_NOSAVE, this));
    list->add(P::accessor<P::TYPE_CSTRING, &TypeInfo::getSuper, nullptr>("mSuper", P::ATTR_NOSAVE, this));
    list->add(P::accessor<P::TYPE_U32, &TypeInfo::getObjectSize, nullptr>("mSize", P::ATTR_NOSAVE, this));
}

sResource::sResource() {
    setLockFlag(true);
    spInstance = this;
    const u32 processors = logicalProcessors();
    mWorkerNum = processors < 2 ? 1 : std::min(processors - 1, WORKER_MAX);
    mArchive.mpRing = static_cast<u8*>(DTI.getAllocator()->alloc(RING_SIZE, 16));
    mForceBackGround = processors == 1;
    mResourceFolder.set("resource");
    mNativeFolder.set("nativePC");
    char root[KzFile::PATH_SIZE];
    std::snprintf(root, sizeof(root), "%s", resourceRootFolder(mResourceFolder.c_str(), mNativeFolder.c_str()).c_str());
    mRootDirectory.set(root);
    mResourcePath.format("%s\\%s", root, mResourceFolder.c_str());
    mNativePath.format("%s\\%s", root, mNativeFolder.c_str());
    setCurrentFolder(mResourcePath.c_str());
    if (!KzProperty::findCustomType("resource")) KzProperty::registerCustomType(&gResourceType);
    buildTypes(cResource::DTI.getChild());
    startThreads();
}

sResource::~sResource() {
    stopLoader();
    if (mArchive.mpRing) DTI.getAllocator()->free(mArchive.mpRing);
    mArchive.mpRing = nullptr;
    if (spInstance == this) spInstance = nullptr;
}

void sResource::cleanup() {
    for (int i = 0; i < 64; ++i) frameStep();
}

void sResource::frameStep() {}

void sResource::createProperty(KzPropertyList* list) {
    cSystem::createProperty(list);
    using P = KzProperty;
    list->add(P::group("Load"));
    list->add(P::field("mAutoUpdate", P::ATTR_CONFIG, this, &mAutoUpdate));
    list->add(P::field("mOptimizeEnable", P::ATTR_CONFIG, this, &mOptimizeEnable));
    list->add(P::field("mForceHDDCache", 0, this, &mForceHDDCache));
    list->add(P::field("mForceBackGround", 0, this, &mForceBackGround));
    list->add(P::groupEnd());
    list->add(P::group("BuildResource"));
    list->add(P::event<&sResource::buildArchive>("Build Archive", this));
    list->add(P::field("mBuildComplete", P::ATTR_NOSAVE, this, &mBuildComplete));
    list->add(P::groupEnd());
    list->add(P::group("Path"));
    list->add(P::field("mRootDirectory", P::ATTR_NOSAVE, this, &mRootDirectory));
    list->add(P::field("mResourceFolder", P::ATTR_NOSAVE, this, &mResourceFolder));
    list->add(P::field("mNativeFolder", P::ATTR_NOSAVE, this, &mNativeFolder));
    list->add(P::field("mResourcePath", P::ATTR_NOSAVE, this, &mResourcePath));
    list->add(P::field("mNativePath", P::ATTR_NOSAVE, this, &mNativePath));
    list->add(P::groupEnd());
    list->add(P::group("RemotePC"));
    list->add(P::field("mRemoteConvert", 0, this, &mRemoteConvert));
    list->add(P::groupEnd());
    list->add(P::group("RemoteResourceConvert"));
    list->add(P::groupEnd());
    list->add(P::group("TypeInfo"));
    list->add(P::array("mTypeInfo", P::ATTR_NOSAVE, this, mTypeInfo, mTypeNum));
    list->add(P::groupEnd());
}

void sResource::buildTypes(KzDTI* dti) {
    for (; dti; dti = dti->getNext()) {
        if (!dti->isAbstract() && mTypeNum < TYPE_MAX) {
            // A temporary object supplies the extension and the attribute bits;
            // a class without a factory asks its nearest ancestor that has one.
            KzObject* probe = nullptr;
            for (KzDTI* d = dti; d && d != &cResource::DTI && !probe; d = d->getParent()) probe = d->newInstance();
            if (probe) {
                auto* resource = static_cast<cResource*>(probe);
                TypeInfo& info = mTypeInfo[mTypeNum++];
                info.mpDTI = dti;
                info.mAttr = resource->getAttr();
                info.mExt.set(resource->getExtension());
                delete resource;
            }
        }
        buildTypes(dti->getChild());
    }
}

const sResource::TypeInfo* sResource::findType(const KzDTI* dti) const {
    for (u32 i = 0; i < mTypeNum; ++i) {
        if (mTypeInfo[i].mpDTI == dti) return &mTypeInfo[i];
    }
    return nullptr;
}

u32 sResource::qualityOf(u32 flags) {
    if (flags & FLAG_QUALITY4) return 4;
    if (flags & FLAG_QUALITY3) return 3;
    if (flags & FLAG_QUALITY1) return 1;
    if (flags & FLAG_QUALITY0) return 0;
    return 2;
}

u32 sResource::nextTag() { return mLoadCounter.fetch_add(1); }

cResource* sResource::lookUp(u64 key) {
    for (u32 s = 0; s <= 16; ++s) {
        cResource** bucket = mKeyTable[(key >> s) & (BUCKETS - 1)];
        for (u32 i = 0; i < BUCKET_SLOTS; ++i) {
            if (bucket[i] && bucket[i]->getID() == key) return bucket[i];
        }
    }
    return nullptr;
}

bool sResource::store(cResource* resource) {
    const u64 key = resource->getID();
    for (u32 s = 0; s <= 16; ++s) {
        cResource** bucket = mKeyTable[(key >> s) & (BUCKETS - 1)];
        for (u32 i = 0; i < BUCKET_SLOTS; ++i) {
            if (!bucket[i]) {
                bucket[i] = resource;
                return true;
            }
        }
    }
    return false;
}

void sResource::remove(cResource* resource) {
    const u64 key = resource->getID();
    for (u32 s = 0; s <= 16; ++s) {
        cResource** bucket = mKeyTable[(key >> s) & (BUCKETS - 1)];
        for (u32 i = 0; i < BUCKET_SLOTS; ++i) {
            if (bucket[i] == resource) {
                bucket[i] = nullptr;
                return;
            }
        }
    }
}

cResource* sResource::takeLive(u64 key) {
    // Failed or cancelled entries stay with their holders but leave the table.
    while (cResource* found = lookUp(key)) {
        if (isLive(found)) {
            addRef(found);
            return found;
        }
        remove(found);
    }
    return nullptr;
}

void sResource::addRef(cResource* resource) {
    std::lock_guard<std::mutex> guard(mRefLock);
    if (refCountOf(resource->mRefCount).load() <= 0) fatalError("cResource::addRef : dead resource %s", resource->getPath());
    refCountOf(resource->mRefCount).fetch_add(1);
}

void sResource::release(cResource* resource) {
    if (!resource) return;
    bool last = false;
    lock();
    {
        std::lock_guard<std::mutex> guard(mRefLock);
        last = refCountOf(resource->mRefCount).fetch_sub(1) == 1;
    }
    if (last) remove(resource);
    unlock();
    if (last) delete resource;
}

cResource* sResource::publish(cResource* resource, u64 key) {
    lock();
    if (cResource* winner = takeLive(key)) {
        unlock();
        delete resource;
        return winner;
    }
    store(resource);
    unlock();
    return resource;
}

cResource* sResource::getResourceByKey(u64 key) {
    lock();
    cResource* found = takeLive(key);
    unlock();
    return found;
}

bool sResource::runPathHook(char* out) {
    if (!mPathHook) return true;
    mPathHook(out, mPathHookUser);
    // A rewritten path that no longer fits fails the request; it is never cut.
    if (!std::memchr(out, '\0', PATH_MAX_LENGTH + 1)) {
        out[0] = '\0';
        return false;
    }
    return true;
}

bool sResource::buildFilePath(char* out, cResource* resource) {
    const TypeInfo* info = findType(resource->getDTI());
    if (!info) {
        out[0] = '\0';
        return false;
    }
    const char* folder = (resource->getAttr() & cResource::ATTR_NATIVE) ? mNativePath.c_str() : mResourcePath.c_str();
    const int n = std::snprintf(out, KzFile::PATH_SIZE, "%s\\%s.%s", folder, resource->getPath(), info->mExt.c_str());
    if (n < 0 || n > static_cast<int>(PATH_MAX_LENGTH)) {
        out[0] = '\0';
        return false;
    }
    return runPathHook(out);
}

bool sResource::buildFilePath(char* out, const KzDTI* dti, const char* path) {
    const TypeInfo* info = findType(dti);
    if (!info) {
        out[0] = '\0';
        return false;
    }
    char normal[cResource::PATH_SIZE];
    cResource::normalizePath(normal, path);
    const char* folder = (info->mAttr & cResource::ATTR_NATIVE) ? mNativePath.c_str() : mResourcePath.c_str();
    const int n = std::snprintf(out, KzFile::PATH_SIZE, "%s\\%s.%s", folder, normal, info->mExt.c_str());
    if (n < 0 || n > static_cast<int>(PATH_MAX_LENGTH)) {
        out[0] = '\0';
        return false;
    }
    return runPathHook(out);
}

bool sResource::exists(KzDTI* dti, const char* path) {
    if (cResource* found = create(dti, path, FLAG_LOOKUP)) {
        found->release();
        return true;
    }
    char file[KzFile::PATH_SIZE];
    return buildFilePath(file, dti, path) && fileExists(file);
}

cResource* sResource::newObject(KzDTI* dti, const char* path, u64 key, u32 quality) {
    KzObject* object = dti ? dti->newInstance() : nullptr;
    if (!object) return nullptr;
    if (!object->isKindOf(cResource::DTI)) {
        delete object;
        return nullptr;
    }
    auto* resource = static_cast<cResource*>(object);
    resource->setID(key);
    resource->setQuality(quality);
    char normal[cResource::PATH_SIZE];
    cResource::normalizePath(normal, path);
    resource->setPath(normal);
    return resource;
}

cResource* sResource::loadNow(KzDTI* dti, const char* path, u64 key, u32 flags) {
    cResource* resource = newObject(dti, path, key, qualityOf(flags));
    if (!resource) return nullptr;
    char file[KzFile::PATH_SIZE];
    bool ok = buildFilePath(file, resource);
    if (ok && (flags & FLAG_CREATE_NEW)) createFolders(file);
    if (ok && fileExists(file)) {
        KzFile handle;
        handle.open(file, KzFile::MODE_READ);
        KzFileStream stream(&handle);
        resource->setSize(handle.getSize());
        ok = resource->getSize() != 0 && resource->load(&stream) && resource->postLoad();
        handle.close();
    } else if (ok && (resource->getAttr() & cResource::ATTR_CREATE_NEW) && (flags & FLAG_CREATE_NEW)) {
        resource->createNew();
    } else {
        ok = false;
    }
    if (!ok) {
        resource->addState(cResource::STATE_FAILED);
        delete resource;
        return nullptr;
    }
    resource->setTag(nextTag());
    resource->addState(cResource::STATE_LOADED);
    return publish(resource, key);
}

cResource* sResource::createEntry(KzDTI* dti, const char* path, u32 size, u32 quality) {
    if (!cResource::isValidPath(path)) return nullptr;
    const u64 key = cResource::makeKey(dti ? dti->getID() : 0, path);
    lock();
    cResource* found = takeLive(key);
    unlock();
    if (found) return found;
    cResource* resource = newObject(dti, path, key, quality);
    if (!resource) return nullptr;
    resource->setAttr(resource->getAttr() | cResource::ATTR_FROM_STREAM);
    resource->setSize(size);
    return publish(resource, key);
}

cResource* sResource::createFromStream(KzStream* stream, KzDTI* dti, const char* path, u32 quality) {
    if (!stream) return nullptr;
    cResource* resource = createEntry(dti, path, stream->getSize(), quality);
    if (!resource || resource->isLoaded()) return resource;
    if (!resource->takeLoad()) {
        // A registered member is shared, never loaded a second time: another
        // thread or the queue loads it. The manager's own threads leave it to
        // that load (it may be queued behind them); any other thread waits.
        if (onOwnThread() || waitLoadEnd(resource)) return resource;
        resource->release();
        return nullptr;
    }
    const bool ok = resource->getSize() != 0 && resource->load(stream) && resource->postLoad();
    if (ok) resource->setTag(nextTag());
    resource->addState(ok ? u32{cResource::STATE_LOADED} : u32{cResource::STATE_FAILED});
    signalLoadEnd();
    if (ok) return resource;
    resource->release();
    return nullptr;
}

bool sResource::onOwnThread() const {
    const DWORD self = GetCurrentThreadId();
    if (self == mLoaderThreadId) return true;
    for (u32 i = 0; i < mWorkerNum; ++i) {
        if (self == mWorkerThreadId[i]) return true;
    }
    return false;
}

void sResource::signalLoadEnd() {
    { std::lock_guard<std::mutex> guard(mLoadEndLock); }
    mLoadEnded.notify_all();
}

bool sResource::waitLoadEnd(cResource* resource) {
    constexpr u32 kEnded = cResource::STATE_LOADED | cResource::STATE_FAILED | cResource::STATE_CANCELLED;
    std::unique_lock<std::mutex> lk(mLoadEndLock);
    // The short time-out also notices ends that signal nobody: a holder
    // cancelling the entry, or a parallel decoding that marks its members.
    while (!(resource->getState() & kEnded)) mLoadEnded.wait_for(lk, std::chrono::milliseconds(2));
    return resource->isLoaded();
}

cResource* sResource::create(KzDTI* dti, const char* path, u32 flags) {
    if (!dti || !dti->isKindOf(&cResource::DTI) || !cResource::isValidPath(path)) return nullptr;
    const u64 key = cResource::makeKey(dti->getID(), path);
    lock();
    cResource* found = takeLive(key);
    unlock();
    if (found) return found;
    if (flags & FLAG_LOOKUP) return nullptr;
    if (mForceHDDCache) flags |= FLAG_HDD_CACHE;
    if (flags & FLAG_ENTRY) return createEntry(dti, path, 0, 2);
    if (mForceBackGround) flags |= FLAG_BACKGROUND;
    cResource* result = nullptr;
    if (flags & FLAG_LOAD) result = loadNow(dti, path, key, flags);
    if (flags & FLAG_REQUEST) {
        // With both flags the queued entry is returned: the loaded one when
        // the load succeeded (requestLoad then finds it), carrying one
        // reference for the caller.
        cResource* queued = requestLoad(dti, path, key, flags);
        if (result) result->release();
        result = queued;
    }
    if (result && (flags & FLAG_MARK)) result->setAttr(result->getAttr() | cResource::ATTR_0800);
    return result;
}

cResource* sResource::loadDerived(cResource* resource, u32 flags) {
    if (!resource || !(resource->getAttr() & cResource::ATTR_SOURCE)) return nullptr;
    for (KzDTI* d = resource->getDTI()->getParent(); d && d != &cResource::DTI; d = d->getParent()) {
        if (d->isAbstract()) continue;
        const TypeInfo* info = findType(d);
        if (!info || !(info->mAttr & cResource::ATTR_NATIVE)) return nullptr;
        return create(d, resource->getPath(), flags);
    }
    return nullptr;
}

// ---- File names --------------------------------------------------------------

KzDTI* sResource::findTypeByExtension(const char* extension, bool native, const KzDTI* base) const {
    if (!extension) return nullptr;
    KzDTI* remembered = nullptr;
    for (u32 i = 0; i < mTypeNum; ++i) {
        const TypeInfo& info = mTypeInfo[i];
        if (((info.mAttr & cResource::ATTR_NATIVE) != 0) != native) continue;
        if (base && !info.mpDTI->isKindOf(base)) continue;
        if (strcasecmp(info.mExt.c_str(), extension) != 0) continue;
        if (!(info.mAttr & 0x20)) return info.mpDTI;
        remembered = info.mpDTI;
    }
    return remembered;
}

namespace {

// The rest of `name` after `folder` and one separator, or null when the
// name does not lie in that folder (letter case aside).
const char* inFolder(const char* name, const KzString& folder) {
    const size_t n = std::strlen(folder.c_str());
    if (n == 0 || strncasecmp(name, folder.c_str(), n) != 0) return nullptr;
    if (name[n] != '\\' && name[n] != '/') return nullptr;
    return name + n + 1;
}

const char* lastPart(const char* name) {
    const char* part = name;
    for (const char* p = name; *p; ++p) {
        if (*p == '\\' || *p == '/') part = p + 1;
    }
    return part;
}

}  // namespace

bool sResource::splitFileName(const char* fileName, char* relative, char* ext, FileKind* kind) const {
    if (!fileName) return false;
    const char* rest = nullptr;
    std::string copied;
    if ((rest = inFolder(fileName, mResourcePath))) {
        *kind = FILE_RESOURCE;
    } else if ((rest = inFolder(fileName, mNativePath))) {
        *kind = FILE_NATIVE;
    } else {
        *kind = FILE_COPIED;
        copied = std::string("temp\\") + lastPart(fileName);
        rest = copied.c_str();
    }
    const char* dot = std::strchr(rest, '.');
    if (!dot) return false;
    const size_t length = static_cast<size_t>(dot - rest);
    if (length >= cResource::PATH_SIZE || std::strlen(dot + 1) >= 16) return false;
    std::memcpy(relative, rest, length);
    relative[length] = '\0';
    std::strcpy(ext, dot + 1);
    return true;
}

cResource* sResource::createByFileName(const char* fileName, KzDTI* base, u32 flags) {
    char relative[cResource::PATH_SIZE];
    char ext[16];
    FileKind kind = FILE_RESOURCE;
    if (!splitFileName(fileName, relative, ext, &kind)) return nullptr;
    // A relative name the manager refuses (a "..", a drive) is refused
    // before anything is copied.
    if (!cResource::isValidPath(relative)) return nullptr;
    KzDTI* dti = findTypeByExtension(ext, kind == FILE_NATIVE, base ? base : &cResource::DTI);
    if (!dti) return nullptr;
    if (kind == FILE_COPIED) {
        KzString folder;
        folder.format("%s\\temp", mResourcePath.c_str());
        KzString target;
        target.format("%s\\%s", folder.c_str(), lastPart(fileName));
        createFolders(target.c_str());
        if (!copyFile(fileName, target.c_str())) return nullptr;
    }
    return create(dti, relative, flags);
}

void sResource::buildArchive() {
    mBuildComplete = false;
    constexpr u32 kFolderMax = 512;
    constexpr u32 kArchivesPerFolder = 1024;
    // Folders still to visit, relative to the resource folder ("" is its top).
    std::vector<std::string> stack;
    stack.emplace_back();
    while (!stack.empty()) {
        const std::string folder = stack.back();
        stack.pop_back();
        std::vector<std::string> names;
        KzString pattern;
        pattern.format("%s\\%s%s*", mResourcePath.c_str(), folder.c_str(), folder.empty() ? "" : "\\");
        KzFile::FileInfo info;
        for (bool more = info.find(pattern.c_str()); more; more = info.find(nullptr)) {
            const char* name = info.getName().c_str();
            if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
            const std::string path = folder.empty() ? std::string(name) : folder + "\\" + name;
            if (info.getAttr() & KzFile::FileInfo::ATTR_DIRECTORY) {
                // A full stack leaves the folder unvisited.
                if (stack.size() < kFolderMax) stack.push_back(path);
                continue;
            }
            const char* dot = std::strchr(name, '.');
            if (!dot || strcasecmp(dot + 1, "arc.xml") != 0) continue;
            if (names.size() < kArchivesPerFolder) names.push_back(path.substr(0, path.size() - std::strlen(dot)));
        }
        info.closeSearch();
        for (const std::string& name : names) {
            // The manager refuses names it cannot hold (too long, unsafe).
            if (cResource* built = create(&rArchive::DTI, name.c_str(), FLAG_LOAD)) built->release();
        }
    }
    mBuildComplete = true;
}

// ---- RemoteInfo ------------------------------------------------------------------

sResource::RemoteInfo::RemoteInfo() = default;

void sResource::RemoteInfo::setPCName(const char* name) {
    std::snprintf(mPCName, sizeof(mPCName), "%s", name ? name : "");
    mPCNameLength = static_cast<u32>(std::strlen(mPCName));
}

void sResource::RemoteInfo::setFolderName(const char* name) {
    std::snprintf(mFolderName, sizeof(mFolderName), "%s", name ? name : "");
    mFolderNameLength = static_cast<u32>(std::strlen(mFolderName));
}

void sResource::RemoteInfo::createProperty(KzPropertyList* list) {
    KzObject::createProperty(list);
    using P = KzProperty;
    list->add(P::field("mEnable", 0, this, &mEnable));
    list->add(P::accessor<P::TYPE_CSTRING, &RemoteInfo::getFileName>("mFileName", P::ATTR_READONLY, this));
    list->add(P::accessor<P::TYPE_CSTRING, &RemoteInfo::getPCName, &RemoteInfo::setPCName>("mPCName", 0, this));
    list->add(P::accessor<P::TYPE_CSTRING, &RemoteInfo::getFolderName, &RemoteInfo::setFolderName>("mFolderName", 0,
                                                                                                   this));
}

u32 cResourcePropertyType::getValue(KzProperty* record, KzPropertyCustomPair* pairs) {
    KzObject* object = record->getObject();
    auto* resource = object && object->isKindOf(cResource::DTI) ? static_cast<cResource*>(object) : nullptr;
    pairs[0] = KzPropertyCustomPair{"rtype", resource ? resource->getDTI()->getName() : "null"};
    pairs[1] = KzPropertyCustomPair{"path", resource ? resource->getPath() : ""};
    return 2;
}

void cResourcePropertyType::setValue(KzProperty* record, const KzPropertyCustomPair* pairs, u32 count) {
    cResource* resource = nullptr;
    sResource* manager = sResource::getInstance();
    if (count >= 2 && manager && pairs[0].value) {
        KzDTI* dti = KzDTI::find(pairs[0].value, &cResource::DTI);
        if (dti) {
            const u32 flags = (record->mAttr & KzProperty::ATTR_RESOURCE_CREATE) ? 65 : 1;
            resource = manager->create(dti, pairs[1].value ? pairs[1].value : "", flags);
        }
    }
    if (record->isAccessor()) {
        // The setter takes its own reference.
        record->setObject(resource);
        if (resource) resource->release();
        return;
    }
    KzObject* held = record->getObject();
    if (held && held->isKindOf(cResource::DTI)) static_cast<cResource*>(held)->release();
    record->setObject(resource);
}

// ---- Asynchronous requests and the loader thread ---------------------------

cResource* sResource::requestLoad(KzDTI* dti, const char* path, u64 key, u32 flags) {
    cResource* resource = newObject(dti, path, key, qualityOf(flags));
    if (!resource) return nullptr;
    if (flags & FLAG_HDD_CACHE) resource->setAttr(resource->getAttr() | cResource::ATTR_HDD_CACHE);
    if (flags & FLAG_BACKGROUND) resource->setAttr(resource->getAttr() | cResource::ATTR_ARCHIVE_SYNC);
    lock();
    if (cResource* winner = takeLive(key)) {
        unlock();
        delete resource;
        return winner;
    }
    store(resource);
    resource->takeLoad();
    if (mQueueNum >= QUEUE_MAX || !mLoaderThread || mStop.load()) {
        // Nobody will serve it: the holder sees a failed request instead of
        // waiting for ever.
        resource->addState(cResource::STATE_FAILED);
        unlock();
        return resource;
    }
    mQueue[mQueueNum++] = resource;
    {
        std::lock_guard<std::mutex> guard(mRefLock);
        refCountOf(resource->mRefCount).fetch_add(1);  // the queue's, besides the caller's
    }
    unlock();
    SetEvent(mQueueEvent);
    return resource;
}

bool sResource::isLoading() {
    lock();
    const bool loading = mWorking || mQueueNum != 0;
    unlock();
    return loading;
}

void sResource::startThreads() {
    mQueueEvent = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    mLoaderThread = CreateThread(nullptr, 0, &sResource::loaderEntry, this, CREATE_SUSPENDED, nullptr);
    if (mLoaderThread) SetThreadIdealProcessor(mLoaderThread, 3);
    if (mLoaderThread) mLoaderThreadId = GetThreadId(mLoaderThread);
    for (u32 i = 0; i < mWorkerNum; ++i) {
        mWorkerArg[i] = WorkerArg{this, i};
        mStartEvent[i] = CreateEventA(nullptr, FALSE, FALSE, nullptr);
        mDoneEvent[i] = CreateEventA(nullptr, FALSE, FALSE, nullptr);
        mWorkerThread[i] = CreateThread(nullptr, 0, &sResource::workerEntry, &mWorkerArg[i], CREATE_SUSPENDED, nullptr);
        if (mWorkerThread[i]) mWorkerThreadId[i] = GetThreadId(mWorkerThread[i]);
    }
    if (mLoaderThread) ResumeThread(mLoaderThread);
    for (u32 i = 0; i < mWorkerNum; ++i) {
        if (mWorkerThread[i]) ResumeThread(mWorkerThread[i]);
    }
}

DWORD sResource::loaderEntry(void* self) {
    static_cast<sResource*>(self)->loaderLoop();
    return 0;
}

void sResource::loaderLoop() {
    for (;;) {
        cResource* resource = nullptr;
        lock();
        if (mQueueNum != 0) {
            resource = mQueue[0];
            std::memmove(mQueue, mQueue + 1, (mQueueNum - 1) * sizeof(mQueue[0]));
            mQueue[--mQueueNum] = nullptr;
            mWorking = true;
        } else {
            mWorking = false;
        }
        unlock();
        if (!resource) {
            if (mStop.load()) return;
            // Idle: sleep until a request or the stop arrives.
            WaitForSingleObject(mQueueEvent, INFINITE);
            continue;
        }
        if (!resource->isLoaded()) loadQueued(resource);
        resource->release();
    }
}

void sResource::loadQueued(cResource* resource) {
    lock();
    std::snprintf(mCurrentPath, sizeof(mCurrentPath), "%s", resource->getPath());
    mCurrentAttr = resource->getAttr();
    unlock();
    bool ok = false;
    // A request cancelled while it waited, or queued when the manager was
    // already stopping, fails without its file being opened.
    if (!(resource->getState() & cResource::STATE_CANCELLED) && !mStop.load()) {
        char file[KzFile::PATH_SIZE];
        // A missing file fails the request softly: opening it would be fatal.
        if (buildFilePath(file, resource) && fileExists(file)) {
            KzFile handle;
            handle.open(file, KzFile::MODE_READ_ASYNC);
            KzFileStream stream(&handle);
            if (stream.isReadable()) {
                resource->setSize(handle.getSize());
                ok = resource->getSize() != 0 && resource->load(&stream) && resource->postLoad();
            }
            handle.close();
        }
    }
    if (ok) {
        resource->setTag(nextTag());
        resource->addState(cResource::STATE_LOADED);
    } else {
        resource->addState(cResource::STATE_FAILED);
    }
    lock();
    mCurrentPath[0] = '\0';
    unlock();
    signalLoadEnd();
}

void sResource::stopLoader() {
    if (!mLoaderThread) return;
    mStop.store(true);
    lock();
    for (auto& bucket : mKeyTable) {
        for (cResource* resource : bucket) {
            if (resource) resource->addState(cResource::STATE_CANCELLED);
        }
    }
    unlock();
    {
        std::lock_guard<std::mutex> guard(mArchiveLock);
        mArchive.mCancel = true;
    }
    mArchiveChanged.notify_all();
    // The loader goes first: an archive it decodes ends as cancelled (the
    // workers, still alive, stop taking members and signal their done
    // events), then it drains the queue, failing each entry unread, and
    // ends. Only then are the workers' handles closed, since the decoding
    // waits on them.
    SetEvent(mQueueEvent);
    WaitForSingleObject(mLoaderThread, INFINITE);
    CloseHandle(mLoaderThread);
    lock();  // requests read it under the lock
    mLoaderThread = nullptr;
    unlock();
    CloseHandle(mQueueEvent);
    mQueueEvent = nullptr;
    for (u32 i = 0; i < mWorkerNum; ++i) {
        if (mStartEvent[i]) SetEvent(mStartEvent[i]);
    }
    for (u32 i = 0; i < mWorkerNum; ++i) {
        if (mWorkerThread[i]) {
            WaitForSingleObject(mWorkerThread[i], INFINITE);
            CloseHandle(mWorkerThread[i]);
        }
        if (mStartEvent[i]) CloseHandle(mStartEvent[i]);
        if (mDoneEvent[i]) CloseHandle(mDoneEvent[i]);
        mWorkerThread[i] = mStartEvent[i] = mDoneEvent[i] = nullptr;
    }
}

// ---- Archive decoding -------------------------------------------------------

void sResource::beginArchive(KzStream* stream) {
    std::lock_guard<std::mutex> guard(mArchiveLock);
    Archive& a = mArchive;
    a.mpStream = stream;
    a.mpFile = nullptr;
    a.mFileStart = 0;
    a.mpArchive = nullptr;
    a.mOldest = a.mReadPosition = 0;
    a.mJobNum = a.mNextJob = a.mFinished = 0;
    a.mCancel = a.mFailed = a.mEnd = false;
    a.mArchiveSize = 0;
    a.mUnpackedTotal = 0;
    for (Job& job : a.mJobs) job = Job{};
}

cResource* sResource::addArchiveJob(const char* path, KzDTI* dti, u32 offset, u32 packedSize, u32 unpackedSize,
                                    u32 quality) {
    {
        std::lock_guard<std::mutex> guard(mArchiveLock);
        if (mArchive.mJobNum >= JOB_MAX) return nullptr;
    }
    cResource* resource = createEntry(dti, path, unpackedSize, quality);
    if (!resource) return nullptr;
    std::lock_guard<std::mutex> guard(mArchiveLock);
    Job& job = mArchive.mJobs[mArchive.mJobNum++];
    job = Job{resource, offset, unpackedSize, packedSize, 0, 0};
    return resource;
}

void sResource::updateArchiveProgress() {
    Archive& a = mArchive;
    while (a.mFinished < a.mJobNum && (a.mJobs[a.mFinished].mFlags & Job::DONE)) {
        if (a.mJobs[a.mFinished].mpResource->isFailed()) a.mFailed = true;
        ++a.mFinished;
    }
    if (a.mJobNum != 0) {
        // The first unfinished job that reads out of the ring holds it back;
        // members read by their workers hold nothing.
        u32 i = a.mFinished;
        while (i < a.mJobNum && ((a.mJobs[i].mFlags & Job::DONE) || a.mJobs[i].mOwnRead)) ++i;
        if (i < a.mJobNum) {
            a.mOldest = a.mJobs[i].mOffset + a.mJobs[i].mConsumed;
        } else {
            const Job& last = a.mJobs[a.mJobNum - 1];
            a.mOldest = last.mOffset + (last.mOwnRead ? last.mPackedSize : last.mConsumed);
        }
    }
    if ((a.mpArchive && (a.mpArchive->getState() & cResource::STATE_CANCELLED)) || a.mFailed || mStop.load())
        a.mCancel = true;
}

void sResource::waitWorkers() {
    for (u32 i = 0; i < mWorkerNum; ++i) {
        if (!mWorkerThread[i]) continue;
        // A worker that ended (the manager is stopping) counts as done.
        HANDLE handles[2] = {mDoneEvent[i], mWorkerThread[i]};
        WaitForMultipleObjects(2, handles, FALSE, INFINITE);
    }
}

bool sResource::runArchiveJobs(cResource* archive) {
    Archive& a = mArchive;
    bool haveWorker = false;
    for (u32 i = 0; i < mWorkerNum; ++i) haveWorker = haveWorker || mWorkerThread[i] != nullptr;
    KzStream* stream = nullptr;
    u64 ringEnd = 0;  // end of the last member read through the ring
    {
        std::lock_guard<std::mutex> guard(mArchiveLock);
        stream = a.mpStream;
        if (!stream || !archive || !haveWorker) return false;
        a.mpArchive = archive;
        a.mArchiveSize = archive->getSize();
        a.mUnpackedTotal = 0;
        // Large members of an archive file are read by their workers.
        KzFile* file = nullptr;
        if (stream->getDTI()->isKindOf(&KzFileStream::DTI)) file = static_cast<KzFileStream*>(stream)->getFile();
        a.mpFile = file && file->isOpen() ? file : nullptr;
        a.mFileStart = stream->tell();
        for (u32 i = 0; i < a.mJobNum; ++i) {
            Job& job = a.mJobs[i];
            job.mOwnRead = a.mpFile && job.mPackedSize >= OWN_READ_MIN;
            if (!job.mOwnRead) ringEnd = std::max(ringEnd, static_cast<u64>(job.mOffset) + job.mPackedSize);
            a.mUnpackedTotal += a.mJobs[i].mUnpackedSize;
            // The ring is only safe while members follow each other without
            // overlapping: a damaged table fails the decoding up front.
            if (i > 0 && static_cast<u64>(a.mJobs[i - 1].mOffset) + a.mJobs[i - 1].mPackedSize > a.mJobs[i].mOffset)
                a.mFailed = a.mCancel = true;
        }
    }
    for (u32 i = 0; i < mWorkerNum; ++i) {
        if (!mWorkerThread[i]) continue;
        ResetEvent(mDoneEvent[i]);
        SetEvent(mStartEvent[i]);
    }
    const u32 start = stream->tell();
    const u32 size = stream->getSize();
    // The ring carries the data up to the end of its last member.
    const u32 total = static_cast<u32>(std::min<u64>(size > start ? size - start : 0, ringEnd));

    u32 requested = std::min(BLOCK_SIZE, total);
    u32 got = requested ? stream->readAsync(a.mpRing, requested) : 0;
    for (;;) {
        stream->wait();
        std::unique_lock<std::mutex> lk(mArchiveLock);
        a.mReadPosition += got;
        // A short read means the file ended early: no more data will come,
        // and a worker waiting for it fails instead of waiting for ever.
        if (got < requested || a.mReadPosition >= total) a.mEnd = true;
        updateArchiveProgress();
        mArchiveChanged.notify_all();
        bool handedOutDone = true;
        for (u32 i = a.mFinished; i < a.mNextJob && handedOutDone; ++i) handedOutDone = (a.mJobs[i].mFlags & Job::DONE) != 0;
        if (a.mFinished == a.mJobNum || (a.mCancel && handedOutDone)) break;
        requested = got = 0;
        const s64 ahead = static_cast<s64>(a.mReadPosition) - static_cast<s64>(a.mOldest);
        if (!a.mEnd && ahead < static_cast<s64>(a.mRingSize - RING_MARGIN)) {
            if (ahead < 0) {
                // No job needs the blocks before the oldest one: skip them.
                const u32 skip = static_cast<u32>(-ahead) & ~(BLOCK_SIZE - 1);
                if (skip) {
                    stream->seek(static_cast<s32>(skip), KzStream::FROM_CURRENT);
                    a.mReadPosition += skip;
                    if (a.mReadPosition >= total) {
                        a.mEnd = true;
                        continue;
                    }
                }
            }
            requested = std::min(BLOCK_SIZE, total - a.mReadPosition);
            u8* target = a.mpRing + a.mReadPosition % a.mRingSize;
            lk.unlock();
            got = stream->readAsync(target, requested);
        } else {
            // Wait for a worker to move on; the time-out also notices a
            // holder cancelling the archive, which signals nobody.
            mArchiveChanged.wait_for(lk, std::chrono::milliseconds(1));
        }
    }
    waitWorkers();

    std::unique_lock<std::mutex> lk(mArchiveLock);
    bool ok = !a.mFailed && !a.mCancel;
    const u32 jobNum = a.mJobNum;
    lk.unlock();
    if (ok) {
        for (u32 i = 0; i < jobNum; ++i) {
            Job& job = a.mJobs[i];
            if (!(job.mFlags & Job::LOADED_BY_WORKER)) continue;
            if (job.mpResource->postLoad()) {
                job.mpResource->addState(cResource::STATE_LOADED);
            } else {
                job.mpResource->addState(cResource::STATE_FAILED);
                ok = false;
            }
        }
    }
    lk.lock();
    a.mpArchive = nullptr;
    a.mpStream = nullptr;
    return ok;
}

DWORD sResource::workerEntry(void* arg) {
    auto* worker = static_cast<WorkerArg*>(arg);
    worker->mpManager->workerLoop(worker->mIndex);
    return 0;
}

void sResource::workerLoop(u32 index) {
    Archive& a = mArchive;
    // Kept from member to member, so a member costs no allocation here.
    WorkerState state;
    state.mpZ = new z_stream{};
    if (inflateInit(state.mpZ) != Z_OK) {
        delete state.mpZ;
        state.mpZ = nullptr;
    }
    state.mpBuffer = static_cast<u8*>(DTI.getAllocator()->alloc(BLOCK_SIZE, 16));
    for (;;) {
        WaitForSingleObject(mStartEvent[index], INFINITE);
        if (mStop.load()) {
            if (state.mpZ) {
                inflateEnd(state.mpZ);
                delete state.mpZ;
            }
            if (state.mpBuffer) DTI.getAllocator()->free(state.mpBuffer);
            SetEvent(mDoneEvent[index]);
            return;
        }
        for (;;) {
            Job* job = nullptr;
            {
                std::unique_lock<std::mutex> lk(mArchiveLock);
                while (!a.mCancel && a.mNextJob < a.mJobNum) {
                    Job& next = a.mJobs[a.mNextJob];
                    if (!next.mpResource->isLoaded() && !next.mOwnRead && next.mOffset >= a.mReadPosition) {
                        if (a.mpFile && state.mpBuffer) {
                            // Its data has not reached the ring: rather than
                            // wait behind the oldest member, read it here. None
                            // of it was handed out of the ring, so the reader
                            // just stops counting it.
                            next.mOwnRead = true;
                            mArchiveChanged.notify_all();
                            continue;
                        }
                        if (a.mEnd) {
                            // Its data lies past the end of the file.
                            a.mFailed = a.mCancel = true;
                            mArchiveChanged.notify_all();
                            break;
                        }
                        mArchiveChanged.wait(lk);
                        continue;
                    }
                    ++a.mNextJob;
                    next.mFlags |= index << Job::WORKER_SHIFT;
                    job = &next;
                    break;
                }
            }
            if (!job) break;
            cResource* resource = job->mpResource;
            bool loaded = false;
            if (!resource->isLoaded()) {
                loaded = true;
                DecompressStream stream(this, job, &state);
                if (resource->load(&stream) && !stream.hasFailed()) {
                    resource->setTag(nextTag());
                } else {
                    resource->addState(cResource::STATE_FAILED);
                }
            }
            std::lock_guard<std::mutex> guard(mArchiveLock);
            job->mConsumed = job->mPackedSize;
            job->mFlags |= Job::DONE | (loaded ? u32{Job::LOADED_BY_WORKER} : 0u);
            if (resource->isFailed()) a.mFailed = a.mCancel = true;
            mArchiveChanged.notify_all();
        }
        SetEvent(mDoneEvent[index]);
    }
}

// ---- DecompressStream ---------------------------------------------------------

sResource::DecompressStream::DecompressStream(sResource* manager, Job* job, WorkerState* worker)
    : mpManager(manager), mpJob(job), mpWorker(worker), mUnpackedSize(job->mUnpackedSize) {
    // The worker's inflate state (started with the installed library's
    // version and record size), reset: the same as a fresh one.
    mpZ = worker->mpZ;
    if (!mpZ || inflateReset(mpZ) != Z_OK) {
        mpZ = nullptr;
        mFailed = true;
    }
}

sResource::DecompressStream::~DecompressStream() = default;

bool sResource::DecompressStream::takeRingWindow() {
    Archive& a = mpManager->mArchive;
    std::unique_lock<std::mutex> lk(mpManager->mArchiveLock);
    mpJob->mConsumed += mWindow;
    mWindow = 0;
    mpManager->mArchiveChanged.notify_all();
    // A cancelled decoding fails as a whole: stop at once. So does a member
    // whose packed data ran out before it was whole.
    if (a.mCancel || mpJob->mConsumed >= mpJob->mPackedSize) return false;
    const u32 from = mpJob->mOffset + mpJob->mConsumed;
    const u32 ringAt = from % a.mRingSize;
    const u32 window = std::min({BLOCK_SIZE, mpJob->mPackedSize - mpJob->mConsumed, a.mRingSize - ringAt});
    const u64 end = static_cast<u64>(from) + window;
    while (a.mReadPosition < end && !a.mCancel && !a.mEnd) mpManager->mArchiveChanged.wait(lk);
    // Cancelled, or the file ends before the window does.
    if (a.mReadPosition < end) return false;
    mWindow = window;
    mpZ->next_in = a.mpRing + ringAt;
    mpZ->avail_in = window;
    return true;
}

bool sResource::DecompressStream::takeOwnWindow() {
    Archive& a = mpManager->mArchive;
    KzFile* file = nullptr;
    u64 at = 0;
    u32 window = 0;
    {
        std::lock_guard<std::mutex> guard(mpManager->mArchiveLock);
        mpJob->mConsumed += mWindow;
        mWindow = 0;
        if (a.mCancel || mpJob->mConsumed >= mpJob->mPackedSize || !a.mpFile || !mpWorker->mpBuffer) return false;
        file = a.mpFile;
        at = static_cast<u64>(a.mFileStart) + mpJob->mOffset + mpJob->mConsumed;
        window = std::min(BLOCK_SIZE, mpJob->mPackedSize - mpJob->mConsumed);
    }
    // The file ends before the window does.
    if (at + window > 0xFFFFFFFFu || file->readShared(static_cast<u32>(at), mpWorker->mpBuffer, window) != window)
        return false;
    mWindow = window;
    mpZ->next_in = mpWorker->mpBuffer;
    mpZ->avail_in = window;
    return true;
}

u32 sResource::DecompressStream::getSize() { return mUnpackedSize; }

u32 sResource::DecompressStream::read(void* buffer, u32 size) {
    if (size == 0 || mPosition >= mUnpackedSize || !mpZ || mFailed) return 0;
    const u32 n = std::min(size, mUnpackedSize - mPosition);
    mpZ->next_out = static_cast<Bytef*>(buffer);
    mpZ->avail_out = n;
    bool dataError = false;
    while (mpZ->avail_out > 0 && !mEnded && !mFailed) {
        if (mpZ->avail_in == 0 && !(mpJob->mOwnRead ? takeOwnWindow() : takeRingWindow())) {
            mFailed = true;
            break;
        }
        const int rc = inflate(mpZ, Z_NO_FLUSH);
        if (rc == Z_STREAM_END) {
            mEnded = true;
        } else if (rc != Z_OK) {
            dataError = true;
            mFailed = true;
        }
    }
    const u32 produced = n - mpZ->avail_out;
    mPosition += produced;
    // A stream that ends before the member's size never wrote the rest.
    if (produced < n) mFailed = true;
    return dataError ? 0 : produced;
}
