#pragma once
// sResource: the resource manager. It finds resources by class and path
// under their 64-bit key, loads them from the resource or native folder on
// the calling thread, shares them by reference count and deletes them at the
// last release.
//
//   cResource* r = sResource::getInstance()->create(&rFoo::DTI, "game\\foo", sResource::FLAG_LOAD);
//   ... use r ...
//   r->release();
//
// The loader thread, the archive decoders and the file-name based requests
// are not part of this manager yet: request flag 0x02 (queue for the loader
// thread) loads nothing.
#include <mutex>

#include "engine/system/cSystem.h"
#include "engine/core/KzProperty.h"
#include "engine/core/KzString.h"
#include "engine/resource/cResource.h"

class KzStream;

class sResource : public cSystem {
    KZ_DTI_DECLARE(sResource)
public:
    // Request flags.
    enum : u32 {
        FLAG_LOAD = 0x0001,
        FLAG_REQUEST = 0x0002,
        FLAG_HDD_CACHE = 0x0004,
        FLAG_BACKGROUND = 0x0020,
        FLAG_CREATE_NEW = 0x0040,
        FLAG_LOOKUP = 0x0080,
        FLAG_MARK = 0x0100,
        FLAG_ENTRY = 0x0200,
        FLAG_QUALITY0 = 0x1000,
        FLAG_QUALITY1 = 0x2000,
        FLAG_QUALITY3 = 0x4000,
        FLAG_QUALITY4 = 0x8000,
    };
    static constexpr u32 TYPE_MAX = 1024;
    static constexpr u32 BUCKETS = 2048;
    static constexpr u32 BUCKET_SLOTS = 4;
    static constexpr u32 SLOTS = BUCKETS * BUCKET_SLOTS;
    static constexpr u32 PATH_MAX_LENGTH = 259;

    // One resource class: its descriptor, extension and the attribute bits a
    // new object of it carries.
    class TypeInfo : public KzObject {
        KZ_DTI_DECLARE(TypeInfo)
    public:
        void createProperty(KzPropertyList* list) override;
        u32 mAttr = 0;
        KzString mExt;
        KzDTI* mpDTI = nullptr;

    private:
        const char* getName() const { return mpDTI ? mpDTI->getName() : ""; }
        const char* getSuper() const { return mpDTI && mpDTI->getParent() ? mpDTI->getParent()->getName() : ""; }
        u32 getObjectSize() const { return mpDTI ? mpDTI->getSize() : 0; }
    };

    using PathHook = void (*)(char* path, void* user);

    sResource();
    ~sResource() override;

    static sResource* getInstance() { return spInstance; }

    void cleanup() override;
    void createProperty(KzPropertyList* list) override;

    // The live resource of the key, its count raised; null when none.
    virtual cResource* getResourceByKey(u64 key);
    // Creates, registers and loads a resource from an open stream.
    virtual cResource* createFromStream(KzStream* stream, KzDTI* dti, const char* path, u32 quality);
    // The common request (flags above); the result carries one reference.
    virtual cResource* create(KzDTI* dti, const char* path, u32 flags);
    virtual void release(cResource* resource);

    void addRef(cResource* resource);
    bool exists(KzDTI* dti, const char* path);
    const TypeInfo* findType(const KzDTI* dti) const;
    u32 getTypeCount() const { return mTypeNum; }
    // The full file path ("%s\%s.%s"); false when the class has no record or
    // the path does not fit. `out` holds KzFile::PATH_SIZE characters.
    bool buildFilePath(char* out, cResource* resource);
    bool buildFilePath(char* out, const KzDTI* dti, const char* path);
    void setPathHook(PathHook hook, void* user) {
        mPathHook = hook;
        mPathHookUser = user;
    }
    cResource* createEntry(KzDTI* dti, const char* path, u32 size, u32 quality);
    // For a resource whose mAttr has 0x08: the resource of the nearest
    // non-abstract ancestor class at the same path, when that class's record
    // carries 0x10; null otherwise.
    cResource* loadDerived(cResource* resource, u32 flags);

    // Quality of the request flags.
    static u32 qualityOf(u32 flags);

    // Slot i (0..8191) of the key table, bucket by bucket; null when empty.
    cResource* getSlot(u32 index) const { return index < SLOTS ? mKeyTable[index / BUCKET_SLOTS][index % BUCKET_SLOTS] : nullptr; }

    KzString mRootDirectory;
    KzString mResourcePath;
    KzString mNativePath;
    KzString mResourceFolder;
    KzString mNativeFolder;
    bool mOptimizeEnable = true;
    bool mBuildComplete = false;
    bool mForceHDDCache = false;
    bool mForceBackGround = false;
    bool mAutoUpdate = true;
    bool mRemoteConvert = true;

private:
    // Key table, caller holds the lock.
    cResource* lookUp(u64 key);
    bool store(cResource* resource);
    void remove(cResource* resource);
    // Live entries come back with a raised count; failed or cancelled ones
    // are taken out. Caller holds the lock.
    cResource* takeLive(u64 key);
    // Enters a resource made outside the lock. When another thread entered a
    // live one under the same key meanwhile, that one is returned (with a
    // raised count) and this one is deleted.
    cResource* publish(cResource* resource, u64 key);
    cResource* newObject(KzDTI* dti, const char* path, u64 key, u32 quality);
    cResource* loadNow(KzDTI* dti, const char* path, u64 key, u32 flags);
    void buildTypes(KzDTI* dti);
    u32 getTypeNum() const { return mTypeNum; }
    u32 nextTag();

    static sResource* spInstance;

    TypeInfo mTypeInfo[TYPE_MAX];
    u32 mTypeNum = 0;
    cResource* mKeyTable[BUCKETS][BUCKET_SLOTS] = {};
    std::mutex mRefLock;
    PathHook mPathHook = nullptr;
    void* mPathHookUser = nullptr;
    u32 mLoadCounter = 1;
};

// The handler of the custom property type "resource": a record holds a
// resource pointer; its text form is the pair ("rtype", class name or
// "null") and ("path", the path).
class cResourcePropertyType : public KzPropertyCustomType {
public:
    const char* getName() override { return "resource"; }
    u32 getValue(KzProperty* record, KzPropertyCustomPair* pairs) override;
    void setValue(KzProperty* record, const KzPropertyCustomPair* pairs, u32 count) override;
};
