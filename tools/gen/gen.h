#pragma once
// The content generator's groups. Each writes its files into `out_dir` and
// returns 0, or prints why not and returns 1.
#include <cstdint>
#include <string>
#include <vector>

int gen_material(const std::string& out_dir);
int gen_pictures(const std::string& out_dir);
int gen_footage(const std::string& out_dir);
int gen_song(const std::string& out_dir);
int gen_scenes(const std::string& out_dir);
int gen_icon(const std::string& out_dir);  // the desktop icon, not linked in

// Shared helpers.
bool gen_write_file(const std::string& path, const std::vector<uint8_t>& bytes);
bool gen_read_file(const std::string& path, std::vector<uint8_t>& bytes);
std::string gen_source_path(const std::string& name);  // a file under data/
