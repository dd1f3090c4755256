// uigallery: pictures, text input and text views of the windowing layer.
//
//   uigallery [out.png]
//
// It writes a picture as JPEG and as 24-bit and 16-grey bitmaps, loads them
// back through the decode cache and shows them in owner-drawn picture
// statics (one faded to 60 %, one cropped and scaled), shows the service's
// update notes as plain text in a scrolling view, and has a name field.
//
// Headless it types an accented name into the field and writes the window
// as a PNG (default "uigallery.png"). On the GTK backend with a file name
// (under a virtual X server) it types the name through GTK's input method
// with the dead keys and compose sequences of German, French, Spanish and
// Polish keyboards, writes a screenshot and ends with 0 when the field holds
// the name. When GTK was asked for (QEL_UI_BACKEND=gtk) but cannot run, it
// says so and ends with 77.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/ui/ui.h"

namespace {

using namespace ui;
namespace fs = std::filesystem;

constexpr UINT kTypeTimer = 1;
constexpr UINT kShotTimer = 2;
constexpr UINT kWatchdogTimer = 3;
constexpr UINT kNameId = 100;

// X keysyms (the numbers of X11's keysymdef.h): printable ASCII keys are
// their own codes.
constexpr unsigned kDeadGrave = 0xfe50, kDeadAcute = 0xfe51, kDeadCircumflex = 0xfe52, kDeadTilde = 0xfe53,
                   kDeadDiaeresis = 0xfe57, kCompose = 0xff20, kLstroke = 0x01a3;

// The name typed: accents of the four keyboards.
const char* const kName = "Zoë Müller-Señor, Łódź à être ß";

const char* const kNotes = R"(<div class="application"><h3>Version 2.1</h3>
<p>Reports are faster and the logbook prints on one page.</p>
<ul><li>New meal-event report</li><li>Names with accents: Łódź, Señor, Müller</li></ul></div>)";

// A colourful test picture: a gradient sky, a sun and a hill.
Image makePicture() {
  ImagePainter p(160, 120);
  p.FillGradientV(Rect(0, 0, 160, 120), RGB(70, 140, 220), RGB(200, 230, 250));
  p.SelectPen(Pen::Null());
  p.SelectBrush(Brush(RGB(250, 200, 40)));
  p.Ellipse(Rect(100, 15, 135, 50));
  p.SelectBrush(Brush(RGB(60, 160, 80)));
  p.Ellipse(Rect(-40, 70, 200, 200));
  return p.GetImage();
}

// A picture control: an owner-drawn static that draws its file's picture
// (through the decode cache, on every paint) with its caption under it.
class PictureStatic : public Static {
 public:
  std::string path;
  std::string caption;
  ImageAttributes attributes;
  std::optional<Rect> source;  // a part of the picture

  void DrawItem(DRAWITEMSTRUCT* dis) override {
    Painter& p = *dis->dc;
    const Rect r = dis->rcItem;
    p.FillSolidRect(r, RGB(255, 255, 255));
    Image img = LoadImageCached(path);
    const Rect pic(r.left + 4, r.top + 4, r.right - 4, r.bottom - 22);
    if (source)
      p.DrawImage(img, pic, *source, &attributes);
    else
      p.DrawImage(img, pic, attributes);
    p.FrameRect(r, RGB(210, 210, 210));
    p.SelectFont(Font("Arial", 13));
    p.SetBkMode(TRANSPARENT);
    p.SetTextColor(RGB(54, 54, 54));
    p.DrawText(std::string_view(caption), Rect(r.left, r.bottom - 20, r.right, r.bottom), DT_CENTER | DT_SINGLELINE);
  }
};

class Gallery : public Window {
 public:
  PictureStatic pictures[4];
  Static nameLabel;
  Edit name;
  TextView notes;
  std::string screenshot;
  std::string typed;  // the field's text when the screenshot was taken
  bool ok = false;

  bool Build(const fs::path& folder) {
    if (!CreateEx(0, "", "Gallery", WS_POPUP | WS_CAPTION | WS_SYSMENU, Rect(60, 60, 700, 480), nullptr, 0))
      return false;
    // One picture, saved in three formats and loaded back.
    const Image picture = makePicture();
    struct Saved {
      const char* file;
      ImageFileFormat format;
      const char* caption;
    } saved[] = {
        {"picture.jpg", ImageFileFormat::Jpeg, "JPEG, quality 85"},
        {"picture.bmp", ImageFileFormat::Bmp24, "BMP, 24 bits, 60 %"},
        {"hs17.bmp", ImageFileFormat::Bmp4Grey, "BMP, 16 greys"},
        {"picture.jpg", ImageFileFormat::Jpeg, "JPEG, cropped"},
    };
    for (int i = 0; i < 4; ++i) {
      const std::string path = (folder / saved[i].file).string();
      std::string error;
      if (!picture.Save(path, saved[i].format, &error, 85)) {
        std::fprintf(stderr, "uigallery: cannot write %s: %s\n", path.c_str(), error.c_str());
        return false;
      }
      pictures[i].path = path;
      pictures[i].caption = saved[i].caption;
      pictures[i].Create("", WS_VISIBLE | SS_OWNERDRAW | SS_NOTIFY, Rect::FromXYWH(16 + i * 152, 16, 144, 130), this,
                         static_cast<UINT>(200 + i));
    }
    pictures[1].attributes.SetOpacity(0.6);
    pictures[3].source = Rect(90, 10, 150, 60);
    pictures[3].attributes.filter = ScaleFilter::Nearest;

    nameLabel.Create("Name:", WS_VISIBLE | SS_CENTERIMAGE, Rect(16, 162, 70, 190), this);
    nameLabel.SetFont(Font("Arial", 15));
    name.Create(WS_VISIBLE | WS_TABSTOP | ES_AUTOHSCROLL, Rect(72, 162, 620, 190), this, kNameId);
    name.SetFont(Font("Arial", 17));
    notes.Create(WS_VISIBLE, Rect(16, 204, 620, 404), this, 0x3216);
    notes.SetFont(Font("Arial", 15));
    notes.SetWindowText(HtmlSectionsAsText(kNotes, {"application"})["application"]);
    SetMainWindow(this);
    ShowWindow(SW_SHOW);
    name.SetFocus();
    return true;
  }

