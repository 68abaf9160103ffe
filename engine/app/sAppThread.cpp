// The UI loop, the game thread and the UI-thread mailbox of the application
// object.
#include "engine/app/sApp.h"
#include "engine/app/sMain.h"
#include "engine/app/sKeyboard.h"
#include "engine/app/sMouse.h"
#include "engine/core/KzFatalError.h"
#include "engine/render/sRender.h"
#include "platform/store/Store.h"

static_assert(sRender::SECTION_GRAPHICS == sApp::SECTION_GRAPHICS && sRender::SECTION_DISPLAY == sApp::SECTION_DISPLAY &&
              sRender::SECTION_CPU == sApp::SECTION_CPU);

namespace {

// What the render system asks of the application: its windows, and the
// device calls that belong to the UI thread, through the mailbox.
class AppRenderHost : public sRender::Host {
public:
    explicit AppRenderHost(sApp* app) : mApp(app) {}
    HRESULT createDevice(IDirect3D9* direct3D, sRender::CreateDeviceParam* p) override {
        sApp::D3DCreateDeviceParam param{p->Adapter,       p->DeviceType,
                                         p->hFocusWindow,  p->BehaviorFlags,
                                         p->pPresentationParameters, p->ppReturnedDeviceInterface};
        return mApp->requestCreateDevice(direct3D, &param);
    }
    HRESULT resetDevice(IDirect3DDevice9* device, D3DPRESENT_PARAMETERS* param) override {
        return mApp->requestResetDevice(device, param);
    }
    HRESULT testCooperativeLevel(IDirect3DDevice9* device) override {
        return mApp->requestTestCooperativeLevel(device);
    }
    void serveRequest() override { mApp->serveRequest(); }
    HWND getMainWindow() override { return mApp->getMainWindow(); }
    HWND getSecondWindow() override { return mApp->getSubWindow(); }
    DWORD getWindowStyle() override { return mApp->getWindowStyle(); }
    u32 getLogicalProcessorCount() override {
        sMain* main = sMain::getInstance();
        return main ? main->mCPULogicalProcessorNum : 1;
    }
    void setSectionText(u16 sectionMask, const char* text) override { mApp->setSectionText(sectionMask, text); }
    bool addEnumItem(u16 sectionMask, const KzProperty& property, const SettingValue* table,
                     EnableFunc enable) override {
        return mApp->addEnumItem(sectionMask, property, table, nullptr, enable);
    }
    bool addSwitchItem(u16 sectionMask, const KzProperty& property, EnableFunc enable) override {
        return mApp->addSwitchItem(sectionMask, property, enable);
    }

private:
    sApp* mApp;
};

}  // namespace

// Either Alt key held and Enter pressed in the keyboard's last frame.
bool sApp::isAltEnterPressed() {
    const sKeyboard* keyboard = sKeyboard::getInstance();
    if (!keyboard) return false;
    constexpr u32 kEnter = 0x0D, kLeftAlt = 0xA4, kRightAlt = 0xA5;
    return sKeyboard::test(keyboard->mPressed, kEnter) &&
           (sKeyboard::test(keyboard->mHeld, kLeftAlt) || sKeyboard::test(keyboard->mHeld, kRightAlt));
}

// ---- the UI loop ---------------------------------------------------------------------

namespace {
// The longest an idle UI loop waits before it runs the store's callbacks again.
constexpr DWORD kIdleLoopWaitMs = 10;
}  // namespace

s32 sApp::run() {
    timeBeginPeriod(1);
    mUIThreadId.store(GetCurrentThreadId());
    for (;;) {
        bool quit = false;
        bool busy = false;
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            busy = true;
            if (msg.message == WM_QUIT) {
                quit = true;
                break;
            }
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        SteamAPI_RunCallbacks();
        busy = serveRequest() || busy;
        if (quit) break;
        // A pass that found nothing to do waits on the thread's queue rather
        // than spinning: a posted message or a mailbox request (its poster
        // wakes the queue) ends the wait at once, and the store's callbacks
        // are looked at again well within a frame. Waking every millisecond
        // instead cost an idle program more than its frames.
        if (!busy) MsgWaitForMultipleObjects(0, nullptr, FALSE, kIdleLoopWaitMs, QS_ALLINPUT);
    }
    timeEndPeriod(1);

    saveSettings();
    deleteItems();
    mQuit.store(true);

    // The game thread's last frame and the destruction of the main object may
    // still post requests: keep serving until it has ended.
    const DWORD code = waitForGameThread();
    CloseHandle(mGameThread);
    mGameThread = nullptr;
    SteamAPI_Shutdown();
    return static_cast<s32>(code);
}

