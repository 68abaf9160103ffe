#pragma once
// Shared state of the Direct3D 9 stand-in's source files.
#include <atomic>

#include "platform/d3d9/Types.h"

namespace d3d9::detail {

extern std::atomic<int> gLiveObjects;

// Checks the presentation parameters and fills in what they leave to the
// device; the caller's record receives the result only when it is valid.
HRESULT completePresentParameters(D3DPRESENT_PARAMETERS* pp, HWND focusWindow);

// The surface a back buffer of these presentation parameters is.
D3DSURFACE_DESC backBufferDesc(const D3DPRESENT_PARAMETERS& present);

}  // namespace d3d9::detail
