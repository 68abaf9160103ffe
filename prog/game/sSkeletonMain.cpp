#include "prog/game/sSkeletonMain.h"

#include <cstdio>
#include <cstring>

#include "engine/ai/sAI.h"
#include "engine/collision/sCollision.h"
#include "engine/app/sApp.h"
#include "engine/app/sKeyboard.h"
#include "engine/network_service/KzNetPlatformState.h"
#include "engine/network/nNetworkVoiceChat.h"
#include "engine/network/sNetwork.h"
#include "engine/network/sRemoteProcedure.h"
#include "engine/render/sOccluder.h"
#include "engine/render/sPrimitive.h"
#include "engine/render/sRender.h"
#include "engine/render/sShader2.h"
#include "engine/resource/sResource.h"
#include "engine/scene/sArea.h"
#include "engine/scene/sCamera.h"
#include "engine/unit/sUnit.h"
#include "engine/system/cFrameClock.h"
#include "engine/system/cJobQueue.h"
#include "engine/system/sSyncPoint.h"
#include "engine/core/KzAllocator.h"
#include "engine/core/KzDTI.h"
#include "engine/core/KzProperty.h"
#include "engine/core/KzPropertyList.h"
#include "platform/win32/Desktop.h"
#include "platform/win32/System.h"
#include "prog/game/chara/player/sActionCommand.h"
#include "prog/game/game_config/sGameConfig.h"
#include "prog/game/mouse/sGameMouse.h"
#include "prog/game/scroll/sScrollVisibility.h"
#include "prog/game/system/sGameRender.h"
#include "prog/game/system/sGameResource.h"
#include "prog/system/utility/cInputRepeat.h"

KZ_DTI_DEFINE(sSkeletonMain, sMain, 0, 0);

