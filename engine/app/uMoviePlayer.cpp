// The movie player: its thread, the reader's stream adapter and the ring of
// decoded frames.
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "engine/app/uMovie.h"
#include "engine/sound/sSound.h"
#include "platform/win32/Clock.h"
#include "platform/win32/System.h"

namespace {

constexpr s64 kUnitsPerMs = 10000;

// One pass of the player's loops. The pause is a processor yield measured on
// the real clock: it is not game time, so a test clock stands still while the
// thread runs.
void pauseOneMs() { std::this_thread::sleep_for(std::chrono::milliseconds(1)); }

}  // namespace

// ---- StreamAdapter ----

void* uMovie::StreamAdapter::operator new(size_t size) noexcept { return kzDtiAllocate(uMovie::DTI, size); }
void uMovie::StreamAdapter::operator delete(void* block) noexcept { kzDtiFree(uMovie::DTI, block); }

uMovie::StreamAdapter::StreamAdapter() = default;

uMovie::StreamAdapter::StreamAdapter(const u8* data, u32 size) : mpData(data), mSize(data ? size : 0) {}

uMovie::StreamAdapter::~StreamAdapter() {
    mStream.setFile(nullptr);
    mFile.close();
}

HRESULT uMovie::StreamAdapter::QueryInterface(REFIID iid, void** object) {
    if (!object) return E_POINTER;
    if (IsEqualGUID(iid, IID_IUnknown) || IsEqualGUID(iid, IID_ISequentialStream) || IsEqualGUID(iid, IID_IStream)) {
        AddRef();
        *object = static_cast<IStream*>(this);
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

ULONG uMovie::StreamAdapter::AddRef() { return mRefCount.fetch_add(1) + 1; }

ULONG uMovie::StreamAdapter::Release() {
    const ULONG left = mRefCount.fetch_sub(1) - 1;
    if (left == 0) delete this;
    return left;
}

HRESULT uMovie::StreamAdapter::Read(void* buffer, ULONG size, ULONG* read) {
    if (read) *read = 0;
    if (!buffer && size) return E_POINTER;
    if (fileReadable()) {
        const u32 got = mStream.read(buffer, size);
        if (read) *read = got;
        return got == 0 ? S_FALSE : S_OK;
    }
    if (!mpData || mPosition >= mSize) return S_FALSE;
    const u32 n = size > mSize - mPosition ? mSize - mPosition : size;
    std::memcpy(buffer, mpData + mPosition, n);
    mPosition += n;
    if (read) *read = n;
    return S_OK;
}

HRESULT uMovie::StreamAdapter::Write(const void*, ULONG, ULONG*) { return E_NOTIMPL; }

HRESULT uMovie::StreamAdapter::Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* newPosition) {
    u64 position = 0;
    if (mpData) {
        s64 target = move.QuadPart;
        if (origin == STREAM_SEEK_CUR) target += mPosition;
        if (origin == STREAM_SEEK_END) target += mSize;
        // Before the start or at or past the end: the end.
        mPosition = (target < 0 || target >= static_cast<s64>(mSize)) ? mSize : static_cast<u32>(target);
        position = mPosition;
    } else {
        if (!fileReadable()) return E_FAIL;
        // Files hold at most 4 GiB; an offset the file stream cannot take fails.
        if (move.QuadPart < INT32_MIN || move.QuadPart > INT32_MAX) return E_FAIL;
        const u32 streamOrigin = origin == STREAM_SEEK_CUR ? 1 : origin == STREAM_SEEK_END ? 2 : 0;
        mStream.seek(static_cast<s32>(move.QuadPart), streamOrigin);
        position = mStream.tell();
    }
    if (newPosition) newPosition->QuadPart = position;
    return S_OK;
}

HRESULT uMovie::StreamAdapter::SetSize(ULARGE_INTEGER) { return E_NOTIMPL; }
HRESULT uMovie::StreamAdapter::CopyTo(IStream*, ULARGE_INTEGER, ULARGE_INTEGER*, ULARGE_INTEGER*) { return E_NOTIMPL; }
HRESULT uMovie::StreamAdapter::Commit(DWORD) { return E_NOTIMPL; }
HRESULT uMovie::StreamAdapter::Revert() { return E_NOTIMPL; }
HRESULT uMovie::StreamAdapter::LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) { return E_NOTIMPL; }
HRESULT uMovie::StreamAdapter::UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) { return E_NOTIMPL; }
HRESULT uMovie::StreamAdapter::Clone(IStream**) { return E_NOTIMPL; }

