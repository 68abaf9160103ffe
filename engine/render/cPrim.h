#pragma once
// The primitive command and the frame budgets behind it.
//
// The primitive system (sPrimitive) owns one cPrim per draw-context slot, a
// tag manager (the frame's records and sort keys), a buffer manager (the
// frame's vertex arena) and a texture-handle manager (the frame's table of
// texture sets). Every frame it rewinds the managers, hands each active
// cPrim an equal slice of the tag memory and resets every cPrim.
//
// A cPrim keeps a stack of open levels (layers): clients push records into
// the top level, and the primitive system sorts and draws a level when it
// closes it. Records are pushed by the thread that owns the draw context the
// cPrim is bound to; nothing here takes a lock.
#include "engine/core/KzMatrix.h"
#include "engine/render/cPrimObj.h"

class cDraw;
namespace nDraw {
class Material;
}

// A primitive record (ten words on the original; our pointers are wider).
struct cPrimRecord {
    // bits 0-4 kind, 5-15 blend index, 16-25 texture handle, 30-31 cleared
    // when stored.
    u32 kind;
    u32 attribute;
    // bits 27-31 target, 12-26 depth (larger is farther), 0-11 owner bits.
    u32 key;
    cPrimBuffer* buffer;
    const void* const* parameters;
    const void* vertices;
    u32 word7;
    u32 vertexCount;
    u32 indexCount;
    u32 word10;
};

// A sort pair: the record's index in the tag manager and its key.
struct cPrimPair {
    u32 value;
    u32 key;
};
static_assert(sizeof(cPrimPair) == 8);

// A stack of levels over one slice of the tag manager.
class cPrimTagList : public cPrimObj {
    KZ_DTI_DECLARE(cPrimTagList)
public:
    // The base level and one for each of a command's six layers, so that
    // every layer keeps its own records.
    static constexpr u32 LEVEL_MAX = 7;
    enum : u32 { RESULT_FULL = 9, RESULT_EMPTY = 10, RESULT_NO_ROOM = 12 };
    struct Level {
        u32 recordPosition;
        u32 keyPosition;
        u32 count;
        u8 flag;
    };

    void createProperty(KzPropertyList* list) override;

    // The slice: `size` records and keys from `base` of the manager's arrays.
    void setSlice(cPrimRecord* records, cPrimPair* keys, u32 base, u32 size);
    // Back to the slice's start with the empty base level.
    void reset();
    // 0, or RESULT_FULL with every level in use.
    u32 push();
    // 0, or RESULT_EMPTY when only the base level is left (it stays).
    u32 pop();
    // Stores a record in the top level; RESULT_NO_ROOM when the slice is full.
    u32 add(const cPrimRecord& record);

    u32 getLevelNum() const { return mLevelNum; }
    const Level& getLevel(u32 i) const { return mLevels[i]; }
    // The pairs of the top level.
    cPrimPair* getLevelPairs() const;
    u32 getLevelPairNum() const;
    u32 getUsedTotal() const { return mUsedTotal; }
    cPrimRecord* getRecord(u32 index) const { return mpRecords ? &mpRecords[index] : nullptr; }

    u32 mTagSize = 0;

private:
    Level mLevels[LEVEL_MAX] = {};
    u32 mLevelNum = 0;
    u32 mBaseRecord = 0;
    u32 mBaseKey = 0;
    u32 mRecord = 0;
    u32 mKey = 0;
    u32 mUsedTotal = 0;
    cPrimRecord* mpRecords = nullptr;
    cPrimPair* mpKeys = nullptr;
};

class cPrim;

// The frame's record and key memory, shared out among the cPrims.
class cPrimTagManager : public cPrimObj {
    KZ_DTI_DECLARE(cPrimTagManager)
public:
    // What one record costs the budget: a record and a sort pair.
    static constexpr u32 RECORD_COST = 48;

    explicit cPrimTagManager(u32 totalSize = 0);
    ~cPrimTagManager() override;

    // Each of the first n cPrims gets count / n tags and is reset.
    void distribute(cPrim* const* prims, u32 n);

    u32 getCount() const { return mCount; }
    u32 getTotalSize() const { return mTotalSize; }
    cPrimRecord* getRecords() const { return mpRecords; }
    cPrimPair* getKeys() const { return mpKeys; }

private:
    cPrimRecord* mpRecords = nullptr;
    cPrimPair* mpKeys = nullptr;
    u32 mTotalSize = 0;
    u32 mCount = 0;
};

// The frame's vertex arena.
class cPrimBufferManager : public cPrimObj {
    KZ_DTI_DECLARE(cPrimBufferManager)
public:
    explicit cPrimBufferManager(u32 totalSize = 0);
    ~cPrimBufferManager() override;
    void createProperty(KzPropertyList* list) override;

    // min(bytes, what is left) from the cursor; `start` gets the block (null
    // with nothing granted).
    u32 take(u8** start, u32 bytes);
    void rewind();

    u8* getStart() const { return mpStart; }
    u32 getUsed() const { return mUsed; }

    u32 mTotalSize = 0;

private:
    u8* mpStart = nullptr;
    u8* mpCursor = nullptr;
    u32 mUsed = 0;
};

// The frame's table of texture sets; entry 0 means no texture.
class cPrimTexHandleManager : public cPrimObj {
    KZ_DTI_DECLARE(cPrimTexHandleManager)
public:
    static constexpr u32 DEFAULT_ENTRIES = 1025;

