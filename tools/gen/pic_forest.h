#pragma once
// The lakeside birch forest of the opening and closing pictures, painted at
// dawn or under the night sky. Both use the same seeds, so the trees, the
// shore and the stones stand in the same places.
#include <string>

#include "pic_paint.h"

enum class ForestLight { dawn, night };

// A 320×240 canvas (painted at twice the size and filtered down). The dawn
// picture carries the title. Empty canvas and `err` set on failure.
// `full_size` keeps the 640×480 painting (the icon is cut from it).
Canvas paint_forest(ForestLight light, std::string& err, bool full_size = false);