HRESULT uMovie::StreamAdapter::Stat(STATSTG* stat, DWORD flag) {
    if (!stat || flag != STATFLAG_NONAME) return E_INVALIDARG;
    const bool file = fileReadable();
    if (!file && !mpData) return E_UNEXPECTED;
    *stat = STATSTG{};
    stat->type = STGTY_STREAM;
    stat->cbSize.QuadPart = file ? mStream.getSize() : mSize;
    return S_OK;
}

bool uMovie::StreamAdapter::openFile(const char* path) {
    if (fileReadable()) {
        mStream.setFile(nullptr);
        mFile.close();
    }
    mpData = nullptr;
    mSize = 0;
    mPosition = 0;
    if (!path || !path[0]) return false;
    if (!mFile.open(path, KzFile::MODE_READ)) return false;
    mStream.setFile(&mFile);
    mSize = mFile.getSize();
    return true;
}

// ---- PlayerThread ----

uMovie::PlayerThread::PlayerThread() : KzThread(16384, 0, "uMovie::PlayerThread") {
    setPriority(THREAD_PRIORITY_ABOVE_NORMAL);
}

uMovie::PlayerThread::~PlayerThread() { join(); }

void uMovie::PlayerThread::run(u32) {
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    Player* player = mpPlayer;
    while (!isQuit()) {
        switch (player->getState()) {
            case Player::STATE_OPEN: player->open(); break;
            case Player::STATE_FILLING:
            case Player::STATE_PLAYING:
            case Player::STATE_PAUSING: player->decodeStep(); break;
            case Player::STATE_SHUTDOWN: player->releaseAll(); break;
            default: break;
        }
        player->notify();
        pauseOneMs();
    }
    CoUninitialize();
}

// ---- Player ----

void* uMovie::Player::operator new(size_t size) noexcept { return kzDtiAllocate(uMovie::DTI, size); }
void uMovie::Player::operator delete(void* block) noexcept { kzDtiFree(uMovie::DTI, block); }

uMovie::Player::Player() {
    InitializeCriticalSection(&mLock);
    mpThread = new PlayerThread;
}

uMovie::Player::~Player() {
    shutdown();
    // The thread answers the shutdown by releasing everything (state 9).
    for (;;) {
        EnterCriticalSection(&mLock);
        const bool released = mState == STATE_RELEASED || !mpThread || mpThread->getState() != KzThread::STATE_RUNNING;
        LeaveCriticalSection(&mLock);
        if (released) break;
        pauseOneMs();
    }
    if (mpThread) mpThread->join();
    releaseAll();
    delete mpThread;
    DeleteCriticalSection(&mLock);
}

u32 uMovie::Player::getState() {
    EnterCriticalSection(&mLock);
    const u32 state = mState;
    LeaveCriticalSection(&mLock);
    return state;
}

bool uMovie::Player::isEnded() {
    EnterCriticalSection(&mLock);
    const bool ended = mEnd;
    LeaveCriticalSection(&mLock);
    return ended;
}

bool uMovie::Player::isAudioStarted() {
    EnterCriticalSection(&mLock);
    const bool started = mAudioStarted;
    LeaveCriticalSection(&mLock);
    return started;
}

u32 uMovie::Player::getClockStart() {
    EnterCriticalSection(&mLock);
    const u32 start = mClockStart;
    LeaveCriticalSection(&mLock);
    return start;
}

