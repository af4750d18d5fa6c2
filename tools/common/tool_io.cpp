/*
 * Parses command-line arguments and numbers strictly, and writes output files so that a regular
 * file appears under its final name only when complete. An output starts with tool_output_open or
 * tool_output_reserve and must end with tool_output_commit or tool_output_abandon, which share its
 * state through ToolOutput. There temp equal to path marks a device or pipe written in place, with
 * nothing to rename or remove, and error keeps an errno for tool_output_failure. Functions that
 * refuse an argument print the reason themselves and return false.
 */
#include "tool_io.h"

#include <sys/stat.h>
#include <unistd.h>
#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#endif

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "syksy_version.h"

namespace {

// Only what a plain decimal number is made of: strtod alone would also take
// "", " 5", "inf", "nan" and "0x10".
bool plain_number(const char* text, const char* allowed) {
  if (!text || !*text) return false;
  for (const char* p = text; *p; ++p)
    if (!std::strchr(allowed, *p)) return false;
  return true;
}

// Some failures leave errno at 0, and an error of 0 would read as success in tool_output_commit,
// hence the fallback.
int errno_or(int fallback) { return errno ? errno : fallback; }

// The complete file takes the place of any older one in one step.
bool replace_file(const std::string& from, const std::string& to) {
#ifdef _WIN32
  // The C library's rename will not replace an existing file there.
  if (MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING)) return true;
  // Translated to errno, because the callers report the reason through errno and strerror.
  errno = GetLastError() == ERROR_ACCESS_DENIED ? EACCES : EIO;
  return false;
#else
  return std::rename(from.c_str(), to.c_str()) == 0;
#endif
}

}  // namespace

bool tool_number(const char* prefix, const char* option, const char* text, double lo, double hi,
                 double& out, const char* expected) {
  char* end = nullptr;
  errno = 0;
  const double v = plain_number(text, "0123456789.eE+-") ? std::strtod(text, &end) : NAN;
  // end stays null when the characters were refused. "1e5" passes, "1-2" stops at the minus sign
  // and "1e400" overflows; out is written only on success.
  if (end && *end == 0 && errno == 0 && std::isfinite(v) && v >= lo && v <= hi) {
    out = v;
    return true;
  }
  if (expected)
    std::fprintf(stderr, "%s: %s '%s': expected %s\n", prefix, option, text ? text : "", expected);
  else
    std::fprintf(stderr, "%s: %s '%s': expected a number from %g to %g\n", prefix, option,
                 text ? text : "", lo, hi);
  return false;
}

bool tool_integer(const char* prefix, const char* option, const char* text, long lo, long hi,
                  long& out) {
  char* end = nullptr;
  errno = 0;
  const bool plain = plain_number(text, "0123456789+-");
  const long v = plain ? std::strtol(text, &end, 10) : 0;
  // plain is tested first because end is null without it. "+-" has only permitted characters, but
  // strtol consumes none of it, so *end is '+' and it is refused.
  if (plain && *end == 0 && errno == 0 && v >= lo && v <= hi) {
    out = v;
    return true;
  }
  std::fprintf(stderr, "%s: %s '%s': expected a whole number from %ld to %ld\n", prefix, option,
               text ? text : "", lo, hi);
  return false;
}

bool tool_input(const char* prefix, const char* path) {
  struct stat st{};
  const char* why = nullptr;
  if (stat(path, &st) != 0) {
    why = std::strerror(errno);
  } else if (S_ISDIR(st.st_mode)) {
    why = "it is a directory";
  } else if (access(path, R_OK) != 0) {
    why = std::strerror(errno);
  }
  if (why) std::fprintf(stderr, "%s: cannot read %s: %s\n", prefix, path, why);
  return why == nullptr;
}

namespace {

// A device or pipe (/dev/null, /dev/stdout) is written in place: renaming
// over it would replace the device.
bool write_in_place(ToolOutput& out) {
  struct stat st{};
  // A path that does not exist yet goes the temporary way, as a regular file does.
  if (stat(out.path.c_str(), &st) != 0) return false;
  if (S_ISDIR(st.st_mode)) {
    out.error = EISDIR;
    return false;
  }
  return !S_ISREG(st.st_mode);
}

// Creates the temporary file; its descriptor, or −1 with out.error set.
int make_temp(ToolOutput& out, const std::string& path) {
  out = ToolOutput{};
  out.path = path;
  if (write_in_place(out)) {
    out.temp = path;
    // -2 means written in place: no descriptor, and temp equals path.
    return -2;
  }
  if (out.error) return -1;
  const size_t slash = path.rfind('/');
  const std::string dir = slash == std::string::npos ? "" : path.substr(0, slash + 1);
  const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  // "out/a.wav" gives "out/.a.wav.XXXXXX"; mkstemp then replaces the X's inside name, so temp is
  // set from it afterwards.
  std::string name = dir + "." + base + ".XXXXXX";
  const int fd = mkstemp(name.data());
  if (fd < 0) {
    out.error = errno_or(EIO);
    return -1;
  }
#ifndef _WIN32
  // mkstemp's mode is 0600; the finished file gets the usual one.
  const mode_t mask = umask(0);
  umask(mask);
  fchmod(fd, 0666 & ~mask);
#endif
  out.temp = name;
  return fd;
}

}  // namespace

