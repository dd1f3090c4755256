#pragma once
// The pictures drawn on report pages (the banner logos), loaded once per
// report set.
//
// While a ReportPictureScope lives on a thread, LoadReportPicture gives the
// same cairo surface for the same file every time on that thread: the file
// is decoded once, and a PDF file, which stores each surface once however
// many pages paint it, holds the picture once. Without a scope every call
// decodes the file anew.

#include <cairo.h>

#include <map>
#include <string>

// A new reference to the picture of the PNG file at path; the caller gives it
// back with cairo_surface_destroy. A file that does not load gives cairo's
// error surface (check cairo_surface_status), as
// cairo_image_surface_create_from_png does.
cairo_surface_t* LoadReportPicture(const std::string& path);

// Keeps the pictures loaded on this thread until it ends. Scopes nest: the
// outermost one keeps the pictures.
class ReportPictureScope {
 public:
  ReportPictureScope();
  ~ReportPictureScope();
  ReportPictureScope(const ReportPictureScope&) = delete;
  ReportPictureScope& operator=(const ReportPictureScope&) = delete;

 private:
  friend cairo_surface_t* LoadReportPicture(const std::string& path);
  std::map<std::string, cairo_surface_t*> pictures_;
  ReportPictureScope* outer_;
};
