#include "audio_output.h"

#include <atomic>
#include <cstring>

// Temporary: silence until the player arrives.
namespace {
std::atomic<int> position{0};
}

int music_start(uint8_t*, std::size_t) {
  position.store(-37, std::memory_order_relaxed);
  return 1;
}

int music_position() { return position.load(std::memory_order_relaxed); }

void audio_fill(void*, uint8_t* buffer, int len) { std::memset(buffer, 128, len); }
