#include "prog/game/sSkeletonMain.h"

#include <cstdio>
#include <cstring>

#include "engine/app/sApp.h"
#include "engine/app/sKeyboard.h"
#include "engine/system/sSyncPoint.h"
#include "engine/core/KzAllocator.h"
#include "engine/core/KzCodePage.h"
#include "engine/core/KzDTI.h"
#include "engine/core/KzProperty.h"
#include "engine/core/KzPropertyList.h"
#include "platform/win32/Desktop.h"
#include "platform/win32/System.h"
#include "platform/win32/Window.h"

KZ_DTI_DEFINE(sSkeletonMain, sMain, 0, 0);

namespace {

std::vector<std::string>* gTrace = nullptr;

void trace(const char* operation, const cSystem* system) {
    if (gTrace && system) gTrace->push_back(std::string(operation) + " " + system->getDTI()->getName());
}

// The calls the main object fans out over its systems, traced.
void callMove(cSystem* system) {
    if (!system) return;
    trace("move", system);
    system->move();
}

void callCleanup(cSystem* system) {
    if (!system) return;
    trace("cleanup", system);
    system->cleanup();
}

using SystemField = cSystem* sSkeletonMain::*;

// Cleanup order.
constexpr SystemField kCleanupOrder[] = {
    &sSkeletonMain::mpGQRServer, &sSkeletonMain::mpGpuParticle, &sSkeletonMain::mpArea,
    &sSkeletonMain::mpCapture,   &sSkeletonMain::mpRender,      &sSkeletonMain::mpRPC,
    &sSkeletonMain::mpNetwork,   &sSkeletonMain::mpTool,        &sSkeletonMain::mpCamera,
    &sSkeletonMain::mpPad,       &sSkeletonMain::mpMouse,       &sSkeletonMain::mpKeyboard,
    &sSkeletonMain::mpEffect,    &sSkeletonMain::mpCollision,   &sSkeletonMain::mpResource,
    &sSkeletonMain::mpShader2,   &sSkeletonMain::mpScene,       &sSkeletonMain::mpSound,
    &sSkeletonMain::mpGUI,       &sSkeletonMain::mpGrass,       &sSkeletonMain::mpOccluder,
    &sSkeletonMain::mpVibration, &sSkeletonMain::mpBenchmark,   &sSkeletonMain::mpAI,
    &sSkeletonMain::mpZone,      &sSkeletonMain::mpUnit,        &sSkeletonMain::mpPhysics2,
    &sSkeletonMain::mpGameSystems, &sSkeletonMain::mpShadow,
};

// Debug-menu order.
constexpr SystemField kMenuOrder[] = {
    &sSkeletonMain::mpGpuParticle, &sSkeletonMain::mpTool,      &sSkeletonMain::mpArea,
    &sSkeletonMain::mpResource,    &sSkeletonMain::mpRender,    &sSkeletonMain::mpBenchmark,
    &sSkeletonMain::mpUnit,        &sSkeletonMain::mpCamera,    &sSkeletonMain::mpPad,
    &sSkeletonMain::mpMouse,       &sSkeletonMain::mpKeyboard,  &sSkeletonMain::mpEffect,
    &sSkeletonMain::mpCollision,   &sSkeletonMain::mpShader2,   &sSkeletonMain::mpSound,
    &sSkeletonMain::mpCapture,     &sSkeletonMain::mpVibration, &sSkeletonMain::mpPhysics2,
    &sSkeletonMain::mpAI,          &sSkeletonMain::mpZone,      &sSkeletonMain::mpRPC,
    &sSkeletonMain::mpNetwork,     &sSkeletonMain::mpPrimitive, &sSkeletonMain::mpOccluder,
    &sSkeletonMain::mpSyncPoint,   &sSkeletonMain::mpShadow,    &sSkeletonMain::mpGameSystems,
};

// Origin-shift order; the systems that keep an origin of their own take the
// new origin, the others only the offset.
struct ShiftRow {
    SystemField field;
    bool takesOrigin;
};
constexpr ShiftRow kShiftOrder[] = {
    {&sSkeletonMain::mpGpuParticle, false}, {&sSkeletonMain::mpArea, false},      {&sSkeletonMain::mpCapture, false},
    {&sSkeletonMain::mpRender, false},      {&sSkeletonMain::mpTool, false},      {&sSkeletonMain::mpCamera, false},
    {&sSkeletonMain::mpPad, false},         {&sSkeletonMain::mpMouse, false},     {&sSkeletonMain::mpKeyboard, false},
    {&sSkeletonMain::mpEffect, false},      {&sSkeletonMain::mpCollision, false}, {&sSkeletonMain::mpResource, false},
    {&sSkeletonMain::mpShader2, false},     {&sSkeletonMain::mpScene, false},     {&sSkeletonMain::mpSound, false},
    {&sSkeletonMain::mpGUI, false},         {&sSkeletonMain::mpGrass, true},      {&sSkeletonMain::mpOccluder, true},
    {&sSkeletonMain::mpVibration, false},   {&sSkeletonMain::mpBenchmark, false}, {&sSkeletonMain::mpAI, false},
    {&sSkeletonMain::mpZone, false},        {&sSkeletonMain::mpUnit, true},       {&sSkeletonMain::mpPhysics2, false},
};

// The reflected system references, in list order; the first group is also
// part of the configuration and the scene documents.
struct ReferenceRow {
    const char* name;
    SystemField field;
    bool config;
};
constexpr ReferenceRow kReferences[] = {
    {"mpRender", &sSkeletonMain::mpRender, true},
    {"mpShader2", &sSkeletonMain::mpShader2, true},
    {"mpUnit", &sSkeletonMain::mpUnit, true},
    {"mpTool", &sSkeletonMain::mpTool, true},
    {"mpArea", &sSkeletonMain::mpArea, true},
    {"mpResource", &sSkeletonMain::mpResource, true},
    {"mpCamera", &sSkeletonMain::mpCamera, true},
    {"mpPad", &sSkeletonMain::mpPad, true},
    {"mpMouse", &sSkeletonMain::mpMouse, true},
    {"mpKeyboard", &sSkeletonMain::mpKeyboard, true},
    {"mpEffect", &sSkeletonMain::mpEffect, true},
    {"mpCollision", &sSkeletonMain::mpCollision, true},
    {"mpGpuParticle", &sSkeletonMain::mpGpuParticle, false},
    {"mpSound", &sSkeletonMain::mpSound, true},
    {"mpCapture", &sSkeletonMain::mpCapture, true},
    {"mpVibration", &sSkeletonMain::mpVibration, false},
    {"mpBenchmark", &sSkeletonMain::mpBenchmark, false},
    {"mpPhysics2", &sSkeletonMain::mpPhysics2, false},
    {"mpAI", &sSkeletonMain::mpAI, false},
    {"mpScene", &sSkeletonMain::mpScene, false},
    {"mpZone", &sSkeletonMain::mpZone, true},
    {"mpRPC", &sSkeletonMain::mpRPC, false},
    {"mpNetwork", &sSkeletonMain::mpNetwork, false},
    {"mpPrimitive", &sSkeletonMain::mpPrimitive, false},
    {"mpGrass", &sSkeletonMain::mpGrass, false},
    {"mpOccluder", &sSkeletonMain::mpOccluder, false},
    {"mpGUI", &sSkeletonMain::mpGUI, true},
    {"mpSyncPoint", &sSkeletonMain::mpSyncPoint, false},
    {"mpShadow", &sSkeletonMain::mpShadow, false},
    {"mpGameSystems", &sSkeletonMain::mpGameSystems, false},
    {"mpGQRServer", &sSkeletonMain::mpGQRServer, false},
};

// The allocator-table entry that takes the unit heap's allocator.
constexpr u32 kUnitHeapEntry = 12;
constexpr u32 kSharedUnitEntry = 21;
constexpr u32 kSyncPointPool = 0x6000;

constexpr const char* kMediaRuntime = "wmvcore.dll";
constexpr const char* kMediaCaption = "error ";
constexpr const char* kMediaTextEnglish =
    "The latest version of Windows Media Player could not be found.\n"
    "Please download it from the Microsoft Download Center: https://www.microsoft.com/download";
constexpr const char* kMediaTextJapanese =
    "最新のWindows Media Playerを見つけることができませんでした。\n"
    "Microsoftダウンロードセンター（https://www.microsoft.com/download）からダウンロードしてください。";

}  // namespace

