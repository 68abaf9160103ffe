#include "engine/resource/rArchive.h"

#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "engine/core/KzAllocator.h"
#include "engine/core/KzFileStream.h"
#include "engine/core/KzPropertyList.h"
#include "engine/resource/sResource.h"

KZ_DTI_DEFINE(rArchive, cResource, 0, 0);
KZ_DTI_DEFINE_NAMED(rArchive::DecompressStream, "rArchive::DecompressStream", KzStream, 0, 0, true);
KZ_DTI_DEFINE_NAMED(rArchive::CompressStream, "rArchive::CompressStream", KzStream, 0, 0, true);

namespace {

u32 le32(const u8* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<u32>(p[3]) << 24); }
u16 le16(const u8* p) { return static_cast<u16>(p[0] | (p[1] << 8)); }

KzAllocator* temporaryAllocator() { return getAllocator(KzMemoryAllocator::TEMPORARY); }

}  // namespace

// ---- rArchive ---------------------------------------------------------------------

rArchive::rArchive() { mAttr = ATTR_NATIVE; }

rArchive::~rArchive() { unload(); }

void rArchive::createProperty(KzPropertyList* list) {
    cResource::createProperty(list);
    using P = KzProperty;
    list->add(P::accessor<P::TYPE_U32, &rArchive::getResourceNumValue>("ResourceNum", P::ATTR_READONLY | P::ATTR_NOSAVE,
                                                                       this));
    list->add(P::accessor<P::TYPE_U32, &rArchive::getTotalSizeValue>("TotalSize", P::ATTR_READONLY | P::ATTR_NOSAVE,
                                                                     this));
    list->add(P::field("mElapsedTime", 0, this, &mElapsedTime));
    list->add(P::group("ResourceList"));
    list->add(P::array("Resources", P::ATTR_READONLY | P::ATTR_NOSAVE, this, mpResources,
                       mResourceNum));
    list->add(P::groupEnd());
}

u32 rArchive::memberQuality(u32 archiveQuality, u32 q) {
    const s32 quality = static_cast<s32>(archiveQuality) + static_cast<s32>(q) - 2;
    return static_cast<u32>(std::clamp(quality, 0, 4));
}

u32 rArchive::getTotalSize() const {
    u32 total = 0;
    for (u32 i = 0; i < mResourceNum; ++i) {
        const cResource* member = mpResources[i];
        // A member still loading (or failed) has no data to count yet.
        if (!member || !member->isLoaded()) continue;
        if (member->getDTI()->isKindOf(&rArchive::DTI)) {
            total += 8 + 8 * static_cast<const rArchive*>(member)->getResourceNum();
        } else {
            total += member->getSize();
        }
    }
    return total;
}

bool rArchive::fail(const char* error) {
    // A long path is cut so that the reason always fits after it.
    constexpr int kReasonRoom = 96;
    std::snprintf(mError, sizeof(mError), "%.*s: %.*s", static_cast<int>(sizeof(mError)) - kReasonRoom - 3,
                  mPath[0] ? mPath : "archive", kReasonRoom, error);
    unload();
    return false;
}

void rArchive::unload() {
    if (mpResources) {
        for (u32 i = 0; i < mResourceNum; ++i) {
            if (mpResources[i]) mpResources[i]->release();
        }
        DTI.getAllocator()->free(mpResources);
    }
    mpResources = nullptr;
    mResourceNum = 0;
    mUnpackedTotal = 0;
    mUnpackedDone = 0;
}

bool rArchive::readHeader(KzStream* stream, u32* tag, u32* count, const char** error) {
    u8 header[HEADER_SIZE];
    if (!stream || stream->read(header, HEADER_SIZE) != HEADER_SIZE) {
        *error = "header shorter than 8 bytes";
        return false;
    }
    *tag = le32(header);
    *count = le16(header + 6);
    if (*tag != TAG_ARC && *tag != TAG_ARCS) {
        *error = "not an archive (tag is neither ARC nor ARCS)";
        return false;
    }
    if (le16(header + 4) != VERSION) {
        *error = "archive version is not 7";
        return false;
    }
    return true;
}

