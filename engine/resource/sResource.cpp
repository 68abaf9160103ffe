#include "engine/resource/sResource.h"

#include <cstdio>
#include <cstring>

#include "engine/core/KzFatalError.h"
#include "engine/core/KzFile.h"
#include "engine/core/KzFileStream.h"
#include "engine/core/KzPropertyList.h"

KZ_DTI_DEFINE(sResource, cSystem, 0, 0);
KZ_DTI_DEFINE_NAMED(sResource::TypeInfo, "sResource::TypeInfo", KzObject, 0, 0, true);

sResource* sResource::spInstance = nullptr;

namespace {

cResourcePropertyType gResourceType;

bool isLive(const cResource* r) { return (r->getState() & (cResource::STATE_FAILED | cResource::STATE_CANCELLED)) == 0; }

}  // namespace

void sResource::TypeInfo::createProperty(KzPropertyList* list) {
    KzObject::createProperty(list);
    using P = KzProperty;
    list->add(P::field("mAttr", P::TYPE_U32, 0, this, &mAttr));
    list->add(P::field("mExt", P::TYPE_STRING, 0, this, &mExt));
    list->add(P::accessor<P::TYPE_CSTRING, &TypeInfo::getName, nullptr>("mName", P::ATTR_NOSAVE, this));
    list->add(P::accessor<P::TYPE_CSTRING, &TypeInfo::getSuper, nullptr>("mSuper", P::ATTR_NOSAVE, this));
    list->add(P::accessor<P::TYPE_U32, &TypeInfo::getObjectSize, nullptr>("mSize", P::ATTR_NOSAVE, this));
}

sResource::sResource() {
    setLockFlag(true);
    spInstance = this;
    mResourceFolder.set("resource");
    mNativeFolder.set("nativePC");
    char root[KzFile::PATH_SIZE];
    std::snprintf(root, sizeof(root), "%s", getCurrentFolder());
    const size_t n = std::strlen(root);
    if (n > 0 && root[n - 1] == '\\') root[n - 1] = '\0';
    mRootDirectory.set(root);
    mResourcePath.format("%s\\%s", root, mResourceFolder.c_str());
    mNativePath.format("%s\\%s", root, mNativeFolder.c_str());
    setCurrentFolder(mResourcePath.c_str());
    if (!KzProperty::findCustomType("resource")) KzProperty::registerCustomType(&gResourceType);
    buildTypes(cResource::DTI.getChild());
}

sResource::~sResource() {
    if (spInstance == this) spInstance = nullptr;
}

void sResource::cleanup() {}

void sResource::createProperty(KzPropertyList* list) {
    cSystem::createProperty(list);
    using P = KzProperty;
    list->add(P::group("Load"));
    list->add(P::field("mAutoUpdate", P::TYPE_BOOL, P::ATTR_CONFIG, this, &mAutoUpdate));
    list->add(P::field("mOptimizeEnable", P::TYPE_BOOL, P::ATTR_CONFIG, this, &mOptimizeEnable));
    list->add(P::field("mForceHDDCache", P::TYPE_BOOL, 0, this, &mForceHDDCache));
    list->add(P::field("mForceBackGround", P::TYPE_BOOL, 0, this, &mForceBackGround));
    list->add(P::groupEnd());
    list->add(P::group("BuildResource"));
    list->add(P::field("mBuildComplete", P::TYPE_BOOL, P::ATTR_NOSAVE, this, &mBuildComplete));
    list->add(P::groupEnd());
    list->add(P::group("Path"));
    list->add(P::field("mRootDirectory", P::TYPE_STRING, P::ATTR_NOSAVE, this, &mRootDirectory));
    list->add(P::field("mResourceFolder", P::TYPE_STRING, P::ATTR_NOSAVE, this, &mResourceFolder));
    list->add(P::field("mNativeFolder", P::TYPE_STRING, P::ATTR_NOSAVE, this, &mNativeFolder));
    list->add(P::field("mResourcePath", P::TYPE_STRING, P::ATTR_NOSAVE, this, &mResourcePath));
    list->add(P::field("mNativePath", P::TYPE_STRING, P::ATTR_NOSAVE, this, &mNativePath));
    list->add(P::groupEnd());
    list->add(P::group("RemotePC"));
    list->add(P::field("mRemoteConvert", P::TYPE_BOOL, 0, this, &mRemoteConvert));
    list->add(P::groupEnd());
    list->add(P::group("TypeInfo"));
    list->add(P::array("mTypeInfo", P::TYPE_CLASS, P::ATTR_NOSAVE, this, mTypeInfo, mTypeNum));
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

u32 sResource::nextTag() {
    std::lock_guard<std::mutex> guard(mRefLock);
    return mLoadCounter++;
}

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
    if (resource->mRefCount <= 0) fatalError("cResource::addRef : dead resource %s", resource->getPath());
    ++resource->mRefCount;
}

void sResource::release(cResource* resource) {
    if (!resource) return;
    bool last = false;
    lock();
    {
        std::lock_guard<std::mutex> guard(mRefLock);
        last = --resource->mRefCount == 0;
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
    if (mPathHook) mPathHook(out, mPathHookUser);
    return true;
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
    if (mPathHook) mPathHook(out, mPathHookUser);
    return true;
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
        resource->setState(resource->getState() | cResource::STATE_FAILED);
        delete resource;
        return nullptr;
    }
    resource->setState(resource->getState() | cResource::STATE_LOADED);
    resource->setTag(nextTag());
    return publish(resource, key);
}

cResource* sResource::createEntry(KzDTI* dti, const char* path, u32 size, u32 quality) {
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
    if (resource->getSize() != 0 && resource->load(stream) && resource->postLoad()) {
        resource->setState(resource->getState() | cResource::STATE_LOADED);
        resource->setTag(nextTag());
        return resource;
    }
    resource->setState(resource->getState() | cResource::STATE_FAILED);
    resource->release();
    return nullptr;
}

cResource* sResource::create(KzDTI* dti, const char* path, u32 flags) {
    if (!dti || !dti->isKindOf(&cResource::DTI)) return nullptr;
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
