#include "shell/xml_key_value.h"

#include <pugixml.hpp>

#include "shell/app_paths.h"

void LoadXmlKeyValueTable(const std::string& fileName, const std::string& xpath,
                          const std::string& keyAttribute, const std::string& valueAttribute,
                          KeyValueMap& map) {
  // pugixml never fetches anything: it reads this one file, skips a DOCTYPE
  // and expands only the five predefined entities and character references.
  pugi::xml_document doc;
  const std::string path = ResolveProgramPath(fileName);
  pugi::xml_parse_result parsed = doc.load_file(path.c_str(), pugi::parse_default, pugi::encoding_auto);
  if (!parsed) return;  // missing or malformed: nothing is taken from it

  pugi::xpath_node_set nodes;
  try {
    nodes = doc.select_nodes(xpath.c_str());
  } catch (const pugi::xpath_exception&) {
    return;
  }
  nodes.sort();  // document order
  for (const pugi::xpath_node& n : nodes) {
    pugi::xml_node element = n.node();
    pugi::xml_attribute key = element.attribute(keyAttribute.c_str());
    pugi::xml_attribute value = element.attribute(valueAttribute.c_str());
    if (!element || !key || !value) return;
    map.emplace(key.value(), value.value());  // keeps the first of equal keys
  }
}
