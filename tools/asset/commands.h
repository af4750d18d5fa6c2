#pragma once
// syksy-asset subcommands: each takes the arguments after its name and
// returns the exit status (0 done, 1 bad input, 2 usage).
int asset_iff2png(int argc, char** argv);
int asset_clip2png(int argc, char** argv);
int asset_mod2wav(int argc, char** argv);
int asset_modinfo(int argc, char** argv);
