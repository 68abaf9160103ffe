#pragma once
// arctool: builds, lists, checks and unpacks "arc" archives (rArchive).
//
//   arctool list    <archive.arc>
//   arctool verify  <archive.arc>
//   arctool extract <archive.arc> <folder> [--max-bytes <n>]
//   arctool create  <manifest> <archive.arc>
//   arctool create --keys <key list> <archive.arc>
//   arctool create [--keys] <list> --root <game folder> <archive name>
//
// With --root the archive is written where the game reads it: under the
// native folder, as "<game folder>/nativePC/<archive name>.arc", without a
// platform folder after "archive\" ("archive\ps3\stage\s100" is written as
// nativePC/archive/stage/s100.arc).
//
// A manifest names one member a line: "<path> <class> <source file> [q]"
// (q 0-7, 2 when left out; the source relative to the manifest's folder;
// '#' starts a comment). A key list names one resource a line: "<class>
// <path>". Class ids come from the engine's class registry; paths are
// normalised as the resource manager normalises them and refused when the
// manager would refuse them. Equal input gives equal bytes.
#include <cstdio>
#include <string>
#include <vector>

#include "engine/core/KzTypes.h"
#include "engine/resource/rArchive.h"

namespace arctool {

using Bytes = std::vector<u8>;

struct Input {
    std::string path;  // resource path, normalised
    u32 classId = 0;
    Bytes data;        // the member's file bytes
    u32 q = 2;
};

// The manager's form of a resource path: one leading backslash dropped,
// runs of backslashes made one. False (and why) for a path the manager
// refuses: empty, over 63 characters, "..", a drive or a root.
bool normalisePath(const std::string& path, std::string* out, std::string* error);
// The registry's id of a resource class; false when no resource class has
// that name.
bool classIdOf(const std::string& name, u32* id, std::string* error);
// The file extension the manager gives the class (by its id), or empty.
std::string extensionOf(u32 classId);

// A packed archive of the members in the given order: header, table, then
// each member's zlib stream (level 6), offsets ascending from 8 + 80n.
bool buildArchive(const std::vector<Input>& members, Bytes* out, std::string* error);
// A key list ("ARCS") of the given keys.
bool buildKeyList(const std::vector<u64>& keys, Bytes* out, std::string* error);

// Reads a manifest's text; `folder` is where its source files are.
bool readManifest(const std::string& text, const std::string& folder, std::vector<Input>* out, std::string* error);
bool readKeyList(const std::string& text, std::vector<u64>* out, std::string* error);

struct Listing {
    u32 tag = 0;
    std::vector<rArchive::Entry> entries;
    std::vector<u64> keys;
};
// Reads the header and the table with every check the loader makes.
bool readListing(const Bytes& file, Listing* out, std::string* error);
// readListing plus a full inflate of every member: each zlib stream must end,
// check value included, exactly at its entry's unpacked size and packed size;
// every class id names a resource class and no (class, path) comes twice.
bool verify(const Bytes& file, std::string* error);
// Writes every member under `folder` as the manager names its file:
// <path>.<extension of its class>. The archive must pass `verify`, every
// member's file must lie under `folder`, and the members together may
// unpack to at most `limit` bytes (EXTRACT_LIMIT_FACTOR times the archive's
// size without one); otherwise nothing is written.
constexpr u64 EXTRACT_LIMIT_FACTOR = 64;
bool extract(const Bytes& file, const std::string& folder, std::string* error);
bool extract(const Bytes& file, const std::string& folder, u64 limit, std::string* error);
// Text with its control characters written as \xNN, for printing names.
std::string escapeText(const std::string& text);

// The file the game reads the archive of that name from, under `root`;
// false for a name the manager refuses.
bool nativeArchiveFile(const std::string& root, const std::string& name, std::string* out, std::string* error);

// Reads a regular file whole; anything else (a folder, a FIFO, a device)
// is refused with the reason in `why`.
bool readFile(const std::string& path, Bytes* out);
bool readFile(const std::string& path, Bytes* out, std::string* why);
// Replaces the file whole or not at all: the bytes go to a new file beside
// it, are synced and renamed over it; on failure the old file is untouched
// and the new one removed.
bool writeFile(const std::string& path, const Bytes& data);
bool writeFile(const std::string& path, const Bytes& data, std::string* why);

// The command line; 0 on success.
int run(int argc, const char* const* argv, FILE* out, FILE* err);

}  // namespace arctool
