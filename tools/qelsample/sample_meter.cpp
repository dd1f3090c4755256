#include "tools/qelsample/sample_meter.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <vector>

namespace {

// ---------------------------------------------------------------------------
// Random numbers and dates, integer arithmetic only.

// splitmix64: small, fast and the same everywhere. Take at most one number
// per expression: the order in which a call's arguments are evaluated is not
// fixed, and differs between compilers.
class Rng {
 public:
  explicit Rng(uint64_t seed) : state_(seed) {}
  uint64_t next() {
    uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // lo to hi, both included.
  int range(int lo, int hi) { return lo + static_cast<int>(next() % static_cast<uint64_t>(hi - lo + 1)); }
  bool chance(int perMille) { return static_cast<int>(next() % 1000) < perMille; }
  // About normally distributed: the sum of twelve uniform numbers.
  int normal(int mean, int sd) {
    int64_t sum = 0;
    for (int i = 0; i < 12; ++i) sum += static_cast<int64_t>(next() % 1001);
    return mean + static_cast<int>((sum - 6000) * sd / 1000);
  }
  template <class T, size_t N>
  const T& pick(const T (&items)[N]) {
    return items[next() % N];
  }

 private:
  uint64_t state_;
};

// Days since 1970-01-01 of a civil date, and back (proleptic Gregorian).
int64_t daysFromCivil(int y, int m, int d) {
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

SampleDate civilFromDays(int64_t z) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  SampleDate d;
  d.day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  d.month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  d.year = static_cast<int>(yoe + era * 400 + (d.month <= 2));
  return d;
}

// ---------------------------------------------------------------------------
// The person and the meter

// Notes (tags) of the current table, tag number i + 1 at i; the first nine
// are in use. The older table is what the meter held in the first weeks.
constexpr const char* kCurrentTags[11] = {"Fasting", "Before meal", "After meal", "Exercise", "Stress", "Sick",
                                          "Medication", "Alcohol", "Snack", "", ""};
constexpr const char* kOlderTags[11] = {"Pre-meal", "Post-meal", "Workout", "Stress", "Illness", "Snack",
                                        "", "", "", "", ""};
constexpr int kCurrentTagsInUse = 9;
constexpr uint16_t kCurrentTable = 1;  // tag table numbers; results store number - 1
constexpr uint16_t kOlderTable = 2;

// Tag bits (bit i for tag i + 1) of the current and the older table.
constexpr uint16_t kTagExercise = 1 << 3, kTagStress = 1 << 4, kTagSick = 1 << 5, kTagSnack = 1 << 8;
constexpr uint16_t kOldWorkout = 1 << 2, kOldStress = 1 << 3, kOldIllness = 1 << 4, kOldSnack = 1 << 5;

constexpr const char* kFirstNames[] = {"Alex", "Sam", "Robin", "Jordan", "Maria", "Noah", "Lena", "Omar"};
constexpr const char* kLastNames[] = {"Fischer", "Okafor", "Lindqvist", "Moreau", "Tanaka", "Novak", "Silva"};
constexpr const char* kInitials[] = {"A", "J", "K", "M", "R", ""};

struct ReminderPlan {
  const char* text;
  int hour;
  int minute;
  uint8_t type;
};
constexpr ReminderPlan kReminders[] = {
    {"Check glucose", 7, 0, 1},
    {"Long-acting insulin", 22, 0, 1},
    {"Test after lunch", 14, 30, 2},
    {"Order strips", 18, 0, 3},
};

// Insulin settings used to compute doses (also written to the meter's
// settings): grams of carbohydrate per unit, mg/dL per unit, target mg/dL.
constexpr int kCarbRatio = 12;
constexpr int kCorrectionFactor = 45;
constexpr int kCorrectionTarget = 110;

// One stored result and the minute of its day, for sorting.
struct Reading {
  int minuteOfDay;
  MeterResult record;
};

class DayMaker {
 public:
  explicit DayMaker(Rng& rng) : rng_(rng) {}

