#pragma once
// The root shader package: the shaders the frame's draws find in
// "sc\<platform>\root", carried by the archive "sa\<platform>\root".
//
// What it answers is derived from the loaded shader description, so that a
// changed description gives a matching package at the next build: every
// pass of every technique, once with no vertex stream and once with each
// input layout of the description on stream 0, for each output-encoding word
// the draw context makes for the targets the engine draws into (FRAME_
// ENCODINGS). The keys are the shader system's own (`sShader2::
// makeShaderKey`) over its runtime object table, i.e. the description's
// defaults: a draw whose choices change a key word (a function slot bound to
// another function, an option or constant buffer a function names as a
// child) needs a record of its own. To find such requests, run the program
// with the shader system's miss report on (QUENVAR_SHADER_MISSES=1): every
// request no package answers is printed once with its technique, pass,
// layouts, encoding and key words; add what it names here and rebuild.
//
// Each record carries byte code in the container the Direct3D 9 stand-in
// and D3DX read: the vertex stage writes a position, the pixel stage reads
// the pass's texture inputs from samplers 0.. and writes one colour per
// target of the encoding word. Its bindings are the shader system's own
// reading of that code against the description (`sShader2::reflectStage`).
#include <string>
#include <vector>

#include "engine/core/KzTypes.h"

class sShader2;

namespace rootpackage {

// The output-encoding words of the frame's targets: 13 with no colour target
// bound, 0 for a target whose texture asks for no encoding (the back buffer
// and the plain render targets), and 1, 2 and 10 for the scene targets the
// camera system's viewports draw into.
inline constexpr u32 FRAME_ENCODINGS[] = {13, 0, 1, 2, 10};

struct Request {
    u32 technique = 0;  // full id
    u32 pass = 0;
    u32 layouts[4] = {};
    u32 outputEncoding = 0;
};

// The requests of the package, in description order (techniques by index,
// then passes, layouts, encodings).
std::vector<Request> frameRequests(const sShader2& shaders);

// The package image ("spkg", the description's version word) answering every
// request; requests with equal keys share one record. False (and why) when a
// request names no technique pass, a key cannot be made or the bindings of
// its code overflow.
bool buildPackage(sShader2& shaders, const std::vector<Request>& requests, std::vector<u8>* out, std::string* error);

// The archive image holding the package as "sc\<platform>\root".
bool buildArchive(sShader2& shaders, const std::vector<Request>& requests, std::vector<u8>* out, std::string* error);

}  // namespace rootpackage
