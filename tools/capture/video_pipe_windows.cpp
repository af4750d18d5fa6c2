// Windows: the capture tool starts no other program. Its --mp4 is refused
// in one line before anything runs (main.cpp); encode the PNG frames and
// audio.wav with ffmpeg there instead.
#include "video_pipe.h"

bool video_program_found(const char*) { return false; }
bool video_pipe_start(VideoPipe&, const char* const*) { return false; }
bool video_pipe_finish(VideoPipe& pipe) {
  if (pipe.in) std::fclose(pipe.in);
  pipe.in = nullptr;
  return false;
}
bool video_run(const char* const*) { return false; }
