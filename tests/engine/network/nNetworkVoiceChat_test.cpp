#include "engine/network/nNetworkVoiceChat.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/network/nNetworkCallback.h"
#include "engine/network/nNetworkSessionDatabase.h"
#include "platform/store/StoreVoice.h"
#include "tests/engine/network/NetTestPeer.h"

namespace {

using nNetwork::VoiceChat;

// What the voice chat hands the sound system's PCM voice.
struct RecordedPcm : VoiceChat::PcmOutput {
    std::vector<std::string> calls;
    std::vector<std::vector<s16>> writes;
    void openPcm(uintptr_t owner, u32 bits) override { calls.push_back("open " + std::to_string(owner) + " " + std::to_string(bits)); }
    void setPcmChannels(uintptr_t, u32 n) override { calls.push_back("channels " + std::to_string(n)); }
    void setPcmVolume(uintptr_t, f32 v) override { calls.push_back("volume " + std::to_string(v)); }
    void writePcm(uintptr_t, const void* data, u32 size) override {
        const s16* s = static_cast<const s16*>(data);
        writes.emplace_back(s, s + size / 2);
    }
    void startPcm(uintptr_t) override { calls.push_back("start"); }
    bool isPcmQueueBelow(uintptr_t, u32) override { return true; }
    void stopPcm(uintptr_t) override { calls.push_back("stop"); }
};

struct VoiceChatSent {
    s32 target;
    u32 flags;
};

// A session as the voice chat sees it: its database, its dispatcher and a
// send that reaches the other test session's dispatcher on the same channel.
struct TestSession : VoiceChat::Session {
    nNetwork::SessionDatabase database;
    nNetwork::Callback callback;
    TestSession* peer = nullptr;
    s32 routeAtPeer = -1;  // the route this session's payloads arrive on at the peer
    s32 slotAtPeer = -1;   // this session's member slot at the peer
    std::vector<VoiceChatSent> sent;
    nNetwork::SessionDatabase* getDatabase() override { return &database; }
    nNetwork::Callback* getCallback() override { return &callback; }
    void send(u32 channel, s32 target, u32 flags, const void* data, u32 size) override {
        sent.push_back({target, flags});
        if (peer) peer->callback.receive(channel, routeAtPeer, slotAtPeer, data, size);
    }
    // This peer in `self`, another member in `slot` on `route` with key `key`.
    void setUp(u32 self, u32 selfKey, u32 slot, s32 route, u32 key) {
        KzNetUserRecord user;
        user.mValid = 1;
        user.mId.setBigEndian64(KzNetUniqueId::KIND_HOST, selfKey);
        database.mSelfKey = selfKey;
        database.addSelf(self, user);
        KzNetUserRecord other;
        other.mValid = 1;
        other.mId.setBigEndian64(KzNetUniqueId::KIND_HOST, key);
        nNetwork::Route& r = database.getRoute(static_cast<u32>(route));
        r.mAddress = other.mId;
        r.mPeerKey = key;
        ASSERT_TRUE(database.addMember(slot, other));
    }
};

std::vector<u8> compress(const std::vector<s16>& samples) {
    std::vector<u8> out(samples.size() * 3 + 2);
    size_t written = 0;
    EXPECT_EQ(store::voice::encode(samples.data(), samples.size(), out.data(), out.size(), &written), samples.size());
    out.resize(written);
    return out;
}

class VoiceChatTest : public NetTest {
protected:
    VoiceChatTest() {
        VoiceChat::setPcmOutput(&pcm);
        a.use();
        a.start().createVoiceChat();
        b.use();
        b.start().createVoiceChat();
        sa.setUp(0, 100, 1, 3, 200);
        sb.setUp(1, 200, 0, 5, 100);
        sa.peer = &sb;
        sa.routeAtPeer = 5;
        sa.slotAtPeer = 0;
        sb.peer = &sa;
        sb.routeAtPeer = 3;
        sb.slotAtPeer = 1;
        voiceA().setSession(&sa);
        voiceB().setSession(&sb);
    }
    ~VoiceChatTest() override {
        a.use();
        a.network.reset();
        b.use();
        b.network.reset();
        VoiceChat::setPcmOutput(nullptr);
    }
    VoiceChat& voiceA() { return *a.network->getVoiceChat(); }
    VoiceChat& voiceB() { return *b.network->getVoiceChat(); }
    void frames(int n) {
        for (int i = 0; i < n; ++i) {
            a.frame();
            b.frame();
            clock.advanceMs(100);
        }
    }
    RecordedPcm pcm;
    NetTestPeer a{hub, alice};
    NetTestPeer b{hub, bob};
    TestSession sa, sb;
};

TEST_F(VoiceChatTest, TwoPeersHearEachOthersVoiceMixed) {
    a.use();
    voiceA().mTalker.init();
    b.use();
    voiceB().mTalker.init();
    frames(2);  // recording starts
    ASSERT_TRUE(a.client.isVoiceRecording());
    std::vector<s16> fromA(300, 1000), fromB(200, -3000);
    a.client.feedVoice(fromA.data(), fromA.size());
    b.client.feedVoice(fromB.data(), fromB.size());
    frames(1);

    // Sent to every member but the sender, restricted ones left out.
    ASSERT_FALSE(sa.sent.empty());
    EXPECT_EQ(sa.sent.back().target, 192 | 0x30040);
    EXPECT_EQ(sa.sent.back().flags, 0x40u | 12u);
    // Each side registered the other on the spot and mixed its voice.
    EXPECT_EQ(voiceB().getTalkerId(0), 100u);
    EXPECT_EQ(voiceA().getTalkerId(1), 200u);
    EXPECT_TRUE(sb.database.getMember(0).getFlag(nNetwork::Member::FLAG_VOICE));
    EXPECT_TRUE(sa.database.getMember(0).isTalking());  // A's own member talks
    EXPECT_TRUE(sb.database.getMember(0).isTalking());  // and B heard A
    // The sound system got the stream: opened for owner 0x12345678, 16-bit
    // stereo, 200 ms of silence ahead, then mixed frames.
    ASSERT_GE(pcm.calls.size(), 4u);
    EXPECT_EQ(pcm.calls[0], "open " + std::to_string(0x12345678) + " 16");
    EXPECT_EQ(pcm.calls[1], "channels 2");
    ASSERT_GE(pcm.writes.size(), 2u);
    EXPECT_EQ(pcm.writes[0].size(), 2205u);
    frames(3);
    bool heardA = false, heardB = false;
    for (const std::vector<s16>& w : pcm.writes)
        for (s16 v : w) {
            heardA = heardA || v == 1000;
            heardB = heardB || v == -3000;
        }
    EXPECT_TRUE(heardA);
    EXPECT_TRUE(heardB);
}

TEST_F(VoiceChatTest, LoudMembersAreClampedAndTheLaneHoldsOneSecond) {
    b.use();
    VoiceChat& voice = voiceB();  // started, the stream not yet fed
    // Member 0 loud, and a second loud member: the sum passes 32,767.
    KzNetUserRecord third;
    third.mValid = 1;
    third.mId.setBigEndian64(KzNetUniqueId::KIND_HOST, 300);
    sb.database.getRoute(6).mAddress = third.mId;
    sb.database.getRoute(6).mPeerKey = 300;
    ASSERT_TRUE(sb.database.addMember(2, third));
    const std::vector<u8> loud = compress(std::vector<s16>(2205, 30000));
    const std::vector<u8> quiet = compress(std::vector<s16>(2205, -20000));
    b.use();
    voice.receive(0, loud.data(), static_cast<u32>(loud.size()));
    voice.receive(2, loud.data(), static_cast<u32>(loud.size()));
    EXPECT_EQ(voice.getSum(0), 60000);
    std::vector<s16> out(VoiceChat::FEED_FRAMES_MAX * 2);
    const u32 frames = voice.mixAndResample(out.data());
    EXPECT_EQ(frames, 9583u);
    EXPECT_EQ(out[0], 32767);
    EXPECT_EQ(out[2 * 5000 + 1], 32767);
    EXPECT_EQ(voice.getWritePosition(0), 0u);

    // Faster than played: member 0's lane fills to 11,025 and the excess of
    // the last frame is dropped.
    for (int i = 0; i < 6; ++i) voice.receive(0, quiet.data(), static_cast<u32>(quiet.size()));
    EXPECT_EQ(voice.getWritePosition(0), VoiceChat::MIX_SAMPLES);
    EXPECT_EQ(voice.getSum(VoiceChat::MIX_SAMPLES - 1), -20000);
    EXPECT_EQ(voice.getSum(0), -20000);
}

TEST_F(VoiceChatTest, ResamplingInterpolatesBetweenNeighbours) {
    b.use();
    VoiceChat& voice = voiceB();  // started, the stream not yet fed
    std::vector<s16> ramp(300);
    for (size_t i = 0; i < ramp.size(); ++i) ramp[i] = static_cast<s16>(100 * i);
    const std::vector<u8> bytes = compress(ramp);
    voice.receive(0, bytes.data(), static_cast<u32>(bytes.size()));
    std::vector<s16> out(VoiceChat::FEED_FRAMES_MAX * 2);
    voice.mixAndResample(out.data());
    // Input steps of 100 per sample at 23 hundredths per output: 23 per frame.
    for (u32 k = 0; k < 1200; ++k) {
        ASSERT_EQ(out[2 * k], static_cast<s16>(23 * k)) << k;
        ASSERT_EQ(out[2 * k + 1], out[2 * k]) << k;
    }
}

TEST_F(VoiceChatTest, WhoseVoiceIsTaken) {
    b.use();
    VoiceChat& voice = voiceB();
    voice.mTalker.init();
    frames(1);
    const std::vector<u8> bytes = compress(std::vector<s16>(100, 500));
    struct Case {
        const char* what;
        bool autoAdd, routeMode, mute;
        s32 sender;
        bool heard;
    } cases[] = {
        {"registered on the spot", true, false, false, 0, true},
        {"unregistered without auto-add", false, false, false, 0, false},
        {"muted", true, false, true, 0, false},
        {"route 5 leads to member 0", true, true, false, 5, true},
        {"a route that leads nowhere", true, true, false, 7, false},
        {"a route index above 15", true, true, false, 16, false},
        {"a route index far above", true, true, false, 0x7FFFFFFF, false},
    };
    for (const Case& c : cases) {
        voice.removeTalker(0);
        voice.mAutoAdd = c.autoAdd;
        voice.mRouteMode = c.routeMode;
        sb.database.getMember(0).setFlag(nNetwork::Member::FLAG_MUTE, c.mute);
        voice.receive(c.sender, bytes.data(), static_cast<u32>(bytes.size()));
        EXPECT_EQ(voice.getWritePosition(0), c.heard ? 100u : 0u) << c.what;
    }
    // Data that is no voice is dropped.
    const u8 junk[5] = {1, 2, 3, 4, 5};
    voice.mRouteMode = false;
    voice.removeTalker(0);
    voice.receive(0, junk, sizeof(junk));
    EXPECT_EQ(voice.getWritePosition(0), 0u);
}

TEST_F(VoiceChatTest, LoopbackThenInitRecordsForSendingOnly) {
    a.use();
    VoiceChat& voice = voiceA();
    voice.mTalker.loopback();
    frames(1);
    EXPECT_EQ(voice.mTalker.mTask, VoiceChat::Talker::TASK_LOOPBACK);
    std::vector<s16> own(50, 700);
    a.client.feedVoice(own.data(), own.size());
    frames(1);
    EXPECT_EQ(voice.getWritePosition(0), 50u);  // played locally as member 0
    EXPECT_TRUE(sa.sent.empty());
    voice.mTalker.init();
    frames(1);
    EXPECT_EQ(voice.mTalker.mTask, VoiceChat::Talker::TASK_SEND);
    EXPECT_TRUE(a.client.isVoiceRecording());
    EXPECT_EQ(voice.getWritePosition(0), 0u);  // the restart cleared the mixer
    voice.mTalker.final();
    frames(1);
    EXPECT_EQ(voice.mTalker.mTask, 0u);
    EXPECT_FALSE(a.client.isVoiceRecording());
}

TEST_F(VoiceChatTest, AMemberWhoseIdChangesIsRemoved) {
    b.use();
    VoiceChat& voice = voiceB();
    ASSERT_TRUE(voice.addTalker(0));
    EXPECT_TRUE(sb.database.getMember(0).getFlag(nNetwork::Member::FLAG_VOICE));
    sb.database.getMember(0).Id = 999;
    frames(1);
    EXPECT_EQ(voice.getTalkerId(0), 0u);
    // Without a session nothing is registered.
    voice.setSession(nullptr);
    EXPECT_FALSE(voice.addTalker(0));
    EXPECT_EQ(sb.callback.getEntry(VoiceChat::CHANNEL).mpTarget, nullptr);
}

}  // namespace
