#include "prog/game/sSkeletonMain.h"

#include "engine/app/sApp.h"

KZ_DTI_DEFINE(sSkeletonMain, sMain, 0, 0);

sSkeletonMain::sSkeletonMain() : mShutdownNotice(this, &sSkeletonMain::onShutdownNotice) {
    SteamAPI_RegisterCallback(&mShutdownNotice, StoreShutdownNotice::k_iCallback);
    mQuitRequested = false;
    if (sApp* app = sApp::getInstance()) {
        // Alt+Enter does not switch modes in the game, and frames keep running
        // while the window is inactive.
        app->setFullScreenSwitchEnable(false);
        app->setBackgroundMove(true);
    }
    mFps = 30.0f;
    mMaxFps = 30.0f;
    setFrameWait(false);
}

sSkeletonMain::~sSkeletonMain() { SteamAPI_UnregisterCallback(&mShutdownNotice); }

void sSkeletonMain::onShutdownNotice(StoreShutdownNotice*) { mQuitRequested = true; }

void sSkeletonMain::move() {
    if (isEnding()) return;
    sMain::move();
    // No render system presents the frame yet: the frame counts as shown in
    // the window as it is.
    if (sApp* app = sApp::getInstance()) win32::headless::noteFrame(app->getMainWindow());
    if (mQuitRequested) {
        sendDestroy();
        mQuitRequested = false;
    }
}