    explicit cPrimTexHandleManager(u32 capacity = DEFAULT_ENTRIES);
    ~cPrimTexHandleManager() override;
    void createProperty(KzPropertyList* list) override;

    // A block of up to `count` entries: the entries granted (0 when the
    // table is used up), its first entry and index.
    u32 takeBlock(cPrimTexHandle::Entry** entries, u32* first, u32 count);
    // Every entry but 0 free again.
    void rewind() { mCount = 1; }
    u32 getCount() const { return mCount; }
    const cPrimTexHandle::Entry* getEntry(u32 index) const {
        return index < mTextureMax ? &mpEntries[index] : nullptr;
    }

    u32 mTextureMax = 0;

private:
    cPrimTexHandle::Entry* mpEntries = nullptr;
    u32 mCount = 0;
};

// The blend-state ids of the 34 primitive blend modes (17 modes, then their
// alternate forms).
class cBlendState : public KzObject {
    KZ_DTI_DECLARE(cBlendState)
public:
    static constexpr u32 MODE_NUM = 34;
    cBlendState();
    // The state object (0-31) a mode names.
    static u32 stateOf(u32 mode);
    // The id of a blend index; indices above 33 use mode 1.
    u32 getId(u32 blendIndex) const { return mIds[blendIndex < MODE_NUM ? blendIndex : 1]; }

private:
    u32 mIds[MODE_NUM];
};

// The primitive command of one draw context.
class cPrim : public cPrimObj {
    KZ_DTI_DECLARE(cPrim)
public:
    static constexpr u32 LEVEL_MAX = 6;
    static constexpr s32 SORT_BIAS_MAX = 0x7FFF0000;
    enum : u32 { RESULT_FULL = 9, RESULT_EMPTY = 10, RESULT_NO_ROOM = 12 };

    struct BlendRecord {
        u32 mode;
        u32 constant[2];
    };

    cPrim();
    ~cPrim() override;
    void createProperty(KzPropertyList* list) override;

    // Start of a frame: buffer, texture block, cached state and levels empty.
    void reset();
    // 0, or RESULT_FULL with six levels open (nothing changes).
    u32 pushTag(u8 kind);
    // 0, or RESULT_EMPTY with no level open (nothing changes).
    u32 popTag();
    // Binds the top level to `context` and copies its view; false (nothing
    // changes) without an open level.
    bool setContext(cDraw* context);
    // Sorts the top level's pairs by key, descending and stable; `scratch`
    // holds as many pairs as the level.
    void sortTags(cPrimPair* scratch);
    // The texture handle of {textures, flags from which are set}, found in
    // or added to this command's block; it becomes the current handle.
    u32 setDrawStateKey(const void* first, const void* second, const void* third, const void* fourth);
    // Notes the material, the blend record and the sort bias (clamped).
    void setMaterial(cDraw* context, nDraw::Material* material, u32 pass, const BlendRecord* blend, s32 sortBias);
    // Stores a record in the top level with this command's target and owner
    // bits in its key; 0, or RESULT_NO_ROOM when the slice is full.
    u32 push(const cPrimRecord& record);

    // The draw-priority key of a part at view depth `depth`: nearer is
    // larger; the bias is added and the sum kept within 0..0x7FFF000.
    static u32 depthSortKey(s32 sortBias, f32 depth);

    cPrimTagList* getTagList() const { return mpTagList; }
    cPrimBuffer* getBuffer() const { return mpBuffer; }
    cPrimTexHandle& getTexHandles() { return mTexHandles; }
    u32 getLevelNum() const { return mLevelNum; }
    u8 getLevelKind() const { return mLevelNum ? mLevels[mLevelNum - 1].kind : 0; }
    cDraw* getContext() const { return mLevelNum ? mLevels[mLevelNum - 1].context : nullptr; }
    u32 getTexHandle() const { return mTexHandle; }
    s32 getSortBias() const { return mSortBias; }
    nDraw::Material* getMaterial() const { return mpMaterial; }
    const BlendRecord& getBlend() const { return mBlend; }
    const f32* getDepthPlane() const { return mDepthPlane; }
    const KzMatrix& getViewMatrix() const { return mViewMatrix; }

    void setTarget(u32 target) { mTarget = target & 31; }
    void setOwner(u32 owner) { mOwner = owner; }
    void setPass(u32 pass) { mPass = pass & 31; }
    void setPriority(u32 priority) { mPriority = priority; }
    u32 getTarget() const { return mTarget; }
    u32 getOwner() const { return mOwner; }
    u32 getPass() const { return mPass; }
    u32 getPriority() const { return mPriority; }

private:
    struct TagLevel {
        u8 kind;
        const void* reference[2];
        cDraw* context;
    };

    cPrimTagList* mpTagList = nullptr;
    cPrimBuffer* mpBuffer = nullptr;
    TagLevel mLevels[LEVEL_MAX] = {};
    u32 mLevelNum = 0;
    nDraw::Material* mpMaterial = nullptr;
    cPrimTexHandle::Entry mTexKey{};
    u32 mPass = 0;
    u32 mPriority = 0;
    s32 mTechnique = -1;
    u32 mTexHandle = 0;
    u32 m2DFlags = 0;
    s32 mSortBias = 0;
    f32 mDepthPlane[4] = {};
    KzMatrix mViewMatrix{};
    s32 mViewport[4] = {};
    BlendRecord mBlend{};
    cPrimTexHandle mTexHandles;
    u32 mTarget = 0;
    u32 mOwner = 0;
};
