// syksy-asset and syksy-capture run as programs: refusals, whole output
// files, standard output errors, the 3D Studio commands against a chunk walk
// of their own, the capture's doubled frames and its video's length.
#include <gtest/gtest.h>
#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "emulator.h"
#include "syksy_version.h"
#include "tds_scene.h"

namespace {

namespace fs = std::filesystem;
using namespace tds_fixture;

// Starts the built command line tools as child processes and compares their exit status, both
// output streams and the files they leave with what is expected. A test usually empties a folder
// of its own with folder(), calls run(), which sends the program through a shell and reads back
// what it printed, and then looks at the folder with files_in() and slurp(). For 3D Studio files
// the expected text comes from expected_info(), which walks the chunks without using the tool's
// reader. Pictures are decoded by read_png() into plain colour words and compared pixel by pixel
// or by average light. The tests expect status 2 for bad usage, 1 for work that failed and 0 for
// success.
const std::string kBuild = SYKSY_BUILD_DIR;
// Constants in one source file are initialised from top to bottom, so kBuild and kData have to
// stay above the paths joined from them.
const std::string kAsset = kBuild + "/syksy-asset";
const std::string kCapture = kBuild + "/syksy-capture";
const std::string kData = SYKSY_DATA_DIR;
const std::string kSong = kData + "/song.mod";
const std::string kScenes[] = {kData + "/scene1.3ds", kData + "/scene2.3ds"};

// A fresh folder for one test.
std::string folder(const std::string& name) {
  // Whatever an earlier run left is deleted first, because the tests compare the exact list of
  // files in the folder. A second call with the same name in one test would wipe its own results.
  const std::string d = kBuild + "/tests/tools/cli/" + name;
  fs::remove_all(d);
  fs::create_directories(d);
  return d;
}

// A file that cannot be opened gives an empty string, just as an empty file does. Binary mode
// keeps the byte count exact, which the WAV size checks need.
std::string slurp(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

// The stream is a temporary, so the file is flushed and closed when the statement ends and a tool
// started next sees all of it.
void write_file(const std::string& path, const Bytes& bytes) {
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                              static_cast<std::streamsize>(bytes.size()));
}

// Inside single quotes the shell changes nothing, but a single quote cannot appear there. Each one
// therefore closes the string, adds an escaped quote and opens it again: a'b becomes 'a'\''b'. An
// empty string becomes '' and so still reaches the program as an argument.
std::string quote(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// The status is the exit code, or -1 when there was no normal exit. The field out stays empty when
// standard output was sent to a file of the caller's choice.
struct Result {
  int status;
  std::string out, err;
};

// Runs a program with its arguments (each passed as given, even empty);
// `prelude` is shell text run first (limits), `stdout_to` a file for
// standard output in place of the captured one.
Result run(const std::string& program, const std::vector<std::string>& args,
           const std::string& prelude = "", const std::string& stdout_to = "") {
  // One folder per test: ctest runs them side by side.
  const std::string dir = kBuild + "/tests/tools/cli/run-" +
                          testing::UnitTest::GetInstance()->current_test_info()->name();
  fs::create_directories(dir);
  std::string line = emulated(program);
  // Each argument is quoted for the inner shell here, and the finished line is quoted once more
  // for the shell that std::system starts.
  for (const std::string& a : args) line += " " + quote(a);
  const std::string out = stdout_to.empty() ? dir + "/out" : stdout_to;
  // With exec the program takes the place of the inner shell, so its exit code is the one
  // reported. Limits and ignored signals set by the prelude survive an exec and so apply to the
  // program.
  line = prelude + "exec " + line + " > " + out + " 2> " + dir + "/err";
  const int st = std::system(("sh -c " + quote(line)).c_str());
  // The output is copied into strings at once, because the next run in the same test writes over
  // the same out and err files.
  return {WIFEXITED(st) ? WEXITSTATUS(st) : -1, stdout_to.empty() ? slurp(out) : "", slurp(dir + "/err")};
}

// Counts newline characters, so a last line without one is not counted: "a\nb" gives 1.
int lines_in(const std::string& s) {
  int n = 0;
  for (char c : s) n += c == '\n';
  return n;
}

std::vector<std::string> files_in(const std::string& dir) {
  std::vector<std::string> names;
  // The order in which a folder is listed is unspecified, hence the sort below before names are
  // compared. A folder that does not exist throws here, so a check for an empty list also shows
  // that the folder was made.
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

bool have(const char* program) {
  return std::system((std::string("command -v ") + program + " > /dev/null 2>&1").c_str()) == 0;
}

// ---- Refusals ----

struct Refusal {
  // Points at one of the path constants above, which live as long as the program, so the table
  // holds no copies of them.
  const std::string* program;
  std::vector<std::string> args;
  std::string says;  // names the option and the value
};

TEST(ToolRefusals, EveryBadOptionIsRefusedInOneLineWithStatus2) {
  // The output paths are only passed as arguments and never created by the test, so anything found
  // in the folder at the end came from a tool.
  const std::string d = folder("refusals");
  const std::string wav = d + "/out.wav", png = d + "/out.png", cap = d + "/capture";
  // The values sit just past a limit (3601 where mod2wav takes 0 to 3600) or are forms that the
  // standard number parsers can accept, such as inf, nan, 0x10 and a leading space. An empty value
  // and an absent one are separate cases with separate messages.
  const std::vector<Refusal> table = {
      {&kAsset, {"mod2wav", kSong, wav, "--seconds", ""}, "--seconds ''"},
      {&kAsset, {"mod2wav", kSong, wav, "--seconds", "inf"}, "--seconds 'inf'"},
      {&kAsset, {"mod2wav", kSong, wav, "--seconds", "nan"}, "--seconds 'nan'"},
      {&kAsset, {"mod2wav", kSong, wav, "--seconds", "3601"}, "--seconds '3601'"},
      {&kAsset, {"mod2wav", kSong, wav, "--seconds", " 5"}, "--seconds ' 5'"},
      {&kAsset, {"mod2wav", kSong, wav, "--seconds"}, "--seconds needs a value"},
      {&kAsset, {"mod2wav", kSong, wav, "--speed", "2"}, "unknown option '--speed'"},
      {&kAsset, {"modinfo", kSong, "--rows", "-1"}, "--rows '-1'"},
      {&kAsset, {"modinfo", kSong, "--rows", "12x"}, "--rows '12x'"},
      {&kAsset,
       {"modinfo", kSong, "--rows", "99999999999999999999"},
       "--rows '99999999999999999999'"},
      {&kAsset, {"clip2png", "783", png}, "FRAME '783'"},
      {&kAsset, {"clip2png", "0x10", png}, "FRAME '0x10'"},
      {&kAsset, {"mod2wav", kSong}, "usage: syksy-asset mod2wav"},
      {&kAsset, {"nosuch"}, "unknown command 'nosuch'"},
      {&kCapture, {"--out", cap, "--seconds", "9.3e12"}, "--seconds '9.3e12'"},
      {&kCapture, {"--out", cap, "--seconds", "inf"}, "--seconds 'inf'"},
      {&kCapture, {"--out", cap, "--seconds", "0"}, "--seconds '0'"},
      {&kCapture, {"--out", cap, "--seconds", ""}, "--seconds ''"},
      {&kCapture, {"--out", cap, "--fps", "0"}, "--fps '0'"},
      {&kCapture, {"--out", cap, "--fps", "1001"}, "--fps '1001'"},
      {&kCapture, {"--out", cap, "--every", "0"}, "--every '0'"},
      {&kCapture, {"--out", cap, "--scale", "3"}, "--scale '3'"},
      {&kCapture, {"--out", cap, "--lang", "de"}, "--lang 'de'"},
      {&kCapture, {"--out", cap, "--at", "100,,200"}, "--at ''"},
      {&kCapture, {"--out", cap, "--at", "10000"}, "--at '10000'"},
      {&kCapture, {"--out", cap, "--mp4"}, "--mp4 needs a value"},
      {&kCapture, {"--out", cap, "--scene", "0"}, "--scene '0'"},
      {&kCapture, {"--out", cap, "--scene", "10"}, "--scene '10'"},
      {&kCapture, {"--out", cap, "--scene", "x"}, "--scene 'x'"},
      {&kCapture, {"--out", cap, "--scene", ""}, "--scene ''"},
      {&kCapture, {"--out", cap, "--scene"}, "--scene needs a value"},
      {&kCapture, {"--out", cap, "extra"}, "unexpected argument 'extra'"},
  };
  for (const Refusal& r : table) {
    const Result got = run(*r.program, r.args);
    std::string call;
    // Brackets around each argument keep empty ones and leading spaces visible in a failure
    // message, as in [--seconds] [].
    for (const std::string& a : r.args) call += " [" + a + "]";
    EXPECT_EQ(got.status, 2) << call << "\n" << got.err;
    EXPECT_NE(got.err.find(r.says), std::string::npos) << call << "\n" << got.err;
    // One line; a usage refusal may add the usage text.
    if (r.says.rfind("usage:", 0) != 0 && r.args[0] != "nosuch") {
      EXPECT_EQ(lines_in(got.err), 1) << call << "\n" << got.err;
    }
  }
  // Nothing was written by any of them.
  EXPECT_EQ(files_in(d), std::vector<std::string>{});
}

TEST(ToolHelp, EveryCommandAnswersHelp) {
  for (const char* command : {"iff2png", "clip2png", "mod2wav", "modinfo", "3dsinfo", "mtlwrite"}) {
    const Result r = run(kAsset, {command, "--help"});
    EXPECT_EQ(r.status, 0) << command;
    // Searching backwards from position 0 can only match at the very start, so this is a "begins
    // with" test, used the same way in the tests that follow.
    EXPECT_EQ(r.out.rfind(std::string("usage: syksy-asset ") + command + " ", 0), 0u) << r.out;
  }
  // With no command at all the list of commands still goes to standard output, but the status is
  // that of a usage error. Asking for it with --help gives 0.
  const Result list = run(kAsset, {});
  EXPECT_EQ(list.status, 2);
  for (const char* command : {"iff2png", "clip2png", "mod2wav", "modinfo", "3dsinfo", "mtlwrite"})
    EXPECT_NE(list.out.find(std::string("syksy-asset ") + command + " "), std::string::npos) << list.out;
  EXPECT_EQ(run(kAsset, {"--help"}).status, 0);

  const Result capture = run(kCapture, {"--help"});
  EXPECT_EQ(capture.status, 0);
  EXPECT_NE(capture.out.find("--scale 1|2"), std::string::npos) << capture.out;

  for (const char* tool : {"syksy-gen", "syksy-scene-preview"}) {
    const Result r = run(kBuild + "/" + tool, {"--help"});
    EXPECT_EQ(r.status, 0) << tool;
    EXPECT_EQ(r.out.rfind(std::string("usage: ") + tool + " ", 0), 0u) << r.out;
  }
}

TEST(ToolVersion, EachToolSaysTheProjectsVersion) {
  for (const std::string* tool : {&kAsset, &kCapture}) {
    const std::string name = fs::path(*tool).filename().string();
    const Result r = run(*tool, {"--version"});
    EXPECT_EQ(r.status, 0) << name;
    // The space, the version and the newline are joined by the compiler, so SYKSY_VERSION has to
    // be a string literal. Only the start of the output is compared, which leaves room for further
    // lines.
    EXPECT_EQ(r.out.rfind(name + " " SYKSY_VERSION "\n", 0), 0u) << r.out;
    EXPECT_EQ(r.err, "") << name;
  }
}

// ---- Failed writes ----

TEST(ToolOutput, StandardOutputErrorsFail) {
  // Every write to this device fails as if the disk were full, which only some systems offer, so
  // the test is skipped elsewhere.
  if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full on this system";
  const std::vector<std::pair<const std::string*, std::vector<std::string>>> table = {
      {&kAsset, {"modinfo", kSong}},
      {&kAsset, {"3dsinfo", kScenes[1]}},
      {&kAsset, {"mtlwrite", kScenes[1]}},
      {&kAsset, {"mod2wav", "--help"}},
      {&kCapture, {"--help"}},
  };
  // Output to a file is buffered, so the error may not show until the flush at the end.
  // asset_modinfo ignores what printf returns, so for that command the failure has to be found
  // after it has printed.
  for (const auto& [program, args] : table) {
    const Result r = run(*program, args, "", "/dev/full");
    EXPECT_EQ(r.status, 1) << args[0];
    EXPECT_NE(r.err.find("cannot write to standard output"), std::string::npos) << args[0] << r.err;
  }
}

// A file size limit makes every regular file stop growing early (EFBIG, the
// signal ignored): the disk-full case without a disk to fill.
const std::string kSmallFiles = "trap '' XFSZ; ulimit -f 40; ";

TEST(ToolOutput, AFailedWriteLeavesTheOldFileAndNoPartialOne) {
  const std::string d = folder("partial");
  const struct {
    std::vector<std::string> args;
    std::string out;
  } table[] = {
      {{"mod2wav", kSong, d + "/song.wav", "--seconds", "10"}, d + "/song.wav"},
      {{"clip2png", "100", d + "/clip.png"}, d + "/clip.png"},
      {{"iff2png", kData + "/opening.lbm", d + "/opening.png"}, d + "/opening.png"},
  };
  for (const auto& c : table) {
    // The old content has to be there before the run: finding it unchanged afterwards shows that
    // the tool does not touch the target until its new data is complete.
    std::ofstream(c.out) << "old";
    const Result r = run(kAsset, c.args, kSmallFiles);
    EXPECT_EQ(r.status, 1) << c.args[0];
    EXPECT_EQ(r.err, "syksy-asset: cannot write " + c.out + ": File too large\n");
    EXPECT_EQ(slurp(c.out), "old");
  }
  // No temporary file is left behind.
  EXPECT_EQ(files_in(d), (std::vector<std::string>{"clip.png", "opening.png", "song.wav"}));
  // The same command without the limit must succeed, so the failure above came from the limit
  // alone. It also shows that a finished file does replace the old one: 44 bytes of header and ten
  // seconds of samples.
  ASSERT_EQ(run(kAsset, table[0].args).status, 0);
  EXPECT_EQ(slurp(table[0].out).size(), 44u + 441000);
}

TEST(ToolOutput, AFailedCaptureNamesTheFileAndLeavesNothingThatLooksComplete) {
  const std::string d = folder("capture-partial");
  // The first frame is larger than the limit; then the sound is.
  Result r = run(kCapture, {"--out", d + "/frames", "--every", "1", "--seconds", "1", "--quiet"}, kSmallFiles);
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("cannot write " + d + "/frames/frame000000.png: File too large"), std::string::npos) << r.err;
  // The folder itself must exist, or the listing would throw, but it may hold neither a frame nor
  // any other file.
  EXPECT_EQ(files_in(d + "/frames"), std::vector<std::string>{});

  // Without --every no frames are written, so the sound is the first file to pass the limit: three
  // seconds are 132300 bytes of samples.
  r = run(kCapture, {"--out", d + "/sound", "--seconds", "3", "--quiet"}, kSmallFiles);
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("cannot write " + d + "/sound/audio.wav: File too large"), std::string::npos) << r.err;
  EXPECT_EQ(files_in(d + "/sound"), std::vector<std::string>{});

  // A regular file stands where the output folder should go. No size limit is set here, so the
  // failure is about the folder and not about writing.
  std::ofstream(d + "/file") << "x";
  r = run(kCapture, {"--out", d + "/file", "--seconds", "1", "--quiet"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("cannot create " + d + "/file: not a folder"), std::string::npos) << r.err;
}

TEST(ToolInput, AFolderIsCalledAFolder) {
  // The folder is both the input and the place for the output, and it does exist, so the message
  // can only be about what kind of thing it is.
  const std::string d = folder("input");
  const std::vector<std::vector<std::string>> table = {
      {"iff2png", d, d + "/x.png"}, {"mod2wav", d, d + "/x.wav"}, {"modinfo", d},
      {"3dsinfo", d},                {"mtlwrite", d},
  };
  for (const auto& args : table) {
    // On Linux fopen can open a folder for reading and only the read fails, so a good message
    // needs a check beforehand. load() in the music commands calls tool_input for this before it
    // reads.
    const Result r = run(kAsset, args);
    EXPECT_EQ(r.status, 1) << args[0];
    EXPECT_EQ(r.err, "syksy-asset: cannot read " + d + ": it is a directory\n") << args[0];
  }
  const Result r = run(kAsset, {"iff2png", d + "/missing.lbm", d + "/x.png"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "syksy-asset: cannot read " + d + "/missing.lbm: No such file or directory\n");
}

// ---- 3D Studio commands ----

// A chunk walk of the test's own: enough of the format to know what every
// reader must find.
struct Chunk {
  // Both positions count from the start of the whole file, and end is one past the last byte, so
  // the two can be passed straight back to children().
  int id;
  size_t body, end;  // body start (after the header), end of the chunk
};

// Lists the chunks lying side by side between two positions, without going into them. A caller has
// to pass a start that lies beyond the parent's own data. A walk that meets a broken length
// returns the chunks found so far.
std::vector<Chunk> children(const std::string& f, size_t from, size_t end) {
  std::vector<Chunk> list;
  while (from + 6 <= end) {
    const int id = static_cast<uint8_t>(f[from]) | static_cast<uint8_t>(f[from + 1]) << 8;
    uint32_t len = 0;
    // Copied out byte by byte because a chunk may start at any position, even an odd one, where
    // reading a 32-bit value directly is not allowed.
    std::memcpy(&len, f.data() + from + 2, 4);
    // The length counts the six header bytes too, so a chunk at 6 with length 20 has its body at
    // 12 and the next chunk at 26. Refusing less than 6 also keeps a zero length from looping
    // forever.
    if (len < 6 || from + len > end) break;
    list.push_back({id, from + 6, from + len});
    from += len;
  }
  return list;
}
// Gives the first chunk with that id, or null. The pointer leads into the list passed in, so the
// list must be a variable that outlives it, not a temporary.
const Chunk* child(const std::vector<Chunk>& list, int id) {
  for (const Chunk& c : list)
    if (c.id == id) return &c;
  return nullptr;
}
uint32_t u16_at(const std::string& f, size_t at) {
  // The low byte comes first. Without the casts a char of 0xFF could be negative and fill the
  // upper bits of the result.
  return static_cast<uint8_t>(f[at]) | static_cast<uint8_t>(f[at + 1]) << 8;
}
// Quotes keep every name a single field on the line: an object without a material prints "" and
// not nothing.
std::string word(const std::string& s) {
  return s.empty() || s.find(' ') != std::string::npos ? "\"" + s + "\"" : s;
}

// What 3dsinfo must print for a file, worked out from its chunks.
std::string expected_info(const std::string& f) {
  // Six skips the header of the main chunk. The walk relies on a whole file: the editor and
  // keyframer sections, and the parts every mesh and node needs, are used without a test for null.
  const std::vector<Chunk> top = children(f, 6, f.size());
  const std::vector<Chunk> editor = children(f, child(top, 0x3D3D)->body, child(top, 0x3D3D)->end);
  const Chunk* kf_chunk = child(top, 0xB000);
  const std::vector<Chunk> kf = children(f, kf_chunk->body, kf_chunk->end);
  struct Named {
    std::string name;
    std::vector<Chunk> parts;
  };
  std::vector<Named> objects;
  for (const Chunk& c : editor) {
    if (c.id != 0x4000) continue;
    const std::string name = f.c_str() + c.body;
    // An object starts with its name, ended by a zero byte, and its chunks follow. Reading the
    // name stops at the zero, and the + 1 steps over it.
    objects.push_back({name, children(f, c.body + name.size() + 1, c.end)});
  }
  // A track's key count: flags, 8 bytes, then the count.
  auto keys = [&](const std::vector<Chunk>& node, int track) {
    const Chunk* t = child(node, track);
    // Minus one tells a track that is absent from one that has no keys. The mesh lines need that
    // difference, while the camera line turns it into 0.
    return t ? static_cast<int>(u16_at(f, t->body + 10)) : -1;
  };
  // A camera and its target carry the same name and differ only in chunk id, so both are needed to
  // find a node. With no match the list is empty and every track counts as absent.
  auto node_named = [&](int id, const std::string& name) -> std::vector<Chunk> {
    for (const Chunk& c : kf) {
      if (c.id != id) continue;
      std::vector<Chunk> parts = children(f, c.body, c.end);
      if (f.c_str() + child(parts, 0xB010)->body == name) return parts;
    }
    return {};
  };
  std::string text;
  // Object lines follow the order of the keyframer's nodes, not the order in which the meshes are
  // defined.
  for (const Chunk& c : kf) {
    if (c.id != 0xB002) continue;
    const std::vector<Chunk> node = children(f, c.body, c.end);
    const Chunk* header = child(node, 0xB010);
    const std::string name = f.c_str() + header->body;
    // After the name come its zero byte and four more bytes, hence the 5. The cast to a signed
    // 16-bit value turns 0xFFFF into -1, which the scenes use for a node without a parent.
    const int parent = static_cast<int16_t>(u16_at(f, header->body + name.size() + 5));
    for (const Named& o : objects) {
      const Chunk* mesh = child(o.parts, 0x4100);
      // A node whose name belongs to no mesh gets no line. The break further down stops at the
      // first mesh that fits, so a node never prints twice.
      if (o.name != name || !mesh) continue;
      const std::vector<Chunk> m = children(f, mesh->body, mesh->end);
      const Chunk* faces = child(m, 0x4120);
      const int face_count = static_cast<int>(u16_at(f, faces->body));
      // The face chunk holds a two-byte count and eight bytes a face, and only then chunks of its
      // own. With 3 faces they start 26 bytes into the body.
      const std::vector<Chunk> groups = children(f, faces->body + 2 + 8 * face_count, faces->end);
      const Chunk* group = child(groups, 0x4130);
      int pos = keys(node, 0xB020), rot = keys(node, 0xB021);
      // If either track is missing both counts become 0, since the reader keeps them only as a
      // pair.
      if (pos < 0 || rot < 0) pos = rot = 0;
      text += "object " + word(name) + " vertices " + std::to_string(u16_at(f, child(m, 0x4110)->body)) +
              " faces " + std::to_string(face_count) + " material " +
              word(group ? f.c_str() + group->body : "") + " uv " + (child(m, 0x4140) ? "yes" : "no") +
              " hierarchy " + std::to_string(parent) + " poskeys " + std::to_string(pos) + " rotkeys " +
              std::to_string(rot) + "\n";
      break;
    }
  }
  for (const Named& o : objects) {
    if (!child(o.parts, 0x4700)) continue;
    const std::vector<Chunk> cam = node_named(0xB003, o.name), target = node_named(0xB004, o.name);
    text += "camera " + word(o.name) + " poskeys " + std::to_string(std::max(0, keys(cam, 0xB020))) +
            " rollkeys " + std::to_string(std::max(0, keys(cam, 0xB024))) + " targetkeys " +
            std::to_string(std::max(0, keys(target, 0xB020))) + "\n";
    // Only the first camera is described, however many the file holds.
    break;
  }
  if (const Chunk* range = child(kf, 0xB008)) {
    int32_t v[2];
    std::memcpy(v, f.data() + range->body, 8);
    text += "frames " + std::to_string(v[0]) + " " + std::to_string(v[1]) + "\n";
  }
  return text;
}

TEST(Tdsinfo, TheGeneratedScenesAsTheirChunksSayEveryLine) {
  for (const std::string& scene : kScenes) {
    const Result r = run(kAsset, {"3dsinfo", scene});
    ASSERT_EQ(r.status, 0) << scene << r.err;
    const std::string want = expected_info(slurp(scene));
    // Guards the comparison below: if the walk found next to nothing, a tool that printed just as
    // little would pass.
    EXPECT_GT(lines_in(want), 20);
    EXPECT_EQ(r.out, want) << scene;
  }
}

// The faces form a fan around vertex 0, so n vertices give n - 2 faces: 5 give (0,1,2), (0,2,3)
// and (0,3,4). The points lie on a parabola, so no three are in line and no face is flat.
Bytes small_mesh(int vertices, const std::string& material, bool uv) {
  std::vector<Vec3> v;
  std::vector<std::array<float, 2>> t;
  for (int i = 0; i < vertices; ++i) {
    v.push_back({float(i), float(i * i), 1});
    t.push_back({0.5f, float(i)});
  }
  std::vector<Face> faces;
  for (int i = 0; i + 2 < vertices; ++i) faces.push_back({0, i + 1, i + 2, 7});
  if (uv) return chunk(0x4100, {vertex_list(v), face_list(faces, material), mapping(t)});
  return chunk(0x4100, {vertex_list(v), face_list(faces, material)});
}

TEST(Tdsinfo, AParentChainAndACamera) {
  const std::string d = folder("tdsinfo");
  // Names with a space, meshes with and without mapping and three different face counts make the
  // fields of the lines differ, so swapped values would show.
  const Bytes ed = chunk(0x3D3D, {named_object("Base", {small_mesh(3, "Wood", false)}),
                                  named_object("Arm", {small_mesh(5, "Metal Grey", true)}),
                                  named_object("Hand", {small_mesh(4, "Wood", false)}),
                                  named_object("Eye Cam", {camera({0, -50, 10}, {0, 0, 0}, 5)})});
  // The camera's nodes stand before those of the meshes, yet its line is expected after them. Hand
  // has one position key but no rotation track, and so must print 0 for both.
  const Bytes kf = chunk(
      0xB000,
      {kf_header(), frame_range(5, 60),
       chunk(0xB003, {node_header("Eye Cam", -1),
                      position_track({pos_key(0, {0, -50, 10}), pos_key(60, {0, -40, 10})}),
                      roll_track({{0, 0, {}, {5}}})}),
       chunk(0xB004, {node_header("Eye Cam", -1),
                      position_track({pos_key(0, {0, 0, 0}), pos_key(30, {1, 0, 0}), pos_key(60, {0, 0, 0})})}),
       object_node("Base", -1, {position_track({pos_key(0, {0, 0, 0})}),
                                rotation_track({rot_key(0, 0, {0, 0, 1}), rot_key(60, 1, {0, 0, 1})})}),
       object_node("Arm", 0, {pivot({1, 0, 0}), position_track({pos_key(0, {0, 0, 5}), pos_key(9, {0, 0, 6})}),
                              rotation_track({rot_key(0, 0, {1, 0, 0})})}),
       // A position track without a rotation track: the reader keeps neither.
       object_node("Hand", 1, {position_track({pos_key(0, {0, 0, 5})})})});
  write_file(d + "/chain.3ds", chunk(0x4D4D, {chunk(0x0002, u32(3)), ed, kf}));
  const Result r = run(kAsset, {"3dsinfo", d + "/chain.3ds"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "object Base vertices 3 faces 1 material Wood uv no hierarchy -1 poskeys 1 rotkeys 2\n"
            "object Arm vertices 5 faces 3 material \"Metal Grey\" uv yes hierarchy 0 poskeys 2 rotkeys 1\n"
            "object Hand vertices 4 faces 2 material Wood uv no hierarchy 1 poskeys 0 rotkeys 0\n"
            "camera \"Eye Cam\" poskeys 2 rollkeys 1 targetkeys 3\n"
            "frames 5 60\n");
  // The text above is written by hand, so this line tests expected_info() itself, on which the
  // test of the generated scenes depends.
  EXPECT_EQ(r.out, expected_info(slurp(d + "/chain.3ds")));
}

TEST(Tdsinfo, FilesItCannotDescribeFailInOneLine) {
  const std::string d = folder("tdsinfo-bad");
  const Bytes ed = chunk(0x3D3D, {named_object("Base", {small_mesh(3, "Wood", false)})});
  // The sound file from which two bad ones derive: one loses its last nine bytes, so the lengths
  // in its headers reach past the end, and the other differs only in the name its node gives.
  const Bytes whole = chunk(0x4D4D, {ed, chunk(0xB000, {kf_header(), object_node("Base", -1, {})})});
  const Bytes orphan = chunk(0x4D4D, {ed, chunk(0xB000, {kf_header(), object_node("Nobody", -1, {})})});
  const struct {
    const char* name;
    Bytes bytes;
    const char* says;
  } table[] = {
      {"nokf.3ds", chunk(0x4D4D, {ed}), "no keyframer section (or corrupt chunks)"},
      {"empty.3ds", {}, "empty file"},
      {"truncated.3ds", Bytes(whole.begin(), whole.end() - 9),
       "truncated (the main chunk is longer than the file)"},
      {"other.3ds", chunk(0x3D3D, {ed}), "not a 3D Studio file (no main chunk)"},
      {"orphan.3ds", orphan, "corrupt, or a keyframer node names an object the file lacks"},
  };
  for (const auto& c : table) {
    write_file(d + "/" + c.name, c.bytes);
    const Result r = run(kAsset, {"3dsinfo", d + "/" + c.name});
    EXPECT_EQ(r.status, 1) << c.name;
    // Nothing may be printed before the failure, or a script reading the output could take half a
    // description for a whole one.
    EXPECT_EQ(r.out, "") << c.name;
    EXPECT_EQ(r.err, "syksy-asset: 3dsinfo: " + d + "/" + c.name + ": " + c.says + "\n") << c.name;
  }
  // The undamaged file must be accepted, which ties the refusals of its two variants to the change
  // made in each.
  write_file(d + "/whole.3ds", whole);
  EXPECT_EQ(run(kAsset, {"3dsinfo", d + "/whole.3ds"}).status, 0);
}

TEST(Mtlwrite, TheScenesWriteTheDemosMaterialLines) {
  // Sets leave out order and repeats, so a material that both scenes use counts once.
  std::set<std::string> demo;
  std::istringstream text(slurp(std::string(SYKSY_SOURCE_DIR) + "/data/material.txt"));
  for (std::string line; std::getline(text, line);)
    if (!line.empty()) demo.insert(line);
  const std::string d = folder("mtlwrite");
  std::set<std::string> written;
  for (const std::string& scene : kScenes) {
    const Result r = run(kAsset, {"mtlwrite", scene});
    ASSERT_EQ(r.status, 0) << r.err;
    std::istringstream lines(r.out);
    for (std::string line; std::getline(lines, line);) {
      // Blank lines were left out of the set, so a blank line from the tool fails here as well.
      EXPECT_EQ(demo.count(line), 1u) << line;
      written.insert(line);
    }
    // With a file name the command must write the same bytes that it prints without one. The
    // second scene replaces the first one's m.txt.
    ASSERT_EQ(run(kAsset, {"mtlwrite", scene, d + "/m.txt"}).status, 0);
    EXPECT_EQ(slurp(d + "/m.txt"), r.out);
  }
  // The check inside the loop allows only lines the demo has. This one adds the other direction,
  // that none of them is left out.
  EXPECT_EQ(written, demo);  // every line of the demo's text comes from a scene

  const Result none = run(kAsset, {"mtlwrite", kSong, d + "/none.txt"});
  EXPECT_EQ(none.status, 1);
  EXPECT_EQ(none.err, "syksy-asset: mtlwrite: " + kSong + ": not a 3D Studio file (no main chunk)\n");
  const Result full = run(kAsset, {"mtlwrite", kScenes[0], "/dev/full"});
  EXPECT_EQ(full.status, 1);
  // Neither failed command may leave a file: none.txt was never made, and the run to /dev/full put
  // nothing beside m.txt.
  EXPECT_EQ(files_in(d), std::vector<std::string>{"m.txt"});
}

// ---- Capture ----

std::vector<uint32_t> read_png(const std::string& path, int& width, int& height) {
  // libpng's simplified reader needs the structure cleared and its version set before the first
  // call.
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  std::vector<uint32_t> pixels;
  // A file that cannot be opened gives an empty list and leaves width and height as they were.
  if (!png_image_begin_read_from_file(&image, path.c_str())) return pixels;
  image.format = PNG_FORMAT_BGRA;
  width = static_cast<int>(image.width);
  height = static_cast<int>(image.height);
  pixels.resize(static_cast<size_t>(width) * height);
  if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) pixels.clear();
  // Drops the alpha byte, so that equal colours compare equal and black is exactly 0.
  for (uint32_t& p : pixels) p &= 0xFFFFFF;
  return pixels;
}

TEST(CaptureTool, ScaleTwoDoublesPixelsAndBlacksOddRows) {
  const std::string d = folder("scale");
  // Two captures that differ only in the scale, each with a frame picked by --every and one picked
  // by --at, since both kinds of picture have to be scaled.
  for (const char* scale : {"1", "2"})
    ASSERT_EQ(run(kCapture, {"--out", d + "/x" + scale, "--seconds", "2", "--at", "0", "--every", "100",
                             "--scale", scale, "--quiet"}).status, 0);
  for (const char* frame : {"/frame000100.png", "/at0000.png"}) {
    int w1 = 0, h1 = 0, w2 = 0, h2 = 0;
    const std::vector<uint32_t> small = read_png(d + "/x1" + frame, w1, h1);
    const std::vector<uint32_t> big = read_png(d + "/x2" + frame, w2, h2);
    ASSERT_EQ(w1, 320);
    ASSERT_EQ(h1, 240);
    ASSERT_EQ(w2, 640);
    ASSERT_EQ(h2, 480);
    // Differences are counted and checked once at the end, because a check for each of the 307200
    // pixels could flood the log.
    int wrong = 0, lit = 0;
    for (int y = 0; y < 480; ++y)
      for (int x = 0; x < 640; ++x) {
        // Every odd row is black and each even one repeats its pixels in pairs: x 5, y 6 comes
        // from x 2, y 3 of the small picture, and all of row 7 is 0.
        const uint32_t want = y % 2 ? 0 : small[(y / 2) * 320 + x / 2];
        wrong += big[y * 640 + x] != want;
        lit += want != 0;
      }
    EXPECT_EQ(wrong, 0) << frame;
    // Only 240 of the 480 rows can be lit, so this asks for more than half of those 153600 pixels.
    EXPECT_GT(lit, 640 * 240 / 2) << frame;  // a picture, not a black frame
  }
  // The timeline and the sound do not depend on the scale.
  EXPECT_EQ(slurp(d + "/x1/timeline.tsv"), slurp(d + "/x2/timeline.tsv"));
  EXPECT_EQ(slurp(d + "/x1/audio.wav"), slurp(d + "/x2/audio.wav"));
}

// The output options make ffprobe print the bare number, which atof can read. A failed run gives
// -1, which no real duration comes near. The result file has a fixed name, so only one test at a
// time may call this.
double probe_duration(const std::string& file, const char* stream) {
  const std::string out = kBuild + "/tests/tools/cli/probe.txt";
  const std::string cmd = std::string("ffprobe -v error -select_streams ") + stream +
                          " -show_entries stream=duration -of csv=p=0 " + quote(file) + " > " + out;
  if (std::system(cmd.c_str()) != 0) return -1;
  return std::atof(slurp(out).c_str());
}

TEST(CaptureTool, TheVideoLastsAsLongAsTheSound) {
  if (!have("ffmpeg") || !have("ffprobe"))
    GTEST_SKIP() << "ffmpeg is not installed (apt-get install ffmpeg): the video is not checked";
  const std::string d = folder("video");
  // A low rate keeps the run short but sets how closely the lengths can agree: one frame is 0.125
  // s, the tolerance used for the video below.
  constexpr int kFps = 8;  // the whole demo, at few frames
  const Result r = run(kCapture, {"--out", d, "--fps", std::to_string(kFps), "--mp4", d + "/demo.mp4", "--quiet"});
  ASSERT_EQ(r.status, 0) << r.err;
  // The header takes 44 bytes and each sample one, so the remaining bytes divided by the rate are
  // seconds.
  const double audio = (slurp(d + "/audio.wav").size() - 44) / 44100.0;
  const double video = probe_duration(d + "/demo.mp4", "v:0");
  EXPECT_GT(audio, 140);  // the whole song
  EXPECT_NEAR(video, audio, 1.0 / kFps);
  // The sound in the video is the whole song too, not cut at the last presented frame.
  EXPECT_NEAR(probe_duration(d + "/demo.mp4", "a:0"), audio, 0.05);
  // Nothing else is left in the folder.
  EXPECT_EQ(files_in(d), (std::vector<std::string>{"audio.wav", "demo.mp4", "timeline.tsv"}));
}

// ---- Icon ----

// The generator's icon: every hicolor size, square, and a picture (the
// painting's colours, not one flat fill), the small ones reduced from the
// same cut in linear light, so their average light stays that of the largest.
TEST(Icon, EveryHicolorSizeIsThePaintingReducedToIt) {
  // Averages each channel as light, not as stored value, by undoing the sRGB curve first. Black
  // beside white gives half the light, which is stored as about 188 and not 128, so averages of
  // stored values would shift when a picture is reduced.
  const auto mean = [](const std::vector<uint32_t>& px) {
    double sum[3] = {0, 0, 0};
    for (uint32_t p : px)
      for (int k = 0; k < 3; ++k) {
        const double v = ((p >> (8 * k)) & 0xFF) / 255.0;
        // The curve has a straight part near black: a byte of 10 is 0.039 and is divided, while 11
        // is 0.043 and takes the power.
        sum[k] += v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
      }
    return std::array<double, 3>{sum[0] / px.size(), sum[1] / px.size(), sum[2] / px.size()};
  };
  int w = 0, h = 0;
  const std::vector<uint32_t> big = read_png(kBuild + "/dist/icons/syksy-256.png", w, h);
  ASSERT_EQ(w, 256);
  ASSERT_EQ(h, 256);
  const auto reference = mean(big);
  for (int side : {16, 22, 24, 32, 48, 64, 128}) {
    // A file that cannot be read leaves w and h at the previous size, which differs from this one,
    // so the checks below catch it.
    const std::vector<uint32_t> px = read_png(kBuild + "/dist/icons/syksy-" + std::to_string(side) + ".png", w, h);
    ASSERT_EQ(w, side);
    ASSERT_EQ(h, side);
    // Works on a copy, because std::unique leaves unspecified values behind its new end and would
    // spoil the average taken from px.
    std::vector<uint32_t> distinct = px;
    std::sort(distinct.begin(), distinct.end());
    // std::unique drops only neighbours that are equal, hence the sort. The 16 pixel icon needs
    // more than 64 different colours, the 128 pixel one more than 4096.
    EXPECT_GT(std::unique(distinct.begin(), distinct.end()) - distinct.begin(), side * side / 4) << side;
    const auto m = mean(px);
    // Each channel is compared on its own, so a colour cast shows even when the overall brightness
    // is right. Light runs from 0 to 1, so the tolerance is one hundredth of full light.
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(m[k], reference[k], 0.01) << side << " channel " << k;
  }
}

}  // namespace
