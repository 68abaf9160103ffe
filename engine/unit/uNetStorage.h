#pragma once
// uNetStorage: a unit that polls one asynchronous local file operation each
// frame and reports its end through hooks, which do nothing here:
//   kind 3 (read) -> onFirstDone, 2 (write) -> onSecondDone,
//   4 (listing) -> onThirdDone, 5 (at once) -> onFourthDone;
// a failed operation goes to onFileError once and leaves the kind at 6.
#include "engine/network_service/KzNetAsyncFile.h"
#include "engine/unit/cUnit.h"

class uNetStorage : public cUnit {
    KZ_DTI_DECLARE(uNetStorage)
public:
    enum : s32 { KIND_NONE = 0, KIND_IDLE = 1, KIND_WRITE = 2, KIND_READ = 3, KIND_ENUMERATE = 4, KIND_INSTANT = 5, KIND_FAILED = 6 };

    uNetStorage();
    ~uNetStorage() override;

    void move() override;

    // Each starts the operation and answers false while one is under way.
    bool startRead(const char* path, void* buffer, u32 size);
    bool startWrite(const char* path, const void* data, u32 size);
    bool startEnumerate(const char* pattern, KzNetStorageFileTable* table);
    bool startInstant();

    virtual void onFirstDone() {}
    virtual void onSecondDone() {}
    virtual void onThirdDone() {}
    virtual void onFourthDone() {}
    virtual void onFileError(const KzNetErrorRecord* error) {}

    s32 getKind() const { return mKind; }
    const KzNetAsyncFile::Output& getOutput() const { return mOutput; }

private:
    bool busy() const { return mKind >= KIND_WRITE && mKind <= KIND_INSTANT; }

    KzNetAsyncFile* mpOperation;
    KzNetAsyncFile::Output mOutput;
    s32 mKind = KIND_NONE;
};
