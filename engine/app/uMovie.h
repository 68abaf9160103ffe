#pragma once
// uMovie: a unit that plays a movie resource into a render-target texture.
// It is driven through its reflected properties: "Movie" loads a movie, the
// events "Play", "Pause", "Stop", "ShutDown" and "Seek" control it. Each
// frame `move` follows the player's state and uploads the frame that is due
// into one of three sets of Y, U and V textures; `draw` shows the current set
// as a full-target quad.
//
// The player (uMovie::Player) decodes on its own thread into a ring of 16
// YV12 frames with their presentation times, hands audio to the sound
// system's PCM voice and gives the unit the next frame with the time
// left until it is due. Its reader gets the movie's bytes through
// uMovie::StreamAdapter, from memory or from the movie file.
//
// Unit states: 0 idle, 1 movie requested, 2 opening, 3 ready, 4 playing,
// 5 pause requested, 6 paused, 7 stop requested or ended, 8 stopped,
// 9 shutting down, 10 seek requested, 11 ready after a seek.
//
// The player, its thread and the stream adapter are in uMoviePlayer.cpp.
#include <condition_variable>
#include <mutex>

#include "engine/app/rMovie.h"
#include "engine/core/KzFile.h"
#include "engine/core/KzFileStream.h"
#include "engine/core/KzThread.h"
#include "engine/unit/cUnit.h"
#include "platform/media/WindowsMedia.h"
#include "platform/win32/Kernel.h"

class rRenderTargetTexture;
namespace nDraw {
class Texture;
}

class uMovie : public cUnit {
    KZ_DTI_DECLARE(uMovie)
public:
    class Player;
    class PlayerThread;
    class StreamAdapter;

    enum : u32 {
        STATE_IDLE = 0,
        STATE_REQUESTED = 1,
        STATE_OPENING = 2,
        STATE_READY = 3,
        STATE_PLAYING = 4,
        STATE_PAUSING = 5,
        STATE_PAUSED = 6,
        STATE_STOPPING = 7,
        STATE_STOPPED = 8,
        STATE_SHUTDOWN = 9,
        STATE_SEEKING = 10,
        STATE_SEEK_READY = 11,
    };
    static constexpr u32 SET_COUNT = 3;
    static constexpr u32 FETCH_TRIES = 8;
    // Texture format code of the planes: one byte a texel.
    static constexpr u32 PLANE_FORMAT = 18;

    // One frame handed from the player: planes and the time until it is due.
    struct Frame {
        s32 delay;
        u8* y;
        u8* u;
        u8* v;
    };

    uMovie();
    ~uMovie() override;

    void createProperty(KzPropertyList* list) override;
    void move() override;
    void draw(cDraw* draw) override;

    // ---- Properties and events ----
    void setMovie(rMovie* movie);
    rMovie* getMovie() const { return mpRequestedMovie; }
    void setRenderTarget(rRenderTargetTexture* target);
    rRenderTargetTexture* getRenderTarget() const { return mpRenderTarget; }
    void setAudioEnable(bool on) { mAudioEnable = on; }
    void play();
    void pause();
    void stop();
    void shutDown();
    void seek();
    void setVolume(u32 volume);
    u32 getVolume() const { return mVolume; }
    void setCategory(u32 category);
    u32 getCategory() const { return mCategory; }
    u32 getPlayerStatus() const;
    bool isAudioEnded() const { return mAudioEnded != 0; }

    // ---- Read by the game's movie player and by tests ----
    u32 getStatus() const { return mStatus; }
    u32 getDrawFrame() const { return mDrawFrame; }
    bool isVideoLate() const { return mDelayVideo; }
    u32 getCurrentSet() const { return mCurrentSet; }
    nDraw::Texture* getPlaneTexture(u32 set, u32 plane) const {
        return set < SET_COUNT && plane < 3 ? mpTextures[set][plane] : nullptr;
    }
    Player* getPlayer() const { return mpPlayer; }
    rMovie* getCurrentMovie() const { return mpMovie; }
    u32 getVideoWidth() const { return mVideoWidth; }
    u32 getVideoHeight() const { return mVideoHeight; }
    f32 getVideoFrameRate() const { return mVideoFrameRate; }
    f32 getClipDuration() const { return mClipDuration; }
    u32 getAudioSampleRate() const { return mAudioSampleRate; }

