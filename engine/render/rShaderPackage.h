#pragma once
// rShaderPackage: a shader package ("spkg"), many precompiled shaders of one
// platform reachable through a 4,096-bucket hash of their keys.
//
// File layout (little-endian):
//   header  36 bytes: "SPK\0", u32 shader version word (the loaded shader
//           description's), u16 header size 36, u16 ShaderNum,
//           VertexShaderNum, PixelShaderNum, GeometryShaderNum,
//           InputLayoutNum, u32 ShaderTableNum, u32 reserved, u32 BodySize,
//           u32 body offset (36 + table block size); the file is exactly
//           body offset + BodySize bytes
//   table block, offsets from its first byte (0: none):
//           0-27   offsets of word array A (binding words), word array B
//                  (referenced-object lists), input-layout records (24
//                  bytes: four layout ids, a spare word, the declaration),
//                  vertex, pixel and geometry code records (12 bytes:
//                  presence, code key, byte-code offset in the body) and
//                  the hash-chain entries (16 bytes: key A, key B, next
//                  entry, record index | 0x80000000 when key A alone is
//                  ambiguous; entry 0 is never used)
//           28     4,096 bucket words: first chain entry of (key A & 0xFFF)
//           16412  ShaderNum shader records of 36 bytes: output mask, word
//                  index into A, vertex and pixel binding summaries, vertex
//                  and pixel code record, input-layout record, word index
//                  into B, referenced-object count
//   body    the byte code
//
// The table block stays as read; the loader checks every offset, count,
// index and chain against it (a chain that loops or an entry two chains
// share rejects the file) and builds records of its own, in which the
// indices are pointers and device objects.
#include <vector>

#include "engine/render/sShader2.h"
#include "engine/resource/cResource.h"

class rShaderPackage : public cResource {
    KZ_DTI_DECLARE(rShaderPackage)
public:
    static constexpr u32 HEADER_SIZE = 36;
    static constexpr u32 BUCKET_NUM = 4096;
    static constexpr u32 BUCKET_OFFSET = 28;
    static constexpr u32 RECORD_OFFSET = BUCKET_OFFSET + 4 * BUCKET_NUM;  // 16,412
    static constexpr u32 RECORD_SIZE = 36;
    static constexpr u32 CHAIN_SIZE = 16;
    static constexpr u32 CODE_SIZE = 12;
    static constexpr u32 INPUT_SIZE = 24;
    static constexpr u32 AMBIGUOUS = 0x80000000u;
    static constexpr u32 PRESENT = 1024;  // presence words below this: no code

    struct Chain {
        u32 keyA;
        u32 keyB;
        u32 next;
        u32 record;  // index | AMBIGUOUS
    };

    rShaderPackage();
    ~rShaderPackage() override;

    void createProperty(KzPropertyList* list) override;
    const char* getExtension() override { return "spkg"; }
    bool load(KzStream* stream) override;

    // Key A alone: the record of the first entry with that key, null at the
    // end of the chain or when that entry is ambiguous.
    sShader2::ShaderRecord* findByKeyA(u32 keyA) const;
    // Both keys: the record of the first entry with both (ambiguity ignored).
    sShader2::ShaderRecord* findByKeys(u32 keyA, u32 keyB) const;
    // Whether any entry carries key A.
    bool hasKeyA(u32 keyA) const;

    // Chain walking for the conflict search: bucket i's first entry (0: none).
    u32 getBucket(u32 i) const { return i < BUCKET_NUM ? mBuckets[i] : 0; }
    const Chain& getChain(u32 index) const { return mChains[index]; }
    u32 getChainNum() const { return static_cast<u32>(mChains.size()); }
    sShader2::ShaderRecord* getRecord(u32 index) const {
        return index < mRecords.size() ? const_cast<sShader2::ShaderRecord*>(&mRecords[index]) : nullptr;
    }
    u32 getRecordNum() const { return static_cast<u32>(mRecords.size()); }
    const sShader2::InputRecord& getInputRecord(u32 i) const { return mInputs[i]; }
    u32 getInputNum() const { return static_cast<u32>(mInputs.size()); }
    // Why the last load failed; empty after a good one.
    const char* getError() const { return mError; }

    u16 mShaderNum = 0;
    u16 mVertexShaderNum = 0;
    u16 mPixelShaderNum = 0;
    u16 mGeometryShaderNum = 0;
    u16 mInputLayoutNum = 0;
    u32 mShaderTableNum = 0;
    u32 mBodySize = 0;

private:
    bool fail(const char* error);
    void clear();
    const Chain* walk(u32 keyA, u32 keyB, bool both) const;

    u32 mVersionWord = 0;
    u32 mBodyOffset = 0;
    std::vector<u32> mBlock;  // the table block, word aligned
    u32 mBlockSize = 0;
    u32 mBuckets[BUCKET_NUM] = {};
    std::vector<Chain> mChains;
    std::vector<sShader2::InputRecord> mInputs;
    std::vector<IDirect3DVertexShader9*> mVertexShaders;
    std::vector<IDirect3DPixelShader9*> mPixelShaders;
    std::vector<sShader2::ShaderRecord> mRecords;
    const char* mError = "";
};
