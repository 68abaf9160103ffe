#include "engine/network/nNetworkCallbackTarget.h"

namespace nNetwork {

void CallbackTarget::invoke(s32 tag, const void* data, u32 length) {
    if (mpObject && mMethod) (mpObject->*mMethod)(tag, data, length);
}

}  // namespace nNetwork