void sSkeletonMain::setTrace(std::vector<std::string>* trace) { gTrace = trace; }

cSystem* sSkeletonMain::createSystem(const char* className) {
    KzDTI* dti = KzDTI::find(className);
    if (!dti || !dti->isKindOf(&cSystem::DTI)) return nullptr;
    KzObject* object = dti->newInstance();
    if (!object) return nullptr;
    cSystem* system = static_cast<cSystem*>(object);
    trace("create", system);
    return system;
}

void sSkeletonMain::deleteSystem(cSystem*& system) {
    if (!system) return;
    trace("delete", system);
    // Each system's destructor clears its class's own instance pointer.
    delete system;
    system = nullptr;
}

sSkeletonMain::sSkeletonMain()
    : mShutdownNotice(this, &sSkeletonMain::onShutdownNotice), mOverlayNotice(this, &sSkeletonMain::onOverlayNotice) {
    SteamAPI_RegisterCallback(&mShutdownNotice, StoreShutdownNotice::k_iCallback);
    SteamAPI_RegisterCallback(&mOverlayNotice, StoreOverlayNotice::k_iCallback);
    mOverlayActive = false;
    mQuitRequested = false;
    sApp* app = sApp::getInstance();
    // Alt+Enter does not switch modes in the game.
    if (app) app->setFullScreenSwitchEnable(false);

    enableAllocatorLocks();
    setAllocator(kSharedUnitEntry, getAllocator(kUnitHeapEntry));

    // The systems, in creation order. Those with creation records take them
    // when their classes join the program.
    mpResource = createSystem("sGameResource");
    mpUnit = createSystem("sGameUnit");
    mpRender = createSystem("sGameRender");
    // Frames keep running while the window is inactive.
    if (app) app->setBackgroundMove(true);
    mpNetwork = createSystem("sNetworkManage");
    callMove(mpNetwork);
    mpRPC = createSystem("sRemoteProcedure");
    mpCamera = createSystem("sGameCamera");
    mpPad = createSystem("sGamePad");
    mpShader2 = createSystem("sShader2");
    mpTool = createSystem("sGreTool");
    mpMouse = createSystem("sGameMouse");
    mpKeyboard = createSystem("sGameKeyboard");
    mpScene = createSystem("sGameScene");
    mpGUI = createSystem("sGreGUI");
    mpEffect = createSystem("sGreEffect");
    mpCollision = createSystem("sCollisionManage");
    mpCapture = createSystem("sCapture");
    mpArea = createSystem("sGameArea");
    mpGpuParticle = createSystem("sGpuParticle");
    mpSound = createSystem("sSound");
    mpVibration = createSystem("sGameVibration");
    mpBenchmark = createSystem("sBenchmark");
    mpPhysics2 = createSystem("nPhysics::System");
    mpAI = createSystem("sAI");
    mpSavedata = createSystem("sSavedata");
    mpZone = createSystem("sZone");
    mpGrass = createSystem("sGrass");
    mpPrimitive = createSystem("sPrimitive");
    mpOccluder = createSystem("sOccluder");
    // The sync points need their pool; an existing system is kept.
    if (sSyncPoint* syncPoint = sSyncPoint::create(kSyncPointPool)) {
        mpSyncPoint = syncPoint;
        trace("create", syncPoint);
    }
    mpShadow = createSystem("sShadow");
    mpCoprocessor = createSystem("sCoprocessor");
    mpGQRServer = createSystem("sGQRServer");
    mpGameSystems = createSystem("sGameSystemsHolder<Reravuda>");

    mFps = 30.0f;
    mMaxFps = 30.0f;
    setFrameWait(false);

    reportSystems();
    checkMediaRuntime();
}

