// The shader byte-code container, and the shaders and vertex declarations a
// device makes.
#include "platform/d3d9/ShaderCode.h"

#include "tests/platform/d3d9/DeviceFixture.h"

namespace {

d3d9::ShaderCode pixelCode() {
    d3d9::ShaderCode code;
    code.pixel = true;
    code.constants.push_back({"gColour", 2, 4, 2, 1, 3, 1, 4, 1});
    code.constants.push_back({"tex__samp+x", 3, 0, 1, 4, 12, 1, 1, 1});
    code.outputs.push_back({D3DDECLUSAGE_COLOR, 1});
    code.outputs.push_back({D3DDECLUSAGE_DEPTH, 0});
    return code;
}

TEST(ShaderCodeTest, WrittenCodeReadsBack) {
    const std::vector<DWORD> tokens = d3d9::writeShaderCode(pixelCode());
    EXPECT_EQ(tokens.front(), D3DPS_VERSION(3, 0));
    EXPECT_EQ(tokens.back(), d3d9::SHADER_END_TOKEN);
    d3d9::ShaderCode read;
    std::size_t bytes = 0;
    ASSERT_EQ(d3d9::readShaderCode(tokens.data(), tokens.size() * 4, &read, &bytes), D3D_OK);
    EXPECT_EQ(bytes, tokens.size() * 4);
    EXPECT_TRUE(read.pixel);
    ASSERT_EQ(read.constants.size(), 2u);
    EXPECT_EQ(read.constants[0].name, "gColour");
    EXPECT_EQ(read.constants[0].registerIndex, 4u);
    EXPECT_EQ(read.constants[0].registerCount, 2u);
    EXPECT_EQ(read.constants[1].name, "tex__samp+x");
    EXPECT_EQ(read.constants[1].registerSet, 3u);
    EXPECT_EQ(read.constants[1].parameterType, 12u);
    ASSERT_EQ(read.outputs.size(), 2u);
    EXPECT_EQ(read.outputs[1].usage, static_cast<std::uint32_t>(D3DDECLUSAGE_DEPTH));

    // Other comment blocks are skipped.
    std::vector<DWORD> commented = tokens;
    commented.insert(commented.begin() + 1, {d3d9::SHADER_COMMENT_TOKEN | (2u << 16), MAKEFOURCC('N', 'O', 'T', 'E'), 7});
    ASSERT_EQ(d3d9::readShaderCode(commented.data(), commented.size() * 4, &read), D3D_OK);
    EXPECT_EQ(read.constants.size(), 2u);
}

TEST(ShaderCodeTest, MalformedContainersAreRefused) {
    const std::vector<DWORD> good = d3d9::writeShaderCode(pixelCode());
    struct Case {
        const char* label;
        std::vector<DWORD> tokens;
    };
    auto changed = [&good](std::size_t at, DWORD value) {
        std::vector<DWORD> t = good;
        t[at] = value;
        return t;
    };
    const std::size_t commentLength = good[1] >> 16;
    const Case cases[] = {
        {"no version", changed(0, 0x12340300)},
        {"version 4.0", changed(0, D3DPS_VERSION(4, 0))},
        {"no end token", std::vector<DWORD>(good.begin(), good.end() - 1)},
        {"comment longer than the code", changed(1, d3d9::SHADER_COMMENT_TOKEN | (0x7000u << 16))},
        {"stray instruction", changed(good.size() - 1, 0x00000001)},
        {"counts past the block", changed(3, 100)},
        // Tokens: version, comment, tag, 3 counts, then the first constant's
        // name offset and register set; the strings end just before the end token.
        {"register set 4", changed(7, 4)},
        {"name outside the strings", changed(6, 1000)},
        {"name without its end", changed(good.size() - 2, 0x41414141)},
        {"65 outputs",
         [] {
             d3d9::ShaderCode many = pixelCode();
             many.outputs.assign(65, {D3DDECLUSAGE_COLOR, 0});
             return d3d9::writeShaderCode(many);
         }()},
        {"two descriptions",
         [&] {
             std::vector<DWORD> t = good;
             t.insert(t.end() - 1, good.begin() + 1, good.begin() + 2 + static_cast<std::ptrdiff_t>(commentLength));
             return t;
         }()},
    };
    for (const Case& c : cases) {
        d3d9::ShaderCode read;
        EXPECT_EQ(d3d9::readShaderCode(c.tokens.data(), c.tokens.size() * 4, &read), D3DERR_INVALIDCALL) << c.label;
    }
    // A bound that ends inside the code is never read past.
    d3d9::ShaderCode read;
    EXPECT_EQ(d3d9::readShaderCode(good.data(), good.size() * 4 - 4, &read), D3DERR_INVALIDCALL);
    EXPECT_EQ(d3d9::readShaderCode(good.data(), 4, &read), D3DERR_INVALIDCALL);
    EXPECT_EQ(d3d9::readShaderCode(nullptr, 100, &read), D3DERR_INVALIDCALL);
}

class ShaderDeviceTest : public d3d9test::DeviceFixture {};

TEST_F(ShaderDeviceTest, ShadersOfTheirStageAndVersion) {
    d3d9::AdapterProfile profile = d3d9::defaultAdapterProfile();
    profile.vertexShaderVersion = 0x0300;
    profile.pixelShaderVersion = 0x0200;
    d3d9::headless::setAdapterProfile(profile);
    makeDevice();
    d3d9::ShaderCode vertex;
    const std::vector<DWORD> vs = d3d9::writeShaderCode(vertex);
    d3d9::ShaderCode pixel2 = pixelCode();
    pixel2.major = 2;
    const std::vector<DWORD> ps2 = d3d9::writeShaderCode(pixel2);
    const std::vector<DWORD> ps3 = d3d9::writeShaderCode(pixelCode());

    IDirect3DVertexShader9* vertexShader = nullptr;
    IDirect3DPixelShader9* pixelShader = nullptr;
    EXPECT_EQ(device->CreateVertexShader(ps2.data(), &vertexShader), D3DERR_INVALIDCALL);  // a pixel shader
    EXPECT_EQ(device->CreatePixelShader(ps3.data(), &pixelShader), D3DERR_INVALIDCALL);    // above the adapter's
    EXPECT_EQ(device->CreatePixelShader(nullptr, &pixelShader), D3DERR_INVALIDCALL);
    ASSERT_EQ(device->CreatePixelShader(ps2.data(), &pixelShader), D3D_OK);
    ASSERT_EQ(device->CreateVertexShader(vs.data(), &vertexShader), D3D_OK);
    UINT size = 0;
    ASSERT_EQ(pixelShader->GetFunction(nullptr, &size), D3D_OK);
    ASSERT_EQ(size, ps2.size() * 4);
    std::vector<DWORD> copy(ps2.size());
    ASSERT_EQ(pixelShader->GetFunction(copy.data(), &size), D3D_OK);
    EXPECT_EQ(copy, ps2);
    EXPECT_EQ(pixelShader->code().outputs.size(), 2u);

    ASSERT_EQ(device->SetPixelShader(pixelShader), D3D_OK);
    ASSERT_EQ(device->SetVertexShader(vertexShader), D3D_OK);
    IDirect3DPixelShader9* bound = nullptr;
    ASSERT_EQ(device->GetPixelShader(&bound), D3D_OK);
    EXPECT_EQ(bound, pixelShader);
    bound->Release();
    // Shaders survive a reset, which unbinds them.
    D3DPRESENT_PARAMETERS p = windowed();
    ASSERT_EQ(device->Reset(&p), D3D_OK);
    ASSERT_EQ(device->GetPixelShader(&bound), D3D_OK);
    EXPECT_EQ(bound, nullptr);
    pixelShader->Release();
    vertexShader->Release();
}

TEST_F(ShaderDeviceTest, DeclarationsAreCheckedElementByElement) {
    makeDevice();
    using E = D3DVERTEXELEMENT9;
    const E position{0, 0, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0};
    const E normal{0, 12, D3DDECLTYPE_UBYTE4N, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_NORMAL, 0};
    struct Case {
        const char* label;
        std::vector<E> elements;
        HRESULT expected;
    };
    const Case cases[] = {
        {"position and normal", {position, normal, D3DDECL_END()}, D3D_OK},
        {"empty", {D3DDECL_END()}, D3D_OK},
        {"same usage twice", {position, position, D3DDECL_END()}, D3DERR_INVALIDCALL},
        {"stream 16", {E{16, 0, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_POSITION, 0}, D3DDECL_END()}, D3DERR_INVALIDCALL},
        {"unaligned offset", {E{0, 2, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_POSITION, 0}, D3DDECL_END()},
         D3DERR_INVALIDCALL},
        {"type 17 inside", {E{0, 0, D3DDECLTYPE_UNUSED, 0, D3DDECLUSAGE_POSITION, 0}, D3DDECL_END()},
         D3DERR_INVALIDCALL},
        {"usage 14", {E{0, 0, D3DDECLTYPE_FLOAT3, 0, 14, 0}, D3DDECL_END()}, D3DERR_INVALIDCALL},
        {"no end within 64", std::vector<E>(66, normal), D3DERR_INVALIDCALL},
    };
    for (const Case& c : cases) {
        IDirect3DVertexDeclaration9* declaration = nullptr;
        EXPECT_EQ(device->CreateVertexDeclaration(c.elements.data(), &declaration), c.expected) << c.label;
        if (!declaration) continue;
        UINT count = 0;
        ASSERT_EQ(declaration->GetDeclaration(nullptr, &count), D3D_OK);
        EXPECT_EQ(count, c.elements.size()) << c.label;
        std::vector<E> back(count);
        ASSERT_EQ(declaration->GetDeclaration(back.data(), &count), D3D_OK);
        EXPECT_EQ(back.back().Stream, 0xFF);
        EXPECT_EQ(back.back().Type, D3DDECLTYPE_UNUSED);
        declaration->Release();
    }
}

}  // namespace
