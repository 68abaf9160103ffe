#pragma once
// sSkeletonMain: the game's main object. The game thread creates it through
// its class descriptor. Its constructor creates every system of the game in
// one fixed order and keeps a pointer to each; its frame calls those systems
// in another fixed order, and its destructor tears them down in a third.
//
// Systems are found by their class names: a class that is not part of the
// program leaves its pointer null, and every step over it is skipped. The
// order of the calls is the contract between the systems: what one system
// publishes in a step, later steps of the same frame read.
//
// A test (or a tool) can watch the calls through setTrace: every creation,
// call and deletion the main object makes on a system is appended as
// "<operation> <class name>", e.g. "create sGamePad", "move sGameArea".
#include <string>
#include <vector>

#include "engine/app/sMain.h"
#include "platform/store/Store.h"

class sSkeletonMain : public sMain {
    KZ_DTI_DECLARE(sSkeletonMain)
public:
    sSkeletonMain();
    ~sSkeletonMain() override;

    void createProperty(KzPropertyList* list) override;
    void cleanup() override;
    // One frame of the game.
    void move() override;
    void createMenu(KzPropertyList* list) override;
    void shiftOrigin(const KzVector3& offset, const KzVector3& origin) override;

    bool isQuitRequested() const { return mQuitRequested; }
    void requestQuit() { mQuitRequested = true; }
    // True while the store platform's overlay is showing (the game pad
    // ignores input meanwhile).
    bool isOverlayActive() const override { return mOverlayActive; }

    // Appends every call the main object makes on a system to `trace`, or
    // stops that (null). Set it before the main object is created to see the
    // creation order too.
    static void setTrace(std::vector<std::string>* trace);

    // The systems, null where the program has no such system.
    cSystem* mpRender = nullptr;
    cSystem* mpTool = nullptr;
    cSystem* mpUnit = nullptr;
    cSystem* mpResource = nullptr;
    cSystem* mpCamera = nullptr;
    cSystem* mpPad = nullptr;
    cSystem* mpEffect = nullptr;
    cSystem* mpCollision = nullptr;
    cSystem* mpShader2 = nullptr;
    cSystem* mpSound = nullptr;
    cSystem* mpCapture = nullptr;
    cSystem* mpArea = nullptr;
    cSystem* mpGpuParticle = nullptr;
    cSystem* mpMouse = nullptr;
    cSystem* mpKeyboard = nullptr;
    cSystem* mpVibration = nullptr;
    cSystem* mpBenchmark = nullptr;
    cSystem* mpPhysics2 = nullptr;
    cSystem* mpAI = nullptr;
    cSystem* mpZone = nullptr;
    cSystem* mpRPC = nullptr;
    cSystem* mpNetwork = nullptr;
    cSystem* mpGUI = nullptr;
    cSystem* mpGrass = nullptr;
    cSystem* mpScene = nullptr;
    cSystem* mpOccluder = nullptr;
    cSystem* mpShadow = nullptr;
    cSystem* mpPrimitive = nullptr;
    cSystem* mpSyncPoint = nullptr;
    cSystem* mpGQRServer = nullptr;
    cSystem* mpGameSystems = nullptr;
    // Not reflected.
    cSystem* mpSavedata = nullptr;
    cSystem* mpCoprocessor = nullptr;

private:
    // The system of the class named `className`, made through its class
    // descriptor; null when the program has no such class.
    cSystem* createSystem(const char* className);
    void deleteSystem(cSystem*& system);
    // Prints the systems the program has, in the order of the references.
    void reportSystems() const;
    // The Windows Media runtime check at the end of start-up.
    void checkMediaRuntime();
    // True while the keyboard holds F4 together with either Alt key.
    bool isQuitChordHeld() const;

    void onShutdownNotice(StoreShutdownNotice* notice);
    void onOverlayNotice(StoreOverlayNotice* notice);

    bool mOverlayActive = false;
    // Set by the store platform's shutdown notice, the quit chord and the
    // missing-runtime message; the frame turns it into the end of the program.
    bool mQuitRequested = false;
    StoreCallback<sSkeletonMain, StoreShutdownNotice> mShutdownNotice;
    StoreCallback<sSkeletonMain, StoreOverlayNotice> mOverlayNotice;
};
