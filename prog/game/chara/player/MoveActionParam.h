#pragma once
// MoveActionParam: where a terrain move of the player begins: the point to
// align to, the facing about the vertical axis and the move's extra
// parameter (wall, obstacle or drop height, ladder height or rung count).
// Stream form: x, y, z, direction, extra as five little-endian f32. A short
// record, or one whose point or direction is not finite, is dropped whole
// (read answers false and the record keeps what it held): a peer's bad
// values must start no glide.
#include "engine/core/KzVector3.h"
#include "prog/game/chara/cCharaStateBase.h"

class MoveActionParam : public cCharaStateBase::PointerArgs {
    KZ_DTI_DECLARE(MoveActionParam)
public:
    static constexpr u32 STREAM_SIZE = 20;

    MoveActionParam() = default;
    MoveActionParam(const KzVector3& position, f32 direction, f32 exParam)
        : mPosition(position.x, position.y, position.z, 0.0f), mDirection(direction), mExParam(exParam) {}

    void createProperty(KzPropertyList* list) override;
    void write(KzStream* stream) const override;
    void read(KzStream* stream) override { readChecked(stream); }
    bool readChecked(KzStream* stream);
    // The point and the facing are finite (the extra parameter is checked by
    // each move where it is used).
    bool isFinite() const;

    KzVector3 mPosition{0.0f, 0.0f, 0.0f, 0.0f};
    f32 mDirection = 0.0f;
    f32 mExParam = 0.0f;
};
