#include "timeline.h"

#include "display.h"

// Until the scenes arrive: present a cleared frame until the user quits.
// The real timeline replaces this loop.
void demo_timeline() {
  frame_buffer.fill(0);
  for (;;) {
    gfx_present(frame_buffer);
    if (gfx_quit_requested()) return;
  }
}