void sSkeletonMain::reportSystems() const {
    std::string names;
    u32 count = 0;
    for (const ReferenceRow& row : kReferences) {
        const cSystem* system = this->*row.field;
        if (!system) continue;
        names += names.empty() ? "" : ", ";
        names += system->getDTI()->getName();
        ++count;
    }
    std::printf("quenvar: %u systems: %s\n", count, names.empty() ? "none" : names.c_str());
    std::fflush(stdout);
}

sSkeletonMain::~sSkeletonMain() {
    stopThreads();
    callCleanup(mpRender);
    callCleanup(mpAI);
    deleteSystem(mpGQRServer);
    deleteSystem(mpSyncPoint);
    deleteSystem(mpPrimitive);
    deleteSystem(mpGameSystems);
    deleteSystem(mpCoprocessor);
    deleteSystem(mpBenchmark);
    deleteSystem(mpVibration);
    deleteSystem(mpArea);
    deleteSystem(mpCapture);
    deleteSystem(mpCollision);
    deleteSystem(mpPad);
    deleteSystem(mpMouse);
    deleteSystem(mpKeyboard);
    deleteSystem(mpTool);
    deleteSystem(mpCamera);
    deleteSystem(mpUnit);
    deleteSystem(mpGrass);
    deleteSystem(mpOccluder);
    deleteSystem(mpGUI);
    deleteSystem(mpShadow);
    deleteSystem(mpEffect);
    deleteSystem(mpSound);
    deleteSystem(mpGpuParticle);
    deleteSystem(mpShader2);
    deleteSystem(mpScene);
    deleteSystem(mpRender);
    deleteSystem(mpPhysics2);
    deleteSystem(mpAI);
    deleteSystem(mpSavedata);
    deleteSystem(mpZone);
    deleteSystem(mpRPC);
    deleteSystem(mpNetwork);
    deleteSystem(mpResource);
    KzPropertyList::releasePool();
    // The heaps are torn down by the program's entry once the application
    // has gone: this object's base and the application still hold blocks of
    // them here.
    SteamAPI_UnregisterCallback(&mOverlayNotice);
    SteamAPI_UnregisterCallback(&mShutdownNotice);
}