u32 uMovie::Player::getLastSampleEnd() {
    EnterCriticalSection(&mLock);
    const u32 end = mLastSampleEnd;
    LeaveCriticalSection(&mLock);
    return end;
}

u32 uMovie::Player::getBufferedCount() {
    EnterCriticalSection(&mLock);
    const u32 n = mWriteCount - mReadCount;
    LeaveCriticalSection(&mLock);
    return n;
}

void uMovie::Player::setState(u32 state) { mState = state; }

void uMovie::Player::notify() {
    std::lock_guard<std::mutex> guard(mSignalLock);
    ++mSteps;
    mSignal.notify_all();
}

bool uMovie::Player::idleLocked() const {
    switch (mState) {
        case STATE_OPEN:
        case STATE_FILLING:
        case STATE_PAUSING:
        case STATE_SHUTDOWN:
            return false;  // the thread still moves these on
        case STATE_PLAYING:
            return mEnd || mWriteCount - mReadCount >= RING_SIZE ||
                   (mAudio && mAudioStream != NONE && !const_cast<Player*>(this)->soundAccepts());
        default:
            return true;
    }
}

bool uMovie::Player::waitIdle(u32 ms) {
    std::unique_lock<std::mutex> guard(mSignalLock);
    return mSignal.wait_for(guard, std::chrono::milliseconds(ms), [this] {
        EnterCriticalSection(&mLock);
        const bool idle = idleLocked() || !mpThread || mpThread->getState() == KzThread::STATE_FINISHED;
        LeaveCriticalSection(&mLock);
        return idle;
    });
}

void uMovie::Player::stopSound() {
    if (sSound* sound = sSound::getInstance()) sound->stopPcm(this);
}

void uMovie::Player::claimSound() {
    if (sSound* sound = sSound::getInstance()) {
        // A PCM voice held by someone else (the voice chat) leaves the movie
        // silent: every later call of ours then changes nothing.
        sound->openPcm(this, mAudioBitsPerSample);
        sound->setPcmChannels(this, mAudioChannels);
        sound->setPcmVolume(this, static_cast<f32>(mVolume) / 127.0f, false);
    }
}

bool uMovie::Player::soundAccepts() {
    sSound* sound = sSound::getInstance();
    return !sound || sound->isPcmQueueBelow(this, 8);
}

void uMovie::Player::reset() {
    mReadCount = 0;
    mWriteCount = 0;
    mTimeBase = 0;
    mLastSampleEnd = 0;
    mRange = true;
    if (mAudioStream != NONE) claimSound();
    mEnd = false;
    setState(STATE_FILLING);
}

bool uMovie::Player::getFrame(Frame* frame) {
    const u32 now = timeGetTime();
    EnterCriticalSection(&mLock);
    if (mState == STATE_READY) {
        setState(STATE_PLAYING);
        mClockStart = now - static_cast<u32>(mSeekTime * 1000.0f);
    } else if (mState == STATE_PAUSED) {
        setState(STATE_PLAYING);
        mClockStart += now - mPauseTime;
    } else if (mState != STATE_PLAYING) {
        LeaveCriticalSection(&mLock);
        return false;
    }
    if (mAudioStream != NONE && !mAudioStarted && mFirstAudioTime < now - mClockStart) {
        if (sSound* sound = sSound::getInstance()) sound->startPcm(this);
        mAudioStarted = true;
    }
    if (mWriteCount == mReadCount) {
        LeaveCriticalSection(&mLock);
        return false;
    }
    const Slot& slot = mRing[mReadCount % RING_SIZE];
    const u32 quarter = planeSize() / 4;
    if (slot.valid) {
        std::memcpy(frame->y, slot.y, planeSize());
        std::memcpy(frame->u, slot.u, quarter);
        std::memcpy(frame->v, slot.v, quarter);
        frame->delay = static_cast<s32>(slot.time + mClockStart - now);
    } else {
        std::memset(frame->y, 0, planeSize());
        std::memset(frame->u, 0, quarter);
        std::memset(frame->v, 0, quarter);
        frame->delay = -1;
    }
    ++mReadCount;
    LeaveCriticalSection(&mLock);
    return true;
}

