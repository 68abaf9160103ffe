#include "engine/sound/rSoundSource.h"

#include <algorithm>
#include <cstring>

#include "engine/core/KzAllocator.h"
#include "engine/core/KzPropertyList.h"
#include "engine/core/KzStream.h"
#include "engine/resource/sResource.h"

KZ_DTI_DEFINE(cSoundFileStream, KzFileStream, 0, 0);
KZ_DTI_DEFINE(rSoundSource, cResource, 0, KzDTI::FLAG_ABSTRACT);
KZ_DTI_DEFINE(rSoundSourcePC, rSoundSource, 0, 0);

namespace {

// Takes the source lock for a scope.
class SourceLockScope {
public:
    explicit SourceLockScope(rSoundSource* source) : mSource(source) { mSource->lockSource(); }
    ~SourceLockScope() { mSource->unlockSource(); }
    SourceLockScope(const SourceLockScope&) = delete;
    SourceLockScope& operator=(const SourceLockScope&) = delete;

private:
    rSoundSource* mSource;
};

}  // namespace

bool cSoundFileStream::openFile(const char* path) {
    close();
    // Opening a missing file is fatal for KzFile: ask first.
    if (!path || !fileExists(path)) return false;
    if (!mOwnFile.open(path, KzFile::MODE_READ)) return false;
    setFile(&mOwnFile);
    return true;
}

rSoundSource::rSoundSource() { InitializeCriticalSection(&mLock); }

rSoundSource::~rSoundSource() {
    // Users that never closed do not keep the data alive: a destroyed
    // source has nobody left to read it.
    releaseData();
    freeMarkers();
    freePeriods();
    DeleteCriticalSection(&mLock);
}

void rSoundSource::createProperty(KzPropertyList* list) {
    cResource::createProperty(list);
    using P = KzProperty;
    list->add(P::field("Channels", P::ATTR_READONLY, this, &mInfo.Channels));
    list->add(P::field("SampleRate", P::ATTR_READONLY, this, &mInfo.SampleRate));
    list->add(P::field("BitPerSample", P::ATTR_READONLY, this, &mInfo.BitPerSample));
    list->add(P::field("BitRate", P::ATTR_READONLY, this, &mInfo.BitRate));
    list->add(P::field("Duration", P::ATTR_READONLY, this, &mInfo.Duration));
    list->add(P::field("Samples", P::ATTR_READONLY, this, &mInfo.Samples));
    list->add(P::field("Format", P::ATTR_READONLY, this, &mInfo.Format));
    list->add(P::field("MarkerNum", P::ATTR_READONLY, this, &mInfo.MarkerNum));
}

void* rSoundSource::allocateBlock(u64 size) {
    if (size == 0 || size > 0xFFFFFFFFull) return nullptr;
    KzAllocator* allocator = rSoundSource::DTI.getAllocator();
    void* block = allocator ? allocator->allocateTagged(static_cast<size_t>(size), 16, rSoundSource::DTI.getID())
                            : nullptr;
    if (block) std::memset(block, 0, static_cast<size_t>(size));
    return block;
}

void rSoundSource::freeBlock(void* block) {
    if (!block) return;
    if (KzAllocator* allocator = rSoundSource::DTI.getAllocator()) allocator->free(block);
}

void rSoundSource::releaseData() {
    if (mOwnsBuffer) freeBlock(mpMemory);
    mOwnsBuffer = false;
    mpMemory = nullptr;
    mMemorySize = 0;
    delete mpFileStream;
    mpFileStream = nullptr;
    mStreamPosition = 0;
}

void rSoundSource::freeMarkers() {
    freeBlock(mpMarkers);
    mpMarkers = nullptr;
    freeBlock(mpMarkerIndex);
    mpMarkerIndex = nullptr;
    mMarkerIndexSize = 0;
    mInfo.MarkerNum = 0;
}

void rSoundSource::freePeriods() {
    freeBlock(mInfo.pPeriods);
    mInfo.pPeriods = nullptr;
    mInfo.PeriodNum = 0;
}

void rSoundSource::clearSource() {
    releaseData();
    freeMarkers();
    freePeriods();
    const u32 format = mInfo.Format;
    mInfo = SourceInfo{};
    mInfo.Format = format;
    mDefaultCursor = 0;
    mVersion = 0;
    mTimeStamp = TimeStamp{};
}