bool rArchive::readEntries(KzStream* stream, u32 count, u32 fileSize, Entry* out, const char** error) {
    const u64 tableEnd = HEADER_SIZE + static_cast<u64>(ENTRY_SIZE) * count;
    if (tableEnd > fileSize) {
        *error = "entry table runs past the end of the file";
        return false;
    }
    u64 previousEnd = tableEnd;
    u8 raw[ENTRY_SIZE];
    for (u32 i = 0; i < count; ++i) {
        if (stream->read(raw, ENTRY_SIZE) != ENTRY_SIZE) {
            *error = "entry table cut short";
            return false;
        }
        Entry& e = out[i];
        std::memcpy(e.mPath, raw, ENTRY_PATH_SIZE);
        e.mClassId = le32(raw + 64);
        e.mPackedSize = le32(raw + 68);
        const u32 sizeWord = le32(raw + 72);
        e.mUnpackedSize = sizeWord & UNPACKED_MASK;
        e.mQuality = sizeWord >> QUALITY_SHIFT;
        e.mOffset = le32(raw + 76);
        if (!std::memchr(e.mPath, '\0', ENTRY_PATH_SIZE)) {
            *error = "member path without its terminating NUL";
            return false;
        }
        // A member path is stored in its normal form: a leading separator
        // would root it wherever the member is written out.
        if (!cResource::isValidPath(e.mPath) || e.mPath[0] == '\0' || e.mPath[0] == '\\') {
            *error = "member path is empty, too long or leaves the resource folders";
            return false;
        }
        if (e.mOffset < previousEnd) {
            *error = e.mOffset < tableEnd ? "member data starts inside the header or the entry table"
                                          : "member offsets do not ascend (members overlap or are out of order)";
            return false;
        }
        const u64 end = static_cast<u64>(e.mOffset) + e.mPackedSize;
        if (end > fileSize) {
            *error = "member data runs past the end of the file";
            return false;
        }
        previousEnd = end;
    }
    return true;
}

bool rArchive::load(KzStream* stream) {
    unload();
    mError[0] = '\0';
    u32 tag = 0;
    u32 count = 0;
    const char* error = nullptr;
    if (!readHeader(stream, &tag, &count, &error)) return fail(error);
    if (count != 0) {
        mpResources = static_cast<cResource**>(DTI.getAllocator()->alloc(count * sizeof(cResource*), 16));
        if (!mpResources) return fail("no memory for the member table");
        std::memset(mpResources, 0, count * sizeof(cResource*));
    }
    mResourceNum = count;
    return tag == TAG_ARCS ? loadKeys(stream) : loadPacked(stream, count);
}

bool rArchive::loadKeys(KzStream* stream) {
    sResource* manager = sResource::getInstance();
    if (!manager && mResourceNum) return fail("no resource manager");
    for (u32 i = 0; i < mResourceNum; ++i) {
        u8 raw[KEY_SIZE];
        if (stream->read(raw, KEY_SIZE) != KEY_SIZE) return fail("key list cut short");
        const u64 key = le32(raw) | (static_cast<u64>(le32(raw + 4)) << 32);
        mpResources[i] = manager->getResourceByKey(key);
    }
    return true;
}

bool rArchive::loadPacked(KzStream* stream, u32 count) {
    if (!sResource::getInstance()) return fail("no resource manager");
    std::vector<Entry> entries(count);
    const char* error = nullptr;
    if (!readEntries(stream, count, stream->getSize(), entries.data(), &error)) return fail(error);
    for (const Entry& e : entries) mUnpackedTotal += e.mUnpackedSize;
    if (count == 0) return true;
    // The workers decode only what the loader thread reads from an
    // asynchronous file, and their job table holds at most JOB_MAX members.
    const bool parallel = !(mAttr & ATTR_ARCHIVE_SYNC) && stream->getDTI()->isKindOf(&KzFileStream::DTI) &&
                          stream->isAsync() && count <= sResource::JOB_MAX;
    return parallel ? decodeParallel(stream, entries.data()) : decodeHere(stream, entries.data());
}

bool rArchive::decodeHere(KzStream* stream, const Entry* entries) {
    sResource* manager = sResource::getInstance();
    if (!stream->isSeekable()) return fail("archive stream cannot seek");
    DecompressStream member(stream);
    for (u32 i = 0; i < mResourceNum; ++i) {
        if (getState() & STATE_CANCELLED) return fail("cancelled");
        const Entry& e = entries[i];
        KzDTI* dti = KzDTI::findById(e.mClassId);
        if (!dti || !dti->isKindOf(&cResource::DTI)) {
            char text[192];
            std::snprintf(text, sizeof(text), "member %u (%s) names no resource class (id 0x%08X)", i, e.mPath,
                          e.mClassId);
            return fail(text);
        }
        if (!member.setMember(e.mOffset, e.mPackedSize, e.mUnpackedSize)) return fail("cannot read member data");
        cResource* resource = manager->createFromStream(&member, dti, e.mPath, memberQuality(getQuality(), e.mQuality));
        const bool broken = member.hasFailed();
        member.close();
        // A member whose stream ran dry or did not inflate read something
        // else than the member, whatever its load said.
        if (resource && broken) {
            resource->addState(STATE_FAILED);
            resource->release();
            resource = nullptr;
        }
        if (!resource) {
            char text[192];
            std::snprintf(text, sizeof(text), "member %u (%s) failed to load", i, e.mPath);
            return fail(text);
        }
        mpResources[i] = resource;
        mUnpackedDone += e.mUnpackedSize;
    }
    return true;
}

