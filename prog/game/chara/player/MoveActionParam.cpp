#include "prog/game/chara/player/MoveActionParam.h"

#include <cmath>
#include <cstring>

#include "engine/core/KzProperty.h"
#include "engine/core/KzPropertyList.h"
#include "engine/core/KzStream.h"

KZ_DTI_DEFINE_NAMED(MoveActionParam, "MoveActionParam", cCharaStateBase::PointerArgs, 0, 0, true);

namespace {
void moveParamPut(u8* out, f32 f) {
    u32 v;
    std::memcpy(&v, &f, 4);
    for (int i = 0; i < 4; ++i) out[i] = static_cast<u8>(v >> (8 * i));
}
f32 moveParamGet(const u8* in) {
    const u32 v = static_cast<u32>(in[0]) | (static_cast<u32>(in[1]) << 8) | (static_cast<u32>(in[2]) << 16) |
                  (static_cast<u32>(in[3]) << 24);
    f32 f;
    std::memcpy(&f, &v, 4);
    return f;
}
}  // namespace

void MoveActionParam::createProperty(KzPropertyList* list) {
    PointerArgs::createProperty(list);
    list->add(KzProperty::field("mPosition", 0, this, &mPosition));
    list->add(KzProperty::field("mDirection", 0, this, &mDirection));
    list->add(KzProperty::field("mExParam", 0, this, &mExParam));
}

void MoveActionParam::write(KzStream* stream) const {
    u8 b[STREAM_SIZE];
    moveParamPut(b, mPosition.x);
    moveParamPut(b + 4, mPosition.y);
    moveParamPut(b + 8, mPosition.z);
    moveParamPut(b + 12, mDirection);
    moveParamPut(b + 16, mExParam);
    stream->write(b, STREAM_SIZE);
}

bool MoveActionParam::readChecked(KzStream* stream) {
    u8 b[STREAM_SIZE];
    if (!stream || stream->read(b, STREAM_SIZE) != STREAM_SIZE) return false;
    const f32 x = moveParamGet(b), y = moveParamGet(b + 4), z = moveParamGet(b + 8), dir = moveParamGet(b + 12);
    if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(z) || !std::isfinite(dir)) return false;
    mPosition = KzVector3(x, y, z, 0.0f);
    mDirection = dir;
    mExParam = moveParamGet(b + 16);
    return true;
}

bool MoveActionParam::isFinite() const {
    return std::isfinite(mPosition.x) && std::isfinite(mPosition.y) && std::isfinite(mPosition.z) &&
           std::isfinite(mDirection);
}
