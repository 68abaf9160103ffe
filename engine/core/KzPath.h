#pragma once
#include <string>

#include "engine/core/KzTypes.h"

// Path names in the system's own form: backslash separators, text in the
// double-byte code page (Shift-JIS). A Shift-JIS lead byte (0x81-0x9F,
// 0xE0-0xFC) is always taken together with the byte after it, so a second
// byte that equals '\' or '.' is never a separator.
//
// These routines only rewrite text; they never ask the operating system.
//
// Conversion to and from the operating system's paths is in KzSystemPath.cpp.

// A path split into its parts. Every text is NUL-terminated; longer texts are
// cut (never inside a double-byte character).
struct KzPathParts {
    char fullPath[260];   // the normalised absolute path
    char folder[256];     // up to the last '\' (not included)
    char drive[3];        // the characters in front of the first ':', "\\" for a network path, or empty
    char fileName[256];   // after the last '\'
    char baseName[256];   // the file name up to its first '.'
    char extension[256];  // after the file name's first '.'; empty without one
};

// The remembered current folder; kept by the file helpers.
const char* getCurrentFolder();

// Makes `path` absolute against `currentFolder`, normalises it and splits it
// into `parts`. A path that starts with a separator (a network path or the
// root) or holds a drive ':' is taken as absolute. A null path leaves the
// record untouched.
KzPathParts* fullPath(KzPathParts* parts, const char* path, const char* currentFolder);

// The same against the remembered current folder.
inline KzPathParts* fullPath(KzPathParts* parts, const char* path) {
    return fullPath(parts, path, getCurrentFolder());
}

// Rewrites a path in place: '/' becomes '\', doubled separators become one,
// "..\" removes the folder written before it. Leading backslashes are kept.
// "../" and "." are left as written.
void normalizePath(char* text);

// Fills the folder, drive, file name, base name and extension from the
// record's full path.
void splitPath(KzPathParts* parts);

// The two sides of a path. Inside the engine a path is code page 932 text
// with backslash separators; the operating system's paths are bytes (UTF-8
// in practice). A path the system gave (the environment, the current folder,
// the data folder, a listing) enters the engine only through fromSystemPath
// and every path reaches the system only through toSystemPath, so the
// system's bytes come back unchanged, whatever characters they hold.

// The path in the operating system's form: '\' becomes '/', the engine's
// characters their UTF-8 form and the escapes of fromSystemPath the bytes
// they stand for; a path that does not exist with its exact case is looked up
// without regard to the case of ASCII letters, folder by folder. Parts that
// exist in no case (a file about to be created) keep the case they were
// written in.
std::string toSystemPath(const char* path);

// The engine's form of a path the operating system gave: '/' (or a run of
// them) becomes '\', a character code page 932 has becomes that character,
// and every other byte (a character code page 932 lacks, a byte that is not
// UTF-8, a '\' or ':' inside a name) becomes an escape that toSystemPath
// turns back into that byte. Escapes are double-byte codes of the user-
// defined area, so the engine's path routines step over them whole.
std::string fromSystemPath(const char* path);
