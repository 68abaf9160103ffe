#pragma once
// cResource: base of every piece of loaded data (textures, models, vibration
// lists, ...). A resource is reference counted and reads itself from a stream
// through load(); save() writes the same form back.
//
// Only the part that resource classes rely on so far lives here: the fields,
// the state word, the reference count and the virtual operations a resource
// class supplies. Keys, registration and loading threads belong to the
// resource manager, which does not exist yet; until it does, the last
// release() deletes the object itself.
//
//   rVibration* vib = new rVibration;   // count 1
//   KzMemoryStream in(data, size, KzMemoryStream::MODE_READ);
//   if (vib->load(&in)) vib->setState(vib->getState() | cResource::STATE_LOADED);
//   ...
//   vib->release();                     // deletes at zero
#include "engine/core/KzObject.h"
#include "engine/core/KzTypes.h"

class KzStream;

class cResource : public KzObject {
    KZ_DTI_DECLARE(cResource)
public:
    static constexpr u32 MARKER = 0x5253;
    static constexpr u32 PATH_SIZE = 64;

    // mState flags (bits 0-7 of the state word).
    enum : u32 {
        STATE_LOADED = 0x01,
        STATE_FAILED = 0x10,
        STATE_CANCELLED = 0x40,
    };

    cResource();
    ~cResource() override;

    void createProperty(KzPropertyList* list) override;

    // The file extension of the class, without dot (empty in the base).
    virtual const char* getExtension();
    // Reads the resource from a readable stream positioned at its first
    // byte; the stream's size is the data size. False in the base.
    virtual bool load(KzStream* stream);
    // Writes the resource in the form load() reads. False in the base.
    virtual bool save(KzStream* stream);
    // Frees what load() built and returns the object to its empty state.
    virtual void unload();

    void addRef();
    // Drops one reference; the last one deletes the resource.
    void release();

    s32 getRefCount() const { return mRefCount; }
    u32 getAttr() const { return mAttr; }
    void setAttr(u32 attr) { mAttr = attr; }
    u32 getState() const { return mStateWord & 0xFFu; }
    void setState(u32 state) { mStateWord = (mStateWord & ~0xFFu) | (state & 0xFFu); }
    u32 getQuality() const { return (mStateWord >> 8) & 0x7u; }
    void setQuality(u32 quality) { mStateWord = (mStateWord & ~0x700u) | ((quality & 0x7u) << 8); }
    u32 getTag() const { return mStateWord >> 11; }
    void setTag(u32 tag) { mStateWord = (mStateWord & 0x7FFu) | (tag << 11); }
    u32 getStateWord() const { return mStateWord; }
    bool isLoaded() const { return (getState() & STATE_LOADED) != 0; }
    bool isFailed() const { return (getState() & STATE_FAILED) != 0; }
    u32 getSize() const { return mSize; }
    void setSize(u32 size) { mSize = size; }
    u64 getID() const { return mID; }
    const char* getPath() const { return mPath; }
    u32 getMarker() const { return mMarker; }

protected:
    u32 mMarker = MARKER;
    char mPath[PATH_SIZE] = {};
    s32 mRefCount = 1;
    u32 mAttr = 0;
    u32 mStateWord = 0x200;  // state 0, quality 2, tag 0
    u32 mSize = 0;
    u64 mID = 0;
};
