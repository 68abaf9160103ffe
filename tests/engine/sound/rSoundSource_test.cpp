#include "engine/sound/rSoundSource.h"

#include <gtest/gtest.h>
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/core/KzFile.h"
#include "engine/core/KzFileStream.h"
#include "engine/core/KzPropertyList.h"
#include "engine/core/KzStream.h"
#include "engine/resource/sResource.h"
#include "engine/sound/nSoundMSADPCM.h"
#include "engine/sound/rSoundSourceMSADPCM.h"
#include "engine/sound/rSoundSourceOggVorbis.h"
#include "tests/support/SoundSourceWriter.h"

namespace {

// A source whose header is whatever the test sets: for the base's cursor,
// marker and loading rules.
class rPlainTestSource : public rSoundSourcePC {
    KZ_DTI_DECLARE(rPlainTestSource)
public:
    bool readHeader() override { return mAccept; }
    u32 getDataOffset() override { return mOffset; }
    // Markers (sorted by position) and loop, indexed as a reader would.
    void setMarkers(const std::vector<Marker>& markers, u32 loopStart, u32 loopEnd, u32 samples) {
        freeMarkers();
        mpMarkers = static_cast<Marker*>(allocateBlock(markers.size() * sizeof(Marker)));
        for (size_t i = 0; i < markers.size(); ++i) mpMarkers[i] = markers[i];
        mInfo.MarkerNum = static_cast<u32>(markers.size());
        mInfo.LoopStart = loopStart;
        mInfo.LoopEnd = loopEnd;
        mInfo.Samples = samples;
        buildMarkerIndex();
    }
    bool mAccept = true;
    u32 mOffset = 0;
};
KZ_DTI_DEFINE(rPlainTestSource, rSoundSourcePC, 0, 0);

// A stream that is neither a file nor a memory stream, delivering a buffer
// (or less than it announces).
class SourceTestStream : public KzStream {
    KZ_DTI_DECLARE(SourceTestStream)
public:
    SourceTestStream() = default;
    SourceTestStream(std::vector<u8> data, u32 announced) : mData(std::move(data)), mAnnounced(announced) {}
    bool isReadable() override { return true; }
    u32 getSize() override { return mAnnounced; }
    u32 read(void* buffer, u32 size) override {
        const u32 n = std::min<u32>(size, static_cast<u32>(mData.size()) - mAt);
        std::memcpy(buffer, mData.data() + mAt, n);
        mAt += n;
        return n;
    }

private:
    std::vector<u8> mData;
    u32 mAnnounced = 0;
    u32 mAt = 0;
};
KZ_DTI_DEFINE(SourceTestStream, KzStream, 0, 0);

std::vector<u8> sourceCountingBytes(u32 n) {
    std::vector<u8> bytes(n);
    for (u32 i = 0; i < n; ++i) bytes[i] = static_cast<u8>(i * 7 + 1);
    return bytes;
}

bool loadSourceMemory(rSoundSource& source, std::vector<u8>& bytes) {
    KzMemoryStream stream(bytes.data(), static_cast<u32>(bytes.size()), KzMemoryStream::MODE_READ);
    return source.load(&stream);
}

// A resource folder in a temporary folder with a resource manager over it.
class SoundSourceFiles : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/quenvar_soundsrc_XXXXXX";
        root = mkdtemp(pattern);
        std::filesystem::create_directories(root + "/resource/sound");
        saved = getCurrentFolder();
        ASSERT_TRUE(setCurrentFolder(root.c_str()));
        manager = new sResource;
    }
    void TearDown() override {
        delete manager;
        setCurrentFolder(saved.c_str());
        std::filesystem::remove_all(root);
    }
    void write(const std::string& relative, const std::vector<u8>& bytes) {
        std::ofstream(root + "/resource/" + relative, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    // Loads through a file stream: the source then streams from its file.
    bool loadStreamed(rSoundSource& source, const char* path, const std::string& file) {
        source.setPath(path);
        KzFile handle;
        handle.open((root + "/resource/" + file).c_str(), KzFile::MODE_READ);
        KzFileStream stream(&handle);
        const bool ok = source.load(&stream);
        handle.close();
        return ok;
    }
    std::string root, saved;
    sResource* manager = nullptr;
};

}  // namespace

