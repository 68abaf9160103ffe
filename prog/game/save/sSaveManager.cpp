#include "prog/game/save/sSaveManager.h"

#include <cstring>

#include "engine/core/KzBufferedReader.h"
#include "engine/core/KzBufferedWriter.h"
#include "prog/game/game_systems/sGameSystemsHolder.h"
#include "prog/game/save/uSaveFlowHD.h"

KZ_DTI_DEFINE(sSaveManager, cSystem, 0, 0);

const sSaveManager::Registration sSaveManager::REGISTRATION[17] = {
    {"sGameCommon::cSaveProc", 0},      {"sGameConfig::cSaveProc", 0},
    {"sCheckPoint::cSaveProc", 0},      {"sArrange::cSaveData", 0},
    {"sEventManager::cSaveProc", 0},    {"sEventManager::cSaveProc", 1},
    {"sItemBox::cSaveProc", 0},         {"sItemBox::cSaveProc", 1},
    {"sMiniMapFlag::cSaveProc", 0},     {"sMissionData::cCampaignSaveProc", 0},
    {"sMissionData::cCoopSaveProc", 0}, {"sWantedData::cSaveData", 0},
    {"sRankManager::cSaveProc", 0},     {"sScaningData::cSaveProc", 0},
    {"sCampaignManager::cSaveProc", 0}, {"sCoopManager::cSaveProc", 0},
    {"sMvNetAccessManager::cSaveProc", 0},
};

namespace {
constexpr u32 kManagerDataCapacity[3] = {256, 1024, 4096};
constexpr u32 kManagerSaveMask = 0x20117u;
constexpr u32 kManagerLoadMask = 0x200d7u;
constexpr u32 kManagerHeaderReadMask = 0x200d6u;
constexpr u32 kManagerResetMask = 0x3eu;

bool managerSlotOk(s32 slot) { return slot >= 0 && slot < save::CAMPAIGN_SLOT_NUM; }

u32 managerLoadU32(const u8* p) {
    return static_cast<u32>(p[0]) | static_cast<u32>(p[1]) << 8 | static_cast<u32>(p[2]) << 16 |
           static_cast<u32>(p[3]) << 24;
}

// Writes a buffer from its start; its data length becomes what was written.
template <class Fill>
void managerWriteBuffer(cSaveBuffer& buffer, Fill fill) {
    buffer.seek(0, KzStream::FROM_BEGIN);
    {
        KzBufferedWriter writer(&buffer);
        fill(writer);
        writer.flush();
        buffer.setDataLength(writer.tell());
    }
}
}  // namespace

sSaveManager::sSaveManager()
    : mMiscCampaign(this), mMiscCoop(this) {
    mSystemHeader.setOwner(this);
    mCoopHeader.setOwner(this);
    for (cUserHeaderData& h : mUserHeaders) h.setOwner(this);
    for (auto& b : mHeaderBuffers) b = std::make_unique<cSaveBuffer>(256);
    for (auto& list : mProcs) list.reserve(16);
    for (const Registration& r : REGISTRATION)
        if (cSaveProcBase* proc = cSaveProcBase::findInstance(r.className, r.index)) registerProc(proc);
    registerProc(&mMiscCampaign);
    registerProc(&mMiscCoop);
    cSystemData<game_systems::Game>::setModeListener([](s32 mode) {
        if (sSaveManager* manager = peekInstance()) manager->onGameModeChanged(mode);
    });
}

sSaveManager::~sSaveManager() {
    cSystemData<game_systems::Game>::setModeListener(nullptr);
    if (mLockHeld) {
        if (auto* holder = game_systems::sGameSystems::peekInstance()) holder->unlockSaveAchievement(1);
    }
}

void sSaveManager::registerProc(cSaveProcBase* proc) {
    if (proc->getMask() == SaveFlag::None) {
        save::report("flag != SaveFlag::None");
        return;
    }
    for (s32 k = 0; k < 3; ++k)
        if (proc->getMask() & (1u << k)) mProcs[k].push_back(proc);
}

void sSaveManager::unregisterProc(cSaveProcBase* proc) {
    for (auto& list : mProcs)
        for (auto it = list.begin(); it != list.end();)
            it = *it == proc ? list.erase(it) : it + 1;
}

