// The program entry: the application object, the heaps, the settings file in
// its folder, the window, then the UI loop until the window has closed.
//
// Headless, the window closes by itself after a number of the game's frames:
// QUENVAR_HEADLESS_FRAMES (0 for no limit), or kDefaultFrames when it is not
// set or not a plain number, so that a plain start ends on its own.
#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "engine/app/sApp.h"
#include "engine/core/KzAllocator.h"
#include "engine/core/KzPath.h"
#include "engine/core/KzRegistry.h"
#include "prog/game/GameFixedKeys.h"
#include "engine/render/sRender.h"
#include "engine/scene/sArea.h"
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
    bool render = false;
    u32 framePresents = 0;
    u32 presents = 0;
    u32 resets = 0;
    // The area stack after the last frame, bottom first; "(loading)" marks
    // an area that has not loaded and started.
    std::string areas;
} gReport;

// The frames to run; 0 for no limit.
unsigned gFrameLimit = 0;

// SIGTERM, SIGINT and SIGHUP close the window, as its close button does, so
// the closing save runs. They are blocked in every thread and taken by one
// watcher thread, which asks the window to close (or, before it exists, the
// first frame does).
std::atomic<bool> gCloseRequested{false};
std::atomic<bool> gSignalWatchEnds{false};

sigset_t closingSignals() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGHUP);
    return set;
}

void askWindowToClose() {
    sApp* app = sApp::getInstance();
    HWND window = app ? app->getMainWindow() : nullptr;
    if (window) PostMessageW(window, WM_CLOSE, 0, 0);
}

void watchClosingSignals() {
    const sigset_t set = closingSignals();
    for (;;) {
        int signal = 0;
        if (sigwait(&set, &signal) != 0 || gSignalWatchEnds.load()) return;
        if (!gCloseRequested.exchange(true)) askWindowToClose();
    }
}

// The game's frames are counted here, not the window's presents: a device
// reset and a repaint present as well. At the limit the window is asked to
// close once; frames past it are not counted.
void noteHeadlessFrame(sSkeletonMain* main) {
    // A closing signal that came before the window existed.
    static bool closeAsked = false;
    if (gCloseRequested.load() && !closeAsked) {
        closeAsked = true;
        askWindowToClose();
    }
    if (gFrameLimit != 0 && gReport.frames >= gFrameLimit) return;
    ++gReport.frames;
    if (const sRender* render = main->getSystem<sRender>(sSkeletonMain::SYS_RENDER)) {
        gReport.render = true;
        gReport.framePresents = render->getFramePresentCount();
        gReport.presents = render->getPresentCount();
        gReport.resets = render->getResetCount();
    }
    gReport.areas.clear();
    if (const sArea* areas = main->getSystem<sArea>(sSkeletonMain::SYS_AREA)) {
        for (u32 i = 0; i < areas->getAreaNum(); ++i) {
            cArea* area = areas->getArea(i);
            if (!area) break;
            if (!gReport.areas.empty()) gReport.areas += ", ";
            gReport.areas += area->getName();
            if (!area->mInit) gReport.areas += " (loading)";
        }
    }
    if (gFrameLimit != 0 && gReport.frames == gFrameLimit) {
        if (sApp* app = sApp::getInstance()) PostMessageW(app->getMainWindow(), WM_CLOSE, 0, 0);
    }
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
    // The window does not close on its own presents; the game's frames end the run.
    gFrameLimit = frames;
    win32::headless::setFrameLimit(0);
    const sigset_t signals = closingSignals();
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    std::thread watcher(&watchClosingSignals);
    const int result = WinMain(GetModuleHandleA(nullptr), nullptr, GetCommandLineA(), SW_SHOWNORMAL);
    gSignalWatchEnds = true;
    pthread_kill(watcher.native_handle(), SIGHUP);
    watcher.join();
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
    if (gReport.render) {
        std::printf("render: %u frames presented, %u device presents, %u device resets\n", gReport.framePresents,
                    gReport.presents, gReport.resets);
    }
    if (!gReport.areas.empty()) std::printf("areas: %s\n", gReport.areas.c_str());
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