void uMovie::Player::pause() {
    EnterCriticalSection(&mLock);
    if (mState == STATE_PLAYING) {
        if (mAudioStream != NONE) {
            stopSound();
            mAudioStarted = false;
            mFirstAudioTime = NONE;
            claimSound();
        }
        setState(STATE_PAUSING);
        mPauseTime = timeGetTime();
    }
    LeaveCriticalSection(&mLock);
}

void uMovie::Player::stop() {
    EnterCriticalSection(&mLock);
    if (mState == STATE_PLAYING || mState == STATE_PAUSED) {
        if (mAudioStream != NONE) stopSound();
        mAudioStarted = false;
        mFirstAudioTime = NONE;
        mSeekTime = 0.0f;
        reset();
    }
    LeaveCriticalSection(&mLock);
}

void uMovie::Player::seek(f32 seconds) {
    EnterCriticalSection(&mLock);
    if (mState == STATE_READY || mState == STATE_PLAYING || mState == STATE_PAUSED || mState == STATE_SHUTDOWN) {
        if (mAudioStream != NONE) stopSound();
        mAudioStarted = false;
        mFirstAudioTime = NONE;
        mSeekTime = seconds < 0.0f ? 0.0f : seconds;
        reset();
    }
    LeaveCriticalSection(&mLock);
}

void uMovie::Player::shutdown() {
    EnterCriticalSection(&mLock);
    while (mState == STATE_OPEN) {
        LeaveCriticalSection(&mLock);
        pauseOneMs();
        EnterCriticalSection(&mLock);
    }
    if (mState >= STATE_PLAYING && mState <= STATE_PAUSED && mAudioStream != NONE) stopSound();
    if (mState != STATE_SHUTDOWN && mState != STATE_RELEASED) setState(STATE_SHUTDOWN);
    LeaveCriticalSection(&mLock);
}

void uMovie::Player::setVolume(u32 volume) {
    EnterCriticalSection(&mLock);
    mVolume = volume;
    if (sSound* sound = sSound::getInstance()) sound->setPcmVolume(this, static_cast<f32>(volume) / 127.0f, false);
    LeaveCriticalSection(&mLock);
}

void uMovie::Player::setCategory(u32 category) {
    EnterCriticalSection(&mLock);
    mCategory = category;
    LeaveCriticalSection(&mLock);
}

void uMovie::Player::dropStaleFrames() {
    EnterCriticalSection(&mLock);
    if (mState == STATE_READY) {
        bool havePrevious = false;
        u32 previous = 0;
        for (u32 i = mReadCount; i != mWriteCount; ++i) {
            Slot& slot = mRing[i % RING_SIZE];
            if (!slot.valid) continue;
            if (havePrevious && slot.time < previous) {
                for (u32 j = mReadCount; j != i; ++j) mRing[j % RING_SIZE].valid = false;
            }
            previous = slot.time;
            havePrevious = true;
        }
    }
    LeaveCriticalSection(&mLock);
}

void uMovie::Player::open() {
    rMovie* movie = mpMovie;
    if (movie && movie->getData()) {
        mpAdapter = new StreamAdapter(movie->getData(), movie->getDataSize());
    } else {
        mpAdapter = new StreamAdapter;
        if (!mpAdapter || !movie || !mpAdapter->openFile(movie->getFilePath())) {
            releaseAll();
            return;
        }
    }
    if (!mpAdapter || !setupReader()) {
        releaseAll();
        return;
    }
    const u32 quarter = planeSize() / 4;
    for (Slot& slot : mRing) {
        slot.y = static_cast<u8*>(kzDtiAllocate(uMovie::DTI, planeSize()));
        slot.u = static_cast<u8*>(kzDtiAllocate(uMovie::DTI, quarter));
        slot.v = static_cast<u8*>(kzDtiAllocate(uMovie::DTI, quarter));
        slot.valid = false;
        if (!slot.y || !slot.u || !slot.v) {
            releaseAll();
            return;
        }
    }
    EnterCriticalSection(&mLock);
    mSeekTime = 0.0f;
    reset();
    mAudioStarted = false;
    mFirstAudioTime = NONE;
    if (mState == STATE_OPEN) setState(STATE_FILLING);
    LeaveCriticalSection(&mLock);
}

