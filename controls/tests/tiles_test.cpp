// The picture tile and the support icon: the tile's size, failed creations,
// its clicks in select and toggle mode and in the edit area (traced as the
// parent hears them), its rings, mark and strip on headless snapshots; the
// support icon's layout, hand cursor, and what its clicks open (the opener
// is replaced by a recorder), refusing programs and other schemes.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <tuple>

#include "controls/tests/test_support.h"
#include "controls/tx_messages.h"
#include "controls/tx_tiles.h"
#include "platform/ui/tests/picture_fixtures.h"

using namespace ui;
using txtest::Px;

namespace {

constexpr COLORREF kPictureColor = RGB(120, 200, 90);
constexpr COLORREF kMarkColor = RGB(230, 40, 160);
constexpr COLORREF kGreyRing = RGB(211, 211, 211), kBlueRing = RGB(5, 136, 202);

class Tiles : public txtest::ControlsTest {
 protected:
  void SetUp() override {
    ControlsTest::SetUp();
    WriteConfig({});
    StartLog();
    ASSERT_TRUE(parent.CreateTop(Rect::FromXYWH(20, 20, 600, 400)));
    ImagePainter pic(100, 60);
    pic.FillSolidRect(Rect(0, 0, 100, 60), kPictureColor);
    picture = programDir_ + "tile.png";
    ASSERT_TRUE(pic.GetImage().SavePng(picture));
    // A 16 x 16 mark: a coloured disc on opaque black, which is keyed out.
    ImagePainter m(16, 16);
    m.FillSolidRect(Rect(0, 0, 16, 16), RGB(0, 0, 0));
    m.FillSolidRect(Rect(4, 4, 12, 12), kMarkColor);
    mark = programDir_ + "mark.png";
    ASSERT_TRUE(m.GetImage().SavePng(mark));
  }
  // A tile at (x, y) with value id.
  void Make(CTxPersonalizationImage& tile, int x, int y, UINT id) {
    ASSERT_EQ(tile.CreateImage(x, y, picture, mark, &parent, id, 0, 0, 0), 1);
  }
  // The messages the parent heard since the last call, as (message, wParam, lParam).
  std::vector<std::tuple<UINT, WPARAM, LPARAM>> Heard() {
    std::vector<std::tuple<UINT, WPARAM, LPARAM>> out;
    for (const auto& n : parent.notes)
      if (n.message != WM_COMMAND) out.emplace_back(n.message, n.wParam, n.lParam);
    parent.notes.clear();
    return out;
  }

  txtest::Parent parent;
  std::string picture, mark;
};

using Note = std::tuple<UINT, WPARAM, LPARAM>;

}  // namespace

TEST_F(Tiles, SizeAndFailedCreations) {
  CTxPersonalizationImage tile;
  tile.SetGradiantColorRange(0xFF000000, 0xFF000000);  // replaced by CreateImage's defaults
  Make(tile, 10, 20, 5);
  EXPECT_EQ(tile.GetWidth(), 126);
  EXPECT_EQ(tile.GetHeight(), 96);
  EXPECT_EQ(tile.GetRectInParent(), Rect(10, 20, 126, 96));
  EXPECT_EQ(tile.GetFont()->height, 12);
  const Image shot = Snapshot(tile, "txtile-normal");
  EXPECT_EQ(shot.GetPixel(1, 1), Px(RGB(0xFC, 0xFC, 0xFC))) << "the default gradient";
  EXPECT_EQ(shot.GetPixel(30, 30), Px(kPictureColor));

  // A picture of a given size is stretched to it.
  CTxPersonalizationImage sized;
  ASSERT_EQ(sized.CreateImage(200, 20, picture, mark, &parent, 6, 30, 50, 1), 1);
  EXPECT_EQ(sized.GetRectInParent(), Rect(200, 20, 266, 66));

  // Failures: no window, nothing reported as made, the tile stays inert.
  const struct {
    const char* name;
    std::string picture, mark;
    Window* parent;
    bool logged;
  } failures[] = {
      {"missing mark", picture, programDir_ + "gone.png", &parent, false},
      {"missing picture", programDir_ + "gone.png", mark, &parent, false},
      {"no parent window for the tile", picture, mark, nullptr, true},
  };
  for (const auto& f : failures) {
    SCOPED_TRACE(f.name);
    CTxPersonalizationImage failed;
    const size_t linesBefore = LogLines().size();
    EXPECT_EQ(failed.CreateImage(300, 20, f.picture, f.mark, f.parent, 7, 0, 0, 0), 0);
    EXPECT_EQ(failed.GetSafeHwnd(), nullptr);
    failed.SetState(1);
    EXPECT_EQ(failed.GetState(), 0);
    const auto lines = LogLines();
    EXPECT_EQ(lines.size() > linesBefore, f.logged);
    if (f.logged) {
      EXPECT_NE(lines.back().find("Image not properly created"), std::string::npos);
    }
  }
}