bool rArchive::decodeParallel(KzStream* stream, const Entry* entries) {
    sResource* manager = sResource::getInstance();
    const u32 first = entries[0].mOffset;
    if (stream->seek(static_cast<s32>(first), KzStream::FROM_BEGIN) != first) return fail("cannot seek to the members");
    manager->beginArchive(stream);
    for (u32 i = 0; i < mResourceNum; ++i) {
        const Entry& e = entries[i];
        KzDTI* dti = KzDTI::findById(e.mClassId);
        // An unknown class is skipped here: its member stays null.
        if (!dti || !dti->isKindOf(&cResource::DTI)) continue;
        cResource* resource = manager->addArchiveJob(e.mPath, dti, e.mOffset - first, e.mPackedSize, e.mUnpackedSize,
                                                     memberQuality(getQuality(), e.mQuality));
        if (!resource) {
            char text[192];
            std::snprintf(text, sizeof(text), "member %u (%s) cannot be registered", i, e.mPath);
            manager->beginArchive(nullptr);
            return fail(text);
        }
        mpResources[i] = resource;
    }
    if (!manager->runArchiveJobs(this)) return fail("a member failed to decode, or the archive was cancelled");
    return true;
}

// ---- DecompressStream ----------------------------------------------------------------

rArchive::DecompressStream::DecompressStream(KzStream* file) : mpFile(file) {
    mFileSize = file ? file->getSize() : 0;
    for (u8*& buffer : mpBuffer) buffer = static_cast<u8*>(temporaryAllocator()->alloc(BLOCK_SIZE, 16));
}

rArchive::DecompressStream::~DecompressStream() {
    if (mpFile && mPendingBuffer >= 0) mpFile->wait();
    if (mpZ) {
        inflateEnd(mpZ);
        delete mpZ;
    }
    for (u8* buffer : mpBuffer) {
        if (buffer) temporaryAllocator()->free(buffer);
    }
}

bool rArchive::DecompressStream::setMember(u32 offset, u32 packedSize, u32 unpackedSize) {
    if (mpZ) {
        inflateEnd(mpZ);
        delete mpZ;
        mpZ = nullptr;
    }
    mPosition = 0;
    mUnpackedSize = unpackedSize;
    mPackedSize = packedSize;
    mDataOffset = offset;
    mInput = offset;
    mEnded = false;
    mFailed = true;
    if (!mpFile || !mpBuffer[0] || !mpBuffer[1]) return false;
    if (static_cast<u64>(offset) + packedSize > mFileSize) return false;
    mpZ = new z_stream{};
    if (inflateInit(mpZ) != Z_OK) {
        delete mpZ;
        mpZ = nullptr;
        return false;
    }
    mFailed = false;
    return true;
}

void rArchive::DecompressStream::close() {
    if (mpZ) {
        inflateEnd(mpZ);
        delete mpZ;
        mpZ = nullptr;
    }
    if (mpFile) mpFile->flush();
}

void rArchive::DecompressStream::startReadAhead(u32 block) {
    const u32 other = mCurrent ^ 1;
    if (block >= mFileSize || mBlock[other] == block) return;
    if (mPendingBuffer >= 0) {
        mpFile->wait();
        mPendingBuffer = -1;
    }
    if (mpFile->tell() != block && mpFile->seek(static_cast<s32>(block), KzStream::FROM_BEGIN) != block) {
        mBlock[other] = NO_BLOCK;
        return;
    }
    mFilled[other] = mpFile->readAsync(mpBuffer[other], std::min(BLOCK_SIZE, mFileSize - block));
    mBlock[other] = block;
    mPendingBuffer = static_cast<s32>(other);
}

bool rArchive::DecompressStream::takeInput() {
    const u64 end = static_cast<u64>(mDataOffset) + mPackedSize;
    if (mInput >= end) return false;  // the packed data ran out first
    const u32 block = mInput & ~(BLOCK_SIZE - 1);
    s32 found = -1;
    for (u32 i = 0; i < 2; ++i) {
        if (mBlock[i] == block) found = static_cast<s32>(i);
    }
    if (found < 0) {
        // Not read yet: read it now, into the buffer that is not the input.
        if (mPendingBuffer >= 0) {
            mpFile->wait();
            mPendingBuffer = -1;
        }
        const u32 target = mCurrent ^ 1;
        if (mpFile->tell() != block && mpFile->seek(static_cast<s32>(block), KzStream::FROM_BEGIN) != block) return false;
        mFilled[target] = mpFile->read(mpBuffer[target], std::min(BLOCK_SIZE, mFileSize - block));
        mBlock[target] = block;
        found = static_cast<s32>(target);
    } else if (found == mPendingBuffer) {
        mpFile->wait();
        mPendingBuffer = -1;
    }
    mCurrent = static_cast<u32>(found);
    startReadAhead(block + BLOCK_SIZE);
    const u32 at = mInput - block;
    if (at >= mFilled[mCurrent]) return false;  // the file is shorter than it says
    const u32 length = static_cast<u32>(std::min<u64>(mFilled[mCurrent] - at, end - mInput));
    mpZ->next_in = mpBuffer[mCurrent] + at;
    mpZ->avail_in = length;
    mInput += length;
    return true;
}