  void SelfRun(std::string path) {
    screenshot = std::move(path);
    SetTimer(kTypeTimer, 1000);
    SetTimer(kWatchdogTimer, 30000);
  }

 protected:
  void OnPaint(Painter& p) override { p.FillSolidRect(GetClientRect(), RGB(240, 240, 240)); }

  void OnTimer(UINT_PTR id) override {
    KillTimer(id);
    if (id == kTypeTimer) {
      if (!typeThroughInputMethod()) {
        SetTimer(kTypeTimer, 300);  // the window does not show yet
        return;
      }
      SetTimer(kShotTimer, 1000);
    } else if (id == kShotTimer) {
      std::string error;
      const bool shot = GetBackend()->SaveScreenshot(screenshot, &error);
      if (!shot) std::fprintf(stderr, "uigallery: cannot write %s: %s\n", screenshot.c_str(), error.c_str());
      typed = name.GetWindowText();
      ok = shot && typed == kName;
      PostMessage(WM_CLOSE);
    } else {
      std::fprintf(stderr, "uigallery: timed out\n");
      PostMessage(WM_CLOSE);
    }
  }

  void OnClose() override { DestroyWindow(); }
  void PostNcDestroy() override { PostQuitMessage(0); }

 private:
  // The name as a user types it on the four keyboards: dead keys (´ ¨ ~ ` ^),
  // a compose sequence (Compose s s) and keys of their own (ł, Ł).
  bool typeThroughInputMethod() {
    const std::vector<unsigned> keys = {
        'Z', 'o', kDeadDiaeresis, 'e',                                   // Zoë (French)
        ' ', 'M', kDeadDiaeresis, 'u', 'l', 'l', 'e', 'r', '-',          // Müller (German)
        'S', 'e', kDeadTilde, 'n', 'o', 'r', ',', ' ',                   // Señor (Spanish)
        kLstroke, kDeadAcute, 'o', 'd', kDeadAcute, 'z', ' ',            // Łódź (Polish)
        kDeadGrave, 'a', ' ', kDeadCircumflex, 'e', 't', 'r', 'e', ' ',  // à être (French)
        kCompose, 's', 's',                                              // ß (compose)
    };
    for (unsigned k : keys) {
      if (!GtkSimulateKeysym(name, k, true)) return false;
      GtkSimulateKeysym(name, k, false);
    }
    return true;
  }
};

}  // namespace

int main(int argc, char** argv) {
  const bool outGiven = argc > 1;
  const std::string out = outGiven ? argv[1] : "uigallery.png";
  if (!ui::Initialize()) {
    std::fprintf(stderr, "uigallery: the windowing layer could not start\n");
    return 1;
  }
  const char* want = std::getenv("QEL_UI_BACKEND");
  if (want && std::strcmp(want, "gtk") == 0 && ui::GetBackend()->Name() != "gtk") {
    std::printf("uigallery: skipped: the GTK backend cannot run here\n");
    ui::Shutdown();
    return 77;
  }
  const fs::path folder = fs::temp_directory_path() / ("uigallery_" + std::to_string(getpid()));
  fs::create_directories(folder);
  int rc = 1;
  {
    Gallery gallery;
    if (gallery.Build(folder)) {
      if (ui::HeadlessBackend* headless = ui::GetHeadlessBackend()) {
        headless->TypeText(kName);
        std::string error;
        const bool written = headless->SaveSnapshot(gallery, out, &error);
        if (!written) std::fprintf(stderr, "uigallery: cannot write %s: %s\n", out.c_str(), error.c_str());
        gallery.typed = gallery.name.GetWindowText();
        rc = written && gallery.typed == kName ? 0 : 1;
      } else if (outGiven) {
        gallery.SelfRun(out);
        ui::RunMessageLoop();
        rc = gallery.ok ? 0 : 1;
      } else {
        ui::RunMessageLoop();
        rc = 0;
      }
      std::printf("uigallery: %s backend, field \"%s\" (wanted \"%s\"), %zu picture(s) decoded\n",
                  std::string(ui::GetBackend()->Name()).c_str(), gallery.typed.c_str(), kName,
                  ui::ImageCache::Shared().Decodes());
    }
  }
  fs::remove_all(folder);
  ui::Shutdown();
  return rc;
}