TEST_F(Tiles, ClicksInSelectAndToggleMode) {
  CTxPersonalizationImage select, toggle;
  Make(select, 10, 10, 6110);
  Make(toggle, 200, 10, 6111);
  toggle.SetAsReportPreferences(1);
  const struct {
    const char* step;
    CTxPersonalizationImage* tile;
    int stateAfter;
    std::vector<Note> heard;
  } clicks[] = {
      {"select mode selects", &select, 1, {{WM_TX_IMAGEBTNCLICKED, 6110, 1}}},
      {"select mode: a selected tile stays, silently", &select, 1, {}},
      {"toggle mode selects", &toggle, 1, {{WM_TX_IMAGEBTNCLICKED, 6111, 1}}},
      {"toggle mode deselects", &toggle, 0, {{WM_TX_IMAGEBTNCLICKED, 6111, 0}}},
  };
  Heard();
  for (const auto& c : clicks) {
    SCOPED_TRACE(c.step);
    ui.Click(*c.tile, Point(40, 40));
    EXPECT_EQ(c.tile->GetState(), c.stateAfter);
    EXPECT_EQ(Heard(), c.heard);
  }
  // The parent deselects a tile without a message.
  select.SetState(0);
  EXPECT_EQ(select.GetState(), 0);
  EXPECT_TRUE(Heard().empty());
}

TEST_F(Tiles, TheEditAreaReportsInsteadOfSelecting) {
  CTxPersonalizationImage tile;
  Make(tile, 10, 10, 42);
  tile.SetPopupInfo("Pattern", "Edit");
  tile.FillColorAtBottom(1);
  // The edit area is known once a paint drew the strip.
  const Image shot = Snapshot(tile, "txtile-strip");
  EXPECT_EQ(shot.GetPixel(20, 66), Px(RGB(51, 165, 223))) << "the blue band";
  EXPECT_GT(txtest::CountNear(shot, RGB(255, 255, 255), 30), 10) << "white strip texts";
  const int editWidth = GetTextExtent(*tile.GetFont(), "Edit").cx;
  const Point inEdit(116 - editWidth - 16 + 2, 76 - 20);
  Heard();
  ui.MouseMove(tile, inEdit);
  ui.Click(tile, inEdit);
  EXPECT_EQ(Heard(), (std::vector<Note>{{WM_TX_CLICKEDITHOMESCREEN, 42, 0}}));
  EXPECT_EQ(tile.GetState(), 0);
  // Switched off, the strip is not drawn but its edit area stays where it was.
  tile.ShowPopupInfo(0);
  tile.Invalidate();
  EXPECT_NE(ui.ProbePixel(tile, Point(20, 66)), Px(RGB(51, 165, 223)));
  ui.Click(tile, inEdit);
  EXPECT_EQ(Heard(), (std::vector<Note>{{WM_TX_CLICKEDITHOMESCREEN, 42, 0}}));
  // Elsewhere a click selects.
  ui.MouseMove(tile, Point(30, 20));
  ui.Click(tile, Point(30, 20));
  EXPECT_EQ(Heard(), (std::vector<Note>{{WM_TX_IMAGEBTNCLICKED, 42, 1}}));
}