  // The readings of one day, in time order. daysBack counts from the last
  // day (0); older days use the older tag table.
  std::vector<Reading> make(int64_t dayNumber, int daysBack, bool olderTable) {
    day_ = civilFromDays(dayNumber);
    olderTable_ = olderTable;
    readings_.clear();
    // Slow changes from day to day: the fasting level drifts, now and then
    // an illness of a few days, some days with exercise.
    drift_ = std::clamp(drift_ + rng_.normal(0, 5), -25, 35);
    if (sickDays_ > 0) {
      --sickDays_;
    } else if (rng_.chance(12)) {
      sickDays_ = rng_.range(2, 5);
    }
    const bool sick = sickDays_ > 0;
    const bool exercise = !sick && rng_.chance(280);
    const int rise = sick ? 60 : 0;

    // Fasting test and breakfast.
    if (rng_.chance(950)) {
      int t = rng_.range(6 * 60 + 15, 7 * 60 + 50);
      int g = test(t, 118 + drift_ + rise, 18, 1, sick);
      if (rng_.chance(850)) meal(t + rng_.range(2, 12), g, 25, 60);
      if (rng_.chance(380)) test(t + rng_.range(105, 140), 170 + drift_ + rise, 28, 2, sick);
    }
    // Lunch.
    if (rng_.chance(700)) {
      int t = rng_.range(11 * 60 + 45, 13 * 60 + 15);
      int g = test(t, 122 + drift_ / 2 + rise, 22, 1, sick);
      if (rng_.chance(800)) meal(t + rng_.range(2, 10), g, 35, 90);
      if (rng_.chance(300)) test(t + rng_.range(100, 150), 165 + drift_ / 2 + rise, 30, 2, sick);
    }
    // Dinner, after exercise on some days.
    if (rng_.chance(820)) {
      int t = rng_.range(17 * 60 + 50, 19 * 60 + 40);
      uint16_t tags = exercise ? (olderTable_ ? kOldWorkout : kTagExercise) : 0;
      int g = test(t, exercise ? 100 : 128 + rise, 24, 1, sick, tags);
      if (rng_.chance(850)) meal(t + rng_.range(2, 10), g, 45, 100);
      if (rng_.chance(400)) test(t + rng_.range(100, 150), 175 + rise, 32, 2, sick);
    }
    // Bedtime test, sometimes with a snack, and the long-acting insulin.
    if (rng_.chance(600)) {
      int t = rng_.range(21 * 60 + 40, 23 * 60 + 20);
      bool snack = rng_.chance(120);
      test(t, 140 + drift_ + rise, 25, 0, sick, snack ? (olderTable_ ? kOldSnack : kTagSnack) : 0);
    }
    const int extra = sick ? 4 : 0;
    if (rng_.chance(930)) manual(rng_.range(21 * 60 + 50, 22 * 60 + 30), 1, 36 + extra, 44 + extra);
    // A rapid-acting dose noted by hand now and then.
    if (rng_.chance(40)) manual(rng_.range(15 * 60, 16 * 60 + 30), 0, 2, 8);
    // A night test, often after a low feeling.
    if (rng_.chance(30)) test(rng_.range(2 * 60 + 30, 3 * 60 + 45), 75, 20, 0, sick);
    // A control-solution test about every three weeks.
    if (daysBack % 21 == 5) control(rng_.range(9 * 60, 20 * 60));

    std::stable_sort(readings_.begin(), readings_.end(),
                     [](const Reading& a, const Reading& b) { return a.minuteOfDay < b.minuteOfDay; });
    return readings_;
  }

 private:
  MeterResult& add(int minuteOfDay, uint8_t kind) {
    minuteOfDay = std::clamp(minuteOfDay, 0, 24 * 60 - 1);
    Reading r {minuteOfDay, MeterResult {}};
    MeterResult& m = r.record;
    m.kind = kind;
    m.year = static_cast<uint16_t>(day_.year - 2000);
    m.month = static_cast<uint8_t>(day_.month);
    m.day = static_cast<uint8_t>(day_.day);
    m.hour = static_cast<uint8_t>(minuteOfDay / 60);
    m.minute = static_cast<uint8_t>(minuteOfDay % 60);
    readings_.push_back(r);
    return readings_.back().record;
  }