u32 rArchive::DecompressStream::read(void* buffer, u32 size) {
    if (size == 0 || mPosition >= mUnpackedSize || !mpZ || mFailed) return 0;
    const u32 n = std::min(size, mUnpackedSize - mPosition);
    mpZ->next_out = static_cast<Bytef*>(buffer);
    mpZ->avail_out = n;
    while (mpZ->avail_out > 0 && !mEnded) {
        if (mpZ->avail_in == 0 && !takeInput()) {
            mFailed = true;
            break;
        }
        const int rc = inflate(mpZ, Z_NO_FLUSH);
        if (rc == Z_STREAM_END) {
            mEnded = true;
        } else if (rc != Z_OK) {
            mFailed = true;
            mPosition += n - mpZ->avail_out;
            return 0;
        }
    }
    const u32 produced = n - mpZ->avail_out;
    mPosition += produced;
    // A stream that ends before the member's size never wrote the rest.
    if (produced < n) mFailed = true;
    return produced;
}

bool rArchive::DecompressStream::finish() {
    u8 scratch[4096];
    while (!mFailed && mPosition < mUnpackedSize) {
        if (read(scratch, sizeof(scratch)) == 0) break;
    }
    if (mFailed || !mpZ || mPosition != mUnpackedSize) return false;
    // The zlib stream must end here, trailer included, with nothing more.
    while (!mEnded) {
        mpZ->next_out = scratch;
        mpZ->avail_out = sizeof(scratch);
        if (mpZ->avail_in == 0 && !takeInput()) return false;
        const int rc = inflate(mpZ, Z_NO_FLUSH);
        if (mpZ->avail_out != sizeof(scratch)) return false;  // more data than the entry says
        if (rc == Z_STREAM_END) {
            mEnded = true;
        } else if (rc != Z_OK) {
            return false;
        }
    }
    // Packed bytes left over after the stream's end.
    return mpZ->avail_in == 0 && mInput == mDataOffset + mPackedSize;
}

// ---- CompressStream ------------------------------------------------------------------

rArchive::CompressStream::~CompressStream() {
    if (mpZ) {
        deflateEnd(mpZ);
        delete mpZ;
    }
}

bool rArchive::CompressStream::open(KzStream* target) {
    if (mpZ) close();
    mpTarget = target;
    mWritten = 0;
    mFailed = false;
    if (!target) return false;
    mpZ = new z_stream{};
    if (deflateInit(mpZ, COMPRESS_LEVEL) != Z_OK) {
        delete mpZ;
        mpZ = nullptr;
        mFailed = true;
        return false;
    }
    mpZ->next_out = mBuffer;
    mpZ->avail_out = COMPRESS_BUFFER_SIZE;
    return true;
}

bool rArchive::CompressStream::drain(bool all) {
    const u32 used = COMPRESS_BUFFER_SIZE - mpZ->avail_out;
    if (used == 0 || (!all && used < COMPRESS_BUFFER_SIZE)) return true;
    const bool ok = mpTarget->write(mBuffer, used) == used;
    mpZ->next_out = mBuffer;
    mpZ->avail_out = COMPRESS_BUFFER_SIZE;
    if (!ok) mFailed = true;
    return ok;
}

u32 rArchive::CompressStream::write(const void* buffer, u32 size) {
    if (!mpZ || mFailed) return 0;
    mpZ->next_in = static_cast<Bytef*>(const_cast<void*>(buffer));
    mpZ->avail_in = size;
    while (mpZ->avail_in > 0) {
        if (deflate(mpZ, Z_NO_FLUSH) != Z_OK) {
            mFailed = true;
            return 0;
        }
        if (!drain(false)) return 0;
    }
    mWritten += size;
    return size;
}

void rArchive::CompressStream::close() {
    if (!mpZ) return;
    if (!mFailed) {
        for (;;) {
            // Z_OK: the buffer filled up before the stream ended.
            const int rc = deflate(mpZ, Z_FINISH);
            if (rc != Z_OK && rc != Z_STREAM_END) {
                mFailed = true;
                break;
            }
            if (!drain(true) || rc == Z_STREAM_END) break;
        }
    }
    deflateEnd(mpZ);
    delete mpZ;
    mpZ = nullptr;
    if (mpTarget) mpTarget->flush();
}
