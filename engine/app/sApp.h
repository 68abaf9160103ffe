#pragma once
// sApp: the application object, the one object of the UI side.
//
// The program entry places it on its own stack, lets it create the main
// window and then runs the UI loop:
//
//   sApp app;                       // language, command line, store start-up,
//                                   // game thread created suspended
//   setupAllocators();
//   ... move config.ini into its folder ...
//   if (!app.create(title, className, &sMyMain::DTI, instance, cmdLine, show, 105, options))
//       return 1;                   // second copy, or no window
//   return app.run();               // UI loop; 0 after a clean exit
//
// It owns the window (and a second one for a second display), the window
// procedure, the settings items (see sApp::Item below) and the UI-thread
// mailbox through which other threads ask for window and Direct3D work that
// must happen on the thread owning the window.
//
// The game thread creates the main object through the class descriptor given
// to create() and calls its frame operation (cSystem::move) until the UI side
// sets quit.
//
// Its settings items are in sAppItem.cpp, the game thread, the UI mailbox
// and the UI loop in sAppThread.cpp; the program entry is prog/game/main.cpp.
#include <atomic>
#include <mutex>

#include "engine/system/SettingValue.h"
#include "engine/system/cSystem.h"
#include "engine/core/KzProperty.h"
#include "platform/d3d9/Direct3D9.h"
#include "platform/win32/Win32.h"

class sApp : public cSystem {
    KZ_DTI_DECLARE(sApp)
public:
    class Item;

    static constexpr u32 MAX_ITEMS = 256;
    // Initial window style: caption, system menu and minimise box.
    static constexpr u32 DEFAULT_WINDOW_STYLE = 0x00CA0000;
    // The platform's limit of a command line: a response file is read up to
    // this many bytes.
    static constexpr u32 MAX_RESPONSE_FILE = 32767;
    // Exit code of a start whose response file (an "@file" argument) cannot
    // be read; 1 stays the code of a second copy and of fatal errors.
    static constexpr int EXIT_RESPONSE_FILE = 2;

    // Sections of the settings items (config.ini sections), as mask bits.
    enum : u16 {
        SECTION_GAME = 0x01,
        SECTION_GRAPHICS = 0x02,
        SECTION_SOUNDS = 0x04,
        SECTION_DISPLAY = 0x08,
        SECTION_ETC = 0x10,
        SECTION_DEVELOP = 0x20,
        SECTION_CPU = 0x40,
        SECTION_JOYPAD = 0x80,
        SECTION_ALL = 0xFFFF,
    };
    // Number of sections and their table, in the order in which they are
    // loaded, saved and shown.
    static constexpr u32 SECTION_COUNT = 8;
    struct Section {
        const char* name;
        u16 mask;
    };
    static const Section sSections[SECTION_COUNT];

    // Mailbox request kinds.
    enum : s32 {
        REQUEST_IDLE = 0,
        REQUEST_CREATE_EXTERNAL_WINDOW = 1,
        REQUEST_DESTROY_EXTERNAL_WINDOW = 2,
        REQUEST_CREATE_DEVICE = 3,
        REQUEST_RESET_DEVICE = 4,
        REQUEST_TEST_COOPERATIVE_LEVEL = 5,
    };

    struct WindowOptions {
        bool systemMenu = true;
        s32 minimizeMode = 0;  // 2: no minimise box
        s32 closeMode = 0;     // 1: close item greyed, 2: close item removed
    };

    // The arguments of IDirect3D9::CreateDevice, carried to the UI thread.
    struct D3DCreateDeviceParam {
        UINT Adapter;
        D3DDEVTYPE DeviceType;
        HWND hFocusWindow;
        DWORD BehaviorFlags;
        D3DPRESENT_PARAMETERS* pPresentationParameters;
        IDirect3DDevice9** ppReturnedDeviceInterface;
    };

    // An entry of an enumeration item's value table; a table ends with a
    // null name.
    using ValueEntry = SettingValue;
    // Callbacks of the settings items, given the property's owner.
    using AvailabilityFunc = u32 (*)(void* owner);
    using EnableFunc = bool (*)(void* owner);

    // Builds the object: fatal-error box, global pointer, start-up. The
    // settings items and the argument globals start empty.
    sApp();
    ~sApp() override;

