#pragma once
// HTML as plain text, for the service's update descriptions: the program
// shows what a section says, never runs or fetches anything from it.

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace ui {

// The text of the <div> sections of an HTML text whose class attribute is one
// of classNames (compared without regard to case), by the class name as
// given; a later section of a class replaces an earlier one, and a section
// with no text is left out. Parsed with libxml2's HTML parser, which
// recovers from broken markup and never loads anything (no network, no
// external entities, no files).
//
// The text: blanks collapse as a browser collapses them; paragraphs,
// headings and blocks are separated by an empty line; <br> breaks a line;
// list items are lines of their own starting "• "; script, style and head
// content is dropped; entities are decoded. Lines end in "\n".
std::map<std::string, std::string> HtmlSectionsAsText(std::string_view html,
                                                       const std::vector<std::string>& classNames);

// The text of a whole HTML text (its body), by the same rules.
std::string HtmlAsText(std::string_view html);

}  // namespace ui
