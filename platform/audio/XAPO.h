#pragma once
// Audio effects of the mixer graph stand-in: the effect interface the voices
// run (IXAPO), its parameter interface, and the two base classes an effect
// derives from: CXAPOBase (registration, format checks at LockForProcess)
// and CXAPOParametersBase (parameters handed over through a set of blocks,
// so the caller never writes the block the processing reads).
#include <atomic>
#include <mutex>

#include "platform/audio/XAudio2.h"

constexpr UINT32 XAPO_FLAG_CHANNELS_MUST_MATCH = 0x01;
constexpr UINT32 XAPO_FLAG_FRAMERATE_MUST_MATCH = 0x02;
constexpr UINT32 XAPO_FLAG_BITSPERSAMPLE_MUST_MATCH = 0x04;
constexpr UINT32 XAPO_FLAG_BUFFERCOUNT_MUST_MATCH = 0x08;
constexpr UINT32 XAPO_FLAG_INPLACE_SUPPORTED = 0x10;
constexpr UINT32 XAPO_FLAG_INPLACE_REQUIRED = 0x20;
constexpr HRESULT XAPO_E_FORMAT_UNSUPPORTED = static_cast<HRESULT>(0x88970001u);

inline constexpr IID IID_IXAPO = {0xA90BC001, 0xE897, 0xE897, {0x55, 0xE4, 0x9E, 0x47, 0x00, 0x00, 0x00, 0x00}};
inline constexpr IID IID_IXAPOParameters = {0xA90BC001, 0xE897, 0xE897, {0x55, 0xE4, 0x9E, 0x47, 0x00, 0x00, 0x00, 0x01}};

enum XAPO_BUFFER_FLAGS : UINT32 { XAPO_BUFFER_SILENT = 0, XAPO_BUFFER_VALID = 1 };

struct XAPO_REGISTRATION_PROPERTIES {
    CLSID clsid;
    wchar_t FriendlyName[256];
    wchar_t CopyrightInfo[256];
    UINT32 MajorVersion;
    UINT32 MinorVersion;
    UINT32 Flags;
    UINT32 MinInputBufferCount;
    UINT32 MaxInputBufferCount;
    UINT32 MinOutputBufferCount;
    UINT32 MaxOutputBufferCount;
};

struct XAPO_LOCKFORPROCESS_BUFFER_PARAMETERS {
    const WAVEFORMATEX* pFormat;
    UINT32 MaxFrameCount;
};

struct XAPO_PROCESS_BUFFER_PARAMETERS {
    void* pBuffer;
    XAPO_BUFFER_FLAGS BufferFlags;
    UINT32 ValidFrameCount;
};

class IXAPO : public IUnknown {
public:
    virtual HRESULT GetRegistrationProperties(XAPO_REGISTRATION_PROPERTIES** properties) = 0;
    virtual HRESULT IsInputFormatSupported(const WAVEFORMATEX* output, const WAVEFORMATEX* requested,
                                           WAVEFORMATEX** supported) = 0;
    virtual HRESULT IsOutputFormatSupported(const WAVEFORMATEX* input, const WAVEFORMATEX* requested,
                                            WAVEFORMATEX** supported) = 0;
    virtual HRESULT Initialize(const void* data, UINT32 size) = 0;
    virtual void Reset() = 0;
    virtual HRESULT LockForProcess(UINT32 inputCount, const XAPO_LOCKFORPROCESS_BUFFER_PARAMETERS* inputs,
                                   UINT32 outputCount, const XAPO_LOCKFORPROCESS_BUFFER_PARAMETERS* outputs) = 0;
    virtual void UnlockForProcess() = 0;
    virtual void Process(UINT32 inputCount, const XAPO_PROCESS_BUFFER_PARAMETERS* inputs, UINT32 outputCount,
                         XAPO_PROCESS_BUFFER_PARAMETERS* outputs, BOOL isEnabled) = 0;
    virtual UINT32 CalcInputFrames(UINT32 outputFrames) = 0;
    virtual UINT32 CalcOutputFrames(UINT32 inputFrames) = 0;
};

