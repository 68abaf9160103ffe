#include "engine/network_service/KzNetWinsockContext.h"

#include "engine/network_service/KzNetCalendar.h"
#include "engine/network_service/KzNetPlatformState.h"
#include "engine/network_service/nNetworkPeerSet.h"

KzNetWinsockContext::KzNetWinsockContext(s32 userIndex) : KzNetContext(userIndex) { mLevel = 1; }

KzNetWinsockContext::~KzNetWinsockContext() { close(); }

void KzNetWinsockContext::createProperty(KzPropertyList* list) { createGroupProperty(list, "KzNetWinsockContext"); }

void KzNetWinsockContext::update() {
    KzNetContext::update();
    if (mIsStartSucceed && !isLinkUp()) raiseFatal(ERROR_LINK_DOWN, 3);
}

void KzNetWinsockContext::getLocalId(KzNetUniqueId* out) {
    KzNetPlatformState* platform = mpSet->mpPlatformState;
    if (!out || !platform) return;
    Lock guard(this);
    out->setBigEndian64(KzNetUniqueId::KIND_HOST, platform->getLocalId());
}

bool KzNetWinsockContext::getNetworkTime(u64* out) {
    KzNetPlatformState* platform = mpSet->mpPlatformState;
    if (platform) return platform->getServerTime(out);
    getTime64(out);
    return false;
}

s32 KzNetWinsockContext::stepSignIn(KzNetRequest* request) {
    const s32 level = static_cast<s32>(request->getArgument(0));
    if (refuseSignInToLevelZero(request, level)) return -1;
    if (level != mLevel) {
        mLevel = level;
        const KzNetErrorRecord change{isLinkUp() ? 0 : 130, 0, 0};
        reportSignInChange(mLevel, &change);
    }
    reportSignInDone(request, mLevel);
    mIsStartSucceed = true;
    if (level == 2) {
        mFriendList.clear();
        reportFriendListChange();
    }
    return 1;
}
