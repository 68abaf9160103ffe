#include "engine/network_service/KzNetServiceError.h"

#include "engine/network_service/nNetworkPeerSet.h"

KZ_DTI_DEFINE(KzNetServiceError, KzNetObject, 0, 0);

KzNetServiceError::KzNetServiceError() : mpSet(&nNetwork::PeerSet::current()) { mpSet->mpServiceError = this; }

KzNetServiceError::~KzNetServiceError() {
    if (mpSet->mpServiceError == this) mpSet->mpServiceError = nullptr;
}

KzNetServiceError* KzNetServiceError::getInstance() { return nNetwork::PeerSet::current().mpServiceError; }

void KzNetServiceError::add(s32 priority, const KzNetErrorRecord* record) {
    if (!record || priority == 0) return;
    u32 bit;
    switch (kzNetErrorComponent(record->mNo)) {
        case 0x00: bit = 1u << 0; break;
        case 0x05: bit = 1u << 1; break;
        case 0x09: bit = 1u << 2; break;
        default: return;
    }
    if (!(mCategoryMask & bit)) return;
    Lock guard(this);
    for (Entry& entry : mEntry) {
        if (entry.mPriority >= priority) return;
        if (entry.mFlag == 0) {
            entry.mPriority = priority;
            entry.mError = *record;
            return;
        }
    }
}

void KzNetServiceError::removeFront() {
    Lock guard(this);
    if (mEntry[0].mPriority == 0) return;
    mEntry[0] = mEntry[1];
    mEntry[1] = Entry();
}
