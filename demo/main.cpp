// Entry point of syksy (full screen) and syksyw (window): the name chooses.
#include <cstdlib>

#include "startup.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>

#include <cstdio>

// SDL's compile flags rename main to SDL_main, which SDL's own main
// (libSDLmain) calls once SDL is set up; it must have C linkage.
extern "C" int SDL_main(int argc, char** argv);
#endif

int main(int argc, char** argv) {
#ifdef _WIN32
  // The same bytes as elsewhere: no CR before each line feed.
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
#endif
  std::exit(demo_run(argc, argv));
}