namespace {

using S = sSkeletonMain;
using Row = S::SystemRow;
constexpr S::Place NONE = S::NONE;

#ifdef QUENVAR_SYSTEM_TRACE
#define TRACE_SYSTEM(operation, system) traceSystemCall(operation, system)
#else
#define TRACE_SYSTEM(operation, system) ((void)0)
#endif

// The calls the main object fans out over its systems.
void callMove(cSystem* system) {
    if (!system) return;
    TRACE_SYSTEM("move", system);
    system->move();
}

void callCleanup(cSystem* system) {
    if (!system) return;
    TRACE_SYSTEM("cleanup", system);
    system->cleanup();
}

constexpr Row kSystems[S::SYSTEM_NUM] = {
    // id, class name, member, reference, config, reference place, frame, cleanup, menu, shift, takes origin,
    // teardown
    {S::SYS_RESOURCE, "sGameResource", &S::mpResource, "mpResource", true, 5, NONE, 14, 3, 11, false, 32},
    {S::SYS_UNIT, "sGameUnit", &S::mpUnit, "mpUnit", true, 2, 7, 25, 6, 22, true, 15},
    {S::SYS_RENDER, "sGameRender", &S::mpRender, "mpRender", true, 0, 24, 4, 4, 3, false, 25},
    {S::SYS_NETWORK, "sNetworkManage", &S::mpNetwork, "mpNetwork", false, 22, 16, 6, 21, NONE, false, 31},
    {S::SYS_RPC, "sRemoteProcedure", &S::mpRPC, "mpRPC", false, 21, 15, 5, 20, NONE, false, 30},
    {S::SYS_CAMERA, "sGameCamera", &S::mpCamera, "mpCamera", true, 6, 12, 8, 7, 5, false, 14},
    {S::SYS_PAD, "sGamePad", &S::mpPad, "mpPad", true, 7, 4, 9, 8, 6, false, 10},
    {S::SYS_SHADER2, "sShader2", &S::mpShader2, "mpShader2", true, 1, 5, 15, 13, 12, false, 23},
    {S::SYS_TOOL, "sGreTool", &S::mpTool, "mpTool", true, 3, 21, 7, 1, 4, false, 13},
    {S::SYS_MOUSE, "sGameMouse", &S::mpMouse, "mpMouse", true, 8, 3, 10, 9, 7, false, 11},
    {S::SYS_KEYBOARD, "sGameKeyboard", &S::mpKeyboard, "mpKeyboard", true, 9, 2, 11, 10, 8, false, 12},
    {S::SYS_SCENE, "sGameScene", &S::mpScene, "mpScene", false, 19, 19, 16, NONE, 13, false, 24},
    {S::SYS_GUI, "sGreGUI", &S::mpGUI, "mpGUI", true, 26, 9, 18, NONE, 15, false, 18},
    {S::SYS_EFFECT, "sGreEffect", &S::mpEffect, "mpEffect", true, 10, 10, 12, 11, 9, false, 20},
    {S::SYS_COLLISION, "sCollisionManage", &S::mpCollision, "mpCollision", true, 11, 8, 13, 12, 10, false, 9},
    {S::SYS_CAPTURE, "sCapture", &S::mpCapture, "mpCapture", true, 14, 26, 3, 15, 2, false, 8},
    {S::SYS_AREA, "sGameArea", &S::mpArea, "mpArea", true, 4, 0, 2, 2, 1, false, 7},
    {S::SYS_GPU_PARTICLE, "sGpuParticle", &S::mpGpuParticle, "mpGpuParticle", false, 12, 11, 1, 0, 0, false, 22},
    {S::SYS_SOUND, "sSound", &S::mpSound, "mpSound", true, 13, 14, 17, 14, 14, false, 21},
    {S::SYS_VIBRATION, "sGameVibration", &S::mpVibration, "mpVibration", false, 15, 1, 21, 16, 18, false, 6},
    {S::SYS_BENCHMARK, "sBenchmark", &S::mpBenchmark, "mpBenchmark", false, 16, 18, 22, 5, 19, false, 5},
    {S::SYS_PHYSICS2, "nPhysics::System", &S::mpPhysics2, "mpPhysics2", false, 17, NONE, 26, 17, 23, false, 26},
    {S::SYS_AI, "sAI", &S::mpAI, "mpAI", false, 18, 6, 23, 18, 20, false, 27},
    {S::SYS_SAVEDATA, "sSavedata", &S::mpSavedata, nullptr, false, NONE, NONE, NONE, NONE, NONE, false, 28},
    {S::SYS_ZONE, "sZone", &S::mpZone, "mpZone", true, 20, 13, 24, 19, 21, false, 29},
    {S::SYS_GRASS, "sGrass", &S::mpGrass, "mpGrass", false, 24, NONE, 19, NONE, 16, true, 16},
    {S::SYS_PRIMITIVE, "sPrimitive", &S::mpPrimitive, "mpPrimitive", false, 23, 22, NONE, 22, NONE, false, 2},
    {S::SYS_OCCLUDER, "sOccluder", &S::mpOccluder, "mpOccluder", false, 25, NONE, 20, 23, 17, true, 17},
    {S::SYS_SYNC_POINT, "sSyncPoint", &S::mpSyncPoint, "mpSyncPoint", false, 27, NONE, NONE, 24, NONE, false, 1},
    {S::SYS_SHADOW, "sShadow", &S::mpShadow, "mpShadow", false, 28, 20, 28, 25, NONE, false, 19},
    {S::SYS_COPROCESSOR, "sCoprocessor", &S::mpCoprocessor, nullptr, false, NONE, 23, NONE, NONE, NONE, false, 4},
    {S::SYS_GQR_SERVER, "sGQRServer", &S::mpGQRServer, "mpGQRServer", false, 30, 17, 0, NONE, NONE, false, 0},
    {S::SYS_GAME_SYSTEMS, "sGameSystemsHolder<Reravuda>", &S::mpGameSystems, "mpGameSystems", false, 29, 25, 27, 26, NONE, false, 3},
};

// A frame step's typed operation: runs it when the system is of its class.
template <class T, auto Operation>
void runFrameStep(cSystem* system, const char* operation) {
    if (!system->isKindOf(T::DTI)) return;
    TRACE_SYSTEM(operation, system);
    (static_cast<T*>(system)->*Operation)();
}

using Step = S::FrameStep;
constexpr Step kFrameSteps[] = {
    // Before any system moves: the resource system's pre-step, the primitive
    // budgets start over, and the render system's frame start hands the
    // previous frame's recording to the render thread (and runs sync-point row 5).
    {"preStep", S::SYS_RESOURCE, S::BEFORE_MOVES, &runFrameStep<sResource, &sResource::frameStep>},
    {"beginFrame", S::SYS_PRIMITIVE, S::BEFORE_MOVES, &runFrameStep<sPrimitive, &sPrimitive::beginFrame>},
    {"beginFrame", S::SYS_RENDER, S::BEFORE_MOVES, &runFrameStep<sRender, &sRender::beginFrame>},
    // The collision system opens its frame right before the unit update, so
    // that units register with the collider and ask for moves in it.
    {"preUpdate", S::SYS_COLLISION, S::SYS_AI, &runFrameStep<sCollision, &sCollision::preUpdate>},
    // The units' late and final passes read what the collision and the GUI
    // published in this frame.
    {"lateMove", S::SYS_UNIT, S::SYS_GUI, &runFrameStep<sUnit, &sUnit::lateMove>},
    {"finalMove", S::SYS_UNIT, S::SYS_GUI, &runFrameStep<sUnit, &sUnit::finalMove>},
    // The AI services that move late read the units' final placements.
    {"lateMove", S::SYS_AI, S::SYS_GUI, &runFrameStep<sAI, &sAI::lateMove>},
    // The collider's frame ends after every system has moved, before the
    // frame is drawn.
    {"finishFrame", S::SYS_COLLISION, S::SYS_COPROCESSOR, &runFrameStep<sCollision, &sCollision::finishFrame>},
    // After the resident game systems the render system waits for the frame
    // in flight and presents; then the primitive system closes its frame.
    {"endFrame", S::SYS_RENDER, S::SYS_GAME_SYSTEMS, &runFrameStep<sRender, &sRender::endFrame>},
    {"endFrame", S::SYS_PRIMITIVE, S::SYS_GAME_SYSTEMS, &runFrameStep<sPrimitive, &sPrimitive::endFrame>},
};
constexpr u32 kFrameStepNum = sizeof(kFrameSteps) / sizeof(kFrameSteps[0]);

using Hook = S::HookRow;
using Installer = S::Installer;
constexpr Hook kHooks[] = {
    {"units' draw pass", "sRender", Installer::MAIN, S::SYSTEM_NUM, nullptr,
     [] { return sRender::getUnitDraw() != nullptr; }},
    {"viewport drawing and screen clear", "sRender", Installer::SYSTEM, S::SYS_CAMERA, "sCamera",
     [] { return sRender::hasCameraSteps(); }},
    {"camera shake", "sCamera", Installer::SYSTEM, S::SYS_VIBRATION, "sVibration",
     [] { return sCamera::getShakeHook() != nullptr; }},
    {"current area query", "sShader2", Installer::SYSTEM, S::SYS_AREA, "sArea",
     [] { return sShader2::getAreaQuery() != nullptr; }},
    {"device calls on the UI thread", "sRender", Installer::APP, S::SYSTEM_NUM, nullptr,
     [] { return sRender::getHost() != nullptr; }},
    {"voice chat PCM output", "nNetwork::VoiceChat", Installer::STARTUP, S::SYSTEM_NUM, nullptr,
     [] { return nNetwork::VoiceChat::getPcmOutput() != nullptr; }},
    {"frame clock", "cFrameClock", Installer::MAIN, S::SYSTEM_NUM, nullptr,
     [] { return cFrameClock::getInstance() != nullptr; }},
    {"job queue", "cJobQueue", Installer::MAIN, S::SYSTEM_NUM, nullptr,
     [] { return cJobQueue::getInstance() != nullptr; }},
    {"input-block query", "sGameMouse", Installer::SYSTEM, S::SYS_PAD, "sGamePad",
     [] { return sGameMouse::getInputBlockQuery() != nullptr; }},
    {"mouse-mode query", "cInputRepeat", Installer::SYSTEM, S::SYS_PAD, "sGamePad",
     [] { return cInputRepeat::getMouseModeQuery() != nullptr; }},
    {"voice-language query", "sGameResource", Installer::CLASS, S::SYSTEM_NUM, "sSoundManager",
     [] { return sGameResource::getVoiceLanguageQuery() != nullptr; }},
    {"lobby-data reader", "KzNetPlatformState", Installer::STARTUP, S::SYSTEM_NUM, nullptr,
     [] { return KzNetPlatformState::getLobbyDataReader() != nullptr; }},
};
constexpr u32 kHookNum = sizeof(kHooks) / sizeof(kHooks[0]);

// Every row sits at its id, and every order gives each of its places once,
// from 0 without a gap: a table that breaks this does not build.
constexpr bool rowsAtTheirIds() {
    for (u32 i = 0; i < S::SYSTEM_NUM; ++i)
        if (kSystems[i].id != i) return false;
    return true;
}
constexpr bool isOrder(S::Place Row::*place) {
    u32 count = 0;
    for (const Row& row : kSystems)
        if (row.*place != NONE) ++count;
    for (u32 p = 0; p < count; ++p) {
        u32 holders = 0;
        for (const Row& row : kSystems)
            if (row.*place == static_cast<S::Place>(p)) ++holders;
        if (holders != 1) return false;
    }
    return true;
}
static_assert(rowsAtTheirIds());
static_assert(isOrder(&Row::referencePlace) && isOrder(&Row::frame) && isOrder(&Row::cleanup) &&
              isOrder(&Row::menu) && isOrder(&Row::shift) && isOrder(&Row::teardown));

// The ids of an order, by place; SYSTEM_NUM after its last.
struct Order {
    S::SystemId ids[S::SYSTEM_NUM + 1];
};
constexpr Order makeOrder(S::Place Row::*place) {
    Order order{};
    u32 n = 0;
    for (u32 p = 0; p < S::SYSTEM_NUM; ++p)
        for (const Row& row : kSystems)
            if (row.*place == static_cast<S::Place>(p)) order.ids[n++] = row.id;
    for (; n <= S::SYSTEM_NUM; ++n) order.ids[n] = S::SYSTEM_NUM;
    return order;
}

constexpr Order kReferenceOrder = makeOrder(&Row::referencePlace);
constexpr Order kFrameOrder = makeOrder(&Row::frame);
constexpr Order kCleanupOrder = makeOrder(&Row::cleanup);
constexpr Order kMenuOrder = makeOrder(&Row::menu);
constexpr Order kShiftOrder = makeOrder(&Row::shift);
constexpr Order kTeardownOrder = makeOrder(&Row::teardown);

// Calls call(row, member) for every row of the order, present or not.
template <class Call>
void forEachRow(const Order& order, Call call) {
    for (u32 i = 0; order.ids[i] != S::SYSTEM_NUM; ++i) call(kSystems[order.ids[i]]);
}

S::FrameEndHook gFrameEndHook = nullptr;

void drawUnits(cDraw* draw) {
    if (sUnit* units = sUnit::getInstance()) units->draw(draw);
}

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
    "\x8D\xC5\x90\x56\x82\xCCWindows Media Player\x82\xF0\x8C\xA9\x82\xC2\x82\xAF\x82\xE9\x82\xB1\x82\xC6\x82\xAA\x82\xC5\x82\xAB\x82\xDC\x82\xB9\x82\xF1\x82\xC5\x82\xB5\x82\xBD\x81\x42\n"  // 最新のWindows Media Playerを見つけることができませんでした。
    "Microsoft\x83\x5F\x83\x45\x83\x93\x83\x8D\x81\x5B\x83\x68\x83\x5A\x83\x93\x83\x5E\x81\x5B\x81\x69https://www.microsoft.com/download\x81\x6A\x82\xA9\x82\xE7\x83\x5F\x83\x45\x83\x93\x83\x8D\x81\x5B\x83\x68\x82\xB5\x82\xC4\x82\xAD\x82\xBE\x82\xB3\x82\xA2\x81\x42";
    // Microsoftダウンロードセンター（https://www.microsoft.com/download）からダウンロードしてください。

}  // namespace

