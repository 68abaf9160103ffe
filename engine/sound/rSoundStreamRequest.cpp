#include "engine/sound/rSoundStreamRequest.h"

#include <cstring>

#include "engine/core/KzBufferedWriter.h"
#include "engine/resource/sResource.h"
#include "engine/sound/SoundDataBytes.h"

KZ_DTI_DEFINE(rSoundStreamRequest, cResource, 0, 0);

namespace {

constexpr u8 kStreamTag[4] = {'S', 'T', 'Q', 'R'};

void releaseStreamSource(cResource*& source) {
    if (!source) return;
    if (sResource* manager = sResource::getInstance())
        manager->release(source);
    else
        source->release();
    source = nullptr;
}

// The class a source record names before its file says otherwise.
u32 defaultStreamSourceClass() {
    const KzDTI* dti = KzDTI::find("rSoundSourceOggVorbis");
    return dti ? dti->getID() : 0;
}

}  // namespace

u16 rSoundStreamRequest::Request::getRequestNo() const { return nSoundData::getU16(mpBytes); }
u32 rSoundStreamRequest::Request::getCategory() const {
    const u32 category = nSoundData::getU32(mpBytes + 4);
    return category >= 6 ? 1 : category;
}
u32 rSoundStreamRequest::Request::getKind() const { return nSoundData::getU32(mpBytes + 8); }
u32 rSoundStreamRequest::Request::getSourceType() const { return nSoundData::getU32(mpBytes + 12); }
s16 rSoundStreamRequest::Request::getNextRequestNo() const { return nSoundData::getS16(mpBytes + 32); }
u32 rSoundStreamRequest::Request::getFadeTime() const { return nSoundData::getU32(mpBytes + 68); }
s32 rSoundStreamRequest::Request::getSourceIndex() const { return nSoundData::getS32(mpBytes + 92); }
u32 rSoundStreamRequest::Request::getBufferMode() const { return nSoundData::getU32(mpBytes + 96); }
s32 rSoundStreamRequest::Request::getSpeakerSetIndex() const { return nSoundData::getS32(mpBytes + 128); }

rSoundStreamRequest::rSoundStreamRequest() { mAttr = 0x12; }

rSoundStreamRequest::~rSoundStreamRequest() { unload(); }

void rSoundStreamRequest::unload() {
    for (auto& record : mSources) releaseStreamSource(record->source);
    mSources.clear();
    mRequests.clear();
    mTables.clear();
    mIdMap.clear();
    mImage.clear();
}

cResource* rSoundStreamRequest::getSource(SourceRecord* record) {
    if (!record) return nullptr;
    std::lock_guard<std::mutex> guard(record->lock);
    if (!record->source && !record->path.empty()) {
        sResource* manager = sResource::getInstance();
        KzDTI* dti = KzDTI::findById(record->classId);
        if (manager && dti && dti->isKindOf(&cResource::DTI))
            record->source = manager->create(dti, record->path.c_str(), record->createFlags);
    }
    return record->source;
}

bool rSoundStreamRequest::load(KzStream* stream) {
    std::vector<u8> image;
    if (!nSoundData::readWhole(stream, image) || image.size() < HEADER_SIZE) return false;
    const u8* data = image.data();
    const u64 size = image.size();
    if (std::memcmp(data, kStreamTag, 4) != 0 || nSoundData::getU32(data + 4) != VERSION) return false;
    const u32 sourceNum = nSoundData::getU32(data + 8);
    const u32 requestNum = nSoundData::getU32(data + 12);
    const u32 sourceAt = nSoundData::getU32(data + 32);
    const u32 requestAt = nSoundData::getU32(data + 36);
    if (requestNum >= 0xFFFFu) return false;
    if (sourceNum && u64{sourceAt} + u64{sourceNum} * SOURCE_SIZE > size) return false;
    if (requestNum && u64{requestAt} + u64{requestNum} * REQUEST_SIZE > size) return false;
    u32 counts[cSoundSpeakerTables::TABLE_NUM];
    u32 offsets[cSoundSpeakerTables::TABLE_NUM];
    for (u32 t = 0; t < cSoundSpeakerTables::TABLE_NUM; ++t) {
        counts[t] = nSoundData::getU32(data + 16 + 4 * t);
        offsets[t] = nSoundData::getU32(data + 40 + 4 * t);
    }
    cSoundSpeakerTables tables;
    if (!tables.read(data, size, counts, offsets)) return false;

    std::vector<Request> requests(requestNum);
    for (u32 i = 0; i < requestNum; ++i) {
        Request& request = requests[i];
        request.mpBytes = data + requestAt + u64{i} * REQUEST_SIZE;
        const s32 source = request.getSourceIndex();
        if (source < -1 || (source >= 0 && static_cast<u32>(source) >= sourceNum)) return false;
        const s32 set = request.getSpeakerSetIndex();
        if (set != -1) {
            request.mpSpeakerSet = tables.getRecord(cSoundSpeakerTables::TABLE_A, set);
            if (!request.mpSpeakerSet) return false;
        }
    }

    const u32 defaultClass = defaultStreamSourceClass();
    std::vector<std::unique_ptr<SourceRecord>> sources;
    for (u32 i = 0; i < sourceNum; ++i) {
        sources.emplace_back(new SourceRecord());
        SourceRecord& record = *sources.back();
        record.classId = defaultClass;
        // The first request naming the source decides its type and flags.
        const Request* first = nullptr;
        for (const Request& request : requests)
            if (request.getSourceIndex() == static_cast<s32>(i)) {
                first = &request;
                break;
            }
        if (!first) return false;
        record.requestType = first->getSourceType();
        if (record.requestType != 1)
            record.createFlags = 1;
        else
            record.createFlags = first->getBufferMode() == 2 ? 261 : first->getBufferMode() == 3 ? 265 : 257;
        const u8* entry = data + sourceAt + u64{i} * SOURCE_SIZE;
        const u32 pathAt = nSoundData::getU32(entry);
        if (pathAt >= size) return false;
        const void* end = std::memchr(data + pathAt, 0, static_cast<size_t>(size - pathAt));
        if (!end) return false;
        const u64 length = static_cast<const u8*>(end) - (data + pathAt);
        if (length > MAX_PATH_LENGTH) return false;
        record.path.assign(reinterpret_cast<const char*>(data + pathAt), static_cast<size_t>(length));
        record.infoWord = nSoundData::getU32(entry + 4);
        record.sampleCount = nSoundData::getU32(entry + 8);
        record.channelCount = nSoundData::getU32(entry + 12);
        record.sampleRate = nSoundData::getU32(entry + 16);
        record.loopStart = nSoundData::getU32(entry + 20);
        record.loopEnd = nSoundData::getU32(entry + 24);
        record.classId = nSoundData::getU32(entry + 28);
        record.sourceFlags = nSoundData::getU32(entry + 32);
    }
    // On-memory sources load with the resource; one that cannot be made
    // fails the load.
    for (auto& record : sources) {
        if (record->requestType != 0) continue;
        if (!getSource(record.get())) {
            for (auto& made : sources) releaseStreamSource(made->source);
            return false;
        }
    }
    for (Request& request : requests) {
        const s32 source = request.getSourceIndex();
        request.mpSource = source >= 0 ? sources[source].get() : nullptr;
    }
    std::vector<u16> idMap =
        nSoundData::buildIdMap(requestNum, [&](u32 i) { return u32{requests[i].getRequestNo()}; });

    unload();
    mImage.swap(image);
    mRequests.swap(requests);
    mSources.swap(sources);
    mTables = tables;
    mIdMap.swap(idMap);
    return true;
}