bool uMovie::Player::setupReader() {
    if (FAILED(WMCreateSyncReader(nullptr, WMT_RIGHT_PLAYBACK, &mpReader)) || !mpReader) return false;
    if (FAILED(mpReader->OpenStream(mpAdapter))) return false;
    if (!chooseOutputs()) return false;
    if (FAILED(mpReader->SetReadStreamSamples(static_cast<WORD>(mVideoStream), FALSE))) return false;
    if (mAudioStream != NONE && FAILED(mpReader->SetReadStreamSamples(static_cast<WORD>(mAudioStream), FALSE))) {
        return false;
    }
    return true;
}

bool uMovie::Player::chooseOutputs() {
    mVideoStream = mAudioStream = NONE;
    mVideoOutput = mAudioOutput = NONE;
    DWORD count = 0;
    if (FAILED(mpReader->GetOutputCount(&count))) return false;
    for (DWORD i = 0; i < count; ++i) {
        IWMOutputMediaProps* props = nullptr;
        if (FAILED(mpReader->GetOutputProps(i, &props)) || !props) continue;
        DWORD size = 0;
        std::vector<u64> storage;
        if (SUCCEEDED(props->GetMediaType(nullptr, &size)) && size >= sizeof(WM_MEDIA_TYPE)) {
            storage.resize((size + 7) / 8);
            if (FAILED(props->GetMediaType(reinterpret_cast<WM_MEDIA_TYPE*>(storage.data()), &size))) storage.clear();
        }
        props->Release();
        if (!storage.empty()) configureOutput(i, reinterpret_cast<const WM_MEDIA_TYPE*>(storage.data()));
    }
    if (mVideoStream == NONE) return false;
    const BOOL on = TRUE;
    if (FAILED(mpReader->SetOutputSetting(mVideoOutput, g_wszVideoSampleDurations, WMT_TYPE_BOOL,
                                          reinterpret_cast<const BYTE*>(&on), sizeof(on)))) {
        return false;
    }
    mClipDuration = 0.0f;
    IWMHeaderInfo* header = nullptr;
    if (SUCCEEDED(mpReader->QueryInterface(IID_IWMHeaderInfo, reinterpret_cast<void**>(&header))) && header) {
        WORD stream = 0;
        WMT_ATTR_DATATYPE type;
        QWORD duration = 0;
        WORD length = sizeof(duration);
        if (SUCCEEDED(header->GetAttributeByName(&stream, g_wszWMDuration, &type, reinterpret_cast<BYTE*>(&duration),
                                                 &length)) &&
            type == WMT_TYPE_QWORD && length == sizeof(duration)) {
            mClipDuration = static_cast<f32>(static_cast<f64>(duration) / 10000000.0);
        }
        header->Release();
    }
    return true;
}

