#pragma once
// cPlatformPath: the platform rewrite of archive file paths, so that archives
// are read from one platform layout whoever builds the path: native archives
// lie without a platform folder, archives under the resource folder in "pc\".
// The game's resource manager applies it to every path it builds, and the
// archive tool to the paths it resolves the way the game does.
//
//   char path[KzFile::PATH_SIZE] = "\\nativePC\\archive\\ps3\\s100.arc";
//   cPlatformPath::rewrite(path);   // "\nativePC\archive\s100.arc"

struct cPlatformPath {
    // Platform folders, in the order the rewrite tests them, and the current one.
    static constexpr const char* FOLDERS[4] = {"pc\\", "ps3\\", "xbox\\", "cafe\\"};
    static constexpr const char* CURRENT = "pc\\";

    // In place (the buffer holds KzFile::PATH_SIZE characters): a platform
    // folder right after "\archive\" or "dlc\archive\" goes; "resource\archive\"
    // and "resource\dlc\archive\" get "pc\" after them. A path that would no
    // longer fit becomes empty.
    static void rewrite(char* path);
};
