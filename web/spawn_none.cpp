// The capture tool under Node.js starts no other program: --mp4 then fails
// in one line ("ffmpeg did not start"), as where ffmpeg is missing.
#include <spawn.h>

#include <cerrno>

extern "C" int posix_spawnp(pid_t*, const char*, const posix_spawn_file_actions_t*,
                            const posix_spawnattr_t*, char* const[], char* const[]) {
  return ENOSYS;
}