const sSkeletonMain::SystemRow* sSkeletonMain::getSystemTable() { return kSystems; }

const sSkeletonMain::FrameStep* sSkeletonMain::getFrameSteps(u32* count) {
    if (count) *count = kFrameStepNum;
    return kFrameSteps;
}

const sSkeletonMain::HookRow* sSkeletonMain::getHookTable(u32* count) {
    if (count) *count = kHookNum;
    return kHooks;
}

bool sSkeletonMain::isHookNeeded(const HookRow& row) const {
    switch (row.installer) {
        case Installer::STARTUP:
        case Installer::MAIN:
            return true;
        case Installer::APP:
            return sApp::getInstance() != nullptr;
        case Installer::SYSTEM: {
            const cSystem* system = row.system < SYSTEM_NUM ? getSystem(row.system) : nullptr;
            const KzDTI* dti = KzDTI::find(row.className);
            return system && dti && system->isKindOf(*dti);
        }
        case Installer::CLASS:
            return KzDTI::find(row.className) != nullptr;
    }
    return false;
}

void sSkeletonMain::runFrameSteps(SystemId after) {
    for (const FrameStep& step : kFrameSteps) {
        if (step.after != after) continue;
        if (cSystem* system = getSystem(step.system)) step.call(system, step.operation);
    }
}