  // A glucose value around base with the occasional hypo or hyper; 501 is
  // the meter's "HI", 19 its "LO".
  int glucose(int base) {
    if (rng_.chance(2)) return 19;
    if (rng_.chance(3)) return 501;
    if (rng_.chance(30)) return rng_.range(42, 68);
    if (rng_.chance(40)) return rng_.range(251, 390);
    return std::clamp(base, 55, 380);
  }

  // A glucose test around mean (sd its spread); marker 1 before a meal, 2
  // after. Returns the value.
  int test(int minuteOfDay, int mean, int sd, uint8_t marker, bool sick, uint16_t tags = 0) {
    int g = glucose(rng_.normal(mean, sd));
    MeterResult& r = add(minuteOfDay, kResultKindTest);
    r.setByteAt(22, marker);
    r.setU16At(24, static_cast<uint16_t>(g));
    if (sick) tags |= olderTable_ ? kOldIllness : kTagSick;
    if (rng_.chance(25)) tags |= olderTable_ ? kOldStress : kTagStress;
    if (tags) {
      r.setU16At(26, tags);
      r.setU16At(28, (olderTable_ ? kOlderTable : kCurrentTable) - 1);
    }
    // High values are often followed by a ketone test.
    if (g > 250 && rng_.chance(sick ? 700 : 300)) ketone(minuteOfDay + rng_.range(4, 15), sick);
    return g;
  }

  // Ketone test; the value in tenths of mmol/L.
  void ketone(int minuteOfDay, bool sick) {
    MeterResult& r = add(minuteOfDay, kResultKindTest);
    r.setByteAt(19, 1);
    r.setU16At(24, static_cast<uint16_t>(sick ? rng_.range(6, 32) : rng_.range(1, 9)));
  }

  void control(int minuteOfDay) {
    MeterResult& r = add(minuteOfDay, kResultKindTest);
    r.setByteAt(23, 1);
    r.setU16At(24, static_cast<uint16_t>(rng_.range(96, 134)));
  }

  // Meal insulin with its carbohydrate amount (minCarbs to maxCarbs grams);
  // doses in half units.
  void meal(int minuteOfDay, int glucoseBefore, int minCarbs, int maxCarbs) {
    int carbs = rng_.range(minCarbs, maxCarbs);
    int mealPart = (carbs * 2 + kCarbRatio / 2) / kCarbRatio;
    int correction = 0;
    if (glucoseBefore > kCorrectionTarget + 30 && glucoseBefore < 501)
      correction = std::min(2 * (glucoseBefore - kCorrectionTarget) / kCorrectionFactor, 20);
    int onBoard = rng_.chance(150) ? rng_.range(1, 3) : 0;
    int adjust = rng_.chance(100) ? rng_.range(-2, 2) : 0;
    int total = std::max(0, mealPart + correction + adjust - onBoard);
    MeterResult& r = add(minuteOfDay, kResultKindInsulin);
    r.setByteAt(19, 1);                                       // carbohydrate entered
    r.setByteAt(20, static_cast<uint8_t>((carbs * 2 + 7) / 15));  // in halves of 15 g servings
    r.setByteAt(21, static_cast<uint8_t>(static_cast<int8_t>(correction)));
    r.setByteAt(22, static_cast<uint8_t>(static_cast<int8_t>(adjust)));
    r.setByteAt(23, static_cast<uint8_t>(total));
    r.setByteAt(24, static_cast<uint8_t>(mealPart));
    r.setByteAt(25, static_cast<uint8_t>(onBoard));
    r.setByteAt(26, static_cast<uint8_t>(carbs));             // grams
  }

  // A hand-entered insulin dose: subtype 1 long-acting, 0 rapid-acting; the
  // amount in half units, from min to max.
  void manual(int minuteOfDay, uint8_t subtype, int min, int max) {
    int halves = rng_.range(min, max);
    MeterResult& r = add(minuteOfDay, kResultKindManual);
    r.setByteAt(19, subtype);
    r.setByteAt(20, static_cast<uint8_t>(halves));
  }

