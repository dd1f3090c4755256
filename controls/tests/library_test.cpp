// The library's frame: the error catalogue and fixed texts, start-up and the
// language map, the image folder, the failure guard and the alert box's
// shared message number.

#include <gtest/gtest.h>

#include <stdexcept>

#include "shell/app_paths.h"
#include "controls/tests/test_support.h"
#include "controls/tx_library.h"
#include "controls/tx_messages.h"

using namespace ui;
using txtest::ControlsTest;

namespace {

// Counts lines, not occurrences: a line that holds the text twice counts once.
int countContaining(const std::vector<std::string>& lines, const std::string& text) {
  int n = 0;
  for (const std::string& l : lines) n += l.find(text) != std::string::npos;
  return n;
}

}  // namespace

// Runs without the fixture, so the catalogue and the fixed texts have to work before any start-up
// or configuration. Unknown codes give an empty text, both outside the range and in its gaps, such
// as 5023 and 5024.
TEST(ControlLibraryTexts, CatalogueAndStringResources) {
  const struct {
    int code;
    const char* text;
  } errors[] = {
      {0, ""},
      {4999, ""},
      {5000, "CXMLHelper::GetNameValuePairs File not exists"},
      {5007, "CTxBtnUp::DrawItem DateTime Up button not working properly "},
      {5012, "CTxEditDT::UpdateTime\tTime format not properly set"},
      {5016, "CTxGuidedDlg::AddErrorCtrl Error control not created properly"},
      {5022, "CTxImageButton::DrawItem Problem while creating image"},
      {5023, ""},
      {5024, ""},
      {5025, "CTxInsulinButtonControl::DrawItem On and Off insulin button not properly set"},
      {5048, "CZRVDate :: DateWith_Day_Month_Name Test"},
      {5049, ""},
  };
  // The texts are compared whole, so the tab in 5012 and the closing blank in 5007 are part of
  // what must stay unchanged.
  for (const auto& e : errors) EXPECT_EQ(tx::GetErrorText(e.code), e.text) << e.code;

  EXPECT_EQ(tx::LoadLibraryString(tx::kIdsMeterDisconnected), "Meter Disconnected");
  EXPECT_EQ(tx::LoadLibraryString(tx::kIdsConnect), "Connect");
  EXPECT_EQ(tx::LoadLibraryString(8000), "PATIENT ID# :");
  EXPECT_EQ(tx::LoadLibraryString(8012), "");
}

TEST_F(ControlsTest, ASecondStartUpKeepsTheFirstConfiguration) {
  WriteConfig({{"imagePath", "first/"}});
  EXPECT_EQ(InitStaticInstances(), 1);
  WriteConfig({{"imagePath", "second/"}});
  // The answer is 1 again although the new file was not read, so it does not tell a caller whether
  // the configuration was loaded.
  EXPECT_EQ(InitStaticInstances(), 1);
  EXPECT_EQ(tx::GetConfigValue("imagePath"), "first/");
  EXPECT_EQ(tx::GetImageFolder(), programDir_ + "first/");
  // Unloaded, the library reads the file again.
  ReleaseStaticInstances();
  InitStaticInstances();
  EXPECT_EQ(tx::GetImageFolder(), programDir_ + "second/");
}

TEST_F(ControlsTest, TheLanguageFileReplacesTheTexts) {
  // The texts are looked up by number. German lacks 1399 on purpose, so that a January left over
  // from the English file would show.
  const std::string english = WriteLanguage("en.xml", {{"1000", "EN_US"}, {"1848", "Duration"}, {"1399", "January"}});
  const std::string german = WriteLanguage("de.xml", {{"1000", "DE_DE"}, {"1848", "Dauer"}});
  SetDLLLanguageFile(english);
  EXPECT_EQ(tx::GetLocalizedString(1848), "Duration");
  SetDLLLanguageFile(german);
  EXPECT_EQ(tx::GetLocalizedString(1848), "Dauer");
  EXPECT_EQ(tx::GetLocalizedString(1399), "") << "a switch drops the texts of the former file";
  // A missing file empties every text until a readable one comes.
  SetDLLLanguageFile(programDir_ + "missing.xml");
  // A failed load does not fall back to the last good language: a wrong path leaves the program
  // without texts.
  EXPECT_EQ(tx::GetLocalizedString(1848), "");
  EXPECT_EQ(tx::GetLocalizedString(1000), "");
  SetDLLLanguageFile(english);
  EXPECT_EQ(tx::GetLocalizedString(1399), "January");
}

TEST_F(ControlsTest, ImagePathsWithAndWithoutTheClosingSeparator) {
  const struct {
    const char* value;  // nullptr: no "imagePath" in the file
    const char* folder;
    // Only a non-empty folder without a separator is reported. "Images" is completed to "Images/"
    // and logged, while an empty or absent value means the program directory itself.
    int logged;  // lines about the missing separator
  } cases[] = {
      {"Images/", "Images/", 0},
      {"Images\\", "Images/", 0},
      {"Images", "Images/", 1},
      {"pics\\Images", "pics/Images/", 1},
      {"", "", 0},
      {nullptr, "", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value ? c.value : "(none)");
    if (c.value)
      WriteConfig({{"imagePath", c.value}});
    else
      WriteConfig({});
    // The log is started before the library is released and started again: the restart makes it
    // read the new file, and the line about the separator has to find the log running.
    StartLog();
    ReleaseStaticInstances();
    InitStaticInstances();
    EXPECT_EQ(tx::GetImagePath("top.png"), programDir_ + c.folder + "top.png");
    EXPECT_EQ(tx::GetImagePath("left.png"), programDir_ + c.folder + "left.png");
    InitStaticInstances();
    // Two paths were built and start-up was called twice by now, so a message repeated on either
    // occasion would raise the count above one.
    EXPECT_EQ(countContaining(LogLines(), "closing '/'"), c.logged) << "said once";
  }
}

