#pragma once
// Store-platform stand-in: start-up and shut-down, callback records that the
// program registers for the platform's notices, the dispatch of waiting
// notices on the thread that runs the callbacks, and the utility interface
// (the user's country). Notices are raised by tests or the program through
// store::headless.
#include <cstddef>
#include <cstdint>

// Notices keep the platform's callback ids; the first byte of the overlay
// notice is its active flag.
struct StoreShutdownNotice {
    static constexpr int k_iCallback = 704;
    std::uint8_t m_unused;
};
struct StoreOverlayNotice {
    static constexpr int k_iCallback = 331;
    std::uint8_t m_bActive;
};
static_assert(offsetof(StoreOverlayNotice, m_bActive) == 0);

// A registered callback record. Destroying a record unregisters it, so a
// notice can never reach a record that is gone. A derived record unregisters
// in its own destructor: by the time the base destructor runs, the derived
// part (its run and noticeSize) is already gone while another thread may
// still be dispatching to it.
class StoreCallbackBase {
public:
    StoreCallbackBase() = default;
    StoreCallbackBase(const StoreCallbackBase&) = delete;
    StoreCallbackBase& operator=(const StoreCallbackBase&) = delete;
    virtual ~StoreCallbackBase();
    virtual void run(void* notice) = 0;
    virtual int noticeSize() const = 0;
    int callbackId() const { return mCallbackId; }
    bool isRegistered() const { return mRegistered; }

private:
    friend void SteamAPI_RegisterCallback(StoreCallbackBase*, int);
    friend void SteamAPI_UnregisterCallback(StoreCallbackBase*);
    int mCallbackId = 0;
    bool mRegistered = false;
};

// A record that holds an owner object and its handler for one notice type.
template <class Owner, class Notice>
class StoreCallback final : public StoreCallbackBase {
public:
    using Handler = void (Owner::*)(Notice*);
    StoreCallback(Owner* owner, Handler handler) : mOwner(owner), mHandler(handler) {}
    ~StoreCallback() override { SteamAPI_UnregisterCallback(this); }
    void run(void* notice) override { (mOwner->*mHandler)(static_cast<Notice*>(notice)); }
    int noticeSize() const override { return static_cast<int>(sizeof(Notice)); }

private:
    Owner* mOwner;
    Handler mHandler;
};

// True unless a test made start-up fail.
bool SteamAPI_Init();
// Ends the API: waiting notices are dropped and SteamUtils() gives null until
// the next start-up. Registrations stay.
void SteamAPI_Shutdown();
// Hands every waiting notice, in the order raised, to the records registered
// for its id. Nothing runs before start-up.
void SteamAPI_RunCallbacks();
// A record registered again moves to the new id. Registration may happen on
// any thread, also while callbacks run; unregistering waits for a running
// dispatch to finish.
void SteamAPI_RegisterCallback(StoreCallbackBase* callback, int callbackId);
void SteamAPI_UnregisterCallback(StoreCallbackBase* callback);

class ISteamUtils {
public:
    virtual ~ISteamUtils() = default;
    // Two upper-case letters.
    virtual const char* GetIPCountry() = 0;
};
// Null until SteamAPI_Init has succeeded.
ISteamUtils* SteamUtils();

namespace store::headless {

void raiseShutdown();
void raiseOverlay(bool active);
// The country defaults to the territory of the user's locale, else "US".
void setCountry(const char* twoLetters);
void setInitResult(bool succeeds);
bool isInitialised();
int registeredCount(int callbackId);

}  // namespace store::headless
