// Feeds arbitrary bytes to the movie player as a movie in memory and plays
// it: opening, a few frames, a pause, looping, the end and the shut-down.
// With MOVIE_SEED_DIR set, writes small movies made by the test movie maker
// there first, as seeds.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "engine/app/rMovie.h"
#include "engine/app/uMovie.h"
#include "engine/core/KzStream.h"
#include "engine/render/sRender.h"
#include "platform/d3d9/Direct3D9.h"
#include "platform/win32/Clock.h"
#include "tests/support/HeadlessDevice.h"
#include "tests/support/MovieMaker.h"
#include "tests/support/PlainWindow.h"

namespace {

// How long the player's thread may take for one step before it counts as hung.
constexpr u32 kIdleMs = 20000;
constexpr int kOpenSteps = 400;

win32::ManualClock* gClock = nullptr;

void step(uMovie& unit, s64 ms) {
    gClock->advanceMs(ms);
    if (unit.getPlayer() && !unit.getPlayer()->waitIdle(kIdleMs)) {
        std::fprintf(stderr, "the movie player's thread never went idle\n");
        std::abort();
    }
    unit.move();
}

void writeSeeds(const char* dir) {
    struct Seed {
        const char* name;
        moviemaker::Spec spec;
    };
    moviemaker::Spec plain;
    plain.frames = 6;
    moviemaker::Spec sound = plain;
    sound.audioRate = 22050;
    moviemaker::Spec odd = plain;
    odd.width = 18;
    odd.height = 10;
    odd.frames = 3;
    odd.fps = 7;
    for (const Seed& s : {Seed{"plain.wmv", plain}, Seed{"sound.wmv", sound}, Seed{"odd.wmv", odd}}) {
        moviemaker::make(std::string(dir) + "/" + s.name, s.spec);
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    if (const char* dir = std::getenv("MOVIE_SEED_DIR")) writeSeeds(dir);
    gClock = new win32::ManualClock(1000 * win32::kCountsPerMs);
    // A headless window, a device on it and the render system the unit's
    // textures are made by; they live as long as the process.
    HWND window = testsupport::createPlainWindow(WS_POPUP, 64, 32);
    IDirect3D9* d3d = Direct3DCreate9(D3D_SDK_VERSION);
    IDirect3DDevice9* device = testsupport::createWindowedDevice(d3d, window, 64, 32);
    if (!device) std::abort();
    new sRender(device);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const u8* data, size_t size) {
    if (size > (1u << 20)) return 0;
    auto* movie = new rMovieOnMemory;
    KzMemoryStream stream(const_cast<u8*>(data), static_cast<u32>(size), KzMemoryStream::MODE_READ);
    if (!movie->load(&stream)) {
        movie->release();
        return 0;
    }
    // The last byte chooses looping for about a quarter of the inputs.
    const bool loop = size > 1 && (data[size - 1] & 3) == 1;
    {
        uMovie unit;
        unit.setAudioEnable(false);
        unit.mLoop = loop;
        unit.setMovie(movie);
        movie->release();
        for (int i = 0; i < kOpenSteps && unit.getStatus() != uMovie::STATE_IDLE &&
                        unit.getStatus() != uMovie::STATE_READY;
             ++i) {
            step(unit, 0);
        }
        if (unit.getStatus() == uMovie::STATE_OPENING || unit.getStatus() == uMovie::STATE_REQUESTED) {
            std::fprintf(stderr, "the movie never finished opening\n");
            std::abort();
        }
        if (unit.getStatus() == uMovie::STATE_READY) {
            unit.play();
            for (int i = 0; i < 40 && unit.getStatus() != uMovie::STATE_IDLE; ++i) {
                step(unit, 16);
                if (i == 20) unit.pause();
                if (i == 25) unit.play();
            }
            unit.stop();
            for (int i = 0; i < 40 && unit.getStatus() == uMovie::STATE_STOPPING; ++i) step(unit, 16);
        }
        unit.shutDown();
        for (int i = 0; i < kOpenSteps && unit.getStatus() != uMovie::STATE_IDLE; ++i) step(unit, 16);
        if (unit.getStatus() != uMovie::STATE_IDLE) {
            std::fprintf(stderr, "the movie unit never closed (state %u)\n", unit.getStatus());
            std::abort();
        }
    }
    return 0;
}