// ---- steps and the lock ----------------------------------------------------------------

void sSaveManager::move() {
    mFile.update();
    if (mStep) (this->*mStep)();
}

void sSaveManager::setStep(Step step) {
    if (mLockHeld) {
        mStep = step;
        return;
    }
    mDeferredStep = step;
    mStep = &sSaveManager::stepLock;
}

void sSaveManager::stepLock() {
    // Without the game holder there is no lock to share.
    if (auto* holder = game_systems::sGameSystems::peekInstance()) {
        if (!holder->lockSaveAchievement(1)) return;
        mLockHeld = true;
    }
    mStep = mDeferredStep;
    (this->*mStep)();
}

void sSaveManager::finish(s32 result) {
    endBlockWalk();
    mResult = result;
    mStep = nullptr;
    if (mLockHeld) {
        if (auto* holder = game_systems::sGameSystems::peekInstance()) holder->unlockSaveAchievement(1);
        mLockHeld = false;
    }
}

u32 sSaveManager::modeOptions(u32 options) const {
    auto* holder = game_systems::sGameSystems::peekInstance();
    const bool coop = holder && holder->getData().isCoop();
    return options | (coop ? Attr::CoopMode : Attr::CampaignMode);
}

s32 sSaveManager::nextKind(s32 after) const {
    for (s32 k = after + 1; k < 3; ++k)
        if (mKindMask & (1u << k)) return k;
    return -1;
}

// ---- save --------------------------------------------------------------------------------

bool sSaveManager::save(u32 mask, s32 slot, u32 options) {
    if (isExec()) return false;
    if ((mask & SaveFlag::Campaign) && !managerSlotOk(slot)) return false;
    mOptions = modeOptions(options) & kManagerSaveMask;
    mOperation = OP_SAVE;
    mResult = save::RESULT_BUSY;
    mKindMask = mask & 7u;
    mWork[0] = nextKind(-1);
    mWork[1] = -1;
    mWork[2] = mWork[3] = 0;
    mWork[4] = (mask & SaveFlag::Campaign) ? slot : -1;
    if (mWork[0] < 0) {
        mResult = save::RESULT_OK;
        return true;
    }
    setStep(&sSaveManager::stepSavePack);
    return true;
}

void sSaveManager::packKind(s32 kind, s32 slot) {
    mData[kind] = std::make_unique<cSaveBuffer>(kManagerDataCapacity[kind]);
    if (kind == save::NewCampaign && slot >= 0) mCacheSlot = -1;
    cHeaderData* header = getHeader(kind, kind == save::NewCampaign ? slot : 0);
    if (header) {
        header->setState(0);
        header->setStatus(0);
    }
    cSaveBuffer& buffer = *mData[kind];
    managerWriteBuffer(buffer, [&](KzBufferedWriter& writer) {
        for (cSaveProcBase* proc : mProcs[kind]) {
            writer.writeU32(proc->getOwnerId());
            const u32 lengthAt = writer.tell();
            writer.writeU32(0);
            proc->save(kind, &writer, mOptions);
            const u32 end = writer.tell();
            // Patched in once the procedure has written its bytes.
            writer.seek(static_cast<s32>(lengthAt), KzStream::FROM_BEGIN);
            writer.writeU32(end - lengthAt - 4);
            writer.seek(static_cast<s32>(end), KzStream::FROM_BEGIN);
        }
    });
    if (header) header->stamp(buffer.getDataLength());
}

void sSaveManager::stepSavePack() {
    const s32 kind = mWork[0];
    packKind(kind, mWork[4]);
    mWork[0] = nextKind(kind);
    if (mWork[0] >= 0) return;
    if (mKindMask & SaveFlag::Campaign) mCacheSlot = mWork[4];
    if (mOptions & Attr::Cache) {
        finish(save::RESULT_OK);
        return;
    }
    mStep = &sSaveManager::stepSaveHeader;
}

