#pragma once
// nDraw::Animation: material parameter animation. A material file may carry
// tracks of keyed or procedural values that a material plays (up to four at
// once) and writes through its parameter setters every update: constant
// values, option words, flip-book textures, state objects, texture-coordinate
// transforms and periodic curves.
//
// The file block holds 32-bit offsets relative to its start; the animation
// never keeps the block. It reads it once, checking every offset and count
// against the bytes that exist, into records of its own (one per track and
// per block). A switched-off block carries no data and is not kept.
//
// Layout (little-endian):
//   root   u32 track count T, T u32 track offsets
//   track  u32 length, u32 word (bit 0 loop, 1 play automatically, 2-17
//          block count B, 18-31 buffer count C), u32 buffer-id list offset,
//          u32 name CRC, B u32 block offsets
//   block  u32 target id, u32 block word (0-2 kind, 3 off, 4-7
//          interpolation, 8-31 key count n), u32 location word (kinds 0, 1,
//          2, 4, 6, 7), then the keys (see keyWords)
#include <vector>

#include "engine/render/nDrawResource.h"

namespace nDraw {

class Material;
class Texture;

class Animation : public Resource {
    KZ_DTI_DECLARE(Animation)
public:
    enum : u32 {
        KIND_FLOAT = 0,
        KIND_VECTOR = 1,
        KIND_WORD = 2,
        KIND_TEXTURE = 3,
        KIND_PROCEDURAL = 4,
        KIND_OBJECT = 5,
        KIND_UV = 6,
        KIND_UV_PRODUCT = 7,
    };
    enum : u32 {
        INTERP_STEP = 0,
        INTERP_LINEAR = 1,
        INTERP_HERMITE = 2,
        INTERP_LINEAR_LOOP = 3,
        INTERP_HERMITE_LOOP = 4,
    };
    enum : u32 { TRACK_LOOP = 0x1, TRACK_AUTO_PLAY = 0x2 };
    // Bytes one animation may copy: blocks shared by many tracks cannot
    // multiply the copy without bound.
    static constexpr u32 COPY_MAX = 16u << 20;
    static constexpr u32 CHANNEL_WORDS = 20;

    struct Block {
        u32 target = 0;
        u32 word = 0;
        u32 location = 0;
        // The keys' words as the file holds them (kind 3: {frame, texture
        // number} pairs until resolved).
        std::vector<u32> keys;
        // Kind 3: the texture of each key (referenced), after resolve.
        std::vector<Texture*> textures;

        u32 kind() const { return word & 7; }
        u32 interpolation() const { return (word >> 4) & 0xF; }
        u32 keyNum() const { return word >> 8; }
    };
    struct Track {
        u32 length = 0;
        u32 word = 0;
        u32 nameCrc = 0;
        u32 blockNum = 0;  // as the file counts them, switched-off ones too
        std::vector<u32> buffers;
        std::vector<Block> blocks;

        bool loops() const { return (word & TRACK_LOOP) != 0; }
        bool autoPlays() const { return (word & TRACK_AUTO_PLAY) != 0; }
    };

    Animation() = default;
    ~Animation() override;
    Animation(const Animation&) = delete;
    Animation& operator=(const Animation&) = delete;

    // Reads the block at `offset` of `image`; null (and a reason) when an
    // offset or count points past the image, a kind is unknown or the copy
    // would exceed COPY_MAX.
    static Animation* create(const u8* image, u32 imageSize, u32 offset, const char** error = nullptr);

    // Words of one key of a kind (0 for a kind without keys).
    static u32 keyWords(u32 kind);
    // Whether blocks of a kind carry a location word.
    static bool hasLocation(u32 kind) { return kind != KIND_TEXTURE && kind != KIND_OBJECT; }

    // Resolves the ids against the shader system (buffer lists, targets,
    // kind-5 values) and turns kind-3 texture numbers into textures through
    // `texture` (number 1-based, 0 none; false fails). False when an id does
    // not resolve.
    using TextureLookup = bool (*)(void* context, u32 number, Texture** out);
    bool resolve(TextureLookup texture, void* context);

    // The track whose name CRC equals the name's, 0xFFFFFFFF for none.
    u32 findTrack(const char* name) const;
    u32 getTrackNum() const { return static_cast<u32>(mTracks.size()); }
    const Track* getTrack(u32 track) const { return track < mTracks.size() ? &mTracks[track] : nullptr; }
    // The size of the copy as the engine counts it (root, tracks, blocks).
    u32 getSize() const { return mSize; }

    // Writes the values of a track at `time` through the material's setters.
    void evaluate(Material* material, u32 track, f32 time) const;
    // The time after a step: looping tracks wrap into [0, length), the
    // others hold at 0 and at the length.
    f32 advance(u32 track, f32 time, f32 step) const;

    // Value of one keyed scalar channel at `time` (`stride` words a key,
    // `component` the word after the frame); exposed for the evaluation of
    // vectors.
    static f32 interpolate(const u32* keys, u32 count, u32 stride, u32 component, u32 interpolation, f32 time,
                           u32 length);
    // Phase and value of one procedural channel (20 words).
    static f32 evaluateChannel(const u32* channel, f32 time);

private:
    std::vector<Track> mTracks;
    u32 mSize = 0;
};

}  // namespace nDraw
