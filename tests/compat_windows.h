// The few POSIX calls the tests use, on Windows (mingw-w64): included
// before every test source there (tests/CMakeLists.txt).
#pragma once
#ifdef _WIN32
#include <direct.h>
#include <io.h>

#include <cstdlib>
#include <cstring>

inline int setenv(const char* name, const char* value, int) { return _putenv_s(name, value); }
inline char* mkdtemp(char* tmpl) {
  return _mktemp_s(tmpl, std::strlen(tmpl) + 1) == 0 && _mkdir(tmpl) == 0 ? tmpl : nullptr;
}
// std::system gives the program's exit status itself; -1 when it could not run.
#define WIFEXITED(status) ((status) != -1)
#define WEXITSTATUS(status) (status)
#endif