// The band of the strip and of a centre text lies inside the picture, along
// its bottom edge; the texts keep the tile's font, taking two lines where
// they do not fit side by side, and leave the picture's middle as it is.
TEST_F(Tiles, TextsStandOnABandInsideThePicture) {
  constexpr COLORREF kBand = RGB(51, 165, 223);
  // The picture of Make lies at (8, 8, 108, 68) in the tile.
  const Rect picture(8, 8, 108, 68);
  struct Drawn {
    std::string text;
    Rect ink;
  };
  std::vector<Drawn> drawn;
  SetDrawnTextListener([&](const DrawnText& d) { drawn.push_back({d.text, d.ink}); });
  auto inkOf = [&](const std::string& text) {
    for (const Drawn& d : drawn)
      if (d.text == text) return d.ink;
    return Rect();
  };
  const struct {
    const char* name;
    std::string info, edit, centre;
    int lines;  // of the strip's band
  } cases[] = {
      {"days and link on one line", "7 days", "Edit", "", 1},
      {"longer words on two lines", "14 Tage und mehr", "Bearbeiten", "", 2},
      {"the link alone", "", "Edit", "", 1},
      {"a centre text", "", "", "None", 1},
  };
  int oneLineHeight = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CTxPersonalizationImage tile;
    Make(tile, 10, 10, 7);
    if (!c.centre.empty()) tile.SetTextInCenter(c.centre, 0);
    if (!c.info.empty() || !c.edit.empty()) {
      tile.SetPopupInfo(c.info, c.edit);
      tile.FillColorAtBottom(1);
    }
    drawn.clear();
    const Image shot = Snapshot(tile, std::string("txtile-band-") + std::to_string(c.lines) + "-" +
                                          (c.centre.empty() ? "strip" : "centre"));
    Rect blue;
    for (int y = 0; y < shot.Height(); ++y)
      for (int x = 0; x < shot.Width(); ++x)
        if (shot.GetPixel(x, y) == Px(kBand)) blue = blue.Union(Rect(x, y, x + 1, y + 1));
    EXPECT_TRUE(picture.Contains(blue)) << "band " << blue.left << "," << blue.top << " - " << blue.right << ","
                                        << blue.bottom;
    EXPECT_EQ(blue.bottom, picture.bottom);
    // The picture's middle is the picture.
    EXPECT_EQ(shot.GetPixel(58, 25), Px(kPictureColor));
    const int height = blue.Height();
    if (c.lines == 1 && oneLineHeight == 0) oneLineHeight = height;
    if (c.lines == 2) {
      EXPECT_GT(height, oneLineHeight + 8);
    }
    for (const std::string& text : {c.info, c.edit, c.centre}) {
      if (text.empty()) continue;
      const Rect ink = inkOf(text);
      ASSERT_FALSE(ink.IsEmpty()) << text;
      EXPECT_TRUE(blue.Contains(ink)) << text;
      // In the tile's own font, not a smaller one.
      ImagePainter alone(400, 40);
      alone.FillSolidRect(Rect(0, 0, 400, 40), RGB(255, 255, 255));
      alone.SelectFont(*tile.GetFont());
      alone.SetTextColor(RGB(0, 0, 0));
      alone.TextOut(2, 2, text);
      EXPECT_NEAR(ink.Height(), txtest::InkBounds(alone.GetImage(), Px(RGB(255, 255, 255))).Height(), 1) << text;
    }
    if (c.lines == 2) {
      EXPECT_GE(inkOf(c.edit).top, inkOf(c.info).bottom - 1) << "the link under the days";
    }
  }
  SetDrawnTextListener(nullptr);
}

