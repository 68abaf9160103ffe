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
//
// A cPrim also draws the groups of a primitive material straight into its
// context, for the particle generators (model parts) and 2D effects:
//
//   prim->setMaterial(ctx, &material, pass, &blend, sortBias);
//   prim->drawPart(ctx, part);           // 3D, with the context's view
//   prim->begin2D(ctx);                  // or 2D: the target in pixels
//   prim->draw2D(ctx, part2D);
//
// Views 3 and 9 (view-mask bits 0x8 and 0x200) draw only a part's shape.
#include "engine/core/KzMatrix.h"
#include "engine/render/cPrimObj.h"

class cDraw;
namespace nDraw {
class Material;
class VertexBuffer;
class IndexBuffer;
}  // namespace nDraw

// What a primitive draws with: a draw material (its shader) and the
// primitive groups of a model-like piece of geometry in one vertex and one
// index buffer. Effects and particle generators own these; a cPrim only
// reads them while it draws.
struct cPrimMaterial {
    struct Group {
        u32 vertexOffset;  // bytes into the vertex buffer
        u32 inputLayout;   // shader object id of the vertex layout
        u32 firstIndex;
        u32 indexCount;
        s32 baseVertex;
        u8 stride;
        u8 primitiveKind;  // cDraw::PRIMITIVE_*
        u8 sortByte;       // draw priority / 512 in scene pass 14
    };
    nDraw::Material* shader;
    const Group* groups;
    u32 groupNum;
    nDraw::VertexBuffer* vertexBuffer;
    nDraw::IndexBuffer* indexBuffer;
};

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
    // The camera of a primitive drawn in 3D: eye, up and target (four
    // floats each), near, far and the vertical field of view in degrees.
    struct CameraRecord {
        f32 eye[4];
        f32 up[4];
        f32 target[4];
        f32 nearPlane;
        f32 farPlane;
        f32 fovY;
    };
    // One part drawn with the current material. `option` non-zero draws it
    // translucent and keeps the intensity out of the colour.
    struct Part {
        u32 group;
        KzMatrix world;
        u8 color[4];     // R, G, B, A
        u32 intensity;   // 256 = 1.0
        u32 attribute;
        u32 option;
        const f32 (*offsets)[2];  // texture-coordinate offsets {u, v}
        u32 offsetNum;            // at most 3 are used
    };
    // Flags of a 2D part.
    enum : u32 {
        FLAG2D_DEPTH = 0x1,        // `depth` holds a depth value
        FLAG2D_DEPTH_WRITE = 0x2,  // writes depth ...
        FLAG2D_SEE_THROUGH = 0x4,  // ... unless it can be seen through
    };
    struct Part2D {
        Part part;
        u32 flags;
        f32 depth;
    };
    // What selects the context's material pass: 20, 16 or 24.
    enum : u32 { SELECTOR_SPECIAL = 20, SELECTOR_TRANSLUCENT = 16, SELECTOR_OPAQUE = 24 };
    // View-mask bits of the views that draw a part only reduced.
    static constexpr u32 REDUCED_VIEWS = 0x8 | 0x200;
    // The shader description's objects the draws write or choose, by name.
    enum Object : u32 {
        OBJ_WORLD,            // 12 floats: the world matrix's columns
        OBJ_COLOR,            // 4 floats
        OBJ_INTENSITY,        // 1 float
        OBJ_TEX_TRANSFORM,    // 3 transforms of two rows of 4 floats
        OBJ_BLEND_CONSTANT,   // the blend record's two words
        OBJ_SORTED_STATE,     // 4 depth-stencil states of sorted parts
        OBJ_2D_BLEND = OBJ_SORTED_STATE + 4,  // default, then modes 1-4
        OBJ_2D_DEPTH = OBJ_2D_BLEND + 5,      // 2 families x (<0, 0, >0)
        OBJECT_NUM = OBJ_2D_DEPTH + 6,
    };
    static const char* const kObjectNames[OBJECT_NUM];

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
    // The context's 2D view, projection and viewport (the whole target,
    // depth range 100), made the context's viewport when it is not already.
    void begin2D(cDraw* context);
    // The primitive's own camera from the record; the context's view,
    // projection and viewport are kept for 2D drawing. Applies the material
    // (no blend) unless the view draws reduced; the sort bias becomes 0.
    void setCamera(cDraw* context, const cPrimMaterial* material, const CameraRecord& camera, u32 pass);
    // Notes the material, the pass and the sort bias (clamped); unless the
    // view draws reduced, takes the blend record and applies the material.
    void setMaterial(cDraw* context, const cPrimMaterial* material, u32 pass, const BlendRecord* blend, s32 sortBias);
    // Scene lighting for the material, its shader when it changed, and the
    // blend record's constants.
    void applyMaterial(cDraw* context);
    // Records one primitive group of the current material in 3D (world
    // matrix, colour, sorting) or in 2D with begin2D's view (or the camera
    // of setCamera). False when nothing was recorded.
    bool drawPart(cDraw* context, const Part& part);
    bool draw2D(cDraw* context, const Part2D& part);

    // The pass selector and the draw priority a part takes.
    static u32 passSelector(const Part& part, u32 blendMode);
    static bool isOpaque(const Part& part, u32 scenePass, u32 blendMode);
    // The draw-state slot (0-3, attribute bits 3-4) of a sorted part.
    static u32 sortedState(u32 attribute) { return (attribute >> 3) & 3; }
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
    const cPrimMaterial* getMaterial() const { return mpMaterial; }
    s32 getTechnique() const { return mTechnique; }
    const KzMatrix& get2DView() const { return mView2D; }
    const KzMatrix& get2DProjection() const { return mProjection2D; }
    const s32* getViewport() const { return mViewport; }
    const KzMatrix& getCameraView() const { return mCameraView; }
    const KzMatrix& getCameraProjection() const { return mCameraProjection; }
    bool hasCamera() const { return mHasCamera; }
    const BlendRecord& getBlend() const { return mBlend; }
    const f32* getDepthPlane() const { return mDepthPlane; }
    const KzMatrix& getViewMatrix() const { return mViewMatrix; }

    void setTarget(u32 target) { mTarget = target & 31; }
    // The owner bits: bits 8-19 of the owner's identity, in the low bits of
    // record keys and, low 12 bits, the priority of this command's draws.
    void setOwner(u32 owner) { mOwner = owner; }
    void setPass(u32 pass) { mPass = pass & 31; }
    u32 getTarget() const { return mTarget; }
    u32 getOwner() const { return mOwner; }
    u32 getPass() const { return mPass; }