DWORD sApp::waitForGameThread() {
    if (!mGameThread) return 1;
    for (;;) {
        DWORD code = 0;
        if (!GetExitCodeThread(mGameThread, &code)) return 1;
        if (code != STILL_ACTIVE) return code;
        MSG msg;
        bool busy = false;
        if (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE) && msg.message != WM_QUIT) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
            busy = true;
        }
        busy = serveRequest() || busy;
        if (!busy) MsgWaitForMultipleObjects(0, nullptr, FALSE, 1, QS_ALLINPUT);
    }
}

// ---- the game thread -------------------------------------------------------------------

DWORD sApp::gameThreadMain(void* application) {
    sApp* app = static_cast<sApp*>(application);
    // Resumed only so that it ends (the window never came): no game is made.
    if (app->isQuit()) return 0;
    CoInitialize(nullptr);

    // The render system, made with the main object, asks for its device
    // through this application's mailbox.
    AppRenderHost renderHost(app);
    sRender::setHost(&renderHost);
    KzDTI* dti = KzDTI::findById(app->mMainClassId);
    KzObject* object = dti ? dti->newInstance() : nullptr;
    if (!object || !object->isKindOf(cSystem::DTI)) {
        fatalError("Could not create the main object (class id 0x%08X).", app->mMainClassId);
    }
    cSystem* main = static_cast<cSystem*>(object);

    while (!app->isQuit()) {
        if (!app->isActive() && !app->getBackgroundMove()) {
            Sleep(1);
            continue;
        }
        sRender* render = sRender::getInstance();
        // Alt+Enter switches between full screen and window when allowed;
        // the reset it asks for runs in the check below.
        if (render && app->getFullScreenSwitchEnable() && isAltEnterPressed()) {
            const u32 size[2] = {render->mBackBufferSize[0], render->mBackBufferSize[1]};
            render->applyDisplayMode(!render->isFullScreen(), size, false);
        }
        // A pending device reset runs between two frames.
        if (render) render->checkDevice();
        main->move();
        // Without the focus the mouse's motion and presses belong to other
        // windows: each frame drops them.
        if (app->isFocusLost()) {
            if (sMouse* mouse = sMouse::getInstance()) mouse->setDiscard();
        }
    }

    delete main;
    sRender::setHost(nullptr);
    CoUninitialize();
    return 0;
}

// ---- the mailbox: posting side ---------------------------------------------------------

void sApp::claimRequest() {
    for (;;) {
        s32 expected = REQUEST_IDLE;
        if (mRequestKind.compare_exchange_strong(expected, REQUEST_CLAIMED)) return;
        Sleep(1);
    }
}

void sApp::wakeUIThread() {
    // An empty message ends the UI thread's wait on its queue; the loop
    // dispatches it to no window.
    if (const DWORD ui = mUIThreadId.load()) PostThreadMessageA(ui, WM_NULL, 0, 0);
}

void sApp::postRequest(s32 kind, bool wait) {
    mRequestWait = wait;
    mRequestKind.store(kind);
    wakeUIThread();
    if (!wait) return;
    while (mRequestKind.load() != REQUEST_SERVED) Sleep(1);
}

HRESULT sApp::postForResult(s32 kind) {
    postRequest(kind, true);
    const HRESULT result = mRequestResult;
    mRequestKind.store(REQUEST_IDLE);
    return result;
}

void sApp::requestExternalWindow(HWND* window, const RECT& rect, bool showActive) {
    claimRequest();
    mRequestRect = rect;
    mRequestShowActive = showActive;
    mRequestWindow = nullptr;
    postRequest(REQUEST_CREATE_EXTERNAL_WINDOW, true);
    if (window) *window = mRequestWindow;
    mRequestKind.store(REQUEST_IDLE);
}

void sApp::requestDestroyExternalWindow(HWND window) {
    claimRequest();
    mRequestWindow = window;
    postRequest(REQUEST_DESTROY_EXTERNAL_WINDOW, false);
}

HRESULT sApp::requestCreateDevice(IDirect3D9* direct3D, D3DCreateDeviceParam* param) {
    claimRequest();
    mpRequestObject = direct3D;
    mpUIThreadD3DCreateDeviceParam = param;
    return postForResult(REQUEST_CREATE_DEVICE);
}

HRESULT sApp::requestResetDevice(IDirect3DDevice9* device, D3DPRESENT_PARAMETERS* param) {
    claimRequest();
    mpRequestObject = device;
    mpUIThreadD3DPresentParam = param;
    return postForResult(REQUEST_RESET_DEVICE);
}

