#pragma once
// The demo clock: ticks of 1/70 s of wall-clock time since the start of the
// whole second in which it was first called.
#include <cstdint>

struct DemoTime {
  int64_t seconds;       // since the epoch
  int32_t microseconds;  // 0..999999
};

// 0 on the first call; afterwards ticks since the base second, rounded half up.
int32_t demo_ticks();
// Starts the clock as though its first reading had been taken `us`
// microseconds ago (a run started part-way: the clock reads what it would in
// a run from the top).
void demo_ticks_start_ago(int64_t us);
// Seconds field of the first reading (truncated to 32 bits); -1 until then.
extern int32_t demo_ticks_base;

// Where the time comes from: gettimeofday and time() by default; the offline
// backend and the tests put a virtual clock here.
extern DemoTime (*demo_time_source)();
extern int64_t (*demo_calendar_source)();

// The tick arithmetic alone: reading `now` against the base second.
int32_t demo_ticks_from(int32_t base, DemoTime now);
