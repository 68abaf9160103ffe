#include "platform/media/WindowsMedia.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

#include "tests/support/MemoryIStream.h"
#include "tests/support/MovieMaker.h"

namespace {

using testsupport::MemoryIStream;

class TempFolder {
public:
    TempFolder() {
        char pattern[] = "/tmp/quenvar_media_XXXXXX";
        mPath = mkdtemp(pattern);
    }
    ~TempFolder() { std::filesystem::remove_all(mPath); }
    std::string file(const char* name) const { return mPath + "/" + name; }

private:
    std::string mPath;
};

struct Sample {
    std::vector<BYTE> bytes;
    QWORD time = 0;
    QWORD duration = 0;
    DWORD flags = 0;
    DWORD output = 0;
};

// Reads every sample that is left.
std::vector<Sample> readAll(IWMSyncReader* reader) {
    std::vector<Sample> all;
    for (;;) {
        INSSBuffer* buffer = nullptr;
        Sample s;
        WORD stream = 0;
        HRESULT hr = reader->GetNextSample(0, &buffer, &s.time, &s.duration, &s.flags, &s.output, &stream);
        if (hr == NS_E_NO_MORE_SAMPLES) break;
        EXPECT_EQ(hr, S_OK);
        if (FAILED(hr)) break;
        BYTE* data = nullptr;
        DWORD length = 0;
        buffer->GetBufferAndLength(&data, &length);
        s.bytes.assign(data, data + length);
        buffer->Release();
        all.push_back(std::move(s));
    }
    return all;
}

std::vector<BYTE> mediaTypeBytes(IWMMediaProps* props) {
    DWORD size = 0;
    EXPECT_EQ(props->GetMediaType(nullptr, &size), S_OK);
    std::vector<BYTE> bytes(size);
    EXPECT_EQ(props->GetMediaType(reinterpret_cast<WM_MEDIA_TYPE*>(bytes.data()), &size), S_OK);
    return bytes;
}

// Selects the output's format of this subtype; false when it offers none.
bool selectFormat(IWMSyncReader* reader, DWORD output, const GUID& subtype) {
    DWORD count = 0;
    reader->GetOutputFormatCount(output, &count);
    for (DWORD i = 0; i < count; ++i) {
        IWMOutputMediaProps* props = nullptr;
        reader->GetOutputFormat(output, i, &props);
        std::vector<BYTE> type = mediaTypeBytes(props);
        bool match = IsEqualGUID(reinterpret_cast<WM_MEDIA_TYPE*>(type.data())->subtype, subtype);
        HRESULT hr = match ? reader->SetOutputProps(output, props) : S_OK;
        props->Release();
        if (match) return hr == S_OK;
    }
    return false;
}

class MediaReaderTest : public ::testing::Test {
protected:
    void SetUp() override { baseline = media::headless::liveObjects(); }
    void TearDown() override {
        if (reader) reader->Release();
        EXPECT_EQ(media::headless::liveObjects(), baseline);
    }
    HRESULT open(const moviemaker::Spec& spec, ULONG maxRead = 0) {
        std::string path = temp.file("movie.wmv");
        EXPECT_TRUE(moviemaker::make(path, spec));
        EXPECT_EQ(WMCreateSyncReader(nullptr, WMT_RIGHT_PLAYBACK, &reader), S_OK);
        auto* stream = new MemoryIStream(testsupport::readFile(path), maxRead);
        HRESULT hr = reader->OpenStream(stream);
        stream->Release();
        return hr;
    }
    TempFolder temp;
    IWMSyncReader* reader = nullptr;
    int baseline = 0;
};

TEST_F(MediaReaderTest, DeliversYv12FramesWithTheirTimesAndPcmAudio) {
    moviemaker::Spec spec;
    spec.audioRate = 48000;
    ASSERT_EQ(open(spec, 1000), S_OK);  // the stream hands out at most 1000 bytes per read
    DWORD outputs = 0;
    ASSERT_EQ(reader->GetOutputCount(&outputs), S_OK);
    ASSERT_EQ(outputs, 2u);
    // Output 0 is the video; it starts in its first format, RGB24.
    IWMOutputMediaProps* props = nullptr;
    ASSERT_EQ(reader->GetOutputProps(0, &props), S_OK);
    std::vector<BYTE> current = mediaTypeBytes(props);
    props->Release();
    auto* type = reinterpret_cast<WM_MEDIA_TYPE*>(current.data());
    EXPECT_TRUE(IsEqualGUID(type->majortype, WMMEDIATYPE_Video));
    EXPECT_TRUE(IsEqualGUID(type->subtype, WMMEDIASUBTYPE_RGB24));
    EXPECT_FALSE(type->bTemporalCompression);
    auto* info = reinterpret_cast<VIDEOINFOHEADER*>(type->pbFormat);
    EXPECT_EQ(info->bmiHeader.biWidth, 64);
    EXPECT_EQ(info->bmiHeader.biHeight, 48);
    EXPECT_NEAR(static_cast<double>(info->AvgTimePerFrame), 333333.0, 1000.0);
    ASSERT_TRUE(selectFormat(reader, 0, WMMEDIASUBTYPE_YV12));
    ASSERT_TRUE(selectFormat(reader, 1, WMMEDIASUBTYPE_PCM));
    WORD stream = 0;
    EXPECT_EQ(reader->GetStreamNumberForOutput(0, &stream), S_OK);
    EXPECT_EQ(reader->SetReadStreamSamples(stream, FALSE), S_OK);
    EXPECT_EQ(reader->SetReadStreamSamples(stream, TRUE), E_NOTIMPL);

    IWMHeaderInfo* header = nullptr;
    ASSERT_EQ(reader->QueryInterface(IID_IWMHeaderInfo, reinterpret_cast<void**>(&header)), S_OK);
    WORD headerStream = 0;
    WMT_ATTR_DATATYPE kind;
    QWORD duration = 0;
    WORD length = sizeof(duration);
    ASSERT_EQ(header->GetAttributeByName(&headerStream, g_wszWMDuration, &kind, reinterpret_cast<BYTE*>(&duration), &length),
              S_OK);
    header->Release();
    EXPECT_EQ(kind, WMT_TYPE_QWORD);
    // The video's third of a second, with the audio running a little longer.
    EXPECT_GE(duration, 3300000u);
    EXPECT_LE(duration, 4500000u);

    std::vector<Sample> samples = readAll(reader);
    std::vector<Sample> video, audio;
    for (Sample& s : samples) (s.output == 0 ? video : audio).push_back(s);
    ASSERT_EQ(video.size(), 10u);
    const int w = 64, h = 48;
    for (int i = 0; i < 10; ++i) {
        ASSERT_EQ(video[i].bytes.size(), static_cast<std::size_t>(w * h * 3 / 2));
        // The audio encoder's delay moves the whole file a little later.
        EXPECT_NEAR(video[i].time - video[0].time, i * 333333.0, 10001.0) << i;
        EXPECT_NEAR(video[i].bytes[w * h / 2 + w / 2], moviemaker::lumaOf(i), 3) << i;
        // V plane first, then U.
        EXPECT_NEAR(video[i].bytes[w * h + 10], moviemaker::kChromaV, 3);
        EXPECT_NEAR(video[i].bytes[w * h + w * h / 4 + 10], moviemaker::kChromaU, 3);
    }
    EXPECT_LT(video[0].time, 1000000u);
    EXPECT_TRUE(video[0].flags & WM_SF_CLEANPOINT);
    ASSERT_FALSE(audio.empty());
    std::size_t audioBytes = 0;
    for (const Sample& s : audio) {
        EXPECT_EQ(s.bytes.size() % 4, 0u);  // 16-bit stereo frames
        audioBytes += s.bytes.size();
    }
    EXPECT_NEAR(static_cast<double>(audioBytes), 48000.0 * 4 / 3, 48000.0 * 4 / 10);

    // Rewinding gives the first frame again, marked as a discontinuity.
    ASSERT_EQ(reader->SetRange(0, 0), S_OK);
    std::vector<Sample> again = readAll(reader);
    ASSERT_FALSE(again.empty());
    EXPECT_TRUE(again[0].flags & WM_SF_DISCONTINUITY);
    std::size_t frames = 0;
    for (const Sample& s : again) frames += s.output == 0;
    EXPECT_EQ(frames, 10u);
}

TEST_F(MediaReaderTest, AudioFormatsKeepTheFilesRate) {
    moviemaker::Spec spec;
    spec.audioRate = 44100;
    spec.audioChannels = 1;
    ASSERT_EQ(open(spec), S_OK);
    DWORD formats = 0;
    ASSERT_EQ(reader->GetOutputFormatCount(1, &formats), S_OK);
    ASSERT_GE(formats, 1u);
    for (DWORD i = 0; i < formats; ++i) {
        IWMOutputMediaProps* props = nullptr;
        reader->GetOutputFormat(1, i, &props);
        std::vector<BYTE> bytes = mediaTypeBytes(props);
        props->Release();
        auto* wave = reinterpret_cast<WAVEFORMATEX*>(reinterpret_cast<WM_MEDIA_TYPE*>(bytes.data())->pbFormat);
        EXPECT_EQ(wave->nSamplesPerSec, 44100u);
        EXPECT_EQ(wave->nChannels, 1);
    }
}

TEST_F(MediaReaderTest, RefusesWhatItDoesNotOffer) {
    ASSERT_EQ(open(moviemaker::Spec{}), S_OK);
    IWMOutputMediaProps* props = nullptr;
    ASSERT_EQ(reader->GetOutputProps(0, &props), S_OK);
    DWORD size = 0;
    props->GetMediaType(nullptr, &size);
    std::vector<BYTE> small(size - 1);
    DWORD smallSize = size - 1;
    EXPECT_EQ(props->GetMediaType(reinterpret_cast<WM_MEDIA_TYPE*>(small.data()), &smallSize), ASF_E_BUFFERTOOSMALL);
    // A picture of another size is not one of the output's formats.
    std::vector<BYTE> bytes = mediaTypeBytes(props);
    reinterpret_cast<VIDEOINFOHEADER*>(reinterpret_cast<WM_MEDIA_TYPE*>(bytes.data())->pbFormat)->bmiHeader.biWidth = 32;
    ASSERT_EQ(props->SetMediaType(reinterpret_cast<WM_MEDIA_TYPE*>(bytes.data())), S_OK);
    EXPECT_EQ(reader->SetOutputProps(0, props), NS_E_INVALID_OUTPUT_FORMAT);
    props->Release();
    BOOL on = TRUE;
    EXPECT_EQ(reader->SetOutputSetting(0, L"NoSuchSetting", WMT_TYPE_BOOL, reinterpret_cast<BYTE*>(&on), sizeof(on)),
              NS_E_UNSUPPORTED_PROPERTY);
    EXPECT_EQ(reader->SetOutputSetting(0, g_wszVideoSampleDurations, WMT_TYPE_BOOL, reinterpret_cast<BYTE*>(&on),
                                       sizeof(on)),
              S_OK);
    EXPECT_EQ(reader->GetOutputProps(5, &props), E_INVALIDARG);
}

TEST_F(MediaReaderTest, MalformedDataDoesNotOpen) {
    std::string path = temp.file("movie.wmv");
    ASSERT_TRUE(moviemaker::make(path, moviemaker::Spec{}));
    std::vector<unsigned char> good = testsupport::readFile(path);
    struct Case {
        const char* label;
        std::vector<unsigned char> bytes;
    };
    std::vector<unsigned char> noise(4096);
    for (std::size_t i = 0; i < noise.size(); ++i) noise[i] = static_cast<unsigned char>(i * 37 + 11);
    const Case cases[] = {
        {"empty", {}},
        {"noise", noise},
        {"header only", std::vector<unsigned char>(good.begin(), good.begin() + 40)},
    };
    for (const Case& c : cases) {
        IWMSyncReader* r = nullptr;
        ASSERT_EQ(WMCreateSyncReader(nullptr, WMT_RIGHT_PLAYBACK, &r), S_OK);
        auto* stream = new MemoryIStream(c.bytes);
        EXPECT_EQ(r->OpenStream(stream), NS_E_INVALID_DATA) << c.label;
        DWORD count = 0;
        EXPECT_EQ(r->GetOutputCount(&count), NS_E_INVALID_REQUEST) << c.label;
        stream->Release();
        r->Release();
    }
}

TEST_F(MediaReaderTest, InjectedFactoryAndFailure) {
    media::headless::failNextCreateSyncReader(E_OUTOFMEMORY);
    EXPECT_EQ(WMCreateSyncReader(nullptr, WMT_RIGHT_PLAYBACK, &reader), E_OUTOFMEMORY);
    EXPECT_EQ(reader, nullptr);
    int made = 0;
    media::headless::setSyncReaderFactory([&](IWMSyncReader**) {
        ++made;
        return E_FAIL;
    });
    EXPECT_EQ(WMCreateSyncReader(nullptr, WMT_RIGHT_PLAYBACK, &reader), E_FAIL);
    media::headless::setSyncReaderFactory({});
    EXPECT_EQ(made, 1);
}

class MediaWriterTest : public ::testing::Test {
protected:
    void SetUp() override { baseline = media::headless::liveObjects(); }
    void TearDown() override { EXPECT_EQ(media::headless::liveObjects(), baseline); }

