// The two 3D scenes as 3D Studio files. Each file is walked the way the demo
// reads it before it is written: a search that would leave the file or miss
// a node's tracks is a generator error.
#include <cstdio>

#include "gen.h"
#include "scene_3ds.h"

int gen_scenes(const std::string& out_dir) {
  struct Item {
    const char* name;
    Scene (*build)();
  };
  for (const Item& it : {Item{"scene1.3ds", build_tree_scene}, Item{"scene2.3ds", build_insect_scene}}) {
    const Scene scene = it.build();
    const std::vector<std::uint8_t> bytes = write_3ds(scene);
    const WalkResult walk = walk_3ds(bytes);
    std::string why = walk.error;
    if (why.empty() && walk.objects.size() != scene.objects.size()) why = "objects lost";
    for (const WalkObject& o : walk.objects)
      if (why.empty() && (o.pos_keys < 1 || o.rot_keys < 1)) why = "no tracks for " + o.name;
    if (!why.empty()) {
      std::fprintf(stderr, "syksy-gen: %s: %s\n", it.name, why.c_str());
      return 1;
    }
    if (!gen_write_file(out_dir + "/" + it.name, bytes)) {
      std::fprintf(stderr, "syksy-gen: cannot write %s\n", it.name);
      return 1;
    }
  }
  return 0;
}
