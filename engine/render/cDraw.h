#pragma once
// cDraw: the per-frame draw context. Every renderer records into one instead
// of talking to the device: a recording writes a small command record into
// frame memory and appends a sort entry {key, record} to the context's list.
// When everything has drawn, sortCommands orders the list by key (branches on
// the job threads) and the render thread walks it one frame later.
//
// Frame memory comes from the render system's three lock-free pools: command
// memory in private pages of 4,096 bytes, vertices in blocks of 32 KB,
// 16-bit indices in pages of 4,096. A pool that runs dry makes every later
// request of the frame return null; nothing is reported.
//
// Tags (beginTag/endTag) gather what is recorded between them into a branch:
// the entries move to the group area at the top of the list, grown
// downwards, and one entry for the branch record stays in the parent list.
// The state block and the constant table are saved on a stack of five
// levels that tags and pushState share.
//
// The recording side (state block, copy-on-write constants, materials, the
// state commit and the draws) is in cDrawState.cpp.
//
// Sort entries hold the record's address: on this 64-bit build the entry is
// widened to 16 bytes (key, then a full pointer) instead of keeping a 32-bit
// word; keys and every ordering rule are unchanged.
//
// Views, viewports, targets, clears and culling are in cDrawView.cpp,
// occlusion in cDrawOcclusion.cpp, command caches in cDrawCache.cpp; what a
// scene records when it begins is cDrawScenePreparation.
#include "engine/core/KzMatrix.h"
#include "engine/core/KzObject.h"
#include "engine/render/cDrawScenePreparation.h"
#include "engine/render/sShader2.h"

namespace nDraw {
class Resource;
class RenderTargetView;
class DepthStencilView;
class Texture;
class BlendState;
class DepthStencilState;
class RasterizerState;
class Scene;
class Material;
class Query;
class CommandCache;
}  // namespace nDraw

class cDraw : public KzObject {
    KZ_DTI_DECLARE(cDraw)
public:
    static constexpr u32 CONSTANT_MAX = sShader2::OBJECT_MAX;
    static constexpr u32 STACK_MAX = 5;
    static constexpr u32 BRANCH_MAX = 256;
    static constexpr u32 CHANGE_LOG_MAX = 1024;
    static constexpr u32 COMMAND_PAGE = 4096;
    static constexpr u32 VERTEX_BLOCK = 32768;
    static constexpr u32 INDEX_PAGE = 4096;

    // Record kinds (bits 16-19 of a record's header).
    enum Kind : u32 {
        KIND_DRAW = 0,
        KIND_DRAW_INDEXED = 1,
        KIND_DRAW_INSTANCED = 2,
        KIND_DRAW_INDEXED_INSTANCED = 3,
        KIND_CLEAR = 4,
        KIND_COPY = 5,
        KIND_BRANCH = 6,
        KIND_QUERY = 7,
        KIND_NOTHING = 10,
    };
    // Context flags.
    enum : u32 {
        CTX_COMMIT_OK = 0x8,
        CTX_COMMIT_FAILED = 0x10,
        CTX_SINGLE_PASS = 0x20,
        CTX_SUSPENDED = 0x40,
        CTX_MULTI_PASS = 0x80,
        CTX_CACHE = 0x100,
    };
    // State flags word.
    enum : u32 {
        SF_CONSTANTS_CHANGED = 0x1,
        SF_FETCH_PROGRAM = 0x2,
        SF_ALPHA_VARIANT = 0x4,
        SF_ALPHA_COVERAGE = 1u << 19,
        SF_ALPHA_TEST = 1u << 20,
    };
    // Target word: bits 0-2 colour views, bit 3 changed, 4-15 binding flags.
    enum : u32 { TARGET_CHANGED = 0x8 };
    // Stencil word: bits 0-7 reference, bit 8 mirrored culling, bit 12 changed.
    enum : u32 { STENCIL_MIRROR = 0x100, STENCIL_CHANGED = 0x1000 };
    // Clear flags.
    enum : u32 { CLEAR_COLOR0 = 0x1, CLEAR_DEPTH = 0x10, CLEAR_STENCIL = 0x20 };
    // Primitive kinds (state flags bits 21-28).
    enum : u32 {
        PRIMITIVE_POINTS = 0,
        PRIMITIVE_LINE_LIST = 1,
        PRIMITIVE_LINE_STRIP = 2,
        PRIMITIVE_TRIANGLE_LIST = 3,
        PRIMITIVE_TRIANGLE_STRIP = 4,
    };
    // Render flags.
    enum : u32 { RENDER_OCCLUSION = 0x80, RENDER_DEPTH_PREPASS = 0x100 };
    // Built-in constants.
    enum : u32 {
        CONST_VIEW = 342,
        CONST_VIEWPORT = 343,
        CONST_FRUSTUM = 345,
        CONST_VIEW_346 = 346,
        CONST_VIEW_349 = 349,
        CONST_ALPHA_TEST = 350,
        CONST_FACE = 978,
        CONST_FACE_OTHER = 979,
        CONST_ALPHA = 1027,
        CONST_GUI_TRANSFORM = 702,
    };
    // The six constants pushState(false) saves with the view.
    static constexpr u32 kViewConstants[6] = {CONST_VIEW, CONST_FRUSTUM, CONST_VIEWPORT,
                                              CONST_VIEW_346, CONST_VIEW_349, CONST_ALPHA_TEST};

