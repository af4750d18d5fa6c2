#include "clock.h"

#include <sys/time.h>

#include <ctime>

namespace {
DemoTime system_time() {
  timeval tv{};
  gettimeofday(&tv, nullptr);
  return {tv.tv_sec, static_cast<int32_t>(tv.tv_usec)};
}
int64_t system_calendar() { return static_cast<int64_t>(std::time(nullptr)); }
}  // namespace

int32_t demo_ticks_base = -1;
DemoTime (*demo_time_source)() = system_time;
int64_t (*demo_calendar_source)() = system_calendar;

int32_t demo_ticks_from(int32_t base, DemoTime now) {
  // 32-bit signed difference of the seconds fields, as the base keeps only 32 bits.
  const int32_t ds = static_cast<int32_t>(static_cast<uint32_t>(now.seconds) -
                                          static_cast<uint32_t>(base));
  const double s = ds;
  const double u = now.microseconds;
  // The double nearest 0.07/1000, one ulp above the one nearest 7e-5; the
  // multiply and the + 0.5 are one fused step.
  constexpr double kTicksPerMicro = 7.000000000000001e-5;
  const double y = __builtin_fma(s * 1000000.0 + u, kTicksPerMicro, 0.5);
  return static_cast<int32_t>(y);  // truncates toward zero
}

int32_t demo_ticks() {
  const DemoTime now = demo_time_source();
  if (demo_ticks_base == -1) {
    demo_ticks_base = static_cast<int32_t>(now.seconds);
    return 0;
  }
  return demo_ticks_from(demo_ticks_base, now);
}

void demo_ticks_start_ago(int64_t us) {
  const DemoTime now = demo_time_source();
  const int64_t then = now.seconds * 1000000 + now.microseconds - us;
  demo_ticks_base = static_cast<int32_t>((then >= 0 ? then : then - 999999) / 1000000);
}
