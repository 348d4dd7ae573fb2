// fiftool: the command-line companion of the codec (encode, decode, info, compare).
#include <cstdio>
#include <new>

#include "apps/fiftool/fiftool.h"

int main(int argc, char** argv) {
  try {
    return fif::fiftool::RunFiftool(argc, argv);
  } catch (const std::bad_alloc&) {
    std::fputs("fiftool: out of memory\n", stderr);
    return 2;
  }
}
