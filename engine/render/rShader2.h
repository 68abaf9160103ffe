#pragma once
// rShader2: the shader description ("mfx"), one file image of named shader
// objects (constant buffers, options and textures, functions, states,
// techniques, structure types, input layouts) with their parameter records,
// value blocks and expression trees.
//
// The file stores 32-bit offsets. The image stays as read, untouched; the
// loader checks every offset, count and index against it and builds records
// of its own beside it, in which the offsets are pointers (strings, value
// blocks inside the image) or owned child records. A file with any offset
// outside the image, a count that does not fit, an index past the object
// table, an expression tree deeper than TREE_DEPTH_MAX or more than
// OBJECT_MAX objects is rejected as a whole.
//
// Layout (little-endian; block offsets from the start of the file, string
// offsets from the string pool; 0 means none):
//   header   "MFX\0", u16 0x4035, u16 0x21, u32 version word, u32 object
//            count N, u32 string pool, u32 x N object table (entry 0 unused)
//   object   0 name, 4 second name, 8 kind word (bits 0-5 kind, 22-31 own
//            parameter count), 12 stamp, 20 own parameter records, then by kind:
//     0 constant buffer: u16 24 size in words, u16 26 member count, 32 member
//       records, 36 default value block
//     2 function: u32 24 (bits 8-19 parameter count, 20-28 child count),
//       36 parameter records, 40 child list (u16 object indices), 44
//       expression root, 48 and 52 data blocks, 56 one parameter record
//     3-6, 10 states: the packed state description from 24
//     7 technique: u16 24 pass count, u8 26 flags (bit 0 area-specific),
//       passes of 40 bytes from 56: u16 2 parameter count, 4 name, 8
//       parameter records, 12-35 function ids of the six stages, 36 the
//       pass's state word
//     8 structure type: u32 24 bits 10-21 member count, 28 member records
//     9 input layout: u16 24 element count, 8-byte elements from 32 (name,
//       packed element word)
#include <cstddef>
#include <memory>
#include <vector>

#include "engine/resource/cResource.h"

class rShader2 : public cResource {
    KZ_DTI_DECLARE(rShader2)
public:
    static constexpr u32 OBJECT_MAX = 4096;
    static constexpr u32 HEADER_SIZE = 20;
    static constexpr u32 PARAM_SIZE = 28;
    static constexpr u32 PASS_SIZE = 40;
    static constexpr u32 PASS_OFFSET = 56;
    static constexpr u32 TREE_DEPTH_MAX = 64;
    // Nesting of parameter children and of structure members inside values.
    static constexpr u32 NESTING_MAX = 16;
    // Records, values and nodes one file may make: shared blocks cannot
    // multiply the work without bound.
    static constexpr u32 WORK_MAX = 1u << 20;

    enum Kind : u32 {
        KIND_CONSTANT_BUFFER = 0,
        KIND_OPTION = 1,
        KIND_FUNCTION = 2,
        KIND_SAMPLER = 3,
        KIND_BLEND = 4,
        KIND_DEPTH_STENCIL = 5,
        KIND_RASTERIZER = 6,
        KIND_TECHNIQUE = 7,
        KIND_STRUCT = 8,
        KIND_INPUT_LAYOUT = 9,
        KIND_SAMPLER2 = 10,
    };

    // A parameter record (28 bytes in the file).
    struct Param {
        const char* name = nullptr;
        const char* name2 = nullptr;
        u32 classWord = 0;  // bits 19-21 value class, 22-31 size in words, 0x8000 packed
        u32 type = 0;       // bits 0-3 base type, 0-11 structure index, 20-31 elements
        u32 location = 0;   // bits 8-17 position in the value block
        const u8* values = nullptr;        // the value block inside the image
        std::vector<const char*> strings;  // every string value, in the order met
        std::vector<Param> children;

        u32 valueClass() const { return (classWord >> 19) & 7; }
        u32 sizeWords() const { return classWord >> 22; }
        bool isPacked() const { return (classWord & 0x8000) != 0; }
        u32 elementCount() const { return type >> 20; }
        u32 position() const { return (location >> 8) & 0x3FF; }
    };

    struct Node {
        u32 kind = 0;
        const u8* data = nullptr;  // the node inside the image
        std::vector<Node> children;
    };

    struct Pass {
        const char* name = nullptr;
        u32 functions[6] = {};  // vertex, pixel, geometry, hull, domain, compute
        // Bits 0-9 blend, 10-19 rasterizer, 20-31 depth-stencil state: object
        // indices of the pass's states, 0 keeping the current one.
        u32 states = 0;
        std::vector<Param> params;
    };

    struct Element {
        const char* name = nullptr;
        u32 packed = 0;
    };

    struct Object {
        u32 index = 0;
        const char* name = nullptr;
        const char* name2 = nullptr;
        u32 kindWord = 0;
        u32 stamp = 0;
        std::vector<Param> params;   // own parameter records
        std::vector<Param> members;  // constant-buffer and structure members, function parameters
        // Constant buffer: the default values; state objects: the description.
        const u8* data = nullptr;
        u32 dataWords = 0;
        const u8* blocks[2] = {};  // function data blocks at 48 and 52
        std::vector<u16> children;  // function children (object indices)
        std::unique_ptr<Node> expression;
        std::unique_ptr<Param> inlineParam;
        std::vector<Pass> passes;
        u8 techniqueFlags = 0;
        std::vector<Element> elements;

        u32 kind() const { return kindWord & 0x3F; }
    };

    rShader2();
    ~rShader2() override;

    const char* getExtension() override { return "mfx"; }
    bool load(KzStream* stream) override;
    void unload() override;

    // Loads from bytes (copied into the image); false for a rejected file.
    bool loadImage(const void* data, u32 size);

    u32 getObjectNum() const { return mObjectNum; }
    // Null for entry 0, an empty entry or an index past the table.
    const Object* getObject(u32 index) const {
        return index < mObjects.size() ? mObjects[index].get() : nullptr;
    }
    // The word at offset 8 (the shader version word), 0 without an image.
    u32 getVersionWord() const { return mVersionWord; }
    const u8* getImage() const { return mpImage; }
    u32 getImageSize() const { return mImageSize; }
    // Why the last load was rejected (empty after a good one).
    const char* getError() const { return mError; }

private:
    bool parse();

    u8* mpImage = nullptr;
    u32 mImageSize = 0;
    u32 mObjectNum = 0;
    u32 mVersionWord = 0;
    std::vector<std::unique_ptr<Object>> mObjects;
    const char* mError = "";
};
