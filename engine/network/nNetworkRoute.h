#pragma once
// nNetwork::Route: one peer-to-peer connection of a session, with what the
// peer transport measures about it: sequences, send and receive rates,
// round-trip quartiles, loss, bandwidth, and the path datagrams take to the
// peer (direct, or forwarded through other members). A member points to its
// route by index, the route back to its member. Time is the network clock's
// milliseconds.
#include <mutex>

#include "engine/core/KzObject.h"
#include "engine/network_service/KzNetObject.h"
#include "engine/network_service/KzNetUniqueId.h"

namespace nNetwork {

// Bytes and counts over a two-second window of eight 250 ms slots.
struct RateMeter {
    static constexpr u32 SLOT_NUM = 8;
    u32 mBytes[SLOT_NUM] = {};
    u32 mCounts[SLOT_NUM] = {};
    u32 mByteSum = 0;
    u32 mCountSum = 0;
    u32 mSlot = 0;
    s32 mCountDown = 0;
    u32 mRate = 0;      // bits per second
    u32 mInterval = 0;  // ms between items

    void add(u32 bytes);
    void update(u32 elapsed);
};

class Route : public KzObject {
public:
    static constexpr u32 ROUTE_MAX = 16;
    static constexpr u32 FORWARD_MAX = 16;
    static constexpr u32 FORWARD_NUM_MAX = 15;
    static constexpr u32 DETOUR_NUM = 4;
    static constexpr u32 RTT_RING = 64;
    static constexpr u32 LOSS_SLOTS = 8;
    static constexpr u32 CONNECT_DATA_SIZE = 32;
    static constexpr u32 ADDRESS_SIZE = 64;
    static constexpr u32 DEFAULT_BANDWIDTH = 65536;
    static constexpr u32 DATAGRAM_SIZE = 512;

    struct Detour {
        s32 mVia = -1;
        u32 mInterval = 0;
        u32 mRoundTrip = 0;
        s32 mCountDown = 0;
    };
    struct LossSlot {
        u32 mLastSequence = 0;
        u32 mFrames = 0;
    };

    Route();
    void createProperty(KzPropertyList* list) override;

    void reset();
    void open(u32 handle, const KzNetUniqueId& address, const u8* connectData);
    // Keeps the first error.
    void setError(const KzNetErrorRecord& error);
    void setPeer(s32 peerId);
    void clearPeer();
    void setEstablished() { mEstablished = true; }
    bool isInUse() const { return mHandle != 0; }

    // Per network update (elapsed already capped at 1,000 ms by the caller).
    void update(u32 elapsed);
    void onFrameSent(u32 bytes);
    void onFrameReceived(u32 sequence, u32 bytes, u32 pathLength);
    void onDatagramSent(u32 bytes);
    void sampleInterval();
    void noteQueueDelay(u32 ms);
    void addRttSample(u32 ms);
    // The once-a-second quartile update (also run by update's tick).
    void updateQuartiles();
    // A peer's loss report from a health check.
    void addLossReport(f32 loss);

    // Candidate forwarders; `routes` is the session's table of 16.
    void addDetour(s32 via, u32 interval, u32 roundTrip, s32 lifetime, const Route* routes);
    void removeDetour(s32 via);
    // The cheapest usable detour within *bound: lowers *bound to its cost,
    // sets *interval and *via (which stays -1 when none qualifies).
    void bestDetour(u32* bound, u32* interval, s32* via, const Route* routes, u32 publicSlotsUsed) const;

    KzNetErrorRecord mError;
    u32 mErrorElapse = 0;
    std::recursive_mutex mLock;
    KzNetUniqueId mAddress;
    u8 mConnectData[CONNECT_DATA_SIZE] = {};
    u32 mHandle = 0;
    u32 mRequest = 0;
    s32 mPeerId = -1;
    s32 mMemberIndex = -1;
    u32 mPeerKey = 0;
    u32 mSendIdle = 0;
    u32 mRecvIdle = 0;
    u32 mHeardIdle = 0;
    s32 mLinkStateTimer = 0;
    s32 mHealthTimer = 0;
    u64 mDetourTime = 0;
    u64 mReconnectTime = 0;
    bool mLinked = false;
    bool mEstablished = false;
    bool mIntervalSampled = false;
    bool mReleased = false;
    u8 mPeerAddress[ADDRESS_SIZE] = {};
    s32 mDirectIndex = -1;
    u32 mPathLength = 0;
    u32 mForwardNum = 0;
    s32 mForward[FORWARD_MAX] = {};
    u32 mForwardInterval[FORWARD_MAX] = {};
    Detour mDetour[DETOUR_NUM];
    RateMeter mSendMeter;
    RateMeter mRecvMeter;
    u32 mSendElapse = 0;
    u32 mRecvElapse = 0;
    u32 mSendSequence = 1;
    u32 mRecvSequence = 0;
    u32 mBroadcastRecvSequence = 0;
    u32 mSendCount = 0;
    u32 mSendMark = 1;
    u32 mRecvCount = 0;
    // Round trips.
    u8 mRttRing[RTT_RING] = {};
    u32 mRttHistogram[RTT_RING + 1] = {};  // buckets 1..64
    u32 mRttQ1 = 256;
    u32 mRttMedian = 256;
    u32 RttQ3 = 256;
    u32 Rtt = 256;
    u32 Iqr = 0;
    u32 mRttCount = 0;
    // Loss window.
    LossSlot mLossSlot[LOSS_SLOTS];
    u32 mWindowFrames = 0;
    u32 mWindowStart = 0;
    u32 mLastSequence = 0;
    u32 mFirstSequence = 0;
    u32 mLossSlotIndex = 0;
    f32 RecvLoss = 0.0f;
    f32 mLossReport[LOSS_SLOTS] = {};
    u32 mLossReportIndex = 0;
    f32 SendLoss = 0.0f;
    f32 BaseLoss = 0.0f;
    u32 mQueueDelay = 0;
    u32 mQueueDelayMax = 0;
    u32 mBandwidth = DEFAULT_BANDWIDTH;
    f32 mUsage = 0.0f;
    u32 mWeight = 0;
    u32 mIntervalAverage = 0;
    u32 mDatagramSize = DATAGRAM_SIZE;
    s32 mRaiseHold = 0;
    s32 mCongestionHold = -1;
    u32 mCongestionStage = 0;
    s64 mSendDebt = 0;
    s32 mSecondTimer = 0;
    u64 mSentUnits = 0;

private:
    void clearLossWindow();
    u32 detourCost(u32 interval, u32 roundTrip, const Route& via) const;
};

}  // namespace nNetwork
