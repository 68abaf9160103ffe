#pragma once
// sPrimitive: immediate-mode geometry of everything that owns no vertex
// buffers (particles, effects, screen quads, the movie drawer, the cursor,
// GUI screens).
//
// Clients never draw themselves. During a draw pass they take the command
// of the draw context they run on and push fixed-size records into its open
// layer:
//
//   cPrim* prim = sPrimitive::getInstance()->getCommand(ctx, 16, this);
//   u8* v = prim->getBuffer()->beginWrite(bytes);   // vertices
//   ... prim->getBuffer()->commit(); prim->push(record);
//
// A layer is opened before the units draw (beginLayer) and closed after
// (endLayer): the layer's pairs are sorted by key (farthest first), the
// commands' lists merged, split into portions and each portion handed to
// drawList, which turns sorted records into batches. drawList records
// nothing yet: the batch drawing joins later and overrides it.
//
// Budgets are per frame: a vertex arena, a record budget shared among the
// commands of the job threads and a texture-handle table; beginFrame moves
// every cursor back.
#include "engine/render/cPrim.h"
#include "engine/system/cSystem.h"

namespace nDraw {
class Texture;
}

class sPrimitive : public cSystem {
    KZ_DTI_DECLARE(sPrimitive)
public:
    static constexpr u32 COMMAND_MAX = 16;
    static constexpr u32 DEFAULT_VERTEX_BYTES = 0x600000;
    static constexpr u32 DEFAULT_RECORD_BYTES = 0x400000;
    enum State : u32 { STATE_NONE = 0, STATE_READY = 1, STATE_RELEASED = 2 };
    // Render targets primitives are drawn into by default.
    enum : u32 { TARGET_DEFAULT = 16, TARGET_SCREEN = 22 };

    // One sorted list for drawList.
    struct List {
        u32 portion;
        const cPrimPair* pairs;
        u32 count;
        u8 value;
    };

    // The descriptor's factory: no settings, commands or budgets.
    sPrimitive();
    // The system the main object makes: settings, budgets and commands.
    sPrimitive(u32 vertexBytes, u32 recordBytes);
    ~sPrimitive() override;

    static sPrimitive* getInstance() { return spInstance; }

    void createProperty(KzPropertyList* list) override;

    // ---- frame ----
    // Every budget and command back to the start (game thread, before any
    // draw).
    virtual void beginFrame();
    virtual void endFrame() {}
    // count 0: a layer holding `value` on the context's command (0, or 9 with
    // six open). Otherwise on all sixteen (0, or 1 when any push failed).
    virtual u32 beginLayer(cDraw* context, cDraw** contexts, u32 count, u8 value);
    // count 0: sorts and draws the context's layer into it and pops it (0,
    // or 10 without one). Otherwise merges every command's layer and draws
    // it as `count` portions into contexts[0 .. count-1] (0, or 1 when a
    // pop failed).
    virtual u32 endLayer(cDraw* context, cDraw** contexts, u32 count);
    // Creates the managers and the commands (nothing when ready): the state
    // stays 0 when one cannot be made.
    virtual void setup(u32 vertexBytes, u32 recordBytes);
    virtual void release();
    // Draws one sorted list into a context. Batch drawing is not part of
    // this system yet: the base records nothing.
    virtual void drawList(cDraw* context, const List& list);
    virtual void resetCommands();

    // ---- clients ----
    // The command of the context's slot, bound to the context, with the
    // target (5 bits) and owner bits (bits 8-19 of the owner's identity)
    // that its records carry; null when the system has no commands.
    cPrim* getCommand(cDraw* context, u32 target, const void* owner);
    // Target 22 for mode 2, else 16.
    cPrim* getScreenCommand(cDraw* context, u32 mode, const void* owner);
    u32 takeVertexMemory(u8** start, u32 bytes);
    u32 takeTextureHandles(cPrimTexHandle::Entry** entries, u32* first, u32 count);
    // (point . plane.xyz + plane.w) * scale truncated, at most 32,765.
    static s32 depthKey(const KzVector3& point, const f32 plane[4], f32 scale);
    // The blend-state id of a record's kind word (blend index in bits 5-15).
    u32 getBlendId(u32 kindWord) const { return mBlend.getId((kindWord >> 5) & 0x7FF); }