  Rng& rng_;
  SampleDate day_;
  bool olderTable_ = false;
  int drift_ = 0;
  int sickDays_ = 0;
  std::vector<Reading> readings_;
};

// A 96 x 64 picture with 16 colours as a BMP file image, its palette in the
// meter's reversed order. Returns its size.
size_t makeThemePicture(Rng& rng, uint8_t* out, size_t capacity) {
  constexpr int kWidth = 96, kHeight = 64, kRow = kWidth / 2, kHeader = 14 + 40 + 16 * 4;
  constexpr size_t kSize = kHeader + kRow * kHeight;
  static_assert(kSize <= MeterSecond::kCustomThemeCapacity);
  if (capacity < kSize) return 0;
  std::fill(out, out + kSize, uint8_t {0});
  auto put16 = [out](size_t at, uint32_t v) {
    out[at] = static_cast<uint8_t>(v);
    out[at + 1] = static_cast<uint8_t>(v >> 8);
  };
  auto put32 = [&put16](size_t at, uint32_t v) {
    put16(at, v & 0xFFFF);
    put16(at + 2, v >> 16);
  };
  out[0] = 'B';
  out[1] = 'M';
  put32(2, kSize);
  put32(10, kHeader);
  put32(14, 40);
  put32(18, kWidth);
  put32(22, kHeight);
  put16(26, 1);
  put16(28, 4);
  put32(34, kRow * kHeight);
  put32(38, 2835);
  put32(42, 2835);
  // A gradient between two colours, stored last entry first.
  int from[3] = {rng.range(0, 80), rng.range(40, 140), rng.range(120, 255)};
  int to[3] = {rng.range(180, 255), rng.range(160, 255), rng.range(0, 120)};
  for (int i = 0; i < 16; ++i) {
    size_t at = 54 + 4 * static_cast<size_t>(15 - i);
    for (int c = 0; c < 3; ++c) out[at + 2 - c] = static_cast<uint8_t>(from[c] + (to[c] - from[c]) * i / 15);
  }
  // Rings around a point.
  int cx = rng.range(30, 66), cy = rng.range(20, 44);
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      int d = ((x - cx) * (x - cx) + (y - cy) * (y - cy)) / 40;
      int index = d % 16;
      uint8_t& b = out[kHeader + static_cast<size_t>(y) * kRow + static_cast<size_t>(x) / 2];
      b = static_cast<uint8_t>(x % 2 ? (b & 0xF0) | index : (b & 0x0F) | index << 4);
    }
  }
  return kSize;
}

void fillTop(MeterTop& t, Rng& rng, const SampleOptions& o, int lastMinute) {
  std::string serial = o.serial;
  if (serial.empty()) {
    char text[16];
    std::snprintf(text, sizeof text, "QN%08u", static_cast<unsigned>(rng.next() % 100000000u));
    serial = text;
  }
  setRecordText(t.serial, serial);
  // The meter's clock: a little after the last reading of the last day.
  int clock = std::min(lastMinute + rng.range(5, 40), 23 * 60 + 59);
  t.hour = static_cast<uint8_t>(clock / 60);
  t.minute = static_cast<uint8_t>(clock % 60);
  t.clockType = 1;
  t.year = static_cast<uint16_t>(o.end.year - 2000);
  t.month = static_cast<uint8_t>(o.end.month);
  t.day = static_cast<uint8_t>(o.end.day);
  t.dateSource = 0;
  setRecordText(t.swVersion, "02.14.0031");
  t.swVersionExtra = 3;
  t.meterType = 1;
  t.capabilities = 0x0FFF4000;
  t.pcDateTime = {static_cast<uint16_t>(o.end.year), static_cast<uint8_t>(o.end.month),
                  static_cast<uint8_t>(o.end.day),  t.hour, t.minute, 12, 0};
}

