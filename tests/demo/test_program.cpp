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

#include "emulator.h"
#include "syksy_version.h"

namespace {

struct Result {
  std::string out, err;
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

struct Launch {
  std::string program = "syksyw";
  const char* video = "dummy";
  const char* audio = "dummy";
  int term_after_ms = -1;           // SIGTERM once it has run this long and catches it
  std::vector<std::string> args{};  // after the program's name
  const char* simd = nullptr;       // SYKSY_SIMD, if given
};

// Runs the program with the given SDL drivers, arguments and environment;
// gives up (SIGKILL) after 20 s.
Result run(const Launch& l) {
  int out[2], err[2];
  if (pipe(out) != 0 || pipe(err) != 0) return {};
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(out[1], 1);
    dup2(err[1], 2);
    for (int fd : {out[0], out[1], err[0], err[1]}) close(fd);
    setenv("SDL_VIDEODRIVER", l.video, 1);
    setenv("SDL_AUDIODRIVER", l.audio, 1);
    if (l.simd) setenv("SYKSY_SIMD", l.simd, 1);  // otherwise the level the tests run at
    const std::string path = std::string(SYKSY_PROGRAM_DIR) + "/" + l.program;
    std::vector<char*> argv;
    if (under_emulator()) {  // qemu-user: -0 gives the program its name
      for (const char* a : {SYKSY_EMULATOR, "-0"}) argv.push_back(const_cast<char*>(a));
      argv.push_back(const_cast<char*>(l.program.c_str()));
      argv.push_back(const_cast<char*>(path.c_str()));
    } else {
      argv.push_back(const_cast<char*>(l.program.c_str()));
    }
    for (const std::string& a : l.args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execvp(under_emulator() ? SYKSY_EMULATOR : path.c_str(), argv.data());
    _exit(127);
  }
  close(out[1]);
  close(err[1]);
  Result r;
  int waited = 0;
  bool termed = false;
  char buf[256];
  pollfd p[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
  std::string* into[2] = {&r.out, &r.err};
  for (int open = 2; open > 0;) {
    const int ready = poll(p, 2, 50);
    if (ready > 0) {
      for (int i = 0; i < 2; ++i) {
        if (!(p[i].revents & (POLLIN | POLLHUP))) continue;
        const ssize_t n = read(p[i].fd, buf, sizeof buf);
        if (n > 0) {
          into[i]->append(buf, static_cast<size_t>(n));
        } else {
          p[i].fd = -1;  // poll skips it from now on
          --open;
        }
      }
      continue;
    }
    waited += 50;
    if (!termed && l.term_after_ms >= 0 && waited >= l.term_after_ms && catches_sigterm(pid)) {
      kill(pid, SIGTERM);
      termed = true;
    }
    if (waited > 20000) {
      kill(pid, SIGKILL);
      break;
    }
  }
  close(out[0]);
  close(err[0]);
  int st = 0;
  waitpid(pid, &st, 0);
  r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  return r;
}

int lines_in(const std::string& text) {
  int n = 0;
  for (const char c : text) n += c == '\n';
  return n;
}

TEST(Program, NoSoundDeviceMeansStatusOne) {
  const Result r = run({.audio = "no-such-driver"});
  EXPECT_EQ(r.out, "Sound device failure. Exiting.\n");
  EXPECT_EQ(r.status, 1);
}

TEST(Program, NoDisplayPrintsTheLatin1LineAndStatusOne) {
  const Result r = run({.video = "no-such-driver"});
  EXPECT_EQ(r.out, "P\xE5j\xE4rkele. Gfx failure.\n");
  EXPECT_EQ(r.status, 1);
}

TEST(Program, SigtermEndsWindowAndFullScreenAlike) {
  for (const char* name : {"syksyw", "syksy"}) {
    const Result r = run({.program = name, .term_after_ms = 1500});
    EXPECT_EQ(r.out, "Segmentation vault (whore bumped)\n") << name;
    EXPECT_EQ(r.status, 0) << name;
  }
}

// Neither answer touches the display or the sound: both drivers are missing.
TEST(Program, HelpAndVersionAnswerWithoutDisplayOrSound) {
  for (const char* name : {"syksyw", "syksy"}) {
    const Result help = run({.program = name,
                             .video = "no-such-driver",
                             .audio = "no-such-driver",
                             .args = {"--help"}});
    EXPECT_EQ(help.status, 0) << name;
    EXPECT_EQ(help.out.rfind(std::string("Usage: ") + name + " [--scene N]\n", 0), 0u) << help.out;
    for (const char* topic :
         {"--scene N", "--version", "Escape", "left mouse button", "SDL_VIDEODRIVER",
          "SDL_AUDIODRIVER", "SYKSY_SIMD", "Segmentation vault (whore bumped)", "Exit status:"})
      EXPECT_NE(help.out.find(topic), std::string::npos) << topic;
    EXPECT_EQ(help.err, "");
    const Result version = run({.program = name,
                                .video = "no-such-driver",
                                .audio = "no-such-driver",
                                .args = {"--version"}});
    EXPECT_EQ(version.status, 0) << name;
    EXPECT_EQ(version.out, "syksy " SYKSY_VERSION "\n");
  }
}

// Refused before anything opens (the missing drivers would fail with
// status 1 otherwise): one line on standard error, nothing on standard output.
TEST(Program, BadArgumentsAndLevelsAreRefusedWithStatusTwo) {
  const struct {
    std::vector<std::string> args;
    const char* simd;
    const char* says;
  } table[] = {
      {{"--scene", "0"}, nullptr, "--scene '0'"},
      {{"--scene", "10"}, nullptr, "--scene '10'"},
      {{"--scene", "x"}, nullptr, "--scene 'x'"},
      {{"--scene", ""}, nullptr, "--scene ''"},
      {{"--scene", "-1"}, nullptr, "--scene '-1'"},
      {{"--scene"}, nullptr, "--scene ''"},
      {{"--scene", "3", "4"}, nullptr, "unknown argument '4'"},
      {{"--fullscreen"}, nullptr, "unknown argument '--fullscreen'"},
      {{"8"}, nullptr, "unknown argument '8'"},
      {{}, "mmx", "SYKSY_SIMD 'mmx'"},
      {{"--scene", "2"}, "", "SYKSY_SIMD ''"},
  };
  for (const auto& c : table) {
    const Result r =
        run({.video = "no-such-driver", .audio = "no-such-driver", .args = c.args, .simd = c.simd});
    std::string call;
    for (const std::string& a : c.args) call += " [" + a + "]";
    EXPECT_EQ(r.status, 2) << call;
    EXPECT_EQ(r.out, "") << call;
    EXPECT_EQ(lines_in(r.err), 1) << call << "\n" << r.err;
    EXPECT_EQ(r.err.rfind("syksyw: ", 0), 0u) << call << "\n" << r.err;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << call << "\n" << r.err;
  }
}

// Scene 8 begins with the insect, and "Bugi." is written on entering it.
TEST(Program, SceneEightStartsAtOnceAndEndsAsUsual) {
  const Result r = run({.term_after_ms = 1000, .args = {"--scene", "8"}});
  EXPECT_EQ(r.out, "Segmentation vault (whore bumped)\n");
  EXPECT_EQ(r.err, "Bugi.");
  EXPECT_EQ(r.status, 0);
}

}  // namespace
