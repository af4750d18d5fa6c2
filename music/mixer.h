#pragma once
// Software mixer: up to 32 voices of signed 8-bit sample data resampled by a
// 32.32 fixed-point step (no interpolation) into unsigned 8-bit mono frames.
// All state is touched by the audio thread only once playback has started.
#include <array>
#include <cstdint>

inline constexpr int MIX_VOICES = 32;         // voice records and sample slots
inline constexpr int MIX_MAX_BLOCK = 630;     // frames the accumulator holds at once
inline constexpr uint32_t AMIGA_CLOCK = 3546836;  // period p plays AMIGA_CLOCK / p bytes per second

struct MixSample {
  const int8_t* data = nullptr;  // first byte, inside the module image
  uint32_t length = 0;           // bytes
  uint32_t loop_start = 0;       // bytes
  uint32_t loop_end = 0;         // loop start + loop length, bytes
  int looping = 0;               // 1 if the sample loops
};

struct MixVoice {
  const int8_t* data = nullptr;  // sample being played
  int vol = 0;                   // as the player gives it, normally 0-64
  uint32_t pos = 0;              // integer part of the position, bytes into data
  uint32_t pos_frac = 0;         // fraction of the position, units of 2^-32
  int step = 0;                  // integer part of the advance per output frame
  uint32_t step_frac = 0;        // fraction of the advance, units of 2^-32
  uint32_t loop_start = 0, loop_end = 0;
  int looping = 0;
  uint32_t length = 0;
  int step_changed = 0;          // set by mix_set_period, consumed by mix_block
  int pos_set = 0;               // set by mix_set_position, consumed by mix_block
};

struct Mixer {
  int rate = 44100;       // output frames per second
  int current = 0;        // voice chosen by mix_select_voice
  int master = 63;        // master volume, at most 252
  int voices = 4;         // voices mixed
};

extern Mixer mixer;
extern std::array<MixSample, MIX_VOICES> mix_samples;  // slot 0 is never filled by the loader
extern std::array<MixVoice, MIX_VOICES> mix_live;      // what the operations write
extern std::array<MixVoice, MIX_VOICES> mix_render;    // what mix_block plays from
extern std::array<int32_t, MIX_MAX_BLOCK> mix_accumulator;

// Sets the output rate, resets every voice (live and render: all zero, both
// flags set) and empties every sample slot.
void mix_init(int rate);
// Registers a sample: slot 1-31, length/loop in bytes. Returns 1.
int mix_load_sample(int slot, const int8_t* data, uint32_t length, uint32_t loop_start,
                    uint32_t loop_end, int looping);
void mix_set_voices(int n);           // voices mixed, 0-32
void mix_set_master_volume(int v);    // limited to 252; 64 is unity for the player
// The voice operations act on the voice chosen by mix_select_voice (0-31).
void mix_select_voice(int voice);
void mix_set_sample(int slot);        // data and loop from the slot; position and step kept
void mix_set_period(int period);      // Amiga period; 0 stops the voice's movement
void mix_set_volume(int v);
void mix_set_position(uint32_t offset);  // bytes; ignored at or beyond the length
// Mixes n frames of all voices into out (unsigned 8-bit, silence 128).
void mix_block(uint8_t* out, int n);
// Adds n frames of one render record at effective volume e into acc. The hot loop.
void mix_render_voice(MixVoice& v, int32_t* acc, int n, uint32_t e);

// The operations the loader and the replay routine call, as a table so a test
// can put a recorder in the mixer's place.
struct MixOps {
  int (*load_sample)(int, const int8_t*, uint32_t, uint32_t, uint32_t, int);
  void (*set_voices)(int);
  void (*select_voice)(int);
  void (*set_sample)(int);
  void (*set_period)(int);
  void (*set_volume)(int);
  void (*set_position)(uint32_t);
};
// The mixer's own table.
inline constexpr MixOps MIX_TABLE = {mix_load_sample, mix_set_voices, mix_select_voice, mix_set_sample,
                                     mix_set_period,  mix_set_volume, mix_set_position};
// The table in use; starts as MIX_TABLE, sound_init installs it again.
extern MixOps mix_ops;
