#pragma once
// KzNetAsyncFile: one file operation of the local storages carried out in
// the background and polled each frame (by uNetStorage): a read or a write
// of a whole file, a folder listing taken one entry per poll, or an
// operation that completes at once.
//
//   KzNetAsyncFile op;
//   op.startRead("KzNetLocalTitleStorage\\a.dat", buffer, size);
//   KzNetAsyncFile::Output out;
//   ... each frame: if (op.poll(&out) == 1) use out.mBytes;
//
// poll answers 1 when the operation completed, 0 while it runs or when none
// is under way, and an error number when it failed (also kept as the
// object's fatal record).
#include <future>

#include "engine/core/KzFile.h"
#include "engine/network_service/KzNetStorage.h"

class KzNetAsyncFile : public KzNetObject {
public:
    enum : s32 { STATE_NONE = 0, STATE_READ = 1, STATE_WRITE = 2, STATE_ENUMERATE = 3, STATE_INSTANT = 4 };
    struct Output {
        u32 mProgress = 0;  // 100 once complete
        u32 mBytes = 0;
    };

    KzNetAsyncFile() = default;
    // Waits for an operation still running.
    ~KzNetAsyncFile() override;

    // Each answers false while another operation is under way. The buffer
    // or data must live until the operation completed.
    bool startRead(const char* path, void* buffer, u32 size);
    bool startWrite(const char* path, const void* data, u32 size);
    // Lists the folder's entries ("folder\*") into the table, one per poll.
    bool startEnumerate(const char* pattern, KzNetStorageFileTable* table);
    bool startInstant();

    s32 poll(Output* out);
    s32 getState() const { return mState; }

private:
    struct Done {
        bool ok = false;
        u32 bytes = 0;
        s32 error = 0;
    };
    bool idle() const { return mState == STATE_NONE; }

    s32 mState = STATE_NONE;
    std::future<Done> mWork;
    KzFile::FileInfo mSearch;
    bool mSearchStarted = false;
    std::string mPattern;
    KzNetStorageFileTable* mpTable = nullptr;
};
