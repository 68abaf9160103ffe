#pragma once
// rSoundStreamRequest ("stqr"): the stream sounds a caller may ask for
// (music, ambience, long voice lines). Each 140-byte request, found by its
// number through a u16 id map, names a source record and the values a
// stream voice takes when it starts. A source record copies the shape of
// its source file (channels, rate, samples, loop) so a stream is known
// before its source loads; an on-memory source loads with the resource, a
// streamed one on first use.
//
// File (little-endian): a 56-byte header ("STQR", version 1, the counts of
// sources, requests and tables A to D, the offsets of the source entries,
// the requests and tables A to D); 36-byte source entries (path offset,
// info word, samples, channels, rate, loop start and end, class id,
// flags); the requests; the speaker-set tables; the paths. The image is
// kept read-only; the source and speaker set of each request are held
// beside it, so the file's words (the in-memory words at request offsets
// 132 and 136 among them) write back unchanged.
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/resource/cResource.h"
#include "engine/sound/cSoundSpeakerTables.h"

class rSoundStreamRequest : public cResource {
    KZ_DTI_DECLARE(rSoundStreamRequest)
public:
    static constexpr u32 VERSION = 1;
    static constexpr u32 HEADER_SIZE = 56;
    static constexpr u32 SOURCE_SIZE = 36;
    static constexpr u32 REQUEST_SIZE = 140;
    static constexpr u32 MAX_PATH_LENGTH = 258;

    struct SourceRecord {
        std::string path;
        u32 infoWord = 0;
        u32 sampleCount = 0;
        u32 channelCount = 0;
        u32 sampleRate = 0;
        u32 loopStart = 0;
        u32 loopEnd = 0;
        u32 requestType = 0;  // 0 on-memory, 1 streamed
        u16 createFlags = 0;
        u32 classId = 0;
        u32 sourceFlags = 0;
        cResource* source = nullptr;
        std::mutex lock;
    };

    class Request {
    public:
        const u8* getBytes() const { return mpBytes; }
        u16 getRequestNo() const;
        // 6 or more counts as 1 (music).
        u32 getCategory() const;
        u32 getKind() const;
        u32 getSourceType() const;
        s16 getNextRequestNo() const;
        u32 getFadeTime() const;
        s32 getSourceIndex() const;
        u32 getBufferMode() const;
        s32 getSpeakerSetIndex() const;

        SourceRecord* getSource() const { return mpSource; }
        const u8* getSpeakerSet() const { return mpSpeakerSet; }

    private:
        friend class rSoundStreamRequest;
        const u8* mpBytes = nullptr;
        SourceRecord* mpSource = nullptr;
        const u8* mpSpeakerSet = nullptr;
    };

    rSoundStreamRequest();
    ~rSoundStreamRequest() override;

    const char* getExtension() override { return "stqr"; }
    bool postLoad() override;
    bool load(KzStream* stream) override;
    bool save(KzStream* stream) override;
    void unload() override;

    const Request* getRequest(u32 requestNo) const;
    const Request* getRequestAt(u32 index) const { return index < mRequests.size() ? &mRequests[index] : nullptr; }
    u32 getRequestNum() const { return static_cast<u32>(mRequests.size()); }
    u32 getSourceNum() const { return static_cast<u32>(mSources.size()); }
    SourceRecord* getSourceRecord(u32 index) const { return index < mSources.size() ? mSources[index].get() : nullptr; }
    u32 getIdMapLength() const { return static_cast<u32>(mIdMap.size()); }
    const cSoundSpeakerTables& getSpeakerTables() const { return mTables; }

    // The record's source, made through the resource manager on first use
    // (under the record's lock, so two threads make it once); null when it
    // has no path or cannot be made.
    static cResource* getSource(SourceRecord* record);

private:
    std::vector<u8> mImage;
    std::vector<Request> mRequests;
    std::vector<std::unique_ptr<SourceRecord>> mSources;
    cSoundSpeakerTables mTables;
    std::vector<u16> mIdMap;
};