    // Writes `frames` frames of w x h, frame i filled with colour (10 i, 100, 200) as blue, green, red.
    HRESULT writeMovie(const std::string& path, const GUID& subtype, int w, int h, int frames) {
        IWMWriter* writer = nullptr;
        IWMProfileManager* manager = nullptr;
        IWMProfile* profile = nullptr;
        IWMStreamConfig* config = nullptr;
        EXPECT_EQ(WMCreateWriter(nullptr, &writer), S_OK);
        EXPECT_EQ(WMCreateProfileManager(&manager), S_OK);
        EXPECT_EQ(manager->CreateEmptyProfile(WMT_VER_9_0, &profile), S_OK);
        EXPECT_EQ(profile->CreateNewStream(WMMEDIATYPE_Video, &config), S_OK);
        VIDEOINFOHEADER info{};
        info.AvgTimePerFrame = 333333;
        info.bmiHeader.biSize = 40;
        info.bmiHeader.biWidth = w;
        info.bmiHeader.biHeight = h;
        info.bmiHeader.biBitCount = 24;
        WM_MEDIA_TYPE type{};
        type.majortype = WMMEDIATYPE_Video;
        type.subtype = subtype;
        type.formattype = WMFORMAT_VideoInfo;
        type.cbFormat = sizeof(info);
        type.pbFormat = reinterpret_cast<BYTE*>(&info);
        EXPECT_EQ(config->SetMediaType(&type), S_OK);
        EXPECT_EQ(config->SetStreamNumber(1), S_OK);
        DWORD quality = 90;
        EXPECT_EQ(config->SetProperty(g_wszVBRQuality, WMT_TYPE_DWORD, reinterpret_cast<BYTE*>(&quality), 4), S_OK);
        EXPECT_EQ(profile->AddStream(config), S_OK);
        EXPECT_EQ(writer->SetProfile(profile), S_OK);
        EXPECT_EQ(writer->SetOutputFilename(media::widen(path.c_str()).c_str()), S_OK);
        IWMInputMediaProps* input = nullptr;
        EXPECT_EQ(writer->GetInputProps(0, &input), S_OK);
        EXPECT_EQ(writer->SetInputProps(0, input), S_OK);
        input->Release();
        HRESULT result = writer->BeginWriting();
        const DWORD row = ((w * 3 + 3) / 4) * 4;
        for (int i = 0; SUCCEEDED(result) && i < frames; ++i) {
            INSSBuffer* sample = nullptr;
            writer->AllocateSample(row * h, &sample);
            BYTE* data = nullptr;
            sample->GetBuffer(&data);
            std::memset(data, 0, row * h);
            for (int y = 0; y < h; ++y) {
                for (int x = 0; x < w; ++x) {
                    data[y * row + x * 3 + 0] = static_cast<BYTE>(10 * i);
                    data[y * row + x * 3 + 1] = 100;
                    data[y * row + x * 3 + 2] = 200;
                }
            }
            result = writer->WriteSample(0, static_cast<QWORD>(i) * 333333, 0, sample);
            sample->Release();
        }
        if (SUCCEEDED(result)) result = writer->EndWriting();
        config->Release();
        profile->Release();
        manager->Release();
        writer->Release();
        return result;
    }

