#include "engine/app/uMovie.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/core/KzPropertyList.h"
#include "engine/core/KzStream.h"
#include "engine/render/cDraw.h"
#include "engine/render/nDrawTexture.h"
#include "engine/render/rRenderTargetTexture.h"
#include "engine/sound/sSound.h"
#include "engine/sound/sSoundVoice.h"
#include "platform/audio/XAudio2.h"
#include "platform/win32/Clock.h"
#include "tests/support/DrawSupport.h"
#include "tests/support/MemoryIStream.h"
#include "tests/support/MovieMaker.h"
#include "tests/support/RenderFixture.h"
#include "tests/support/Wait.h"

namespace {

class TempFolder {
public:
    TempFolder() {
        char pattern[] = "/tmp/quenvar_movie_XXXXXX";
        path = mkdtemp(pattern);
    }
    ~TempFolder() { std::filesystem::remove_all(path); }
    std::string path;
};

std::vector<u8> movieBytes(const moviemaker::Spec& spec) {
    TempFolder folder;
    const std::string file = folder.path + "/m.wmv";
    EXPECT_TRUE(moviemaker::make(file, spec));
    return testsupport::readFile(file);
}

rMovieOnMemory* memoryMovie(std::vector<u8> bytes) {
    auto* movie = new rMovieOnMemory;
    KzMemoryStream stream(bytes.data(), static_cast<u32>(bytes.size()), KzMemoryStream::MODE_READ);
    EXPECT_TRUE(movie->load(&stream));
    return movie;
}

// The luma of the frame a plane texture of the current set shows.
int shownLuma(uMovie& unit) {
    nDraw::Texture* y = unit.getPlaneTexture(unit.getCurrentSet(), 0);
    nDraw::Texture::LockInfo info{};
    if (!y || !y->lock(&info, 0, 0)) return -1;
    const int value = static_cast<const u8*>(info.pBits)[info.pitch * (unit.getVideoHeight() / 2) + 5];
    y->unlock(0);
    return value;
}

class MovieTest : public ::testing::Test {
protected:
    void SetUp() override { clock.setCounts(1000 * win32::kCountsPerMs); }
    // Lets the player finish what it can do, then moves the unit.
    void step(uMovie& unit, s64 ms = 0) {
        clock.advanceMs(ms);
        if (unit.getPlayer() && !unit.getPlayer()->waitIdle(testsupport::kWaitMs)) {
            // The thread still works on the unit: nothing after this could be trusted.
            ADD_FAILURE() << "the movie player's thread never went idle";
            std::abort();
        }
        unit.move();
    }
    // Moves the unit until it reaches the state (the player working between moves).
    void stepUntil(uMovie& unit, u32 status, s64 ms = 0, int limit = 1000) {
        for (int i = 0; i < limit && unit.getStatus() != status; ++i) step(unit, ms);
        ASSERT_EQ(unit.getStatus(), status);
    }

