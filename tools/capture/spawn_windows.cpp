// Windows: the capture tool starts no other program; --mp4 is refused in one
// line before anything runs. Encode the PNG frames and audio.wav with ffmpeg.
#include "capture_spawn.h"

const char* spawn_unavailable() { return "--mp4 is not available on Windows"; }
bool spawn_on_path(const char*) { return false; }
bool spawn_with_input(const char* const*, Spawned&) { return false; }
bool spawn_finish(Spawned& p) {
  if (p.input) std::fclose(p.input);
  p.input = nullptr;
  return false;
}
bool spawn_run(const char* const*) { return false; }