HRESULT sApp::requestTestCooperativeLevel(IDirect3DDevice9* device) {
    claimRequest();
    mpRequestObject = device;
    return postForResult(REQUEST_TEST_COOPERATIVE_LEVEL);
}

void sApp::requestShowCursor(bool show) {
    mShowCursorValue.store(show);
    mShowCursorPending.store(true);
    wakeUIThread();
}

// ---- the mailbox: serving side ----------------------------------------------------------

bool sApp::serveRequest() {
    bool served = false;
    const s32 kind = mRequestKind.load();
    if (kind > REQUEST_IDLE) {
        served = true;
        switch (kind) {
            case REQUEST_CREATE_EXTERNAL_WINDOW:
                openExternalWindow();
                break;
            case REQUEST_DESTROY_EXTERNAL_WINDOW:
                RemovePropA(mRequestWindow, "ExtRgnHandle");
                DestroyWindow(mRequestWindow);
                break;
            case REQUEST_CREATE_DEVICE: {
                auto* direct3D = static_cast<IDirect3D9*>(mpRequestObject);
                D3DCreateDeviceParam* p = mpUIThreadD3DCreateDeviceParam;
                mRequestResult = direct3D && p ? direct3D->CreateDevice(p->Adapter, p->DeviceType, p->hFocusWindow,
                                                                        p->BehaviorFlags, p->pPresentationParameters,
                                                                        p->ppReturnedDeviceInterface)
                                               : D3DERR_INVALIDCALL;
                sRender::checkResult(
                    mRequestResult,
                    "pcore->CreateDevice( mpUIThreadD3DCreateDeviceParam->Adapter, "
                    "mpUIThreadD3DCreateDeviceParam->DeviceType, mpUIThreadD3DCreateDeviceParam->hFocusWindow, "
                    "mpUIThreadD3DCreateDeviceParam->BehaviorFlags, "
                    "mpUIThreadD3DCreateDeviceParam->pPresentationParameters, "
                    "mpUIThreadD3DCreateDeviceParam->ppReturnedDeviceInterface)");
                break;
            }
            case REQUEST_RESET_DEVICE: {
                auto* device = static_cast<IDirect3DDevice9*>(mpRequestObject);
                mRequestResult = device ? device->Reset(mpUIThreadD3DPresentParam) : D3DERR_INVALIDCALL;
                sRender::checkResult(mRequestResult, "pdevice->Reset(mpUIThreadD3DPresentParam)");
                break;
            }
            case REQUEST_TEST_COOPERATIVE_LEVEL: {
                auto* device = static_cast<IDirect3DDevice9*>(mpRequestObject);
                mRequestResult = device ? device->TestCooperativeLevel() : D3DERR_INVALIDCALL;
                break;
            }
            default:
                break;
        }
        // The UI thread hands the slot back last; a poster that waits reads
        // its results before freeing it.
        mRequestKind.store(mRequestWait ? REQUEST_SERVED : REQUEST_IDLE);
    }
    if (mShowCursorPending.exchange(false)) {
        ShowCursor(mShowCursorValue.load() ? TRUE : FALSE);
        served = true;
    }
    return served;
}

void sApp::openExternalWindow() {
    mRequestWindow = nullptr;
    // The window procedure belongs to the external region; without one no
    // window can be made, and the poster gets a null window.
    if (!mExternalRegionProc) return;
    RECT rect = mRequestRect;
    AdjustWindowRect(&rect, WS_POPUP, FALSE);

    WNDCLASSEXA wc{};
    wc.cbSize = sizeof(wc);
    wc.style = CS_DROPSHADOW | CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = mExternalRegionProc;
    wc.hInstance = mInstance;
    wc.hIcon = LoadIconA(mInstance, "ExternalRegion");
    wc.hCursor = LoadCursorA(nullptr, IDC_ARROW_A);
    wc.hbrBackground = GetStockObject(BLACK_BRUSH);
    wc.lpszClassName = "ExternalRegion";
    RegisterClassExA(&wc);  // fails harmlessly after the first time

    HWND window = CreateWindowExA(0, "ExternalRegion", "ExternalRegion", WS_POPUP, rect.left, rect.top,
                                  rect.right - rect.left, rect.bottom - rect.top, mMainWindow, nullptr, mInstance,
                                  nullptr);
    SetPropA(window, "ExtRgnHandle", this);
    ShowWindow(window, mRequestShowActive ? SW_SHOWNORMAL : SW_SHOWNOACTIVATE);
    UpdateWindow(window);
    mRequestWindow = window;
}
