#include <cstring>

#include "engine/core/KzProperty.h"
#include "engine/core/KzPropertyList.h"
#include "engine/core/KzStream.h"
#include "prog/game/chara/player/AboutFaceState.h"

KZ_DTI_DEFINE_NAMED(AboutFaceState::Args, "AboutFaceState::Args", cCharaStateBase::PointerArgs, 0, 0, true);

namespace {
void aboutFaceArgsPut32(u8* out, u32 v) {
    out[0] = static_cast<u8>(v);
    out[1] = static_cast<u8>(v >> 8);
    out[2] = static_cast<u8>(v >> 16);
    out[3] = static_cast<u8>(v >> 24);
}
u32 aboutFaceArgsGet32(const u8* in) {
    return static_cast<u32>(in[0]) | (static_cast<u32>(in[1]) << 8) | (static_cast<u32>(in[2]) << 16) |
           (static_cast<u32>(in[3]) << 24);
}
u32 aboutFaceArgsBits(f32 f) {
    u32 v;
    std::memcpy(&v, &f, 4);
    return v;
}
f32 aboutFaceArgsFloat(u32 v) {
    f32 f;
    std::memcpy(&f, &v, 4);
    return f;
}
}  // namespace

void AboutFaceState::Args::createProperty(KzPropertyList* list) {
    PointerArgs::createProperty(list);
    list->add(KzProperty::field("mIsUpperBusy", 0, this, &mIsUpperBusy));
    list->add(KzProperty::field("mUpperMotionID", 0, this, &mUpperMotionID));
    list->add(KzProperty::field("mUpperMotionFrame", 0, this, &mUpperMotionFrame));
    list->add(KzProperty::field("mUpperMotionSpeed", 0, this, &mUpperMotionSpeed));
    list->add(KzProperty::field("mUpperMotionAttr", 0, this, &mUpperMotionAttr));
}

void AboutFaceState::Args::write(KzStream* stream) const {
    u8 b[STREAM_SIZE];
    b[0] = mIsUpperBusy ? 1 : 0;
    aboutFaceArgsPut32(b + 1, mUpperMotionID);
    aboutFaceArgsPut32(b + 5, aboutFaceArgsBits(mUpperMotionFrame));
    aboutFaceArgsPut32(b + 9, aboutFaceArgsBits(mUpperMotionSpeed));
    aboutFaceArgsPut32(b + 13, mUpperMotionAttr);
    stream->write(b, STREAM_SIZE);
}

void AboutFaceState::Args::read(KzStream* stream) {
    u8 b[STREAM_SIZE];
    // A short record from a peer is dropped whole.
    if (stream->read(b, STREAM_SIZE) != STREAM_SIZE) return;
    mIsUpperBusy = b[0] != 0;
    mUpperMotionID = aboutFaceArgsGet32(b + 1);
    mUpperMotionFrame = aboutFaceArgsFloat(aboutFaceArgsGet32(b + 5));
    mUpperMotionSpeed = aboutFaceArgsFloat(aboutFaceArgsGet32(b + 9));
    mUpperMotionAttr = aboutFaceArgsGet32(b + 13);
}