TEST_F(Tiles, RingsMarkAndHover) {
  CTxPersonalizationImage tile;
  Make(tile, 10, 10, 1);
  // The innermost ring shows as the last pixel column left of the picture at (8, 8).
  const Point innerRing(7, 40);
  Image shot = ui.Snapshot(tile);
  EXPECT_EQ(shot.GetPixel(innerRing.x, innerRing.y), Px(kGreyRing));
  EXPECT_EQ(txtest::CountNear(shot, kMarkColor, 10), 0);

  tile.SetState(1);
  shot = Snapshot(tile, "txtile-selected");
  EXPECT_EQ(shot.GetPixel(innerRing.x, innerRing.y), Px(kBlueRing));
  // The mark at (picture width, 0): its colour shows, its black is keyed out.
  EXPECT_EQ(shot.GetPixel(108, 8), Px(kMarkColor));
  EXPECT_NE(shot.GetPixel(101, 1), Px(RGB(0, 0, 0)));
  EXPECT_EQ(txtest::CountNear(shot, RGB(0, 0, 0), 10), 0);

  // Hovering turns the rings of an unselected tile blue; leaving restores them.
  tile.SetState(0);
  ui.MouseMove(tile, Point(40, 40));
  ui.AdvanceClock(50);
  EXPECT_EQ(ui.ProbePixel(tile, innerRing), Px(kBlueRing));
  ui.MouseMove(parent.ClientToScreen(Point(400, 300)));
  ui.AdvanceClock(50);
  EXPECT_EQ(ui.ProbePixel(tile, innerRing), Px(kGreyRing));

  tile.SetTextInCenter("Custom", 0);
  shot = Snapshot(tile, "txtile-centre-text");
  EXPECT_FALSE(txtest::InkBounds(shot, Px(kPictureColor), 60, Rect(20, 20, 100, 60)).IsEmpty());
}

