#pragma once
// The capture's way to ffmpeg: a program started from PATH without a shell
// (file names are arguments, never a command), fed raw frames through a pipe
// to its standard input, and a program run to its end. The one place that
// starts processes, so each platform has its own file behind this header:
// video_pipe.cpp for POSIX (pipe, posix_spawnp, waitpid), video_pipe_windows.cpp
// for Windows (none: --mp4 is refused there). What to run is
// the caller's; only how is here.
#include <cstdint>
#include <cstdio>

struct VideoPipe {
  std::FILE* in = nullptr;  // the program's standard input; null when it is not running
  intptr_t child = -1;      // the platform's name for the process
};

// Whether `program` can be started from PATH at all.
bool video_program_found(const char* program);

// Starts argv[0] (argv ends with a null pointer) with its standard input
// at pipe.in. A program that stops early shows as a failed write on pipe.in,
// never as a signal to the caller.
bool video_pipe_start(VideoPipe& pipe, const char* const* argv);

// Closes the input and waits: whether the program exited with status 0.
bool video_pipe_finish(VideoPipe& pipe);

// Runs argv[0] to its end: whether it exited with status 0.
bool video_run(const char* const* argv);