void fillSecond(MeterSecond& s, Rng& rng, const SampleOptions& o) {
  setRecordText(s.patientName1, rng.pick(kFirstNames));
  setRecordText(s.patientName2, rng.pick(kLastNames));
  setRecordText(s.patientName3, rng.pick(kInitials));
  char id[32];
  std::snprintf(id, sizeof id, "CT-%06u", static_cast<unsigned>(rng.next() % 1000000u));
  setRecordText(s.patientId, id);

  // Offered languages: code and a nonzero value when offered.
  const uint8_t codes[] = {1, 2, 3, 4, 5, 6, 7};
  s.languageCount = sizeof codes;
  for (size_t i = 0; i < sizeof codes; ++i) {
    s.languageCodes[i] = codes[i];
    s.languageValues[i] = i == 6 ? 0 : 1;
  }
  s.language = 1;

  s.theme = 0;  // the custom picture
  s.customThemeSize = static_cast<uint16_t>(makeThemePicture(rng, s.customTheme, sizeof s.customTheme));

  s.tagTableNumber = kCurrentTable;
  const uint8_t order[] = {1, 2, 3, 4, 6, 5, 9, 7, 8};
  for (size_t i = 0; i < sizeof order; ++i) s.tagOrder[i] = order[i];
  s.tagOrderCount = sizeof order;
  s.tagLanguage = 15;  // the meter language
  s.tagsEnabled = 1;
  s.noteSound = 1;

  s.reminderOrderCount = static_cast<uint8_t>(std::size(kReminders));
  for (size_t i = 0; i < std::size(kReminders); ++i) {
    s.reminderOrder[i] = static_cast<uint8_t>(i + 1);
    s.reminderTextLanguage[i] = s.language;
    setRecordText(s.reminderTexts[i], kReminders[i].text);
  }

  // Weekly pattern: on, 80 to 180 mg/dL, set some weeks before the end.
  s.weeklyTrendOn = 1;
  s.weeklyTrendLow = 80;
  s.weeklyTrendHigh = 180;
  SampleDate set = civilFromDays(daysFromCivil(o.end.year, o.end.month, o.end.day) - rng.range(20, 60));
  s.weeklyTrendYear = static_cast<uint16_t>(set.year);
  s.weeklyTrendMonth = static_cast<uint8_t>(set.month);
  s.weeklyTrendDay = static_cast<uint8_t>(set.day);
  s.weeklyTrendHour = static_cast<uint8_t>(rng.range(8, 20));
  s.weeklyTrendMinute = static_cast<uint8_t>(rng.range(0, 59));
  s.weeklyTrendSecond = static_cast<uint8_t>(rng.range(0, 59));

  s.foodUnits = 0;  // grams
  s.carbRatioSetting = 1;
  for (int i = 0; i < 5; ++i) s.carbRatios[i] = static_cast<uint8_t>(kCarbRatio + (i == 0 ? -2 : i == 4 ? 2 : 0));
  s.servingsRatioSetting = 1;
  for (int i = 0; i < 5; ++i) s.servingsRatios[i] = 2;
  s.servingsDefinition = 15;
  s.correctionSetup = 1;
  s.mealCalculator[0] = 1;
  s.mealCalculator[1] = 2;
  s.mealCalculator[2] = 3;
  s.insulinDoseIncrement = 1;  // half units
  s.insulinCalcLock = 0;
  s.insulinCalcOn = 1;
  s.insulinCalcSetup1 = 1;
  s.insulinCalcSetup2 = 1;
  s.activeInsulinCalc = 1;
  s.iobStatus = 1;
  s.insulinDuration = 4;
  s.correctionTargetType = 0;
  s.glucoseUnits = o.mmol ? 0 : 1;
  s.bgDropSetting = 1;
  s.bgTargetSetting = 1;
  s.bgTargetRangeSetting = 1;
  for (int i = 0; i < 5; ++i) {
    s.bgDrops[i] = kCorrectionFactor;
    s.bgTargets[i] = kCorrectionTarget;
    s.bgTargetRangeLow[i] = 90;
    s.bgTargetRangeHigh[i] = 140;
  }
  s.firstStart = 1;
  s.buttonSound = 1;
  s.insulinLogOn = 1;
  s.insulinLogLong = 1;
}

void fillTagTable(MeterTagTable& t, uint16_t number, const char* const (&texts)[11], uint16_t usedMask) {
  t.tableNumber = number;
  t.tagMask = usedMask;
  t.tableValue = 1;
  for (int i = 0; i < 11; ++i) {
    if (!*texts[i]) continue;
    t.tagStates[i] = 1;
    setRecordText(t.texts[i], texts[i]);
  }
}

}  // namespace

