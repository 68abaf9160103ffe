#pragma once
// The shader byte code that the Direct3D 9 stand-in and its D3DX part read:
// a container of 32-bit tokens of our own, not the platform's instruction
// stream. Nothing executes it; the device checks it when a shader is made,
// and D3DX reads the constants and output semantics out of it.
//
//   version token     0xFFFE0000 (vertex) or 0xFFFF0000 (pixel) | major << 8 | minor
//   comment token     0x0000FFFE | (n << 16): n tokens of description follow
//     'QSHD'          tag of the description block
//     constant count, output count, string-table bytes
//     constants       8 tokens each: name offset, register set, register
//                     index, register count, class, type, rows | columns << 16,
//                     elements
//     outputs         2 tokens each: usage, usage index
//     string table    NUL-terminated names, padded to whole tokens
//   end token         0x0000FFFF
//
// Comment blocks with other tags are skipped; any other token makes the
// container malformed. Register sets, classes and types keep the numbering of
// D3DX (BOOL 0, INT4 1, FLOAT4 2, SAMPLER 3; ...).
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/d3d9/Types.h"

namespace d3d9 {

constexpr DWORD SHADER_END_TOKEN = 0x0000FFFF;
constexpr DWORD SHADER_COMMENT_TOKEN = 0x0000FFFE;
constexpr DWORD SHADER_DESCRIPTION_TAG = MAKEFOURCC('Q', 'S', 'H', 'D');

struct ShaderConstant {
    std::string name;
    std::uint32_t registerSet = 2;  // FLOAT4
    std::uint32_t registerIndex = 0;
    std::uint32_t registerCount = 1;
    std::uint32_t parameterClass = 1;  // VECTOR
    std::uint32_t parameterType = 3;   // FLOAT
    std::uint32_t rows = 1;
    std::uint32_t columns = 4;
    std::uint32_t elements = 1;
};

struct ShaderSemantic {
    std::uint32_t usage = 0;
    std::uint32_t usageIndex = 0;
};

struct ShaderCode {
    bool pixel = false;
    std::uint32_t major = 3;
    std::uint32_t minor = 0;
    std::vector<ShaderConstant> constants;
    std::vector<ShaderSemantic> outputs;

    DWORD versionToken() const { return pixel ? D3DPS_VERSION(major, minor) : D3DVS_VERSION(major, minor); }
};

// The container of a shader description: tokens from the version token to
// the end token.
std::vector<DWORD> writeShaderCode(const ShaderCode& code);

// Reads a container of at most `maxBytes` bytes (pass SIZE_MAX when the
// caller, like the platform's own calls, only has a pointer). D3D_OK, or
// D3DERR_INVALIDCALL for a malformed container; `bytes` receives its size.
HRESULT readShaderCode(const void* data, std::size_t maxBytes, ShaderCode* code, std::size_t* bytes = nullptr);

}  // namespace d3d9