TEST(rSoundSource, DescriptorsAndDefaults) {
    EXPECT_TRUE(rSoundSource::DTI.isAbstract());
    EXPECT_FALSE(rSoundSourcePC::DTI.isAbstract());
    EXPECT_TRUE(rSoundSourceMSADPCM::DTI.isKindOf(&rSoundSourcePC::DTI));
    rSoundSourceOggVorbis ogg;
    rSoundSourceMSADPCM adpcm;
    rSoundSourcePC pc;
    EXPECT_EQ(ogg.getInfo()->Format, 3u);
    EXPECT_EQ(adpcm.getInfo()->Format, 2u);
    EXPECT_EQ(pc.getInfo()->Format, 0u);
    EXPECT_STREQ(ogg.getExtension(), "sngw");
    EXPECT_STREQ(adpcm.getExtension(), "xsew");
    EXPECT_STREQ(pc.getExtension(), "");
    EXPECT_EQ(pc.getSourceType(), &rSoundSource::DTI);
    EXPECT_EQ(adpcm.getSourceType(), &rSoundSourceMSADPCM::DTI);
    EXPECT_TRUE(pc.isQualityLevel(3));
    EXPECT_FALSE(pc.readHeader());
    EXPECT_EQ(pc.getVersion(), 0u);
    // The information block's reflected fields, read-only for the tools.
    ogg.getInfo()->Samples = 1234;
    KzPropertyList list;
    ogg.createProperty(&list);
    for (const char* name : {"Channels", "SampleRate", "BitPerSample", "BitRate", "Duration", "Samples", "Format",
                             "MarkerNum"}) {
        const KzProperty* field = list.findByName(name);
        ASSERT_NE(field, nullptr) << name;
        EXPECT_EQ(field->mAttr & KzProperty::ATTR_READONLY, KzProperty::ATTR_READONLY) << name;
    }
    EXPECT_EQ(list.findByName("Samples")->getU32(), 1234u);
    EXPECT_EQ(list.findByName("Duration")->mType, KzProperty::TYPE_F32);
    // Nothing to open, nothing to close.
    EXPECT_FALSE(pc.open());
    EXPECT_FALSE(pc.close());
    EXPECT_FALSE(pc.loadToMemory());
}

TEST(rSoundSource, MemoryReadsFollowEachCursorAndStopAtTheEnd) {
    std::vector<u8> bytes = sourceCountingBytes(100);
    rPlainTestSource source;
    ASSERT_TRUE(loadSourceMemory(source, bytes));
    EXPECT_TRUE(source.isInMemory());
    EXPECT_EQ(source.getInfo()->FileSize, 100u);
    u8 out[64];
    u32 cursor = 90;
    // Nothing is read while the source is not open.
    EXPECT_EQ(source.read(out, 4, &cursor), 0u);
    ASSERT_TRUE(source.open());
    EXPECT_EQ(source.read(out, 64, &cursor), 10u);
    EXPECT_EQ(out[0], bytes[90]);
    EXPECT_EQ(cursor, 100u);
    // A cursor at or past the end reads nothing (no huge count).
    EXPECT_EQ(source.read(out, 64, &cursor), 0u);
    cursor = 5000;
    EXPECT_EQ(source.read(out, 64, &cursor), 0u);
    EXPECT_EQ(cursor, 5000u);
    // The default cursor is independent of the caller's.
    EXPECT_EQ(source.read(out, 3, nullptr), 3u);
    EXPECT_EQ(source.getDefaultCursor(), 3u);
    EXPECT_EQ(out[2], bytes[2]);
    source.rewind(nullptr);
    EXPECT_EQ(source.getDefaultCursor(), 0u);
    EXPECT_TRUE(source.close());
    EXPECT_FALSE(source.close());
    // A borrowed buffer is the caller's: the source reads it in place.
    const u8* data = nullptr;
    u32 samples = 1;
    EXPECT_TRUE(source.getData(&data, &samples, 0));
    EXPECT_EQ(data, bytes.data());
}

