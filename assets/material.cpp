#include "material.h"

#include <cstring>

#include "file_ops.h"
#include "texture_loader.h"

namespace {

constexpr int MTL_NAME_KEEP = ZEL_MTLNAME - 1;  // material name characters compared
constexpr int MTL_PICTURE_KEEP = ZEL_TEXNAME;   // picture name characters kept

bool is_line_end(int c) { return c == '\n' || c == -1; }

// Reads up to a tab, newline, carriage return or the end of the data, keeping
// the first `keep` characters zero-terminated in buf (keep + 1 bytes). The
// character that ends the name is pushed back for the line loop to see.
void read_name(FileHandle h, char* buf, int keep) {
  int n = 0;
  for (;;) {
    int c = fops_getc(h);
    if (c == '\t' || c == '\n' || c == '\r' || c == -1) {
      if (c != -1) fops_current->seek(h, -1, 1);
      break;
    }
    if (n < keep) buf[n++] = static_cast<char>(c);
  }
  buf[n] = 0;
}

void skip_line(FileHandle h) {
  int c;
  do c = fops_getc(h);
  while (!is_line_end(c));
}

// A run of decimal digits of which the first three count; the character that
// ends the run is consumed and returned in *separator.
std::uint32_t read_number(FileHandle h, int* separator) {
  std::uint32_t value = 0;
  int digits = 0;
  int c;
  while ((c = fops_getc(h)) >= '0' && c <= '9') {
    if (digits++ < 3) value = value * 10 + static_cast<std::uint32_t>(c - '0');
  }
  *separator = c;
  return value;
}

// Drops the object's reference to a map it no longer uses.
void give_back(Texture t) {
  if (t != nullptr && zel_del_texture(t) == 0) zel_free_texture(t);
}

// Applies the rest of a material line to o. Returns 1 when a picture could not
// be had, else 0.
int apply_line(FileHandle h, zel_obj* o) {
  int result = 0;
  for (;;) {
    int c = fops_getc(h);
    if (is_line_end(c)) return result;
    if (c == 'T' || c == 'E' || c == 'B') {
      fops_current->seek(h, 2, 1);
      char picture[MTL_PICTURE_KEEP + 1];
      read_name(h, picture, MTL_PICTURE_KEEP);
      Texture t = zel_get_texture(picture, c == 'B' ? 8 : 32);
      if (zel_add_texture(t) == -1) {
        zel_free_texture(t);
        result = 1;
        continue;
      }
      if (c == 'T') {
        give_back(o->texture);
        o->texture = t;
        o->type = (o->type & ZEL_ENV) | ZEL_TEXTURE;
      } else if (c == 'E') {
        give_back(o->env);
        o->env = t;
        o->type = (o->type & ZEL_TEXTURE) | ZEL_ENV;
      } else {
        give_back(o->bump);
        o->bump = t;
        o->type = ZEL_BUMP;
      }
    } else if (c == 'C') {
      fops_current->seek(h, 2, 1);
      std::uint32_t colour = 0;
      bool line_ended = false;
      for (int k = 0; k < 3; ++k) {
        colour <<= 8;
        // A line that ends early leaves the missing numbers 0 rather than
        // reading them from the next line.
        if (line_ended) continue;
        int separator;
        colour += read_number(h, &separator);
        line_ended = is_line_end(separator);
      }
      o->colour = colour;
      if (line_ended) return result;
    }
  }
}

}  // namespace

int mtl_read(const char* text, zel_scene* scene) {
  if (scene == nullptr) return 1;
  FileHandle h = fops_current->open(text, "rb");
  if (h == nullptr) return 1;
  int result = 0;
  for (zel_node* node = scene->list != nullptr ? scene->list->first : nullptr; node != nullptr;
       node = node->next) {
    zel_obj* o = node->object;
    if (o == nullptr || o->texture != nullptr || o->env != nullptr || o->bump != nullptr) continue;
    fops_current->seek(h, 0, 0);
    for (;;) {
      char head[3];
      for (char& ch : head) ch = static_cast<char>(fops_getc(h));
      if (std::memcmp(head, "M: ", 3) != 0) break;
      char name[MTL_NAME_KEEP + 1];
      read_name(h, name, MTL_NAME_KEEP);
      if (std::strncmp(name, o->material, MTL_NAME_KEEP) != 0) {
        skip_line(h);
        continue;
      }
      result |= apply_line(h, o);
      break;
    }
  }
  fops_current->close(h);
  return result;
}

int mem_read_materials(const void* text, std::size_t size, zel_scene* scene) {
  const long before = mem_block_size(text);
  if (mem_register_block(text, size) == 0) return 1;
  fops_select(FOPS_MEMORY);
  int result = mtl_read(static_cast<const char*>(text), scene);
  fops_select(FOPS_DISK);
  if (before < 0)
    mem_forget_block(text);
  else
    mem_register_block(text, static_cast<std::size_t>(before));
  return result;
}
