// Entry point of syksy (full screen) and syksyw (window): the name chooses.
#include <cstdlib>

#include "startup.h"

int main(int argc, char** argv) { std::exit(demo_run(argc, argv)); }