TEST(rSoundSource, OtherStreamsAreCopiedAndShortOnesRefused) {
    std::vector<u8> bytes = sourceCountingBytes(300);
    rPlainTestSource source;
    SourceTestStream whole(bytes, 300);
    ASSERT_TRUE(source.load(&whole));
    const u8* data = nullptr;
    source.mOffset = 10;
    source.getData(&data, nullptr, 0);
    ASSERT_NE(data, nullptr);
    EXPECT_NE(data, bytes.data() + 10);
    EXPECT_EQ(data[0], bytes[10]);
    // It delivers fewer bytes than it announces: refused, left empty.
    SourceTestStream shortStream(bytes, 400);
    EXPECT_FALSE(source.load(&shortStream));
    EXPECT_FALSE(source.isInMemory());
    EXPECT_EQ(source.getInfo()->FileSize, 0u);
    // A refused header leaves the source empty too.
    source.mAccept = false;
    SourceTestStream again(bytes, 300);
    EXPECT_FALSE(source.load(&again));
    EXPECT_FALSE(source.open());
}

TEST(rSoundSource, OpenSourcesAreNotReloadedAndDestroyedOpenSourcesFreeEverything) {
    std::vector<u8> bytes = sourceCountingBytes(64);
    auto* source = new rPlainTestSource();
    SourceTestStream copy(bytes, 64);
    ASSERT_TRUE(source->load(&copy));
    source->setMarkers({{1, 5}, {2, 9}}, 0, 0, 100);
    ASSERT_TRUE(source->open());
    std::vector<u8> other = sourceCountingBytes(32);
    EXPECT_FALSE(loadSourceMemory(*source, other));
    EXPECT_EQ(source->getInfo()->FileSize, 64u);
    // Still open: the owned copy, markers and index go with the source (the
    // leak checker of the sanitizer build watches this).
    delete source;
}

TEST(rSoundSource, CursorMovesCutToTheLastByteOnlyWhileOpen) {
    std::vector<u8> bytes = sourceCountingBytes(50);
    rPlainTestSource source;
    ASSERT_TRUE(loadSourceMemory(source, bytes));
    u32 cursor = 3;
    source.mOffset = 80;
    // Not open: the target comes back and no cursor moves.
    EXPECT_EQ(source.seekDataTop(&cursor), 80u);
    EXPECT_EQ(cursor, 3u);
    ASSERT_TRUE(source.open());
    EXPECT_EQ(source.seekDataTop(&cursor), 49u);
    EXPECT_EQ(cursor, 49u);
    source.mOffset = 20;
    EXPECT_EQ(source.seekDataTop(nullptr), 20u);
    EXPECT_EQ(source.getDefaultCursor(), 20u);
    // Without a loop, the loop top is the loop start, unmoved.
    source.getInfo()->LoopStart = source.getInfo()->LoopEnd = 77;
    EXPECT_EQ(source.seekLoopTop(&cursor), 77u);
    EXPECT_EQ(cursor, 49u);
    source.getInfo()->LoopEnd = 90;
    EXPECT_EQ(source.seekLoopTop(&cursor), 0u);
    EXPECT_EQ(cursor, 0u);
    EXPECT_TRUE(source.close());

    // A file of size 0 has no last byte: the cursor stays at 0.
    std::vector<u8> none(1);
    rPlainTestSource empty;
    KzMemoryStream stream(none.data(), 0, KzMemoryStream::MODE_READ);
    ASSERT_TRUE(empty.load(&stream));
    ASSERT_TRUE(empty.open());
    empty.mOffset = 10;
    cursor = 5;
    EXPECT_EQ(empty.seekDataTop(&cursor), 0u);
    EXPECT_EQ(cursor, 0u);
    EXPECT_TRUE(empty.close());
}

