#include "engine/render/rShader2.h"

#include <cstring>

#include "engine/core/KzAllocator.h"
#include "engine/core/KzStream.h"

KZ_DTI_DEFINE(rShader2, cResource, 0, 0);

namespace {

constexpr u8 kShader2Tag[4] = {'M', 'F', 'X', 0};
constexpr u16 kMagic = 0x4035;
constexpr u16 kVersion = 0x21;

// Reads the image and builds the records beside it; every read is checked
// against the image first. The first failure names itself and stops.
class Parser {
public:
    Parser(const u8* image, u32 size) : mImage(image), mSize(size) {}

    const char* error = nullptr;

    bool fail(const char* what) {
        if (!error) error = what;
        return false;
    }
    bool has(u64 offset, u64 bytes) const { return offset <= mSize && bytes <= mSize - offset; }
    bool word(u64 offset, u32* out) {
        if (!has(offset, 4)) return fail("field outside the image");
        std::memcpy(out, mImage + offset, 4);
        return true;
    }
    bool half(u64 offset, u16* out) {
        if (!has(offset, 2)) return fail("field outside the image");
        std::memcpy(out, mImage + offset, 2);
        return true;
    }
    bool byte(u64 offset, u8* out) {
        if (!has(offset, 1)) return fail("field outside the image");
        *out = mImage[offset];
        return true;
    }
    bool spend(u64 amount) {
        mWork += amount;
        return mWork <= rShader2::WORK_MAX || fail("too many records");
    }

    // A string offset: null for 0; the text must end inside the image.
    bool string(u32 offset, const char** out) {
        *out = nullptr;
        if (offset == 0) return true;
        const u64 at = static_cast<u64>(mPool) + offset;
        if (mPool == 0 || at >= mSize) return fail("string outside the image");
        if (!std::memchr(mImage + at, 0, mSize - at)) return fail("string not terminated");
        *out = reinterpret_cast<const char*>(mImage + at);
        return true;
    }
    // A block offset of `bytes` bytes; 0 gives null (with any size).
    bool block(u32 offset, u64 bytes, const u8** out) {
        *out = nullptr;
        if (offset == 0) return true;
        if (!has(offset, bytes)) return fail("block outside the image");
        *out = mImage + offset;
        return true;
    }
    bool stringField(u64 at, const char** out) {
        u32 offset;
        return word(at, &offset) && string(offset, out);
    }

    bool header(u32* count, u32* versionWord) {
        if (mSize < rShader2::HEADER_SIZE) return fail("shorter than the header");
        if (std::memcmp(mImage, kShader2Tag, 4) != 0) return fail("not an mfx file");
        u16 magic, version;
        half(4, &magic);
        half(6, &version);
        if (magic != kMagic || version != kVersion) return fail("wrong version");
        word(8, versionWord);
        word(12, count);
        word(16, &mPool);
        if (*count > rShader2::OBJECT_MAX) return fail("too many objects");
        if (!has(rShader2::HEADER_SIZE, static_cast<u64>(*count) * 4)) return fail("object table outside the image");
        if (mPool != 0 && mPool >= mSize) return fail("string pool outside the image");
        mCount = *count;
        return true;
    }

    // n parameter records at `offset`.
    bool params(u32 offset, u32 n, std::vector<rShader2::Param>* out, u32 depth) {
        out->clear();
        if (offset == 0 || n == 0) return true;
        if (depth >= rShader2::NESTING_MAX) return fail("parameters nested too deep");
        if (!has(offset, static_cast<u64>(n) * rShader2::PARAM_SIZE)) return fail("parameters outside the image");
        if (!spend(n)) return false;
        out->resize(n);
        for (u32 i = 0; i < n; ++i)
            if (!param(offset + i * rShader2::PARAM_SIZE, &(*out)[i], depth)) return false;
        return true;
    }

