#pragma once
// The program's pictures: every file the program loads by name from its image
// folder, with the size its layout needs, how its background is meant to look
// and how it is drawn (a family and a kind within the family).
//
// This table is the one list of names and sizes. The generator draws exactly
// these files, the test checks them, and CMake reads the names from the
// entries below to know the build's outputs: keep one entry per line, each
// starting with {"file name", (the file name as the program spells it,
// letter case and extension included).

#include <string_view>

namespace pictures {

// What the picture's background is, checked by the test.
enum class Backdrop {
  Clear,     // transparent around the shape (drawn over gradients and panels)
  Solid,     // every pixel opaque
  BlackKey,  // opaque black around the shape: drawn with black as the colour key
  Strip,     // an edge piece of a framed control: no rule for its pixels
};

enum class Family {
  FieldEdge,      // the four border pieces of entry fields
  TimeArrow,      // the time entry's stacked up and down buttons
  CalendarArrow,  // the month arrows on the calendar's title band
  StepperArrow,   // round up and down buttons of list rows
  CheckBox,
  Radio,
  Toggle,       // on/off slide switch
  DropDown,     // the button end of a drop-down list
  ButtonArrow,  // arrows on the face of a gradient push button
  StatusIcon,   // state pictures of the status bar and meter panel
  Meter,        // meter silhouettes, one look per meter family
  MeterHero,    // the meter with its cable on the information screen
  Tab,          // three-piece tab buttons
  HeaderTile,   // the tab bar's repeated background
  HeaderEnd,    // the tab bar's right end
  Slider,       // zoom slider pieces
  CloseButton,
  Emblem,  // the program's emblem
  PanelBackground,
  BlockIcon,  // large icons beside headings and in information blocks
  Alert,
  SelectionMark,  // the mark on a selected picture tile
  DeleteCross,
  Undo,
  Splash,
  PrintCanvas,  // the blank page that direct printing draws on
  ReportLogo,
  ReportTile,  // one picture per report kind
  PrintTile,   // black-and-white and colour print choice
  CalendarButton,
  HomePattern,  // the meter's built-in home-screen pictures
};

// Kinds within families.
enum Edge { kTop, kBottom, kLeft, kRight };
enum State { kNormal, kPressed, kDisabled };
enum Check { kChecked, kUnchecked, kCheckedInactive, kUncheckedInactive };
enum RadioKind { kRadioSelected, kRadioIdle, kRadioDisabled };
enum ToggleKind { kToggleOn, kToggleOff, kToggleOnDisabled, kToggleOffDisabled };
enum Status {
  kConnected,
  kSyncProblem,
  kUpdateAvailable,
  kNoMeter,
  kSaving,
  kSavingCanceled,
  kSavingComplete
};
// Meter families: the look of each legacy meter model and of the current one.
enum MeterModel { kHarlune, kMosk, kVarlo, kHarluneMosk, kQuask, kCurrent };
enum TabPiece {
  kTabActiveLeft,
  kTabActiveMid,
  kTabActiveRight,
  kTabInactiveLeft,
  kTabInactiveMid,
  kTabInactiveRight
};
enum SliderPiece { kThumb, kBar, kPlus, kMinus };
enum Block { kSupport, kUpdateBlock, kUpdatePicture, kCreateReport, kManageReport };
enum Logo { kColour, kBlackWhite };
// Report kinds; a tile's "confirmed" look adds kConfirmed.
enum ReportKind { kSnapshot = 1, kModalDay, kLogbook, kDailyStats, kMealEvent, kMeterSettings };
constexpr int kConfirmed = 16;

struct Picture {
  std::string_view name;
  int width;
  int height;
  Backdrop backdrop;
  Family family;
  int kind;
};

// clang-format off
inline constexpr Picture kPictures[] = {
    // Entry fields: the edit box and the time entry (32 pixels high with the 26-pixel font).
    {"top.png", 4, 2, Backdrop::Strip, Family::FieldEdge, kTop},
    {"bottom.png", 4, 2, Backdrop::Strip, Family::FieldEdge, kBottom},
    {"left.png", 3, 32, Backdrop::Strip, Family::FieldEdge, kLeft},
    {"right.png", 3, 32, Backdrop::Strip, Family::FieldEdge, kRight},
    {"top1.png", 4, 2, Backdrop::Strip, Family::FieldEdge, kTop},
    {"bottom1.png", 4, 2, Backdrop::Strip, Family::FieldEdge, kBottom},
    // Time entry arrows: two stacked buttons as high as one field.
    {"upArw_active.PNG", 20, 16, Backdrop::Clear, Family::TimeArrow, kTop * 3 + kNormal},
    {"upArw_pressed.PNG", 20, 16, Backdrop::Clear, Family::TimeArrow, kTop * 3 + kPressed},
    {"upArw_active_dis.PNG", 20, 16, Backdrop::Clear, Family::TimeArrow, kTop * 3 + kDisabled},
    {"dwnarw_active.PNG", 20, 16, Backdrop::Clear, Family::TimeArrow, kBottom * 3 + kNormal},
    {"dwnarw_pressed.PNG", 20, 16, Backdrop::Clear, Family::TimeArrow, kBottom * 3 + kPressed},
    {"dwnarw_active_dis.PNG", 20, 16, Backdrop::Clear, Family::TimeArrow, kBottom * 3 + kDisabled},
    // Month calendar arrows at (10, 8) and (232, 8) on the 40-pixel title band of a 260-pixel view.
    {"Cal_btn_time_left_enable.png", 24, 28, Backdrop::Solid, Family::CalendarArrow, kLeft * 3 + kNormal},
    {"btn_time_left_disable.png", 24, 28, Backdrop::Solid, Family::CalendarArrow, kLeft * 3 + kDisabled},
    {"Cal_btn_time_right_enable.png", 24, 28, Backdrop::Solid, Family::CalendarArrow, kRight * 3 + kNormal},
    {"btn_time_right_disable.png", 24, 28, Backdrop::Solid, Family::CalendarArrow, kRight * 3 + kDisabled},
    // Round up/down buttons: the window is the picture less 3 pixels.
    {"Btn_Stepper_Up_Active.png", 27, 27, Backdrop::Clear, Family::StepperArrow, kTop * 3 + kNormal},
    {"Btn_Stepper_Up_Disabled.png", 27, 27, Backdrop::Clear, Family::StepperArrow, kTop * 3 + kDisabled},
    {"Btn_Stepper_Down_Active.png", 27, 27, Backdrop::Clear, Family::StepperArrow, kBottom * 3 + kNormal},
    {"Btn_Stepper_Down_Disabled.png", 27, 27, Backdrop::Clear, Family::StepperArrow, kBottom * 3 + kDisabled},
    // Check box, radio button and on/off switch (the switch's knob is 22 pixels wide).
    {"checked_active.PNG", 18, 18, Backdrop::Clear, Family::CheckBox, kChecked},
    {"unchecked_active.PNG", 18, 18, Backdrop::Clear, Family::CheckBox, kUnchecked},
    {"checked_inactive.PNG", 18, 18, Backdrop::Clear, Family::CheckBox, kCheckedInactive},
    {"unchecked_inactive.PNG", 18, 18, Backdrop::Clear, Family::CheckBox, kUncheckedInactive},
    {"Radio_Btn_Selected_WithoutBG.png", 18, 18, Backdrop::Clear, Family::Radio, kRadioSelected},
    {"Radio_Btn_Idle_WithoutBG.png", 18, 18, Backdrop::Clear, Family::Radio, kRadioIdle},
    {"radio_btn_disabled.png", 18, 18, Backdrop::Clear, Family::Radio, kRadioDisabled},
    {"Btn_Toggle_On.png", 84, 28, Backdrop::Clear, Family::Toggle, kToggleOn},
    {"Btn_Toggle_Off.png", 84, 28, Backdrop::Clear, Family::Toggle, kToggleOff},
    {"Btn_Toggle_On_dis.png", 84, 28, Backdrop::Clear, Family::Toggle, kToggleOnDisabled},
    {"Btn_Toggle_Off_dis.png", 84, 28, Backdrop::Clear, Family::Toggle, kToggleOffDisabled},
    // Drop-down button ends: the list's height is the picture's.
    {"dropdownbutton.png", 30, 32, Backdrop::Clear, Family::DropDown, 0},
    {"dropdownbtn_small.png", 24, 26, Backdrop::Clear, Family::DropDown, 1},
    // Arrows on a gradient push button in arrow mode.
    {"leftArrow.png", 8, 12, Backdrop::Clear, Family::ButtonArrow, kLeft},
    {"rightArrow.png", 8, 12, Backdrop::Clear, Family::ButtonArrow, kRight},
    // States of the status bar (43 pixels high) and of the meter panel's header.
    {"meter_connected.png", 22, 22, Backdrop::Clear, Family::StatusIcon, kConnected},
    {"MeterSyncProblem.png", 22, 22, Backdrop::Clear, Family::StatusIcon, kSyncProblem},
    {"MeterUpdateAvailable.png", 22, 22, Backdrop::Clear, Family::StatusIcon, kUpdateAvailable},
    {"nometer.png", 22, 22, Backdrop::Clear, Family::StatusIcon, kNoMeter},
    {"MeterSaving.png", 22, 22, Backdrop::Clear, Family::StatusIcon, kSaving},
    {"MeterSavingCanceled.png", 22, 22, Backdrop::Clear, Family::StatusIcon, kSavingCanceled},
    {"MeterSavingComplete.png", 22, 22, Backdrop::Clear, Family::StatusIcon, kSavingComplete},
    // Meters: large on the meter panel, small at the status bar's bottom edge.
    {"QV_Harlune_Meter.png", 100, 150, Backdrop::Clear, Family::Meter, kHarlune},
    {"QV_Harlune_Meter_small.png", 26, 40, Backdrop::Clear, Family::Meter, kHarlune},
    {"QV_Mosk_Meter.png", 100, 150, Backdrop::Clear, Family::Meter, kMosk},
    {"QV_Mosk_Meter_small.png", 26, 40, Backdrop::Clear, Family::Meter, kMosk},
    {"Brimstead_Varlo_Meter.png", 100, 150, Backdrop::Clear, Family::Meter, kVarlo},
    {"Brimstead_Varlo_Meter_small.png", 26, 40, Backdrop::Clear, Family::Meter, kVarlo},
    {"QV_Harlune_Mosk_Meter-no_logo.png", 100, 150, Backdrop::Clear, Family::Meter, kHarluneMosk},
    {"QV_Harlune_Mosk_Meter-small.png", 26, 40, Backdrop::Clear, Family::Meter, kHarluneMosk},
    {"QV_Quask_Meter.png", 100, 150, Backdrop::Clear, Family::Meter, kQuask},
    {"QV_Quask_Meter_small.png", 26, 40, Backdrop::Clear, Family::Meter, kQuask},
    {"MeterPNG.png", 100, 150, Backdrop::Clear, Family::Meter, kCurrent},
    {"small_meter.png", 26, 40, Backdrop::Clear, Family::Meter, kCurrent},
    {"meter.png", 180, 150, Backdrop::Clear, Family::MeterHero, 0},
    // Tab bar: 55 pixels high, tabs at its bottom edge, at least 121 x 39; the middle is tiled.
    {"meter_active_left.png", 12, 39, Backdrop::Clear, Family::Tab, kTabActiveLeft},
    {"meter_active_mid.png", 1, 39, Backdrop::Strip, Family::Tab, kTabActiveMid},
    {"meter_active_right.png", 12, 39, Backdrop::Clear, Family::Tab, kTabActiveRight},
    {"meter_inactive_left.png", 12, 39, Backdrop::Clear, Family::Tab, kTabInactiveLeft},
    {"meter_inactive_mid.png", 1, 39, Backdrop::Strip, Family::Tab, kTabInactiveMid},
    {"meter_inactive_right.png", 12, 39, Backdrop::Clear, Family::Tab, kTabInactiveRight},
    {"report_active_left.png", 12, 39, Backdrop::Clear, Family::Tab, kTabActiveLeft},
    {"report_active_mid.png", 1, 39, Backdrop::Strip, Family::Tab, kTabActiveMid},
    {"report_active_right.png", 12, 39, Backdrop::Clear, Family::Tab, kTabActiveRight},
    {"report_inactive_left.png", 12, 39, Backdrop::Clear, Family::Tab, kTabInactiveLeft},
    {"report_inactive_mid.png", 1, 39, Backdrop::Strip, Family::Tab, kTabInactiveMid},
    {"report_inactive_right.png", 12, 39, Backdrop::Clear, Family::Tab, kTabInactiveRight},
    {"header-bk.PNG", 16, 55, Backdrop::Solid, Family::HeaderTile, 0},
    {"header-butterfly.PNG", 220, 55, Backdrop::Solid, Family::HeaderEnd, 0},
    // Zoom slider of the picture cropping dialog.
    {"Slider.png", 14, 24, Backdrop::Clear, Family::Slider, kThumb},
    {"SliderBar.png", 200, 8, Backdrop::Clear, Family::Slider, kBar},
    {"Plus.png", 20, 20, Backdrop::Clear, Family::Slider, kPlus},
    {"Minus.png", 20, 20, Backdrop::Clear, Family::Slider, kMinus},
    // Close button of pop-up dialogs and of the report control panel (36 x 36).
    {"CloseX_Button.png", 36, 36, Backdrop::Clear, Family::CloseButton, 0},
    {"butterfly.png", 50, 50, Backdrop::Clear, Family::Emblem, 0},
    {"background.png", 320, 620, Backdrop::Solid, Family::PanelBackground, 0},
    // Icons beside headings: information blocks (text from x = 85) and screens (text from x = 105).
    {"SupportIcon.png", 70, 70, Backdrop::Clear, Family::BlockIcon, kSupport},
    {"UpdateIcon.png", 70, 70, Backdrop::Clear, Family::BlockIcon, kUpdateBlock},
    {"Update.png", 64, 64, Backdrop::Clear, Family::BlockIcon, kUpdatePicture},
    {"Create_Report_Icon.png", 64, 64, Backdrop::Clear, Family::BlockIcon, kCreateReport},
    {"Manage_Report_Icon.png", 64, 64, Backdrop::Clear, Family::BlockIcon, kManageReport},
    {"alert.png", 18, 18, Backdrop::Clear, Family::Alert, 0},
    {"psok.png", 18, 18, Backdrop::BlackKey, Family::SelectionMark, 0},
    {"Cross_Icon.png", 22, 22, Backdrop::Clear, Family::DeleteCross, 0},
    {"undo_image.PNG", 22, 22, Backdrop::Clear, Family::Undo, 0},
    {"splash.png", 620, 400, Backdrop::Solid, Family::Splash, 0},
    // Direct printing: a Letter page, landscape, at 300 dots per inch.
    {"PNGTemplate.png", 3300, 2550, Backdrop::Solid, Family::PrintCanvas, 0},
    // Report banner logo: painted at (771, -15), clipped to the page's top-right 276 x 120.
    {"Report_Banner_Logo_Color.png", 280, 130, Backdrop::Clear, Family::ReportLogo, kColour},
    {"Report_Banner_Logo_BW.png", 280, 130, Backdrop::Clear, Family::ReportLogo, kBlackWhite},
    // Report tiles: mark (18) + picture fit the 96-pixel tile above the caption at y + 100.
    {"rp1.png", 78, 78, Backdrop::Solid, Family::ReportTile, kSnapshot},
    {"rp2.png", 78, 78, Backdrop::Solid, Family::ReportTile, kModalDay},
    {"rp3.png", 78, 78, Backdrop::Solid, Family::ReportTile, kLogbook},
    {"rp4.png", 78, 78, Backdrop::Solid, Family::ReportTile, kDailyStats},
    {"rp4_s.png", 78, 78, Backdrop::Solid, Family::ReportTile, kDailyStats + kConfirmed},
    {"rp5.png", 78, 78, Backdrop::Solid, Family::ReportTile, kMealEvent},
    {"rp5_s.png", 78, 78, Backdrop::Solid, Family::ReportTile, kMealEvent + kConfirmed},
    {"rp6.png", 78, 78, Backdrop::Solid, Family::ReportTile, kMeterSettings},
    // Print colour tiles: mark (18) + picture fit the 114-pixel tile above the caption at t + 120.
    {"BlackandWhite_Icon.png", 96, 96, Backdrop::Solid, Family::PrintTile, kBlackWhite},
    {"Color_Icon.png", 96, 96, Backdrop::Solid, Family::PrintTile, kColour},
    {"CalSelection_active.PNG", 22, 22, Backdrop::Clear, Family::CalendarButton, kNormal},
    {"CalSelection.PNG", 22, 22, Backdrop::Clear, Family::CalendarButton, kDisabled},
    // Home-screen pictures at the meter's 160 x 165 screen size; "hs.JPG" is the default.
    {"hs.JPG", 160, 165, Backdrop::Solid, Family::HomePattern, 0},
    {"hs1.JPG", 160, 165, Backdrop::Solid, Family::HomePattern, 1},
    {"hs2.JPG", 160, 165, Backdrop::Solid, Family::HomePattern, 2},
    {"hs3.JPG", 160, 165, Backdrop::Solid, Family::HomePattern, 3},
    {"hs4.JPG", 160, 165, Backdrop::Solid, Family::HomePattern, 4},
    {"hs5.JPG", 160, 165, Backdrop::Solid, Family::HomePattern, 5},
    {"hs6.JPG", 160, 165, Backdrop::Solid, Family::HomePattern, 6},
    {"hs7.JPG", 160, 165, Backdrop::Solid, Family::HomePattern, 7},
    {"hs8.JPG", 160, 165, Backdrop::Solid, Family::HomePattern, 8},
    {"hs9.JPG", 160, 165, Backdrop::Solid, Family::HomePattern, 9},
    {"hs10.JPG", 160, 165, Backdrop::Solid, Family::HomePattern, 10},
    {"hs11.JPG", 160, 165, Backdrop::Solid, Family::HomePattern, 11},
    {"hs12.JPG", 160, 165, Backdrop::Solid, Family::HomePattern, 12},
    {"hs13.JPG", 160, 165, Backdrop::Solid, Family::HomePattern, 13},
    {"hs14.JPG", 160, 165, Backdrop::Solid, Family::HomePattern, 14},
    {"hs15.JPG", 160, 165, Backdrop::Solid, Family::HomePattern, 15},
    {"hs16.JPG", 160, 165, Backdrop::Solid, Family::HomePattern, 16},
};
// clang-format on

// JPEG when the name ends in ".JPG" (in any case), else PNG.
constexpr bool IsJpeg(std::string_view name) {
  if (name.size() < 4) return false;
  std::string_view ext = name.substr(name.size() - 4);
  return (ext[0] == '.') && (ext[1] == 'j' || ext[1] == 'J') && (ext[2] == 'p' || ext[2] == 'P') &&
         (ext[3] == 'g' || ext[3] == 'G');
}

}  // namespace pictures