void sSkeletonMain::checkMediaRuntime() {
    char found[MAX_PATH];
    if (SearchPathA(nullptr, kMediaRuntime, nullptr, MAX_PATH, found, nullptr) != 0) return;
    ISteamUtils* utils = SteamUtils();
    const char* country = utils ? utils->GetIPCountry() : nullptr;
    const bool japanese = country && std::strcmp(country, "JP") == 0;
    HWND window = nullptr;
    if (sApp* app = sApp::getInstance()) window = app->getMainWindow();
    if (japanese) {
        // The box takes narrow text in the Japanese code page.
        char text[512];
        const s32 length = utf8ToShiftJis(kMediaTextJapanese, -1, text, sizeof(text));
        if (length < 0 || length >= static_cast<s32>(sizeof(text))) {
            MessageBoxA(window, kMediaTextEnglish, kMediaCaption, MB_OK);
        } else {
            text[length] = '\0';
            MessageBoxA(window, text, kMediaCaption, MB_OK);
        }
    } else {
        MessageBoxA(window, kMediaTextEnglish, kMediaCaption, MB_OK);
    }
    mQuitRequested = true;
}

void sSkeletonMain::onShutdownNotice(StoreShutdownNotice*) { mQuitRequested = true; }

void sSkeletonMain::onOverlayNotice(StoreOverlayNotice* notice) { mOverlayActive = notice->m_bActive != 0; }

void sSkeletonMain::createProperty(KzPropertyList* list) {
    sMain::createProperty(list);
    using P = KzProperty;
    for (const ReferenceRow& row : kReferences) {
        const u16 attributes = row.config ? P::ATTR_CONFIG | P::ATTR_CONFIG_ALSO : 0;
        list->add(P::objectField(row.name, P::TYPE_CLASSREF, attributes, this, &(this->*row.field), &cSystem::DTI));
    }
}

bool sSkeletonMain::isQuitChordHeld() const {
    if (!mpKeyboard || !mpKeyboard->isKindOf(sKeyboard::DTI)) return false;
    const sKeyboard* keyboard = static_cast<const sKeyboard*>(mpKeyboard);
    constexpr u32 kLeftAlt = 0xA4;
    constexpr u32 kRightAlt = 0xA5;
    return sKeyboard::test(keyboard->mHeld, VK_F4) &&
           (sKeyboard::test(keyboard->mHeld, kLeftAlt) || sKeyboard::test(keyboard->mHeld, kRightAlt));
}

void sSkeletonMain::move() {
    if (isEnding()) return;
    sMain::move();

    // The per-frame moves of the systems that read the devices and the world.
    callMove(mpArea);
    callMove(mpVibration);
    callMove(mpKeyboard);
    callMove(mpMouse);
    callMove(mpPad);
    callMove(mpShader2);
    callMove(mpAI);

    // The unit passes, the collision and the GUI.
    callMove(mpUnit);
    callMove(mpCollision);
    callMove(mpGUI);

    callMove(mpEffect);
    callMove(mpGpuParticle);
    callMove(mpCamera);

    callMove(mpZone);
    callMove(mpSound);
    callMove(mpRPC);
    callMove(mpNetwork);
    callMove(mpGQRServer);
    callMove(mpBenchmark);

    callMove(mpScene);
    callMove(mpShadow);
    callMove(mpTool);
    callMove(mpPrimitive);
    callMove(mpCoprocessor);

    // The frame's drawing, then the resident game systems.
    callMove(mpRender);
    callMove(mpGameSystems);
    if (!mpRender) {
        // No render system presents the frame: it counts as shown as it is.
        if (sApp* app = sApp::getInstance()) win32::headless::noteFrame(app->getMainWindow());
    }

    callMove(mpCapture);

    if (isQuitChordHeld()) mQuitRequested = true;
    if (mQuitRequested) {
        sendDestroy();
        mQuitRequested = false;
    }
}

void sSkeletonMain::cleanup() {
    for (SystemField field : kCleanupOrder) callCleanup(this->*field);
}

void sSkeletonMain::createMenu(KzPropertyList* list) {
    for (SystemField field : kMenuOrder) {
        cSystem* system = this->*field;
        if (!system) continue;
        trace("createMenu", system);
        system->createMenu(list);
    }
}

void sSkeletonMain::shiftOrigin(const KzVector3& offset, const KzVector3& origin) {
    const KzVector3 zero{};
    for (const ShiftRow& row : kShiftOrder) {
        cSystem* system = this->*row.field;
        if (!system) continue;
        trace("shiftOrigin", system);
        system->shiftOrigin(offset, row.takesOrigin ? origin : zero);
    }
}