bool rSoundStreamRequest::postLoad() {
    for (auto& record : mSources) {
        if (record->requestType != 0 || !record->source) continue;
        // A source that did not load is given back, and the record forgets
        // it with the reference. A loaded one keeps its decoded data.
        std::lock_guard<std::mutex> guard(record->lock);
        if ((record->source->getState() & STATE_LOADED) == 0) releaseStreamSource(record->source);
    }
    return true;
}

const rSoundStreamRequest::Request* rSoundStreamRequest::getRequest(u32 requestNo) const {
    if (mIdMap.empty()) {
        for (const Request& request : mRequests)
            if (request.getRequestNo() == requestNo) return &request;
        return nullptr;
    }
    const s32 index = nSoundData::lookUpIdMap(mIdMap, requestNo);
    return index >= 0 && static_cast<u32>(index) < mRequests.size() ? &mRequests[index] : nullptr;
}

bool rSoundStreamRequest::save(KzStream* stream) {
    if (!stream || mIdMap.empty()) return false;
    const u32 sourceNum = getSourceNum();
    const u32 requestNum = getRequestNum();
    u32 at = HEADER_SIZE + sourceNum * SOURCE_SIZE;
    const u32 requestAt = at;
    at += requestNum * REQUEST_SIZE;
    u32 offsets[cSoundSpeakerTables::TABLE_NUM];
    for (u32 t = 0; t < cSoundSpeakerTables::TABLE_NUM; ++t) {
        offsets[t] = at;
        at += mTables.getCount(t) * cSoundSpeakerTables::RECORD_SIZE[t];
    }
    std::vector<std::string> paths;
    for (auto& record : mSources) {
        std::lock_guard<std::mutex> guard(record->lock);
        paths.push_back(record->source ? std::string(record->source->getPath()) : record->path);
    }

    KzBufferedWriter writer(stream, 4096);
    writer.write(kStreamTag, 4);
    writer.writeU32(VERSION);
    writer.writeU32(sourceNum);
    writer.writeU32(requestNum);
    for (u32 t = 0; t < cSoundSpeakerTables::TABLE_NUM; ++t) writer.writeU32(mTables.getCount(t));
    writer.writeU32(HEADER_SIZE);
    writer.writeU32(requestAt);
    for (u32 t = 0; t < cSoundSpeakerTables::TABLE_NUM; ++t) writer.writeU32(offsets[t]);
    for (u32 i = 0; i < sourceNum; ++i) {
        const SourceRecord& record = *mSources[i];
        writer.writeU32(at);
        at += static_cast<u32>(paths[i].size()) + 1;
        writer.writeU32(record.infoWord);
        writer.writeU32(record.sampleCount);
        writer.writeU32(record.channelCount);
        writer.writeU32(record.sampleRate);
        writer.writeU32(record.loopStart);
        writer.writeU32(record.loopEnd);
        writer.writeU32(record.classId);
        writer.writeU32(record.sourceFlags);
    }
    for (const Request& request : mRequests) writer.write(request.mpBytes, REQUEST_SIZE);
    for (u32 t = 0; t < cSoundSpeakerTables::TABLE_NUM; ++t)
        if (mTables.getCount(t)) writer.write(mTables.getTable(t), mTables.getCount(t) * cSoundSpeakerTables::RECORD_SIZE[t]);
    for (const std::string& path : paths) writer.writeString(path.c_str());
    writer.flush();
    return true;
}
