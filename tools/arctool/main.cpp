// arctool: see ArcTool.h.
#include <cstdio>

#include "tools/arctool/ArcTool.h"

int main(int argc, char** argv) { return arctool::run(argc, argv, stdout, stderr); }