    // One entry of the sort list.
    struct SortEntry {
        u32 key;
        const u32* record;
    };
    static_assert(sizeof(SortEntry) == 16);

    // ---- records (16-byte aligned, in command memory) ----
    // The target group; copied whole into target records.
    struct TargetGroup {
        nDraw::RenderTargetView* color[4];
        nDraw::DepthStencilView* depth;
        u32 targetWord;
        s32 viewport[4];
        s32 halfViewport[4];
        s32 scissor[4];
        s32 halfScissor[4];
        u16 width;
        u16 height;
    };
    struct RenderStateGroup {
        u32 blendFactor;
        u32 stencilWord;
        const nDraw::BlendState* blend;
        const nDraw::DepthStencilState* depthStencil;
        const nDraw::RasterizerState* rasterizer;
    };
    // Stream record: also the layout of the user stream group and of the
    // context's stream block. The last word is the group's changed word.
    struct StreamRecord {
        const void* vertexBuffer[4];
        u8 stride[4];
        u32 offset[4];
        u8 instanceData[4];
        const void* indexBuffer;
        u32 changed;
    };
    struct RenderStateRecord {
        RenderStateGroup state;
    };
    struct TargetRecord {
        TargetGroup target;
    };
    // The frozen shader state: flags word, technique word, program, then one
    // value pointer per constant the program reads.
    struct ShaderSnapshot {
        u32 stateFlags;
        u32 techniqueWord;
        const sShader2::ShaderRecord* program;
        u32 count;
        const void* values[1];
    };
    // Kinds 0-3.
    struct DrawRecord {
        u32 header;
        const TargetRecord* target;
        const RenderStateRecord* renderState;
        const ShaderSnapshot* snapshot;
        const StreamRecord* stream;
        u32 count;  // vertices (kind 0, 2) or indices (1, 3)
        u32 first;  // first vertex within the stream, or first index
        s32 baseVertex;
        u32 instanceCount;
        u32 firstInstance;
    };
    // Kind 4: the clear, with the full-target quad recorded for it.
    struct ClearRecord {
        u32 header;
        u32 flags;  // bits 0-3 colour views, 4 depth, 5 stencil
        f32 depth;
        u32 stencil;
        f32 color[4];
        const DrawRecord* quad;
    };
    struct BranchRecord {
        u32 header;
        const char* name;
        SortEntry* entries;
        u32 count;
    };
    // Kind 5: a copy of a source texture's view into the current target
    // (modes 0-3: that colour view, 4-7: the depth view, copied whole), with
    // the quad recorded for it; the quad's target record names the
    // destination surfaces.
    struct CopyRecord {
        u32 header;
        nDraw::Texture* source;
        u32 sourceView;
        u32 mode;
        s32 sourceRect[4];
        s32 position[2];
        const DrawRecord* quad;
    };
    // Kind 7: the begin (end 0) or end (end 1) mark of an occlusion query.
    struct QueryRecord {
        u32 header;
        u32 end;
        nDraw::Query* query;
    };