bool parseSampleDate(const std::string& text, SampleDate* date) {
  int y, m, d;
  char tail;
  if (!date || std::sscanf(text.c_str(), "%4d-%2d-%2d%c", &y, &m, &d, &tail) != 3) return false;
  if (y < 2000 || y > 2099 || m < 1 || m > 12 || d < 1) return false;
  if (civilFromDays(daysFromCivil(y, m, d)).day != d) return false;  // no such day in that month
  *date = {y, m, d};
  return true;
}

MeterCollectionPtr makeSampleMeter(const SampleOptions& o) {
  Rng rng(o.seed);
  const uint32_t maxResults = std::min(o.maxResults, kFullResultCount);
  const int64_t lastDay = daysFromCivil(o.end.year, o.end.month, o.end.day);
  const int64_t maxBack = lastDay - daysFromCivil(2000, 1, 1);  // never before 2000

  // Days from the last one backwards until the meter or the period is full;
  // then the oldest readings beyond the capacity are dropped, as a full
  // meter drops them.
  DayMaker maker(rng);
  std::vector<std::vector<Reading>> days;  // newest first
  size_t count = 0;
  const int dayLimit = o.days ? static_cast<int>(std::min<uint32_t>(o.days, 3650)) : 3650;
  for (int back = 0; back < dayLimit && back <= maxBack && count < maxResults; ++back) {
    // The first half of a long period used the older note table.
    bool older = back > 60;
    days.push_back(maker.make(lastDay - back, back, older));
    count += days.back().size();
  }
  std::vector<Reading> readings;
  readings.reserve(count);
  for (auto day = days.rbegin(); day != days.rend(); ++day) readings.insert(readings.end(), day->begin(), day->end());
  if (readings.size() > maxResults) readings.erase(readings.begin(), readings.end() - maxResults);

  // Which notes the readings use, per table.
  uint16_t currentMask = 0, olderMask = 0;
  for (const Reading& r : readings) {
    if (r.record.kind != kResultKindTest || !r.record.tagMask()) continue;
    (r.record.tagTable() == kOlderTable - 1 ? olderMask : currentMask) |= r.record.tagMask();
  }
  const uint16_t tables = olderMask ? 2 : 1;

  MeterCollectionPtr set(allocMeterCollection(true, static_cast<uint32_t>(readings.size()), 0,
                                              static_cast<uint32_t>(std::size(kReminders)), kCurrentTagsInUse,
                                              tables));
  if (!set) return nullptr;
  MeterTop& top = *set->top;
  fillTop(top, rng, o, days.empty() || days.front().empty() ? 12 * 60 : days.front().back().minuteOfDay);
  fillSecond(*set->second, rng, o);

  // Record numbers count up in the order the meter stored the readings.
  const uint16_t firstNumber = static_cast<uint16_t>(rng.range(1, 4000));
  for (size_t i = 0; i < readings.size(); ++i) {
    set->results[i] = readings[i].record;
    set->results[i].recordNumber = static_cast<uint16_t>(firstNumber + i);
  }
  top.resultCount = static_cast<uint32_t>(readings.size());

  for (int i = 0; i < kCurrentTagsInUse; ++i) {
    MeterTag& t = set->tags[i];
    t.tagTable = kCurrentTable;
    t.tagNumber = static_cast<uint16_t>(i + 1);
    setRecordText(t.text, kCurrentTags[i]);
  }
  top.tagCount = kCurrentTagsInUse;

  for (size_t i = 0; i < std::size(kReminders); ++i) {
    MeterReminder& r = set->reminders[i];
    const ReminderPlan& p = kReminders[i];
    r.order = static_cast<uint8_t>(i + 1);
    r.type = p.type;
    r.textIndex = static_cast<uint16_t>(i + 1);
    r.status = i == 3 ? 0 : 1;
    r.hour = static_cast<uint8_t>(p.hour);
    r.minute = static_cast<uint8_t>(p.minute);
    r.language = set->second->reminderTextLanguage[i];
    std::memcpy(r.text, set->second->reminderTexts[i], sizeof r.text);
  }
  top.reminderCount = static_cast<uint16_t>(std::size(kReminders));

  fillTagTable(set->tagTables[0], kCurrentTable, kCurrentTags, currentMask);
  if (tables == 2) fillTagTable(set->tagTables[1], kOlderTable, kOlderTags, olderMask);
  top.tagTableCount = tables;
  return set;
}