bool uMovie::Player::configureOutput(DWORD output, const WM_MEDIA_TYPE* type) {
    WORD wantedChannels = 0;
    const bool video = IsEqualGUID(type->majortype, WMMEDIATYPE_Video);
    const bool audio = IsEqualGUID(type->majortype, WMMEDIATYPE_Audio) &&
                       IsEqualGUID(type->formattype, WMFORMAT_WaveFormatEx);
    if (!video && !audio) return false;
    if (audio) {
        const BOOL on = TRUE;
        const DWORD speakers = 6;
        if (FAILED(mpReader->SetOutputSetting(output, g_wszEnableDiscreteOutput, WMT_TYPE_BOOL,
                                              reinterpret_cast<const BYTE*>(&on), sizeof(on))) ||
            FAILED(mpReader->SetOutputSetting(output, g_wszSpeakerConfig, WMT_TYPE_DWORD,
                                              reinterpret_cast<const BYTE*>(&speakers), sizeof(speakers)))) {
            return false;
        }
        IWMOutputMediaProps* first = nullptr;
        if (FAILED(mpReader->GetOutputFormat(output, 0, &first)) || !first) return false;
        bool ok = SUCCEEDED(mpReader->SetOutputProps(output, first));
        if (ok) {
            DWORD size = 0;
            std::vector<u64> storage;
            ok = SUCCEEDED(first->GetMediaType(nullptr, &size)) && size >= sizeof(WM_MEDIA_TYPE);
            if (ok) {
                storage.resize((size + 7) / 8);
                auto* t = reinterpret_cast<WM_MEDIA_TYPE*>(storage.data());
                ok = SUCCEEDED(first->GetMediaType(t, &size)) && t->pbFormat && t->cbFormat >= sizeof(WAVEFORMATEX);
                if (ok) wantedChannels = reinterpret_cast<const WAVEFORMATEX*>(t->pbFormat)->nChannels;
            }
        }
        first->Release();
        if (!ok) return false;
    }
    DWORD formats = 0;
    if (FAILED(mpReader->GetOutputFormatCount(output, &formats))) return false;
    for (DWORD f = 0; f < formats; ++f) {
        IWMOutputMediaProps* props = nullptr;
        if (FAILED(mpReader->GetOutputFormat(output, f, &props)) || !props) continue;
        const bool taken = acceptFormat(output, props, video, wantedChannels);
        props->Release();
        if (taken) return true;
    }
    return false;
}

bool uMovie::Player::acceptFormat(DWORD output, IWMOutputMediaProps* props, bool video, WORD wantedChannels) {
    DWORD size = 0;
    if (FAILED(props->GetMediaType(nullptr, &size)) || size < sizeof(WM_MEDIA_TYPE)) return false;
    std::vector<u64> storage((size + 7) / 8);
    auto* type = reinterpret_cast<WM_MEDIA_TYPE*>(storage.data());
    if (FAILED(props->GetMediaType(type, &size))) return false;
    if (type->bTemporalCompression) return false;
    WORD stream = 0;
    if (video) {
        if (!IsEqualGUID(type->formattype, WMFORMAT_VideoInfo) || !IsEqualGUID(type->subtype, WMMEDIASUBTYPE_YV12) ||
            !type->pbFormat || type->cbFormat < sizeof(VIDEOINFOHEADER)) {
            return false;
        }
        const auto* info = reinterpret_cast<const VIDEOINFOHEADER*>(type->pbFormat);
        const LONG w = info->bmiHeader.biWidth;
        const LONG h = info->bmiHeader.biHeight;
        // The file says what the ring holds: a picture with no area, an odd
        // side (YV12 halves both), an oversized one or no frame time is refused.
        if (w <= 0 || h <= 0 || (w & 1) || (h & 1) || w > MAX_SIDE || h > MAX_SIDE || info->AvgTimePerFrame <= 0) {
            return false;
        }
        if (SUCCEEDED(mpReader->SetOutputProps(output, props))) {
            mWidth = static_cast<u32>(w);
            mHeight = static_cast<u32>(h);
            mFrameRate = static_cast<f32>(10000000.0 / static_cast<f64>(info->AvgTimePerFrame));
            mVideoOutput = output;
            if (SUCCEEDED(mpReader->GetStreamNumberForOutput(output, &stream))) mVideoStream = stream;
        }
        return true;
    }
    if (!IsEqualGUID(type->formattype, WMFORMAT_WaveFormatEx) || !IsEqualGUID(type->subtype, WMMEDIASUBTYPE_PCM) ||
        !type->pbFormat || type->cbFormat < sizeof(WAVEFORMATEX)) {
        return false;
    }
    const auto* wave = reinterpret_cast<const WAVEFORMATEX*>(type->pbFormat);
    if (wave->nSamplesPerSec != 48000 || wave->wBitsPerSample < 16 || wave->nChannels != wantedChannels ||
        wantedChannels == 0) {
        return false;
    }
    mpReader->SetOutputProps(output, props);  // taken even when this fails
    mAudioSampleRate = 48000;
    mAudioBitsPerSample = wave->wBitsPerSample;
    mAudioChannels = wave->nChannels;
    mAudioOutput = output;
    if (SUCCEEDED(mpReader->GetStreamNumberForOutput(output, &stream))) mAudioStream = stream;
    return true;
}

