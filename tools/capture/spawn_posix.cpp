/*
 * Finds and starts programs directly through PATH and reports success only for a normal exit with
 * status 0. spawn_with_input leaves the pipe's stream and the process number in Spawned; the
 * caller writes to the stream, then calls spawn_finish, which closes it and collects the process.
 * spawn_run does start and wait in one call, with no pipe.
 */
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <string>

#include "capture_spawn.h"

extern char** environ;

const char* spawn_unavailable() { return nullptr; }

bool spawn_on_path(const char* program) {
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "/usr/bin:/bin";
  size_t start = 0;
  while (start <= dirs.size()) {
    const size_t colon = std::min(dirs.find(':', start), dirs.size());
    // An empty entry in PATH means the current folder: "/bin:" tries "/bin/" and then "./".
    const std::string file = (colon > start ? dirs.substr(start, colon - start) : ".") + "/" + program;
    if (access(file.c_str(), X_OK) == 0) return true;
    start = colon + 1;
  }
  return false;
}

bool spawn_with_input(const char* const* argv, Spawned& p) {
  int fds[2];
  if (pipe(fds) != 0) return false;
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_adddup2(&fa, fds[0], 0);
  posix_spawn_file_actions_addclose(&fa, fds[1]);
  pid_t pid = -1;
  const int rc = posix_spawnp(&pid, argv[0], &fa, nullptr, const_cast<char**>(argv), environ);
  posix_spawn_file_actions_destroy(&fa);
  close(fds[0]);
  if (rc != 0) {
    close(fds[1]);
    return false;
  }
  p.id = pid;
  p.input = fdopen(fds[1], "wb");
  // A program that stops early shows as a failed write, not a killed capture.
  std::signal(SIGPIPE, SIG_IGN);
  return p.input != nullptr;
}

namespace {
bool exited_ok(pid_t pid) {
  int st = 0;
  waitpid(pid, &st, 0);
  return WIFEXITED(st) && WEXITSTATUS(st) == 0;
}
}  // namespace

bool spawn_finish(Spawned& p) {
  // Closed before the wait: a program that reads to the end of its input would otherwise never
  // exit, and waitpid would never return.
  if (p.input) std::fclose(p.input);
  p.input = nullptr;
  const bool ok = p.id > 0 && exited_ok(static_cast<pid_t>(p.id));
  p.id = -1;
  return ok;
}

bool spawn_run(const char* const* argv) {
  pid_t pid;
  if (posix_spawnp(&pid, argv[0], nullptr, nullptr, const_cast<char**>(argv), environ) != 0)
    return false;
  return exited_ok(pid);
}
