#pragma once
// What the command-line tools share. Options are parsed strictly and
// refused in one line naming the option and the value (status 2). Output
// files are written under a temporary name in their own folder and renamed
// into place only when every byte was written, so a failed run never leaves
// a file that looks complete. Standard output is checked before exit.
#include <cstdio>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

// Exit statuses of every tool.
inline constexpr int TOOL_OK = 0;
inline constexpr int TOOL_FAILED = 1;  // bad input, or an output could not be written
inline constexpr int TOOL_USAGE = 2;   // a refused option or argument

// A whole decimal number in [lo, hi]: no sign tricks, spaces, "inf" or "nan".
// Otherwise prints "PREFIX: OPTION 'TEXT' is not ..." on standard error and
// returns false. prefix is e.g. "syksy-asset: mod2wav".
// `expected` replaces the range in the message ("a number above 0, ...").
bool tool_number(const char* prefix, const char* option, const char* text, double lo, double hi,
                 double& out, const char* expected = nullptr);
bool tool_integer(const char* prefix, const char* option, const char* text, long lo, long hi,
                  long& out);

// An input that is a readable regular file; otherwise prints
// "PREFIX: cannot read PATH: why" (no such file, a directory, ...) and returns false.
bool tool_input(const char* prefix, const char* path);

// An output file under construction.
struct ToolOutput {
  std::string path;  // where it goes when complete
  std::string temp;  // where it is written meanwhile
  std::FILE* file = nullptr;
  int error = 0;     // errno of the first failure
};

// Creates the temporary file beside path (same folder, so the rename is
// atomic). False with out.error set when it cannot be created.
bool tool_output_open(ToolOutput& out, const std::string& path);
// Only the temporary name, created and closed: for writers that open the
// file themselves by name (ffmpeg, the material text writer).
bool tool_output_reserve(ToolOutput& out, const std::string& path);
// Closes and renames into place when `written` holds and every write, the
// flush and the close succeeded; otherwise removes the temporary file.
bool tool_output_commit(ToolOutput& out, bool written = true);
// Removes the temporary file (after a failure elsewhere).
void tool_output_abandon(ToolOutput& out);
// "cannot write PATH: reason" for a failed output.
std::string tool_output_failure(const ToolOutput& out);

// mkdir with the usual mode 0755 (Windows has no modes).
int tool_mkdir(const char* path);

// Standard output and error in binary mode: what a tool writes there (a
// material text, a listing, a message) is the same bytes on every platform,
// no CR before each line feed.
void tool_binary_stdio();

// Flushes standard output; when any write to it failed prints
// "PREFIX: cannot write to standard output: reason" and returns false.
bool tool_stdout_ok(const char* prefix);

// Arguments split into positionals and options with their values.
struct ToolArgs {
  std::vector<const char*> positional;
  std::vector<std::pair<std::string, const char*>> options;
  // The value given to option (the last one if repeated), or null.
  const char* value(const char* option) const;
};
// Every argument starting with '-' (but "-" alone) must be one of `valued`
// and is followed by its value; otherwise prints why on one line and returns
// false.
bool tool_split(const char* prefix, int argc, char** argv, std::initializer_list<const char*> valued,
                ToolArgs& out);

// True for "--help" or "-h" anywhere among the arguments.
bool tool_wants_help(int argc, char** argv);
// True for "--version" anywhere among the arguments.
bool tool_wants_version(int argc, char** argv);
// Prints "NAME VERSION" and the licence line; the exit status to return.
int tool_print_version(const char* name);