    bool param(u64 at, rShader2::Param* p, u32 depth) {
        u32 childOffset, valueOffset;
        u8 childCount;
        if (!stringField(at, &p->name) || !word(at + 4, &p->classWord) || !word(at + 8, &p->type) ||
            !stringField(at + 12, &p->name2) || !word(at + 16, &p->location) || !byte(at + 19, &childCount) ||
            !word(at + 20, &childOffset) || !word(at + 24, &valueOffset))
            return false;
        if (valueOffset != 0) {
            if (!has(valueOffset, 0) || valueOffset == mSize) return fail("value block outside the image");
            p->values = mImage + valueOffset;
            if (!values(valueOffset, p->classWord, p->type, p->location, &p->strings, 0)) return false;
        }
        return params(childOffset, childCount, &p->children, depth + 1);
    }

    // The string values of a record whose values lie at block `base`.
    bool values(u64 base, u32 classWord, u32 type, u32 location, std::vector<const char*>* strings, u32 depth) {
        const u32 elements = type >> 20;
        if (elements == 0) return true;
        const u32 valueClass = (classWord >> 19) & 7;
        const u32 width = (classWord >> 22) / elements;
        const u32 position = (location >> 8) & 0x3FF;
        if (valueClass >= 2 && valueClass <= 4 && (type & 0xF) == 7) {
            if (!spend(static_cast<u64>(elements) * width)) return false;
            for (u32 j = 0; j < elements; ++j) {
                for (u32 k = 0; k < width; ++k) {
                    u32 offset;
                    const char* text;
                    if (!word(base + 4ull * (position + static_cast<u64>(j) * width + k), &offset) ||
                        !string(offset, &text))
                        return false;
                    strings->push_back(text);
                }
            }
        } else if (valueClass == 5) {
            if (depth >= rShader2::NESTING_MAX) return fail("structures nested too deep");
            const u32 structIndex = type & 0xFFF;
            if (structIndex == 0 || structIndex >= mCount) return fail("structure index past the object table");
            u32 object, kindWord, memberWord, memberOffset;
            if (!word(rShader2::HEADER_SIZE + 4ull * structIndex, &object)) return false;
            if (object == 0) return fail("structure type missing");
            if (!word(object + 8ull, &kindWord) || !word(object + 24ull, &memberWord) ||
                !word(object + 28ull, &memberOffset))
                return false;
            if ((kindWord & 0x3F) != rShader2::KIND_STRUCT) return fail("structure index names no structure");
            const u32 members = (memberWord >> 10) & 0xFFF;
            if (members && !has(memberOffset, static_cast<u64>(members) * rShader2::PARAM_SIZE))
                return fail("structure members outside the image");
            if (!spend(static_cast<u64>(elements) * members)) return false;
            for (u32 j = 0; j < elements; ++j) {
                const u64 elementBase = base + 4ull * (position + static_cast<u64>(j) * width);
                for (u32 m = 0; m < members; ++m) {
                    const u64 at = memberOffset + static_cast<u64>(m) * rShader2::PARAM_SIZE;
                    u32 mClass, mType, mLocation;
                    if (!word(at + 4, &mClass) || !word(at + 8, &mType) || !word(at + 16, &mLocation) ||
                        !values(elementBase, mClass, mType, mLocation, strings, depth + 1))
                        return false;
                }
            }
        }
        return true;
    }

    bool tree(u32 offset, rShader2::Node* node, u32 depth) {
        if (depth >= rShader2::TREE_DEPTH_MAX) return fail("expression tree too deep");
        if (!spend(1)) return false;
        u32 head;
        if (!word(offset, &head)) return false;
        node->kind = head & 0xF;
        node->data = mImage + offset;
        std::vector<u64> links;
        switch (node->kind) {
            case 1: {
                const u32 c = (head >> 16) & 0xFFFF;
                for (u32 i = 0; i < c; ++i) links.push_back(offset + 4ull + 4ull * i);
                break;
            }
            case 2:
            case 11: links.push_back(offset + 4ull); break;
            case 4: links = {offset + 4ull, offset + 8ull, offset + 12ull}; break;
            case 5:
            case 7:
            case 8: links = {offset + 4ull, offset + 8ull}; break;
            case 6: {
                const u32 more = ((head >> 16) & 0xFF) + ((head >> 24) & 0xFF);
                links = {offset + 4ull, offset + 8ull};
                for (u32 i = 0; i < more; ++i) links.push_back(offset + 12ull + 4ull * i);
                break;
            }
            default: break;
        }
        for (u64 at : links) {
            u32 child;
            if (!word(at, &child)) return false;
            if (child == 0) continue;
            node->children.emplace_back();
            if (!tree(child, &node->children.back(), depth + 1)) return false;
        }
        return true;
    }

