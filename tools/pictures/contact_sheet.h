#pragma once

#include <cairo.h>

#include <string>
#include <vector>

namespace pictures {

// Writes the contact sheet of the table's pictures as a PNG file; drawn holds
// the drawn pictures in the table's order. False when it cannot be written.
bool WriteContactSheet(const std::vector<cairo_surface_t*>& drawn, const std::string& path);

}  // namespace pictures
