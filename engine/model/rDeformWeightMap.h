#pragma once
// rDeformWeightMap ("dwm"): 29 settings and a list of entries of per-texel
// data for the device. Each entry becomes fourteen float textures 32 texels
// wide and N rows high (T10 and T11 four 32-bit floats a texel, the others
// four half floats) and a vertex buffer; the resource adds a four-vertex
// quad covering clip space so the data can be processed by drawing into
// textures. It loads from and saves to the same layout:
//
//   u32 tag "DWM\0", u32 version (its low byte 0x35), the 29 parameters
//   (booleans, floats, words and one three-float vector, each a 32-bit
//   word), u32 entry count E, max(E, 1) entries (three words, the texel rows
//   of T0..T13, u32 vertex byte size V and V bytes), word D, list A (count,
//   words), list B (count, then lists B1 and B2 of that many words).
//
// An entry count of 0 still reads and writes one entry. Saving a loaded map
// gives the file back byte for byte when its version word was 0x35 and its
// booleans 0 or 1. The file is outside input: a row count, vertex size or
// list count beyond the bytes left fails the load before anything of that
// size is created, and a failed load keeps nothing but the tag and version
// it read.
#include "engine/core/KzTypes.h"
#include "engine/core/KzVector3.h"
#include "engine/resource/cResource.h"

namespace nDraw {
class Texture;
class VertexBuffer;
}  // namespace nDraw

class rDeformWeightMap : public cResource {
    KZ_DTI_DECLARE(rDeformWeightMap)
public:
    static constexpr u32 TAG = 0x004D5744;  // "DWM\0"
    static constexpr u8 VERSION = 0x35;
    static constexpr u32 PARAM_NUM = 29;
    static constexpr u32 PARAM_WORDS = 31;  // parameter 21 is three words
    static constexpr u32 TEXTURE_NUM = 14;
    static constexpr u32 TEXTURE_WIDTH = 32;
    static constexpr u32 QUAD_SIZE = 32;

    enum ParamKind : u8 { PARAM_BOOL, PARAM_F32, PARAM_U32, PARAM_VECTOR };

    struct Entry {
        u32 mWord0;
        u32 mRowNum;
        u32 mWord2;
        nDraw::Texture* mpTexture[TEXTURE_NUM];  // null for 0 rows
        nDraw::VertexBuffer* mpVertexBuffer;      // null for 0 bytes
    };

    rDeformWeightMap();
    ~rDeformWeightMap() override;

    const char* getExtension() override { return "dwm"; }
    bool load(KzStream* stream) override;
    bool save(KzStream* stream) override;
    void unload() override;

    // Parameters by number, 1 to 29.
    static ParamKind paramKind(u32 number);
    bool getBool(u32 number) const { return getWord(number) != 0; }
    f32 getF32(u32 number) const;
    u32 getU32(u32 number) const { return getWord(number); }
    // Parameter 21, w 0.
    KzVector3 getVector() const;

    // Bytes of one texel row of texture i.
    static u32 rowBytes(u32 texture) { return texture == 10 || texture == 11 ? 512u : 256u; }

    u32 mTag = TAG;
    u8 mVersion = VERSION;
    Entry* mpEntries = nullptr;
    u32 mEntryNum = 0;  // as stored; one entry is held also when it is 0
    nDraw::VertexBuffer* mpQuad = nullptr;
    u32 mWordD = 0;
    u32* mpListA = nullptr;
    u32 mListANum = 0;
    u32* mpListB1 = nullptr;
    u32* mpListB2 = nullptr;
    u32 mListBNum = 0;

    u32 heldEntryNum() const { return mpEntries ? (mEntryNum ? mEntryNum : 1) : 0; }

private:
    u32 getWord(u32 number) const;
    void setDefaults();

    u32 mParams[PARAM_WORDS] = {};
};
