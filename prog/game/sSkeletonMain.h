#pragma once
// sSkeletonMain: the game's main object. The game thread creates it through
// its class descriptor. Its constructor creates every system of the game in
// one fixed order and keeps a pointer to each; its frame calls those systems
// in another fixed order, and its destructor tears them down in a third.
//
// The wiring is written in three tables. getSystemTable lists the game's
// systems: for each its class name, the member that holds it and its place
// in every fixed order. getFrameSteps lists the frame's other steps (the
// resource pre-step, the frame starts and ends of the render and primitive
// systems, the units' late and final passes), each with its system, a typed
// operation and the place it takes among the moves. getHookTable lists the
// upward hooks and bridges the program's floors rely on, with who installs
// each. Systems are found by their class names: a class that is not part of
// the program leaves its member null, and every step over it is skipped. The
// order of the calls is the contract between the systems: what one system
// publishes in a step, later steps of the same frame read. Code that needs a
// system's own operations takes it typed from the table:
//
//   if (sKeyboard* keyboard = getSystem<sKeyboard>(SYS_KEYBOARD)) ...
#include "engine/app/sMain.h"
#include "platform/store/Store.h"

#ifdef QUENVAR_SYSTEM_TRACE
// Test builds of the main object report every creation, call and deletion it
// makes on a system ("create", "move", "cleanup", "createMenu",
// "shiftOrigin", "delete") to this function, which the test program defines.
// The program itself is built without it.
void traceSystemCall(const char* operation, const cSystem* system);
#endif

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

    // The game's systems, in creation order.
    enum SystemId : u8 {
        SYS_RESOURCE, SYS_UNIT, SYS_RENDER, SYS_NETWORK, SYS_RPC, SYS_CAMERA, SYS_PAD, SYS_SHADER2, SYS_TOOL,
        SYS_MOUSE, SYS_KEYBOARD, SYS_SCENE, SYS_GUI, SYS_EFFECT, SYS_COLLISION, SYS_CAPTURE, SYS_AREA,
        SYS_GPU_PARTICLE, SYS_SOUND, SYS_VIBRATION, SYS_BENCHMARK, SYS_PHYSICS2, SYS_AI, SYS_SAVEDATA, SYS_ZONE,
        SYS_GRASS, SYS_PRIMITIVE, SYS_OCCLUDER, SYS_SYNC_POINT, SYS_SHADOW, SYS_COPROCESSOR, SYS_GQR_SERVER,
        SYS_GAME_SYSTEMS,
        SYSTEM_NUM
    };
    // A system's place in one of the fixed orders; NONE where it takes no part.
    using Place = s8;
    static constexpr Place NONE = -1;
    struct SystemRow {
        SystemId id;
        const char* className;
        cSystem* sSkeletonMain::*member;
        const char* reference;  // name of the reflected reference; null: not reflected
        bool config;            // the reference is part of the configuration and scene documents
        Place referencePlace;   // place in the reflected list
        Place frame;            // move() in the frame
        Place cleanup;          // cleanup()
        Place menu;             // createMenu()
        Place shift;            // shiftOrigin()
        bool takesOrigin;       // shiftOrigin() hands it the new origin, the others a zero one
        Place teardown;         // deletion by the destructor
    };
    // SYSTEM_NUM rows, indexed by SystemId (creation order).
    static const SystemRow* getSystemTable();

    // A step of the frame other than a system's move: an operation of one
    // system, run before the moves or right after one system's move (whether
    // that system is present or not). A step over an absent system, or one
    // of another class, is skipped.
    static constexpr SystemId BEFORE_MOVES = SYSTEM_NUM;
    struct FrameStep {
        const char* operation;     // its name, as the trace reports it
        SystemId system;           // whose operation it is
        SystemId after;            // BEFORE_MOVES, or the system whose move it follows
        void (*call)(cSystem*, const char* operation);  // runs it on a system of the step's class
    };
    static const FrameStep* getFrameSteps(u32* count);

    // An upward hook or bridge: a lower floor calls it, a higher one installs
    // it. The program needs it when its installer is there: a floor's own
    // start-up object and the main object install theirs before the first
    // frame, the application object on creation, a system of the table when
    // it is created (and of the installing class), any other class of the
    // program when that class exists.
    enum class Installer : u8 { STARTUP, MAIN, APP, SYSTEM, CLASS };
    struct HookRow {
        const char* hook;          // what it answers or does
        const char* caller;        // the class that calls it
        Installer installer;
        SystemId system;           // the installing system (Installer::SYSTEM)
        const char* className;     // the installing class (SYSTEM, CLASS)
        bool (*isInstalled)();
    };
    static const HookRow* getHookTable(u32* count);
    // Whether this program needs the hook installed now.
    bool isHookNeeded(const HookRow& row) const;

    // The system as its own class; null when the program has no such system
    // or it is not of that class.
    template <class T>
    T* getSystem(SystemId id) const {
        cSystem* system = this->*getSystemTable()[id].member;
        return system && system->isKindOf(T::DTI) ? static_cast<T*>(system) : nullptr;
    }
    cSystem* getSystem(SystemId id) const { return this->*getSystemTable()[id].member; }

    // Called at the end of every frame with the main object; the program's
    // entry counts its headless frames here. Null: none.
    using FrameEndHook = void (*)(sSkeletonMain* main);
    static void setFrameEndHook(FrameEndHook hook);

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
    // The system of the row's class, made through its class descriptor;
    // null when the program has no such class.
    cSystem* createSystem(const SystemRow& row);
    void deleteSystem(cSystem*& system);

    // The frame steps that come after the system's move (or before the moves).
    void runFrameSteps(SystemId after);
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
