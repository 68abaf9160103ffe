#include "engine/network/nNetworkRoute.h"

#include <cstring>

#include "engine/core/KzPropertyList.h"

namespace nNetwork {

// ---- rate meter ----

void RateMeter::add(u32 bytes) {
    mBytes[mSlot] += bytes;
    mCounts[mSlot] += 1;
    mByteSum += bytes;
    mCountSum += 1;
}

void RateMeter::update(u32 elapsed) {
    mCountDown -= static_cast<s32>(elapsed);
    while (mCountDown < 0) {
        mRate = static_cast<u32>(static_cast<u64>(mByteSum) * 8000 / 2000);
        mInterval = mCountSum ? 2000 / mCountSum : 0;
        mSlot = (mSlot + 1) % SLOT_NUM;
        mByteSum -= mBytes[mSlot];
        mCountSum -= mCounts[mSlot];
        mBytes[mSlot] = 0;
        mCounts[mSlot] = 0;
        mCountDown += 250;
    }
}

// ---- route ----

Route::Route() { reset(); }

void Route::createProperty(KzPropertyList* list) {
    using P = KzProperty;
    list->add(P::field("mPeerId", P::ATTR_READONLY, this, &mPeerId));
    list->add(P::field("mMemberIndex", P::ATTR_READONLY, this, &mMemberIndex));
    list->add(P::field("mDirectIndex", P::ATTR_READONLY, this, &mDirectIndex));
    list->add(P::field("mForwardNum", P::ATTR_READONLY, this, &mForwardNum));
    list->add(P::field("mSendSequence", 0, this, &mSendSequence));
    list->add(P::field("mSendElapse", 0, this, &mSendElapse));
    list->add(P::field("SendInterval", 0, this, &mSendMeter.mInterval));
    list->add(P::field("SendRate", 0, this, &mSendMeter.mRate));
    list->add(P::field("mRecvSequence", 0, this, &mRecvSequence));
    list->add(P::field("mRecvElapse", 0, this, &mRecvElapse));
    list->add(P::field("RecvInterval", 0, this, &mRecvMeter.mInterval));
    list->add(P::field("RecvRate", 0, this, &mRecvMeter.mRate));
    list->add(P::field("RttQ3", 0, this, &RttQ3));
    list->add(P::field("Rtt", 0, this, &Rtt));
    list->add(P::field("Iqr", 0, this, &Iqr));
    list->add(P::field("RecvLoss", 0, this, &RecvLoss));
    list->add(P::field("SendLoss", 0, this, &SendLoss));
    list->add(P::field("BaseLoss", 0, this, &BaseLoss));
    list->add(P::field("mQueueDelay", 0, this, &mQueueDelay));
    list->add(P::field("mBandwidth", 0, this, &mBandwidth));
}

void Route::reset() {
    mError = KzNetErrorRecord();
    mErrorElapse = 0;
    mAddress = KzNetUniqueId();
    std::memset(mConnectData, 0, sizeof(mConnectData));
    mHandle = mRequest = 0;
    mPeerId = mMemberIndex = -1;
    mPeerKey = 0;
    mSendIdle = mRecvIdle = mHeardIdle = 0;
    mLinkStateTimer = mHealthTimer = 0;
    mDetourTime = mReconnectTime = 0;
    mLinked = mEstablished = mIntervalSampled = mReleased = false;
    std::memset(mPeerAddress, 0, sizeof(mPeerAddress));
    mDirectIndex = -1;
    mPathLength = 0;
    mForwardNum = 0;
    for (u32 i = 0; i < FORWARD_MAX; ++i) {
        mForward[i] = 0;
        mForwardInterval[i] = 0;
    }
    for (Detour& d : mDetour) d = Detour();
    mSendMeter = RateMeter();
    mRecvMeter = RateMeter();
    mSendElapse = mRecvElapse = 0;
    mSendSequence = 1;
    mSendMark = 1;
    mRecvSequence = mBroadcastRecvSequence = 0;
    mSendCount = mRecvCount = 0;
    std::memset(mRttRing, 0, sizeof(mRttRing));
    std::memset(mRttHistogram, 0, sizeof(mRttHistogram));
    mRttQ1 = mRttMedian = RttQ3 = Rtt = 256;
    Iqr = 0;
    mRttCount = 0;
    clearLossWindow();
    for (f32& f : mLossReport) f = 0.0f;
    mLossReportIndex = 0;
    SendLoss = BaseLoss = 0.0f;
    mQueueDelay = mQueueDelayMax = 0;
    mBandwidth = DEFAULT_BANDWIDTH;
    mUsage = 0.0f;
    mWeight = 0;
    mIntervalAverage = 0;
    mDatagramSize = DATAGRAM_SIZE;
    mRaiseHold = 0;
    mCongestionHold = -1;
    mCongestionStage = 0;
    mSendDebt = 0;
    mSecondTimer = 0;
    mSentUnits = 0;
}

void Route::clearLossWindow() {
    for (LossSlot& s : mLossSlot) s = LossSlot();
    mWindowFrames = mWindowStart = mLastSequence = mFirstSequence = mLossSlotIndex = 0;
    RecvLoss = 0.0f;
}

void Route::open(u32 handle, const KzNetUniqueId& address, const u8* connectData) {
    mHandle = handle;
    mAddress = address;
    if (connectData) std::memcpy(mConnectData, connectData, CONNECT_DATA_SIZE);
}

void Route::setError(const KzNetErrorRecord& error) {
    if (mError.mNo == 0) mError = error;
}

void Route::setPeer(s32 peerId) {
    mPeerId = peerId;
    mRequest = 0;
    mLinked = true;
    mReleased = false;
    mRecvIdle = 0;
}

void Route::clearPeer() {
    mPeerId = -1;
    mRequest = 0;
    mLinked = false;
    mReleased = false;
}

void Route::onFrameSent(u32 bytes) {
    mSendMeter.add(bytes);
    mWeight += bytes;
    mSendElapse = 0;
    mIntervalSampled = false;
}

void Route::sampleInterval() {
    if (mIntervalSampled) return;
    mIntervalSampled = true;
    if (mForwardNum != 0) return;
    mIntervalAverage = mIntervalAverage == 0 ? mSendElapse : (mIntervalAverage * 15 + mSendElapse) / 16;
}

void Route::onDatagramSent(u32 bytes) {
    mSendDebt = static_cast<s64>(bytes) * 8192;
    mSentUnits += static_cast<u64>(bytes) * 8192;
    mSendIdle = 0;
}

void Route::onFrameReceived(u32 sequence, u32 bytes, u32 pathLength) {
    if (pathLength != mPathLength) {
        clearLossWindow();
        mFirstSequence = sequence;
    }
    mRecvMeter.add(bytes);
    LossSlot& slot = mLossSlot[mLossSlotIndex];
    slot.mLastSequence = sequence;
    slot.mFrames += 1;
    mWindowFrames += 1;
    mLastSequence = sequence;
    const u32 start = mWindowStart != 0 ? mWindowStart : mFirstSequence - 1;
    if (mWindowFrames >= 20 && sequence > start) {
        RecvLoss = 1.0f - static_cast<f32>(mWindowFrames) / static_cast<f32>(sequence - start);
    } else {
        RecvLoss = 0.0f;
    }
    mRecvCount += 1;
    mRecvElapse = 0;
    mPathLength = pathLength;
}

void Route::update(u32 elapsed) {
    mSendMeter.update(elapsed);
    mRecvMeter.update(elapsed);
    mSecondTimer -= static_cast<s32>(elapsed);
    if (mSecondTimer < 0) {
        mSendCount = mSendSequence - mSendMark;
        mSendMark = mSendSequence;
        updateQuartiles();
        mLossSlotIndex = (mLossSlotIndex + 1) % LOSS_SLOTS;
        LossSlot& slot = mLossSlot[mLossSlotIndex];
        mWindowStart = slot.mLastSequence;
        mWindowFrames -= slot.mFrames < mWindowFrames ? slot.mFrames : mWindowFrames;
        slot = LossSlot();
        f32 base = 1.0f;
        for (f32 report : mLossReport) base = report < base ? report : base;
        BaseLoss = base;
        mUsage = mBandwidth ? static_cast<f32>(static_cast<double>(mSentUnits) * 0.001 / mBandwidth) : 0.0f;
        mSentUnits = 0;
        mSecondTimer = 1000;
    }
    mRaiseHold -= static_cast<s32>(elapsed);
    mCongestionHold -= static_cast<s32>(elapsed);
    mLinkStateTimer -= static_cast<s32>(elapsed);
    mHealthTimer -= static_cast<s32>(elapsed);
    mSendDebt -= static_cast<s64>(elapsed) * mBandwidth;
    mSendIdle += elapsed;
    mRecvIdle += elapsed;
    mHeardIdle += elapsed;
    mSendElapse += elapsed;
    mRecvElapse += elapsed;
    if (mError.mNo != 0) mErrorElapse += elapsed;
    mQueueDelay = mQueueDelayMax;
    mQueueDelayMax = 0;
    for (Detour& d : mDetour) {
        if (d.mVia < 0) continue;
        d.mCountDown -= static_cast<s32>(elapsed);
        if (d.mCountDown <= 0) d = Detour();
    }
    if (mForwardNum > 0) {
        const u32 n = mForwardNum < FORWARD_MAX ? mForwardNum : FORWARD_MAX;
        u32 largest = 0;
        for (u32 i = 0; i < n; ++i) largest = mForwardInterval[i] > largest ? mForwardInterval[i] : largest;
        mIntervalAverage = largest;
    }
}

void Route::noteQueueDelay(u32 ms) {
    if (ms > mQueueDelayMax) mQueueDelayMax = ms;
}

void Route::addRttSample(u32 ms) {
    Rtt = static_cast<u32>((static_cast<u64>(ms) + static_cast<u64>(Rtt) * 15) / 16);
    const u32 bucket = ms >= 2080 ? 64 : ms >= 32 ? ms / 32 : 1;
    u8& slot = mRttRing[mRttCount % RTT_RING];
    if (slot != 0 && mRttHistogram[slot] > 0) --mRttHistogram[slot];
    slot = static_cast<u8>(bucket);
    ++mRttHistogram[bucket];
    if (mRttCount < 0xFFFFFFFFu) ++mRttCount;
}

void Route::updateQuartiles() {
    if (mRttCount < 16) {
        mRttQ1 = mRttMedian = RttQ3 = Rtt;
        Iqr = 0;
        return;
    }
    const u32 n = mRttCount < RTT_RING ? mRttCount : RTT_RING;
    const u32 t1 = n / 4, t2 = n / 2, t3 = n / 4 + n / 2;
    bool set1 = false, set2 = false, set3 = false;
    u32 sum = 0;
    for (u32 b = 1; b <= RTT_RING; ++b) {
        sum += mRttHistogram[b];
        const u32 value = 32 * (b + 1);
        if (!set1 && sum > t1) { mRttQ1 = value; set1 = true; }
        if (!set2 && sum > t2) { mRttMedian = value; set2 = true; }
        if (!set3 && sum > t3) { RttQ3 = value; set3 = true; }
    }
    const u32 q1 = mRttQ1 < 1024 ? mRttQ1 : 1024;
    Iqr = RttQ3 > q1 ? RttQ3 - q1 : 0;
}

void Route::addLossReport(f32 loss) {
    SendLoss = loss;
    mLossReport[mLossReportIndex] = loss;
    mLossReportIndex = (mLossReportIndex + 1) % LOSS_SLOTS;
}

u32 Route::detourCost(u32 interval, u32 roundTrip, const Route& via) const {
    const u32 slowest = interval > via.mIntervalAverage ? interval : via.mIntervalAverage;
    return via.RttQ3 + roundTrip + 4 * slowest;
}

void Route::addDetour(s32 via, u32 interval, u32 roundTrip, s32 lifetime, const Route* routes) {
    if (via < 0 || via >= static_cast<s32>(ROUTE_MAX) || !routes) return;
    const Detour candidate{via, interval, roundTrip, lifetime};
    for (Detour& d : mDetour) {
        if (d.mVia == via) {
            d = candidate;
            return;
        }
    }
    for (Detour& d : mDetour) {
        if (d.mVia < 0) {
            d = candidate;
            return;
        }
    }
    const u32 cost = detourCost(interval, roundTrip, routes[via]);
    for (Detour& d : mDetour) {
        if (detourCost(d.mInterval, d.mRoundTrip, routes[d.mVia]) >= cost) {
            d = candidate;
            return;
        }
    }
}

void Route::removeDetour(s32 via) {
    for (Detour& d : mDetour)
        if (d.mVia >= 0 && d.mVia == via) d = Detour();
}

void Route::bestDetour(u32* bound, u32* interval, s32* via, const Route* routes, u32 publicSlotsUsed) const {
    if (via) *via = -1;
    if (!bound || !routes) return;
    for (const Detour& d : mDetour) {
        if (d.mVia < 0 || d.mVia >= static_cast<s32>(ROUTE_MAX)) continue;
        const Route& v = routes[d.mVia];
        if (v.mMemberIndex < 0) continue;
        const u32 hops = v.mForwardNum < FORWARD_MAX ? v.mForwardNum : FORWARD_MAX;
        bool passes = false;
        for (u32 i = 0; i < hops; ++i) passes = passes || v.mForward[i] == mMemberIndex;
        if (passes) continue;
        // Two or three public members have no one to detour through.
        if (publicSlotsUsed <= 3 || v.mForwardNum >= publicSlotsUsed - 3) continue;
        const u32 cost = d.mRoundTrip + detourCost(d.mInterval, 0, v);
        if (cost <= *bound) {
            *bound = cost;
            if (interval) *interval = d.mInterval;
            if (via) *via = d.mVia;
        }
    }
}

}  // namespace nNetwork