void sSkeletonMain::setFrameEndHook(FrameEndHook hook) { gFrameEndHook = hook; }

cSystem* sSkeletonMain::createSystem(const SystemRow& row) {
    KzDTI* dti = KzDTI::find(row.className);
    if (!dti || !dti->isKindOf(&cSystem::DTI)) return nullptr;
    KzObject* object = dti->newInstance();
    if (!object) return nullptr;
    cSystem* system = static_cast<cSystem*>(object);
    TRACE_SYSTEM("create", system);
    return system;
}

void sSkeletonMain::deleteSystem(cSystem*& system) {
    if (!system) return;
    TRACE_SYSTEM("delete", system);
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
    for (const SystemRow& row : kSystems) {
        cSystem*& system = this->*row.member;
        if (row.id == SYS_SYNC_POINT) {
            // The sync points need their pool; an existing system is kept.
            system = sSyncPoint::create(kSyncPointPool);
            if (system) TRACE_SYSTEM("create", system);
            continue;
        }
        if (row.id == SYS_RENDER) {
            // The game's record: render thread allowed, VSYNC off until the
            // settings say otherwise, no sRGB reads; 6 MiB of command memory,
            // 2 MiB of temporary vertices, 512 KiB of indices; HDR DEFAULT.
            system = new sGameRender(0x302, 0x600000, 0x200000, 0x80000, 1, 0, 0x2BE);
            TRACE_SYSTEM("create", system);
            if (app) app->setBackgroundMove(true);
            continue;
        }
        if (row.id == SYS_SHADER2) {
            // The default description, with the root package.
            system = new sShader2(nullptr, true);
            TRACE_SYSTEM("create", system);
            continue;
        }
        if (row.id == SYS_PRIMITIVE) {
            // A primitive system left from an earlier main object is
            // replaced: the game's one has 6 MiB of vertices and 4 MiB of
            // records a frame.
            delete sPrimitive::getInstance();
            system = new sPrimitive(sPrimitive::DEFAULT_VERTEX_BYTES, sPrimitive::DEFAULT_RECORD_BYTES);
            TRACE_SYSTEM("create", system);
            continue;
        }
        if (row.id == SYS_OCCLUDER) {
            // An occluder system that already exists is kept; the game
            // builds occluder views for draw mode 1 only, and starts with
            // occlusion off.
            sOccluder* occluder = sOccluder::getInstance();
            if (!occluder) {
                occluder = new sOccluder();
                TRACE_SYSTEM("create", occluder);
            }
            occluder->mDrawMode = 1;
            occluder->mUseOccluder = false;
            system = occluder;
            continue;
        }
        system = createSystem(row);
        // Until the game's collision manager joins the program, the engine's
        // collision system stands in its row.
        if (row.id == SYS_COLLISION && !system) {
            if (KzDTI* dti = KzDTI::find("sCollision")) {
                system = static_cast<cSystem*>(dti->newInstance());
                if (system) TRACE_SYSTEM("create", system);
            }
        }
        // The network system runs once as soon as it exists.
        if (row.id == SYS_NETWORK) callMove(system);
    }
    // The way-point path finding for the characters and for the scene.
    if (sAI* ai = getSystem<sAI>(SYS_AI)) {
        ai->addService("cAISvWayPathFinding", "WayPathFinding");
        ai->addService("cAISvWayPathFinding", "WayPathFindingScene");
    }
    // Every procedure id from 1000 up is the game's to register.
    if (sRemoteProcedure* procedures = getSystem<sRemoteProcedure>(SYS_RPC)) procedures->reserveIds(-1001);

    // The render system's "Common" and "Overlay" steps run the units' draw pass.
    sRender::setUnitDraw(&drawUnits);

    mFps = 30.0f;
    mMaxFps = 30.0f;
    setFrameWait(false);
    // The player's options from config.ini: frame rate, texture detail,
    // mouse switches and movement keys.
    if (sGameConfig* config = sGameConfig::peekInstance()) config->applyConfig();

    reportSystems();
    checkMediaRuntime();

    // Every run starts with the achievements' area, which goes on to the logo.
    if (sArea* areas = getSystem<sArea>(SYS_AREA)) areas->requestJump(KzDTI::find("aAchievement"));
}

