#pragma once
// The demo itself: prepares the pictures and the music, then runs the ten
// scenes in step with the music position until the song reaches its last
// order or the user quits.

void demo_timeline();

// 1 for English captions, 0 for Finnish; chosen once from the calendar time.
extern int english;

// For tools that watch the demo (the capture tool): the scene running now
// (0-9, -1 before the first), and hooks called for each caption drawn (with
// its order) and on entry to each scene (with the position read there).
extern int demo_scene;
extern void (*demo_caption_hook)(int order);
extern void (*demo_scene_hook)(int scene, int position);