    // The three records of one kind of depth-only copy, with what they were
    // made for: the copy pass, the draw scene and the draw's own snapshot
    // (the copy's snapshot holds the same constants).
    struct DepthCopyRecords {
        const TargetRecord* target;
        const RenderStateRecord* renderState;
        const ShaderSnapshot* snapshot;
        const ShaderSnapshot* source;
        const nDraw::Scene* scene;
        u32 pass;
    };

    // ---- the state block ----
    struct StateBlock {
        TargetGroup target;
        RenderStateGroup renderState;
        StreamRecord userStream;
        u32 stateFlags;
        u32 techniqueWord;  // bits 0-11 the technique's index, 16-23 the pass index
        const sShader2::ShaderRecord* program;
        u32 passWord;  // bits 0-4 scene pass, 5-31 priority
        u8 viewNumber;
        u8 passIndex;
        u16 drawMode;
        u16 drawModeFilterMask;
        u16 drawModeFilterValue;
        u32 decodeMode;
        u32 selector;  // bits 0-4 material pass selector, 5-31 second priority
        f32 alphaFactor;
        u8 keyRangeEnable;
        u32 keyRangeMin;
        u32 keyRangeMax;
        f32 cameraPosition[3];
        u32 renderFlags;
        const RenderStateRecord* renderStateRecord;
        const ShaderSnapshot* snapshot;
        const StreamRecord* userStreamRecord;
        const TargetRecord* targetRecord;
        // The records of the depth-only copies, made once and reused by the
        // next draws until the render states or the targets change.
        DepthCopyRecords backFaceCopy;
        DepthCopyRecords depthCopy;
        u32 inputLayouts[4];
        u32 techniqueId;
        u32 optionWord;
        nDraw::Scene* scene;
        nDraw::RenderTargetView* sceneColor;
        nDraw::DepthStencilView* sceneDepth;
        // What the view's lighting tells the materials: the light technique
        // in use (a shader object id, 0 none); a counter: while it is below
        // 1, materials drawn under draw-mode bits 0x813 move passes 11, 12
        // and 16 to the pass of the light technique (a reset state holds 1:
        // nothing moves); the light
        // entry being drawn (null none); and for the stencil-range mode its
        // technique pass (0 or 1) and four ranges {low, high} that the
        // material's stencil reference / 255 is tested against.
        u32 lightTechnique;
        u32 lightCounter;
        const void* lightEntry;
        u32 stencilRangePass;
        f32 stencilRanges[4][2];
        // Filled by pushState(false): the six view constants' value pointers.
        const void* reserved[6];
    };
    using ConstantEntry = sShader2::RuntimeEntry;

    cDraw();
    ~cDraw() override;

    void createProperty(KzPropertyList* list) override;

    // ---- frame (command list, tags, stack) ----
    // The frame's resources from the shader and render systems; every
    // cursor, counter, flag and the stack depth back to zero.
    void resetFrame();
    // resetFrame, a sort list of `size` / 2 entries in `listMemory` (the
    // other half is the sort's scratch), then resetState.
    void begin(SortEntry* listMemory, u32 size);
    // A new command page of at least `size` bytes: the new end, or null
    // (and every later request of the frame fails).
    u8* newWorkPage(u32 size);
    // `size` bytes of command memory, 16-byte aligned; null when exhausted.
    void* allocCommand(u32 size);
    // Vertex and index memory of the frame (vertices 32 KB blocks, indices
    // 4,096-index pages); null when exhausted.
    void* allocVertexMemory(u32 bytes, bool* newBlock);
    u16* allocIndexMemory(u32 count);

    // Saves the state, opens a group named `name`; -1 when the stack is full
    // (nothing is pushed and the matching endTag does nothing).
    s32 beginTag(u32 mode, const char* name);
    // Closes the group: the branch record, or null (a refused tag, a full
    // branch list or no command memory).
    BranchRecord* endTag();
    // False when the stack is full; the matching pop is then ignored.
    bool pushState(bool full);
    void popState(bool full);
    u32 getDepth() const { return mDepth; }