TEST(rSoundSource, MarkerLookUps) {
    std::vector<u8> bytes = sourceCountingBytes(16);
    rPlainTestSource source;
    ASSERT_TRUE(loadSourceMemory(source, bytes));
    // Ids 127 and up are kept but not indexed; a later id 4 wins.
    source.setMarkers({{4, 100}, {127, 200}, {9, 300}, {4, 400}, {200, 500}}, 150, 450, 1000);
    EXPECT_EQ(source.findMarkerById(4), 3);
    EXPECT_EQ(source.findMarkerById(9), 2);
    EXPECT_EQ(source.findMarkerById(127), 0xFFFF);
    EXPECT_EQ(source.findMarkerById(200), 0xFFFF);
    EXPECT_EQ(source.findMarkerById(5), 0xFFFF);
    EXPECT_EQ(source.getMarkerPosition(1), 200u);
    EXPECT_EQ(source.getMarkerPosition(4), 0u);  // at or past the loop end
    EXPECT_EQ(source.getMarkerPosition(5), 0u);

    struct Case {
        u32 position;
        u16 marker;
    };
    const Case cases[] = {
        {0, 0}, {100, 0}, {101, 1}, {250, 2}, {300, 2}, {301, 3}, {400, 3},
        {449, 1},  // the next marker lies past the loop end: wraps to the first after the loop start
        {450, 0xFFFF},  // at the loop end
        {5000, 0xFFFF},
    };
    for (const Case& c : cases) EXPECT_EQ(source.findMarkerByPosition(c.position), c.marker) << c.position;

    // A marker past the end: the one before it decides the wrap.
    source.setMarkers({{1, 100}, {2, 300}, {3, 900}}, 150, 450, 1000);
    EXPECT_EQ(source.findMarkerByPosition(200), 1);
    EXPECT_EQ(source.findMarkerByPosition(350), 1);  // marker 2 lies after the loop start: wrap to 150
    source.setMarkers({{1, 100}, {2, 120}, {3, 900}}, 150, 450, 1000);
    EXPECT_EQ(source.findMarkerByPosition(130), 0xFFFF);  // marker 2 lies before the loop start
    // Without a loop the end is the length, and nothing wraps.
    source.setMarkers({{1, 100}, {2, 300}}, 0, 0, 1000);
    EXPECT_EQ(source.findMarkerByPosition(300), 0xFFFF);
    EXPECT_EQ(source.findMarkerByPosition(200), 1);
    EXPECT_EQ(source.getMarkerPosition(1), 300u);
    // The first marker at or past the end: none at all.
    source.setMarkers({{1, 2000}}, 0, 0, 1000);
    EXPECT_EQ(source.findMarkerByPosition(5), 0xFFFF);
    // The last marker standing exactly on the loop start wraps once and
    // answers it, instead of wrapping forever.
    source.setMarkers({{1, 10}, {2, 150}}, 150, 450, 1000);
    EXPECT_EQ(source.findMarkerByPosition(200), 1);
    EXPECT_EQ(source.findMarkerByPosition(150), 1);
}

TEST(rSoundSourceMSADPCM, HeaderFieldsAndLoopRecord) {
    struct Case {
        u32 channels;
        u32 loopStart;
        u32 lastFrame;
        u32 loopEnd;
    };
    const Case cases[] = {{1, 0, 0, 0}, {2, 10, 99, 100}, {1, 64, 1023, 1024}};
    for (const Case& c : cases) {
        soundsource::XsewSpec spec;
        spec.channels = c.channels;
        spec.loopStart = c.loopStart;
        spec.lastFrame = c.lastFrame;
        std::vector<u8> file = soundsource::makeXsew(spec);
        rSoundSourceMSADPCM source;
        ASSERT_TRUE(loadSourceMemory(source, file));
        const rSoundSource::SourceInfo& info = *source.getInfo();
        EXPECT_EQ(info.Channels, c.channels);
        EXPECT_EQ(info.BitPerSample, 16u);
        EXPECT_EQ(info.Format, 2u);
        EXPECT_EQ(info.Samples, 0u);
        EXPECT_EQ(info.LoopStart, c.loopStart);
        EXPECT_EQ(info.LoopEnd, c.loopEnd);
        EXPECT_EQ(info.DataSize, spec.blocks * 70 * c.channels);
        EXPECT_EQ(source.getDataOffset(), 28u + 52u);
        EXPECT_EQ(source.getBytes(10), 20u * c.channels);
        EXPECT_EQ(source.getVersion(), 1u);
        EXPECT_EQ(source.getTimeStamp().year, 2025);
        EXPECT_EQ(source.getTimeStamp().minute, 55);
        EXPECT_EQ(source.getFormatBlock()[2], c.channels);
        EXPECT_EQ(source.getOpenCount(), 0);
    }
}

