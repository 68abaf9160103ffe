#pragma once
// A windowed Direct3D 9 device on a headless window, as the render tests and
// the fuzz targets make it: an A8R8G8B8 back buffer of the given size,
// presented at once. Null when the device cannot be made.
#include "platform/d3d9/Direct3D9.h"

namespace testsupport {

inline IDirect3DDevice9* createWindowedDevice(IDirect3D9* d3d, HWND window, UINT width, UINT height) {
    D3DPRESENT_PARAMETERS p{};
    p.BackBufferWidth = width;
    p.BackBufferHeight = height;
    p.BackBufferFormat = D3DFMT_A8R8G8B8;
    p.SwapEffect = D3DSWAPEFFECT_DISCARD;
    p.hDeviceWindow = window;
    p.Windowed = TRUE;
    p.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
    IDirect3DDevice9* device = nullptr;
    if (d3d->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, window,
                          D3DCREATE_HARDWARE_VERTEXPROCESSING | D3DCREATE_MULTITHREADED, &p, &device) != D3D_OK)
        return nullptr;
    return device;
}

}  // namespace testsupport
