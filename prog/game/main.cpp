#include <cstdio>

#include "engine/core/KzCrc.h"

int main() {
    std::printf("quenvar: core check, crc32Text(\"aTitle\") = 0x%08X\n", crc32Text("aTitle", 0xFFFFFFFFu));
    return 0;
}
