#pragma once
// Start-up and shutdown around the timeline. Returns the exit status the
// program ends with (main passes it to exit); prints the program's lines.
int demo_run(int argc, char** argv);