void sSkeletonMain::reportSystems() const {
    std::string names;
    u32 count = 0;
    forEachRow(kReferenceOrder, [&](const SystemRow& row) {
        const cSystem* system = this->*row.member;
        if (!system) return;
        names += names.empty() ? "" : ", ";
        names += system->getDTI()->getName();
        ++count;
    });
    std::printf("quenvar: %u systems: %s\n", count, names.empty() ? "none" : names.c_str());
    std::fflush(stdout);
}

sSkeletonMain::~sSkeletonMain() {
    sRender::setUnitDraw(nullptr);
    stopThreads();
    // The voice chat plays through the sound system: it goes first.
    if (sNetwork* network = sNetwork::getInstance()) network->destroyVoiceChat();
    callCleanup(mpRender);
    // No resource loads while the systems that own resources go away.
    if (sResource* resources = getSystem<sResource>(SYS_RESOURCE)) resources->stopLoader();
    callCleanup(mpAI);
    forEachRow(kTeardownOrder, [&](const SystemRow& row) { deleteSystem(this->*row.member); });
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
    // The program's texts are in the Japanese code page, as the box takes them.
    MessageBoxA(window, japanese ? kMediaTextJapanese : kMediaTextEnglish, kMediaCaption, MB_OK);
    mQuitRequested = true;
}

