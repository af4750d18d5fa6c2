// The real programs under SDL's dummy drivers: start-up failures, a run ended
// by SIGTERM, the closing line and the exit status.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

struct Result {
  std::string out;
  int status = -1;  // exit status, or -1 when killed by a signal
};

// True once the process catches SIGTERM: SDL has installed its handler, so
// the signal becomes a quit event rather than killing the program.
bool catches_sigterm(pid_t pid) {
  char path[64];
  std::snprintf(path, sizeof path, "/proc/%d/status", static_cast<int>(pid));
  FILE* f = std::fopen(path, "r");
  if (!f) return false;
  char line[256];
  unsigned long long mask = 0;
  while (std::fgets(line, sizeof line, f))
    if (std::sscanf(line, "SigCgt: %llx", &mask) == 1) break;
  std::fclose(f);
  return (mask >> (SIGTERM - 1)) & 1;
}

// Runs `program` with the given SDL drivers; once it has run `term_after_ms`
// (if >= 0) and catches SIGTERM, sends it. Gives up (SIGKILL) after 20 s.
Result run(const std::string& program, const char* video, const char* audio, int term_after_ms) {
  int fds[2];
  if (pipe(fds) != 0) return {};
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(fds[1], 1);
    close(fds[0]);
    close(fds[1]);
    setenv("SDL_VIDEODRIVER", video, 1);
    setenv("SDL_AUDIODRIVER", audio, 1);
    const std::string path = std::string(SYKSY_PROGRAM_DIR) + "/" + program;
    execl(path.c_str(), program.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  close(fds[1]);
  Result r;
  int waited = 0;
  bool termed = false;
  char buf[256];
  for (;;) {
    pollfd p{fds[0], POLLIN, 0};
    const int ready = poll(&p, 1, 50);
    if (ready > 0) {
      const ssize_t n = read(fds[0], buf, sizeof buf);
      if (n <= 0) break;
      r.out.append(buf, static_cast<size_t>(n));
      continue;
    }
    waited += 50;
    if (!termed && term_after_ms >= 0 && waited >= term_after_ms && catches_sigterm(pid)) {
      kill(pid, SIGTERM);
      termed = true;
    }
    if (waited > 20000) {
      kill(pid, SIGKILL);
      break;
    }
  }
  close(fds[0]);
  int st = 0;
  waitpid(pid, &st, 0);
  r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  return r;
}

TEST(Program, NoSoundDeviceMeansStatusOne) {
  const Result r = run("syksyw", "dummy", "no-such-driver", -1);
  EXPECT_EQ(r.out, "Sound device failure. Exiting.\n");
  EXPECT_EQ(r.status, 1);
}

TEST(Program, NoDisplayPrintsTheLatin1LineAndStatusOne) {
  const Result r = run("syksyw", "no-such-driver", "dummy", -1);
  EXPECT_EQ(r.out, "P\xE5j\xE4rkele. Gfx failure.\n");
  EXPECT_EQ(r.status, 1);
}

TEST(Program, SigtermEndsWindowAndFullScreenAlike) {
  for (const char* name : {"syksyw", "syksy"}) {
    const Result r = run(name, "dummy", "dummy", 1500);
    EXPECT_EQ(r.out, "Segmentation vault (whore bumped)\n") << name;
    EXPECT_EQ(r.status, 0) << name;
  }
}

}  // namespace
