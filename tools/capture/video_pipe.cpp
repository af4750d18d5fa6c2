// The POSIX processes behind video_pipe.h. The web build links it with a
// posix_spawnp that always fails (web/spawn_none.cpp).
#include "video_pipe.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <string>

extern char** environ;

namespace {

// A program ended by a signal counts as failed too, since WIFEXITED is false for it.
bool exited_cleanly(pid_t pid) {
  int st = 0;
  waitpid(pid, &st, 0);
  return WIFEXITED(st) && WEXITSTATUS(st) == 0;
}

}  // namespace

bool video_program_found(const char* program) {
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "/usr/bin:/bin";
  size_t start = 0;
  while (start <= dirs.size()) {
    // With no colon left find gives npos, which min turns into the length; start then passes the
    // end and the loop stops after this last entry.
    const size_t colon = std::min(dirs.find(':', start), dirs.size());
    const std::string file = (colon > start ? dirs.substr(start, colon - start) : ".") + "/" + program;
    if (access(file.c_str(), X_OK) == 0) return true;
    start = colon + 1;
  }
  return false;
}

bool video_pipe_start(VideoPipe& video, const char* const* argv) {
  int fds[2];
  if (pipe(fds) != 0) return false;
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_adddup2(&fa, fds[0], 0);
  // The child must not keep the writing end: its input would never end while it held a copy
  // itself.
  posix_spawn_file_actions_addclose(&fa, fds[1]);
  pid_t pid = -1;
  const int rc = posix_spawnp(&pid, argv[0], &fa, nullptr, const_cast<char**>(argv), environ);
  posix_spawn_file_actions_destroy(&fa);
  close(fds[0]);
  std::FILE* in = rc == 0 ? fdopen(fds[1], "wb") : nullptr;
  if (!in) {
    close(fds[1]);
    if (rc == 0) exited_cleanly(pid);  // it sees the end of its input
    return false;
  }
  video.in = in;
  video.child = pid;
  // Set for the whole process. A write after the program has gone then fails with EPIPE instead of
  // ending the capture.
  std::signal(SIGPIPE, SIG_IGN);
  return true;
}

bool video_pipe_finish(VideoPipe& video) {
  // A second call, or one after a failed start of a fresh VideoPipe, returns here without waiting.
  if (!video.in) return false;
  std::fclose(video.in);
  video.in = nullptr;
  return exited_cleanly(static_cast<pid_t>(video.child));
}

bool video_run(const char* const* argv) {
  pid_t pid;
  if (posix_spawnp(&pid, argv[0], nullptr, nullptr, const_cast<char**>(argv), environ) != 0)
    return false;
  return exited_cleanly(pid);
}