TEST(rSoundSourceMSADPCM, RefusesHeadersThatDoNotFitTheFile) {
    struct Case {
        const char* name;
        std::vector<u8> file;
    };
    soundsource::XsewSpec spec;
    std::vector<u8> good = soundsource::makeXsew(spec);
    auto patched = [&](size_t at, u32 value) {
        std::vector<u8> f = good;
        for (int i = 0; i < 4; ++i) f[at + i] = static_cast<u8>(value >> (8 * i));
        return f;
    };
    soundsource::XsewSpec version2 = spec;
    version2.version = 2;
    std::vector<u8> noChannels = good;
    noChannels[22] = noChannels[23] = 0;
    const size_t dataSizeAt = 20 + 52 + 4;
    const Case cases[] = {
        {"version 2", soundsource::makeXsew(version2)},
        {"no channels", noChannels},
        {"format size wraps", patched(16, 0xFFFFFFF0)},
        {"format size past the end", patched(16, 5000)},
        {"data size wraps", patched(dataSizeAt, 0xFFFFFFB0)},
        {"data size past the end", patched(dataSizeAt, static_cast<u32>(good.size()))},
        {"cut short", std::vector<u8>(good.begin(), good.end() - 1)},
        {"header only", std::vector<u8>(good.begin(), good.begin() + 40)},
    };
    for (const Case& c : cases) {
        std::vector<u8> file = c.file;
        rSoundSourceMSADPCM source;
        EXPECT_FALSE(loadSourceMemory(source, file)) << c.name;
        EXPECT_EQ(source.getInfo()->Channels, 0u) << c.name;
        EXPECT_EQ(source.getOpenCount(), 0) << c.name;
        EXPECT_FALSE(source.isInMemory()) << c.name;
    }
    // A longer format section moves the data.
    soundsource::XsewSpec wide = spec;
    wide.formatSize = 60;
    std::vector<u8> file = soundsource::makeXsew(wide);
    rSoundSourceMSADPCM source;
    ASSERT_TRUE(loadSourceMemory(source, file));
    EXPECT_EQ(source.getDataOffset(), 88u);
}

TEST(nSoundMSADPCM, BlocksDecodeBackToTheirTone) {
    for (u32 channels = 1; channels <= 2; ++channels) {
        const std::vector<s16> tone = soundsource::adpcmTone(channels, 4 * 128);
        const std::vector<u8> data = soundsource::encodeAdpcm(tone, channels);
        ASSERT_EQ(data.size(), 4u * nSoundMSADPCM::getBlockSize(channels));
        std::vector<s16> out(tone.size() + 8, 0x5A5A);
        EXPECT_EQ(nSoundMSADPCM::decode(data.data(), static_cast<u32>(data.size()), channels, out.data(), 1000), 512u);
        double signal = 0.0;
        double noise = 0.0;
        for (size_t i = 0; i < tone.size(); ++i) {
            signal += double(tone[i]) * tone[i];
            noise += double(out[i] - tone[i]) * (out[i] - tone[i]);
        }
        // A clean tone keeps well over 20 dB of signal to noise.
        EXPECT_GT(signal, 100.0 * noise) << channels;
        // The header's samples come back exactly, older first.
        EXPECT_EQ(out[0], tone[0]);
        EXPECT_EQ(out[channels], tone[channels]);
        EXPECT_EQ(out[tone.size()], 0x5A5A);
        // Asked for fewer frames, it stops there.
        std::vector<s16> few(300 * channels + 4, 0x5A5A);
        EXPECT_EQ(nSoundMSADPCM::decode(data.data(), static_cast<u32>(data.size()), channels, few.data(), 300), 300u);
        EXPECT_EQ(few[300 * channels], 0x5A5A);
    }
    // Bad predictors, short blocks and other channel counts decode nothing.
    std::vector<u8> block(70, 0);
    s16 out[256];
    EXPECT_TRUE(nSoundMSADPCM::decodeBlock(block.data(), 70, 1, out));
    block[0] = 7;
    EXPECT_FALSE(nSoundMSADPCM::decodeBlock(block.data(), 70, 1, out));
    block[0] = 0;
    EXPECT_FALSE(nSoundMSADPCM::decodeBlock(block.data(), 69, 1, out));
    EXPECT_FALSE(nSoundMSADPCM::decodeBlock(block.data(), 70, 2, out));
    EXPECT_EQ(nSoundMSADPCM::getBlockSize(3), 0u);
    EXPECT_EQ(nSoundMSADPCM::decode(block.data(), 69, 1, out, 128), 0u);
}