    bool mLoop = false;
    bool mAudioEnable = true;
    bool mClear = true;
    u32 mPresentationMode = 0;
    f32 mSeekTime = 0.0f;

private:
    friend class Player;
    void open();
    void close();
    // The first part of open and close: player, movie, description,
    // textures and buffers gone.
    void dropPlayback();
    void createPlayer();
    bool closeCheck();
    void onOpening();
    void onPlaying();
    void onPausing();
    void onStopping();
    void onSeeking();
    void updateFrame();
    void createTextures();
    void freeTextures();
    // Property accessors.
    KzObject* getMovieObject() const;
    void setMovieObject(KzObject* object);
    KzObject* getRenderTargetObject() const;
    void setRenderTargetObject(KzObject* object);

    u32 mDrawFrame = static_cast<u32>(-1);
    u32 mStatus = STATE_IDLE;
    u32 mVolume = 127;
    u32 mCategory = 1;
    rMovie* mpMovie = nullptr;
    rMovie* mpRequestedMovie = nullptr;
    rRenderTargetTexture* mpRenderTarget = nullptr;
    Player* mpPlayer = nullptr;
    u32 mVideoWidth = 0;
    u32 mVideoHeight = 0;
    f32 mVideoFrameRate = 0.0f;
    f32 mClipDuration = 0.0f;
    u32 mAudioChannels = 0;
    u32 mAudioSampleRate = 0;
    u32 mAudioBitsPerSample = 0;
    nDraw::Texture* mpTextures[SET_COUNT][3] = {};
    u8* mpFrameY = nullptr;
    u8* mpFrameU = nullptr;
    u8* mpFrameV = nullptr;
    u32 mFirstShown = 0;
    u32 mCurrentSet = 0;
    u32 mPendingFetched = static_cast<u32>(-1);
    s32 mPendingDelay = -1;
    u32 mPauseTime = 0;
    u8 mFrameUploaded = 0;
    u8 mFrameFetched = 0;
    u8 mClearPending = 1;
    bool mDelayVideo = false;
    u8 mAudioEnded = 0;
};

// The COM stream the reader reads through: the movie's bytes in memory, or
// its file through a file stream.
class uMovie::StreamAdapter final : public IStream {
public:
    StreamAdapter();
    StreamAdapter(const u8* data, u32 size);
    static void* operator new(size_t size) noexcept;
    static void operator delete(void* block) noexcept;

    HRESULT QueryInterface(REFIID iid, void** object) override;
    ULONG AddRef() override;
    ULONG Release() override;
    HRESULT Read(void* buffer, ULONG size, ULONG* read) override;
    HRESULT Write(const void* buffer, ULONG size, ULONG* written) override;
    HRESULT Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* newPosition) override;
    HRESULT SetSize(ULARGE_INTEGER size) override;
    HRESULT CopyTo(IStream* target, ULARGE_INTEGER size, ULARGE_INTEGER* read, ULARGE_INTEGER* written) override;
    HRESULT Commit(DWORD flags) override;
    HRESULT Revert() override;
    HRESULT LockRegion(ULARGE_INTEGER offset, ULARGE_INTEGER size, DWORD lockType) override;
    HRESULT UnlockRegion(ULARGE_INTEGER offset, ULARGE_INTEGER size, DWORD lockType) override;
    HRESULT Stat(STATSTG* stat, DWORD flag) override;
    HRESULT Clone(IStream** clone) override;

    // Opens the movie file (mode 17; a file that cannot be opened is fatal).
    bool openFile(const char* path);
    ULONG getRefCount() const { return mRefCount.load(); }

private:
    ~StreamAdapter() override;
    bool fileReadable() { return mStream.getFile() && mStream.isReadable(); }

    std::atomic<ULONG> mRefCount{1};
    KzFile mFile;
    KzFileStream mStream;
    const u8* mpData = nullptr;
    u32 mSize = 0;
    u32 mPosition = 0;
};

class uMovie::PlayerThread final : public KzThread {
public:
    PlayerThread();
    ~PlayerThread() override;
    void run(u32 userValue) override;
    // The player this thread serves (a pointer does not fit the 32-bit
    // user value).
    Player* mpPlayer = nullptr;
};

