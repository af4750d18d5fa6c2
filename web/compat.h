// Emscripten 3.1.6's libc++ predates std::bit_cast; the compiler has the
// builtin. Force-included into every web object (web.cmake).
#pragma once
#ifdef __cplusplus
#include <version>
#ifndef __cpp_lib_bit_cast
#include <bit>
#include <type_traits>
namespace std {
template <class To, class From>
  requires(sizeof(To) == sizeof(From) && is_trivially_copyable_v<To> &&
           is_trivially_copyable_v<From>)
constexpr To bit_cast(const From& from) noexcept {
  return __builtin_bit_cast(To, from);
}
}  // namespace std
#endif
#endif