private:
    struct TagLevel {
        u8 kind;
        const void* reference[2];
        cDraw* context;
    };

    // The object index of a name of kObjectNames (0: the description has
    // none); looked up again when the shader description changes.
    u32 object(u32 which);
    bool isReducedView(const cDraw* context) const;
    // Both draws: the group of `part` with the view `view` (its depth plane
    // orders sorted parts); `flat` the 2D part or null.
    bool drawGroup(cDraw* context, const Part& part, const f32 depthPlane[4], const Part2D* flat);
    // Records the group's draw from the material's buffers; false when
    // nothing was recorded.
    bool recordGroup(cDraw* context, const cPrimMaterial::Group& group);
    // Makes the material's shader the context's for `selector`.
    void bindShader(cDraw* context, u32 selector);
    // The colour, intensity and texture-coordinate constants of a part.
    void writePartConstants(cDraw* context, const Part& part);

    cPrimTagList* mpTagList = nullptr;
    cPrimBuffer* mpBuffer = nullptr;
    TagLevel mLevels[LEVEL_MAX] = {};
    u32 mLevelNum = 0;
    const cPrimMaterial* mpMaterial = nullptr;
    cPrimTexHandle::Entry mTexKey{};
    u32 mPass = 0;
    s32 mTechnique = -1;
    u32 mTexHandle = 0;
    u32 m2DFlags = 0;
    s32 mSortBias = 0;
    f32 mDepthPlane[4] = {};
    KzMatrix mViewMatrix{};
    s32 mViewport[4] = {};  // x, y, width, height
    KzMatrix mView2D = KzMatrix::identity();
    KzMatrix mProjection2D = KzMatrix::identity();
    KzMatrix mCameraView = KzMatrix::identity();
    KzMatrix mCameraProjection = KzMatrix::identity();
    bool mHasCamera = false;
    BlendRecord mBlend{};
    cPrimTexHandle mTexHandles;
    u32 mTarget = 0;
    u32 mOwner = 0;
    u32 mObjects[OBJECT_NUM] = {};
    const void* mpObjectSource[2] = {};
};
