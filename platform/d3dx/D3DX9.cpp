#include "platform/d3dx/D3DX9.h"

#include <cstdint>
#include <cstring>

ID3DXConstantTable::ID3DXConstantTable(d3d9::ShaderCode code) : mCode(std::move(code)) {}

const d3d9::ShaderConstant* ID3DXConstantTable::find(D3DXHANDLE constant) const {
    if (!constant) return nullptr;
    // A handle is the stored name itself; anything else is looked up as a name.
    for (const d3d9::ShaderConstant& c : mCode.constants) {
        if (c.name.c_str() == constant) return &c;
    }
    for (const d3d9::ShaderConstant& c : mCode.constants) {
        if (c.name == constant) return &c;
    }
    return nullptr;
}

HRESULT ID3DXConstantTable::GetDesc(D3DXCONSTANTTABLE_DESC* desc) {
    if (!desc) return D3DERR_INVALIDCALL;
    desc->Creator = "";
    desc->Version = mCode.versionToken();
    desc->Constants = static_cast<UINT>(mCode.constants.size());
    return D3D_OK;
}

HRESULT ID3DXConstantTable::GetConstantDesc(D3DXHANDLE constant, D3DXCONSTANT_DESC* desc, UINT* count) {
    const d3d9::ShaderConstant* c = find(constant);
    if (!c || !count || (desc && *count == 0)) return D3DERR_INVALIDCALL;
    if (desc) {
        D3DXCONSTANT_DESC d{};
        d.Name = c->name.c_str();
        d.RegisterSet = static_cast<D3DXREGISTER_SET>(c->registerSet);
        d.RegisterIndex = c->registerIndex;
        d.RegisterCount = c->registerCount;
        d.Class = static_cast<D3DXPARAMETER_CLASS>(c->parameterClass);
        d.Type = static_cast<D3DXPARAMETER_TYPE>(c->parameterType);
        d.Rows = c->rows;
        d.Columns = c->columns;
        d.Elements = c->elements;
        d.Bytes = d.RegisterSet == D3DXRS_SAMPLER ? 4 : 4 * c->rows * c->columns * (c->elements ? c->elements : 1);
        *desc = d;
    }
    *count = 1;
    return D3D_OK;
}

D3DXHANDLE ID3DXConstantTable::GetConstant(D3DXHANDLE parent, UINT index) {
    if (parent || index >= mCode.constants.size()) return nullptr;
    return mCode.constants[index].name.c_str();
}

D3DXHANDLE ID3DXConstantTable::GetConstantByName(D3DXHANDLE parent, const char* name) {
    if (parent || !name) return nullptr;
    const d3d9::ShaderConstant* c = find(name);
    return c ? c->name.c_str() : nullptr;
}

UINT ID3DXConstantTable::GetSamplerIndex(D3DXHANDLE constant) {
    const d3d9::ShaderConstant* c = find(constant);
    return c && c->registerSet == D3DXRS_SAMPLER ? c->registerIndex : static_cast<UINT>(-1);
}

HRESULT D3DXGetShaderConstantTable(const DWORD* function, ID3DXConstantTable** table) {
    if (!table) return D3DERR_INVALIDCALL;
    *table = nullptr;
    d3d9::ShaderCode code;
    if (!function || d3d9::readShaderCode(function, SIZE_MAX, &code) != D3D_OK) return D3DERR_INVALIDCALL;
    *table = new ID3DXConstantTable(std::move(code));
    return D3D_OK;
}

HRESULT D3DXGetShaderOutputSemantics(const DWORD* function, D3DXSEMANTIC* semantics, UINT* count) {
    if (!count) return D3DERR_INVALIDCALL;
    d3d9::ShaderCode code;
    if (!function || d3d9::readShaderCode(function, SIZE_MAX, &code) != D3D_OK) return D3DERR_INVALIDCALL;
    if (semantics) {
        for (std::size_t i = 0; i < code.outputs.size(); ++i) {
            semantics[i] = {code.outputs[i].usage, code.outputs[i].usageIndex};
        }
    }
    *count = static_cast<UINT>(code.outputs.size());
    return D3D_OK;
}
