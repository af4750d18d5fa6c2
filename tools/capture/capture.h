#pragma once
// The capture engine: plays the whole demo offline and deterministically,
// with the program's own start-up, timeline and effects, linked with the
// offline backend. Writes audio.wav, PNG frames and timeline.tsv into a
// folder. Used by syksy-capture and the end-to-end tests.
#include <cstdint>
#include <string>
#include <vector>

struct CaptureOptions {
  std::string out_dir;            // must exist or be creatable; empty: write nothing
  int fps = 60;                   // frame passes per second of virtual time
  int every = 0;                  // PNG of every K-th presented frame (0: none)
  std::vector<int> at;            // PNG of the first frame presented at each position
  int lang = -1;                  // -1 the clock's parity, 1 English, 0 Finnish
  int scene = 1;                  // start at this scene (1-9), times and numbers as from the top
  double seconds = 0;             // stop (as a quit) at this song time; 0: never
  int quit_in_scene = -1;         // quit at the first pass of this scene (for tests)
  bool progress = false;          // progress bar on standard error
  int keep_order = -1;            // keep the frames presented during this order (tests)
  std::string mp4;                // encode the capture with ffmpeg (an error when it is not installed)
  int scale = 1;                  // 2: PNGs and video at 640x480 as the display shows them
  bool frame_hash = true;         // fold every presented frame into CaptureResult::frames_hash
};

struct CaptureFrame {
  int64_t number;        // presented frames before this one
  int64_t virtual_ms;
  int position;          // MusicPosition when presented
  int scene;
  std::vector<int> captions;  // orders whose captions were drawn in this pass
};

struct CaptureResult {
  int status = -1;                   // the program's exit status
  std::vector<CaptureFrame> frames;  // one per presented frame
  std::vector<std::vector<uint32_t>> pixels;  // kept frames (keep_order), in order
  std::vector<int64_t> kept;         // their frame numbers
  uint64_t frames_hash = 0;          // FNV-1a (4 lanes a frame) over every presented frame, if asked
  std::vector<uint8_t> audio;        // everything the device played
  int64_t end_ms = 0;                // virtual time when the demo returned
  std::vector<int> scene_entries;    // MusicPosition read when each scene 1..9 was entered
  std::string error;                 // the first file that could not be written, and why
};

// Runs the demo once. Returns the program's exit status (also in result).
int capture_run(const CaptureOptions& options, CaptureResult& result);

// File writers, shared with the asset tool's tests. Each file appears only
// when complete; on failure `why` (if given) says which file and why.
bool capture_write_png(const std::string& path, const uint32_t* pixels, int width, int height,
                       std::string* why = nullptr);
bool capture_write_wav(const std::string& path, const std::vector<uint8_t>& samples, int rate,
                       std::string* why = nullptr);
