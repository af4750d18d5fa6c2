#pragma once
// Builds small MOD images in memory for the tests: header fields, stored
// cells (sample, period, effect, parameter) and sample data.
#include <cstdint>
#include <cstring>
#include <vector>

struct ModSampleSpec {
  int length_words = 0;
  int finetune = 0;
  int volume = 64;
  int loop_start_words = 0;
  int loop_length_words = 1;
  int8_t fill = 0;   // value of every data byte but the first
  int8_t first = 0;  // the first data byte
};

struct ModBuilder {
  int channels = 4;
  int song_length = 1;
  int restart = 127;
  std::vector<uint8_t> orders = std::vector<uint8_t>(128, 0);
  const char* signature = "M.K.";
  ModSampleSpec samples[32];
  std::vector<std::vector<uint8_t>> patterns;  // stored cells, 64 * channels * 4 bytes each

  ModBuilder() { add_pattern(); }

  int add_pattern() {
    patterns.emplace_back(64 * channels * 4, 0);
    return static_cast<int>(patterns.size()) - 1;
  }
  // Stores one cell: sample 0-255, Amiga period 0-4095, effect 0-15, parameter.
  void cell(int pattern, int row, int channel, int sample, int period, int effect, int param) {
    uint8_t* c = &patterns[pattern][(row * channels + channel) * 4];
    c[0] = static_cast<uint8_t>((sample & 0xF0) | ((period >> 8) & 0x0F));
    c[1] = static_cast<uint8_t>(period & 0xFF);
    c[2] = static_cast<uint8_t>(((sample & 0x0F) << 4) | (effect & 0x0F));
    c[3] = static_cast<uint8_t>(param);
  }

  std::vector<uint8_t> build() const {
    std::vector<uint8_t> m(1084, 0);
    std::memcpy(m.data(), "test module", 11);
    for (int s = 1; s <= 31; ++s) {
      uint8_t* h = &m[20 + (s - 1) * 30];
      const ModSampleSpec& sp = samples[s];
      put16(h + 22, sp.length_words);
      h[24] = static_cast<uint8_t>(sp.finetune);
      h[25] = static_cast<uint8_t>(sp.volume);
      put16(h + 26, sp.loop_start_words);
      put16(h + 28, sp.loop_length_words);
    }
    m[950] = static_cast<uint8_t>(song_length);
    m[951] = static_cast<uint8_t>(restart);
    std::memcpy(&m[952], orders.data(), 128);
    std::memcpy(&m[1080], signature, 4);
    for (const auto& p : patterns) m.insert(m.end(), p.begin(), p.end());
    for (int s = 1; s <= 31; ++s) {
      const int bytes = samples[s].length_words * 2;
      for (int i = 0; i < bytes; ++i) m.push_back(static_cast<uint8_t>(i == 0 ? samples[s].first : samples[s].fill));
    }
    return m;
  }

  static void put16(uint8_t* p, int v) {
    p[0] = static_cast<uint8_t>(v >> 8);
    p[1] = static_cast<uint8_t>(v);
  }
};
