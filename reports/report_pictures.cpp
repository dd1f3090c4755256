/*
 * Loads PNG pictures, sharing one decoded surface per path through the thread's outermost scope,
 * which holds its own reference to each until it ends.
 */
#include "reports/report_pictures.h"

namespace {
thread_local ReportPictureScope* tScope = nullptr;
}  // namespace

ReportPictureScope::ReportPictureScope() : outer_(tScope) {
  if (!outer_) tScope = this;
}

ReportPictureScope::~ReportPictureScope() {
  if (tScope == this) tScope = outer_;
  for (auto& [path, surface] : pictures_) cairo_surface_destroy(surface);
}

cairo_surface_t* LoadReportPicture(const std::string& path) {
  if (!tScope) return cairo_image_surface_create_from_png(path.c_str());
  // A failed load is kept too, so later calls get the same error surface without reading the file
  // again.
  auto [it, added] = tScope->pictures_.try_emplace(path, nullptr);
  if (added) it->second = cairo_image_surface_create_from_png(path.c_str());
  return cairo_surface_reference(it->second);
}