TEST_F(SoundSourceFiles, StreamedSourcesOpenTheirFileOnceAndReadByCursor) {
    soundsource::OggSpec spec;
    spec.frames = 48000;
    const std::vector<u8> ogg = soundsource::makeOggVorbis(spec);
    write("sound/tone.sngw", ogg);
    rSoundSourceOggVorbis source;
    ASSERT_TRUE(loadStreamed(source, "sound\\tone", "sound/tone.sngw"));
    EXPECT_TRUE(source.isStreamed());
    EXPECT_FALSE(source.isInMemory());
    EXPECT_EQ(source.getInfo()->Samples, 48000u);
    EXPECT_EQ(source.getOpenCount(), 0);
    EXPECT_FALSE(source.close());  // without open: false, and nothing changes

    ASSERT_TRUE(source.open());
    ASSERT_TRUE(source.open());
    EXPECT_EQ(source.getOpenCount(), 2);
    u32 a = 0;
    u32 b = 1000;
    std::vector<u8> readA(4096), readB(4096);
    EXPECT_EQ(source.read(readA.data(), 4096, &a), 4096u);
    EXPECT_EQ(source.read(readB.data(), 4096, &b), 4096u);
    EXPECT_EQ(std::vector<u8>(ogg.begin(), ogg.begin() + 4096), readA);
    EXPECT_EQ(std::vector<u8>(ogg.begin() + 1000, ogg.begin() + 5096), readB);
    EXPECT_EQ(a, 4096u);
    EXPECT_EQ(b, 5096u);
    EXPECT_TRUE(source.close());
    EXPECT_EQ(source.read(readA.data(), 16, &a), 16u);  // the last user still reads
    EXPECT_TRUE(source.close());
    EXPECT_EQ(source.read(readA.data(), 16, &a), 0u);
    EXPECT_FALSE(source.close());

    // Moved into memory for good: the same bytes, no file behind them.
    ASSERT_TRUE(source.loadToMemory());
    EXPECT_FALSE(source.isStreamed());
    EXPECT_TRUE(source.isInMemory());
    EXPECT_TRUE(source.loadToMemory());
    std::filesystem::remove(root + "/resource/sound/tone.sngw");
    ASSERT_TRUE(source.open());
    a = 1000;
    EXPECT_EQ(source.read(readB.data(), 4096, &a), 4096u);
    EXPECT_EQ(std::vector<u8>(ogg.begin() + 1000, ogg.begin() + 5096), readB);
    EXPECT_TRUE(source.close());
}