    // Hands parts of this context's list to `n` job contexts and takes their
    // work back in context order.
    void beginParallel(cDraw** contexts, u32 n);
    void endParallel(cDraw** contexts, u32 n);

    // Sorts every branch (slices on the job threads) and the top-level list;
    // returns the top-level count.
    u32 sortCommands();
    // Bottom-up stable merge sort: the buffer holding the result.
    static SortEntry* mergeSort(SortEntry* entries, u32 count, SortEntry* scratch);
    // Slices of a branch of `count` entries: their number and the size of
    // all but the last one.
    static u32 sliceCount(u32 count, u32* sliceSize);

    // Appends one sort entry for a record keyed from the state block; false
    // when the list is full (nothing appended).
    bool appendEntry(const u32* record);
    u32 makeKey() const;
    // The header word of a new record of a kind.
    u32 makeHeader(u32 kind);

    SortEntry* getList() const { return mpList; }
    u32 getTagNum() const { return mTagNum; }
    u32 getMaxTag() const { return mMaxTag; }
    u32 getCapacity() const { return mCapacity; }
    u32 getBranchNum() const { return mBranchNum; }
    BranchRecord* getBranch(u32 i) const { return i < mBranchNum ? mBranches[i] : nullptr; }
    u32 getTotal() const { return mTotal; }
    u32 getJobIndex() const { return mJobIndex; }
    u32 getFlags() const { return mFlags; }
    // Refused pushes, tags, branches and entries this frame.
    u32 getRefusedCount() const { return mRefused; }

    static u32 kindOf(const u32* record) { return (*record >> 16) & 0xF; }
    static u32 sequenceOf(const u32* record) { return *record & 0xFFFF; }
    static u32 logPositionOf(const u32* record) { return *record >> 20; }

    // ---- state (cDrawState.cpp) ----
    void resetState();
    StateBlock& state() { return mState; }
    const StateBlock& state() const { return mState; }
    const ConstantEntry& getConstant(u32 index) const { return mConstants[index & 0xFFF]; }
    // A new value block for a constant (copy-on-write): the current values
    // (or the descriptor's defaults) copied into new command memory and
    // stored in the entry. Null when memory is out or the change log of a
    // multi-pass material is full (the constant keeps its block).
    u32* writeConstant(u32 index);
    // Binds an object (texture, sampler, state, another entry's object).
    void bindObject(u32 index, const void* object, u32 idWord);
    // Binds a texture (marked used by this frame): id word = the entry's
    // fixed CRC half | the texture's CRC word, 0 for none.
    void setTexture(u32 index, nDraw::Texture* texture);
    void setTechnique(u32 techniqueId, u32 passIndex);
    void setInputLayout(u32 stream, u32 layoutId);
    void setPrimitiveKind(u32 kind);
    void setAlphaFactor(f32 value);
    // An object's transparency: the fifth float of the per-object block
    // (350), written into a new copy of the block only when it changes.
    void setTransparency(f32 value) { setAlphaFactor(value); }
    void setPass(u32 pass);
    void setPriority(u32 priority);
    void setSelector(u32 selector);
    void setKeyRange(bool enable, u32 minimum = 0, u32 maximum = 0);
    void setRenderStates(const nDraw::BlendState* blend, const nDraw::DepthStencilState* depthStencil,
                         const nDraw::RasterizerState* rasterizer);
    // The context's two preset rasterizer states, solid fill: the first
    // culls counter-clockwise triangles, the second clockwise ones (what a
    // mirrored model needs in place of a material's clockwise or
    // counter-clockwise culling). usePresetRasterizer makes one current,
    // marked changed only when it differs; other numbers do nothing.
    enum : u32 { PRESET_RASTERIZER_FIRST = 0, PRESET_RASTERIZER_SECOND = 1 };
    const nDraw::RasterizerState* getPresetRasterizer(u32 which) const;
    void usePresetRasterizer(u32 which);

