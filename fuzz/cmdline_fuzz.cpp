// Feeds arbitrary text to the program's command-line splitter, both as the
// command line itself and as the first line of a response file named by it,
// and to the reader of the headless frame limit.
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/app/sApp.h"
#include "platform/win32/Window.h"

namespace {

std::string gResponseFile;

void split(const char* line) {
    s32 argc = 0;
    char** argv = nullptr;
    sApp::splitCommandLineText(line, &argc, &argv);
    size_t total = 0;
    for (s32 i = 0; i < argc; ++i) {
        if (!argv[i]) std::abort();  // every argument is a text
        total += std::strlen(argv[i]);
    }
    // Arguments are cut from the line: they never hold more than it (or the
    // response file's line it was replaced by).
    if (total > std::strlen(line) + sApp::MAX_RESPONSE_FILE) std::abort();
    sApp::freeArguments(argc, argv);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    char folder[] = "/tmp/cmdline_fuzz_XXXXXX";
    if (!::mkdtemp(folder)) std::abort();
    gResponseFile = std::string(folder) + "/args";
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const u8* data, size_t size) {
    if (size > sApp::MAX_RESPONSE_FILE * 2) return 0;
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::string line(text.c_str());  // up to the first NUL

    // A line naming a response file that does not exist ends the program by
    // design; such lines are split only through a response file that exists.
    if (line.find('@') == std::string::npos) split(line.c_str());

    const int fd = ::open(gResponseFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) std::abort();
    if (::write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size())) std::abort();
    ::close(fd);
    split(("quenvar @" + gResponseFile + " tail").c_str());
    split(("@" + gResponseFile).c_str());

    unsigned frames = 0;
    win32::headless::parseFrameLimit(line.c_str(), &frames);
    return 0;
}
