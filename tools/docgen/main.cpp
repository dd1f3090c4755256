// qeldocgen: typesets the program's user documents (the user's guide and the
// licence agreement) from plain text into PDF files at build time.
//
//   qeldocgen <input.txt> <output.pdf>
//
// The text's form: a line "# Title" is the document's title, "## Heading" a
// section heading, a line starting with "- " an item of a list, a line
// starting with "1. " (any number) a numbered step; other lines are running
// text, and a blank line ends a paragraph. Pages are A4 with a footer that
// carries the title and the page number.
#include <cairo-pdf.h>
#include <cairo.h>
#include <pango/pangocairo.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr double kPageWidth = 595.0;   // A4 in points
constexpr double kPageHeight = 842.0;
constexpr double kMargin = 64.0;
constexpr double kFooterHeight = 30.0;
constexpr double kTextWidth = kPageWidth - 2 * kMargin;
// Lowest point the running text may reach: 842 - 64 - 30 = 748. The footer is drawn below it, with
// its line at 766 and its text from 772.
constexpr double kBottom = kPageHeight - kMargin - kFooterHeight;

enum class Kind { Title, Heading, Paragraph, Item, Step };

struct Block {
  Kind kind;
  std::string text;
  // Kept with its full stop, such as "3.", and empty for the other kinds; place draws a mark only
  // when it is given a label that is not empty.
  std::string label;  // the number of a step
};

// The text is handed to Pango as markup, where a bare "&" or "<" would be read as syntax. The
// escaped copy belongs to GLib and has to be released with g_free.
std::string escapeMarkup(const std::string& s) {
  char* e = g_markup_escape_text(s.c_str(), static_cast<gssize>(s.size()));
  std::string out(e);
  g_free(e);
  return out;
}

bool startsWith(const std::string& s, const std::string& p) { return s.compare(0, p.size(), p) == 0; }

// Turns lines into blocks. A line either starts a block or is joined with a space to the one that
// is still open.
std::vector<Block> parse(std::istream& in) {
  std::vector<Block> blocks;
  std::string line;
  // Points into the vector, whose elements may move on push_back. That is why each push_back below
  // is followed at once by setting it anew or clearing it.
  Block* open = nullptr;
  while (std::getline(in, line)) {
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
    // Trailing spaces are gone by now, so a line of spaces counts as blank, and a "- " with
    // nothing after it is just "-", which does not start an item.
    if (line.empty()) {
      open = nullptr;
      continue;
    }
    if (startsWith(line, "## ")) {
      blocks.push_back({Kind::Heading, line.substr(3), ""});
      open = nullptr;
    } else if (startsWith(line, "# ")) {
      blocks.push_back({Kind::Title, line.substr(2), ""});
      open = nullptr;
    } else if (startsWith(line, "- ")) {
      blocks.push_back({Kind::Item, line.substr(2), ""});
      open = &blocks.back();
    } else if (size_t dot = line.find(". "); dot != std::string::npos && dot > 0 && dot < 3 &&
                                               line.find_first_not_of("0123456789") == dot) {
      // For "12. Press" the dot is at 2, the label is "12." and the text starts at 4. Numbers have
      // at most two digits, so a line starting with "2024. " stays running text.
      blocks.push_back({Kind::Step, line.substr(dot + 2), line.substr(0, dot + 1)});
      open = &blocks.back();
    } else if (open && (line[0] == ' ' || open->kind == Kind::Paragraph)) {
      // An item or step goes on only with an indented line, a paragraph with any. The search finds
      // something in every case, since the line is not empty and does not end in a space.
      size_t start = line.find_first_not_of(' ');
      open->text += " " + line.substr(start);
    } else {
      blocks.push_back({Kind::Paragraph, line, ""});
      open = &blocks.back();
    }
  }
  return blocks;
}

// Lays blocks out from top to bottom, with y_ as the place reached on the current page. Call add
// for the blocks in order, then finish once. The cairo context is borrowed and must outlive this
// object.
class Typesetter {
 public:
  Typesetter(cairo_t* cr, std::string title) : cr_(cr), title_(std::move(title)) {}

