#pragma once
// rShaderCache: one compiled shader ("sch"), named by its keys, for the
// shader system's on-demand loading.
//
// File layout (little-endian, offsets from the file start):
//   0    "SCH\0", u16 version 0x4035, u16 header size 36
//   8    key A, key B, reserved
//   20   four input-layout ids (streams 0-3), the declaration seed word,
//        reserved
//   44   six code records of 12 bytes (vertex, pixel, geometry, hull,
//        domain, compute): presence (below 1,024: none), code key, offset of
//        the byte code
//   116  the seal: five words
//   136  the request: key A, key B, record version 9, size 56 + 8n,
//        technique id, four input-layout ids, output-encoding word,
//        reserved, u16 pass, u16 n, n choices {object id, value}, 8 spare
//        bytes. A constant buffer's value is the offset of its value block
//        from the request's start.
//
// The image stays as read. Every offset is checked against the file, every
// id is resolved against the loaded shader description, the request's keys
// are computed again and its seal too: a file that fails any of it is
// rejected.
#include <vector>

#include "engine/render/sShader2.h"
#include "engine/resource/cResource.h"

class rShaderCache : public cResource {
    KZ_DTI_DECLARE(rShaderCache)
public:
    static constexpr u16 VERSION = 0x4035;
    static constexpr u32 HEADER_SIZE = 36;
    static constexpr u32 CODE_OFFSET = 44;
    static constexpr u32 CODE_SIZE = 12;
    static constexpr u32 SEAL_OFFSET = 116;
    static constexpr u32 REQUEST_OFFSET = 136;
    static constexpr u32 REQUEST_SIZE = 56;
    static constexpr u32 REQUEST_VERSION = 9;
    static constexpr u32 STAGE_NUM = 6;

    rShaderCache();
    ~rShaderCache() override;

    const char* getExtension() override { return "sch"; }
    bool load(KzStream* stream) override;

    u32 getKeyA() const { return mKeyA; }
    u32 getKeyB() const { return mKeyB; }
    // Stage 0 vertex, 1 pixel, 2 geometry, 3 hull, 4 domain, 5 compute; null
    // for a stage without code.
    const sShader2::CodeRecord* getCode(u32 stage) const {
        return stage < STAGE_NUM && mCode[stage].byteCode ? &mCode[stage] : nullptr;
    }
    // The input layouts at offset 20 (resolved; 0 when an id names nothing)
    // and the declaration seed.
    const sShader2::InputRecord& getInput() const { return mInput; }
    const sShader2::Request& getRequest() const { return mRequest; }
    const char* getError() const { return mError; }

private:
    bool fail(const char* error);

    std::vector<u32> mImage;  // the file, word aligned
    u32 mSize = 0;
    u32 mKeyA = 0;
    u32 mKeyB = 0;
    sShader2::CodeRecord mCode[STAGE_NUM] = {};
    sShader2::InputRecord mInput = {};
    sShader2::Request mRequest;
    const char* mError = "";
};
