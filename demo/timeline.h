#pragma once
// The demo itself: prepares the pictures and the music, then runs the ten
// scenes in step with the music position until the song reaches its last
// order or the user quits.

inline constexpr int DEMO_SCENES = 10;  // 0 (waiting for the music) to 9

// first_scene 2-9 starts at the beginning of that scene, with the music at
// its first order and everything on screen as a run from the top shows it
// at the same moment of the song; anything else plays from the top.
void demo_timeline(int first_scene = 1);

// The order the song is at when scene 1-9 begins (0 for scene 1).
int demo_scene_order(int scene);

// 1 for English captions, 0 for Finnish; chosen once from the calendar time.
extern int english;

// For tools that watch the demo (the capture tool): the scene running now
// (0-9, -1 before the first), and hooks called for each caption drawn (with
// its order) and on entry to each scene (with the position read there).
extern int demo_scene;
extern void (*demo_caption_hook)(int order);
extern void (*demo_scene_hook)(int scene, int position);