  void add(const Block& b) {
    // Running text after a list keeps a little distance from it.
    const bool afterList = lastKind_ == Kind::Item || lastKind_ == Kind::Step;
    lastKind_ = b.kind;
    switch (b.kind) {
      case Kind::Title:
        place(b.text, "Liberation Sans Bold 22", 0, 0, 18, 0x2C7FB8, "");
        break;
      case Kind::Heading:
        place(b.text, "Liberation Sans Bold 14", 0, 14, 6, 0x5E9A05, "", true);
        break;
      case Kind::Paragraph:
        place(b.text, "Liberation Serif 11", 0, afterList ? 6 : 0, 8, 0x363636, "");
        break;
      // The mark goes 16 points left of the text, so an indent of 18 puts the bullet 2 points
      // inside the margin and a step's 22 puts its number 6 points inside.
      case Kind::Item:
        place(b.text, "Liberation Serif 11", 18, 0, 4, 0x363636, "\u2022");
        break;
      case Kind::Step:
        place(b.text, "Liberation Serif 11", 22, 0, 4, 0x363636, b.label);
        break;
    }
  }

  // newPage draws the footer of the page it leaves, so the last page gets its footer only here.
  void finish() { footer(); }

 private:
  // Places one block line by line; what does not fit on the rest of the page
  // goes on the next one.
  void place(const std::string& text, const char* font, double indent, double before, double after,
             unsigned rgb, const std::string& label, bool keepWithNext = false) {
    PangoLayout* layout = pango_cairo_create_layout(cr_);
    PangoFontDescription* desc = pango_font_description_from_string(font);
    pango_layout_set_font_description(layout, desc);
    pango_layout_set_width(layout, static_cast<int>((kTextWidth - indent) * PANGO_SCALE));
    pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
    pango_layout_set_markup(layout, escapeMarkup(text).c_str(), -1);
    int w = 0, h = 0;
    pango_layout_get_size(layout, &w, &h);
    // Height of the whole block, needed only to keep a heading with its text. A heading 16 high at
    // a y_ of 690 would need 690 + 16 + 45 = 751, more than 748, and moves to the next page.
    double height = h / static_cast<double>(PANGO_SCALE);
    // At the top of a page the space before a block is dropped.
    if (y_ > kMargin) y_ += before;
    // A heading goes on with at least three lines of what follows it.
    if (keepWithNext && y_ + height + 45 > kBottom && y_ > kMargin) newPage();
    // A paragraph longer than what is left is split between its lines.
    PangoLayoutIter* iter = pango_layout_get_iter(layout);
    bool first = true;
    do {
      PangoLayoutLine* line = pango_layout_iter_get_line_readonly(iter);
      PangoRectangle logical;
      pango_layout_iter_get_line_extents(iter, nullptr, &logical);
      const double lineHeight = logical.height / static_cast<double>(PANGO_SCALE);
      if (y_ + lineHeight > kBottom) newPage();
      // Pango counts both values from the top of the layout, so their difference is the baseline
      // within this line and still holds after a page break. With a baseline of 40, a line top of
      // 28 and y_ at 64, the line sits at 76.
      const double baseline = y_ + pango_layout_iter_get_baseline(iter) / static_cast<double>(PANGO_SCALE) -
                              logical.y / static_cast<double>(PANGO_SCALE);
      // Set anew for each line, because newPage draws a footer and leaves its grey behind.
      setColour(rgb);
      if (first && !label.empty()) {
        PangoLayout* mark = pango_cairo_create_layout(cr_);
        pango_layout_set_font_description(mark, desc);
        pango_layout_set_text(mark, label.c_str(), -1);
        // A layout is placed by its top left corner but a single line by its baseline, so the
        // mark's own baseline is taken off to make the two line up.
        cairo_move_to(cr_, kMargin + indent - 16, baseline - pango_layout_get_baseline(mark) / (double)PANGO_SCALE);
        pango_cairo_show_layout(cr_, mark);
        g_object_unref(mark);
      }
      cairo_move_to(cr_, kMargin + indent, baseline);
      pango_cairo_show_layout_line(cr_, line);
      y_ += lineHeight;
      first = false;
    } while (pango_layout_iter_next_line(iter));
    pango_layout_iter_free(iter);
    // This may carry y_ past kBottom; the next block's first line then turns the page.
    y_ += after;
    pango_font_description_free(desc);
    g_object_unref(layout);
  }

