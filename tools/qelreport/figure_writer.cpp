/*
 * Collects figures in sections and prints them as lines or JSON. Values become text when added,
 * and a flag remembers which need quotes in JSON. Write only walks the stored groups, so it can be
 * called repeatedly and in either form.
 */
#include "tools/qelreport/figure_writer.h"

#include <cmath>

void FigureWriter::Section(const std::string& name) { groups_.push_back({name, {}}); }

// NaN and infinity are stored as 0, since JSON has no number for them.
void FigureWriter::Add(const std::string& name, double value) {
  char text[64];
  // Enough digits to give back every float and most doubles exactly.
  std::snprintf(text, sizeof text, "%.10g", std::isfinite(value) ? value : 0.0);
  // back() needs a group, so figures added before any Section go under "figures".
  if (groups_.empty()) Section("figures");
  groups_.back().figures.push_back({name, text, false});
}

void FigureWriter::AddText(const std::string& name, const std::string& value) {
  if (groups_.empty()) Section("figures");
  groups_.back().figures.push_back({name, value, true});
}

std::string JsonString(const std::string& text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
      out += escaped;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

void FigureWriter::Write(FILE* out, bool json) const {
  if (!json) {
    for (const Group& g : groups_)
      for (const Figure& f : g.figures) std::fprintf(out, "%s.%s %s\n", g.name.c_str(), f.name.c_str(), f.value.c_str());
    return;
  }
  std::fputs("{", out);
  for (size_t i = 0; i < groups_.size(); ++i) {
    std::fprintf(out, "%s\n  %s: {", i ? "," : "", JsonString(groups_[i].name).c_str());
    const auto& figures = groups_[i].figures;
    for (size_t k = 0; k < figures.size(); ++k)
      std::fprintf(out, "%s\n    %s: %s", k ? "," : "", JsonString(figures[k].name).c_str(),
                   figures[k].text ? JsonString(figures[k].value).c_str() : figures[k].value.c_str());
    std::fputs("\n  }", out);
  }
  std::fputs("\n}\n", out);
}