void sSaveManager::packHeaderBlock(u32 kindMask, u32 options) {
    for (s32 k = 0; k < 3; ++k) {
        cSaveBuffer& part = *mHeaderBuffers[k + 1];
        if (part.getDataLength() != 0 && !(kindMask & (1u << k))) continue;
        managerWriteBuffer(part, [&](KzBufferedWriter& writer) {
            if (k == save::System) mSystemHeader.save(k, &writer, options);
            else if (k == save::Coop) mCoopHeader.save(k, &writer, options);
            else
                for (cUserHeaderData& h : mUserHeaders) h.save(k, &writer, options);
        });
    }
    managerWriteBuffer(*mHeaderBuffers[0], [&](KzBufferedWriter& writer) {
        writer.writeU32(getClassId());
        for (s32 k = 1; k <= 3; ++k) {
            cSaveBuffer& part = *mHeaderBuffers[k];
            writer.writeU32(part.getDataLength());
            writer.write(part.getBuffer(), part.getDataLength());
        }
    });
}

void sSaveManager::stepSaveHeader() {
    packHeaderBlock(mKindMask, mOptions);
    mStep = &sSaveManager::stepSaveRequest;
}

void sSaveManager::stepSaveRequest() {
    GreSaveData::Request requests[4];
    u32 count = 0;
    requests[count++] = {save::Header, 0, mHeaderBuffers[0].get()};
    for (s32 k = 0; k < 3; ++k) {
        if (!(mKindMask & (1u << k))) continue;
        // Data the slot cannot hold would be cut short in the file and read
        // back broken: the save fails instead and the file keeps its slot.
        if (mData[k]->getDataLength() > GreSaveData::gHeaderData[k].slotSize - 8) {
            save::report("save data of kind %d is %u bytes, more than its slot holds", k, mData[k]->getDataLength());
            finish(save::RESULT_BROKEN);
            return;
        }
        requests[count++] = {k, k == save::NewCampaign ? mWork[4] : 0, mData[k].get()};
    }
    mFile.setRequests(requests, count);
    const s32 refused = mFile.request(GreSaveData::TYPE_SAVE);
    if (refused != save::RESULT_OK) {
        finish(refused);
        return;
    }
    mStep = &sSaveManager::stepSaveWait;
}

void sSaveManager::stepSaveWait() {
    if (mFile.isBusy()) return;
    const s32 result = mFile.getResult();
    const bool success = result == save::RESULT_OK;
    for (s32 k = 0; k < 3; ++k)
        if (mKindMask & (1u << k))
            for (cSaveProcBase* proc : std::vector<cSaveProcBase*>(mProcs[k])) proc->afterSave(k, mOptions, success);
    if (success && (mKindMask & SaveFlag::System)) mSystemDone = true;
    if (!success && (mKindMask & SaveFlag::Campaign)) {
        // The slot shows empty in the next header block written.
        cUserHeaderData& header = mUserHeaders[mWork[4]];
        const s32 kept = header.getState();
        header.setState(save::RESULT_STORAGE);
        packHeaderBlock(SaveFlag::Campaign, mOptions);
        header.setState(kept);
    }
    finish(result);
}

// ---- load --------------------------------------------------------------------------------

bool sSaveManager::load(u32 mask, s32 slot, u32 options) {
    if (isExec()) return false;
    if ((mask & SaveFlag::Campaign) && (!managerSlotOk(slot) || !isCampaignSlotValid(slot))) return false;
    if ((options & Attr::Cache) && (mask & SaveFlag::Campaign) && slot != mCacheSlot) {
        if (!(options & Attr::Force)) return false;
        options &= ~(Attr::Cache | Attr::Force);
    }
    mResult = save::RESULT_BUSY;
    mOptions = modeOptions(options) & kManagerLoadMask;
    mOperation = OP_LOAD;
    mKindMask = mask & 7u;
    mWork[0] = -1;
    mWork[1] = -1;
    mWork[2] = mWork[3] = 0;
    mWork[4] = (mask & SaveFlag::Campaign) ? slot : -1;
    mApplyResult = save::RESULT_OK;
    mLoadedFromFile = false;
    if (mOptions & Attr::Cache) {
        for (auto& data : mData)
            if (data) data->seek(0, KzStream::FROM_BEGIN);
        mWork[0] = nextKind(-1);
        setStep(&sSaveManager::stepApply);
    } else {
        setStep(&sSaveManager::stepLoadRequest);
    }
    return true;
}

