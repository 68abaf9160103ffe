#pragma once
// KzNetUniqueIdList: up to 250 distinct ids (a context's friend list).
#include "engine/network_service/KzNetUniqueId.h"

class KzNetUniqueIdList : public KzNetObject {
public:
    static constexpr s32 CAPACITY = 250;

    KzNetUniqueIdList() = default;

    void clear();
    // Adds a copy unless the list is full or an equal id is in it.
    void add(const KzNetUniqueId& id);
    bool contains(const KzNetUniqueId& id);
    // Copies the ids in use, up to max, into `out` (each when it is set);
    // answers the number of elements visited.
    s32 copyOut(KzNetUniqueId* out, s32 max);
    s32 getCount() const { return mCount; }
    const KzNetUniqueId& getId(s32 index) const { return mIds[index >= 0 && index < mCount ? index : 0]; }

private:
    s32 mCount = 0;
    KzNetUniqueId mIds[CAPACITY];
};