    // The application object, or null while there is none.
    static sApp* getInstance() { return spApp; }

    // ---- start-up and window -----------------------------------------------

    // Clears active, turns the screen saver off, sets the language, splits
    // the command line, notes "-multidisplay", starts the store platform and
    // creates the game thread suspended.
    void startUp();
    // Refuses a second copy (restoring the first copy's window), registers
    // the class, creates the window, resumes the game thread, then loads and
    // saves the settings. False for a second copy or when there is no window.
    bool create(const wchar_t* title, const wchar_t* className, const KzDTI* mainClass, HINSTANCE instance,
                const char* commandLine, int showCommand, WORD iconId, WindowOptions options);
    void registerWindowClass(const wchar_t* className, HINSTANCE instance, WORD iconId);
    bool createWindow(const wchar_t* title, const wchar_t* className, HINSTANCE instance, int showCommand,
                      WindowOptions options);
    static LRESULT windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    // Sends the input-method status window back, frees the arguments and
    // turns the screen saver on again.
    void terminate();

    void setActive(bool active);
    void setBackgroundMove(bool on) { std::atomic_ref<bool>(mBackgroundMove).store(on); }
    void setFullScreenSwitchEnable(bool on) { std::atomic_ref<bool>(mFullScreenSwitchEnable).store(on); }

    // ---- what the game thread and the systems read ---------------------------

    bool isActive() const { return loadFlag(mActive); }
    bool getBackgroundMove() const { return loadFlag(mBackgroundMove); }
    bool getFullScreenSwitchEnable() const { return loadFlag(mFullScreenSwitchEnable); }
    bool isQuit() const { return mQuit.load(); }
    bool isFocusLost() const { return mFocusLost.load(); }
    bool isCaptionDrag() const { return mCaptionDrag.load(); }
    bool isMultiDisplay() const { return mMultiDisplay; }
    s32 getLanguage() const { return mLanguage; }
    HWND getMainWindow() const { return mMainWindow; }
    HWND getSubWindow() const { return mSubWindow; }
    HWND getImeWindow() const { return mImeWindow; }
    HINSTANCE getInstanceHandle() const { return mInstance; }
    u32 getWindowStyle() const { return mWindowStyle; }
    u32 getMainClassId() const { return mMainClassId; }
    HANDLE getInstanceMutex() const { return mInstanceMutex; }

    // ---- the UI loop and the game thread ------------------------------------

    // Pumps messages, runs the store callbacks and serves the mailbox until
    // WM_QUIT; then saves and deletes the settings items, sets quit, keeps
    // serving until the game thread has ended and returns its exit code (0
    // after a clean run).
    s32 run();
    // The game thread: creates the main object through its class descriptor,
    // runs its frames until quit, deletes it and returns 0.
    static DWORD gameThreadMain(void* application);
    // The full-screen chord: either Alt key held and Enter newly pressed.
    static bool isAltEnterPressed();

    // ---- the mailbox ----------------------------------------------------------

    // Posting side: each waits until the slot is free, claims it and (except
    // for the destroy request and the cursor) waits until it has been served.
    void requestExternalWindow(HWND* window, const RECT& rect, bool showActive);
    void requestDestroyExternalWindow(HWND window);
    // The device arrives through the record's ppReturnedDeviceInterface; the
    // call's result is returned as well.
    HRESULT requestCreateDevice(IDirect3D9* direct3D, D3DCreateDeviceParam* param);
    HRESULT requestResetDevice(IDirect3DDevice9* device, D3DPRESENT_PARAMETERS* param);
    HRESULT requestTestCooperativeLevel(IDirect3DDevice9* device);
    void requestShowCursor(bool show);
    // Serving side, on the UI thread; true when there was something to serve.
    bool serveRequest();
    void openExternalWindow();
    // The window procedure of the external-region windows; request 1 fails
    // (null window) while none is installed.
    void setExternalRegionProc(WNDPROC proc) { mExternalRegionProc = proc; }
    s32 getRequestKind() const { return mRequestKind.load(); }

    // ---- settings items ---------------------------------------------------------

