#pragma once
// Named figures in sections, written as "section.name value" lines or as one
// JSON object of sections, in the order they were added.

#include <cstdio>
#include <string>
#include <vector>

class FigureWriter {
 public:
  void Section(const std::string& name);
  void Add(const std::string& name, double value);
  void AddText(const std::string& name, const std::string& value);
  void Write(FILE* out, bool json) const;

 private:
  struct Figure {
    std::string name, value;  // value already in its written form
    bool text;
  };
  struct Group {
    std::string name;
    std::vector<Figure> figures;
  };
  std::vector<Group> groups_;
};

// The JSON form of a text: quoted, with quotes, backslashes and control
// characters escaped.
std::string JsonString(const std::string& text);