    bool object(u32 offset, rShader2::Object* o) {
        u32 ownOffset;
        if (!stringField(offset, &o->name) || !stringField(offset + 4ull, &o->name2) || !word(offset + 8ull, &o->kindWord) ||
            !word(offset + 12ull, &o->stamp) || !word(offset + 20ull, &ownOffset))
            return false;
        if (!params(ownOffset, o->kindWord >> 22, &o->params, 0)) return false;
        switch (o->kind()) {
            case rShader2::KIND_CONSTANT_BUFFER: {
                u16 size, members;
                u32 memberOffset, dataOffset;
                if (!half(offset + 24ull, &size) || !half(offset + 26ull, &members) || !word(offset + 32ull, &memberOffset) ||
                    !word(offset + 36ull, &dataOffset) || !params(memberOffset, members, &o->members, 0) ||
                    !block(dataOffset, 4ull * size, &o->data))
                    return false;
                o->dataWords = o->data ? size : 0;
                return true;
            }
            case rShader2::KIND_FUNCTION: {
                u32 counts, paramOffset, childOffset, treeOffset, b0, b1;
                if (!word(offset + 24ull, &counts) || !word(offset + 36ull, &paramOffset) ||
                    !word(offset + 40ull, &childOffset) || !word(offset + 44ull, &treeOffset) ||
                    !word(offset + 48ull, &b0) || !word(offset + 52ull, &b1) ||
                    !params(paramOffset, (counts >> 8) & 0xFFF, &o->members, 0) || !block(b0, 1, &o->blocks[0]) ||
                    !block(b1, 1, &o->blocks[1]))
                    return false;
                const u32 children = (counts >> 20) & 0x1FF;
                const u8* list;
                if (!block(childOffset, 2ull * children, &list)) return false;
                if (children && !list) return fail("function children missing");
                for (u32 i = 0; i < children; ++i) {
                    u16 index;
                    std::memcpy(&index, list + 2 * i, 2);
                    if (index >= mCount) return fail("function child past the object table");
                    o->children.push_back(index);
                }
                o->inlineParam = std::make_unique<rShader2::Param>();
                if (!param(offset + 56ull, o->inlineParam.get(), 0)) return false;
                if (treeOffset) {
                    o->expression = std::make_unique<rShader2::Node>();
                    if (!tree(treeOffset, o->expression.get(), 0)) return false;
                }
                return true;
            }
            case rShader2::KIND_SAMPLER:
            case rShader2::KIND_SAMPLER2: return state(offset, 32, o);
            case rShader2::KIND_BLEND:
            case rShader2::KIND_RASTERIZER: return state(offset, 16, o);
            case rShader2::KIND_DEPTH_STENCIL: return state(offset, 8, o);
            case rShader2::KIND_TECHNIQUE: {
                u16 passes;
                if (!half(offset + 24ull, &passes) || !byte(offset + 26ull, &o->techniqueFlags)) return false;
                if (!has(offset + static_cast<u64>(rShader2::PASS_OFFSET), static_cast<u64>(passes) * rShader2::PASS_SIZE))
                    return fail("passes outside the image");
                o->passes.resize(passes);
                for (u32 i = 0; i < passes; ++i) {
                    const u64 at = offset + static_cast<u64>(rShader2::PASS_OFFSET) + i * rShader2::PASS_SIZE;
                    rShader2::Pass& pass = o->passes[i];
                    u16 count;
                    u32 paramOffset;
                    if (!half(at + 2, &count) || !stringField(at + 4, &pass.name) || !word(at + 8, &paramOffset) ||
                        !params(paramOffset, count, &pass.params, 0))
                        return false;
                    for (u32 s = 0; s < 6; ++s)
                        if (!word(at + 12 + 4 * s, &pass.functions[s])) return false;
                    if (!word(at + 36, &pass.states)) return false;
                }
                return true;
            }
            case rShader2::KIND_STRUCT: {
                u32 counts, memberOffset;
                return word(offset + 24ull, &counts) && word(offset + 28ull, &memberOffset) &&
                       params(memberOffset, (counts >> 10) & 0xFFF, &o->members, 0);
            }
            case rShader2::KIND_INPUT_LAYOUT: {
                u16 count;
                if (!half(offset + 24ull, &count)) return false;
                if (!has(offset + 32ull, 8ull * count)) return fail("input-layout elements outside the image");
                o->elements.resize(count);
                for (u32 i = 0; i < count; ++i) {
                    if (!stringField(offset + 32ull + 8ull * i, &o->elements[i].name) ||
                        !word(offset + 36ull + 8ull * i, &o->elements[i].packed))
                        return false;
                }
                return true;
            }
            default: return true;
        }
    }

