#include "engine/app/rMovie.h"

#include "engine/core/KzFile.h"
#include "engine/core/KzFileStream.h"

KZ_DTI_DEFINE_NO_FACTORY(rMovie, cResource, 0, KzDTI::FLAG_ABSTRACT);
KZ_DTI_DEFINE(rMovieOnMemory, rMovie, 0, 0);
KZ_DTI_DEFINE(rMovieOnMemoryInterMediate, rMovieOnMemory, 0, 0);
KZ_DTI_DEFINE(rMovieOnDisk, rMovie, 0, 0);
KZ_DTI_DEFINE(rMovieOnDiskInterMediate, rMovieOnDisk, 0, 0);

rMovie::rMovie() = default;
rMovie::~rMovie() = default;
bool rMovie::isOnMemory() { return false; }
bool rMovie::isOnDisk() { return false; }
const u8* rMovie::getData() { return nullptr; }
u32 rMovie::getDataSize() { return 0; }
const char* rMovie::getFilePath() { return nullptr; }

rMovieOnMemory::rMovieOnMemory() { setAttr(16); }

rMovieOnMemory::~rMovieOnMemory() { unload(); }

bool rMovieOnMemory::load(KzStream* stream) {
    unload();
    if (!stream) return false;
    const u32 size = stream->getSize();
    if (size == 0) return false;
    mpData = static_cast<u8*>(kzDtiAllocate(DTI, size));
    if (!mpData) return false;
    mDataSize = size;
    // A short read would leave the end of the movie undefined.
    if (stream->read(mpData, size) != size) {
        unload();
        return false;
    }
    return true;
}

void rMovieOnMemory::unload() {
    if (mpData) kzDtiFree(DTI, mpData);
    mpData = nullptr;
    mDataSize = 0;
}

rMovieOnMemoryInterMediate::rMovieOnMemoryInterMediate() { setAttr(8); }

rMovieOnDisk::rMovieOnDisk() { setAttr(2064); }

rMovieOnDisk::~rMovieOnDisk() { unload(); }

bool rMovieOnDisk::load(KzStream* stream) {
    unload();
    if (!stream || !stream->isKindOf(KzFileStream::DTI)) return false;
    KzFile* file = static_cast<KzFileStream*>(stream)->getFile();
    mPath.set(file ? file->getPath() : "");
    return true;
}

void rMovieOnDisk::unload() { mPath.release(); }

rMovieOnDiskInterMediate::rMovieOnDiskInterMediate() { setAttr(2056); }