    win32::ManualClock clock;
    testsupport::RenderFixture fixture{64, 32, true};
};

TEST_F(MovieTest, MovieMadeAtTestTimePlaysThrough) {
    rMovieOnMemory* movie = memoryMovie(movieBytes(moviemaker::Spec{}));
    auto* unit = new uMovie;
    unit->setAudioEnable(false);
    unit->setMovie(movie);
    movie->release();
    EXPECT_EQ(unit->getStatus(), uMovie::STATE_REQUESTED);
    stepUntil(*unit, uMovie::STATE_READY);
    EXPECT_EQ(unit->getDrawFrame(), static_cast<u32>(-1));
    EXPECT_EQ(unit->getVideoWidth(), 64u);
    EXPECT_EQ(unit->getVideoHeight(), 48u);
    EXPECT_NEAR(unit->getVideoFrameRate(), 30.0f, 0.1f);
    EXPECT_NEAR(unit->getClipDuration(), 0.33f, 0.05f);
    EXPECT_EQ(unit->getAudioSampleRate(), 0u);

    unit->play();
    EXPECT_EQ(unit->getDrawFrame(), 0u);
    std::vector<int> shown;
    bool late = false;
    for (int i = 0; i < 200 && unit->getStatus() == uMovie::STATE_PLAYING; ++i) {
        const u32 before = unit->getDrawFrame();
        step(*unit, 16);
        if (unit->getDrawFrame() != before) shown.push_back(shownLuma(*unit));
        // With frames left the next one is always pending and not late.
        if (unit->getDrawFrame() < 10) late = late || unit->isVideoLate();
    }
    ASSERT_EQ(shown.size(), 10u);
    for (int i = 0; i < 10; ++i) EXPECT_NEAR(shown[i], moviemaker::lumaOf(i), 3) << i;
    EXPECT_EQ(unit->getDrawFrame(), 10u);
    EXPECT_FALSE(late);  // a game at 60 frames a second never falls behind
    // The end: stop requested (7), then stopped once the player has rewound (8).
    EXPECT_EQ(unit->getStatus(), uMovie::STATE_STOPPING);
    stepUntil(*unit, uMovie::STATE_STOPPED);
    EXPECT_EQ(unit->getPlayerStatus(), uMovie::Player::STATE_READY);

    // Playing again starts counting from 0.
    unit->play();
    EXPECT_EQ(unit->getDrawFrame(), 0u);
    unit->shutDown();
    stepUntil(*unit, uMovie::STATE_IDLE);
    EXPECT_EQ(unit->getPlayerStatus(), 0u);
    EXPECT_EQ(unit->getDrawFrame(), static_cast<u32>(-1));
    delete unit;
}

TEST_F(MovieTest, LateFramesAreSkippedEightAtATime) {
    moviemaker::Spec spec;
    spec.frames = 14;
    rMovieOnMemory* movie = memoryMovie(movieBytes(spec));
    uMovie unit;
    unit.setAudioEnable(false);
    unit.setMovie(movie);
    movie->release();
    stepUntil(unit, uMovie::STATE_READY);
    unit.play();
    step(unit, 0);     // starts the clock and fetches frame 0
    step(unit, 5000);  // every frame is late now
    EXPECT_TRUE(unit.isVideoLate());
    EXPECT_EQ(unit.getDrawFrame(), 1u);  // frame 0
    step(unit, 1);
    EXPECT_EQ(unit.getDrawFrame(), 2u);
    // Frames 1 to 8 were fetched in one step; the eighth is shown.
    EXPECT_NEAR(shownLuma(unit), moviemaker::lumaOf(8), 3);
    EXPECT_TRUE(unit.isVideoLate());
}

TEST_F(MovieTest, ControlEventsFollowTheStates) {
    const std::vector<u8> bytes = movieBytes(moviemaker::Spec{});
    rMovieOnMemory* first = memoryMovie(bytes);
    rMovieOnMemory* second = memoryMovie(bytes);
    uMovie unit;
    unit.setAudioEnable(false);
    unit.mClear = false;
    auto* target = new rRenderTargetTexture;
    ASSERT_TRUE(target->createTarget(1, 32, 16, 1, 7, false));
    unit.setRenderTarget(target);
    target->release();

    unit.play();  // no movie yet: nothing
    EXPECT_EQ(unit.getStatus(), uMovie::STATE_IDLE);
    unit.setMovie(first);
    stepUntil(unit, uMovie::STATE_READY);
    unit.play();
    step(unit, 16);
    step(unit, 16);
    unit.setMovie(second);  // ignored while playing
    EXPECT_EQ(unit.getStatus(), uMovie::STATE_PLAYING);
    EXPECT_EQ(unit.getMovie(), nullptr);
    const u32 drawn = unit.getDrawFrame();
    unit.pause();
    stepUntil(unit, uMovie::STATE_PAUSED);
    // What one draw of the unit records, in replay order (valid until the next).
    testsupport::DrawList list(64);
    auto record = [&](uMovie& movie, testsupport::ProgramDraw* draw) {
        list.begin(draw);
        movie.draw(draw);
        std::vector<const u32*> records;
        testsupport::walk(draw->getList(), draw->sortCommands(), &records);
        return records;
    };
    auto kinds = [](const std::vector<const u32*>& records) {
        std::vector<u32> out;
        for (const u32* r : records) out.push_back(cDraw::kindOf(r));
        return out;
    };
    fixture.render->beginFrame();
    auto draw = std::make_unique<testsupport::ProgramDraw>();
    // Paused: the "Movie" group holds nothing.
    std::vector<const u32*> records = record(unit, draw.get());
    ASSERT_EQ(records.size(), 1u);
    EXPECT_STREQ(reinterpret_cast<const cDraw::BranchRecord*>(records[0])->name, "Movie");
    EXPECT_EQ(kinds(records), (std::vector<u32>{cDraw::KIND_BRANCH}));
    unit.play();  // resumes where it was
    EXPECT_EQ(unit.getStatus(), uMovie::STATE_PLAYING);
    EXPECT_EQ(unit.getDrawFrame(), drawn);
    step(unit, 16);
    // Playing: a clear of the movie texture, then the strip of four vertices.
    records = record(unit, draw.get());
    ASSERT_EQ(kinds(records), (std::vector<u32>{cDraw::KIND_BRANCH, cDraw::KIND_CLEAR, cDraw::KIND_DRAW}));
    const auto* clear = reinterpret_cast<const cDraw::ClearRecord*>(records[1]);
    EXPECT_EQ(clear->flags, cDraw::CLEAR_COLOR0);
    EXPECT_EQ(clear->quad->count, 4u);
    const cDraw::DrawRecord* strip = testsupport::asDraw(records[2]);
    EXPECT_EQ(strip->count, 4u);
    EXPECT_EQ(strip->stream->stride[0], 16u);
    EXPECT_EQ(strip->target->target.color[0], target->getTexture()->getColorView(0));
    EXPECT_EQ(strip->target->target.width, 32u);
    const f32* vertices = reinterpret_cast<const f32*>(fixture.render->getVertexPoolBase() + strip->stream->offset[0]) +
                          4 * strip->first;
    EXPECT_EQ(vertices[4], -1.0f);  // the second vertex: (-1, -1, 0, 1)
    EXPECT_EQ(vertices[7], 1.0f);
    // The group sits in pass 0; what it holds was recorded in pass 1.
    const auto* group = reinterpret_cast<const cDraw::BranchRecord*>(records[0]);
    EXPECT_EQ(draw->getList()[0].key >> 27, 0u);
    ASSERT_EQ(group->count, 2u);
    EXPECT_EQ(group->entries[1].key >> 27, 1u);

    unit.stop();
    stepUntil(unit, uMovie::STATE_STOPPED);
    records = record(unit, draw.get());  // mClear off: the last frame stays
    EXPECT_EQ(kinds(records), (std::vector<u32>{cDraw::KIND_BRANCH}));
    unit.mClear = true;
    records = record(unit, draw.get());
    EXPECT_EQ(kinds(records), (std::vector<u32>{cDraw::KIND_BRANCH, cDraw::KIND_CLEAR}));
    // Without a program (no shader package) nothing but the group is recorded.
    draw->found = false;
    records = record(unit, draw.get());
    EXPECT_EQ(kinds(records), (std::vector<u32>{cDraw::KIND_BRANCH}));
    fixture.render->endFrame();

    unit.setMovie(second);  // taken in state 8: the unit opens it
    second->release();
    EXPECT_EQ(unit.getStatus(), uMovie::STATE_REQUESTED);
    stepUntil(unit, uMovie::STATE_READY);
    EXPECT_EQ(unit.getCurrentMovie(), second);
    EXPECT_EQ(first->getRefCount(), 1);
    first->release();
    unit.mSeekTime = 0.2f;
    unit.seek();
    stepUntil(unit, uMovie::STATE_SEEK_READY);
    unit.play();
    step(unit, 0);
    step(unit, 1);
    // The first frame after a seek to 0.2 s is frame 6.
    EXPECT_NEAR(shownLuma(unit), moviemaker::lumaOf(6), 3);
}

TEST_F(MovieTest, LoopingKeepsPlaying) {
    rMovieOnMemory* movie = memoryMovie(movieBytes(moviemaker::Spec{}));
    uMovie unit;
    unit.setAudioEnable(false);
    unit.mLoop = true;
    unit.setMovie(movie);
    movie->release();
    stepUntil(unit, uMovie::STATE_READY);
    unit.play();
    std::vector<int> shown;
    for (int i = 0; i < 120; ++i) {
        const u32 before = unit.getDrawFrame();
        step(unit, 16);
        if (unit.getDrawFrame() != before) shown.push_back(shownLuma(unit));
        ASSERT_EQ(unit.getStatus(), uMovie::STATE_PLAYING);
    }
    // About three passes of ten frames, each in order, and the seams in step.
    ASSERT_GE(shown.size(), 25u);
    for (std::size_t i = 0; i < 25; ++i) EXPECT_NEAR(shown[i], moviemaker::lumaOf(static_cast<int>(i % 10)), 3) << i;
}

TEST_F(MovieTest, AudioPlaysThroughThePcmVoiceAndEnds) {
    // The output renders only when the test asks, into a ring it reads.
    audio::setManualRendering(true);
    audio::setOutput(audio::Output::Ring);
    struct RestoreOutput {
        ~RestoreOutput() {
            audio::setOutput(audio::Output::Null);
            audio::setManualRendering(false);
        }
    } restore;
    sSound sound;
    const auto mix = [](int blocks) {
        for (int b = 0; b < blocks; ++b) ASSERT_TRUE(audio::renderBlock());
        audio::takeRing();
    };
    moviemaker::Spec spec;
    spec.audioRate = 48000;
    rMovieOnMemory* movie = memoryMovie(movieBytes(spec));
    uMovie unit;
    unit.setVolume(64);
    unit.setMovie(movie);
    movie->release();
    stepUntil(unit, uMovie::STATE_READY);
    EXPECT_EQ(unit.getAudioSampleRate(), 48000u);
    const uMovie::Player* player = unit.getPlayer();
    EXPECT_EQ(sound.getPcmVoice().mBitsPerSample, 16u);
    EXPECT_NEAR(sound.getPcmVoice().mVolume, 64.0f / 127.0f, 1e-6f);
    // The ring fills while the voice waits for its start: nothing is queued.
    mix(4);
    EXPECT_FALSE(sound.isPcmPlaying(player));
    unit.play();
    step(unit, 16);
    EXPECT_FALSE(unit.getPlayer()->isAudioStarted());  // the first audio sample is not due yet
    bool started = false, queued = false;
    // The output plays faster than the picture: the sound runs out first.
    for (int i = 0; i < 400 && !unit.isAudioEnded(); ++i) {
        step(unit, 16);
        started = started || unit.getPlayer()->isAudioStarted();
        queued = queued || sound.isPcmPlaying(player);
        if (started) mix(20);
    }
    EXPECT_TRUE(started);
    EXPECT_TRUE(queued);
    EXPECT_FALSE(sound.isPcmPlaying(player));
    EXPECT_TRUE(unit.isAudioEnded());
    EXPECT_EQ(unit.getStatus(), uMovie::STATE_PLAYING);

    // While another owner holds the PCM voice, a movie plays on without sound.
    unit.stop();
    stepUntil(unit, uMovie::STATE_STOPPED);
    int chat = 0;
    sound.openPcm(&chat, 16);
    sound.startPcm(&chat);
    rMovieOnMemory* muted = memoryMovie(movieBytes(spec));
    uMovie third;
    third.setMovie(muted);
    muted->release();
    stepUntil(third, uMovie::STATE_READY);
    third.play();
    stepUntil(third, uMovie::STATE_PLAYING, 16);
    for (int i = 0; i < 200 && !third.isAudioEnded(); ++i) step(third, 16);
    EXPECT_TRUE(third.isAudioEnded());
    sound.stopPcm(&chat);

    // A movie whose audio is not 48 kHz plays without sound.
    moviemaker::Spec other;
    other.audioRate = 44100;
    rMovieOnMemory* quiet = memoryMovie(movieBytes(other));
    uMovie second;
    second.setMovie(quiet);
    quiet->release();
    stepUntil(second, uMovie::STATE_READY);
    EXPECT_EQ(second.getAudioSampleRate(), 0u);
    EXPECT_FALSE(second.getPlayer()->hasAudioStream());
}

TEST_F(MovieTest, PauseAfterTheDataEndedIsReached) {
    rMovieOnMemory* movie = memoryMovie(movieBytes(moviemaker::Spec{}));
    uMovie unit;
    unit.setAudioEnable(false);
    unit.setMovie(movie);
    movie->release();
    stepUntil(unit, uMovie::STATE_READY);
    ASSERT_TRUE(unit.getPlayer()->isEnded());  // ten frames fit the ring
    unit.play();
    step(unit, 16);
    unit.pause();
    stepUntil(unit, uMovie::STATE_PAUSED);
}

TEST_F(MovieTest, BadMoviesCloseTheUnit) {
    std::vector<u8> noise(4096);
    for (std::size_t i = 0; i < noise.size(); ++i) noise[i] = static_cast<u8>(i * 31 + 7);
    rMovieOnMemory* movie = memoryMovie(noise);
    uMovie unit;
    unit.setMovie(movie);
    movie->release();
    step(unit);
    EXPECT_EQ(unit.getStatus(), uMovie::STATE_OPENING);
    stepUntil(unit, uMovie::STATE_IDLE);
    EXPECT_EQ(unit.getPlayerStatus(), 0u);
    EXPECT_EQ(unit.getDrawFrame(), static_cast<u32>(-1));
}

// A reader answering with one YV12 output of chosen size and frame time, and
// chosen samples.
class FakeReader final : public com::Object<IWMSyncReader> {
public:
    struct Sample {
        DWORD length;
        QWORD time;
        DWORD flags;
        u8 fill;
    };
    FakeReader(LONG w, LONG h, REFERENCE_TIME frameTime, std::vector<Sample> samples)
        : mWidth(w), mHeight(h), mFrameTime(frameTime), mSamples(std::move(samples)) {}
    HRESULT OpenStream(IStream*) override { return S_OK; }
    HRESULT Close() override { return S_OK; }
    HRESULT SetRange(QWORD, LONGLONG) override {
        mNext = 0;
        return S_OK;
    }
    HRESULT GetNextSample(WORD, INSSBuffer** sample, QWORD* time, QWORD* duration, DWORD* flags, DWORD* output,
                          WORD* stream) override {
        if (mNext >= mSamples.size()) return NS_E_NO_MORE_SAMPLES;
        const Sample& s = mSamples[mNext++];
        *sample = new Buffer(s.length, s.fill);
        *time = s.time;
        *duration = 333333;
        *flags = s.flags;
        if (output) *output = 0;
        if (stream) *stream = 1;
        return S_OK;
    }
    HRESULT SetReadStreamSamples(WORD, BOOL) override { return S_OK; }
    HRESULT GetOutputCount(DWORD* count) override {
        *count = 1;
        return S_OK;
    }
    HRESULT GetOutputProps(DWORD, IWMOutputMediaProps** props) override { return GetOutputFormat(0, 0, props); }
    HRESULT SetOutputProps(DWORD, IWMOutputMediaProps*) override { return S_OK; }
    HRESULT GetOutputFormatCount(DWORD, DWORD* count) override {
        *count = 1;
        return S_OK;
    }
    HRESULT GetOutputFormat(DWORD, DWORD, IWMOutputMediaProps** props) override {
        *props = new Props(mWidth, mHeight, mFrameTime);
        return S_OK;
    }
    HRESULT GetOutputNumberForStream(WORD, DWORD* output) override {
        *output = 0;
        return S_OK;
    }
    HRESULT GetStreamNumberForOutput(DWORD, WORD* stream) override {
        *stream = 1;
        return S_OK;
    }
    HRESULT SetOutputSetting(DWORD, const wchar_t*, WMT_ATTR_DATATYPE, const BYTE*, WORD) override { return S_OK; }

private:
    class Buffer final : public com::Object<INSSBuffer> {
    public:
        Buffer(DWORD length, u8 fill) : mData(length, fill) {}
        HRESULT GetLength(DWORD* l) override {
            *l = static_cast<DWORD>(mData.size());
            return S_OK;
        }
        HRESULT SetLength(DWORD) override { return E_NOTIMPL; }
        HRESULT GetMaxLength(DWORD* l) override { return GetLength(l); }
        HRESULT GetBuffer(BYTE** b) override {
            *b = mData.data();
            return S_OK;
        }
        HRESULT GetBufferAndLength(BYTE** b, DWORD* l) override {
            *b = mData.data();
            *l = static_cast<DWORD>(mData.size());
            return S_OK;
        }
        std::vector<BYTE> mData;
    };
    class Props final : public com::Object<IWMOutputMediaProps> {
    public:
        Props(LONG w, LONG h, REFERENCE_TIME t) {
            mInfo.bmiHeader.biSize = 40;
            mInfo.bmiHeader.biWidth = w;
            mInfo.bmiHeader.biHeight = h;
            mInfo.AvgTimePerFrame = t;
        }
        HRESULT GetType(GUID* type) override {
            *type = WMMEDIATYPE_Video;
            return S_OK;
        }
        HRESULT GetMediaType(WM_MEDIA_TYPE* type, DWORD* size) override {
            const DWORD needed = sizeof(WM_MEDIA_TYPE) + sizeof(VIDEOINFOHEADER);
            if (!type) {
                *size = needed;
                return S_OK;
            }
            *type = WM_MEDIA_TYPE{};
            type->majortype = WMMEDIATYPE_Video;
            type->subtype = WMMEDIASUBTYPE_YV12;
            type->formattype = WMFORMAT_VideoInfo;
            type->cbFormat = sizeof(VIDEOINFOHEADER);
            type->pbFormat = reinterpret_cast<BYTE*>(type + 1);
            std::memcpy(type->pbFormat, &mInfo, sizeof(mInfo));
            return S_OK;
        }
        HRESULT SetMediaType(WM_MEDIA_TYPE*) override { return E_NOTIMPL; }
        VIDEOINFOHEADER mInfo{};
    };
    LONG mWidth, mHeight;
    REFERENCE_TIME mFrameTime;
    std::vector<Sample> mSamples;
    std::size_t mNext = 0;
};

TEST_F(MovieTest, ReaderAnswersAreChecked) {
    struct Case {
        const char* label;
        LONG w, h;
        REFERENCE_TIME frameTime;
        bool opens;
    };
    const Case cases[] = {
        {"good", 16, 8, 333333, true},
        {"negative height", 16, -8, 333333, false},
        {"zero frame time", 16, 8, 0, false},
        {"odd width", 15, 8, 333333, false},
        {"huge", 100000, 8, 333333, false},
    };
    std::vector<u8> bytes(64, 1);
    for (const Case& c : cases) {
        const std::vector<FakeReader::Sample> samples = {{16 * 8 * 3 / 2, 0, WM_SF_CLEANPOINT, 200}};
        media::headless::setSyncReaderFactory([&](IWMSyncReader** reader) {
            *reader = new FakeReader(c.w, c.h, c.frameTime, samples);
            return S_OK;
        });
        rMovieOnMemory* movie = memoryMovie(bytes);
        uMovie unit;
        unit.setAudioEnable(false);
        unit.setMovie(movie);
        movie->release();
        step(unit);
        for (int i = 0; i < 1000 && unit.getStatus() == uMovie::STATE_OPENING; ++i) step(unit);
        EXPECT_EQ(unit.getStatus(), c.opens ? uMovie::STATE_READY : uMovie::STATE_IDLE) << c.label;
        media::headless::setSyncReaderFactory({});
    }
}

TEST_F(MovieTest, ShortOrDamagedSamplesGiveEmptyFrames) {
    const DWORD whole = 16 * 8 * 3 / 2;
    const std::vector<FakeReader::Sample> samples = {
        {whole, 0, WM_SF_CLEANPOINT, 200},
        {whole - 1, 333333, 0, 150},           // one byte short
        {whole, 666666, WM_SF_DATALOSS, 100},  // marked damaged
        {whole, 1000000, 0, 50},
    };
    media::headless::setSyncReaderFactory([&](IWMSyncReader** reader) {
        *reader = new FakeReader(16, 8, 333333, samples);
        return S_OK;
    });
    rMovieOnMemory* movie = memoryMovie(std::vector<u8>(64, 1));
    uMovie unit;
    unit.setAudioEnable(false);
    unit.setMovie(movie);
    movie->release();
    stepUntil(unit, uMovie::STATE_READY);
    media::headless::setSyncReaderFactory({});
    uMovie::Player* player = unit.getPlayer();
    std::vector<u8> y(128), u(32), v(32);
    uMovie::Frame frame{0, y.data(), u.data(), v.data()};
    const int expected[4][2] = {{200, 0}, {0, -1}, {0, -1}, {50, 0}};
    for (const auto& e : expected) {
        ASSERT_TRUE(player->getFrame(&frame));
        EXPECT_EQ(y[0], e[0]);
        if (e[1] < 0) {
            EXPECT_EQ(frame.delay, -1);
        }
    }
    EXPECT_FALSE(player->getFrame(&frame));
}

TEST_F(MovieTest, LoopingMovieWithoutPicturesEndsInFailure) {
    // No pass ever gives a picture, so a loop must not rewind for ever: the
    // unit leaves "opening" and closes, as for any movie that cannot play.
    media::headless::setSyncReaderFactory([](IWMSyncReader** reader) {
        *reader = new FakeReader(16, 8, 333333, {});
        return S_OK;
    });
    rMovieOnMemory* movie = memoryMovie(std::vector<u8>(64, 1));
    uMovie unit;
    unit.setAudioEnable(false);
    unit.mLoop = true;
    unit.setMovie(movie);
    movie->release();
    step(unit);
    for (int i = 0; i < 200 && unit.getStatus() == uMovie::STATE_OPENING; ++i) step(unit);
    EXPECT_EQ(unit.getStatus(), uMovie::STATE_IDLE);
    EXPECT_EQ(unit.getPlayerStatus(), 0u);
    EXPECT_EQ(unit.getDrawFrame(), static_cast<u32>(-1));
    media::headless::setSyncReaderFactory({});
}

TEST(MovieStreamTest, AdapterOverMemoryAndFile) {
    const u8 data[10] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    auto* memory = new uMovie::StreamAdapter(data, sizeof(data));
    IStream* asStream = nullptr;
    ASSERT_EQ(memory->QueryInterface(IID_IStream, reinterpret_cast<void**>(&asStream)), S_OK);
    EXPECT_EQ(memory->getRefCount(), 2u);
    asStream->Release();
    void* none = nullptr;
    EXPECT_EQ(memory->QueryInterface(IID_IWMHeaderInfo, &none), E_NOINTERFACE);
    u8 out[16] = {};
    ULONG got = 0;
    LARGE_INTEGER at{};
    ULARGE_INTEGER position{};
    at.QuadPart = 8;
    ASSERT_EQ(memory->Seek(at, STREAM_SEEK_SET, &position), S_OK);
    EXPECT_EQ(memory->Read(out, 5, &got), S_OK);  // cut at the end
    EXPECT_EQ(got, 2u);
    EXPECT_EQ(out[1], 9);
    EXPECT_EQ(memory->Read(out, 5, &got), S_FALSE);
    at.QuadPart = -20;  // before the start: the end
    memory->Seek(at, STREAM_SEEK_CUR, &position);
    EXPECT_EQ(position.QuadPart, 10u);
    at.QuadPart = -4;
    memory->Seek(at, STREAM_SEEK_END, &position);
    EXPECT_EQ(position.QuadPart, 6u);
    STATSTG stat{};
    EXPECT_EQ(memory->Stat(&stat, STATFLAG_DEFAULT), E_INVALIDARG);
    ASSERT_EQ(memory->Stat(&stat, STATFLAG_NONAME), S_OK);
    EXPECT_EQ(stat.type, STGTY_STREAM);
    EXPECT_EQ(stat.cbSize.QuadPart, 10u);
    EXPECT_EQ(memory->Write(data, 1, nullptr), E_NOTIMPL);
    memory->Release();

    TempFolder folder;
    const std::string path = folder.path + "/m.wmv";
    std::ofstream(path, std::ios::binary).write("abcdefgh", 8);
    auto* file = new uMovie::StreamAdapter;
    EXPECT_EQ(file->Stat(&stat, STATFLAG_NONAME), E_UNEXPECTED);
    at.QuadPart = 0;
    EXPECT_EQ(file->Seek(at, STREAM_SEEK_SET, &position), E_FAIL);
    ASSERT_TRUE(file->openFile(path.c_str()));
    at.QuadPart = 3;
    file->Seek(at, STREAM_SEEK_SET, &position);
    EXPECT_EQ(position.QuadPart, 3u);
    EXPECT_EQ(file->Read(out, 16, &got), S_OK);
    EXPECT_EQ(got, 5u);
    EXPECT_EQ(out[0], 'd');
    EXPECT_EQ(file->Read(out, 16, &got), S_FALSE);
    ASSERT_EQ(file->Stat(&stat, STATFLAG_NONAME), S_OK);
    EXPECT_EQ(stat.cbSize.QuadPart, 8u);
    file->Release();
}

// A stream whose size promises more than it delivers.
class ShortStream : public KzStream {
public:
    bool isReadable() override { return true; }
    u32 getSize() override { return 100; }
    u32 read(void* buffer, u32 size) override {
        const u32 n = size < 10 ? size : 10;
        std::memset(buffer, 1, n);
        return n;
    }
};

TEST(MovieResourceTest, LoadsCheckTheirStreams) {
    rMovieOnMemory memory;
    ShortStream shortStream;
    EXPECT_FALSE(memory.load(&shortStream));
    EXPECT_EQ(memory.getData(), nullptr);
    EXPECT_EQ(memory.getDataSize(), 0u);
    EXPECT_EQ(memory.getAttr(), 16u);
    EXPECT_STREQ(memory.getExtension(), "mem.wmv");

    rMovieOnDisk disk;
    u8 bytes[4] = {};
    KzMemoryStream inMemory(bytes, 4, KzMemoryStream::MODE_READ);
    EXPECT_FALSE(disk.load(&inMemory));
    EXPECT_EQ(disk.getAttr(), 2064u);
    TempFolder folder;
    const std::string path = folder.path + "/m.wmv";
    std::ofstream(path, std::ios::binary).write("abcd", 4);
    KzFile file(path.c_str(), KzFile::MODE_READ);
    KzFileStream stream(&file);
    ASSERT_TRUE(disk.load(&stream));
    EXPECT_TRUE(disk.isOnDisk());
    EXPECT_FALSE(disk.isOnMemory());
    EXPECT_STREQ(disk.getFilePath(), file.getPath());
    EXPECT_EQ(rMovieOnDiskInterMediate().getAttr(), 2056u);
    EXPECT_EQ(rMovieOnMemoryInterMediate().getAttr(), 8u);
    EXPECT_EQ(rMovie::DTI.newInstance(), nullptr);
}

}  // namespace
