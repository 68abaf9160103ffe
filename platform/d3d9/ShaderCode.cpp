#include "platform/d3d9/ShaderCode.h"

#include <cstring>

#include "platform/d3d9/States.h"

namespace {

constexpr std::uint32_t kConstantTokens = 8;
constexpr std::uint32_t kOutputTokens = 2;
constexpr std::uint32_t kHeaderTokens = 4;  // tag, constant count, output count, string bytes
// The longest comment the token's 15-bit length can state.
constexpr std::uint32_t kMaxCommentTokens = 0x7FFF;

bool validVersion(DWORD token, bool* pixel, std::uint32_t* major, std::uint32_t* minor) {
    const DWORD kind = token >> 16;
    if (kind != 0xFFFE && kind != 0xFFFF) return false;
    *pixel = kind == 0xFFFF;
    *major = D3DSHADER_VERSION_MAJOR(token);
    *minor = D3DSHADER_VERSION_MINOR(token);
    return *major >= 1 && *major <= 3 && *minor <= 4;
}

// Reads the description block's tokens (tag excluded checked by the caller).
bool readDescription(const DWORD* block, std::uint32_t length, d3d9::ShaderCode* code) {
    if (length < kHeaderTokens) return false;
    const std::uint64_t constants = block[1], outputs = block[2], stringBytes = block[3];
    // A shader writes fewer semantics than a declaration may hold; callers
    // size their arrays by that bound.
    if (outputs > MAXD3DDECLLENGTH) return false;
    const std::uint64_t recordTokens = constants * kConstantTokens + outputs * kOutputTokens;
    const std::uint64_t stringTokens = (stringBytes + 3) / 4;
    if (kHeaderTokens + recordTokens + stringTokens != length) return false;
    const DWORD* record = block + kHeaderTokens;
    const char* strings = reinterpret_cast<const char*>(record + recordTokens);
    std::vector<d3d9::ShaderConstant> readConstants;
    for (std::uint64_t i = 0; i < constants; ++i, record += kConstantTokens) {
        d3d9::ShaderConstant c;
        const std::uint32_t offset = record[0];
        if (offset >= stringBytes) return false;
        const void* end = std::memchr(strings + offset, 0, static_cast<std::size_t>(stringBytes - offset));
        if (!end) return false;
        c.name.assign(strings + offset, static_cast<const char*>(end));
        c.registerSet = record[1];
        c.registerIndex = record[2];
        c.registerCount = record[3];
        c.parameterClass = record[4];
        c.parameterType = record[5];
        c.rows = record[6] & 0xFFFF;
        c.columns = record[6] >> 16;
        c.elements = record[7];
        if (c.registerSet > 3 || c.parameterClass > 5 || c.parameterType > 19) return false;
        if (c.registerCount == 0 || c.registerIndex > 0xFFFF || c.registerCount > 0xFFFF) return false;
        readConstants.push_back(std::move(c));
    }
    std::vector<d3d9::ShaderSemantic> readOutputs;
    for (std::uint64_t i = 0; i < outputs; ++i, record += kOutputTokens) {
        d3d9::ShaderSemantic s{record[0], record[1]};
        if (s.usage > 13 || s.usageIndex > 15) return false;
        readOutputs.push_back(s);
    }
    code->constants = std::move(readConstants);
    code->outputs = std::move(readOutputs);
    return true;
}

}  // namespace

std::vector<DWORD> d3d9::writeShaderCode(const ShaderCode& code) {
    std::vector<char> strings;
    std::vector<DWORD> records;
    for (const ShaderConstant& c : code.constants) {
        records.push_back(static_cast<DWORD>(strings.size()));
        strings.insert(strings.end(), c.name.begin(), c.name.end());
        strings.push_back('\0');
        records.push_back(c.registerSet);
        records.push_back(c.registerIndex);
        records.push_back(c.registerCount);
        records.push_back(c.parameterClass);
        records.push_back(c.parameterType);
        records.push_back((c.rows & 0xFFFF) | (c.columns << 16));
        records.push_back(c.elements);
    }
    for (const ShaderSemantic& s : code.outputs) {
        records.push_back(s.usage);
        records.push_back(s.usageIndex);
    }
    const DWORD stringBytes = static_cast<DWORD>(strings.size());
    strings.resize((strings.size() + 3) & ~std::size_t{3}, '\0');
    const std::size_t length = kHeaderTokens + records.size() + strings.size() / 4;
    std::vector<DWORD> out;
    out.push_back(code.versionToken());
    // A description too long for one comment is not written: the container
    // stays well formed, without constants.
    if (length <= kMaxCommentTokens) {
        out.push_back(SHADER_COMMENT_TOKEN | static_cast<DWORD>(length << 16));
        out.push_back(SHADER_DESCRIPTION_TAG);
        out.push_back(static_cast<DWORD>(code.constants.size()));
        out.push_back(static_cast<DWORD>(code.outputs.size()));
        out.push_back(stringBytes);
        out.insert(out.end(), records.begin(), records.end());
        const std::size_t first = out.size();
        out.resize(first + strings.size() / 4);
        if (!strings.empty()) std::memcpy(out.data() + first, strings.data(), strings.size());
    }
    out.push_back(SHADER_END_TOKEN);
    return out;
}

HRESULT d3d9::readShaderCode(const void* data, std::size_t maxBytes, ShaderCode* code, std::size_t* bytes) {
    if (!data || !code) return D3DERR_INVALIDCALL;
    const std::size_t maxTokens = maxBytes / sizeof(DWORD);
    if (maxTokens < 2) return D3DERR_INVALIDCALL;
    // Tokens are read one at a time and never past the bound: with a bound,
    // outside data cannot make the reader leave it; a pointer-only caller
    // reads as far as the tokens themselves declare.
    auto token = [data](std::size_t i) {
        DWORD t;
        std::memcpy(&t, static_cast<const std::uint8_t*>(data) + i * sizeof(DWORD), sizeof(t));
        return t;
    };
    ShaderCode read;
    if (!validVersion(token(0), &read.pixel, &read.major, &read.minor)) return D3DERR_INVALIDCALL;
    bool described = false;
    std::size_t at = 1;
    while (at < maxTokens) {
        const DWORD t = token(at);
        if (t == SHADER_END_TOKEN) {
            if (bytes) *bytes = (at + 1) * sizeof(DWORD);
            *code = std::move(read);
            return D3D_OK;
        }
        if ((t & 0xFFFF) != SHADER_COMMENT_TOKEN || (t & 0x80000000u)) return D3DERR_INVALIDCALL;
        const std::size_t length = (t >> 16) & kMaxCommentTokens;
        if (length > maxTokens - at - 1) return D3DERR_INVALIDCALL;
        if (length > 0 && token(at + 1) == SHADER_DESCRIPTION_TAG) {
            if (described) return D3DERR_INVALIDCALL;
            std::vector<DWORD> block(length);
            for (std::size_t i = 0; i < length; ++i) block[i] = token(at + 1 + i);
            if (!readDescription(block.data(), static_cast<std::uint32_t>(length), &read)) return D3DERR_INVALIDCALL;
            described = true;
        }
        at += 1 + length;
    }
    return D3DERR_INVALIDCALL;
}