    u32 getState() const { return mState; }
    cPrim* getCommandAt(u32 slot) const { return slot < COMMAND_MAX ? mpCommands[slot] : nullptr; }
    cPrimTagManager* getTagManager() const { return mpTagManager; }
    cPrimBufferManager* getBufferManager() const { return mpBufferManager; }
    cPrimTexHandleManager* getTexHandleManager() const { return mpTexHandleManager; }
    // The record a sorted pair names.
    const cPrimRecord* getRecord(const cPrimPair& pair) const;
    // The size of portion j of `total` pairs split into `count` portions.
    static u32 portionSize(u32 total, u32 count, u32 j);

    // Draws endLayer's portions as jobs when on.
    bool mParallelDraw = true;
    // Replaces the current target's scene texture for drawList while set.
    nDraw::Texture* mpSceneTextureOverride = nullptr;

    // Settings.
    bool mOcclusionVTF = false;
    bool mDrawPrimitive = true;
    u32 mDepthDiv = 4;
    f32 mIntensityScale = 1.0f;
    u32 mSceneClampType = 1;
    f32 mSceneClampRange = 0.05f;
    u32 mPrimModelLtNum = 8;
    f32 mPrimAlphaClip = 0.001f;
    f32 mDepthCmpLimit = 1.0f;
    u32 mScreenPassLayer = 0;
    f32 mVolumeScale = 10.0f;
    bool mVolumeEnable = true;
    f32 mParallaxScale = 1.0f;
    u32 mParallaxMinLoop = 4;
    u32 mParallaxMaxLoop = 64;
    f32 mParallaxFadeStart = 800.0f;
    f32 mParallaxFadeEnd = 1000.0f;
    bool mParallaxEnable = true;
    f32 mNearStart = 256.0f;
    f32 mNearEnd = 512.0f;
    f32 mFarStart = 1024.0f;
    f32 mFarEnd = 2048.0f;
    f32 mRefractZThreshold = 0.0f;
    f32 mRefractZBlur = 1.0f;
    u32 mReductionDist = 100;
    bool mAutoReduction = false;
    u32 mScreenLayout = 0;
    u32 mVirtualScrW = 1280;
    u32 mVirtualScrH = 720;

private:
    struct Stream {
        const cPrimPair* pairs;
        u32 read;
        u32 end;
    };
    struct SortJob {
        cPrim* prim;
        cPrimPair* scratch;
    };
    struct DrawJob {
        sPrimitive* system;
        List list;
    };
    static void sortJob(void* job);
    static void drawJob(void* job, uintptr_t context, uintptr_t);
    // Merges the streams into `out` (`total` pairs).
    void merge(cPrimPair* out, u32 total);

    static sPrimitive* spInstance;

    u32 mState = STATE_NONE;
    cPrim* mpCommands[COMMAND_MAX] = {};
    u32 mCommandNum = 0;
    cPrimTagManager* mpTagManager = nullptr;
    cPrimBufferManager* mpBufferManager = nullptr;
    cPrimTexHandleManager* mpTexHandleManager = nullptr;
    cBlendState mBlend;
    Stream mStreams[COMMAND_MAX] = {};
    SortJob mSortJobs[COMMAND_MAX] = {};
    DrawJob mDrawJobs[COMMAND_MAX] = {};
};

// Forward to the instance; 1 without one.
u32 primBeginLayer(cDraw* context, cDraw** contexts, u32 count, u8 value);
u32 primEndLayer(cDraw* context, cDraw** contexts, u32 count);