bool rSoundSource::load(KzStream* stream) {
    SourceLockScope hold(this);
    // Replacing the data under users that still read it would pull it from
    // under their cursors: a source is reloaded only once everyone closed.
    if (!stream || mOpenCount > 0) return false;
    clearSource();
    bool ok = false;
    const u32 size = stream->getSize();
    if (stream->isKindOf(KzFileStream::DTI)) {
        // Streamed: the given stream only tells the size; the file is opened
        // again by path whenever the source is opened.
        mpFileStream = new cSoundFileStream();
        if (mpFileStream) {
            mInfo.FileSize = size;
            ok = readHeader();
        }
    } else if (stream->isKindOf(KzMemoryStream::DTI)) {
        // Borrowed: the caller's buffer must outlive the source.
        auto* memory = static_cast<KzMemoryStream*>(stream);
        mpMemory = memory->getBuffer();
        mInfo.FileSize = size;
        mMemorySize = mpMemory ? size : 0;
        ok = mpMemory && readHeader();
    } else {
        mOwnsBuffer = true;
        mpMemory = static_cast<u8*>(allocateBlock(size));
        if (mpMemory) {
            mMemorySize = size;
            mInfo.FileSize = size;
            // A stream that delivers less than it announced is refused
            // rather than played with a tail of zeros.
            ok = stream->read(mpMemory, size) == size && readHeader();
        }
    }
    if (!ok) clearSource();
    return ok;
}

bool rSoundSource::loadToMemory() {
    SourceLockScope hold(this);
    if (mpMemory) return true;
    if (!mpFileStream) return false;
    const u32 size = mInfo.FileSize;
    u8* buffer = static_cast<u8*>(allocateBlock(size));
    if (!buffer) return false;
    if (!open()) {
        freeBlock(buffer);
        return false;
    }
    mDefaultCursor = 0;
    const u32 got = read(buffer, size, nullptr);
    if (close() && got == size) {
        delete mpFileStream;
        mpFileStream = nullptr;
        mStreamPosition = 0;
        mpMemory = buffer;
        mMemorySize = size;
        mOwnsBuffer = true;
        return true;
    }
    freeBlock(buffer);
    return false;
}

bool rSoundSource::open() {
    SourceLockScope hold(this);
    if (!mpMemory && !mpFileStream) return false;
    ++mOpenCount;
    if (mOpenCount == 1 && mpFileStream) {
        char path[KzFile::PATH_SIZE];
        sResource* manager = sResource::getInstance();
        if (!manager || !manager->buildFilePath(path, this) || !mpFileStream->openFile(path)) {
            mOpenCount = 0;
            return false;
        }
        mStreamPosition = 0;
    }
    return true;
}

bool rSoundSource::close() {
    SourceLockScope hold(this);
    if ((!mpMemory && !mpFileStream) || mOpenCount <= 0) return false;
    if (--mOpenCount == 0 && mpFileStream) mpFileStream->close();
    return true;
}

u32 rSoundSource::read(void* destination, u32 count, u32* cursor) {
    if (mOpenCount <= 0 || !destination) return 0;
    u32& at = cursorOf(cursor);
    if (mpMemory) {
        // A cursor at or past the end reads nothing.
        if (at >= mMemorySize) return 0;
        const u32 n = std::min(count, mMemorySize - at);
        std::memcpy(destination, mpMemory + at, n);
        at += n;
        return n;
    }
    if (!mpFileStream || !mpFileStream->isReadable()) return 0;
    // One positioned read at the cursor stands for the seek and the read;
    // the file's size as loaded bounds it, as the buffer's size bounds a
    // read from memory.
    const u32 n = at < mInfo.FileSize ? mpFileStream->readAt(at, destination, std::min(count, mInfo.FileSize - at)) : 0;
    at += n;
    mStreamPosition = at;
    return n;
}

void rSoundSource::rewind(u32* cursor) { cursorOf(cursor) = 0; }