    void setMaterial(nDraw::Material* material);
    nDraw::Material* getMaterial() const { return mpMaterial; }
    void commitState();
    void* allocVertices(u32 count, u32 stride);
    void* allocIndexedVertices(s32 baseOffset, u32 vertexCount, u32 indexCount, u32 stride, u16** indices);
    void draw();
    void applyMaterialPasses();
    u32 getChangeLogPosition() const { return mLogPosition; }

    // Occlusion-query marks, keyed from the current state like any command
    // so that they land in the pass being drawn; the query is marked used by
    // this frame. False when nothing was recorded (no memory or list room).
    bool beginQuery(nDraw::Query* query) { return recordQuery(query, 0); }
    bool endQuery(nDraw::Query* query) { return recordQuery(query, 1); }

    // ---- views, viewports, targets, clears, copies and culling (cDrawView.cpp) ----
    // The view block (constant 342, 108 floats), the frustum block (345: six
    // planes a, b, c, d with the inner side a*x + b*y + c*z + d >= 0), the
    // viewport and the mirror bit of the stencil word.
    void setView(const KzMatrix& view, const KzMatrix& projection, const s32 viewport[4], f32 value);
    // Words of the current view block (identity / zero without one).
    KzMatrix getViewProjection() const { return viewMatrix(0); }
    KzVector3 getCameraPosition() const { return viewVector(16); }
    f32 getCameraParam() const { return viewFloat(19); }
    KzVector3 getCameraDirection() const { return viewVector(20); }
    f32 getViewParam() const { return viewFloat(23); }
    KzMatrix getView() const { return viewMatrix(28); }
    KzMatrix getViewInverse() const { return viewMatrix(44); }
    KzMatrix getProjection() const { return viewMatrix(60); }
    KzMatrix getProjectionInverse() const { return viewMatrix(76); }
    KzMatrix getViewProjectionInverse() const { return viewMatrix(92); }
    // The six planes of the current frustum block, null without one.
    const f32* getFrustum() const;
    // Screen position in the current viewport: (x, y, z / w, w).
    KzVector3 projectToScreen(const KzVector3& point) const;
    // The inverse by cofactors; the identity when the determinant is 0.
    static KzMatrix inverse(const KzMatrix& m);

    void setViewport(const s32 rect[4]);
    void setRenderTarget(nDraw::RenderTargetView* color, nDraw::DepthStencilView* depth, u32 flags);
    void setRenderTargets(u32 count, nDraw::RenderTargetView* const* colors, nDraw::DepthStencilView* depth, u32 flags);
    void selectRenderTarget(u32 pass, bool force = false);
    void beginScene(nDraw::Scene* scene, u32 drawMode, const char* name);
    void endScene() { endTag(); }
    void clear(u32 flags, const f32 color[4], f32 depth, u32 stencil);
    // A full-target pass with a built-in screen mode (low 4 bits): mode 15
    // fills every bound colour target with colour x factor. False (nothing
    // recorded) for the modes not built in.
    bool drawScreenTexture(u32 mode, const f32 color[4], f32 factor, u32 reserved);
    // Clears what lies outside the current viewport.
    void clearBorders(u32 flags, const f32 color[4], f32 depth, u32 stencil);
    void copyTexture(const s32 sourceRect[4], const s32 position[2], nDraw::Texture* source, u32 mode, u32 sourceView);
    void copyWholeTexture(nDraw::Texture* source, u32 mode, u32 sourceView);

    // Frustum tests against the current frustum block: -1 when outside,
    // else bit i set when the volume lies wholly inside plane i. The masked
    // forms skip the planes of `mask` and return it extended.
    s32 testSphere(const KzVector3& centre, f32 radius) const { return testSphereMasked(centre, radius, 0); }
    s32 testAABB(const KzVector3& minimum, const KzVector3& maximum) const {
        return testAABBMasked(minimum, maximum, 0);
    }
    s32 testOBB(const KzMatrix& box, const KzVector3& halfExtents) const { return testOBBMasked(box, halfExtents, 0); }
    s32 testSphereMasked(const KzVector3& centre, f32 radius, s32 mask) const;
    s32 testAABBMasked(const KzVector3& minimum, const KzVector3& maximum, s32 mask) const;
    s32 testOBBMasked(const KzMatrix& box, const KzVector3& halfExtents, s32 mask) const;

