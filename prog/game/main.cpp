// The program entry: the application object, the heaps, the settings file in
// its folder, the window, then the UI loop until the window has closed.
//
// Headless, the window closes by itself after a number of frames: the
// window stand-in's QUENVAR_HEADLESS_FRAMES setting (0 for no limit), or
// kDefaultFrames when it is not set or not a plain number, so that a plain
// start ends on its own.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "engine/app/sApp.h"
#include "engine/core/KzAllocator.h"
#include "engine/core/KzPath.h"
#include "engine/core/KzRegistry.h"
#include "prog/game/GameFixedKeys.h"
#include "prog/game/sSkeletonMain.h"

namespace {

constexpr unsigned kDefaultFrames = 60;
constexpr WORD kIconId = 105;

// What the run did, for the closing report.
struct RunReport {
    bool started = false;
    bool secondCopy = false;
    unsigned frames = 0;
    double seconds = 0.0;
} gReport;

// Without a render system nothing presents a frame, so the headless window
// is told of each one here: it counts the frames and closes itself at the
// frame limit.
void noteHeadlessFrame(sSkeletonMain* main) {
    if (main->getSystem(sSkeletonMain::SYS_RENDER)) return;
    if (sApp* app = sApp::getInstance()) win32::headless::noteFrame(app->getMainWindow());
}

double nowSeconds() {
    LARGE_INTEGER count{}, frequency{};
    QueryPerformanceCounter(&count);
    QueryPerformanceFrequency(&frequency);
    return static_cast<double>(count.QuadPart) / static_cast<double>(frequency.QuadPart);
}

}  // namespace

int WinMain(HINSTANCE instance, HINSTANCE /*previous*/, const char* commandLine, int showCommand) {
    sApp app;
    setupAllocators();
    sSkeletonMain::setFrameEndHook(&noteHeadlessFrame);
    KzRegistry& registry = KzRegistry::instance();
    registry.setFixedKeys(sGameFixedKeys);
    registry.setLocation(KzRegistry::LOCATION_INI, "VANTOR/MORVASK QUENVAR", 1);
    sApp::WindowOptions options;
    options.systemMenu = true;
    options.minimizeMode = 0;
    options.closeMode = 0;
    if (!app.create(L"MORVASK QUENVAR / GRELLIX QUENVAR QX", L"GQRQX", &sSkeletonMain::DTI, instance, commandLine,
                    showCommand, kIconId, options)) {
        gReport.secondCopy = app.getInstanceMutex() == nullptr;
        return 1;
    }
    gReport.started = true;
    const double start = nowSeconds();
    const int result = app.run();
    gReport.seconds = nowSeconds() - start;
    gReport.frames = win32::headless::frameCount(app.getMainWindow());
    return result;
}

// Exit code of a run whose settings could not be saved.
constexpr int kExitSettingsNotSaved = 3;

int main() {
    unsigned frames = kDefaultFrames;
    const char* setting = std::getenv("QUENVAR_HEADLESS_FRAMES");
    if (setting && !win32::headless::parseFrameLimit(setting, &frames)) {
        std::fprintf(stderr, "quenvar: QUENVAR_HEADLESS_FRAMES=\"%s\" is not a frame count; running %u frames\n",
                     setting, kDefaultFrames);
    }
    win32::headless::setFrameLimit(frames);
    const int result = WinMain(GetModuleHandleA(nullptr), nullptr, GetCommandLineA(), SW_SHOWNORMAL);
    if (gReport.secondCopy) {
        std::fprintf(stderr, "quenvar: another copy is running; its window was brought back\n");
        return result;
    }
    if (!gReport.started) {
        std::fprintf(stderr, "quenvar: the window could not be created\n");
        return result;
    }
    const double average = gReport.frames ? gReport.seconds * 1000.0 / gReport.frames : 0.0;
    std::printf("quenvar: ran %u frames, average frame time %.2f ms\n", gReport.frames, average);
    KzRegistry& registry = KzRegistry::instance();
    const bool saved = registry.isUsable() && !registry.hasWriteFailed();
    if (saved) {
        std::printf("quenvar: settings and window placement saved to %s\n", toSystemPath(registry.getPath()).c_str());
    } else if (registry.isUsable()) {
        std::fprintf(stderr, "quenvar: settings and window placement could not be saved to %s\n",
                     toSystemPath(registry.getPath()).c_str());
    } else {
        std::fprintf(stderr, "quenvar: settings and window placement were not saved\n");
    }
    // The game's main object and the application are gone: nothing holds a
    // block of the heaps any more.
    destroyAllocators();
    return result != 0 || saved ? result : kExitSettingsNotSaved;
}