u32 rSoundSource::moveCursor(u32* cursor, u32 target) {
    if (mOpenCount <= 0) return target;
    // A file of size 0 has no last byte: the cursor stays at its start.
    const u32 last = mInfo.FileSize ? mInfo.FileSize - 1 : 0;
    const u32 at = std::min(target, last);
    cursorOf(cursor) = at;
    return at;
}

u32 rSoundSource::seekDataTop(u32* cursor) { return moveCursor(cursor, getDataOffset()); }

u32 rSoundSource::seekLoopTop(u32* cursor) {
    if (!hasLoop()) return mInfo.LoopStart;
    return moveCursor(cursor, getLoopTopOffset());
}

bool rSoundSource::getData(const u8** data, u32* samples, u32) {
    if (data) *data = mpMemory ? mpMemory + getDataOffset() : nullptr;
    if (samples) *samples = mInfo.Samples;
    return true;
}

bool rSoundSource::buildMarkerIndex() {
    freeBlock(mpMarkerIndex);
    mpMarkerIndex = nullptr;
    mMarkerIndexSize = 0;
    if (!mpMarkers) return false;
    const u32 count = mInfo.MarkerNum & 0xFFFF;
    s32 highest = -1;
    for (u32 i = 0; i < count; ++i)
        if (mpMarkers[i].id < MARKER_ID_LIMIT) highest = std::max(highest, static_cast<s32>(mpMarkers[i].id));
    if (highest < 0) return true;
    const u32 size = static_cast<u32>(highest) + 1;
    mpMarkerIndex = static_cast<u16*>(allocateBlock(u64{size} * sizeof(u16)));
    if (!mpMarkerIndex) return false;
    for (u32 i = 0; i < size; ++i) mpMarkerIndex[i] = MARKER_NONE;
    // A later marker with the same id wins.
    for (u32 i = 0; i < count; ++i)
        if (mpMarkers[i].id < MARKER_ID_LIMIT) mpMarkerIndex[mpMarkers[i].id] = static_cast<u16>(i);
    mMarkerIndexSize = static_cast<u16>(size);
    return true;
}

u16 rSoundSource::findMarkerById(u32 id) const {
    if (!mpMarkerIndex || id >= mMarkerIndexSize) return MARKER_NONE;
    return mpMarkerIndex[id];
}

u16 rSoundSource::findMarkerByPosition(u32 position) const { return findMarkerFrom(position, true); }

u16 rSoundSource::findMarkerFrom(u32 position, bool mayWrap) const {
    const u32 count = mInfo.MarkerNum & 0xFFFF;
    const u32 end = hasLoop() ? mInfo.LoopEnd : mInfo.Samples;
    if (count == 0 || !mpMarkers || position >= end || mpMarkers[0].position >= end) return MARKER_NONE;
    if (position <= mpMarkers[0].position) return 0;
    if (position >= mpMarkers[count - 1].position) {
        // Inside the look-up that already wrapped to the loop start, a last
        // marker standing exactly there is the answer; wrapping again would
        // never end.
        if (!mayWrap) return position == mpMarkers[count - 1].position ? static_cast<u16>(count - 1) : MARKER_NONE;
        return wrapFromMarker(count - 1, mayWrap);
    }
    // The first marker at or after the position.
    u32 low = 0;
    u32 high = count - 1;
    while (low < high) {
        const u32 mid = low + (high - low) / 2;
        if (mpMarkers[mid].position < position)
            low = mid + 1;
        else
            high = mid;
    }
    if (mpMarkers[low].position < end) return static_cast<u16>(low);
    return wrapFromMarker(low - 1, mayWrap);
}

u16 rSoundSource::wrapFromMarker(u32 marker, bool mayWrap) const {
    if ((mInfo.MarkerNum & 0xFFFF) == 0) return 0;
    if (!hasLoop() || mpMarkers[marker].position < mInfo.LoopStart || !mayWrap) return MARKER_NONE;
    return findMarkerFrom(mInfo.LoopStart, false);
}

u32 rSoundSource::getMarkerPosition(u32 number) const {
    if (!mpMarkers || number >= (mInfo.MarkerNum & 0xFFFF)) return 0;
    const u32 position = mpMarkers[number].position;
    if (hasLoop() && position >= mInfo.LoopEnd) return 0;
    return position;
}