class uMovie::Player {
public:
    enum : u32 {
        STATE_MADE = 0,
        STATE_OPEN = 1,
        STATE_FILLING = 2,
        STATE_READY = 3,
        STATE_PLAYING = 4,
        STATE_PAUSING = 5,
        STATE_PAUSED = 6,
        STATE_SHUTDOWN = 8,
        STATE_RELEASED = 9,
    };
    static constexpr u32 RING_SIZE = 16;
    static constexpr u32 NONE = static_cast<u32>(-1);
    // Pictures larger than this on a side are refused.
    static constexpr s32 MAX_SIDE = 4096;

    Player();
    ~Player();
    static void* operator new(size_t size) noexcept;
    static void operator delete(void* block) noexcept;

    bool getFrame(Frame* frame);
    void pause();
    void stop();
    void seek(f32 seconds);
    void shutdown();
    void setVolume(u32 volume);
    void setCategory(u32 category);
    void dropStaleFrames();

    u32 getState();
    bool isEnded();
    bool isAudioStarted();
    u32 getClockStart();
    u32 getLastSampleEnd();
    bool hasAudioStream() const { return mAudioStream != NONE; }
    u32 getBufferedCount();

    // Blocks until the thread has nothing left to do for now: the ring is
    // full, the data ended, the sound stream takes nothing, or the state is
    // not one that reads samples. False when it was still busy after `ms`
    // milliseconds of real time.
    bool waitIdle(u32 ms);

    // Description, as the reader gave it.
    u32 mWidth = 0;
    u32 mHeight = 0;
    f32 mFrameRate = 0.0f;
    u32 mAudioChannels = 0;
    u32 mAudioSampleRate = 0;
    u32 mAudioBitsPerSample = 0;
    f32 mClipDuration = 0.0f;

private:
    friend class uMovie;
    friend class uMovie::PlayerThread;
    struct Slot {
        u8* y = nullptr;
        u8* u = nullptr;
        u8* v = nullptr;
        bool valid = false;
        u32 time = 0;
    };

    // Thread side.
    void open();
    bool setupReader();
    bool chooseOutputs();
    bool configureOutput(DWORD output, const WM_MEDIA_TYPE* type);
    bool acceptFormat(DWORD output, IWMOutputMediaProps* props, bool video, WORD wantedChannels);
    void decodeStep();
    void handleSample(WORD stream, INSSBuffer* buffer, u32 timeMs, DWORD flags);
    void rewind();
    void releaseAll();
    // Under the lock.
    void reset();
    void setState(u32 state);
    bool idleLocked() const;
    void notify();
    void stopSound();
    void claimSound();
    bool soundAccepts();
    u32 planeSize() const { return mWidth * mHeight; }

    bool mLoop = false;
    bool mAudio = true;
    rMovie* mpMovie = nullptr;
    u32 mVolume = 127;
    u32 mCategory = 1;
    u32 mState = STATE_MADE;
    CRITICAL_SECTION mLock;
    u32 mClockStart = 0;
    u32 mPauseTime = 0;
    bool mEnd = false;
    u32 mLastSampleEnd = 0;
    StreamAdapter* mpAdapter = nullptr;
    PlayerThread* mpThread = nullptr;
    Slot mRing[RING_SIZE];
    u32 mReadCount = 0;
    u32 mWriteCount = 0;
    bool mAudioStarted = false;
    u32 mFirstAudioTime = NONE;
    u32 mVideoStream = NONE;
    u32 mAudioStream = NONE;
    u32 mTimeBase = 0;
    IWMSyncReader* mpReader = nullptr;
    u32 mVideoOutput = NONE;
    u32 mAudioOutput = NONE;
    bool mRange = false;
    f32 mSeekTime = 0.0f;
    bool mSkip = false;
    // Rewound for a loop and no picture read since: a pass that ends so
    // would rewind for ever.
    bool mRewoundEmpty = false;

    // Wakes waiters when the thread finished a step or the state changed.
    std::mutex mSignalLock;
    std::condition_variable mSignal;
    u64 mSteps = 0;
};
