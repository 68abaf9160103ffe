#pragma once
// Occlusion queries: each query object keeps a ring of four device queries,
// so that up to three measurements can be in flight while the render thread
// runs behind the game thread. The game side records begin and end marks
// into a draw context and polls getResult frames later; the render thread
// issues the marks.
#include <atomic>

#include "engine/render/nDrawResource.h"

class IDirect3DQuery9;

namespace nDraw {

class Query : public Buffer {
    KZ_DTI_DECLARE(Query)
public:
    static constexpr u32 RING = 4;
    static constexpr u32 NO_RESULT = 0xFFFFFFFFu;

    explicit Query(u32 kind = 0);
    ~Query() override;

    void onDeviceLost() override;
    s32 onDeviceReset() override;

    // Render thread: issue the begin of the next slot (dropped while the
    // ring is full) and the end of the begun one.
    void issueBegin();
    void issueEnd();

    // Game side: the sample count of the oldest finished measurement (its
    // end's frame number through `frame`), or NO_RESULT when none is ready.
    u32 getResult(s32* frame = nullptr);

    bool hasQueries() const { return mpQuery[0] != nullptr; }
    u32 getKind() const { return mKind; }

private:
    void createQueries();

    // The write index is written only by the render thread, the read index
    // only by the game side.
    std::atomic<u32> mWriteIndex{0};
    std::atomic<u32> mReadIndex{0};
    u8 mIssued = 0;
    u32 mKind;
    s32 mIssueFrame[RING] = {};
    IDirect3DQuery9* mpQuery[RING] = {};
    u32 mResultSize = 0;
};

class OcclusionQuery : public Query {
    KZ_DTI_DECLARE(OcclusionQuery)
public:
    OcclusionQuery() : Query(0) {}
};

}  // namespace nDraw