TEST_F(ControlsTest, GuardedFailuresReachTheProgramsLog) {
  WriteConfig({});
  StartLog();
  bool ranToEnd = false;
  // The exception ends the lambda at the throw and does not leave Guarded, which turns it into the
  // answer false and a log line. The caller has to look at the answer to know that the work was
  // cut short.
  EXPECT_FALSE(tx::Guarded("Image not loaded properly", 2, [&] {
    throw std::out_of_range("index outside the control list");
    ranToEnd = true;
  }));
  EXPECT_FALSE(ranToEnd);
  EXPECT_TRUE(tx::Guarded("Should not appear", 2, [] {}));
  const std::vector<std::string> lines = LogLines();
  EXPECT_EQ(countContaining(lines, "Image not loaded properly"), 1);
  EXPECT_EQ(countContaining(lines, "Should not appear"), 0);
}

TEST(ControlLibraryPictures, TheCheckMarkIsAGreyTickOnATransparentGround) {
  const Image mark = tx::CheckMarkPicture();
  // Fatal, because the pixel positions below only make sense in a 12 x 12 picture.
  ASSERT_EQ(mark.GetSize(), Size(12, 12));
  EXPECT_EQ(mark.GetPixel(0, 0) >> 24, 0u);
  EXPECT_EQ(mark.GetPixel(11, 11) >> 24, 0u);
  // A point on the stroke. Its top byte is the alpha, which has to be nearly opaque, and its three
  // channels have to be equal and of medium brightness.
  const Argb onTick = mark.GetPixel(5, 9);
  EXPECT_GT(onTick >> 24, 0xC0u);
  const int r = (onTick >> 16) & 0xFF, g = (onTick >> 8) & 0xFF, b = onTick & 0xFF;
  EXPECT_TRUE(r == g && g == b && r > 0x40 && r < 0xC0) << std::hex << onTick;
}

namespace {

// The shell's alert box as the library sees it: a window that takes the
// close message of the same number as a picture tile's click.
class AlertBox : public txtest::Parent, public tx::AlertCloseReceiver {};

}  // namespace

TEST_F(ControlsTest, TheAlertBoxNeverGetsATilesClickAndOnlyItGetsTheClose) {
  txtest::Parent screen;
  AlertBox alert;
  ASSERT_TRUE(screen.CreateTop(Rect::FromXYWH(0, 0, 200, 100)));
  ASSERT_TRUE(alert.CreateTop(Rect::FromXYWH(300, 0, 200, 100)));
  // Declared after the two parents and so destroyed before them, as C++ destroys locals in reverse
  // order.
  Window onScreen, onAlert, orphan;
  ASSERT_TRUE(onScreen.Create("", "", WS_CHILD | WS_VISIBLE, Rect(0, 0, 10, 10), &screen, 1));
  ASSERT_TRUE(onAlert.Create("", "", WS_CHILD | WS_VISIBLE, Rect(0, 0, 10, 10), &alert, 2));
  ASSERT_TRUE(orphan.Create("", "", WS_POPUP, Rect(0, 0, 10, 10), nullptr));

  EXPECT_TRUE(tx::SendTxNotification(onScreen, WM_TX_IMAGEBTNCLICKED, 5, 1));
  // The tile's click has the same number as the alert box's close message. Delivered to the box, a
  // click on a picture would close it, so the helper withholds it and answers false.
  EXPECT_FALSE(tx::SendTxNotification(onAlert, WM_TX_IMAGEBTNCLICKED, 5, 1));
  // Only that one number is held back; other notifications reach the box as they reach an ordinary
  // parent.
  EXPECT_TRUE(tx::SendTxNotification(onAlert, WM_TX_CLICKED, 2, 0));
  EXPECT_FALSE(tx::SendTxNotification(orphan, WM_TX_CLICKED, 3, 0)) << "no parent: sent to no window";
  ASSERT_EQ(screen.notes.size(), 1u);
  EXPECT_EQ(screen.notes[0].message, WM_TX_IMAGEBTNCLICKED);
  ASSERT_EQ(alert.notes.size(), 1u);
  EXPECT_EQ(alert.notes[0].message, WM_TX_CLICKED);

  // The close goes only to a window that is also an AlertCloseReceiver. An ordinary parent would
  // take the number for a tile's click, so it is refused, as is null.
  EXPECT_FALSE(tx::PostAlertBoxClose(&screen));
  EXPECT_FALSE(tx::PostAlertBoxClose(nullptr));
  EXPECT_TRUE(tx::PostAlertBoxClose(&alert));
  // The close is posted, not sent, so it arrives only when the queue is worked off.
  ui.Pump();
  EXPECT_EQ(screen.notes.size(), 1u);
  ASSERT_EQ(alert.notes.size(), 2u);
  EXPECT_EQ(alert.notes[1].message, kAlertBoxCloseMessage);
}
