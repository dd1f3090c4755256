/*
 * Shows the home screen pictures as tiles, lets the user choose one or crop their own, and sends
 * the choice to the meter. The host's record is the reference: the tiles, selection_ and the
 * shared custom picture file are filled from it, and dirty() compares the selection and that file
 * with it. Clicks arrive as window messages and change selection_, the tiles and, after a crop,
 * the custom file, but not the record. A save runs StorePicture, which copies the choice into the
 * record, and then SaveToMeter; a refused save fills the screen from the record again.
 */
#include "app/screens/home_screen_picture.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>
#include <vector>

#include "app/dialogs/alert_box.h"
#include "app/host/ui_renderer.h"
#include "app/screens/editor_ask.h"
#include "app/screens/picture_cropping.h"
#include "controls/tx_container.h"
#include "controls/tx_messages.h"
#include "platform/atomic_file.h"
#include "shell/app_config.h"
#include "shell/app_log.h"
#include "shell/app_paths.h"
#include "shell/device_object.h"

namespace {

constexpr int kTextTitle = 1122;
constexpr int kTextSubtitle = 1292;
constexpr int kTextNone = 1198;
constexpr int kTextAddPicture = 1538;
constexpr int kTextEdit = 1090;
constexpr int kTextStoreFailed = 2150;
constexpr int kTextConversionFailed = 2151;
constexpr int kAlertOk = 3;
constexpr int kMaxPictureBytes = kCustomPictureCapacity;  // 14,336
constexpr ui::COLORREF kGreen = ui::RGB(120, 174, 5);
constexpr ui::COLORREF kBody = ui::RGB(54, 54, 54);
constexpr ui::COLORREF kWhite = ui::RGB(255, 255, 255);
constexpr ui::Argb kTileGrey = 0xFFF0F0F0;

constexpr const char* kCustomFile = "hs17.bmp";
constexpr const char* kEditingFile = "hs18.bmp";
constexpr const char* kScratchFile = "hs19.bmp";
constexpr const char* kDefaultPicture = "hs.JPG";

// The tiles in the panel's four rows, by picture index.
constexpr int kTileOrder[kHomePictureCount] = {17, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 0};

// Cuts toward zero rather than rounding, so 0.06 of a height of 520 (31.2) gives 31.
int Trunc(double v) { return static_cast<int>(v); }

// The name is appended without a separator, so the folder string has to end with one.
std::string SharedFile(const char* name) { return GetCommonDataFolder() + name; }
std::string ImageFile(const std::string& name) { return GetAppConfigPath("imagePath") + name; }
std::string BuiltInName(int n) { return "hs" + std::to_string(n) + ".JPG"; }

bool TallLanguage() { return AnyLayoutLanguage({"FR_FR", "DE_DE", "IT_IT", "FR_CA", "ES_ES", "ES_US", "NL_NL", "IN_IN"}); }

// The error_code form reports a failed copy through ec instead of throwing; the failure is logged
// and returned as false.
bool CopyFileOver(const std::string& from, const std::string& to) {
  std::error_code ec;
  std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing, ec);
  if (ec) LogMessage("Copying " + from + " to " + to + " failed: " + ec.message(), 2);
  return !ec;
}

}  // namespace

// Opens the file instead of stopping at the resolved name, so one that cannot be read counts as
// missing and buildTiles shows the default picture in its place.
int PictureFileExists(int n) {
  const std::optional<std::string> file = ui::ResolveFilePath(ImageFile(BuiltInName(n)));
  return file && std::ifstream(*file, std::ios::binary).good() ? 1 : 0;
}

// The copy has two uses: the cropping dialog opens it, and OnPictureClicked copies it back when
// the crop cannot be converted.
std::string CopyCustomPictureForEditing() {
  const std::string editing = SharedFile(kEditingFile);
  CopyFileOver(SharedFile(kCustomFile), editing);
  return editing;
}