class IXAPOParameters : public IUnknown {
public:
    virtual void SetParameters(const void* parameters, UINT32 size) = 0;
    virtual void GetParameters(void* parameters, UINT32 size) = 0;
};

class CXAPOBase : public IXAPO {
public:
    explicit CXAPOBase(const XAPO_REGISTRATION_PROPERTIES* properties);
    ~CXAPOBase() override = default;

    HRESULT QueryInterface(REFIID iid, void** object) override;
    ULONG AddRef() override { return mRefCount.fetch_add(1) + 1; }
    ULONG Release() override;

    HRESULT GetRegistrationProperties(XAPO_REGISTRATION_PROPERTIES** properties) override;
    HRESULT IsInputFormatSupported(const WAVEFORMATEX* output, const WAVEFORMATEX* requested,
                                   WAVEFORMATEX** supported) override;
    HRESULT IsOutputFormatSupported(const WAVEFORMATEX* input, const WAVEFORMATEX* requested,
                                    WAVEFORMATEX** supported) override;
    HRESULT Initialize(const void*, UINT32) override { return S_OK; }
    void Reset() override {}
    // Checks the buffer counts and, by the registration flags, that input and
    // output agree on channels, rate and bits; float 32-bit at 48,000 Hz only.
    HRESULT LockForProcess(UINT32 inputCount, const XAPO_LOCKFORPROCESS_BUFFER_PARAMETERS* inputs,
                           UINT32 outputCount, const XAPO_LOCKFORPROCESS_BUFFER_PARAMETERS* outputs) override;
    void UnlockForProcess() override { mLocked = false; }
    UINT32 CalcInputFrames(UINT32 frames) override { return frames; }
    UINT32 CalcOutputFrames(UINT32 frames) override { return frames; }

    bool IsLocked() const { return mLocked; }
    const XAPO_REGISTRATION_PROPERTIES& getRegistration() const { return mRegistration; }

protected:
    // Neighbours of Process that derived classes call around their work.
    virtual void* BeginProcess() { return nullptr; }
    virtual void EndProcess() {}

private:
    XAPO_REGISTRATION_PROPERTIES mRegistration;
    std::atomic<ULONG> mRefCount{1};
    bool mLocked = false;
};

// Parameters in three blocks of `blockSize` bytes, each starting at a
// multiple of 16 bytes from `blocks` (16-byte aligned): a
// SetParameters copies into a block nobody reads and publishes it; the
// processing takes the newest published block at BeginProcess and holds it
// until EndProcess.
class CXAPOParametersBase : public CXAPOBase, public IXAPOParameters {
public:
    CXAPOParametersBase(const XAPO_REGISTRATION_PROPERTIES* properties, BYTE* blocks, UINT32 blockSize,
                        bool producer);
    ~CXAPOParametersBase() override = default;

    HRESULT QueryInterface(REFIID iid, void** object) override;
    ULONG AddRef() override { return CXAPOBase::AddRef(); }
    ULONG Release() override { return CXAPOBase::Release(); }

    void SetParameters(const void* parameters, UINT32 size) override;
    void GetParameters(void* parameters, UINT32 size) override;
    // Called with the new block before it is published; may adjust it.
    virtual void OnSetParameters(const void*, UINT32) {}
    // True when a block was published since the processing last took one.
    bool ParametersChanged() const { return mChanged; }

protected:
    void* BeginProcess() override;
    void EndProcess() override;

private:
    static constexpr UINT32 kBlocks = 3;
    BYTE* mpBlocks;
    UINT32 mBlockSize;
    UINT32 mStride;
    std::mutex mWriteLock;  // one SetParameters at a time
    std::mutex mIndexLock;  // the three indices below
    UINT32 mPublished = 0;  // newest block written by SetParameters
    UINT32 mReading = 0;    // block the processing holds
    bool mFresh = false;    // published since the processing last took one
    bool mChanged = false;
};
