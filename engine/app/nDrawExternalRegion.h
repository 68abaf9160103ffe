#pragma once
// nDraw::ExternalRegion: a second presentation target of the renderer, a
// borderless popup window owned by the main window with its own additional
// swap chain on the render system's device. The render system presents it
// every frame after the main present. Its window is made and destroyed by
// the UI thread through the application's mailbox; the region installs its
// window procedure with the application before it asks for the window.
//
// The window procedure keeps the main window's caption drawn active while the
// region's window is active, refuses to close, and mutes the keyboard system
// while an input method composes text in the region's window.
#include <atomic>

#include "engine/render/nDrawTexture.h"
#include "platform/win32/Window.h"

namespace nDraw {

class ExternalRegion : public Buffer {
    KZ_DTI_DECLARE(ExternalRegion)
public:
    // The region made by the class descriptor: an empty rectangle, shown active.
    ExternalRegion();
    // Blocks until the UI thread has made the window.
    ExternalRegion(const RECT& rect, bool showActive);
    ~ExternalRegion() override;

    // Slot 6: drops the swap chain, its back buffer and the view.
    void onDeviceLost() override;
    // Slot 7: makes them again when the window exists, the rectangle has an
    // area and the device is usable.
    s32 onDeviceReset() override;
    void releaseDeviceObjects() { onDeviceLost(); }
    void restoreDeviceObjects() { onDeviceReset(); }

    // The frame's present into the region's window; nothing once closing.
    void present() override;

    static LRESULT windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    static void beginComposition();
    static void endComposition();
    // Bit 0: a composition runs and the keyboard's switch is saved; bit 1:
    // the saved switch.
    static u32 getImeWord() { return sImeWord; }

    HWND getWindow() const { return mWindow; }
    IDirect3DSwapChain9* getSwapChain() const { return mpSwapChain; }
    IDirect3DSurface9* getBackBuffer() const { return mpBackBuffer; }
    RenderTargetView* getTarget() const { return mpTarget; }
    const RECT& getRect() const { return mRect; }

private:
    void requestWindow(bool showActive);

    static u32 sImeWord;

    HWND mWindow = nullptr;
    IDirect3DSwapChain9* mpSwapChain = nullptr;
    IDirect3DSurface9* mpBackBuffer = nullptr;
    RECT mRect = {0, 0, 0, 0};
    s32 mReserved = 0;
    RenderTargetView* mpTarget = nullptr;
    std::atomic<u8> mPresenting{0};
    std::atomic<u8> mClosing{0};
};

}  // namespace nDraw
