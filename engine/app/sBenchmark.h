#pragma once
// sBenchmark: measures the average frame rate of named benchmark scenes and,
// when the program runs with "-openautomate", takes its commands from the
// benchmark-automation client (report and set the graphics options, list and
// run the benchmarks, run the game, quit) and reports the results back.
//
// The game's main object creates the system and calls move() every frame;
// sMain::canRun asks allowClose() before the window may close.
//
// Each entry names the area class to start and how many target frames to
// measure. Entries are supplied either in code:
//
//   bench->addBenchmark(&cForestArea::DTI, "Forest", 600);
//
// or through the property list: the reflected mBenchmarkNum sets how many of
// the 256 entries are in use (it is read as at most 256), and the
// "BenchmarkInfo" array reaches those entries (a document loads their names and
// frame counts). The array's element count follows mBenchmarkNum; the array
// itself cannot be resized. The area class is set in code only.
//
// A run goes through the states
//   2 start the entry (jump to its area)  3 wait for the area
//   4 warm-up (20 frames paused)          5 measure, unpaced
//   6 report, then 0 (automation), the next entry, or 1 (idle).
#include "engine/system/cSystem.h"
#include "engine/core/KzString.h"

class sBenchmark : public cSystem {
    KZ_DTI_DECLARE(sBenchmark)
public:
    static constexpr u32 BENCHMARK_MAX = 256;
    // Frames run paused before the measurement starts.
    static constexpr u32 WARMUP_FRAMES = 20;
    // Frame-rate cap while measuring, so that the run is unpaced.
    static constexpr f32 MEASURE_MAX_FPS = 10000.0f;

    enum State : u32 {
        STATE_COMMAND = 0,  // take automation commands
        STATE_IDLE = 1,     // normal play
        STATE_START = 2,
        STATE_WAIT = 3,
        STATE_WARMUP = 4,
        STATE_MEASURE = 5,
        STATE_REPORT = 6,
    };

    class BenchmarkInfo : public KzObject {
        KZ_DTI_DECLARE(BenchmarkInfo)
    public:
        BenchmarkInfo() = default;
        void createProperty(KzPropertyList* list) override;

        // The area to start (must derive from cArea).
        const KzDTI* mpAreaClass = nullptr;
        KzString mName;
        u32 mMeasureFrame = 0;  // target frames to measure
        f32 mAvgFPS = 0.0f;     // the last result
        f32 mPrevAvgFPS = 0.0f; // the result before
    };

    // Reads "-openautomate" from the process command line and starts the
    // automation client with the text that follows it; a client that cannot
    // start ends the program through the fatal-error stop.
    sBenchmark();
    ~sBenchmark() override;

    // The benchmark system alive now, or null.
    static sBenchmark* getInstance();

    // The state machine (slot 6).
    void move() override;
    // "Benchmark" with "All" and one item an entry, when there are entries.
    void createMenu(KzPropertyList* list) override;
    void createProperty(KzPropertyList* list) override;

    // Slot 9: starts the entry's area; false when it cannot. The area system
    // serves this; without it nothing can be started.
    virtual bool jumpTo(BenchmarkInfo* entry);
    // Slot 10: whether an area of the entry's class is running and has
    // finished its initialisation. False without the area system.
    virtual bool isReady(BenchmarkInfo* entry);

    // True without automation. With it the window may not close; closing it
    // while idle returns to the command loop.
    bool allowClose();
    // Runs entry `index` alone, or every entry from the first for a negative
    // index.
    void select(s32 index);

    // Appends an entry; its index, or -1 when the list is full.
    s32 addBenchmark(const KzDTI* areaClass, const char* name, u32 measureFrame);
    // Entries in use (mBenchmarkNum, at most BENCHMARK_MAX).
    u32 getBenchmarkNum() const;
    // Entry `index` of the 256, or null past them.
    BenchmarkInfo* getBenchmarkInfo(u32 index);

    // ---- Reflected fields ----
    u32 mBenchmarkNum = 0;
    u32 mBenchmarkIndex = 0;
    bool mBenchmarkAll = false;
    bool mOAEnable = false;
    u32 mBenchmarkState = STATE_IDLE;
    f32 mFrameTime = 0.0f;   // target frames measured so far
    u32 mMaxFrameTime = 0;   // target frames to measure
    u32 mFrameCount = 0;     // frames counted in the current state

private:
    // The entry being run, or null when the index is past the list.
    BenchmarkInfo* currentEntry();
    // The automation command loop (state 0).
    void runCommands();
    void describeAllOptions();
    void reportCurrentOptions();
    void applyOptions();
    // Puts the main object's pacing back as it was before the measurement.
    void restorePacing();
    // Ends a run whose entry went away: back to where a run ends.
    void abandonRun();
    void selectFromMenu(u32 argument) { select(static_cast<s32>(argument)); }
    KzObject* getBenchmarkInfoObject(u32 index);

    // The main object's pacing, saved while a measurement runs.
    bool mSavedFrameWait = false;
    f32 mSavedMaxFps = 0.0f;
    BenchmarkInfo mBenchmarkInfo[BENCHMARK_MAX];
};
