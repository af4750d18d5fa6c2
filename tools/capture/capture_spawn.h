#pragma once
// Other programs (ffmpeg) started by the capture tool, without a shell: the
// arguments are arguments, never a command. One file per platform.
#include <cstdio>

struct Spawned {
  std::FILE* input = nullptr;  // the program's standard input, written in binary
  long id = -1;                // the platform's process number
};

// Why no program can be started on this platform, or null where they can.
const char* spawn_unavailable();
// Whether program can be started from PATH at all.
bool spawn_on_path(const char* program);
// Starts argv (null-terminated) with a pipe to its standard input.
bool spawn_with_input(const char* const* argv, Spawned& p);
// Closes the pipe and waits: true when the program exited with status 0.
bool spawn_finish(Spawned& p);
// Starts argv and waits: true when it exited with status 0.
bool spawn_run(const char* const* argv);
