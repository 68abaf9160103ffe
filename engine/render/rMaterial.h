#pragma once
// rMaterial: a material file ("mrl"): the materials of one model or effect,
// each an nDraw::Material of a given class with its technique, states,
// parameters, textures and parameter animation, and the textures they use
// (texture resources to load, or small lookup textures generated from a
// curve description).
//
// Every shader object in the file is named by its shader object id and is
// resolved again against the loaded shader description; a file whose ids no
// longer resolve, or whose shader version word differs, fails.
//
// The file is outside input. The image is read whole and kept untouched; the
// loader checks every offset, count and index against it before it reads and
// builds its own records (64-bit pointers never go into the image):
//   header    "MRL\0", u32 version 32, u32 materials, u32 textures, u32 shader
//             version word, u32 texture records, u32 material records
//   texture   76 bytes: u32 class id (0: generated), 8 bytes the loader's,
//             64 bytes path or curve description
//   material  60 bytes: class id, name CRC, parameter list size, blend,
//             depth-stencil and rasterizer ids, count word, state word,
//             blend colour, -, parameter list, animation block
//   parameter 12 bytes: kind and object index, value, object id
#include <vector>

#include "engine/resource/cResource.h"

namespace nDraw {
class Material;
class Texture;
}  // namespace nDraw

class rMaterial : public cResource {
    KZ_DTI_DECLARE(rMaterial)
public:
    static constexpr u32 MAGIC = 0x004C524D;  // "MRL\0"
    static constexpr u32 VERSION = 32;
    static constexpr u32 HEADER_SIZE = 28;
    static constexpr u32 TEXTURE_RECORD_SIZE = 76;
    static constexpr u32 MATERIAL_RECORD_SIZE = 60;
    static constexpr u32 PARAMETER_SIZE = 12;
    static constexpr u32 CURVE_SAMPLES = 512;
    static constexpr u32 CURVE_FORMAT = 14;  // R32F
    // A file larger than this is refused before it is read.
    static constexpr u32 FILE_MAX = 64u << 20;

    rMaterial();
    ~rMaterial() override;

    const char* getExtension() override { return "mrl"; }
    // Reads and checks the file and prepares the textures.
    bool load(KzStream* stream) override;
    // Resolves the ids and creates the materials.
    bool postLoad() override;
    void unload() override;

    virtual nDraw::Material* getMaterial(u32 index) const;
    // The material whose name CRC matches; the shader system's default
    // material when none does (null only without a shader system).
    virtual nDraw::Material* findMaterial(const char* name) const;
    virtual u32 getMaterialNum() const { return static_cast<u32>(mMaterials.size()); }
    virtual u32 getTextureNum() const { return static_cast<u32>(mTextures.size()); }

    // The texture of texture record `number` (1-based): the loaded
    // resource's texture, else the generated one; null for none.
    nDraw::Texture* getTexture(u32 number) const;
    // Why the last load failed (empty after a good one).
    const char* getError() const { return mError; }

    // The lookup samples of a curve description (the 64 bytes of a generated
    // texture record from offset 12) into `out`: texels 0..n-1 the values at
    // t = i / n, n..2n-1 the differences to the next value (n = width / 2).
    // Only format 14 gets samples; `out` is left as it is otherwise. False
    // for a width above 512 or a height other than 1.
    static bool makeCurve(const u8* description, f32 out[CURVE_SAMPLES]);

private:
    struct TextureSlot {
        cResource* resource = nullptr;
        nDraw::Texture* generated = nullptr;
    };

    bool fail(const char* why);
    bool loadTexture(u32 index);
    bool setupMaterial(u32 index);
    void release();

    std::vector<u8> mImage;
    std::vector<TextureSlot> mTextures;
    std::vector<nDraw::Material*> mMaterials;
    u32 mMaterialNum = 0;
    u32 mTextureOffset = 0;
    u32 mMaterialOffset = 0;
    const char* mError = "";
};