void uMovie::Player::decodeStep() {
    EnterCriticalSection(&mLock);
    if (mEnd) {
        // A pause asked for after the data ended is buffered as it is.
        if (mState == STATE_FILLING) setState(STATE_READY);
        if (mState == STATE_PAUSING) setState(STATE_PAUSED);
        LeaveCriticalSection(&mLock);
        return;
    }
    if (mState != STATE_FILLING && mState != STATE_PLAYING && mState != STATE_PAUSING) {
        LeaveCriticalSection(&mLock);
        return;
    }
    if (mRange) {
        const QWORD start = static_cast<QWORD>(static_cast<f64>(mSeekTime) * 10000000.0);
        mRange = false;
        mRewoundEmpty = false;
        LeaveCriticalSection(&mLock);
        if (FAILED(mpReader->SetRange(start, 0))) {
            releaseAll();
            return;
        }
        EnterCriticalSection(&mLock);
    }
    const bool accepts = !mAudio || mAudioStream == NONE || soundAccepts();
    if (mWriteCount - mReadCount < RING_SIZE && accepts) {
        LeaveCriticalSection(&mLock);
        INSSBuffer* sample = nullptr;
        QWORD time = 0, duration = 0;
        DWORD flags = 0, output = 0;
        WORD stream = 0;
        const HRESULT hr = mpReader->GetNextSample(0, &sample, &time, &duration, &flags, &output, &stream);
        if (hr == NS_E_NO_MORE_SAMPLES) {
            EnterCriticalSection(&mLock);
            const bool endless = mRewoundEmpty;
            LeaveCriticalSection(&mLock);
            if (endless) {
                // A whole pass after a rewind gave no picture: the movie has
                // none to loop over.
                releaseAll();
            } else if (mLoop) {
                rewind();
            } else {
                EnterCriticalSection(&mLock);
                mEnd = true;
                LeaveCriticalSection(&mLock);
            }
            return;
        }
        if (FAILED(hr) || !sample) {
            if (sample) sample->Release();
            releaseAll();
            return;
        }
        EnterCriticalSection(&mLock);
        bool keep = true;
        if (mSkip) {
            if ((flags & (WM_SF_DISCONTINUITY | WM_SF_CLEANPOINT)) || stream == mVideoStream) {
                mSkip = false;
            } else {
                keep = false;
            }
        }
        LeaveCriticalSection(&mLock);
        if (keep) {
            handleSample(stream, sample, static_cast<u32>(time / kUnitsPerMs), flags);
            EnterCriticalSection(&mLock);
            mLastSampleEnd = static_cast<u32>((time + duration) / kUnitsPerMs);
            LeaveCriticalSection(&mLock);
        }
        sample->Release();
        EnterCriticalSection(&mLock);
    }
    if (mWriteCount - mReadCount >= RING_SIZE || !accepts) {
        if (mState == STATE_FILLING) setState(STATE_READY);
        if (mState == STATE_PAUSING) setState(STATE_PAUSED);
    }
    LeaveCriticalSection(&mLock);
}

