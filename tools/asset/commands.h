#pragma once
// syksy-asset subcommands: each takes the arguments after its name (never
// "--help", which the table answers) and returns the exit status: 0 done,
// 1 bad input or an output that could not be written, 2 a refused argument.
int asset_iff2png(int argc, char** argv);
int asset_clip2png(int argc, char** argv);
int asset_mod2wav(int argc, char** argv);
int asset_modinfo(int argc, char** argv);
int asset_3dsinfo(int argc, char** argv);
int asset_mtlwrite(int argc, char** argv);

// The usage line of a command, for its refusals.
int asset_usage(const char* command);