void sSaveManager::stepLoadRequest() {
    GreSaveData::Request requests[4];
    u32 count = 0;
    for (s32 k = 0; k < 3; ++k) {
        if (!(mKindMask & (1u << k))) continue;
        const s32 slot = k == save::NewCampaign ? mWork[4] : 0;
        cHeaderData* header = getHeader(k, slot);
        if (!header || !header->isUsable()) continue;
        const u32 size = header->getDataSize() ? header->getDataSize() : 1;
        mData[k] = std::make_unique<cSaveBuffer>((size + 127u) & ~127u);
        requests[count++] = {k, slot, mData[k].get()};
    }
    if (!(mKindMask & SaveFlag::System)) requests[count++] = {save::Header, 0, mHeaderBuffers[0].get()};
    if (mKindMask & SaveFlag::Campaign) mCacheSlot = -1;
    mFile.setRequests(requests, count);
    const s32 refused = mFile.request(GreSaveData::TYPE_LOAD);
    if (refused != save::RESULT_OK) {
        finish(refused);
        return;
    }
    mStep = &sSaveManager::stepLoadWait;
}

void sSaveManager::stepLoadWait() {
    if (mFile.isBusy()) return;
    const s32 result = mFile.getResult();
    if (mOperation == OP_COPY) {
        if (result != save::RESULT_OK) {
            mUserHeaders[mWork[5]].setState(result);
            finish(result);
            return;
        }
        mCacheSlot = mWork[4];
        mStep = &sSaveManager::stepCopySave;
        return;
    }
    if (result != save::RESULT_OK) {
        for (s32 k = 0; k < 3; ++k)
            if (mKindMask & (1u << k))
                if (cHeaderData* header = getHeader(k, k == save::NewCampaign ? mWork[4] : 0)) header->setState(result);
        finish(result);
        return;
    }
    mLoadedFromFile = true;
    if (mKindMask & SaveFlag::Campaign) mCacheSlot = mWork[4];
    mWork[0] = nextKind(-1);
    mWork[1] = -1;
    mStep = &sSaveManager::stepApply;
}

void sSaveManager::endBlockWalk() {
    mBlockReader.reset();
    mBlockView.reset();
    mWork[1] = -1;
    mWalkPosition = 0;
}

sSaveManager::WalkState sSaveManager::applyKind(s32 kind, const u8* data, u32 length, u32 options, s32* result) {
    std::vector<cSaveProcBase*>& procs = mProcs[kind];
    if (mWork[1] < 0) {
        mWork[1] = 0;
        mWalkPosition = 0;
    }
    while (static_cast<u32>(mWork[1]) < procs.size()) {
        cSaveProcBase* proc = procs[mWork[1]];
        if (!mBlockReader) {
            const u32 left = length - mWalkPosition;
            // Data written before this procedure existed ends early: it has no block.
            if (left == 0) break;
            if (left < 8) {
                *result = save::RESULT_BROKEN;
                break;
            }
            const u32 owner = managerLoadU32(data + mWalkPosition);
            const u32 size = managerLoadU32(data + mWalkPosition + 4);
            if (size > left - 8) {
                save::report("a block of kind %d runs past the data", kind);
                *result = save::RESULT_BROKEN;
                break;
            }
            if (owner != proc->getOwnerId()) {
                const char* before = mWork[1] > 0 ? procs[mWork[1] - 1]->getDTI()->getName()
                                                  : getHeader(kind, 0)->getDTI()->getName();
                save::report("%s(Owner=%s) load is invalid!", before, proc->getOwnerName());
                // A block of a later procedure means this one has none;
                // any other foreign block is skipped.
                bool later = false;
                for (size_t i = static_cast<size_t>(mWork[1]) + 1; i < procs.size(); ++i)
                    later = later || procs[i]->getOwnerId() == owner;
                if (!later) mWalkPosition += 8 + size;
                ++mWork[1];
                continue;
            }
            mBlockEnd = mWalkPosition + 8 + size;
            if ((options & Attr::Cache) && (proc->getAttributes() & Attr::Cache)) {
                mWalkPosition = mBlockEnd;
                ++mWork[1];
                continue;
            }
            mBlockView = std::make_unique<KzMemoryStream>(const_cast<u8*>(data) + mWalkPosition + 8, size,
                                                          KzMemoryStream::MODE_READ);
            mBlockReader = std::make_unique<KzBufferedReader>(mBlockView.get(), 256);
        }
        if (!proc->load(kind, mBlockReader.get(), options)) return WalkState::Again;
        mBlockReader.reset();
        mBlockView.reset();
        mWalkPosition = mBlockEnd;
        ++mWork[1];
    }
    endBlockWalk();
    return WalkState::Done;
}