namespace {

// Assembles the value low byte first, whatever the processor's byte order or alignment: bytes 0x2C
// 0x01 0x00 0x00 give 300.
uint32_t Read32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}
// Like Put32, writes low byte first and checks no bounds: the buffer must already reach past the
// last byte written.
void Put16(std::string& b, size_t at, uint16_t v) {
  b[at] = static_cast<char>(v & 0xFF);
  b[at + 1] = static_cast<char>(v >> 8);
}
void Put32(std::string& b, size_t at, uint32_t v) {
  for (size_t i = 0; i < 4; ++i) b[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

}  // namespace

// The result goes back to the path it was read from, so the whole picture is read into memory
// first and each refusal returns before the write.
int ConvertToGrayBitmap(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return 0;
  uint8_t header[54];
  if (!in.read(reinterpret_cast<char*>(header), sizeof header) || header[0] != 'B' || header[1] != 'M') return 0;
  const uint16_t bits = static_cast<uint16_t>(header[28] | (header[29] << 8));
  if (bits != 24 && bits != 32) return 0;
  const int32_t widthField = static_cast<int32_t>(Read32(header + 18));
  const int32_t heightField = static_cast<int32_t>(Read32(header + 22));
  // The size fields are signed, and a negative height marks rows stored top down. The sizes use
  // the absolute value, taken in 64 bits because the lowest 32-bit value has no positive
  // counterpart.
  const int64_t w = widthField < 0 ? -static_cast<int64_t>(widthField) : widthField;
  const int64_t h = heightField < 0 ? -static_cast<int64_t>(heightField) : heightField;
  // Far beyond any crop: refused rather than allocated.
  if (w == 0 || h == 0 || w > 10000 || h > 10000) return 0;
  // Rows are padded to whole 32-bit words: 5 pixels of 24 bits are 120 bits, (120 + 31) / 32 = 4
  // words, so 16 bytes.
  const size_t srcStride = static_cast<size_t>((bits * w + 31) / 32 * 4);
  std::vector<uint8_t> rows(srcStride * static_cast<size_t>(h));
  // A file with fewer pixel bytes than its header promises is refused here.
  if (!in.read(reinterpret_cast<char*>(rows.data()), static_cast<std::streamsize>(rows.size()))) return 0;
  // Closed before the same path is replaced below, since Windows can refuse to replace a file that
  // is still open.
  in.close();

  const size_t bytesPerPixel = bits / 8;
  // The same padding at 4 bits a pixel: 5 pixels are 20 bits, which take one word, so 4 bytes.
  const size_t dstStride = static_cast<size_t>((4 * w + 31) / 32 * 4);
  // The zero fill matters: header fields not set below stay 0, row padding is 0, and the pixel
  // loop ORs its half bytes into empty ones. A picture of 5 by 2 pixels makes 118 + 4 * 2 = 126
  // bytes.
  std::string out(118 + dstStride * static_cast<size_t>(h), '\0');
  out[0] = 'B';
  out[1] = 'M';
  Put32(out, 2, static_cast<uint32_t>(out.size()));
  // Where the pixels start: 14 bytes of file header, 40 of info header and 16 palette entries of 4
  // bytes.
  Put32(out, 10, 118);
  Put32(out, 14, 40);
  // Width and height go back with their signs. The loop below copies rows in file order, so a
  // changed sign of the height would turn the picture upside down.
  Put32(out, 18, static_cast<uint32_t>(widthField));
  Put32(out, 22, static_cast<uint32_t>(heightField));
  Put16(out, 26, 1);
  Put16(out, 28, 4);
  Put32(out, 46, 16);
  // Steps of 17 spread the 16 entries evenly from 0 to 255, and the factor repeats the value in
  // blue, green and red: entry 4 is 68, stored as 0x00444444.
  for (uint32_t i = 0; i < 16; ++i) Put32(out, 54 + 4 * i, 17 * i * 0x010101u);
  for (int64_t y = 0; y < h; ++y) {
    const uint8_t* src = rows.data() + static_cast<size_t>(y) * srcStride;
    char* dst = out.data() + 118 + static_cast<size_t>(y) * dstStride;
    for (int64_t x = 0; x < w; ++x) {
      const uint8_t* px = src + static_cast<size_t>(x) * bytesPerPixel;
      // Luma: 0.3 red + 0.59 green + 0.11 blue; the pixel's bytes are in
      // file order (blue, green, red). Pure red is grey 76 (index 4), pure
      // green 150 (9), pure blue 28 (1), white 254 (15).
      const int grey = static_cast<int>(0.3 * px[2]) + static_cast<int>(0.59 * px[1]) + static_cast<int>(0.11 * px[0]);
      // The parts are cut off separately before they are added: a grey of 128 gives 38 + 75 + 14 =
      // 127, index 7, which the palette shows as 119. The largest sum is 254, so the index cannot
      // pass 15.
      const uint8_t index = static_cast<uint8_t>(grey / 16);
      // An even x fills the high half and the next x the low half, so neighbours with indexes 9
      // and 4 share the byte 0x94.
      dst[x / 2] = static_cast<char>(static_cast<uint8_t>(dst[x / 2]) | (x % 2 == 0 ? index << 4 : index));
    }
  }
  std::string error;
  if (platform::WriteFileAtomically(path, out, platform::AtomicWriteOptions {}, &error) !=
      platform::AtomicWriteResult::Written) {
    LogMessage("The grey picture cannot be written: " + error, 2);
    return 0;
  }
  return 1;
}

// Goes through a 24-bit bitmap because ConvertToGrayBitmap takes just 24 and 32 bits, while the
// source may be in another format the image loader reads.
bool ReencodeAsBitmap(const std::string& source, const std::string& destination) {
  const ui::Image picture = ui::Image::Load(source);
  if (!picture) {
    LogMessage("The cropped picture cannot be read: " + picture.ErrorText(), 2);
    return false;
  }
  std::string error;
  if (!picture.Save(destination, ui::ImageFileFormat::Bmp24, &error) || !ConvertToGrayBitmap(destination)) {
    LogMessage("The grey picture cannot be made: " + error, 2);
    std::error_code ec;
    // A failed conversion would otherwise leave the 24-bit bitmap behind under the name of the
    // grey one. The directory test is there because remove would also delete an empty directory.
    if (!std::filesystem::is_directory(destination, ec)) std::filesystem::remove(destination, ec);
    return false;
  }
  return true;
}

// ---------------------------------------------------------------------------

CMeterExtrasHomeScreenView::~CMeterExtrasHomeScreenView() = default;

// Gives null for an id outside the tiles, which includes the 0 of an empty selection_, and for a
// tile whose window was not made. Callers therefore need no more than a null test.
CTxPersonalizationImage* CMeterExtrasHomeScreenView::Tile(ui::UINT id) {
  if (id < kHomeTileBase || id >= kHomeTileBase + kHomePictureCount) return nullptr;
  CTxPersonalizationImage& tile = tiles_[id - kHomeTileBase];
  return tile.GetSafeHwnd() ? &tile : nullptr;
}

// Kind 1 stores baseline_ and kind 2 reads it, so the title must be laid out before the subtitle.
// For a client height of 520, a is 31: the title starts at 25, baseline_ is 50, the subtitle
// starts at 65, and the panel runs from 101 to 491, or 16 lower in a tall language.
ui::Rect CMeterExtrasHomeScreenView::LayoutArea(int kind) {
  const ui::Rect c = GetClientRect();
  const int W = c.Width();
  const int H = c.Height();
  const int a = Trunc(0.06 * H);
  switch (kind) {
    case 1:
      baseline_ = a + 19;
      return ui::Rect(1, a - 6, W - Trunc(0.2 * W), a + 40);
    case 2: {
      const int top = baseline_ + 15;
      return ui::Rect(1, top, W - Trunc(0.253 * W), top + 35 + (TallLanguage() ? 16 : 0));
    }
    default: {
      const int top = Trunc(0.2 * H) - 3 + (TallLanguage() ? 16 : 0);
      return ui::Rect(1, top, 1 + Trunc(0.98 * W), top + Trunc(0.75 * H));
    }
  }
}

int CMeterExtrasHomeScreenView::OnCreate(const ui::CREATESTRUCT& cs) {
  if (CScreenView::OnCreate(cs) == -1) return -1;
  if (title_.CreateWnd(GetLocalizedString(kTextTitle), LayoutArea(1), this, 0, false, 1, 1))
    title_.SetFontColor(34, "Arial", 400, kGreen, kWhite);
  if (subtitle_.CreateWnd(GetLocalizedString(kTextSubtitle), LayoutArea(2), this, 0, false, 1, 1))
    subtitle_.SetFontColor(16, "Arial", 100, kBody, kWhite);
  tx::Guarded("Images not loaded properly ", 2, [&] { buildTiles(); });
  // SaveToMeter sets this to 1 once it has sent a save.
  if (CUIRenderer* h = Host()) h->settingsSaved = 0;
  // Comes after buildTiles, which makes the tile windows whose state is set here and settles
  // noCustomPicture_.
  ShowSelectedPicture();
  return 0;
}

// Lays the tiles out five to a row, so the 18 fill rows of 5, 5, 5 and 3, with the default picture
// first and the custom one last.
void CMeterExtrasHomeScreenView::buildTiles() {
  const ui::Rect area = LayoutArea(3);
  // Shown once it paints in one grey.
  panel_ = MakeFormPanel(*this, area, false);
  panel_->SetSameColor();
  panel_->ShowWindow(ui::SW_SHOW);
  panel_->SetSetting(0, 3, eThreeSections);

  const ui::Rect pc = panel_->GetClientRect();
  // Tile side and column step come from a fifth of the panel: a client area of 600 by 390 gives
  // tiles of 390 / 5 - 25 = 53 and a step of 600 / 5 - 5 = 115.
  const int s = pc.Height() / 5 - 25;
  const int step = pc.Width() / 5 - 5;
  const std::string mark = ImageFile("psok.png");
  int x = 10;
  int y = 10;
  for (int i = 0; i < kHomePictureCount; ++i) {
    // Array place and window id follow the picture index, not the place on screen. That is what
    // lets an id minus kHomeTileBase serve as the record's theme.
    const int index = kTileOrder[i];
    const ui::UINT id = kHomeTileBase + static_cast<ui::UINT>(index);
    CTxPersonalizationImage& tile = tiles_[index];
    if (i > 0 && i % 5 == 0) {
      // A new row under the last tile of the row before.
      const CTxPersonalizationImage& last = tiles_[kTileOrder[i - 1]];
      // GetHeight's value is used as the lower edge of the last tile, as y is not added to it.
      // Without that tile's window the edge is reckoned: from y = 10 with s = 53 the next row
      // starts at 83.
      y = (last.GetSafeHwnd() ? last.GetHeight() : y + s) + 20;
      x = 10;
    }
    std::string picture;
    if (index == 0) {
      // Must come before CreateImage, which is given this file's path, and before the test of
      // noCustomPicture_ below.
      ResetCustomPictureFile();
      picture = SharedFile(kCustomFile);
    } else if (index == 17) {
      picture = ImageFile(kDefaultPicture);
    } else {
      picture = ImageFile(PictureFileExists(index) ? BuiltInName(index) : kDefaultPicture);
    }
    if (tile.CreateImage(x, y, picture, mark, panel_, id, s, s, 1)) {
      tile.SetGradiantColorRange(kTileGrey, kTileGrey);
      tile.SetAsReportPreferences(1);
      if (index == 17) tile.SetTextInCenter(GetLocalizedString(kTextNone), 0);
      if (index == 0 && noCustomPicture_) tile.SetTextInCenter(GetLocalizedString(kTextAddPicture), 17);
    }
    // Advances even when a tile could not be made, so its place stays empty and the others keep
    // their columns.
    x += step;
  }
  panel_->ShowWindow(ui::SW_SHOW);
}

void CMeterExtrasHomeScreenView::ResetCustomPictureFile() {
  // The custom picture: the record's, else the default picture.
  if (WritePictureFile()) {
    noCustomPicture_ = 0;
    return;
  }
  // The flag tells whether the record's picture reached the file, so a failed write counts as
  // having no custom picture too.
  noCustomPicture_ = 1;
  if (const std::optional<std::string> def = ui::ResolveFilePath(ImageFile(kDefaultPicture)))
    CopyFileOver(*def, SharedFile(kCustomFile));
}

void CMeterExtrasHomeScreenView::ShowMetersPicture() {
  // Cleared here because ShowSelectedPicture leaves the tiles' states alone when no meter is
  // present or the record's theme is out of range.
  if (CTxPersonalizationImage* tile = Tile(selection_)) tile->SetState(0);
  ResetCustomPictureFile();
  if (CTxPersonalizationImage* tile = Tile(kHomeCustomTile)) {
    // The path is the same as before but the file's content may have changed, so the tile is given
    // it again.
    tile->SetImage(SharedFile(kCustomFile));
    // Takes back what MarkCustomPicturePresent did to the tile. When there is a picture,
    // ShowSelectedPicture calls that method itself.
    if (noCustomPicture_) {
      tile->ShowPopupInfo(0);
      tile->FillColorAtBottom(0);
      tile->SetTextInCenter(GetLocalizedString(kTextAddPicture), 17);
    }
  }
  ShowSelectedPicture();
}

int CMeterExtrasHomeScreenView::dirty() const {
  CUIRenderer* h = Host();
  if (!h || selection_ == 0) return 0;
  const DeviceObject& r = h->meterData;
  const int theme = static_cast<int>(selection_ - kHomeTileBase);
  // Tile 900028 stands for theme 5, which is a change unless the record's theme is 5 as well.
  if (theme != r.theme) return 1;
  // The custom picture chosen: a change only when a crop made here differs
  // from the record's picture.
  if (theme != 0 || noCustomPicture_) return 0;
  std::ifstream in(SharedFile(kCustomFile), std::ios::binary);
  std::vector<char> bytes;
  char chunk[4096];
  // The last, shorter read fails but still delivers bytes, which gcount catches: a file of 5,000
  // bytes comes as 4,096 and then 904.
  while (in.read(chunk, sizeof chunk) || in.gcount() > 0) {
    bytes.insert(bytes.end(), chunk, chunk + in.gcount());
    // Past the limit the content no longer matters, as the size alone then differs from the
    // record's.
    if (bytes.size() > static_cast<size_t>(kMaxPictureBytes)) break;
  }
  // Clamped so that the comparison stays within the picture's capacity whatever size the record
  // states.
  const size_t size = static_cast<size_t>(std::clamp(r.customPictureSize, 0, kMaxPictureBytes));
  // The sizes are compared first, so memcmp runs over equal lengths. An empty file and an empty
  // record count as no change.
  return bytes.size() != size || (size > 0 && std::memcmp(bytes.data(), r.customPicture, size) != 0) ? 1 : 0;
}

void CMeterExtrasHomeScreenView::MarkCustomPicturePresent() {
  if (CTxPersonalizationImage* tile = Tile(kHomeCustomTile)) {
    tile->SetTextInCenter("", 17);
    tile->SetPopupInfo("", GetLocalizedString(kTextEdit));
    tile->FillColorAtBottom(1);
  }
  // Moves the selection without lighting the tile; OnPictureClicked and ShowSelectedPicture set
  // the states themselves.
  selection_ = kHomeCustomTile;
}

void CMeterExtrasHomeScreenView::ShowSelectedPicture() {
  CUIRenderer* h = Host();
  // On opening without a meter selection_ therefore stays 0, which dirty() reports as no change.
  if (!h || h->meterPresent.load() == 0) return;
  // Has to precede the lines below, because it points selection_ at the custom tile and the
  // record's theme must have the last word.
  if (!noCustomPicture_) MarkCustomPicturePresent();
  const int theme = h->meterData.theme;
  if (theme < 0 || theme >= kHomePictureCount) return;
  selection_ = kHomeTileBase + static_cast<ui::UINT>(theme);
  // Goes through all the tiles, so whichever was lit before goes out.
  for (ui::UINT id = kHomeTileBase; id < kHomeTileBase + kHomePictureCount; ++id)
    if (CTxPersonalizationImage* tile = Tile(id)) tile->SetState(id == selection_ ? 1 : 0);
}

int CMeterExtrasHomeScreenView::WritePictureFile() {
  CUIRenderer* h = Host();
  if (!h) return 0;
  const DeviceObject& r = h->meterData;
  // A size below 1 means the record holds no picture; one above 14,336 would make the view below
  // run past the capacity.
  if (r.customPictureSize < 1 || r.customPictureSize > kMaxPictureBytes) return 0;
  std::string error;
  const std::string_view bytes(reinterpret_cast<const char*>(r.customPicture),
                               static_cast<size_t>(r.customPictureSize));
  if (platform::WriteFileAtomically(SharedFile(kCustomFile), bytes, platform::AtomicWriteOptions {}, &error) !=
      platform::AtomicWriteResult::Written) {
    LogMessage("The custom picture cannot be written: " + error, 2);
    return 0;
  }
  return 1;
}

// The record is written after the last check has passed, so a return of 0 leaves it as it was. For
// a built-in or the default picture just the theme changes, and the stored custom picture stays.
int CMeterExtrasHomeScreenView::StorePicture() {
  CUIRenderer* h = Host();
  if (!h) return 0;
  DeviceObject& r = h->meterData;
  if (selection_ == kHomeCustomTile) {
    std::ifstream in(SharedFile(kCustomFile), std::ios::binary);
    if (!in) {
      LogMessage("The custom picture cannot be read", 2);
      return 0;
    }
    std::vector<char> bytes;
    char chunk[4096];
    while (in.read(chunk, sizeof chunk) || in.gcount() > 0) {
      bytes.insert(bytes.end(), chunk, chunk + in.gcount());
      // Reading on would serve nothing: the fourth full chunk brings 16,384 bytes, already above
      // 14,336, and the check below refuses them.
      if (bytes.size() > static_cast<size_t>(kMaxPictureBytes)) break;
    }
    // Only a bitmap of the meter's size goes into the record (the file holds
    // a copy of the default JPEG while there is no custom picture).
    if (in.bad() || bytes.size() > static_cast<size_t>(kMaxPictureBytes) || bytes.size() < 2 || bytes[0] != 'B' ||
        bytes[1] != 'M') {
      LogMessage("The custom picture is missing, too large or not a bitmap", 2);
      return 0;
    }
    r.customPictureSize = static_cast<int32_t>(bytes.size());
    std::memcpy(r.customPicture, bytes.data(), bytes.size());
  }
  // With nothing selected the theme is left alone and the call still succeeds.
  if (selection_ != 0) r.theme = static_cast<int32_t>(selection_ - kHomeTileBase);
  return 1;
}

int CMeterExtrasHomeScreenView::SaveToMeter() {
  CUIRenderer* h = Host();
  if (!h) return 0;
  DeviceObject& r = h->meterData;
  if (selection_ == kHomeCustomTile) {
    // The picture's code goes ahead of the theme's; for the other tiles the theme's code goes
    // alone.
    r.changeCount = 2;
    r.changeCodes[0] = kHomeSaveCodes[0];
    r.changeCodes[1] = kHomeSaveCodes[1];
  } else {
    r.changeCount = 1;
    r.changeCodes[0] = kHomeSaveCodes[1];
  }
  // Must run before the codes are overwritten below, since the save and the re-read use the same
  // fields of the same record.
  const int ok = WriteRecordToMeter(&r, h);
  // Brings the host's record up to date from the meter link's.
  h->meterData.changeCount = 2;
  h->meterData.changeCodes[0] = kHomeReReadCodes[0];
  h->meterData.changeCodes[1] = kHomeReReadCodes[1];
  // Runs after a refused save too, because saveChanges then redraws the tiles from this record.
  // Without view services the re-read is skipped, and the save's result is returned all the same.
  if (HostViewServices* services = h->viewServices()) services->WriteMeterDataAndWait(h->meterData);
  h->settingsSaved = 1;
  return ok;
}

void CMeterExtrasHomeScreenView::tellStoreFailed(int messageText) {
  CTxAlertBox box(GetLocalizedString(kTextTitle), GetLocalizedString(messageText), kAlertOk, this);
  box.DoModal();
}

// The negative result sets "nothing sent" apart from a refusal by the meter. Both callers compare
// with 1, so either one counts as not saved.
int CMeterExtrasHomeScreenView::saveChanges() {
  if (!StorePicture()) {
    // Nothing was sent: the change stays unsaved.
    tellStoreFailed(kTextStoreFailed);
    return -1;
  }
  const int ok = SaveToMeter();
  if (ok) {
    LogMessage("Home screen picture saved successfully", 2);
    ShowSelectedPicture();
  } else {
    // The user was told; the screen shows what the meter holds, so no
    // change is left that was not saved.
    ShowMetersPicture();
  }
  return ok;
}

// Having nothing to save counts as success.
int CMeterExtrasHomeScreenView::SaveFromStatusBar() {
  if (!dirty()) return 1;
  return saveChanges() == 1 ? 1 : 0;
}

int CMeterExtrasHomeScreenView::CanLeave(int saveNoAsk, int discard) {
  if (!dirty()) return 1;
  // Tested before saveNoAsk, so discard wins when both are set. It puts the meter's picture back
  // and keeps the screen, whereas the Discard answer below lets the user leave.
  if (discard) {
    ShowMetersPicture();
    LogMessage("Home screen picture changes cancelled successfully", 2);
    return 0;
  }
  if (!saveNoAsk) {
    switch (AskAboutUnsavedChanges(this)) {
      case UnsavedAnswer::Stay: return 0;
      case UnsavedAnswer::Discard:
        ShowMetersPicture();
        LogMessage("Home screen picture changes cancelled successfully", 2);
        return 1;
      case UnsavedAnswer::Save: break;
    }
  }
  // A picture that could not be stored or that the meter refused keeps the
  // user on the screen.
  return saveChanges() == 1 ? 1 : 0;
}

// A built-in or default tile is simply selected, and so is the custom tile while it holds a
// picture. The cropping dialog opens when noCustomPicture_ is set, either because there is no
// picture or because OnEditCustomPicture set it to get here.
void CMeterExtrasHomeScreenView::OnPictureClicked(ui::UINT id) {
  if (CTxPersonalizationImage* previous = Tile(selection_)) previous->SetState(0);
  CTxPersonalizationImage* tile = Tile(id);
  if (id != kHomeCustomTile) {
    if (tile) tile->SetState(1);
    selection_ = id;
    return;
  }
  if (!noCustomPicture_) {
    MarkCustomPicturePresent();
    if (tile) tile->SetState(1);
    return;
  }
  // Taken before the dialog opens, because the crop replaces the custom file and this copy is the
  // way back.
  const std::string editing = CopyCustomPictureForEditing();
  // In an edit the flag was raised just to pass the test above; the dialog is told that a picture
  // exists.
  if (editRequested_) noCustomPicture_ = 0;
  ui::WeakWindow<CMeterExtrasHomeScreenView> self(this);
  intptr_t answer = ui::IDCANCEL;
  {
    CHomeScreenCroppingDlg dlg(editing, noCustomPicture_, this);
    answer = dlg.DoModal();
  }
  // The screen may have been left while the dialog was open (the meter
  // pulled out): then nothing here is touched.
  if (!self) return;
  if (answer == ui::IDOK) {
    const std::string custom = SharedFile(kCustomFile);
    const std::string scratch = SharedFile(kScratchFile);
    std::error_code ec;
    // Converted beside the custom file, which is replaced by the rename only once the grey bitmap
    // is complete.
    bool converted = ReencodeAsBitmap(custom, scratch);
    if (converted) {
      std::filesystem::rename(scratch, custom, ec);
      converted = !ec;
    }
    // After a successful rename there is nothing to delete, which remove does not treat as an
    // error. converted has already taken its answer from ec, so reusing ec is harmless.
    std::filesystem::remove(scratch, ec);
    if (converted) {
      if (tile) {
        tile->SetTextInCenter("", 17);
        tile->SetPopupInfo("", GetLocalizedString(kTextEdit));
        tile->FillColorAtBottom(1);
        tile->SetImage(custom);
        tile->SetState(1);
      }
      noCustomPicture_ = 0;
      selection_ = kHomeCustomTile;
      return;
    }
    // The previous picture stays: "hs18.bmp" is its copy.
    CopyFileOver(editing, custom);
    if (tile) tile->SetImage(custom);
    tellStoreFailed(kTextConversionFailed);
    // The message box is modal as well, so the view may have gone while it was open.
    if (!self) return;
  }
  // Reached after a cancelled or failed crop. selection_ was not changed, so the tile put out at
  // the start lights up again.
  if (CTxPersonalizationImage* previous = Tile(selection_)) previous->SetState(1);
  // Comes second because the custom tile may be the selected one, and without a picture it must
  // not stay lit.
  if (noCustomPicture_ && tile) tile->SetState(0);
}

// Replays the click with both flags set, so that OnPictureClicked opens the cropping dialog
// although the tile already holds a picture.
void CMeterExtrasHomeScreenView::OnEditCustomPicture(ui::UINT id) {
  editRequested_ = 1;
  noCustomPicture_ = 1;
  ui::WeakWindow<CMeterExtrasHomeScreenView> self(this);
  // Sent, not posted: the flags have to hold until the click, with its dialog, has been dealt
  // with.
  SendMessage(WM_TX_IMAGEBTNCLICKED, id, 0);
  if (!self) return;
  // The edit link is offered on a tile that holds a picture, and after a cancelled crop the old
  // one is still there, so the flag returns to 0 either way.
  noCustomPicture_ = 0;
  editRequested_ = 0;
  if (CTxPersonalizationImage* tile = Tile(kHomeCustomTile)) tile->SetFocus();
}

ui::LRESULT CMeterExtrasHomeScreenView::WindowProc(ui::UINT message, ui::WPARAM wParam, ui::LPARAM lParam) {
  switch (message) {
    case WM_TX_IMAGEBTNCLICKED: OnPictureClicked(static_cast<ui::UINT>(wParam)); return 1;
    case WM_TX_CLICKEDITHOMESCREEN: OnEditCustomPicture(static_cast<ui::UINT>(wParam)); return 1;
    default: return CScreenView::WindowProc(message, wParam, lParam);
  }
}

// The new view is handed straight to CreateScreenWindow, and nothing here keeps or deletes it.
CMeterExtrasHomeScreenView* CMeterExtrasHomeScreenModel::CreateView() {
  if (!host) return nullptr;
  return CreateScreenWindow(new CMeterExtrasHomeScreenView(), *host, Place(ScreenPlace::Form));
}