TEST_F(SoundSourceFiles, AStreamedSourceWhoseFileIsGoneFailsToOpen) {
    soundsource::XsewSpec spec;
    write("sound/blip.xsew", soundsource::makeXsew(spec));
    rSoundSourceMSADPCM source;
    ASSERT_TRUE(loadStreamed(source, "sound\\blip", "sound/blip.xsew"));
    EXPECT_EQ(source.getDataOffset(), 80u);
    // A second open does not reopen the file: gone by then, it still serves.
    ASSERT_TRUE(source.open());
    std::filesystem::remove(root + "/resource/sound/blip.xsew");
    ASSERT_TRUE(source.open());
    u32 cursor = 0;
    EXPECT_EQ(source.seekDataTop(&cursor), 80u);
    u8 block[70];
    EXPECT_EQ(source.read(block, 70, &cursor), 70u);
    EXPECT_TRUE(source.close());
    EXPECT_TRUE(source.close());
    // Once the last user closed, the next open looks for the file again.
    EXPECT_FALSE(source.open());
    EXPECT_EQ(source.getOpenCount(), 0);
    EXPECT_FALSE(source.loadToMemory());
    EXPECT_TRUE(source.isStreamed());
}

TEST_F(SoundSourceFiles, AStreamedOggDecodesFromItsFile) {
    soundsource::OggSpec spec;
    spec.channels = 1;
    spec.frames = 30000;
    spec.comments = {"Ver=1", "LoopStart=0", "LoopEnd=20000"};
    write("sound/mono.sngw", soundsource::makeOggVorbis(spec));
    rSoundSourceOggVorbis source;
    ASSERT_TRUE(loadStreamed(source, "sound\\mono", "sound/mono.sngw"));
    OggVorbis_File decoder;
    u32 cursor = 0;
    rSoundSource::DecoderSource user{&source, &cursor};
    ASSERT_TRUE(source.openDecoder(&decoder, &user));
    std::vector<u8> buffer(8000 * 4);
    rSoundSource::DecodeRequest request{buffer.data(), 0, 0, 0, static_cast<u32>(buffer.size()), &decoder};
    u32 total = 0;
    for (int i = 0; i < 3; ++i) {
        source.lockSource();
        source.decode(&request);
        source.unlockSource();
        total += request.decoded;
    }
    EXPECT_EQ(total, 20000u);
    EXPECT_EQ(request.position, 0u);
    EXPECT_TRUE(source.seekDecoder(&decoder, 100));
    source.closeDecoder(&decoder);
    EXPECT_EQ(source.getOpenCount(), 0);
}

TEST_F(SoundSourceFiles, TwoVoicesOnOneStreamedSourceKeepTheirOwnPlace) {
    soundsource::OggSpec spec;
    spec.frames = 40000;
    write("sound/duet.sngw", soundsource::makeOggVorbis(spec));
    rSoundSourceOggVorbis source;
    ASSERT_TRUE(loadStreamed(source, "sound\\duet", "sound/duet.sngw"));
    struct Voice {
        OggVorbis_File decoder;
        u32 cursor = 0;
        rSoundSource::DecoderSource user{};
        std::vector<u8> buffer = std::vector<u8>(4096 * 4);
        std::vector<u8> pcm;
    };
    Voice voices[2];
    for (Voice& v : voices) {
        v.user = {&source, &v.cursor};
        ASSERT_TRUE(source.openDecoder(&v.decoder, &v.user));
    }
    EXPECT_EQ(source.getOpenCount(), 2);
    // The second voice starts later: it has decoded one buffer less.
    rSoundSource::DecodeRequest requests[2] = {
        {voices[0].buffer.data(), 0, 0, 0, static_cast<u32>(voices[0].buffer.size()), &voices[0].decoder},
        {voices[1].buffer.data(), 0, 0, 0, static_cast<u32>(voices[1].buffer.size()), &voices[1].decoder}};
    for (int step = 0; step < 40; ++step) {
        for (int v = 0; v < 2; ++v) {
            if (v == 1 && step == 0) continue;
            source.lockSource();
            source.decode(&requests[v]);
            source.unlockSource();
            voices[v].pcm.insert(voices[v].pcm.end(), voices[v].buffer.begin(),
                                 voices[v].buffer.begin() + requests[v].decoded * 4);
        }
    }
    EXPECT_EQ(voices[0].pcm.size(), 40000u * 4);
    EXPECT_EQ(voices[0].pcm, voices[1].pcm);
    for (Voice& v : voices) source.closeDecoder(&v.decoder);
    EXPECT_EQ(source.getOpenCount(), 0);
}