  void setColour(unsigned rgb) {
    cairo_set_source_rgb(cr_, (rgb >> 16 & 0xFF) / 255.0, (rgb >> 8 & 0xFF) / 255.0, (rgb & 0xFF) / 255.0);
  }

  void footer() {
    setColour(0xB0B0B0);
    cairo_set_line_width(cr_, 0.5);
    cairo_move_to(cr_, kMargin, kPageHeight - kMargin - 12);
    cairo_line_to(cr_, kPageWidth - kMargin, kPageHeight - kMargin - 12);
    cairo_stroke(cr_);
    PangoLayout* layout = pango_cairo_create_layout(cr_);
    PangoFontDescription* desc = pango_font_description_from_string("Liberation Sans 8");
    pango_layout_set_font_description(layout, desc);
    pango_layout_set_width(layout, static_cast<int>(kTextWidth * PANGO_SCALE));
    setColour(0x808080);
    pango_layout_set_text(layout, title_.c_str(), -1);
    cairo_move_to(cr_, kMargin, kPageHeight - kMargin - 6);
    pango_cairo_show_layout(cr_, layout);
    // The same layout is drawn twice at the same spot, the title on the left and the page number
    // on the right. The alignment works because the width was set.
    pango_layout_set_alignment(layout, PANGO_ALIGN_RIGHT);
    const std::string number = "Page " + std::to_string(page_);
    pango_layout_set_text(layout, number.c_str(), -1);
    cairo_move_to(cr_, kMargin, kPageHeight - kMargin - 6);
    pango_cairo_show_layout(cr_, layout);
    pango_font_description_free(desc);
    g_object_unref(layout);
  }

  void newPage() {
    // Comes before the page is shown and the number raised, so it lands on the page being left and
    // carries that page's number.
    footer();
    cairo_show_page(cr_);
    ++page_;
    y_ = kMargin;
  }

  cairo_t* cr_;
  std::string title_;
  Kind lastKind_ = Kind::Title;
  double y_ = kMargin;
  int page_ = 1;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: qeldocgen <input.txt> <output.pdf>\n");
    return 2;
  }
  std::ifstream in(argv[1]);
  if (!in) {
    std::fprintf(stderr, "qeldocgen: cannot read %s\n", argv[1]);
    return 1;
  }
  // Everything is parsed before any typesetting, because the first page's footer already needs the
  // title. The first title wins, and without one it stays empty.
  const std::vector<Block> blocks = parse(in);
  std::string title;
  for (const Block& b : blocks)
    if (b.kind == Kind::Title) {
      title = b.text;
      break;
    }
  // The PDF grows under a temporary name and takes the real one only when complete, so a failed
  // run does not leave half a document at the output path.
  const std::string temp = std::string(argv[2]) + ".tmp";
  cairo_surface_t* surface = cairo_pdf_surface_create(temp.c_str(), kPageWidth, kPageHeight);
  cairo_pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_TITLE, title.c_str());
  cairo_pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_CREATOR, "qeldocgen");
  cairo_t* cr = cairo_create(surface);
  Typesetter t(cr, title);
  for (const Block& b : blocks) t.add(b);
  t.finish();
  cairo_destroy(cr);
  // Finishing writes out what is still pending, so the status is read after it and before the
  // surface is released. Cairo reports an earlier failure, such as a file it could not open,
  // through this same status.
  cairo_surface_finish(surface);
  const bool ok = cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS;
  cairo_surface_destroy(surface);
  if (!ok || std::rename(temp.c_str(), argv[2]) != 0) {
    std::fprintf(stderr, "qeldocgen: cannot write %s\n", argv[2]);
    std::remove(temp.c_str());
    return 1;
  }
  return 0;
}