void sSaveManager::stepApply() {
    const s32 kind = mWork[0];
    if (kind < 0) {
        const bool success = mApplyResult == save::RESULT_OK;
        if (success && (mKindMask & SaveFlag::System)) mSystemDone = true;
        for (s32 k = 0; k < 3; ++k)
            if (mKindMask & (1u << k))
                for (cSaveProcBase* proc : std::vector<cSaveProcBase*>(mProcs[k]))
                    proc->afterLoad(k, mOptions, success);
        finish(mApplyResult);
        return;
    }
    const s32 slot = kind == save::NewCampaign ? mWork[4] : 0;
    cHeaderData* header = getHeader(kind, slot);
    cSaveBuffer* data = mData[kind].get();
    if (header && header->isUsable() && data) {
        if (mWork[1] < 0 && kind == save::NewCampaign && !(mOptions & Attr::Cache) && mLoadedFromFile &&
            splitHeaderBlock()) {
            KzMemoryStream view(mHeaderBuffers[3]->getBuffer(), mHeaderBuffers[3]->getDataLength(),
                                KzMemoryStream::MODE_READ);
            KzBufferedReader reader(&view, 64);
            reader.skip(static_cast<u32>(slot) * mUserHeaders[0].getSize());
            mUserHeaders[slot].load(-1, &reader, mOptions & kManagerHeaderReadMask);
        }
        const u32 length = data->getDataLength() <= data->getCapacity() ? data->getDataLength() : 0;
        if (applyKind(kind, data->getBuffer(), length, mOptions, &mApplyResult) == WalkState::Again) return;
        header->apply();
    }
    mWork[0] = nextKind(kind);
}

// ---- header reading ---------------------------------------------------------------------

bool sSaveManager::splitHeaderBlock() {
    cSaveBuffer& block = *mHeaderBuffers[0];
    const u8* bytes = block.getBuffer();
    const u32 length = block.getDataLength() <= block.getCapacity() ? block.getDataLength() : 0;
    if (length < 4 || managerLoadU32(bytes) != getClassId()) return false;
    u32 at = 4;
    for (s32 k = 1; k <= 3; ++k) {
        if (length - at < 4) return false;
        const u32 size = managerLoadU32(bytes + at);
        at += 4;
        if (size > HEADER_PART_MAX || size > length - at) return false;
        cSaveBuffer& part = *mHeaderBuffers[k];
        if (part.growTo(size) < size) return false;
        if (size) std::memcpy(part.getBuffer(), bytes + at, size);
        part.setDataLength(size);
        at += size;
    }
    return true;
}

void sSaveManager::readHeaderPart(s32 kind, u32 options) {
    cSaveBuffer& part = *mHeaderBuffers[kind + 1];
    KzMemoryStream view(part.getBuffer(), part.getDataLength(), KzMemoryStream::MODE_READ);
    KzBufferedReader reader(&view, 64);
    if (kind == save::System) mSystemHeader.load(-1, &reader, options);
    else if (kind == save::Coop) mCoopHeader.load(-1, &reader, options);
    else
        for (cUserHeaderData& h : mUserHeaders) h.load(-1, &reader, options);
}

bool sSaveManager::loadHeaders() {
    if (isExec()) return false;
    mResult = save::RESULT_BUSY;
    mOptions = 0;
    mOperation = OP_LOAD_HEADERS;
    mKindMask = 0;
    mSystemHeader.clear();
    mCoopHeader.clear();
    for (cUserHeaderData& h : mUserHeaders) h.clear();
    mWork[5] = 0;  // the file request is not made yet
    setStep(&sSaveManager::stepHeadersWait);
    return true;
}