    std::vector<Sample> readRgb(const std::string& path) {
        IWMSyncReader* reader = nullptr;
        WMCreateSyncReader(nullptr, WMT_RIGHT_PLAYBACK, &reader);
        auto* stream = new MemoryIStream(testsupport::readFile(path));
        std::vector<Sample> all;
        if (reader->OpenStream(stream) == S_OK) all = readAll(reader);
        stream->Release();
        reader->Release();
        return all;
    }

    TempFolder temp;
    int baseline = 0;
};

TEST_F(MediaWriterTest, StoredAndEncodedMoviesReadBack) {
    struct Case {
        const char* label;
        GUID subtype;
        int tolerance;
    };
    const Case cases[] = {
        {"rgb24", WMMEDIASUBTYPE_RGB24, 0},
        {"iyuv", WMMEDIASUBTYPE_IYUV, 6},
        {"wmv3", WMMEDIASUBTYPE_WMV3, 8},
    };
    for (const Case& c : cases) {
        std::string path = temp.file("out.wmv");
        ASSERT_EQ(writeMovie(path, c.subtype, 30, 20, 4), S_OK) << c.label;
        std::vector<Sample> frames = readRgb(path);
        ASSERT_EQ(frames.size(), 4u) << c.label;
        const std::size_t row = 92;  // 30 x 3 rounded up to 4
        for (int i = 0; i < 4; ++i) {
            ASSERT_EQ(frames[i].bytes.size(), row * 20) << c.label;
            const BYTE* px = &frames[i].bytes[10 * row + 15 * 3];
            EXPECT_NEAR(px[0], 10 * i, c.tolerance) << c.label << " frame " << i;
            EXPECT_NEAR(px[1], 100, c.tolerance) << c.label;
            EXPECT_NEAR(px[2], 200, c.tolerance) << c.label;
            EXPECT_NEAR(frames[i].time, i * 333333.0, 10001.0) << c.label;
        }
    }
}

TEST_F(MediaWriterTest, RefusesBadSamplesAndOrder) {
    IWMWriter* writer = nullptr;
    ASSERT_EQ(WMCreateWriter(nullptr, &writer), S_OK);
    EXPECT_EQ(writer->BeginWriting(), NS_E_INVALID_REQUEST);  // no profile
    INSSBuffer* sample = nullptr;
    writer->AllocateSample(16, &sample);
    EXPECT_EQ(writer->WriteSample(0, 0, 0, sample), NS_E_INVALID_REQUEST);
    sample->Release();
    writer->Release();
    media::headless::failNextCreateWriter(E_OUTOFMEMORY);
    EXPECT_EQ(WMCreateWriter(nullptr, &writer), E_OUTOFMEMORY);
}

}  // namespace
