#include "engine/render/nDrawQuery.h"

#include "engine/render/sRender.h"
#include "platform/d3d9/Direct3D9.h"

KZ_DTI_DEFINE_NAMED(nDraw::Query, "nDraw::Query", nDraw::Buffer, 0, 0, true);
KZ_DTI_DEFINE_NAMED(nDraw::OcclusionQuery, "nDraw::OcclusionQuery", nDraw::Query, 0, 0, true);

namespace nDraw {

// Usage type 2 registers the object for device resets: its queries live in
// the default pool.
Query::Query(u32 kind) : Buffer(USAGE_RENDER_TARGET), mKind(kind) { createQueries(); }

Query::~Query() { onDeviceLost(); }

void Query::createQueries() {
    sRender* render = sRender::getInstance();
    IDirect3DDevice9* device = render ? render->getDevice() : nullptr;
    // Without an output the call only asks whether the device has them.
    if (!device || device->CreateQuery(D3DQUERYTYPE_OCCLUSION, nullptr) != D3D_OK) return;
    for (u32 i = 0; i < RING; ++i) {
        sRender::checkResult(device->CreateQuery(D3DQUERYTYPE_OCCLUSION, &mpQuery[i]),
                             "IRender->getDevice()->CreateQuery(D3DQUERYTYPE_OCCLUSION,&mpQuery[i])");
    }
    mResultSize = mpQuery[0] ? mpQuery[0]->GetDataSize() : 0;
}

void Query::onDeviceLost() {
    for (IDirect3DQuery9*& query : mpQuery) {
        if (query) query->Release();
        query = nullptr;
    }
    // Measurements in flight died with their queries.
    mIssued = 0;
    mReadIndex.store(mWriteIndex.load());
}

s32 Query::onDeviceReset() {
    const s32 usage = Buffer::onDeviceReset();
    if (!mpQuery[0]) createQueries();
    return usage;
}

void Query::issueBegin() {
    if (mIssued) return;
    const u32 slot = mWriteIndex.load(std::memory_order_relaxed);
    // A full ring (three ended, unread) drops this measurement.
    if (!mpQuery[slot] || (slot + 1) % RING == mReadIndex.load(std::memory_order_acquire)) return;
    mpQuery[slot]->Issue(D3DISSUE_BEGIN);
    mIssued = 1;
}

void Query::issueEnd() {
    if (!mIssued) return;
    const u32 slot = mWriteIndex.load(std::memory_order_relaxed);
    if (!mpQuery[slot]) return;
    mpQuery[slot]->Issue(D3DISSUE_END);
    sRender* render = sRender::getInstance();
    mIssueFrame[slot] = render ? static_cast<s32>(render->getFrameNumber()) : 0;
    mIssued = 0;
    mWriteIndex.store((slot + 1) % RING, std::memory_order_release);
}

u32 Query::getResult(s32* frame) {
    const u32 slot = mReadIndex.load(std::memory_order_relaxed);
    if (slot == mWriteIndex.load(std::memory_order_acquire) || !mpQuery[slot]) return NO_RESULT;
    u32 value = 0;
    if (mResultSize > sizeof(value) || mpQuery[slot]->GetData(&value, mResultSize, 0) != S_OK) return NO_RESULT;
    if (frame) *frame = mIssueFrame[slot];
    mReadIndex.store((slot + 1) % RING, std::memory_order_release);
    return value;
}

}  // namespace nDraw