    bool addEnumItem(u16 sectionMask, const KzProperty& property, const ValueEntry* table,
                     AvailabilityFunc availability, EnableFunc enable);
    bool addFloatItem(u16 sectionMask, const KzProperty& property, f32 minimum, f32 maximum, EnableFunc enable);
    bool addIntItem(u16 sectionMask, const KzProperty& property, s32 minimum, s32 maximum, EnableFunc enable);
    bool addSwitchItem(u16 sectionMask, const KzProperty& property, EnableFunc enable);
    // Creates the item with every other field cleared and appends it; null
    // when the table is full.
    Item* addItem(u8 kind, u16 sectionMask, const KzProperty& property, EnableFunc enable);

    // The heading text of every section of the mask (the render system gives
    // its adapter's name); empty until set.
    void setSectionText(u16 sectionMask, const char* text);
    const char* getSectionText(u16 sectionMask) const;

    u32 getItemCount() const { return mItemCount.load(); }
    Item* getItem(s32 index) const;
    // Index of the first item in the sections of the mask whose key equals
    // the name without regard to case; -1 when there is none.
    s32 findItem(const char* name, u16 sectionMask) const;

    // Reads the items of the selected sections from config.ini, section by
    // section in table order. An item that registers after the first load is
    // read from the file when it registers, so it never writes back a value
    // it did not read.
    void loadSettings(u16 sectionMask);
    void saveSettings();
    void deleteItems();

    void createProperty(KzPropertyList* list) override;
    void createMenu(KzPropertyList* list) override;

private:
    // Appends the settings items grouped by section, in the sections' order.
    void addItemSections(KzPropertyList* list, void (Item::*add)(KzPropertyList*));

public:

    // ---- helpers with no state of their own ---------------------------------------

    // "1920x1080" -> 1920 x 1080: tokens split at blanks, '_', '-' and
    // letters; a missing width is 1280, a missing height 720; each kept
    // within 640..8192 and 480..8192.
    static void parseResolution(const char* text, s32* width, s32* height);
    // The game's language index for a user language identifier.
    static s32 languageIndex(LANGID language);
    // Splits a command line into texts from the default allocator (which
    // lives for the whole run, longer than any heap). A line beginning with
    // '@' takes its words from the first line of the named file.
    static void splitCommandLineText(const char* commandLine, s32* argc, char*** argv);
    static void freeArguments(s32 argc, char** argv);
    void splitCommandLine();

private:
    friend class Item;
    // The flags the game thread reads are single bytes written by the UI
    // side only; they are plain fields (the property list points at them)
    // accessed atomically.
    static bool loadFlag(const bool& flag) { return std::atomic_ref<bool>(const_cast<bool&>(flag)).load(); }
    void becomeActive();
    // Waits for a free slot and takes it for the caller (the slot's kind is
    // then CLAIMED until the parameters are written).
    void claimRequest();
    // Publishes the claimed request; waits for it to be served when asked.
    void postRequest(s32 kind, bool wait);
    // Posts a request, waits until it is served and frees the slot; gives the
    // device call's result.
    HRESULT postForResult(s32 kind);
    // Loads one item from every section it belongs to (registry lock held).
    void loadItem(Item* item, u16 sectionMask);
    // Until the game thread has ended: handles at most one waiting message,
    // then serves the mailbox. Answers the thread's exit code.
    DWORD waitForGameThread();

    static sApp* spApp;

    HANDLE mInstanceMutex = nullptr;
    HWND mMainWindow = nullptr;
    HWND mSubWindow = nullptr;
    HWND mImeWindow = nullptr;
    HINSTANCE mInstance = nullptr;
    u32 mWindowStyle = DEFAULT_WINDOW_STYLE;

    // Settings items: append-only; an item's pointer is stored before the
    // count grows, so a reader taking the count first sees whole items.
    Item* mpItems[MAX_ITEMS] = {};
    std::atomic<u32> mItemCount{0};
    // Guards registration against the loads and saves running on the UI
    // thread, and keeps config.ini accesses of the two threads apart.
    mutable std::recursive_mutex mSettingsLock;
    bool mSettingsLoaded = false;
    char mSectionText[SECTION_COUNT][256] = {};

