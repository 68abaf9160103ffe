#pragma once
// Movie resources: rMovieOnMemory holds a movie file's bytes ("mem.wmv"),
// rMovieOnDisk names the movie file ("wmv") so the player reads it as it
// plays. The "InterMediate" forms are their source forms (attribute 0x08).
#include "engine/core/KzString.h"
#include "engine/resource/cResource.h"

class rMovie : public cResource {
    KZ_DTI_DECLARE(rMovie)
public:
    rMovie();
    ~rMovie() override;

    // Slots 15 to 19.
    virtual bool isOnMemory();
    virtual bool isOnDisk();
    virtual const u8* getData();
    virtual u32 getDataSize();
    virtual const char* getFilePath();
};

class rMovieOnMemory : public rMovie {
    KZ_DTI_DECLARE(rMovieOnMemory)
public:
    rMovieOnMemory();
    ~rMovieOnMemory() override;

    const char* getExtension() override { return "mem.wmv"; }
    // Reads the whole stream; a stream that delivers fewer bytes than its
    // size fails the load.
    bool load(KzStream* stream) override;
    void unload() override;
    bool isOnMemory() override { return true; }
    const u8* getData() override { return mpData; }
    u32 getDataSize() override { return mDataSize; }

private:
    u8* mpData = nullptr;
    u32 mDataSize = 0;
};

class rMovieOnMemoryInterMediate : public rMovieOnMemory {
    KZ_DTI_DECLARE(rMovieOnMemoryInterMediate)
public:
    rMovieOnMemoryInterMediate();
};

class rMovieOnDisk : public rMovie {
    KZ_DTI_DECLARE(rMovieOnDisk)
public:
    rMovieOnDisk();
    ~rMovieOnDisk() override;

    const char* getExtension() override { return "wmv"; }
    // Takes the path of the file stream's file; other streams fail.
    bool load(KzStream* stream) override;
    void unload() override;
    bool isOnDisk() override { return true; }
    const char* getFilePath() override { return mPath.c_str(); }

private:
    KzString mPath;
};

class rMovieOnDiskInterMediate : public rMovieOnDisk {
    KZ_DTI_DECLARE(rMovieOnDiskInterMediate)
public:
    rMovieOnDiskInterMediate();
};