bool tool_output_open(ToolOutput& out, const std::string& path) {
  const int fd = make_temp(out, path);
  if (fd == -1) return false;
  out.file = fd == -2 ? std::fopen(path.c_str(), "wb") : fdopen(fd, "wb");
  if (!out.file) {
    out.error = errno_or(EIO);
    if (fd >= 0) {
      close(fd);
      unlink(out.temp.c_str());
    }
    return false;
  }
  return true;
}

bool tool_output_reserve(ToolOutput& out, const std::string& path) {
  const int fd = make_temp(out, path);
  if (fd >= 0) close(fd);
  return fd != -1;
}

bool tool_output_commit(ToolOutput& out, bool written) {
  bool ok = written;
  // After tool_output_reserve there is no stream, and written alone decides whether to rename.
  if (out.file) {
    // errno still holds the failed write's reason, as a rule.
    if (std::ferror(out.file)) {
      ok = false;
      out.error = errno_or(EIO);
    }
    errno = 0;
    // Flush and close are both checked, since buffered bytes may fail only here; the first error
    // found is kept.
    if (std::fflush(out.file) != 0 && !out.error) out.error = errno_or(EIO);
    errno = 0;
    if (std::fclose(out.file) != 0 && !out.error) out.error = errno_or(EIO);
    out.file = nullptr;
    ok = ok && out.error == 0;
  }
  // Leaves before the unlink below, which would delete the device itself.
  if (out.temp == out.path) return ok;
  if (ok && !replace_file(out.temp, out.path)) {
    out.error = errno_or(EIO);
    ok = false;
  }
  if (!ok) unlink(out.temp.c_str());
  return ok;
}

void tool_output_abandon(ToolOutput& out) {
  if (out.file) std::fclose(out.file);
  out.file = nullptr;
  if (!out.temp.empty() && out.temp != out.path) unlink(out.temp.c_str());
}

std::string tool_output_failure(const ToolOutput& out) {
  std::string s = "cannot write " + out.path;
  if (out.error) s += std::string(": ") + std::strerror(out.error);
  return s;
}

int tool_mkdir(const char* path) {
#ifdef _WIN32
  return mkdir(path);
#else
  return mkdir(path, 0755);
#endif
}

void tool_binary_stdio() {
#ifdef _WIN32
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
#endif
}

bool tool_stdout_ok(const char* prefix) {
  const bool failed = std::ferror(stdout) != 0;
  // Cleared so that a value left over from an earlier call is not reported as the flush's reason.
  errno = 0;
  if (std::fflush(stdout) == 0 && !failed) return true;
  // After an earlier failed write errno no longer says why.
  if (errno)
    std::fprintf(stderr, "%s: cannot write to standard output: %s\n", prefix, std::strerror(errno));
  else
    std::fprintf(stderr, "%s: cannot write to standard output\n", prefix);
  return false;
}

bool tool_split(const char* prefix, int argc, char** argv, std::initializer_list<const char*> valued,
                ToolArgs& out) {
  out = ToolArgs{};
  for (int i = 0; i < argc; ++i) {
    const char* a = argv[i];
    // "-" and a minus sign before a digit, as in "-5", count as positional.
    if (a[0] != '-' || a[1] == 0 || (a[1] >= '0' && a[1] <= '9')) {
      out.positional.push_back(a);
      continue;
    }
    bool known = false;
    for (const char* v : valued) known = known || std::strcmp(a, v) == 0;
    if (!known) {
      std::fprintf(stderr, "%s: unknown option '%s'\n", prefix, a);
      return false;
    }
    if (i + 1 >= argc) {
      std::fprintf(stderr, "%s: %s needs a value\n", prefix, a);
      return false;
    }
    // The next argument is the value whatever it looks like, so "--seconds -5" yields "-5". The
    // value is kept as a pointer into argv, so those strings must outlive out.
    out.options.emplace_back(a, argv[++i]);
  }
  return true;
}

const char* ToolArgs::value(const char* option) const {
  const char* v = nullptr;
  for (const auto& [name, text] : options)
    if (name == option) v = text;  // the last one counts
  return v;
}

bool tool_wants_help(int argc, char** argv) {
  // Values are scanned too: "--out -h" asks for help.
  for (int i = 0; i < argc; ++i)
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) return true;
  return false;
}

bool tool_wants_version(int argc, char** argv) {
  for (int i = 0; i < argc; ++i)
    if (std::strcmp(argv[i], "--version") == 0) return true;
  return false;
}

int tool_print_version(const char* name) {
  std::printf("%s %s\nCopyright (c) the syksy authors. MIT licence.\n", name, SYKSY_VERSION);
  return tool_stdout_ok(name) ? TOOL_OK : TOOL_FAILED;
}
