// Replays files through a fuzz target's entry point, once each, with the
// normal compiler: the normal build links this with every fuzz target, so a
// change that breaks a target or brings back a crash its seed and crash files
// keep fails an ordinary test. Arguments are files or folders (every regular
// file directly in a folder, in name order). Ends with 1 when nothing was
// replayed, so a lost seed folder does not pass unnoticed.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);
// Targets that prepare state (or write their own seeds) before the first input.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) __attribute__((weak));

namespace {

bool replayFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "replay: cannot read %s\n", path.c_str());
        return false;
    }
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::printf("replay: %s (%zu bytes)\n", path.c_str(), bytes.size());
    std::fflush(stdout);
    // An empty input reaches the target as a valid pointer, as libFuzzer hands it.
    const std::uint8_t none = 0;
    LLVMFuzzerTestOneInput(bytes.empty() ? &none : reinterpret_cast<const std::uint8_t*>(bytes.data()),
                           bytes.size());
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    // A target may change the current folder when it starts: the inputs are
    // named relative to the one the replay started in.
    std::vector<std::filesystem::path> args;
    for (int i = 1; i < argc; ++i) args.push_back(std::filesystem::absolute(argv[i]));
    if (LLVMFuzzerInitialize) LLVMFuzzerInitialize(&argc, &argv);
    std::size_t replayed = 0;
    bool ok = true;
    for (const std::filesystem::path& arg : args) {
        std::error_code error;
        if (std::filesystem::is_directory(arg, error)) {
            std::vector<std::filesystem::path> files;
            for (const auto& entry : std::filesystem::directory_iterator(arg, error)) {
                if (entry.is_regular_file()) files.push_back(entry.path());
            }
            std::sort(files.begin(), files.end());
            for (const auto& file : files) {
                if (replayFile(file)) ++replayed;
                else ok = false;
            }
        } else if (replayFile(arg)) {
            ++replayed;
        } else {
            ok = false;
        }
    }
    std::printf("replay: %zu inputs\n", replayed);
    return ok && replayed > 0 ? 0 : 1;
}
