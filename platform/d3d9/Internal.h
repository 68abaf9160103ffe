#pragma once
// Shared state and checks of the Direct3D 9 stand-in's source files.
#include <atomic>
#include <cstdint>
#include <optional>

#include "platform/d3d9/AdapterProfile.h"
#include "platform/d3d9/DeviceChild.h"
#include "platform/d3d9/Types.h"

namespace d3d9::detail {

extern std::atomic<int> gLiveObjects;

std::uint64_t nextSerial();

// Checks the presentation parameters and fills in what they leave to the
// device; the caller's record receives the result only when it is valid. A
// full-screen back buffer must have the size (and the rate, when one is
// given) of one of the adapter's modes.
HRESULT completePresentParameters(D3DPRESENT_PARAMETERS* pp, HWND focusWindow, const AdapterProfile& adapter);

// The surface a back buffer of these presentation parameters is.
D3DSURFACE_DESC backBufferDesc(const D3DPRESENT_PARAMETERS& present);

// The lock flags a resource takes: DISCARD only on dynamic resources and
// never with READONLY.
HRESULT checkLockFlags(DWORD usage, DWORD flags);

// A failure the test asked of the next Reset, taken once.
std::optional<HRESULT> takeResetFailure();

// Writes a leak to stderr and keeps it for d3d9::headless::takeLeaks.
void reportLeak(ObjectKind kind, std::uint64_t serial, D3DPOOL pool, ULONG references);

}  // namespace d3d9::detail
