#include "platform/audio/XAPO.h"

#include <cstring>

CXAPOBase::CXAPOBase(const XAPO_REGISTRATION_PROPERTIES* properties) {
    std::memset(&mRegistration, 0, sizeof(mRegistration));
    if (properties) mRegistration = *properties;
}

HRESULT CXAPOBase::QueryInterface(REFIID iid, void** object) {
    if (!object) return E_POINTER;
    if (iid == IID_IXAPO || iid == IID_IUnknown) {
        AddRef();
        *object = static_cast<IXAPO*>(this);
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

ULONG CXAPOBase::Release() {
    const ULONG left = mRefCount.fetch_sub(1) - 1;
    if (left == 0) delete this;
    return left;
}

HRESULT CXAPOBase::GetRegistrationProperties(XAPO_REGISTRATION_PROPERTIES** properties) {
    if (!properties) return E_POINTER;
    *properties = new XAPO_REGISTRATION_PROPERTIES(mRegistration);
    return S_OK;
}

namespace {

bool xapoFormatUsable(const WAVEFORMATEX* f) {
    return f && f->wFormatTag == WAVE_FORMAT_IEEE_FLOAT && f->wBitsPerSample == 32 && f->nChannels >= 1 &&
           f->nChannels <= 6 && f->nSamplesPerSec == XAUDIO2_RATE;
}

}  // namespace

HRESULT CXAPOBase::IsInputFormatSupported(const WAVEFORMATEX*, const WAVEFORMATEX* requested,
                                          WAVEFORMATEX** supported) {
    if (supported) *supported = nullptr;
    return xapoFormatUsable(requested) ? S_OK : XAPO_E_FORMAT_UNSUPPORTED;
}

HRESULT CXAPOBase::IsOutputFormatSupported(const WAVEFORMATEX*, const WAVEFORMATEX* requested,
                                           WAVEFORMATEX** supported) {
    if (supported) *supported = nullptr;
    return xapoFormatUsable(requested) ? S_OK : XAPO_E_FORMAT_UNSUPPORTED;
}

HRESULT CXAPOBase::LockForProcess(UINT32 inputCount, const XAPO_LOCKFORPROCESS_BUFFER_PARAMETERS* inputs,
                                  UINT32 outputCount, const XAPO_LOCKFORPROCESS_BUFFER_PARAMETERS* outputs) {
    const XAPO_REGISTRATION_PROPERTIES& r = mRegistration;
    if (mLocked) return XAUDIO2_E_INVALID_CALL;
    if (inputCount < r.MinInputBufferCount || inputCount > r.MaxInputBufferCount ||
        outputCount < r.MinOutputBufferCount || outputCount > r.MaxOutputBufferCount)
        return E_INVALIDARG;
    if ((r.Flags & XAPO_FLAG_BUFFERCOUNT_MUST_MATCH) && inputCount != outputCount) return E_INVALIDARG;
    for (UINT32 i = 0; i < inputCount; ++i)
        if (!inputs || !xapoFormatUsable(inputs[i].pFormat)) return XAPO_E_FORMAT_UNSUPPORTED;
    for (UINT32 i = 0; i < outputCount; ++i)
        if (!outputs || !xapoFormatUsable(outputs[i].pFormat)) return XAPO_E_FORMAT_UNSUPPORTED;
    if (inputCount && outputCount) {
        const WAVEFORMATEX& in = *inputs[0].pFormat;
        const WAVEFORMATEX& out = *outputs[0].pFormat;
        if ((r.Flags & XAPO_FLAG_CHANNELS_MUST_MATCH) && in.nChannels != out.nChannels) return XAPO_E_FORMAT_UNSUPPORTED;
        if ((r.Flags & XAPO_FLAG_FRAMERATE_MUST_MATCH) && in.nSamplesPerSec != out.nSamplesPerSec)
            return XAPO_E_FORMAT_UNSUPPORTED;
        if ((r.Flags & XAPO_FLAG_BITSPERSAMPLE_MUST_MATCH) && in.wBitsPerSample != out.wBitsPerSample)
            return XAPO_E_FORMAT_UNSUPPORTED;
    }
    mLocked = true;
    return S_OK;
}

// ---- Parameters ----

CXAPOParametersBase::CXAPOParametersBase(const XAPO_REGISTRATION_PROPERTIES* properties, BYTE* blocks,
                                         UINT32 blockSize, bool)
    : CXAPOBase(properties), mpBlocks(blocks), mBlockSize(blockSize), mStride((blockSize + 15) / 16 * 16) {}

HRESULT CXAPOParametersBase::QueryInterface(REFIID iid, void** object) {
    if (!object) return E_POINTER;
    if (iid == IID_IXAPOParameters) {
        AddRef();
        *object = static_cast<IXAPOParameters*>(this);
        return S_OK;
    }
    return CXAPOBase::QueryInterface(iid, object);
}

void CXAPOParametersBase::SetParameters(const void* parameters, UINT32 size) {
    if (!parameters || !mpBlocks || size != mBlockSize) return;
    std::lock_guard<std::mutex> writer(mWriteLock);
    UINT32 target = 0;
    {
        std::lock_guard<std::mutex> guard(mIndexLock);
        while (target == mPublished || target == mReading) ++target;
    }
    BYTE* block = mpBlocks + target * mStride;
    std::memcpy(block, parameters, size);
    OnSetParameters(block, size);
    std::lock_guard<std::mutex> guard(mIndexLock);
    mPublished = target;
    mFresh = true;
}

void CXAPOParametersBase::GetParameters(void* parameters, UINT32 size) {
    if (!parameters || !mpBlocks || size != mBlockSize) return;
    std::lock_guard<std::mutex> writer(mWriteLock);
    UINT32 newest;
    {
        std::lock_guard<std::mutex> guard(mIndexLock);
        newest = mPublished;
    }
    std::memcpy(parameters, mpBlocks + newest * mStride, size);
}

void* CXAPOParametersBase::BeginProcess() {
    if (!mpBlocks) return nullptr;
    std::lock_guard<std::mutex> guard(mIndexLock);
    mReading = mPublished;
    mChanged = mFresh;
    mFresh = false;
    return mpBlocks + mReading * mStride;
}

void CXAPOParametersBase::EndProcess() {}
