#pragma once
// The demo's two 3D scenes, built at start-up from the compiled-in data: a
// tree (drawn over the blue footage) and an insect (over the grey footage).
// Each is a master scene holding the objects and materials and a working
// copy holding the camera, its tracks, the viewport and the targets; the copy
// is animated and drawn.
#include "display.h"
#include "zelsys.h"

// Build a scene drawing into fb. A camera, objects or keyframes that cannot
// be read print "Kaamea virhe!", "Can't load objects!" or "Kaamea virhe?" on
// standard output and end the program with status 0.
void scene1_setup(FrameBuffer& fb);
void scene2_setup(FrameBuffer& fb);

// One frame into the target. scene1: t 0..999 is 0..99.9 % of the tree's
// frame range (t > 999 draws nothing); scene2: t mod 300 is 0..99.7 % of the
// insect's loop, so t and t + 300 show the same frame.
void scene1_frame(int t);
void scene2_frame(int t);

// Release both records of a scene (not used by the demo itself).
void scene1_free();
void scene2_free();

// How a failed set-up ends the program (std::exit by default; tests catch it).
extern void (*scene_exit)(int status);

// The records, for tests.
extern zel_scene scene1_master, scene1_work, scene2_master, scene2_work;
