/*
 * Parses HTML with libxml2 and renders parts of the node tree as plain text. The Doc owns the
 * nodes, so each entry point keeps it alive until the walk is done. One entry point searches the
 * tree for matching div elements and renders their children; the other renders from the root. Each
 * rendering uses a new TextWriter, whose output and pending blank carry across nested elements, so
 * blanks and breaks collapse over tag borders too.
 */
#include "platform/ui/text/html_text.h"

#include <libxml/HTMLparser.h>
#include <libxml/tree.h>

#include <memory>

#include "platform/ui/text/utf8.h"

namespace ui {

namespace {

struct DocFree {
  void operator()(xmlDoc* d) const { xmlFreeDoc(d); }
};
using Doc = std::unique_ptr<xmlDoc, DocFree>;

Doc parse(std::string_view html) {
  // NONET: nothing is fetched; no DTD loading or entity substitution from
  // outside; recover from broken markup quietly.
  const int options =
      HTML_PARSE_RECOVER | HTML_PARSE_NONET | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING;
  return Doc(htmlReadMemory(html.data(), static_cast<int>(html.size()), nullptr, "UTF-8", options));
}

std::string nameOf(const xmlNode* n) { return CaseFold(reinterpret_cast<const char*>(n->name)); }

bool isOneOf(const std::string& name, std::initializer_list<const char*> names) {
  for (const char* n : names)
    if (name == n) return true;
  return false;
}

// Collects text with HTML's blank collapsing and block breaks.
class TextWriter {
 public:
  void Walk(const xmlNode* node) {
    for (const xmlNode* n = node; n; n = n->next) {
      if (n->type == XML_TEXT_NODE || n->type == XML_CDATA_SECTION_NODE) {
        words(reinterpret_cast<const char*>(n->content));
        continue;
      }
      if (n->type != XML_ELEMENT_NODE) continue;
      const std::string name = nameOf(n);
      if (isOneOf(name, {"script", "style", "head", "title", "noscript", "template"})) continue;
      if (name == "br") {
        lineBreak();
        continue;
      }
      const bool paragraph =
          isOneOf(name, {"p", "h1", "h2", "h3", "h4", "h5", "h6", "ul", "ol", "table", "blockquote", "pre", "hr"});
      const bool line = isOneOf(name, {"div", "li", "tr", "dt", "dd", "section", "article", "header", "footer"});
      if (paragraph) blankLine();
      if (line) lineBreak();
      if (name == "li") {
        out_ += "\u2022 ";
        pendingSpace_ = false;
      }
      Walk(n->children);
      if (paragraph) blankLine();
      if (line) lineBreak();
      // Keeps cells of a row apart: "a" and "b" in two cells give "a b". After the last cell, the
      // row's lineBreak drops the blank.
      if (isOneOf(name, {"td", "th"})) pendingSpace_ = !atLineStart();
    }
  }

  // Leaves exactly one "\n" at the end, or an empty string when there was no text, which
  // findSections relies on to skip a section. Moves the buffer out, so call it last.
  std::string Take() {
    while (!out_.empty() && out_.back() == '\n') out_.pop_back();
    if (!out_.empty()) out_ += '\n';
    return std::move(out_);
  }

 private:
  bool atLineStart() const { return out_.empty() || out_.back() == '\n'; }

  void words(const char* text) {
    for (const char* p = text; p && *p; ++p) {
      const char c = *p;
      if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f') {
        // A blank is only noted here and written before the next visible character, so runs become
        // one space and blanks at either end of a line vanish.
        pendingSpace_ = !atLineStart();
        continue;
      }
      if (pendingSpace_) out_ += ' ';
      pendingSpace_ = false;
      out_ += c;
    }
  }
  void lineBreak() {
    if (!out_.empty() && !atLineStart()) out_ += '\n';
    pendingSpace_ = false;
  }
  void blankLine() {
    lineBreak();
    // "a" becomes "a\n" in lineBreak and "a\n\n" here; a second call adds nothing, so a closing
    // and an opening paragraph share one empty line.
    if (!out_.empty() && out_.size() >= 2 && out_.compare(out_.size() - 2, 2, "\n\n") != 0) out_ += '\n';
    pendingSpace_ = false;
  }

  std::string out_;
  bool pendingSpace_ = false;
};

std::string textOf(const xmlNode* children) {
  TextWriter w;
  w.Walk(children);
  return w.Take();
}

void findSections(const xmlNode* node, const std::vector<std::string>& folded,
                  const std::vector<std::string>& classNames, std::map<std::string, std::string>* out) {
  for (const xmlNode* n = node; n; n = n->next) {
    if (n->type != XML_ELEMENT_NODE) continue;
    if (nameOf(n) == "div") {
      if (xmlChar* cls = xmlGetProp(n, reinterpret_cast<const xmlChar*>("class"))) {
        // The whole attribute is the key, so class="a b" does not match "a".
        const std::string key = CaseFold(reinterpret_cast<const char*>(cls));
        xmlFree(cls);
        for (size_t i = 0; i < folded.size(); ++i) {
          if (key != folded[i]) continue;
          std::string text = textOf(n->children);
          // An empty section leaves an earlier result in place. Nested divs are searched
          // afterwards, so an inner match with text replaces the outer one of the same class.
          if (!text.empty()) (*out)[classNames[i]] = std::move(text);
        }
      }
    }
    findSections(n->children, folded, classNames, out);
  }
}

}  // namespace

std::map<std::string, std::string> HtmlSectionsAsText(std::string_view html,
                                                       const std::vector<std::string>& classNames) {
  std::map<std::string, std::string> out;
  Doc doc = parse(html);
  if (!doc) return out;
  std::vector<std::string> folded;
  for (const std::string& c : classNames) folded.push_back(CaseFold(c));
  findSections(xmlDocGetRootElement(doc.get()), folded, classNames, &out);
  return out;
}

std::string HtmlAsText(std::string_view html) {
  Doc doc = parse(html);
  return doc ? textOf(xmlDocGetRootElement(doc.get())) : std::string();
}

}  // namespace ui