void sSaveManager::stepHeadersWait() {
    if (mWork[5] == 0) {
        const GreSaveData::Request request{save::Header, 0, mHeaderBuffers[0].get()};
        mFile.setRequests(&request, 1);
        const s32 refused = mFile.request(GreSaveData::TYPE_LOAD);
        if (refused != save::RESULT_OK) {
            finish(refused);
            return;
        }
        mWork[5] = 1;
        return;
    }
    if (mFile.isBusy()) return;
    s32 result = mFile.getResult();
    if (result == save::RESULT_OK && !splitHeaderBlock()) result = save::RESULT_BROKEN;
    for (s32 k = 0; k < 3; ++k) {
        const s32 state = mHeaderBuffers[k + 1]->getDataLength() == 0 ? 1 : result;
        if (k == save::System) mSystemHeader.setState(state);
        else if (k == save::Coop) mCoopHeader.setState(state);
        else
            for (cUserHeaderData& h : mUserHeaders) h.setState(state);
        if (result == save::RESULT_OK) readHeaderPart(k, mOptions & kManagerLoadMask);
    }
    finish(result);
}

void sSaveManager::readCampaignHeaders() {
    if (!splitHeaderBlock()) return;
    readHeaderPart(save::NewCampaign, mOptions & kManagerHeaderReadMask);
}

// ---- copy and clear ---------------------------------------------------------------------

bool sSaveManager::copySlot(s32 from, s32 to, u32 options) {
    if (isExec()) return false;
    if (!managerSlotOk(from) || !managerSlotOk(to) || from == to || !isCampaignSlotValid(from)) return false;
    if ((options & Attr::Cache) && from != mCacheSlot) {
        if (!(options & Attr::Force)) return false;
        options &= ~(Attr::Cache | Attr::Force);
    }
    mResult = save::RESULT_BUSY;
    mOptions = options & Attr::Cache;
    mOperation = OP_COPY;
    mKindMask = SaveFlag::Campaign;
    mWork[0] = save::NewCampaign;
    mWork[1] = -1;
    mWork[2] = mWork[3] = 0;
    mWork[4] = from;
    mWork[5] = to;
    setStep((mOptions & Attr::Cache) ? &sSaveManager::stepCopySave : &sSaveManager::stepLoadRequest);
    return true;
}

void sSaveManager::stepCopySave() {
    const s32 from = mWork[4];
    const s32 to = mWork[5];
    if (!mData[save::NewCampaign]) {
        // Nothing to copy: the target must not be recorded as holding data.
        mUserHeaders[to].setState(save::RESULT_BROKEN);
        finish(save::RESULT_BROKEN);
        return;
    }
    readCampaignHeaders();
    mUserHeaders[to].copyFrom(mUserHeaders[from]);
    packHeaderBlock(SaveFlag::Campaign, mOptions);
    const GreSaveData::Request requests[2] = {{save::Header, 0, mHeaderBuffers[0].get()},
                                              {save::NewCampaign, to, mData[save::NewCampaign].get()}};
    mFile.setRequests(requests, 2);
    const s32 refused = mFile.request(GreSaveData::TYPE_SAVE);
    if (refused != save::RESULT_OK) {
        mUserHeaders[to].setState(refused);
        finish(refused);
        return;
    }
    mStep = &sSaveManager::stepCopySaveWait;
}

void sSaveManager::stepCopySaveWait() {
    if (mFile.isBusy()) return;
    const s32 result = mFile.getResult();
    mUserHeaders[mWork[5]].setState(result);
    finish(result);
}

bool sSaveManager::clearSlot(s32 slot) {
    if (isExec() || !managerSlotOk(slot)) return false;
    mResult = save::RESULT_BUSY;
    mOperation = OP_CLEAR;
    mWork[1] = slot;
    mUserHeaders[slot].clear();
    mWork[5] = 0;
    setStep(&sSaveManager::stepClearWait);
    return true;
}

