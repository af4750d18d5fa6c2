// A cross build's tests start the programs they test under the emulator
// (qemu-aarch64): the kernel cannot run them itself. Natively it is empty.
#pragma once

#include <string>

inline bool under_emulator() { return SYKSY_EMULATOR[0] != '\0'; }

inline std::string emulated(const std::string& program) {
  return under_emulator() ? std::string(SYKSY_EMULATOR) + " " + program : program;
}
