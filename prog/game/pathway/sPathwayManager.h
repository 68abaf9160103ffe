#pragma once
// Way-point path traces. A character that walks the stage's way-point graph
// owns one cPathwayTrace: it follows its owner toward a target along a route
// from the AI engine's "WayPathFinding" service. sPathwayManager (one per
// episode) steps every started trace once a frame and computes routes one
// request a frame from a first-in, first-out queue.
//
// The route tracer is reached through cPathwayTrace::Tracer; until the AI
// engine's path tracer is part of the game, traces use one that reports no
// way-point graph: every step gives result 0 and a queued trace waits.
#include "engine/core/KzVector3.h"
#include "engine/system/cSystem.h"
#include "prog/system/utility/list.h"
#include "prog/system/utility/singleton.h"

class uCoord;
class sPathwayManager;

class cPathwayTrace {
public:
    // What the trace needs of a route tracer.
    class Tracer {
    public:
        virtual ~Tracer() = default;
        // Whether the path-finding service has a way-point graph.
        virtual bool hasGraph() = 0;
        // Drops the route and binds to the service anew for a new search.
        virtual void reset() = 0;
        virtual void setEndPoints(const KzVector3& start, const KzVector3& goal, u32 mode) = 0;
        // One step: the next position to head for; the status (0 and 4 ask
        // for a new route).
        virtual s32 trace(KzVector3* next, const KzVector3& current, f32 speed, u8 option) = 0;
        virtual s32 getCurrentPoint() = 0;
    };
    enum : s32 { STATE_IDLE = 0, STATE_QUEUED = 1, STATE_COMPUTED = 3 };
    static constexpr f32 STUCK_SECONDS = 3.0f;
    static constexpr f32 RAISE = 20.0f;

    struct ActiveLink : utility::list_node<ActiveLink> {
        cPathwayTrace* item = nullptr;
    };
    struct QueueLink : utility::list_node<QueueLink> {
        cPathwayTrace* item = nullptr;
    };

    // Without a tracer the trace uses one that reports no graph.
    explicit cPathwayTrace(Tracer* tracer = nullptr);
    virtual ~cPathwayTrace();
    cPathwayTrace(const cPathwayTrace&) = delete;
    cPathwayTrace& operator=(const cPathwayTrace&) = delete;

    void setOwner(uCoord* owner) { mpOwner = owner; }
    void setEnable(s32 value);
    void start(const KzVector3& target, f32 speed, u8 option, f32 refreshInterval);
    void cancel();

    // The manager's frame work on this trace.
    void step();
    void computeRoute();
    // Back to idle with the tracer reset (`detach` also forgets the cut).
    void resetForManager(bool detach);

    ActiveLink mActiveLink;
    QueueLink mQueueLink;
    uCoord* mpOwner = nullptr;
    s32 mLastPoint = -1;
    f32 mStuckTimer = 0.0f;
    f32 mRefreshCountdown = 0.0f;
    f32 mRefreshInterval = 0.0f;
    KzVector3 mNextPos{0.0f, 0.0f, 0.0f, 0.0f};
    KzVector3 mTargetPos{0.0f, 0.0f, 0.0f, 0.0f};
    f32 mSpeed = 0.0f;
    u8 mOption = 0;
    s32 mEnabled = 0;
    s32 mState = STATE_IDLE;
    s32 mStartCut = 0;
    s32 mLastResult = 0;

private:
    void requestRoute();
    f32 ownerSeconds() const;
    KzVector3 ownerPoint() const;

    Tracer* mpTracer;
    bool mOwnsTracer;
};

class sPathwayManager : public cSystem, public utility::singleton<sPathwayManager> {
    KZ_DTI_DECLARE(sPathwayManager)
public:
    sPathwayManager();
    ~sPathwayManager() override;

    void cleanup() override;
    void move() override;

    void addActive(cPathwayTrace* trace);
    void removeActive(cPathwayTrace* trace);
    void enqueue(cPathwayTrace* trace);
    void dequeue(cPathwayTrace* trace);
    // Called when an area starts: every trace detached and let go.
    void clear();

    utility::list<cPathwayTrace::ActiveLink>& getActiveList() { return mActive; }
    utility::list<cPathwayTrace::QueueLink>& getQueue() { return mQueue; }

private:
    utility::list<cPathwayTrace::ActiveLink> mActive;
    utility::list<cPathwayTrace::QueueLink> mQueue;
};
