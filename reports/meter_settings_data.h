#pragma once
// What the meter-settings report shows: the meter's settings as sections of
// rows, each a label and a value, and how the sections are laid on pages.
//
// The values are built once from a frozen copy of the meter record and the
// report settings (BuildSettingsReportData); the labels are built from the
// same record and the flags the values left (BuildSettingsLabels). Labels and
// values match by position: each section's heading label is followed by one
// label per row, and the values are one flat list in row order.
//
//   auto data = BuildSettingsReportData(record, &settings, &saved);
//   const std::vector<std::string> labels = BuildSettingsLabels(*data, record);
//   const SETTINGS_SECTION_HEIGHTS heights = NominalSettingsSectionHeights(*data);
//   const int pages = CountSettingsPages(heights);

#include <array>
#include <memory>
#include <string>
#include <vector>

struct DeviceObject;
class CReportSettings;

inline constexpr int kSettingsSectionCapacity = 10;
// The pagination: page height, the position of a page's first row and the
// gap after each section.
inline constexpr double kSettingsPageHeight = 1200;
inline constexpr double kSettingsFirstRowPosition = 82;
inline constexpr double kSettingsSectionGap = 5;
// Heights of a section as the table draws it: a heading band (3 + 30), rows
// of 30, the gap of 5; the first section is measured from the page top.
inline constexpr double kSettingsRowHeight = 30;
inline constexpr double kSettingsFirstSectionExtra = 120;
inline constexpr double kSettingsSectionExtra = 38;
// A wrapped value pushes the rows below it down by this much.
inline constexpr double kSettingsWrapExtra = 20;
// The longest note text shown, in characters.
inline constexpr size_t kSettingsNoteChars = 42;

using SETTINGS_SECTION_HEIGHTS = std::array<double, kSettingsSectionCapacity>;

struct SETTINGS_REPORT_DATA {
  std::vector<std::string> values;  // one per row, in row order
  std::array<int, kSettingsSectionCapacity> rowCounts {};
  // Flags the labels are built by.
  int calculatorModeShown = 0;   // 0, 1 or 2
  int carbUnitShown = 0;         // 1 grams, 2 servings
  int gramRatioBanded = 0;       // 1 all day, 2 by band
  int portionRatioBanded = 0;
  int targetBanded = 0;
  int correctionBanded = 0;
  int insulinLogShown = 0;       // 1 on, 2 off
  int longActingShown = 0;       // 1
  int notesShown = 0;            // 1
  int noteRows = 0;              // notes listed
  int meterTargetShown = 0;      // 0 off, 1 on
  int reminderRows = 0;          // reminder lines listed
  bool calculatorSection = false;  // the meter has the insulin calculator
  std::string unitCaption;         // the glucose unit's text

  int SectionCount() const;
  // The first value index of a section (the rows of the sections before).
  int FirstValueOfSection(int section) const;
};

// Builds the values from the frozen record; `settings` are the settings in
// use, `saved` the saved ones (either may be none). The before- and
// after-meal ranges come from the first meal-event item of the settings in
// use, else of the saved ones, else from the configuration.
std::unique_ptr<SETTINGS_REPORT_DATA> BuildSettingsReportData(const DeviceObject& record,
                                                              const CReportSettings* settings,
                                                              const CReportSettings* saved);

// The label list: each section's heading and one label per row (an empty
// label where a row continues the one above).
std::vector<std::string> BuildSettingsLabels(const SETTINGS_REPORT_DATA& data, const DeviceObject& record);

// Heights of the sections drawn without wrapped values: 120 + 30 rows for the
// first, 38 + 30 rows for the others, 0 for sections without rows.
SETTINGS_SECTION_HEIGHTS NominalSettingsSectionHeights(const SETTINGS_REPORT_DATA& data);

// Pages the sections need: a section never splits; one that does not fit
// starts the next page, whose position starts again at 82.
int CountSettingsPages(const SETTINGS_SECTION_HEIGHTS& heights, double pageHeight = kSettingsPageHeight);
// The page (from 1) of a section.
int SettingsPageOfSection(const SETTINGS_SECTION_HEIGHTS& heights, int section,
                          double pageHeight = kSettingsPageHeight);
// The first and last section of a page (from 1); first is -1 when no section
// lies on it.
struct SETTINGS_PAGE_SECTIONS {
  int first = -1, last = -1;
};
SETTINGS_PAGE_SECTIONS FindSettingsPageSections(const SETTINGS_SECTION_HEIGHTS& heights, int page,
                                                double pageHeight = kSettingsPageHeight);
