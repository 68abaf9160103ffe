#include "platform/store/Store.h"

#include "platform/store/StoreClient.h"

using store::Client;

StoreCallbackBase::~StoreCallbackBase() { SteamAPI_UnregisterCallback(this); }

bool SteamAPI_Init() { return Client::current()->init(); }

void SteamAPI_Shutdown() { Client::current()->shutdown(); }

bool SteamAPI_IsSteamRunning() { return Client::current()->isRunning(); }

void SteamAPI_RunCallbacks() { Client::current()->runCallbacks(); }

void SteamAPI_RegisterCallback(StoreCallbackBase* callback, int callbackId) {
    Client::current()->registerCallback(callback, callbackId);
}

void SteamAPI_UnregisterCallback(StoreCallbackBase* callback) {
    // A record leaves the client it joined, whichever client is current.
    if (callback && callback->mpClient) callback->mpClient->unregisterCallback(callback);
}

ISteamUser* SteamUser() { return Client::current()->user(); }
ISteamFriends* SteamFriends() { return Client::current()->friends(); }
ISteamMatchmaking* SteamMatchmaking() { return Client::current()->matchmaking(); }
ISteamUserStats* SteamUserStats() { return Client::current()->userStats(); }
ISteamUtils* SteamUtils() { return Client::current()->utils(); }
ISteamNetworking* SteamNetworking() { return Client::current()->networking(); }
ISteamRemoteStorage* SteamRemoteStorage() { return Client::current()->remoteStorage(); }

namespace store::headless {

int inviteDialogCount() { return Client::current()->inviteDialogCount(); }
std::uint64_t inviteDialogLobby() { return Client::current()->inviteDialogLobby(); }

void raiseShutdown() { Client::current()->raise(StoreShutdownNotice{0}); }

void raiseOverlay(bool active) {
    Client::current()->raise(StoreOverlayNotice{static_cast<std::uint8_t>(active ? 1 : 0)});
}

void setCountry(const char* twoLetters) { Client::current()->setCountry(twoLetters); }

void setInitResult(bool succeeds) { Client::current()->setInitResult(succeeds); }

bool isInitialised() { return Client::current()->isInitialised(); }

int registeredCount(int callbackId) { return Client::current()->registeredCount(callbackId); }

}  // namespace store::headless