    s32 mLanguage = 0;
    bool mActive = false;
    bool mBackgroundMove = false;
    bool mFullScreenSwitchEnable = true;
    bool mMultiDisplay = false;
    bool mCaptionActive = false;
    u32 mMainClassId = 0;
    HANDLE mGameThread = nullptr;
    bool mGameThreadResumed = false;
    std::atomic<bool> mQuit{false};
    std::atomic<bool> mCaptionDrag{false};
    std::atomic<bool> mFocusLost{false};

    // The mailbox. The kind is claimed atomically (0 -> CLAIMED), the
    // parameters are written, then the kind is published; the UI thread
    // answers with SERVED when the poster waits for results, which the poster
    // reads before freeing the slot.
    static constexpr s32 REQUEST_CLAIMED = -1;
    static constexpr s32 REQUEST_SERVED = -2;
    std::atomic<s32> mRequestKind{REQUEST_IDLE};
    // The thread that runs the UI loop (0 before it starts); posters of
    // requests wake its queue wait.
    std::atomic<DWORD> mUIThreadId{0};
    void wakeUIThread();
    bool mRequestWait = false;
    HWND mRequestWindow = nullptr;
    RECT mRequestRect = {0, 0, 0, 0};
    bool mRequestShowActive = true;
    void* mpRequestObject = nullptr;
    D3DCreateDeviceParam* mpUIThreadD3DCreateDeviceParam = nullptr;
    D3DPRESENT_PARAMETERS* mpUIThreadD3DPresentParam = nullptr;
    HRESULT mRequestResult = 0;
    std::atomic<bool> mShowCursorValue{true};
    std::atomic<bool> mShowCursorPending{false};
    WNDPROC mExternalRegionProc = nullptr;
};

// A settings item: one reflected field of some system made a user setting. It
// lives in config.ini under its sections, converts to and from text, and
// every change first passes its checks (range, allowed values, a callback
// that says whether it may change now).
class sApp::Item : public KzObject {
    KZ_DTI_DECLARE(Item)
public:
    enum : u8 {
        KIND_ENUM = 1,
        KIND_FLOAT = 3,
        KIND_INT = 4,
        KIND_SWITCH = 5,
    };
    static constexpr u32 TEXT_SIZE = 256;

    Item() = default;

    u16 getSectionMask() const { return mSectionMask; }
    u8 getKind() const { return mKind; }
    const char* getKey() const { return mProperty.mName; }
    const KzProperty& getProperty() const { return mProperty; }

    s32 getInt() const;
    f32 getFloat() const;
    bool getBool() const;
    // Whether the value may be stored now: the enable callback, then the
    // kind's own check (range, table row and availability).
    bool canSet(s32 value) const;
    void setInt(s32 value);
    void setFloat(f32 value);
    void setBool(bool value);

    // The range of an integer or float item.
    s32 getIntMin() const { return mMin.i; }
    s32 getIntMax() const { return mMax.i; }
    f32 getFloatMin() const { return mMin.f; }
    f32 getFloatMax() const { return mMax.f; }

    u32 getValueCount() const;
    const ValueEntry* getValueEntry(u32 index) const;
    // Name of the table row holding the current value, else "Unknown".
    const char* getValueName() const;

    // The value as text (buffer of TEXT_SIZE characters).
    void toString(char* buffer) const;
    void fromString(const char* text);

    void createProperty(KzPropertyList* list) override;
    void createMenu(KzPropertyList* list);

private:
    friend class sApp;
    void selectValue(u32 value) { setInt(static_cast<s32>(value)); }
    bool enabled() const { return !mEnable || mEnable(mProperty.mpOwner); }

    u16 mSectionMask = 0;
    u8 mKind = 0;
    KzProperty mProperty{};
    AvailabilityFunc mAvailability = nullptr;
    EnableFunc mEnable = nullptr;
    union {
        s32 i;
        f32 f;
    } mMin{0}, mMax{0};
    const ValueEntry* mpTable = nullptr;
};

// The arguments of the command line, from sApp::splitCommandLine.
extern s32 gArgc;
extern char** gArgv;

// The engine's fatal-error callback while the application exists: a message
// box on the main window once the main object exists.
void fatalErrorBox(const char* text, void* user);
