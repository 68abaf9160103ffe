#pragma once
// cResource: base of every piece of loaded data. A resource is named by its
// class and a relative path without extension; the pair folds into a 64-bit
// key (class id << 32 | CRC-32 of the normalised path) under which the
// resource manager (sResource) registers it. Resources are reference counted
// through the manager: addRef/release, and the last release deletes.
#include <atomic>

#include "engine/core/KzObject.h"
#include "engine/core/KzTypes.h"

class KzStream;

class cResource : public KzObject {
    KZ_DTI_DECLARE(cResource)
public:
    static constexpr u32 MARKER = 0x5253;
    static constexpr u32 PATH_SIZE = 64;

    // mState bits.
    enum : u32 {
        STATE_LOADED = 0x01,
        STATE_FAILED = 0x10,
        STATE_CANCELLED = 0x40,
    };
    // mAttr bits the manager interprets.
    enum : u32 {
        ATTR_CREATE_NEW = 0x0004,
        ATTR_SOURCE = 0x0008,
        ATTR_NATIVE = 0x0010,
        ATTR_HDD_CACHE = 0x0040,
        ATTR_FROM_STREAM = 0x0080,
        ATTR_ARCHIVE_SYNC = 0x0200,
        ATTR_0800 = 0x0800,
        ATTR_TEXTURE = 0x1000,
    };

    cResource();
    ~cResource() override;

    void createProperty(KzPropertyList* list) override;

    // Slots 5 to 14.
    virtual u64 getFileTime(const char* path);
    virtual const char* getExtension();
    virtual bool probe(u32 value);
    virtual bool createNew();
    virtual bool postLoad();
    virtual bool load(KzStream* stream);
    virtual bool save(KzStream* stream);
    virtual bool exportTo(KzStream* stream);
    virtual bool exportTo(KzStream* stream, u32 option);
    virtual void unload();

    // Through the manager's lock; a count at or below zero is a fatal error.
    void addRef();
    // Drops one reference; the last one deletes the resource.
    void release();

    u32 getMarker() const { return mMarker; }
    const char* getPath() const { return mPath; }
    // Copies at most 63 characters.
    void setPath(const char* path);
    // Counts change under the manager's lock; readers on other threads see
    // whole values.
    s32 getRefCount() const { return std::atomic_ref<s32>(const_cast<s32&>(mRefCount)).load(); }
    u32 getAttr() const { return mAttr; }
    void setAttr(u32 attr) { mAttr = attr; }
    // The state word is written by the thread that loads the resource and
    // polled by its holders: every change is one atomic step, and a holder
    // that sees 0x01 also sees what load and postLoad built.
    u32 getStateWord() const { return mStateWord.load(); }
    u32 getState() const { return getStateWord() & 0xFF; }
    void setState(u32 state) { updateStateWord(0xFFu, state & 0xFF); }
    // Sets bits of mState without touching the others.
    void addState(u32 bits) { mStateWord.fetch_or(bits & 0xFF); }
    u32 getQuality() const { return (getStateWord() >> 8) & 7; }
    void setQuality(u32 quality) { updateStateWord(0x700u, (quality & 7) << 8); }
    u32 getTag() const { return getStateWord() >> 11; }
    void setTag(u32 tag) { updateStateWord(~0x7FFu, tag << 11); }
    u32 getSize() const { return mSize; }
    void setSize(u32 size) { mSize = size; }
    u64 getID() const { return mID; }
    void setID(u64 id) { mID = id; }
    bool isLoaded() const { return (getState() & STATE_LOADED) != 0; }
    bool isFailed() const { return (getState() & STATE_FAILED) != 0; }

    // Key of a class id and a path: the path loses one leading backslash and
    // runs of backslashes become one; at most 63 characters count.
    static void normalizePath(char* out, const char* path);
    // Whether the manager accepts the path: its normalised form fits in 63
    // characters (a longer one would share its key with another path) and
    // stays inside the resource folders (no "..", no drive, no leading root).
    static bool isValidPath(const char* path);
    static u64 makeKey(u32 classId, const char* path);

protected:
    u32 mMarker = MARKER;
    char mPath[PATH_SIZE] = {};
    s32 mRefCount = 1;
    u32 mAttr = 0;
    std::atomic<u32> mStateWord{0x200};  // state 0, quality 2, tag 0
    u32 mSize = 0;
    u64 mID = 0;

private:
    friend class sResource;
    // Whoever is about to load the object takes it first, so that two
    // threads never run load on one object: the queue takes a request when it
    // is queued, createFromStream takes a fresh or ownerless entry.
    bool takeLoad() { return !mLoadTaken.exchange(true); }
    std::atomic<bool> mLoadTaken{false};
    void updateStateWord(u32 mask, u32 bits) {
        u32 old = mStateWord.load();
        while (!mStateWord.compare_exchange_weak(old, (old & ~mask) | (bits & mask))) {
        }
    }
    const char* getPathText() const { return mPath; }
    u32 getTagValue() const { return getTag(); }
    void setTagValue(u32 tag) { setTag(tag); }
    u32 getStateValue() const { return getState(); }
    void setStateValue(u32 state) { setState(state); }
    u32 getQualityValue() const { return getQuality(); }
    void setQualityValue(u32 quality) { setQuality(quality); }
};
