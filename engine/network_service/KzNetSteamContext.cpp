#include "engine/network_service/KzNetSteamContext.h"

#include <cstring>

#include "engine/network_service/KzNetCalendar.h"
#include "engine/network_service/KzNetPlatformState.h"
#include "engine/network_service/nNetworkPeerSet.h"
#include "platform/store/Store.h"

namespace {

struct CountryRegion {
    char code[3];
    s32 region;
};

constexpr CountryRegion kRegions[] = {
    {"AE", 2},   {"AR", 5},  {"AT", 6},  {"AU", 7},  {"BE", 9},  {"BG", 10}, {"BH", 11}, {"BR", 14},  {"CA", 17},
    {"CH", 18},  {"CL", 19}, {"CO", 21}, {"CY", 111}, {"CZ", 23}, {"DE", 24}, {"DK", 25}, {"ES", 31},  {"FI", 32},
    {"FR", 34},  {"GB", 35}, {"GR", 37}, {"HK", 39}, {"HR", 41}, {"HU", 42}, {"ID", 43}, {"IE", 44},  {"IL", 45},
    {"IN", 46},  {"IS", 49}, {"IT", 50}, {"JP", 53}, {"KR", 56}, {"KW", 57}, {"LB", 59}, {"LU", 62},  {"MX", 71},
    {"MY", 72},  {"NL", 74}, {"NO", 75}, {"NZ", 76}, {"OM", 77}, {"PE", 79}, {"PL", 82}, {"PT", 84},  {"QA", 86},
    {"RO", 87},  {"RU", 88}, {"SA", 89}, {"SE", 90}, {"SG", 91}, {"SI", 92}, {"SK", 93}, {"TH", 96},  {"TR", 98},
    {"TW", 100}, {"US", 102}, {"ZA", 108}, {"MT", 110},
};

}  // namespace

s32 KzNetSteamContext::regionOfCountry(const char* code) {
    if (!code || !code[0] || !code[1]) return 1;
    for (const CountryRegion& entry : kRegions)
        if (entry.code[0] == code[0] && entry.code[1] == code[1]) return entry.region;
    return 1;
}

KzNetSteamContext::KzNetSteamContext(s32 userIndex) : KzNetContext(userIndex) {
    Lock guard(this);
    ISteamUser* user = SteamUser();
    mLevel = user && user->BLoggedOn() ? 2 : 0;
    if (mLevel == 2) mUniqueId.setStoreId(user->GetSteamID());
}

KzNetSteamContext::~KzNetSteamContext() { close(); }

void KzNetSteamContext::createProperty(KzPropertyList* list) { createGroupProperty(list, "KzNetSteamContext"); }

s32 KzNetSteamContext::getLevel() {
    ISteamUser* user = SteamUser();
    return user && user->BLoggedOn() ? 2 : 0;
}

void KzNetSteamContext::getLocalId(KzNetUniqueId* out) {
    ISteamUser* user = SteamUser();
    if (!user) return;
    {
        Lock guard(this);
        mUniqueId.setStoreId(user->GetSteamID());
    }
    if (out) out->assignIfSet(mUniqueId);
}

bool KzNetSteamContext::getNetworkTime(u64* out) {
    if (!out) return false;
    if (ISteamUtils* utils = SteamUtils()) {
        *out = utils->GetServerRealTime();
        return true;
    }
    getTime64(out);
    return false;
}

void KzNetSteamContext::rebuildFriendList() {
    ISteamFriends* friends = SteamFriends();
    if (!friends) return;
    mFriendList.clear();
    const s32 n = friends->GetFriendCount(k_EFriendFlagImmediate);
    const s32 count = n < KzNetUniqueIdList::CAPACITY ? n : KzNetUniqueIdList::CAPACITY;
    for (s32 i = 0; i < count; ++i) {
        KzNetUniqueId id;
        id.setStoreId(friends->GetFriendByIndex(i, k_EFriendFlagImmediate));
        mFriendList.add(id);
    }
}

void KzNetSteamContext::pollInvitation() {
    KzNetPlatformState* platform = mpSet->mpPlatformState;
    if (isFatal() || !platform) return;
    if (platform->takePendingInvitation()) reportInviteAccept();
    KzNetSessionRecord record;
    if (platform->takeInvitationRecord(&record)) {
        if (platform->isRecordOk()) {
            reportInviteData(record);
        } else {
            const KzNetErrorRecord error{ERROR_INVITE_DATA, 0, 0};
            reportInviteError(&error);
        }
    }
}

void KzNetSteamContext::update() {
    KzNetContext::update();
    if (!SteamAPI_IsSteamRunning()) {
        raiseFatal(ERROR_STORE_LOST, 3);
        return;
    }
    const s32 level = getLevel();
    if (level != mLevel) {
        mLevel = level;
        const KzNetErrorRecord none;
        reportSignInChange(mLevel, &none);
    }
    pollInvitation();
    if (KzNetPlatformState* platform = mpSet->mpPlatformState) {
        const u32 changes = platform->getFriendChanges();
        if (changes != mFriendChanges) {
            rebuildFriendList();
            mFriendChanges = changes;
            reportFriendListChange();
        }
    }
    if (mIsStartSucceed && !isFatal()) {
        if (!isLinkUp()) {
            raiseFatal(ERROR_LINK_DOWN, 3);
        } else if (mLevel == 0) {
            raiseFatal(ERROR_STORE_LOST, 3);
        }
    }
}

s32 KzNetSteamContext::stepSignIn(KzNetRequest* request) {
    const s32 level = static_cast<s32>(request->getArgument(0));
    if (refuseSignInToLevelZero(request, level)) return -1;
    if (getLevel() < level) {
        KzNetErrorRecord error;
        request->getFatal(&error);
        reportSignInError(request, &error);
        return 1;
    }
    if (ISteamUser* user = SteamUser()) mUniqueId.setStoreId(user->GetSteamID());
    rebuildFriendList();
    if (KzNetPlatformState* platform = mpSet->mpPlatformState) mFriendChanges = platform->getFriendChanges();
    reportFriendListChange();
    ISteamUtils* utils = SteamUtils();
    mRegion = regionOfCountry(utils ? utils->GetIPCountry() : nullptr);
    reportSignInDone(request, getLevel());
    mIsStartSucceed = true;
    return 1;
}
