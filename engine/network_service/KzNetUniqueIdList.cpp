#include "engine/network_service/KzNetUniqueIdList.h"

#include <cstring>

void KzNetUniqueIdList::clear() {
    Lock guard(this);
    mCount = 0;
    for (KzNetUniqueId& id : mIds) id = KzNetUniqueId();
}

void KzNetUniqueIdList::add(const KzNetUniqueId& id) {
    Lock guard(this);
    if (mCount >= CAPACITY) return;
    for (s32 i = 0; i < mCount; ++i)
        if (mIds[i].equals(id)) return;
    mIds[mCount].assignIfSet(id);
    ++mCount;
}

bool KzNetUniqueIdList::contains(const KzNetUniqueId& id) {
    Lock guard(this);
    for (s32 i = 0; i < mCount; ++i)
        if (mIds[i].equals(id)) return true;
    return false;
}

s32 KzNetUniqueIdList::copyOut(KzNetUniqueId* out, s32 max) {
    Lock guard(this);
    if (!out) return 0;
    s32 visited = 0;
    for (s32 i = 0; i < mCount && visited < max; ++i, ++visited)
        if (mIds[i].isSet()) out[visited].assign(mIds[i]);
    return visited;
}
