#pragma once
// The demo itself: prepares pictures and music, then runs the scenes until the
// song ends or the user quits.
void demo_timeline();
