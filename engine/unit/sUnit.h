#pragma once
// sUnit: the system that owns and runs every unit. Units hang on numbered
// move lines (doubly linked, walked head to tail, line after line) and belong
// to any of 64 unit groups. Each frame the main object runs the three move
// passes (move, lateMove, finalMove); the camera system runs the draw pass.
//
// On a parallel line the move and final passes queue the units' move and
// finalMove as one batch of jobs on the main object's job threads and run it
// when the walk of the line is over; everything else (state changes, init,
// catch-up calls, lateMove, deletion) happens on the calling thread during
// the walk. The draw pass fans the drawn units out over the job threads,
// each recording into a worker draw context of its own, and takes their
// records back in worker order; it opens and closes a primitive layer
// around the units.
#include "engine/system/cSystem.h"
#include "engine/core/KzArray.h"
#include "engine/unit/cUnit.h"

class cDraw;

class sUnit : public cSystem {
    KZ_DTI_DECLARE(sUnit)
public:
    static constexpr u32 MOVE_LINE_MAX = 64;
    static constexpr u32 GROUP_MAX = 64;
    static constexpr u32 USER_GROUP_FIRST = 16;

    class MoveLine : public KzObject {
        KZ_DTI_DECLARE(MoveLine)
    public:
        enum : u32 {
            FLAG_PARALLEL = 1,
            FLAG_PAUSE = 2,
            FLAG_DRAW = 4,
        };
        void createProperty(KzPropertyList* list) override;
        u32 getNumber() const { return (mFlags >> 3) & 0x3F; }
        void setNumber(u32 n) { mFlags = (mFlags & ~(0x3Fu << 3)) | ((n & 0x3F) << 3); }
        bool isPaused() const { return (mFlags & FLAG_PAUSE) != 0; }
        void setPause(bool on) { mFlags = on ? (mFlags | FLAG_PAUSE) : (mFlags & ~FLAG_PAUSE); }
        bool isDrawn() const { return (mFlags & FLAG_DRAW) != 0; }
        void setDraw(bool on) { mFlags = on ? (mFlags | FLAG_DRAW) : (mFlags & ~FLAG_DRAW); }
        u32 getUnitNum() const;

        const char* mName = nullptr;
        u32 mFlags = 0x1FD;
        cUnit* mpHead = nullptr;
        cUnit* mpTail = nullptr;
        f32 mDeltaTime = 1.0f;

    private:
        bool getParallel() const { return (mFlags & FLAG_PARALLEL) != 0; }
        void setParallel(bool on) { mFlags = on ? (mFlags | FLAG_PARALLEL) : (mFlags & ~FLAG_PARALLEL); }
        bool getPause() const { return isPaused(); }
        bool getDraw() const { return isDrawn(); }
        KzObject* getUnit(u32 index) const;
        void setUnit(KzObject* unit, u32 index);
        void setUnitCount(u32) {}
    };

    class UnitGroup : public KzObject {
        KZ_DTI_DECLARE(UnitGroup)
    public:
        const char* mName = nullptr;
        KzArray mUnits;
    };

    explicit sUnit(u32 lineNum = 32, u32 groupNum = 64);
    ~sUnit() override;

    static sUnit* getInstance() { return spInstance; }

    void cleanup() override;
    void move() override;
    void createProperty(KzPropertyList* list) override;
    void shiftOrigin(const KzVector3& offset, const KzVector3& origin) override;

    virtual void moveLine(u32 n);
    virtual void finalMoveLine(u32 n);
    virtual void finalMove();
    virtual void lateMoveLine(u32 n);
    virtual void lateMove();
    virtual void broadcastLine(const KzVector3* offset, u32 n, u32 word);
    virtual const char* getLineName(u32 n);
    // Draws every shown unit of every drawn line into the context.
    virtual void draw(cDraw* draw);
    virtual const char* getGroupName(u32 n);
    virtual void setDefaultUnitGroup(cUnit* unit);

    bool addUnit(u32 line, cUnit* unit, u64 groups);
    bool addUnitFront(u32 line, cUnit* unit, u64 groups);
    bool addUnitLike(u32 line, cUnit* unit, cUnit* like);
    bool removeUnit(cUnit* unit);
    u32 getUnitNum(u32 line);
    void killLine(u32 line);
    void killAll();
    void setUnitGroup(cUnit* unit, u64 groups);
    u32 addUnitGroup(cUnit* unit, u32 group);
    void removeUnitGroup(cUnit* unit, u32 group);
    void removeFromAllGroups(cUnit* unit);
    void removeFromUserGroups(cUnit* unit);
    KzArray* getUnitGroup(u32 group);
    bool isDrawGroupEnabled(const cUnit* unit) const;

    MoveLine* getLine(u32 n) { return n < MOVE_LINE_MAX ? &mLines[n] : nullptr; }
    // What the draw pass asks of a unit for a context's view bit, draw-mode
    // mask and draw-mode filter.
    bool isDrawn(const cUnit* unit, u32 viewBit, u32 modeMask, u32 filterMask, u32 filterValue) const;
    static constexpr u32 WORKER_MAX = 16;
    // The worker context of job thread i (made on the first parallel pass).
    cDraw* getWorkerContext(u32 i) const { return i < WORKER_MAX ? mpWorkers[i] : nullptr; }
    u32 getLineNum() const { return mLineNum; }

    u64 mMoveFilter = ~0ull;
    u64 mDrawFilter = ~0ull;

private:
    enum Pass { PASS_MOVE, PASS_LATE, PASS_FINAL };
    void runLine(u32 n, Pass pass);
    bool canLink(u32 line, const cUnit* unit) const;
    static bool mainPaused();
    static void moveJob(void* unit);
    static void finalMoveJob(void* unit);
    static void drawJob(void* unit, uintptr_t context);
    bool makeWorkers();

    static sUnit* spInstance;

    MoveLine mLines[MOVE_LINE_MAX];
    u32 mLineNum;
    UnitGroup mGroups[GROUP_MAX];
    u32 mGroupNum;
    cDraw* mpWorkers[WORKER_MAX] = {};
};
