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
// Request flag 0x02 registers the resource and queues it for the loader
// thread; the holder polls its state for 0x01 (loaded) or 0x10 (failed).
// Archives read on the loader thread hand their members to 1 to 3
// decompression workers, which inflate them straight out of a 1 MiB ring that
// the loader fills in 128 KiB blocks. A member of OWN_READ_MIN packed bytes
// or more in an archive file is read by its worker itself, 128 KiB at a time
// beside the loader's reads, so the ring never waits for a large member and
// the members after it decode alongside it; so is any member of an archive
// file whose data the loader has not reached when a worker takes it, so a
// worker never waits for the ring to move past the oldest member:
//
//   beginArchive(stream);                       // stream at the first member
//   addArchiveJob(path, dti, offset, packed, unpacked, quality);  // per member
//   bool ok = runArchiveJobs(archive);           // on the loader thread
//
// Tools and data name resources by file: findTypeByExtension gives the class
// of an extension, createByFileName creates a resource from a full file name,
// and the reflected event "Build Archive" loads every archive whose source
// ("*.arc.xml") lies in the resource folder.
#include <atomic>
#include <condition_variable>
#include <mutex>

#include "engine/system/cSystem.h"
#include "engine/core/KzProperty.h"
#include "engine/core/KzString.h"
#include "engine/core/KzStream.h"
#include "engine/resource/cResource.h"
#include "platform/win32/Kernel.h"