    // ---- occlusion against the occluder system (cDrawOcclusion.cpp) ----
    // Render flags bits 0-6: the index of the current camera's occluder view
    // (0: none). A frame may build more views than 7 bits can name; a view
    // past 127 is kept as 0, so that it is never culled with another view's
    // occluders.
    enum : u32 { RENDER_OCCLUDER_VIEW = 0x7F };
    void setOccluderViewIndex(u32 index);
    // Asks the occluder system for this camera's occluder view when its
    // draw modes share a bit with the context's; else clears the index.
    void selectOccluderView(const KzMatrix& view, const KzMatrix& projection);
    u32 getOccluderView() const { return mState.renderFlags & RENDER_OCCLUDER_VIEW; }
    // True when one occluder of the current occluder view hides the volume
    // whole; false without an occluder system, with occlusion off or
    // without a view.
    bool testOccludedSphere(const KzVector3& centre, f32 radius) const;
    bool testOccludedAABB(const KzVector3& min, const KzVector3& max) const;
    // The box: rows 0-2 its axes, row 3 its centre; `extents` its half sizes
    // along those axes.
    bool testOccludedOBB(const KzMatrix& box, const KzVector3& extents) const;

    // ---- entry choices, screen passes, scene preparation, command caches ----
    // An option entry takes entry `source`'s object with the pair's
    // choice-form id word; `source` equal to `index` gives it its own object
    // and its own index back. Logged when multi-pass; a change asks for the
    // program again.
    void chooseEntry(u32 index, u32 source);
    // The blend (depth-stencil) state held by a constant-table entry; the
    // blend factor goes back to its default.
    void setBlendEntry(u32 index);
    void setDepthStencilEntry(u32 index);
    void setStencilReference(u32 reference);
    // The priority bits all set: after everything else of the pass.
    static constexpr u32 PRIORITY_LAST = 0x7FFFFFF;
    // Command caches (cDrawCache.cpp): the draws recorded between beginCache
    // and endCache become a cache (null when nothing was recorded, memory
    // ran out, or it would hold more than its patch or dependency limits);
    // drawCache replays one, false when a patch source is missing.
    void beginCache();
    nDraw::CommandCache* endCache();
    bool drawCache(nDraw::CommandCache* cache);
    // The target record of the current targets, made now when they changed.
    const TargetRecord* currentTargetRecord();

private:
    friend class cDrawScenePreparation;

    // The scene's constant entries and the fixed work of each pass, recorded
    // by beginScene (cDrawScenePreparation).
    void setSceneEntries(const nDraw::Scene* scene) { cDrawScenePreparation::setSceneEntries(*this, scene); }
    void prepareScene(nDraw::Scene* scene) { cDrawScenePreparation::prepareScene(*this, scene); }
    // A cache of the draws among `count` entries (cDrawCache.cpp).
    nDraw::CommandCache* buildCache(const SortEntry* entries, u32 count);

protected:
    // The program for the current technique and pass from the shader
    // system; null without one. The one place a test replaces.
    virtual const sShader2::ShaderRecord* fetchProgram(sShader2::InputRecord* input, u32 optionWord);

private:
    struct LogEntry {
        u32 id;  // the constant's index
        u32 previousWord;
        const void* previousPointer;
    };

