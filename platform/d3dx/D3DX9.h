#pragma once
// The D3DX 9 part the render core uses: the constant table and the output
// semantics of shader byte code (the container of
// platform/d3d9/ShaderCode.h). Values keep the platform's numbering.
#include <cstdint>
#include <vector>

#include "platform/d3d9/Direct3D9.h"
#include "platform/d3d9/ShaderCode.h"

// A constant named by its handle or, where a handle is not one of the
// table's, by its name.
using D3DXHANDLE = const char*;

enum D3DXREGISTER_SET : std::uint32_t {
    D3DXRS_BOOL = 0,
    D3DXRS_INT4 = 1,
    D3DXRS_FLOAT4 = 2,
    D3DXRS_SAMPLER = 3,
};
static_assert(sizeof(D3DXREGISTER_SET) == 4);

enum D3DXPARAMETER_CLASS : std::uint32_t {
    D3DXPC_SCALAR = 0,
    D3DXPC_VECTOR = 1,
    D3DXPC_MATRIX_ROWS = 2,
    D3DXPC_MATRIX_COLUMNS = 3,
    D3DXPC_OBJECT = 4,
    D3DXPC_STRUCT = 5,
};
static_assert(sizeof(D3DXPARAMETER_CLASS) == 4);

enum D3DXPARAMETER_TYPE : std::uint32_t {
    D3DXPT_VOID = 0,
    D3DXPT_BOOL = 1,
    D3DXPT_INT = 2,
    D3DXPT_FLOAT = 3,
    D3DXPT_STRING = 4,
    D3DXPT_TEXTURE = 5,
    D3DXPT_TEXTURE1D = 6,
    D3DXPT_TEXTURE2D = 7,
    D3DXPT_TEXTURE3D = 8,
    D3DXPT_TEXTURECUBE = 9,
    D3DXPT_SAMPLER = 10,
    D3DXPT_SAMPLER1D = 11,
    D3DXPT_SAMPLER2D = 12,
    D3DXPT_SAMPLER3D = 13,
    D3DXPT_SAMPLERCUBE = 14,
    D3DXPT_PIXELSHADER = 15,
    D3DXPT_VERTEXSHADER = 16,
    D3DXPT_PIXELFRAGMENT = 17,
    D3DXPT_VERTEXFRAGMENT = 18,
    D3DXPT_UNSUPPORTED = 19,
};
static_assert(sizeof(D3DXPARAMETER_TYPE) == 4);

struct D3DXCONSTANTTABLE_DESC {
    const char* Creator;
    DWORD Version;
    UINT Constants;
};

struct D3DXCONSTANT_DESC {
    const char* Name;
    D3DXREGISTER_SET RegisterSet;
    UINT RegisterIndex;
    UINT RegisterCount;
    D3DXPARAMETER_CLASS Class;
    D3DXPARAMETER_TYPE Type;
    UINT Rows;
    UINT Columns;
    UINT Elements;
    UINT StructMembers;
    UINT Bytes;
    const void* DefaultValue;
};

struct D3DXSEMANTIC {
    UINT Usage;
    UINT UsageIndex;
};
static_assert(sizeof(D3DXSEMANTIC) == 8);

class ID3DXConstantTable : public com::Object<IUnknown> {
public:
    HRESULT GetDesc(D3DXCONSTANTTABLE_DESC* desc);
    // One description per constant named; `count` gives the room and
    // receives how many were written.
    HRESULT GetConstantDesc(D3DXHANDLE constant, D3DXCONSTANT_DESC* desc, UINT* count);
    // Top-level constants by index (parent null); null past the last one or
    // under a parent (the container has no structures).
    D3DXHANDLE GetConstant(D3DXHANDLE parent, UINT index);
    D3DXHANDLE GetConstantByName(D3DXHANDLE parent, const char* name);
    // The first sampler register of a sampler constant, or -1 as a UINT.
    UINT GetSamplerIndex(D3DXHANDLE constant);

private:
    friend HRESULT D3DXGetShaderConstantTable(const DWORD* function, ID3DXConstantTable** table);
    explicit ID3DXConstantTable(d3d9::ShaderCode code);
    ~ID3DXConstantTable() override = default;
    const d3d9::ShaderConstant* find(D3DXHANDLE constant) const;

    d3d9::ShaderCode mCode;
};

using LPD3DXCONSTANTTABLE = ID3DXConstantTable*;

// D3D_OK with a new table; D3DERR_INVALIDCALL for a null argument or
// malformed byte code.
HRESULT D3DXGetShaderConstantTable(const DWORD* function, ID3DXConstantTable** table);
// The semantics the shader writes. With null semantics only the count;
// otherwise the caller's array must have room for every output (the
// platform's callers pass MAXD3DDECLLENGTH entries).
HRESULT D3DXGetShaderOutputSemantics(const DWORD* function, D3DXSEMANTIC* semantics, UINT* count);
