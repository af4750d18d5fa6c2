// syksy-asset: command-line tools for the demo's file formats.
#include <cstdio>
#include <cstring>

#include "commands.h"
#include "tool_io.h"

namespace {
// Picks a subcommand by name and runs it, with one table behind the dispatch, the usage lines and
// the help text. main answers the general options first, then looks the name up and passes on only
// the arguments after it. Results that went to standard output leave through finish, which can
// turn them into a failure.
struct Command {
  const char* name;
  const char* usage;
  // May hold several lines separated by newlines; help indents each one.
  const char* about;
  int (*run)(int, char**);
};
// Names must be unique, since main runs the first match. The ranges in these texts are typed by
// hand, so they must be changed along with the checks in the commands.
constexpr Command kCommands[] = {
    {"iff2png", "iff2png IN.lbm OUT.png",
     "An IFF ILBM or PBM picture as an 8-bit palette PNG.", asset_iff2png},
    {"clip2png", "clip2png FRAME OUT.png",
     "One frame of the compiled-in footage (0 to 782) as a 320x240 RGB PNG.", asset_clip2png},
    {"mod2wav", "mod2wav IN.mod OUT.wav [--seconds S]",
     "A 31-sample module played by the demo's own player: 44100 Hz unsigned 8-bit mono,\n"
     "until the song wraps or for S seconds (0 to 3600).",
     asset_mod2wav},
    {"modinfo", "modinfo IN.mod [--rows N]",
     "A module's headers, samples and rows in playing order (N rows, 0 to 1000000,\n"
     "or until the song wraps).",
     asset_modinfo},
    {"3dsinfo", "3dsinfo IN.3ds",
     "What the demo's 3D Studio reader finds: one line per keyframer object, the first\n"
     "camera with its key counts, the frame range.",
     asset_3dsinfo},
    {"mtlwrite", "mtlwrite IN.3ds [OUT.txt]",
     "The material definitions of a 3D Studio file or material library as material\n"
     "text (to standard output without OUT.txt).",
     asset_mtlwrite},
};

void list(std::FILE* to) {
  std::fprintf(to, "usage: syksy-asset COMMAND ...   (syksy-asset COMMAND --help for more)\n");
  for (const Command& c : kCommands) std::fprintf(to, "  syksy-asset %s\n", c.usage);
}

// The whole story for --help (and the manual page made from it).
void help() {
  std::printf("Usage: syksy-asset COMMAND ...\n"
              "Command-line tools for the demo's file formats: pictures, footage, modules,\n"
              "3D Studio scenes and material text.\n\nCommands:\n");
  for (const Command& c : kCommands) {
    std::printf("  %s\n", c.usage);
    for (const char* line = c.about; *line;) {
      // For "ab\ncd" the first pass prints two characters and moves on three, past the newline;
      // the second finds no newline, prints "cd" and stops at the terminator.
      const char* end = std::strchr(line, '\n');
      const int n = end ? static_cast<int>(end - line) : static_cast<int>(std::strlen(line));
      std::printf("      %.*s\n", n, line);
      line += n + (end ? 1 : 0);
    }
  }
  std::printf("\nOptions:\n"
              "  -h, --help     this text; after a command, that command's usage\n"
              "  --version      the version\n\n"
              "Exit status:\n"
              "  0 done, 1 bad input or an output that could not be written, 2 a refused\n"
              "  command, option or argument.\n");
}

// A failed check of standard output replaces the given status, even a successful one.
int finish(int status) {
  if (!tool_stdout_ok("syksy-asset")) return TOOL_FAILED;
  return status;
}
}  // namespace

// Returns TOOL_USAGE even when no name matches, so a command can return this call directly.
int asset_usage(const char* command) {
  for (const Command& c : kCommands)
    if (std::strcmp(command, c.name) == 0) std::fprintf(stderr, "usage: syksy-asset %s\n", c.usage);
  return TOOL_USAGE;
}

int main(int argc, char** argv) {
  tool_binary_stdio();
  if (argc < 2) {
    list(stdout);
    return finish(TOOL_USAGE);
  }
  // Looks at the first argument only; help asked for after a command name is answered in the loop
  // below.
  if (tool_wants_help(1, argv + 1)) {
    help();
    return finish(TOOL_OK);
  }
  if (tool_wants_version(1, argv + 1)) return tool_print_version("syksy-asset");
  for (const Command& c : kCommands) {
    if (std::strcmp(argv[1], c.name) != 0) continue;
    if (tool_wants_help(argc - 2, argv + 2)) {
      std::printf("usage: syksy-asset %s\n%s\n", c.usage, c.about);
      return finish(TOOL_OK);
    }
    // For "iff2png a b" argc is 4, so the command gets a count of 2 and a pointer to "a".
    return finish(c.run(argc - 2, argv + 2));
  }
  std::fprintf(stderr, "syksy-asset: unknown command '%s'\n", argv[1]);
  list(stderr);
  return TOOL_USAGE;
}
