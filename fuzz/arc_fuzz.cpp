// Loads arbitrary bytes as an "arc" archive with a few member classes: on the
// loading thread from memory, and through an asynchronous file stream so
// that the decompression workers take the members. Neither may crash, read
// out of bounds or hang.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/core/KzFile.h"
#include "engine/core/KzFileStream.h"
#include "engine/resource/rArchive.h"
#include "engine/resource/sResource.h"

namespace {

// Reads its whole stream in small pieces; a short read fails it.
class rFuzzWhole : public cResource {
    KZ_DTI_DECLARE(rFuzzWhole)
public:
    const char* getExtension() override { return "fzw"; }
    bool load(KzStream* stream) override {
        std::vector<u8> data(stream->getSize());
        u32 at = 0;
        while (at < data.size()) {
            const u32 got = stream->read(data.data() + at, std::min<u32>(777, static_cast<u32>(data.size()) - at));
            if (got == 0) return false;
            at += got;
        }
        return true;
    }
};
KZ_DTI_DEFINE(rFuzzWhole, cResource, 0, 0);

// Reads a few bytes and stops; its postLoad fails on a zero first byte.
class rFuzzPart : public cResource {
    KZ_DTI_DECLARE(rFuzzPart)
public:
    const char* getExtension() override { return "fzp"; }
    bool load(KzStream* stream) override { return stream->read(&mFirst, 1) == 1; }
    bool postLoad() override { return mFirst != 0; }
    u8 mFirst = 0;
};
KZ_DTI_DEFINE(rFuzzPart, cResource, 0x80031060, 0);

sResource* manager() {
    static sResource* instance = [] {
        static std::string folder = "/tmp/quenvar_arc_fuzz_" + std::to_string(getpid());
        std::string command = "mkdir -p " + folder + "/resource " + folder + "/nativePC";
        if (std::system(command.c_str()) != 0) std::abort();
        setCurrentFolder(folder.c_str());
        return new sResource;
    }();
    return instance;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    sResource* resources = manager();
    if (size > (1u << 20)) return 0;
    {
        KzMemoryStream stream(const_cast<uint8_t*>(data), static_cast<u32>(size), KzMemoryStream::MODE_READ);
        rArchive archive;
        archive.setSize(static_cast<u32>(size));
        archive.load(&stream);
    }
    // The same bytes from a file, read the way the loader thread reads them,
    // when their table passes the checks (the rest fails before any member).
    {
        KzMemoryStream stream(const_cast<uint8_t*>(data), static_cast<u32>(size), KzMemoryStream::MODE_READ);
        u32 tag = 0;
        u32 count = 0;
        const char* error = nullptr;
        if (!rArchive::readHeader(&stream, &tag, &count, &error) || tag != rArchive::TAG_ARC) return 0;
        std::vector<rArchive::Entry> entries(count);
        if (!rArchive::readEntries(&stream, count, static_cast<u32>(size), entries.data(), &error)) return 0;
    }
    const std::string path = std::string(resources->mNativePath.c_str()) + "\\fuzz.arc";
    {
        KzFile out;
        out.open(path.c_str(), KzFile::MODE_WRITE);
        out.write(data, static_cast<u32>(size));
        out.close();
    }
    KzFile file;
    file.open(path.c_str(), KzFile::MODE_READ_ASYNC);
    KzFileStream stream(&file);
    rArchive archive;
    archive.setSize(stream.getSize());
    archive.load(&stream);
    file.close();
    return 0;
}