void uMovie::Player::handleSample(WORD stream, INSSBuffer* buffer, u32 timeMs, DWORD flags) {
    BYTE* data = nullptr;
    DWORD length = 0;
    const bool haveData = SUCCEEDED(buffer->GetBufferAndLength(&data, &length)) && data;
    if (stream == mVideoStream) {
        EnterCriticalSection(&mLock);
        Slot& slot = mRing[mWriteCount % RING_SIZE];
        const u32 timeBase = mTimeBase;
        LeaveCriticalSection(&mLock);
        const u32 plane = planeSize();
        const u32 quarter = plane / 4;
        // A sample shorter than a whole YV12 picture is a damaged one.
        const bool valid = haveData && !(flags & WM_SF_DATALOSS) && length >= plane + 2 * quarter;
        if (valid) {
            std::memcpy(slot.y, data, plane);
            std::memcpy(slot.v, data + plane, quarter);
            std::memcpy(slot.u, data + plane + quarter, quarter);
        }
        EnterCriticalSection(&mLock);
        slot.valid = valid;
        slot.time = timeBase + timeMs;
        ++mWriteCount;
        mRewoundEmpty = false;
        LeaveCriticalSection(&mLock);
    } else if (stream == mAudioStream && mAudioStream != NONE) {
        EnterCriticalSection(&mLock);
        if (mFirstAudioTime == NONE) mFirstAudioTime = mTimeBase + timeMs;
        LeaveCriticalSection(&mLock);
        if (haveData && length) {
            if (sSound* sound = sSound::getInstance()) sound->writePcm(this, data, length);
        }
    }
}

void uMovie::Player::rewind() {
    if (FAILED(mpReader->SetRange(0, 0))) {
        releaseAll();
        return;
    }
    const u32 now = timeGetTime();
    EnterCriticalSection(&mLock);
    // How far playback has come: the clock runs only while playing; paused,
    // it stands at the pause; before the first frame request it has not
    // started (the ring's times count from the start of the data).
    s64 position = 0;
    if (mState == STATE_PLAYING) position = static_cast<s64>(static_cast<u32>(now - mClockStart));
    if (mState == STATE_PAUSING || mState == STATE_PAUSED) {
        position = static_cast<s64>(static_cast<u32>(mPauseTime - mClockStart));
    }
    // Buffered frames keep their place after the moved clock start; the next
    // pass of the movie follows the last sample read.
    for (Slot& slot : mRing) {
        const s64 t = static_cast<s64>(slot.time) - position;
        slot.time = t > 0 ? static_cast<u32>(t) : 0;
    }
    mClockStart += static_cast<u32>(position);
    const s64 base = static_cast<s64>(mLastSampleEnd) + mTimeBase - position;
    mTimeBase = base > 0 ? static_cast<u32>(base) : 0;
    mSkip = true;
    mRewoundEmpty = true;
    LeaveCriticalSection(&mLock);
}

void uMovie::Player::releaseAll() {
    EnterCriticalSection(&mLock);
    if (mAudioStream != NONE) stopSound();
    IWMSyncReader* reader = mpReader;
    StreamAdapter* adapter = mpAdapter;
    rMovie* movie = mpMovie;
    mpReader = nullptr;
    mpAdapter = nullptr;
    mpMovie = nullptr;
    for (Slot& slot : mRing) {
        if (slot.y) kzDtiFree(uMovie::DTI, slot.y);
        if (slot.u) kzDtiFree(uMovie::DTI, slot.u);
        if (slot.v) kzDtiFree(uMovie::DTI, slot.v);
        slot = Slot{};
    }
    mReadCount = mWriteCount = 0;
    mWidth = mHeight = 0;
    mFrameRate = 0.0f;
    mAudioChannels = mAudioSampleRate = mAudioBitsPerSample = 0;
    mClipDuration = 0.0f;
    mVideoStream = mAudioStream = NONE;
    mVideoOutput = mAudioOutput = NONE;
    setState(STATE_RELEASED);
    LeaveCriticalSection(&mLock);
    if (reader) reader->Release();
    if (adapter) adapter->Release();
    if (movie) movie->release();
}