void sSkeletonMain::onShutdownNotice(StoreShutdownNotice*) { mQuitRequested = true; }

void sSkeletonMain::onOverlayNotice(StoreOverlayNotice* notice) { mOverlayActive = notice->m_bActive != 0; }

void sSkeletonMain::createProperty(KzPropertyList* list) {
    sMain::createProperty(list);
    using P = KzProperty;
    forEachRow(kReferenceOrder, [&](const SystemRow& row) {
        const u16 attributes = row.config ? P::ATTR_CONFIG | P::ATTR_CONFIG_ALSO : 0;
        list->add(P::field(row.reference, attributes, this, &(this->*row.member)));
    });
}

bool sSkeletonMain::isQuitChordHeld() const {
    const sKeyboard* keyboard = getSystem<sKeyboard>(SYS_KEYBOARD);
    if (!keyboard) return false;
    constexpr u32 kLeftAlt = 0xA4;
    constexpr u32 kRightAlt = 0xA5;
    return sKeyboard::test(keyboard->mHeld, VK_F4) &&
           (sKeyboard::test(keyboard->mHeld, kLeftAlt) || sKeyboard::test(keyboard->mHeld, kRightAlt));
}

void sSkeletonMain::move() {
    if (isEnding()) return;
    sMain::move();

    // The steps before the moves, then the systems in the frame order
    // (those that read the devices and the world, the unit passes, the
    // collision and the GUI, effects and camera, the services, the scene,
    // then the frame's drawing, the resident game systems and the capture of
    // what was drawn), each followed by the steps that come after its move.
    runFrameSteps(BEFORE_MOVES);
    forEachRow(kFrameOrder, [&](const SystemRow& row) {
        callMove(this->*row.member);
        runFrameSteps(row.id);
        // The cut's scroll visibility reads where the camera now stands and
        // must switch the stage units before the zones test them.
        if (row.id == SYS_CAMERA) {
            if (sScrollVisibility* visibility = sScrollVisibility::ptr(0)) callMove(visibility);
        }
        // The action commands are judged from this frame's pad before any
        // unit moves; the episode's holder owns the system but does not move it.
        if (row.id == SYS_AI) {
            if (sActionCommand* commands = sActionCommand::peekInstance()) callMove(commands);
        }
    });

    if (gFrameEndHook) gFrameEndHook(this);

    if (isQuitChordHeld()) mQuitRequested = true;
    if (mQuitRequested) {
        sendDestroy();
        mQuitRequested = false;
    }
}

void sSkeletonMain::cleanup() {
    forEachRow(kCleanupOrder, [&](const SystemRow& row) { callCleanup(this->*row.member); });
}

void sSkeletonMain::createMenu(KzPropertyList* list) {
    forEachRow(kMenuOrder, [&](const SystemRow& row) {
        cSystem* system = this->*row.member;
        if (!system) return;
        TRACE_SYSTEM("createMenu", system);
        system->createMenu(list);
    });
}

void sSkeletonMain::shiftOrigin(const KzVector3& offset, const KzVector3& origin) {
    const KzVector3 zero{};
    forEachRow(kShiftOrder, [&](const SystemRow& row) {
        cSystem* system = this->*row.member;
        if (!system) return;
        TRACE_SYSTEM("shiftOrigin", system);
        system->shiftOrigin(offset, row.takesOrigin ? origin : zero);
    });
}
#undef TRACE_SYSTEM
