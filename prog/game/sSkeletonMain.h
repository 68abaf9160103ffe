#pragma once
// sSkeletonMain: the game's main object. The game thread creates it through
// its class descriptor; its frame paces itself and shows the frame.
//
// The game's systems are not part of the program yet: the object holds none,
// and its frame is the pacing of the main object alone.
#include "engine/app/sMain.h"
#include "platform/store/Store.h"

class sSkeletonMain : public sMain {
    KZ_DTI_DECLARE(sSkeletonMain)
public:
    sSkeletonMain();
    ~sSkeletonMain() override;

    // One frame: pacing, then the frame is shown in the window; a quit
    // request ends the program after it.
    void move() override;

    bool isQuitRequested() const { return mQuitRequested; }
    void requestQuit() { mQuitRequested = true; }

private:
    void onShutdownNotice(StoreShutdownNotice* notice);

    // Set by the store platform's shutdown notice; the next frame turns it
    // into the end of the program.
    bool mQuitRequested = false;
    StoreCallback<sSkeletonMain, StoreShutdownNotice> mShutdownNotice;
};