// A tile made at a size decodes its picture at that size, once, however the
// pointer passes over it: a photo of any size costs the cache what the tile
// shows, and a picture that cannot be decoded (here a PNG whose header
// claims 10,950 x 10,950 pixels and whose data ends) is tried once, not at
// every paint.
TEST_F(Tiles, APictureIsDecodedOnceAtTheSizeTheTileShowsIt) {
  const std::string photo = programDir_ + "photo.jpg";
  ASSERT_TRUE(picturefixtures::WritePhotoJpeg(photo, 3000, 2000, false));
  const std::string spoiled = picturefixtures::PngClaiming(10950, 10950);
  struct Case {
    const char* name;
    bool spoil;  // the file becomes the damaged picture once the tile stands
  } cases[] = {{"a photo of 3,000 x 2,000 pixels", false}, {"a picture that cannot be decoded", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string file = programDir_ + (c.spoil ? "spoiled.jpg" : "photo.jpg");
    if (c.spoil) std::filesystem::copy_file(photo, file, std::filesystem::copy_options::overwrite_existing);
    ImageCache& cache = ImageCache::Shared();
    cache.Clear();
    CTxPersonalizationImage tile;
    ASSERT_EQ(tile.CreateImage(10, 10, file, mark, &parent, 8, 90, 100, 1), 1);
    const Image shot = Snapshot(tile, c.spoil ? "txtile-spoiled" : "txtile-photo");
    if (c.spoil) {
      ASSERT_TRUE(picturefixtures::WriteBytes(file, spoiled));
    } else {
      // The photo's colours, not the tile's grey, in the picture's place.
      EXPECT_NE(shot.GetPixel(50, 50), Px(RGB(0xFC, 0xFC, 0xFC)));
    }
    const size_t decodes = cache.Decodes();
    for (int pass = 0; pass < 3; ++pass) {
      ui.MouseMove(tile, Point(40, 40));
      ui.AdvanceClock(50);
      ui.Snapshot(tile);
      ui.MouseMove(parent.ClientToScreen(Point(400, 300)));
      ui.AdvanceClock(50);
      ui.Snapshot(tile);
    }
    EXPECT_EQ(cache.Decodes() - decodes, c.spoil ? 1u : 0u);
    // The mark and the picture at the tile's size.
    EXPECT_LE(cache.Bytes(), 16u * 16 * 4 + 100u * 90 * 4);
  }
}

// ---------------------------------------------------------------------------
// CTxSupportIcon

namespace {

class SupportIcon : public txtest::ControlsTest {
 protected:
  void SetUp() override {
    ControlsTest::SetUp();
    WriteConfig({});
    StartLog();
    ASSERT_TRUE(parent.CreateTop(Rect::FromXYWH(20, 20, 600, 400)));
    ImagePainter p(70, 70);
    p.FillSolidRect(Rect(0, 0, 70, 70), RGB(60, 150, 210));
    iconPath = programDir_ + "SupportIcon.png";
    ASSERT_TRUE(p.GetImage().SavePng(iconPath));
    CTxSupportIcon::SetOpener([this](CTxSupportIcon::TargetKind kind, const std::string& target, std::string*) {
      opened.emplace_back(kind, target);
      return true;
    });
  }
  void TearDown() override {
    CTxSupportIcon::SetOpener(nullptr);
    ControlsTest::TearDown();
  }
  void Build(CTxSupportIcon& icon, Rect rect, int showLink, const std::string& picture) {
    ASSERT_TRUE(icon.Create(kTxSupportIconClass, "", WS_CHILD | WS_VISIBLE, rect, &parent, 0));
    icon.SetTitle("Support", 1);
    icon.SetHeader("never shown");
    icon.SetInformation("Read the user's guide for help.");
    icon.SetLinkText("Guide");
    icon.RefreshDetails(picture, showLink);
  }
  std::string File(const std::string& name, bool executable) {
    const std::string path = programDir_ + name;
    std::ofstream(path) << "content";
    namespace fs = std::filesystem;
    if (executable) fs::permissions(path, fs::perms::owner_exec, fs::perm_options::add);
    return path;
  }

  txtest::Parent parent;
  std::string iconPath;
  std::vector<std::pair<CTxSupportIcon::TargetKind, std::string>> opened;
};

Window* child(Window& w, UINT id) { return w.GetDlgItem(id); }

}  // namespace

TEST_F(SupportIcon, LayoutOfTheFirstAndLaterRefreshes) {
  CTxSupportIcon icon;
  Build(icon, Rect::FromXYWH(10, 10, 250, 120), 1, iconPath);
  Window* picture = child(icon, 0xFFFF);
  Window* title = child(icon, 10012);
  Window* info = child(icon, 10014);
  Window* link = child(icon, 10015);
  ASSERT_TRUE(picture && title && info && link);
  EXPECT_EQ(picture->GetRectInParent(), Rect(0, 20, 70, 90));
  const Rect A = title->GetRectInParent();
  EXPECT_EQ(A.left, 85);
  EXPECT_EQ(A.top, 20);
  const int linkWidth = static_cast<int>(0.95 * GetTextExtent(Font("Arial", 18, FW_BOLD), "Guide").cx);
  EXPECT_EQ(link->GetRectInParent(), Rect(85, A.bottom + 5, 85 + linkWidth, A.bottom + 20));
  const Rect I = info->GetRectInParent();
  EXPECT_EQ(I.left, 85 + linkWidth);
  EXPECT_EQ(I.top, A.bottom + 5);
  EXPECT_LE(I.right, 243) << "250 less 3 %, truncated";
  EXPECT_GT(I.Height(), 20) << "word-wrapped to its text";

  const Image shot = Snapshot(icon, "txsupport-icon");
  EXPECT_EQ(shot.GetPixel(100, 0), Px(RGB(190, 190, 190))) << "the top line";
  EXPECT_EQ(shot.GetPixel(240, 110), Px(RGB(255, 255, 255)));
  EXPECT_GT(txtest::CountNear(shot, RGB(255, 142, 29), 40), 10) << "the orange title";
  EXPECT_GT(txtest::CountNear(shot, RGB(57, 153, 203), 40), 5) << "the blue link";

  // A later refresh lays out the title from the top; the picture stays.
  icon.SetTitle("Help", 0);
  icon.RefreshDetails(programDir_ + "other.png", 1);
  EXPECT_EQ(title->GetRectInParent().top, 0);
  EXPECT_EQ(picture->GetRectInParent(), Rect(0, 20, 70, 90));
  EXPECT_EQ(link->GetRectInParent(), Rect(85, A.bottom + 5, 85 + linkWidth, A.bottom + 20));
  EXPECT_EQ(ui.ProbePixel(icon, Point(100, 0)), Px(RGB(255, 255, 255)));
}

TEST_F(SupportIcon, WithoutLinkOrPicture) {
  CTxSupportIcon noLink, noPicture;
  Build(noLink, Rect::FromXYWH(10, 10, 300, 100), 0, iconPath);
  EXPECT_EQ(child(noLink, 10015), nullptr);
  const int linkWidth = static_cast<int>(0.95 * GetTextExtent(Font("Arial", 18, FW_BOLD), "Guide").cx);
  EXPECT_EQ(child(noLink, 10014)->GetRectInParent().left, 85 + linkWidth) << "the link's place stays empty";
  // No hand over the link row without a link, yet its click zone opens the target.
  noLink.SetURL("https://example.com/help");
  ui.MouseMove(noLink, Point(90, 50));
  EXPECT_EQ(ui.GetCursor(), Cursor::Arrow);
  ui.Click(noLink, Point(90, 50));
  EXPECT_EQ(opened.size(), 1u);

  Build(noPicture, Rect::FromXYWH(10, 200, 300, 100), 1, programDir_ + "gone.png");
  EXPECT_EQ(child(noPicture, 0xFFFF)->GetRectInParent(), Rect(0, 20, 1, 21));
  EXPECT_EQ(child(noPicture, 10012)->GetRectInParent().left, 15);
}

TEST_F(SupportIcon, HandCursorOverTheLinkAndThePicture) {
  CTxSupportIcon icon;
  Build(icon, Rect::FromXYWH(10, 10, 300, 120), 1, iconPath);
  const Rect link = child(icon, 10015)->GetRectInParent();
  const Rect info = child(icon, 10014)->GetRectInParent();
  const struct {
    const char* where;
    Point at;
    Cursor cursor;
  } moves[] = {
      {"over the link label", Point(link.left + 2, link.top + 5), Cursor::Hand},
      {"over the information", Point(info.left + 5, info.top + 5), Cursor::Arrow},
      {"at the picture's right edge", Point(70, 50), Cursor::Hand},
      {"right of the picture", Point(75, 100), Cursor::Arrow},
  };
  for (const auto& m : moves) {
    SCOPED_TRACE(m.where);
    ui.MouseMove(icon, m.at);
    EXPECT_EQ(ui.GetCursor(), m.cursor);
  }
}

TEST_F(SupportIcon, OpensOnlyLinksAndDocuments) {
  using Kind = CTxSupportIcon::TargetKind;
  const std::string guide = File("Guide.pdf", false);
  const struct {
    const char* name;
    std::string target;
    bool opens;
    Kind kind;
    std::string opensAs;
  } cases[] = {
      {"a web link", "https://example.com/help?x=1", true, Kind::Link, "https://example.com/help?x=1"},
      {"a web link in capitals", "HTTP://example.com", true, Kind::Link, "HTTP://example.com"},
      {"a document", guide, true, Kind::Document, guide},
      {"a document named the Windows way", programDir_ + "guide.PDF", true, Kind::Document, guide},
      {"an executable document", File("Run.pdf", true), false, Kind::Document, ""},
      {"a program", "/bin/sh", false, Kind::Document, ""},
      {"a script that is not executable", File("setup.sh", false), false, Kind::Document, ""},
      {"a desktop launcher", File("app.desktop", false), false, Kind::Document, ""},
      {"another scheme", "file:///etc/passwd", false, Kind::Document, ""},
      {"a script link", "javascript:alert(1)", false, Kind::Document, ""},
      {"a missing document", programDir_ + "gone.pdf", false, Kind::Document, ""},
  };
  CTxSupportIcon icon;
  Build(icon, Rect::FromXYWH(10, 10, 300, 120), 1, iconPath);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    icon.SetURL(c.target);
    opened.clear();
    const size_t linesBefore = LogLines().size();
    // The picture's own click, and a click in the link's zone.
    ui.Click(*child(icon, 0xFFFF), Point(30, 30));
    ui.Click(icon, Point(90, 50));
    if (c.opens) {
      ASSERT_EQ(opened.size(), 2u);
      EXPECT_EQ(opened[0].first, c.kind);
      EXPECT_EQ(opened[0].second, c.opensAs);
      EXPECT_EQ(opened[1], opened[0]);
    } else {
      EXPECT_TRUE(opened.empty());
      const auto lines = LogLines();
      ASSERT_EQ(lines.size(), linesBefore + 2);
      EXPECT_NE(lines.back().find("was not opened"), std::string::npos);
    }
  }
  // No target: nothing opens and nothing is logged; outside the zones nothing opens.
  icon.SetURL("");
  opened.clear();
  const size_t linesBefore = LogLines().size();
  ui.Click(*child(icon, 0xFFFF), Point(30, 30));
  EXPECT_EQ(LogLines().size(), linesBefore);
  icon.SetURL("https://example.com");
  ui.Click(icon, Point(250, 100));
  EXPECT_TRUE(opened.empty());
}
