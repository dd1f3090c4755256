#pragma once
// Reads one attribute pair of every XML element that an XPath expression
// selects into an ordered text map ("App_Config.xml", the language files).

#include <map>
#include <string>

// Key and value texts (UTF-8), keys compared case-sensitively.
using KeyValueMap = std::map<std::string, std::string>;

// Loads the file (a relative name is taken relative to the program folder),
// selects the elements matched by the XPath and inserts, for each in document
// order, (key attribute's text, value attribute's text) into the map; a key
// already in the map keeps its first value. A missing or malformed file
// leaves the map unchanged; an element without either attribute, or a bad
// XPath, ends the load silently and keeps the pairs inserted before it.
// The parser reads the file only: no network, no external or custom entities.
void LoadXmlKeyValueTable(const std::string& fileName, const std::string& xpath,
                          const std::string& keyAttribute, const std::string& valueAttribute,
                          KeyValueMap& map);