void sSaveManager::stepClearWait() {
    if (mWork[5] == 0) {
        packHeaderBlock(SaveFlag::Campaign, 0);
        const GreSaveData::Request request{save::Header, 0, mHeaderBuffers[0].get()};
        mFile.setRequests(&request, 1);
        const s32 refused = mFile.request(GreSaveData::TYPE_SAVE);
        if (refused != save::RESULT_OK) {
            finish(refused);
            return;
        }
        mWork[5] = 1;
        return;
    }
    if (mFile.isBusy()) return;
    const s32 result = mFile.getResult();
    const s32 slot = mWork[1];
    if (result == save::RESULT_OK) {
        mUserHeaders[slot].clear();
        if (slot == mCacheSlot) {
            mCacheSlot = -1;
            mData[save::NewCampaign].reset();
        }
    }
    finish(result);
}

// ---- reset and queries ------------------------------------------------------------------

void sSaveManager::reset(u32 mask, u32 options) {
    options &= kManagerResetMask;
    mask &= 7u;
    if (mMiscCampaign.getMask() & mask) mMiscCampaign.reset(-1, options);
    if (mMiscCoop.getMask() & mask) mMiscCoop.reset(-1, options);
    for (s32 k = 0; k < 3; ++k)
        for (cSaveProcBase* proc : std::vector<cSaveProcBase*>(mProcs[k]))
            if (proc->getMask() & mask) proc->reset(k, options);
    for (s32 k = 0; k < 3; ++k)
        if (mask & (1u << k))
            for (cSaveProcBase* proc : std::vector<cSaveProcBase*>(mProcs[k])) proc->afterReset(k, options);
}

cHeaderData* sSaveManager::getHeader(s32 kind, s32 slot) {
    if (kind == save::System) return slot == 0 ? &mSystemHeader : nullptr;
    if (kind == save::Coop) return slot == 0 ? &mCoopHeader : nullptr;
    if (kind == save::NewCampaign) return managerSlotOk(slot) ? &mUserHeaders[slot] : nullptr;
    return nullptr;
}

cUserHeaderData* sSaveManager::getCampaignHeader(s32 slot) {
    return managerSlotOk(slot) ? &mUserHeaders[slot] : nullptr;
}

bool sSaveManager::isCampaignSlotValid(s32 slot) {
    const cHeaderData* header = getCampaignHeader(slot);
    return header && header->isUsable();
}

void sSaveManager::clearHeaders(s32 kind, s32 slot) {
    if (kind < 0 || kind > 2) return;
    if (slot >= 0) {
        if (kind == save::NewCampaign && managerSlotOk(slot)) mUserHeaders[slot].clear();
        return;
    }
    if (kind == save::NewCampaign)
        for (cUserHeaderData& h : mUserHeaders) h.clear();
    mHeaderBuffers[kind + 1]->setDataLength(0);
}

cMiscData* sSaveManager::getMiscData() {
    auto* holder = game_systems::sGameSystems::peekInstance();
    return getMiscData(holder && holder->getData().isCoop() ? 1 : 0);
}

void sSaveManager::onGameModeChanged(s32 mode) {
    if (mode == mLastGameMode) return;
    for (auto& list : mProcs)
        for (cSaveProcBase* proc : std::vector<cSaveProcBase*>(list)) proc->gameModeChanged(mode);
    mLastGameMode = mode;
}

bool sSaveManager::registerFlow(uSaveFlowHD* flow) {
    std::lock_guard<std::mutex> guard(mFlowLock);
    for (uSaveFlowHD*& entry : mFlows) {
        if (!entry) {
            entry = flow;
            return true;
        }
    }
    return false;
}

void sSaveManager::unregisterFlow(uSaveFlowHD* flow) {
    std::lock_guard<std::mutex> guard(mFlowLock);
    for (uSaveFlowHD*& entry : mFlows)
        if (entry == flow) entry = nullptr;
}

bool sSaveManager::isAnyFlowBusy() {
    std::lock_guard<std::mutex> guard(mFlowLock);
    for (uSaveFlowHD* entry : mFlows)
        if (entry && !entry->isIdle()) return true;
    return false;
}
