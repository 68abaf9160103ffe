#include "platform/d3dx/D3DX9.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<DWORD> pixelShader() {
    d3d9::ShaderCode code;
    code.pixel = true;
    code.constants.push_back({"gFog", D3DXRS_FLOAT4, 4, 2, D3DXPC_VECTOR, D3DXPT_FLOAT, 1, 4, 2});
    code.constants.push_back({"tex__samp+x", D3DXRS_SAMPLER, 3, 1, D3DXPC_OBJECT, D3DXPT_SAMPLER2D, 1, 1, 1});
    code.constants.push_back({"gUseFog", D3DXRS_BOOL, 1, 1, D3DXPC_SCALAR, D3DXPT_BOOL, 1, 1, 1});
    code.outputs.push_back({D3DDECLUSAGE_COLOR, 1});
    code.outputs.push_back({D3DDECLUSAGE_DEPTH, 0});
    return d3d9::writeShaderCode(code);
}

TEST(D3DXTest, ConstantTableReadsBackWhatWasWritten) {
    const std::vector<DWORD> code = pixelShader();
    ID3DXConstantTable* table = nullptr;
    ASSERT_EQ(D3DXGetShaderConstantTable(code.data(), &table), D3D_OK);
    D3DXCONSTANTTABLE_DESC desc{};
    ASSERT_EQ(table->GetDesc(&desc), D3D_OK);
    EXPECT_EQ(desc.Constants, 3u);
    EXPECT_EQ(desc.Version, D3DPS_VERSION(3, 0));

    D3DXHANDLE fog = table->GetConstant(nullptr, 0);
    ASSERT_NE(fog, nullptr);
    D3DXCONSTANT_DESC c{};
    UINT count = 1;
    ASSERT_EQ(table->GetConstantDesc(fog, &c, &count), D3D_OK);
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(std::string(c.Name), "gFog");
    EXPECT_EQ(c.RegisterSet, D3DXRS_FLOAT4);
    EXPECT_EQ(c.RegisterIndex, 4u);
    EXPECT_EQ(c.RegisterCount, 2u);
    EXPECT_EQ(c.Type, D3DXPT_FLOAT);
    EXPECT_EQ(c.Bytes, 32u);

    D3DXHANDLE sampler = table->GetConstant(nullptr, 1);
    ASSERT_EQ(table->GetConstantDesc(sampler, &c, &count), D3D_OK);
    EXPECT_EQ(std::string(c.Name), "tex__samp+x");
    EXPECT_EQ(c.RegisterSet, D3DXRS_SAMPLER);
    EXPECT_EQ(c.RegisterIndex, 3u);
    EXPECT_EQ(c.Type, D3DXPT_SAMPLER2D);
    EXPECT_EQ(table->GetSamplerIndex(sampler), 3u);
    EXPECT_EQ(table->GetSamplerIndex(fog), static_cast<UINT>(-1));

    // Names work where handles do; structures have no members here.
    EXPECT_EQ(table->GetConstantByName(nullptr, "gUseFog"), table->GetConstant(nullptr, 2));
    ASSERT_EQ(table->GetConstantDesc("gUseFog", &c, &count), D3D_OK);
    EXPECT_EQ(c.RegisterSet, D3DXRS_BOOL);
    EXPECT_EQ(table->GetConstant(nullptr, 3), nullptr);
    EXPECT_EQ(table->GetConstant(fog, 0), nullptr);
    EXPECT_EQ(table->GetConstantByName(nullptr, "gMissing"), nullptr);
    EXPECT_EQ(table->GetConstantDesc("gMissing", &c, &count), D3DERR_INVALIDCALL);
    count = 0;
    EXPECT_EQ(table->GetConstantDesc(fog, &c, &count), D3DERR_INVALIDCALL);  // no room
    EXPECT_EQ(table->Release(), 0u);
}

TEST(D3DXTest, OutputSemanticsOfAPixelShader) {
    const std::vector<DWORD> code = pixelShader();
    UINT count = 0;
    ASSERT_EQ(D3DXGetShaderOutputSemantics(code.data(), nullptr, &count), D3D_OK);
    ASSERT_EQ(count, 2u);
    D3DXSEMANTIC semantics[MAXD3DDECLLENGTH] = {};
    ASSERT_EQ(D3DXGetShaderOutputSemantics(code.data(), semantics, &count), D3D_OK);
    EXPECT_EQ(semantics[0].Usage, static_cast<UINT>(D3DDECLUSAGE_COLOR));
    EXPECT_EQ(semantics[0].UsageIndex, 1u);
    EXPECT_EQ(semantics[1].Usage, static_cast<UINT>(D3DDECLUSAGE_DEPTH));
    EXPECT_EQ(D3DXGetShaderOutputSemantics(code.data(), semantics, nullptr), D3DERR_INVALIDCALL);
}

TEST(D3DXTest, MalformedCodeIsRefused) {
    std::vector<DWORD> code = pixelShader();
    code[3] = 1000;  // more constants than the block holds
    ID3DXConstantTable* table = reinterpret_cast<ID3DXConstantTable*>(0x1);
    EXPECT_EQ(D3DXGetShaderConstantTable(code.data(), &table), D3DERR_INVALIDCALL);
    EXPECT_EQ(table, nullptr);
    UINT count = 0;
    EXPECT_EQ(D3DXGetShaderOutputSemantics(code.data(), nullptr, &count), D3DERR_INVALIDCALL);
    EXPECT_EQ(D3DXGetShaderConstantTable(nullptr, &table), D3DERR_INVALIDCALL);
    // Code without a description has an empty table.
    const std::vector<DWORD> bare = {D3DVS_VERSION(3, 0), d3d9::SHADER_END_TOKEN};
    ASSERT_EQ(D3DXGetShaderConstantTable(bare.data(), &table), D3D_OK);
    D3DXCONSTANTTABLE_DESC desc{};
    table->GetDesc(&desc);
    EXPECT_EQ(desc.Constants, 0u);
    table->Release();
}

}  // namespace
