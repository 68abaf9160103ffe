#include "engine/app/nDrawExternalRegion.h"

#include <chrono>
#include <thread>

#include "engine/app/sApp.h"
#include "engine/app/sKeyboard.h"
#include "engine/render/sRender.h"

KZ_DTI_DEFINE_NAMED(nDraw::ExternalRegion, "nDraw::ExternalRegion", nDraw::Buffer, 0, 0, true);

namespace nDraw {

// No composition runs when the program starts.
u32 ExternalRegion::sImeWord = 0;

ExternalRegion::ExternalRegion() : Buffer(USAGE_RENDER_TARGET) { requestWindow(true); }

ExternalRegion::ExternalRegion(const RECT& rect, bool showActive) : Buffer(USAGE_RENDER_TARGET), mRect(rect) {
    requestWindow(showActive);
}

void ExternalRegion::requestWindow(bool showActive) {
    if (sApp* app = sApp::getInstance()) {
        app->setExternalRegionProc(&ExternalRegion::windowProc);
        app->requestExternalWindow(&mWindow, mRect, showActive);
    }
    restoreDeviceObjects();
    if (sRender* render = sRender::getInstance()) render->addPresenter(this);
}

ExternalRegion::~ExternalRegion() {
    if (sRender* render = sRender::getInstance()) render->removePresenter(this);
    mClosing.store(1);
    // A present that began before the closing finishes; none begins after it.
    while (mPresenting.load() != 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (mpTarget) mpTarget->release();
    if (mpBackBuffer) mpBackBuffer->Release();
    if (mpSwapChain) mpSwapChain->Release();
    mpTarget = nullptr;
    mpBackBuffer = nullptr;
    mpSwapChain = nullptr;
    if (sApp* app = sApp::getInstance()) app->requestDestroyExternalWindow(mWindow);
    mWindow = nullptr;
    mRect = RECT{0, 0, 0, 0};
}

void ExternalRegion::onDeviceLost() {
    if (!mWindow) return;
    if (mpTarget) mpTarget->release();
    mpTarget = nullptr;
    if (mpBackBuffer) mpBackBuffer->Release();
    mpBackBuffer = nullptr;
    if (mpSwapChain) mpSwapChain->Release();
    mpSwapChain = nullptr;
}

s32 ExternalRegion::onDeviceReset() {
    const LONG width = mRect.right - mRect.left;
    const LONG height = mRect.bottom - mRect.top;
    sRender* render = sRender::getInstance();
    IDirect3DDevice9* device = render ? render->getDevice() : nullptr;
    if (!mWindow || width == 0 || height == 0 || !device || render->isDeviceLost() || mpSwapChain) return mUsageType;
    D3DPRESENT_PARAMETERS parameters{};
    parameters.BackBufferWidth = static_cast<UINT>(width);
    parameters.BackBufferHeight = static_cast<UINT>(height);
    parameters.BackBufferFormat = D3DFMT_UNKNOWN;
    parameters.BackBufferCount = 1;
    parameters.MultiSampleType = D3DMULTISAMPLE_NONE;
    parameters.MultiSampleQuality = 0;
    parameters.SwapEffect = D3DSWAPEFFECT_DISCARD;
    parameters.hDeviceWindow = mWindow;
    parameters.Windowed = TRUE;
    parameters.EnableAutoDepthStencil = FALSE;
    parameters.AutoDepthStencilFormat = D3DFMT_D24S8;
    parameters.Flags = 0;
    parameters.FullScreen_RefreshRateInHz = 0;
    parameters.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
    sRender::checkResult(device->CreateAdditionalSwapChain(&parameters, &mpSwapChain),
                         "IRender->getDevice()->CreateAdditionalSwapChain(&d3dppm,&mpSwapChain)");
    if (!mpSwapChain) return mUsageType;
    sRender::checkResult(mpSwapChain->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &mpBackBuffer),
                         "mpSwapChain->GetBackBuffer( 0, D3DBACKBUFFER_TYPE_MONO, &mpBackBuffer )");
    if (mpBackBuffer) mpTarget = new RenderTargetView(mpBackBuffer, static_cast<u32>(width), static_cast<u32>(height));
    return mUsageType;
}

void ExternalRegion::present() {
    // Presenting is raised before closing is looked at, and the destructor
    // raises closing before it looks at presenting: one of the two always
    // sees the other.
    mPresenting.store(1);
    if (mClosing.load() == 0 && mWindow && mpSwapChain) mpSwapChain->Present(nullptr, nullptr, mWindow, nullptr, 0);
    mPresenting.store(0);
}

void ExternalRegion::beginComposition() {
    if (sImeWord & 1) return;
    sKeyboard* keyboard = sKeyboard::getInstance();
    const bool active = keyboard ? keyboard->mActive : false;
    sImeWord = (sImeWord & ~2u) | (active ? 2u : 0u);
    if (keyboard) keyboard->mActive = false;
    sImeWord |= 1;
}

void ExternalRegion::endComposition() {
    if (!(sImeWord & 1)) return;
    if (sKeyboard* keyboard = sKeyboard::getInstance()) keyboard->mActive = (sImeWord & 2) != 0;
    sImeWord &= ~1u;
}

LRESULT ExternalRegion::windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_ACTIVATE: {
            sApp* app = sApp::getInstance();
            if (wParam != 0 && app && !app->isFocusLost() && !IsIconic(app->getMainWindow())) {
                // The main window's caption stays drawn active.
                SendMessageA(app->getMainWindow(), WM_NCACTIVATE, TRUE, 0);
            }
            break;
        }
        case WM_CLOSE:
            return 0;  // the user cannot close the region's window
        case WM_IME_STARTCOMPOSITION:
            if (GetPropA(window, "ExtRgnHandle")) beginComposition();
            break;
        case WM_IME_ENDCOMPOSITION:
            if (GetPropA(window, "ExtRgnHandle")) endComposition();
            break;
        default:
            break;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

}  // namespace nDraw