struct z_stream_s;
class KzFile;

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
    static constexpr u32 QUEUE_MAX = 1024;
    static constexpr u32 WORKER_MAX = 3;
    static constexpr u32 JOB_MAX = 4096;
    static constexpr u32 RING_SIZE = 1u << 20;
    static constexpr u32 BLOCK_SIZE = 128u << 10;
    // The reader stays less than ring size minus this ahead of the oldest
    // unfinished job, so no window a worker holds is overwritten.
    static constexpr u32 RING_MARGIN = 256u << 10;
    // Packed size from which a worker reads a member of an archive file
    // itself instead of out of the ring.
    static constexpr u32 OWN_READ_MIN = 2 * BLOCK_SIZE;

    // One member being decoded: its packed data lies at `mOffset` from the
    // first member to load.
    struct Job {
        enum : u32 {
            DONE = 0x1,
            LOADED_BY_WORKER = 0x2,
            WORKER_SHIFT = 2,
        };
        cResource* mpResource = nullptr;
        u32 mOffset = 0;
        u32 mUnpackedSize = 0;
        u32 mPackedSize = 0;
        u32 mConsumed = 0;  // packed bytes handed to inflate so far
        u32 mFlags = 0;
        bool mOwnRead = false;  // its worker reads it from the file, not the ring
    };

    // What a worker keeps from one member to the next: its inflate state
    // (reset per member) and the buffer of its own reads.
    struct WorkerState {
        z_stream_s* mpZ = nullptr;
        u8* mpBuffer = nullptr;
    };

    // The stream a worker hands to a member's load: inflates the member's
    // packed bytes out of the ring as the loader's reads bring them in.
    class DecompressStream : public KzStream {
        KZ_DTI_DECLARE(DecompressStream)
    public:
        DecompressStream() = default;
        // Inflates with the worker's state, reset for the job.
        DecompressStream(sResource* manager, Job* job, WorkerState* worker);
        ~DecompressStream() override;
        bool isReadable() override { return true; }
        u32 tell() override { return mPosition; }
        u32 getSize() override;
        // Up to n bytes. A member whose data ends early or does not inflate
        // gives what it produced (0 on a data error) and counts as failed.
        u32 read(void* buffer, u32 size) override;
        bool hasFailed() const { return mFailed; }

    private:
        // The next input window: out of the ring, or read from the file.
        bool takeRingWindow();
        bool takeOwnWindow();

        sResource* mpManager = nullptr;
        Job* mpJob = nullptr;
        WorkerState* mpWorker = nullptr;
        u32 mPosition = 0;
        u32 mUnpackedSize = 0;
        u32 mWindow = 0;  // bytes of the current input window
        z_stream_s* mpZ = nullptr;  // the worker's
        bool mEnded = false;
        bool mFailed = false;
    };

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

    // A remote machine and folder for resource conversion, named for tools;
    // the manager itself does not read it.
    class RemoteInfo : public KzObject {
        KZ_DTI_DECLARE(RemoteInfo)
    public:
        static constexpr u32 TEXT_SIZE = 64;
        RemoteInfo();
        void createProperty(KzPropertyList* list) override;
        // Copy at most 63 characters.
        void setPCName(const char* name);
        void setFolderName(const char* name);
        const char* getPCName() const { return mPCName; }
        const char* getFolderName() const { return mFolderName; }
        const char* getFileName() const { return mFileName; }

        bool mEnable = false;

    private:
        char mFileName[TEXT_SIZE] = "remote.xml";
        u32 mFileNameLength = 10;
        char mPCName[TEXT_SIZE] = {};
        u32 mPCNameLength = 0;
        char mFolderName[TEXT_SIZE] = {};
        u32 mFolderNameLength = 0;
    };

    // Where a full file name lies.
    enum FileKind : u32 {
        FILE_RESOURCE,  // under the resource folder
        FILE_NATIVE,    // under the native folder
        FILE_COPIED,    // elsewhere: copied to the resource folder's "temp" first
    };

    sResource();
    ~sResource() override;

    static sResource* getInstance() { return spInstance; }

    // Runs the per-frame step 64 times.
    void cleanup() override;
    void createProperty(KzPropertyList* list) override;
    // The per-frame step; nothing to do in this manager.
    virtual void frameStep();

    // The live resource of the key, its count raised; null when none.
    virtual cResource* getResourceByKey(u64 key);
    // Creates, registers and loads a resource from an open stream.
    virtual cResource* createFromStream(KzStream* stream, KzDTI* dti, const char* path, u32 quality);
    // The common request (flags above); the result carries one reference.
    virtual cResource* create(KzDTI* dti, const char* path, u32 flags);
    // A resource from a full file name with extension: the class is the one
    // of the extension (deriving from `base`) in the file's folder kind; a
    // file outside both folders is copied to the resource folder's "temp"
    // first. Null when nothing fits.
    virtual cResource* createByFileName(const char* fileName, KzDTI* base, u32 flags);
    virtual void release(cResource* resource);

    // The class of an extension (without regard to case) among the records
    // whose native bit (mAttr 0x10) is `native` and whose class is `base` or
    // derives from it. A record with mAttr 0x20 only answers when no later
    // one does.
    KzDTI* findTypeByExtension(const char* extension, bool native, const KzDTI* base = &cResource::DTI) const;
    // Splits a full file name into the relative name without extension
    // (`relative`, cResource::PATH_SIZE characters), the extension (`ext`,
    // 16 characters) and the kind; false when the name has no extension or
    // its parts do not fit.
    bool splitFileName(const char* fileName, char* relative, char* ext, FileKind* kind) const;
    // The event "Build Archive": every "<name>.arc.xml" under the resource
    // folder names an archive, which is requested and released again; then
    // mBuildComplete is set.
    void buildArchive();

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

    // True while the loader thread works on a request or requests wait.
    bool isLoading();
    // Stops the workers and the loader thread: every registered resource is
    // cancelled, queued requests fail unread. Called by the destructor and
    // by the main object at shutdown.
    void stopLoader();
    u32 getWorkerNum() const { return mWorkerNum; }
    bool hasLoader() const { return mLoaderThread != nullptr; }

    // Parallel archive decoding, on the loader thread (see the top of this file).
    void beginArchive(KzStream* stream);
    // Registers the member (createEntry) and adds its job; null when the
    // job table is full or the member cannot be registered.
    cResource* addArchiveJob(const char* path, KzDTI* dti, u32 offset, u32 packedSize, u32 unpackedSize,
                             u32 quality);
    bool runArchiveJobs(cResource* archive);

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
    cResource* requestLoad(KzDTI* dti, const char* path, u64 key, u32 flags);
    bool runPathHook(char* out);
    // Waits until a load another thread runs on `resource` ends; false when
    // it did not end loaded.
    bool waitLoadEnd(cResource* resource);
    void signalLoadEnd();
    // The loader thread or a decompression worker: these never wait for a
    // load, since the load they would wait for may be theirs to run.
    bool onOwnThread() const;
    void startThreads();
    static DWORD loaderEntry(void* self);
    void loaderLoop();
    void loadQueued(cResource* resource);
    static DWORD workerEntry(void* arg);
    void workerLoop(u32 index);
    // Decoding lock held: jobs walked, oldest position and failure updated.
    void updateArchiveProgress();
    // Waits for the workers of a decoding to leave it.
    void waitWorkers();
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
    std::atomic<u32> mLoadCounter{1};

    // Request queue, guarded by the manager's lock.
    cResource* mQueue[QUEUE_MAX] = {};
    u32 mQueueNum = 0;
    bool mWorking = false;
    char mCurrentPath[cResource::PATH_SIZE] = {};
    u32 mCurrentAttr = 0;

    // Threads.
    struct WorkerArg {
        sResource* mpManager;
        u32 mIndex;
    };
    std::atomic<bool> mStop{false};
    HANDLE mLoaderThread = nullptr;
    HANDLE mQueueEvent = nullptr;  // auto-reset: a request was queued, or stop
    u32 mWorkerNum = 1;
    HANDLE mWorkerThread[WORKER_MAX] = {};
    HANDLE mStartEvent[WORKER_MAX] = {};
    HANDLE mDoneEvent[WORKER_MAX] = {};
    WorkerArg mWorkerArg[WORKER_MAX] = {};
    // Set before the threads run, never changed afterwards.
    DWORD mLoaderThreadId = 0;
    DWORD mWorkerThreadId[WORKER_MAX] = {};
    // Signalled whenever a load ends, for threads that wait for another's load.
    std::mutex mLoadEndLock;
    std::condition_variable mLoadEnded;

    // Archive-decoding state, guarded by mArchiveLock.
    struct Archive {
        KzStream* mpStream = nullptr;
        KzFile* mpFile = nullptr;  // the file behind the stream, for own reads; null when none
        u32 mFileStart = 0;        // file position of the first member to load
        cResource* mpArchive = nullptr;
        u8* mpRing = nullptr;
        u32 mRingSize = RING_SIZE;
        u32 mOldest = 0;
        u32 mReadPosition = 0;
        u32 mJobNum = 0;
        u32 mNextJob = 0;
        u32 mFinished = 0;
        bool mCancel = false;
        bool mFailed = false;
        bool mEnd = false;  // no more data will arrive
        u32 mArchiveSize = 0;
        u64 mUnpackedTotal = 0;
        Job mJobs[JOB_MAX];
    };
    std::mutex mArchiveLock;
    std::condition_variable mArchiveChanged;
    Archive mArchive;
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
