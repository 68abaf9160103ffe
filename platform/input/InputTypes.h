#pragma once
// Types shared by the input stand-ins (DirectInput 8, XInput 1.3 and the
// WMI device query).
#include <atomic>
#include <cstdint>

#include "platform/com/Com.h"
#include "platform/win32/Types.h"

using SHORT = std::int16_t;
using CHAR = char;

namespace input {

// Base of the input stand-ins' objects: the interface root with a reference
// count that deletes the object when the last reference goes. QueryInterface
// answers IUnknown only.
class ComObject : public IUnknown {
public:
    HRESULT QueryInterface(REFIID iid, void** object) override;
    ULONG AddRef() override;
    ULONG Release() override;

protected:
    ComObject();
    ~ComObject() override;

private:
    std::atomic<ULONG> mRefCount{1};
};

// Objects of the input stand-ins alive now (tests check that every path
// released what it created).
int liveObjects();

}  // namespace input
