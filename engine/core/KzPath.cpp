#include "engine/core/KzPath.h"

#include <cstddef>
#include <cstdint>

namespace {

// Only 0x81-0x9F and 0xE0-0xFC start a double-byte character; 0x80, 0xA0 and
// the half-width katakana 0xA1-0xDF stand alone, so a '\' after them is a
// separator.
bool pathIsLeadByte(char c) {
    u8 b = u8(c);
    return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
}

// Bytes of the character at p (which is not the terminator): 2 for a lead
// byte with a second byte, else 1. A lead byte right before the terminator
// stands alone, so no scan steps over the end.
size_t pathCharLength(const char* p) { return pathIsLeadByte(p[0]) && p[1] != 0 ? 2 : 1; }

// Appends at most `count` bytes of `src` (fewer at its terminator) to the text
// of `length` bytes in `dest`, keeping within `capacity` bytes with the
// terminator and never cutting a double-byte character.
void appendText(char* dest, size_t capacity, size_t& length, const char* src, size_t count = SIZE_MAX) {
    size_t i = 0;
    while (i < count && src[i] != 0) {
        size_t n = pathCharLength(src + i);
        if (length + n > capacity - 1)
            break;
        for (size_t k = 0; k < n; ++k)
            dest[length++] = src[i++];
    }
    dest[length] = 0;
}

void copyText(char* dest, size_t capacity, const char* src, size_t count = SIZE_MAX) {
    size_t length = 0;
    appendText(dest, capacity, length, src, count);
}

// Position of the first `c` in the text, stepping over double-byte characters;
// SIZE_MAX when there is none.
size_t findFirst(const char* text, size_t from, char c) {
    for (size_t i = from; text[i] != 0; i += pathCharLength(text + i))
        if (text[i] == c)
            return i;
    return SIZE_MAX;
}

size_t findLast(const char* text, size_t from, size_t end, char c) {
    size_t found = SIZE_MAX;
    for (size_t i = from; i < end && text[i] != 0; i += pathCharLength(text + i))
        if (text[i] == c)
            found = i;
    return found;
}

}  // namespace

KzPathParts* fullPath(KzPathParts* parts, const char* path, const char* currentFolder) {
    if (!path)
        return parts;
    char* full = parts->fullPath;
    // A network path, a drive path and (on this system) a path from the root
    // are absolute; everything else hangs off the current folder.
    bool absolute = path[0] == '\\' || path[0] == '/' || findFirst(path, 0, ':') != SIZE_MAX;
    if (absolute) {
        copyText(full, sizeof parts->fullPath, path);
    } else {
        size_t length = 0;
        full[0] = 0;
        appendText(full, sizeof parts->fullPath, length, currentFolder ? currentFolder : "");
        appendText(full, sizeof parts->fullPath, length, "\\");
        appendText(full, sizeof parts->fullPath, length, path);
    }
    normalizePath(full);
    splitPath(parts);
    return parts;
}

void normalizePath(char* text) {
    size_t r = 0;
    while (text[r] == '\\')
        ++r;
    // The leading backslashes stay, and "..\" never climbs above them.
    const size_t floor = r;
    size_t w = r;
    bool afterSeparator = w > 0;  // the last byte written is a real separator
    while (text[r] != 0) {
        char c = text[r];
        if (pathIsLeadByte(c) && text[r + 1] != 0) {
            text[w++] = text[r++];
            text[w++] = text[r++];
            afterSeparator = false;
        } else if (c == '.' && text[r + 1] == '.' && text[r + 2] == '\\' && (afterSeparator || w == 0)) {
            // Drop the folder written last: back over the separator just
            // written to the real one before it, which stays.
            if (w > floor) {
                size_t previous = findLast(text, floor, w - 1, '\\');
                w = previous == SIZE_MAX ? floor : previous + 1;
            }
            afterSeparator = w > 0;
            r += 3;
        } else if (c == '\\' || c == '/') {
            if (!afterSeparator)
                text[w++] = '\\';
            afterSeparator = true;
            ++r;
        } else {
            text[w++] = c;
            afterSeparator = false;
            ++r;
        }
    }
    text[w] = 0;
}

void splitPath(KzPathParts* parts) {
    const char* full = parts->fullPath;
    size_t start = 0;
    if (full[0] == '\\' && full[1] == '\\') {
        copyText(parts->drive, sizeof parts->drive, "\\\\");
        start = 2;
    } else if (size_t colon = findFirst(full, 0, ':'); colon != SIZE_MAX) {
        copyText(parts->drive, sizeof parts->drive, full, colon < 2 ? colon : 2);
        start = colon + 1;
    } else {
        parts->drive[0] = 0;
    }

    size_t separator = findLast(full, start, SIZE_MAX, '\\');
    size_t nameStart = start;
    size_t folderEnd = start;
    if (separator != SIZE_MAX) {
        folderEnd = separator;
        nameStart = separator + 1;
    }
    copyText(parts->folder, sizeof parts->folder, full, folderEnd);
    copyText(parts->fileName, sizeof parts->fileName, full + nameStart);
    copyText(parts->baseName, sizeof parts->baseName, parts->fileName);

    size_t dot = findFirst(parts->fileName, 0, '.');
    if (dot != SIZE_MAX) {
        parts->baseName[dot] = 0;
        copyText(parts->extension, sizeof parts->extension, parts->fileName + dot + 1);
    } else {
        parts->extension[0] = 0;
    }
}
