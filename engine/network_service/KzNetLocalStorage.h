#pragma once
// KzNetLocalStorage: the storage service on the file system, for the socket
// network service where no store keeps the files. Kind 1 is the title
// storage shared by all users ("KzNetLocalTitleStorage\" under the current
// folder), kind 2 a user's storage ("KzNetLocalUserStorage\<user id>\").
// Every operation runs in one step; a failure is reported at the next.
//
// Names are single file names inside the storage's folder: a name with a
// path separator or "..", or one that does not fit the 256-character path,
// is refused (ERROR_ARGUMENT, cause 3) for open and delete.
#include <string>

#include "engine/network_service/KzNetStorage.h"

class KzNetLocalStorage : public KzNetStorage {
public:
    enum : s32 { KIND_TITLE = 1, KIND_USER = 2 };
    static constexpr u32 PATH_SIZE = 256;

    KzNetLocalStorage(KzNetContext* context, s32 kind);
    ~KzNetLocalStorage() override;

    void update() override;
    bool isOpen() override { return mIsOpen; }
    KzNetStorageFileTable* getFileTable() override { return &mTable; }
    s32 enumerateFiles(KzNetRequest* request) override;
    s32 deleteFile(KzNetRequest* request) override;
    s32 openFile(KzNetRequest* request) override;
    s32 closeFile(KzNetRequest* request) override;
    s32 writeFile(KzNetRequest* request) override;
    s32 readFile(KzNetRequest* request) override;

    const std::string& getFolder() const { return mFolder; }
    const char* getPath() const { return mPath; }

private:
    // Sets the request's error and leaves the report to the next step.
    static s32 fail(KzNetRequest* request, s32 no, s32 cause, s32 native);
    // The folder followed by the name, when the name is one file name of
    // this folder and the whole fits; false otherwise.
    bool pathOf(const char* name, char* out) const;
    // The path of the file the request names (its first argument); false after
    // failing the request as `fail` does.
    bool requestPath(KzNetRequest* request, char* out) const;
    // A step after `fail`: answers the failure (true; the step then ends).
    bool answerFailure(KzNetRequest* request);
    // The checks of a write or read: data, a positive size, an open file;
    // false after failing the request as `fail` does.
    bool checkTransfer(KzNetRequest* request, const void* data, s32 size) const;

    bool mIsOpen = false;
    std::string mFolder;
    char mPath[PATH_SIZE] = {};
    KzNetStorageFileTable mTable;
};