    // The state recorder; false when the commit fails.
    bool recordState();
    bool recordQuery(nDraw::Query* query, u32 end);
    template <class Record>
    Record* wrapLastQuad(u32 kind);
    bool logConstant(u32 index);
    void swapLogEntry(LogEntry& entry);
    void rewindLog(u32 position);
    void forwardLog(u32 position);
    DrawRecord* recordDraw(u32 kind, u32 vertexCount, u32 indexCount, s32 baseOffset, u32 stride, void** vertices,
                           u16** indices);
    bool appendCopy(const u32* record, u32 key, bool ok, u32 slot);
    // What one kind of depth-only copy takes: where it draws, its blend
    // entry and stencil value, and its alpha-test constant.
    struct DepthCopy {
        u32 pass;
        nDraw::RenderTargetView* color;
        nDraw::DepthStencilView* depth;
        u32 blendEntry;
        u32 stencilValue;
        bool mirror;
        f32 alphaTest[5];
        // Entry 1027 goes back to its earlier object after the program
        // fetch (the depth pre-pass copies).
        bool restoreAlpha;
    };
    // The records of a copy: the cached ones when they still hold, else new
    // ones (and the cache remembers them); false without memory or program.
    bool makeDepthCopy(const DepthCopy& copy, DepthCopyRecords* cache);
    // Appends a copy of every draw record in [first, end) under the records
    // in `records`, keyed by `key` from each original's key.
    template <class KeyOf>
    void appendDepthCopies(u32 first, u32 end, const DepthCopyRecords& records, KeyOf key);
    void recordBackFaceCopies(u32 first, u32 end);
    void recordDepthPrePassCopies(u32 first, u32 end);
    const ShaderSnapshot* makeSnapshot(u32 flags);
    void prepareAlpha(u32* snapshotFlags);
    template <class T>
    const T* stateObject(u32 index, u32 kind) const;
    u32 descriptorWords(u32 index) const;
    void copyState(StateBlock* block, ConstantEntry* table, bool save, bool full);
    // The viewport constant: VIEWPORT_SET writes words 0-3, 8 and 9 into a
    // copy of the current block, VIEWPORT_SIZE words 4-7, VIEWPORT_ALL every
    // word over the defaults.
    enum ViewportWrite { VIEWPORT_SET, VIEWPORT_SIZE, VIEWPORT_ALL };
    void writeViewport(ViewportWrite what);
    void bindTargets(u32 count, nDraw::RenderTargetView* const* colors, nDraw::DepthStencilView* depth, u32 flags);
    void remapSamplers(const nDraw::RenderTargetView* color);
    bool keyFiltered() const;
    KzMatrix viewMatrix(u32 word) const;
    KzVector3 viewVector(u32 word) const;
    f32 viewFloat(u32 word) const;

    // Frame resources.
    u32 mObjectNum = 0;
    const sShader2::RuntimeEntry* mpObjectTable = nullptr;
    u8* mpCommandCursor = nullptr;
    u8* mpCommandEnd = nullptr;
    bool mCommandFailed = false;
    u8* mpVertexCursor = nullptr;
    u8* mpVertexBase = nullptr;
    u8* mpVertexEnd = nullptr;
    u16* mpIndexCursor = nullptr;
    u16* mpIndexBase = nullptr;
    u16* mpIndexEnd = nullptr;

    // Sort list.
    SortEntry* mpList = nullptr;
    u32 mTagNum = 0;
    u32 mMaxTag = 0;
    u32 mCapacity = 0;
    SortEntry* mpTemp = nullptr;

    u32 mJobIndex = 0;
    u32 mFlags = 0;
    u32 mEntriesAtCommit = 0;
    u32 mEntriesAtMaterial = 0;
    u32 mMaterialPasses = 0;
    u32 mLogPosition = 0;
    u32 mLogCursor = 0;
    u32 mEntriesAtCache = 0;
    u32 mSequence = 0;
    nDraw::Material* mpMaterial = nullptr;
    u32 mRefused = 0;

    // Stream block: stream 0 the frame's dynamic vertex buffer.
    StreamRecord mStream{};
    u32 mStreamVertex = 0;
    const StreamRecord* mpStreamRecord = nullptr;

    StateBlock mState{};
    ConstantEntry mConstants[CONSTANT_MAX] = {};

    struct Level {
        StateBlock state;
        ConstantEntry constants[CONSTANT_MAX];
    };
    Level* mpStack = nullptr;  // STACK_MAX levels
    struct TagLevel {
        const char* name;
        u32 start;
        bool refused;
    };
    TagLevel mTags[STACK_MAX] = {};
    u32 mDepth = 0;
    // Pushes refused while the stack was full; their pops are ignored.
    u32 mRefusedDepth = 0;

    BranchRecord* mBranches[BRANCH_MAX] = {};
    u32 mBranchNum = 0;

    LogEntry mLog[CHANGE_LOG_MAX] = {};

    u32 mTotal = 0;
};
