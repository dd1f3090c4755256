// The alert box headless: each style shows its buttons with their captions
// at their places (snapshots "dialogs-alert-style-<n>.png"), and injected
// clicks, keys and the close message give the table's answers.

#include "app/dialogs/alert_box.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "app/dialogs/tests/dialogs_test_support.h"
#include "shell/app_config.h"
#include "controls/tx_messages.h"
#include "platform/ui/gfx/painter.h"

namespace {

using namespace dialogtest;

constexpr size_t kCross = 9;  // the close cross instead of a button index

struct Shown {
  size_t index;   // 0: created as 1002, 1: as 1003, 2: as 1004
  int captionId;  // its caption text
  ui::UINT id;    // its control id after the style step
};

class AlertBoxTest : public DialogsTest {
 protected:
  void SetUp() override {
    DialogsTest::SetUp();
    UseProgramFolder();
  }

  // Runs a box of the style; inside its loop, check(box) looks at it and
  // act(box) answers it.
  int run(CTxAlertBox& box, const std::function<void(CTxAlertBox&)>& check,
          const std::function<void(CTxAlertBox&)>& act) {
    ui::PostTask([&] {
      check(box);
      act(box);
    });
    return static_cast<int>(box.DoModal());
  }
};

TEST_F(AlertBoxTest, EachStyleShowsItsButtonsWithTheirCaptions) {
  const std::pair<int, std::vector<Shown>> cases[] = {
      {1, {{0, 1245, 1002}, {1, 1084, 1003}, {2, 1042, 1004}}},
      {0, {{0, 1245, 1002}, {1, 1084, 1003}, {2, 1042, 1004}}},
      {2, {{0, 1234, 1002}, {2, 1042, 1004}}},
      {3, {{0, 1202, 1002}}},
      {4, {{0, 1575, 1002}, {2, 1567, 1003}}},
      {5, {{0, 1202, 1002}, {2, 1042, 1004}}},
  };
  for (const auto& [style, shown] : cases) {
    SCOPED_TRACE(style);
    CTxAlertBox box(GetLocalizedString(1082), GetLocalizedString(1348), style, nullptr, 300, 0);
    run(
        box,
        [&, style = style, &shown = shown](CTxAlertBox& b) {
          Snapshot(b, "alert-style-" + std::to_string(style));
          const ui::Rect client = b.GetClientRect();
          // The row sits 50 pixels above the bottom (the offset is not used).
          const int y = client.bottom - 50;
          std::vector<bool> visible(3, false);
          for (const Shown& s : shown) {
            CTxGradiantButton& button = b.Button(static_cast<int>(s.index));
            visible[s.index] = true;
            EXPECT_TRUE(button.IsWindowVisible()) << s.index;
            EXPECT_EQ(button.GetWindowText(), GetLocalizedString(s.captionId)) << s.index;
            EXPECT_EQ(button.GetDlgCtrlID(), s.id) << s.index;
            const ui::Rect r = button.GetRectInParent();
            EXPECT_EQ(r.top, y);
            EXPECT_EQ(r.bottom, y + 30);
            // The button's face is drawn, not the white panel.
            EXPECT_NE(ui_.ProbePixel(b, {(r.left + r.right) / 2, y + 15}), 0xFFFFFFFFu) << s.index;
          }
          for (size_t i = 0; i < 3; ++i)
            if (!visible[i]) {
              EXPECT_FALSE(b.Button(static_cast<int>(i)).IsWindowVisible()) << i;
            }
          // Right to left: 1002 ends 20 pixels from the edge, 1004 at R - 160, 1003 at R - 300.
          EXPECT_EQ(b.Button(0).GetRectInParent().right, client.right - 20);
          EXPECT_EQ(b.Button(2).GetRectInParent().right, client.right - 160);
          EXPECT_EQ(b.Button(1).GetRectInParent().right, client.right - 300);
          EXPECT_EQ(b.Button(0).GetRectInParent().left, client.right - (style == 2 || style == 3 || style == 4 ? 140 : 150));
          EXPECT_EQ(b.CloseButton().GetSafeHwnd() != nullptr && b.CloseButton().IsWindowVisible(), style == 5);
          // The title in black, bold, on the white rounded panel with its corners cut.
          EXPECT_GT(CountNear(ui_.Snapshot(b.TitleLabel()), ui::RGB(0, 0, 0), 60), 20);
          EXPECT_EQ(ui_.ProbePixel(b, {client.right / 2, 8}), 0xFFFFFFFFu);
          if (style == 5) {
            // The cross picture: a light disc with a dark X, not the bare button face.
            EXPECT_GT(CountNear(ui_.Snapshot(b.CloseButton()), ui::RGB(0x80, 0x80, 0x80), 50), 20) << LogText();
          }
        },
        [](CTxAlertBox& b) { b.EndDialog(ui::IDCANCEL); });
  }
}

TEST_F(AlertBoxTest, ClicksKeysAndTheCloseMessageGiveTheTablesAnswers) {
  enum Act { kClick, kEscape, kEnter, kCloseMessage };
  struct Case {
    int style;
    Act act;
    size_t target;
    int result;
    int secondChoice;
    int closed;
  };
  const Case cases[] = {
      {1, kClick, 0, ui::IDOK, 0, 0},          // save
      {1, kClick, 1, ui::IDOK, 1, 0},          // discard
      {1, kClick, 2, ui::IDCANCEL, 0, 0},      // cancel keeps the editor
      {7, kClick, 1, ui::IDOK, 1, 0},          // any other style is style 1
      {2, kClick, 0, ui::IDOK, 0, 0},
      {2, kClick, 2, ui::IDCANCEL, 0, 0},
      {3, kClick, 0, ui::IDOK, 0, 0},
      {4, kClick, 0, ui::IDOK, 0, 0},
      {4, kClick, 2, ui::IDCANCEL, 1, 0},      // the grey "No" in the middle place
      {5, kClick, 0, ui::IDOK, 0, 0},
      {5, kClick, 2, ui::IDCANCEL, 0, 0},
      {5, kClick, kCross, ui::IDOK, 1, 0},
      {1, kEscape, 0, ui::IDCANCEL, 0, 0},
      {4, kEscape, 0, ui::IDCANCEL, 0, 0},
      {3, kEnter, 0, ui::IDOK, 0, 0},
      {3, kCloseMessage, 0, ui::IDCANCEL, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "style " << c.style << " act " << c.act << " target " << c.target);
    CTxAlertBox box("Title", "Message", c.style, nullptr);
    const int result = run(
        box, [](CTxAlertBox&) {},
        [&](CTxAlertBox& b) {
          switch (c.act) {
            case kClick:
              ui_.Click(c.target == kCross ? static_cast<ui::Window&>(b.CloseButton())
                                           : static_cast<ui::Window&>(b.Button(static_cast<int>(c.target))));
              break;
            case kEscape: ui_.PressKey(ui::VK_ESCAPE); break;
            case kEnter: ui_.PressKey(ui::VK_RETURN); break;
            case kCloseMessage: EXPECT_TRUE(tx::PostAlertBoxClose(&b)); break;
          }
        });
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(box.secondChoice, c.secondChoice);
    EXPECT_EQ(box.closed, c.closed);
  }
}

TEST_F(AlertBoxTest, RowOffsetMovesTheButtonsOnlyWhenAsked) {
  for (int use : {0, 1}) {
    CTxAlertBox box("T", "M", 3, nullptr, 12, use);
    run(
        box,
        [&](CTxAlertBox& b) {
          EXPECT_EQ(b.Button(0).GetRectInParent().top, b.GetClientRect().bottom - 50 + (use ? 12 : 0));
        },
        [](CTxAlertBox& b) { b.EndDialog(ui::IDOK); });
  }
}

TEST_F(AlertBoxTest, AMessageOfMoreLinesPushesTheButtonsDownInsteadOfTouchingThem) {
  const std::string two = "You have changed settings that are not saved yet. Do you want to save them?";
  const std::string three = two + " " + two;
  for (const std::string& message : {two, three}) {
    SCOPED_TRACE(message.size());
    CTxAlertBox box("Unsaved changes", message, 3, nullptr);
    run(
        box,
        [&](CTxAlertBox& b) {
          const ui::Image shot = Snapshot(b, "alert-lines-" + std::to_string(message.size()));
          const ui::Rect label = b.MessageLabel().GetRectInParent();
          const ui::Rect button = b.Button(0).GetRectInParent();
          // The message's ink ends at least 10 pixels above the buttons.
          int lastInk = -1;  // the lowest dark (text) pixel above the buttons
          for (int y = label.top; y < button.top; ++y)
            for (int x = label.left; x < label.right; ++x)
              if ((shot.GetPixel(x, y) & 0xFF) < 0x60) lastInk = y;
          ASSERT_GT(lastInk, label.top);
          EXPECT_GE(button.top - lastInk, 10);
          EXPECT_LE(button.bottom, b.GetClientRect().bottom - 10) << "inside the box";
        },
        [](CTxAlertBox& b) { b.EndDialog(ui::IDOK); });
  }
}

TEST_F(AlertBoxTest, WithoutItsCloseCrossPictureStyle5StillAnswers) {
  UseFolderWithoutPictures();
  CTxAlertBox box("T", "M", 5, nullptr);
  const int result = run(
      box, [&](CTxAlertBox& b) { Snapshot(b, "alert-style-5-no-picture"); },
      [&](CTxAlertBox& b) { ui_.Click(b.CloseButton()); });
  EXPECT_EQ(result, ui::IDOK);
  EXPECT_EQ(box.secondChoice, 1);
  EXPECT_NE(LogText().find("CloseX_Button.png"), std::string::npos);
}

// The alerts of the update check and of report sets that cannot be made,
// in English and German ("dialogs-alert-text-<code>-<id>.png"): each message
// fits the box's message area.
TEST_F(AlertBoxTest, TheUpdateAndReportAlertsFitInEveryShippedLanguage) {
  for (const char* code : {"EN_US", "DE_DE"}) {
    ClearLocalizationMap();
    LoadAssetLanguage(code);
    for (int id = 2120; id <= 2128; ++id) {
      SCOPED_TRACE(testing::Message() << code << " " << id);
      std::string message = GetLocalizedString(id);
      ASSERT_FALSE(message.empty());
      // The no-readings text names two dates.
      if (const size_t at = message.find("%s"); at != std::string::npos) message.replace(at, 2, "Dec 01, 2026");
      if (const size_t at = message.find("%s"); at != std::string::npos) message.replace(at, 2, "Dec 14, 2026");
      CTxAlertBox box(GetLocalizedString(1523), message, 3, nullptr);
      run(
          box,
          [&](CTxAlertBox& b) {
            Snapshot(b, std::string("alert-text-") + code + "-" + std::to_string(id));
            // Two lines of the message font at most: the area holds no more.
            const ui::Rect area = b.MessageLabel().GetClientRect();
            ui::Image probe = ui::Image::Create(area.Width(), 400, 0xFFFFFFFF);
            cairo_t* cr = cairo_create(probe.Surface());
            {
              ui::Painter p(cr);
              ui::Font font;
              b.MessageLabel().GetFontInfo(font);
              p.SelectFont(font);
              ui::Rect needed(0, 0, area.Width(), 0);
              p.DrawText(message, needed, ui::DT_CALCRECT | ui::DT_WORDBREAK);
              EXPECT_LE(needed.Height(), area.Height()) << message;
              // The buttons keep clear of the last line.
              EXPECT_GE(b.Button(0).GetRectInParent().top, b.MessageLabel().GetRectInParent().top + needed.Height() + 10);
            }
            cairo_destroy(cr);
          },
          [](CTxAlertBox& b) { b.EndDialog(ui::IDOK); });
    }
  }
}

TEST_F(AlertBoxTest, ShowAlertBoxAnswersTheHostsQuestion) {
  ui::PostTask([&] { ui_.PressKey(ui::VK_RETURN); });
  EXPECT_TRUE(ShowAlertBox(1523, "Some error", 3));
  ui::PostTask([&] { ui_.PressKey(ui::VK_ESCAPE); });
  EXPECT_FALSE(ShowAlertBox(1523, "Some error", 2));
}

}  // namespace