    // A packed state description of `bytes` bytes from offset 24.
    bool state(u32 offset, u32 bytes, rShader2::Object* o) {
        if (!has(offset + 24ull, bytes)) return fail("state description outside the image");
        o->data = mImage + offset + 24;
        o->dataWords = bytes / 4;
        return true;
    }

private:
    const u8* mImage;
    u32 mSize;
    u32 mPool = 0;
    u32 mCount = 0;
    u64 mWork = 0;
};

}  // namespace

rShader2::rShader2() { setAttr(ATTR_NATIVE); }

rShader2::~rShader2() { unload(); }

bool rShader2::load(KzStream* stream) {
    unload();
    if (!stream) return false;
    const u32 size = stream->getSize();
    mpImage = static_cast<u8*>(DTI.getAllocator()->alloc(size ? size : 1, 16));
    if (!mpImage) return false;
    mImageSize = size;
    if (stream->read(mpImage, size) != size) {
        mError = "short read";
        return false;
    }
    return parse();
}

bool rShader2::loadImage(const void* data, u32 size) {
    unload();
    mpImage = static_cast<u8*>(DTI.getAllocator()->alloc(size ? size : 1, 16));
    if (!mpImage) return false;
    mImageSize = size;
    if (size) std::memcpy(mpImage, data, size);
    return parse();
}

bool rShader2::parse() {
    Parser parser(mpImage, mImageSize);
    u32 count = 0, versionWord = 0;
    std::vector<std::unique_ptr<Object>> objects;
    bool ok = parser.header(&count, &versionWord);
    if (ok) objects.resize(count);
    for (u32 i = 1; ok && i < count; ++i) {
        u32 offset = 0;
        if (!parser.word(HEADER_SIZE + 4ull * i, &offset)) {
            ok = false;
            break;
        }
        if (offset == 0) continue;
        if (!parser.has(offset, 24)) {
            ok = parser.fail("object outside the image");
            break;
        }
        auto o = std::make_unique<Object>();
        o->index = i;
        ok = parser.object(offset, o.get());
        objects[i] = std::move(o);
    }
    if (!ok) {
        // The image stays until unload; nothing of it is offered.
        mError = parser.error ? parser.error : "malformed";
        return false;
    }
    mError = "";
    mObjects = std::move(objects);
    mObjectNum = count;
    mVersionWord = versionWord;
    return true;
}

void rShader2::unload() {
    mObjects.clear();
    mObjectNum = 0;
    mVersionWord = 0;
    if (mpImage) DTI.getAllocator()->free(mpImage);
    mpImage = nullptr;
    mImageSize = 0;
}
