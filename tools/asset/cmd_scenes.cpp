// 3dsinfo and mtlwrite: 3D Studio files through the demo's own reader and
// material text writer.
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "commands.h"
#include "file_ops.h"
#include "tds_reader.h"
#include "tool_io.h"
#include "zelsys.h"

namespace {

// A name as one word: in double quotes when it is empty or holds a space.
std::string word(const char* name) {
  const bool quote = !*name || std::strpbrk(name, " \t") != nullptr;
  return quote ? "\"" + std::string(name) + "\"" : std::string(name);
}

int refuse(const char* prefix, const char* path, const char* why) {
  std::fprintf(stderr, "%s: %s: %s\n", prefix, path, why);
  return TOOL_FAILED;
}

// A disk file opened through the reader's own file table.
struct Handle {
  FileHandle h;
  explicit Handle(const char* path) : h(fops_disk.open(path, "rb")) {}
  ~Handle() {
    if (h) fops_disk.close(h);
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
};

// The chunks every 3D Studio reader needs, with the reason when one is
// missing; null when the file has them. The reader itself checks the rest.
const char* missing_part(const char* path, bool keyframer, bool library_ok) {
  struct stat st{};
  if (stat(path, &st) != 0) return "cannot be read";
  if (st.st_size == 0) return "empty file";
  Handle f(path);
  if (!f.h) return "cannot be read";
  if (library_ok && tds_expect_chunk(f.h, TDS_MATERIAL_LIBRARY)) return nullptr;
  fops_disk.seek(f.h, 0, 0);
  const long main = tds_expect_chunk(f.h, TDS_MAIN);
  if (!main) return "not a 3D Studio file (no main chunk)";
  if (main > st.st_size) return "truncated (the main chunk is longer than the file)";
  if (!tds_find_chunk(f.h, TDS_EDITOR, main)) return "no editor section (or corrupt chunks)";
  if (!keyframer) return nullptr;
  fops_disk.seek(f.h, 6, 0);
  const long kf = tds_find_chunk(f.h, TDS_KEYFRAMER, main);
  if (!kf) return "no keyframer section (or corrupt chunks)";
  if (!tds_find_chunk(f.h, TDS_KF_HEADER, kf)) return "no keyframer header (or corrupt chunks)";
  return nullptr;
}

// Key counts of one track as the reader finds it; −1 when it finds none.
int keys(FileHandle h, const char* name, int kind, long scope) {
  int flags = 0, count = -1;
  void* k = tds_read_track(h, name, &flags, &count, kind, scope);
  std::free(k);
  return k ? count : -1;
}

}  // namespace

int asset_3dsinfo(int argc, char** argv) {
  constexpr const char* kPrefix = "syksy-asset: 3dsinfo";
  ToolArgs args;
  if (!tool_split(kPrefix, argc, argv, {}, args)) return TOOL_USAGE;
  if (args.positional.size() != 1) return asset_usage("3dsinfo");
  const char* in = args.positional[0];
  if (!tool_input("syksy-asset", in)) return TOOL_FAILED;
  if (const char* why = missing_part(in, true, false)) return refuse(kPrefix, in, why);

  fops_select(FOPS_DISK);
  zel_scene scene{};
  if (zel_scene_init(&scene) != ZEL_OK) return refuse(kPrefix, in, "out of memory");
  if (tds_read_objects(in, &scene) != ZEL_OK) {
    zel_scene_release(&scene);
    zel_scene_free(&scene);
    return refuse(kPrefix, in, "corrupt, or a keyframer node names an object the file lacks");
  }
  // The camera is read into a scene of its own: the reader frees the scene
  // when the file has no camera.
  zel_scene cam{};
  bool has_camera = zel_scene_init(&cam) == ZEL_OK && tds_read_camera(in, 1, &cam) == ZEL_OK;
  if (has_camera) zel_scene_free(&cam);

  // Tracks as the reader reads them for the scene: from the end of the
  // keyframer header, over the rest of the keyframer.
  Handle f(in);
  const long main = tds_expect_chunk(f.h, TDS_MAIN);
  const long kf = tds_find_chunk(f.h, TDS_KEYFRAMER, main);
  const long header = tds_find_chunk(f.h, TDS_KF_HEADER, kf);
  fops_disk.seek(f.h, header - 6, 1);
  const long scope = kf - header;

  for (zel_node* n = scene.list->first; n; n = n->next) {
    const zel_obj* o = n->object;
    int pos = keys(f.h, o->name, TDS_OBJECT_POSITION, scope);
    int rot = pos < 0 ? -1 : keys(f.h, o->name, TDS_OBJECT_ROTATION, scope);
    if (rot < 0) pos = rot = 0;  // the reader then leaves the node without tracks
    std::printf("object %s vertices %d faces %d material %s uv %s hierarchy %d poskeys %d rotkeys %d\n",
                word(o->name).c_str(), o->vertices, o->faces, word(o->material).c_str(),
                o->tcoord ? "yes" : "no", n->hierarchy, pos, rot);
  }
  if (has_camera) {
    const char* name = cam.camera_name;
    std::printf("camera %s poskeys %d rollkeys %d targetkeys %d\n", word(name).c_str(),
                std::max(0, keys(f.h, name, TDS_CAMERA_POSITION, scope)),
                std::max(0, keys(f.h, name, TDS_CAMERA_ROLL, scope)),
                std::max(0, keys(f.h, name, TDS_TARGET_POSITION, scope)));
  }
  if (tds_find_chunk(f.h, TDS_KF_RANGE, scope)) {
    int32_t range[2] = {};
    fops_disk.read(range, 4, 2, f.h);
    std::printf("frames %d %d\n", range[0], range[1]);
  }
  zel_scene_release(&scene);
  zel_scene_free(&scene);
  return TOOL_OK;
}

int asset_mtlwrite(int argc, char** argv) {
  constexpr const char* kPrefix = "syksy-asset: mtlwrite";
  ToolArgs args;
  if (!tool_split(kPrefix, argc, argv, {}, args)) return TOOL_USAGE;
  if (args.positional.empty() || args.positional.size() > 2) return asset_usage("mtlwrite");
  const char* in = args.positional[0];
  if (!tool_input("syksy-asset", in)) return TOOL_FAILED;
  if (const char* why = missing_part(in, false, true)) return refuse(kPrefix, in, why);
  fops_select(FOPS_DISK);

  if (args.positional.size() == 1) {
    const int lines = mtl_write(in, nullptr);
    if (lines == 0) return refuse(kPrefix, in, "no material definitions");
    return lines > 0 ? TOOL_OK : TOOL_FAILED;  // the caller reports standard output
  }
  ToolOutput out;
  if (!tool_output_reserve(out, args.positional[1])) {
    std::fprintf(stderr, "syksy-asset: %s\n", tool_output_failure(out).c_str());
    return TOOL_FAILED;
  }
  const int lines = mtl_write(in, out.temp.c_str());
  if (lines == 0) {
    tool_output_abandon(out);
    return refuse(kPrefix, in, "no material definitions");
  }
  if (!tool_output_commit(out, lines > 0)) {
    std::fprintf(stderr, "syksy-asset: %s\n", tool_output_failure(out).c_str());
    return TOOL_FAILED;
  }
  return TOOL_OK;
}
