// The write operations in file mode: what they mark in the followed
// meter's record set for an edit of the record, and when they refuse.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "app/link/meter_link.h"
#include "app/link/tests/link_test_support.h"
#include "app/link/tv_qel_client.h"
#include "tools/qelsample/sample_meter.h"
#include "tools/quintarasim/quintara_meter_sim.h"

using linktest::TraceEvents;

namespace {

// A client in file mode following a sample meter, and a request that
// starts as a copy of the record.
struct FollowedMeter {
  // File mode answers a read at once, on the calling thread, so the constructor ends with a
  // complete record and a request that differs from it by nothing but a test's own edits.
  FollowedMeter() {
    SampleOptions o;
    o.seed = 9;
    o.maxResults = 10;
    // The meter's records with a full meter's room, as the client's own
    // record set has.
    MeterCollectionPtr set = QuintaraMeterSim(*makeSampleMeter(o)).state();
    // A meter that names its tag language (15 would be made explicit by any
    // write of the tags).
    set->second->tagLanguage = set->second->language;
    // The events side is set before the start, so the first read is traced too; the take() at the
    // end drops those lines and leaves a test with the lines of its own writes.
    client.setEvents(&events);
    EXPECT_EQ(client.startFileMode(set.release()), 0);
    EXPECT_EQ(record->LoadDataValid(), 1);
    CopyDeviceObject(*request, *record);
    events.take();
  }
  // Stopped while every member still exists, since a callback may use the record and the events.
  ~FollowedMeter() { client.stopClient(); }

  // Runs the request with these change codes.
  void dispatch(std::initializer_list<int32_t> codes) {
    // The list must be no longer than changeCodes, because the copy goes by the list's length.
    request->changeCount = static_cast<int32_t>(codes.size());
    std::copy(codes.begin(), codes.end(), request->changeCodes);
    DispatchMeterRequest(client, *request);
  }
  // Reads the set in the client's slot, not the client's edit copies, so it shows what a write
  // handed over. The reference is good only while the client runs.
  const MeterCollection& held() { return *client.getClientSlot(0)->records; }

  // The order of these members matters: events and client are built from the record's pointer, so
  // the record must come first and be destroyed last.
  std::unique_ptr<DeviceObject> record = std::make_unique<DeviceObject>();
  TraceEvents events {record.get()};
  TVQELClient client {record.get()};
  std::unique_ptr<DeviceObject> request = std::make_unique<DeviceObject>();
};

class MeterWrites : public ::testing::Test {
 protected:
  FollowedMeter m_;
  DeviceObject* record_ = m_.record.get();
  DeviceObject* request_ = m_.request.get();
  TVQELClient& client_ = m_.client;
  TraceEvents& events_ = m_.events;
  void dispatch(std::initializer_list<int32_t> codes) { m_.dispatch(codes); }
  const MeterCollection& held() { return m_.held(); }
};

// With no difference between request and record there is nothing to send and no answer to wait
// for. The dispatch itself must then publish state 8, or the GUI would wait for a result that does
// not come.
TEST_F(MeterWrites, ARequestThatChangesNothingMarksNothingAndIsAnsweredAtOnce) {
  dispatch({10, 12, 16});
  EXPECT_EQ(held().top->changeMap, 0u);
  EXPECT_EQ(held().second->changeWord, 0u);
  EXPECT_EQ(events_.take(), (std::vector<std::string> {"state 8", "gui 2"}));
  EXPECT_FALSE(client_.isWritePending());
}

// Compares both mark words for equality, so an edit that also marks a foreign block fails, not
// just one that marks too little.
TEST(MeterWriteMarks, EachEditMarksItsOwnRecord) {
  struct Case {
    const char* name;
    std::function<void(DeviceObject&)> edit;
    uint32_t topMap;
    uint32_t secondWord;
  };
  const Case cases[] = {
      {"clock type", [](DeviceObject& r) { r.clktyp = !r.clktyp; }, kTopChangeClockType, 0},
      // The custom reminder texts take the meter's language.
      {"language", [](DeviceObject& r) { r.lang = r.lang + 1; }, 0,
       kSecondChangeLanguageSounds | kSecondChangeReminders},
      {"name", [](DeviceObject& r) { setRecordText(r.ptname3, "Q"); }, 0, kSecondChangePatientName},
      {"patient id", [](DeviceObject& r) { setRecordText(r.ptid, "X-1"); }, 0, kSecondChangePatientId},
      {"first start", [](DeviceObject& r) { r.setupDone = !r.setupDone; }, 0, kSecondChangeFirstStart},
      {"insulin log", [](DeviceObject& r) { r.insulinLogLong = !r.insulinLogLong; }, 0, kSecondChangeInsulinLog},
      {"dose", [](DeviceObject& r) { r.doseIncrement = !r.doseIncrement; }, 0, kSecondChangeInsulinDose},
      {"weekly pattern", [](DeviceObject& r) { r.targetHigh += 1; }, 0, kSecondChangeWeeklyTrend},
      {"reminder hour", [](DeviceObject& r) { r.reminderHour[0] = (r.reminderHour[0] + 1) % 24; }, 0,
       kSecondChangeReminders},
      {"a note's text: a new table", [](DeviceObject& r) { setRecordText(r.noteTexts[r.noteOrder[0]], "Renamed"); },
       0, kSecondChangeTags},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh meter for each case: QELOnSyncComplete clears the marks in the client's own copies,
    // while those in the slot's set can still be read after the write, and would count in the next
    // case.
    FollowedMeter m;
    c.edit(*m.request);
    m.dispatch({5});
    EXPECT_EQ(m.held().top->changeMap, c.topMap);
    EXPECT_EQ(m.held().second->changeWord, c.secondWord);
    EXPECT_TRUE(m.events.has("state 8"));
    // A failed write would have put -1 into the results of the codes it was asked for.
    for (int i = 0; i < kMaxChangeCodes; ++i) ASSERT_EQ(m.record->changeResults[i], 0);
  }
}

// Swaps the first two notes and expects the texts themselves to move: the tags are written in the
// new order under a new table number, so the order list can start again from 1, 2, 3. The meter's
// list counts from 1, the record's noteOrder from 0.
TEST_F(MeterWrites, ANewNoteTableTakesTheNotesInTheirNewOrder) {
  const int first = request_->noteOrder[0], second = request_->noteOrder[1];
  std::swap(request_->noteOrder[0], request_->noteOrder[1]);
  const int oldTable = request_->noteTable;
  dispatch({25});
  const MeterCollection& m = held();
  EXPECT_NE(m.second->tagTableNumber, oldTable);
  EXPECT_EQ(m.tags[0].tagTable, m.second->tagTableNumber);
  // The request's texts stay at their old indexes, so the note now shown first is found at the
  // index that was second.
  EXPECT_EQ(recordText(m.tags[0].text), recordText(request_->noteTexts[second]));
  EXPECT_EQ(recordText(m.tags[1].text), recordText(request_->noteTexts[first]));
  for (int i = 0; i < m.second->tagOrderCount; ++i) EXPECT_EQ(m.second->tagOrder[i], i + 1);
  EXPECT_EQ(record_->noteOrder[1], 1);  // the global record's order is the identity now
}

// One edited type is enough to mark the whole reminder set, not just the entry at index 1.
TEST_F(MeterWrites, RemindersAreAllRewrittenAndAnIndexOfZeroEndsTheUpdate) {
  request_->reminderType[1] = 2;
  dispatch({30});
  EXPECT_EQ(held().top->reminderCount, kFullReminderCount);
  for (uint32_t i = 0; i < kFullReminderCount; ++i) EXPECT_EQ(held().reminders[i].changeMark, 1) << i;

  CopyDeviceObject(*record_, *request_);
  record_->reminderTextCount = 5;
  record_->reminderTextIndex[0] = 0;
  record_->reminderType[0] = 1;
  // Bit 0 means collect only, so the -1 comes from the check of the text index and not from a
  // send.
  EXPECT_EQ(client_.writeReminders(1), -1);
}

TEST_F(MeterWrites, APictureIsCutToWhatTheMeterHoldsAndAnEmptyOneIsRefused) {
  request_->theme = 0;
  request_->customPictureSize = 14000;
  // Each byte holds its offset modulo 256, which lets a value tell where it came from: 114 at
  // offset 54 of the written picture was taken from offset 114. Of the 14000 bytes, the last 672
  // are cut.
  for (int i = 0; i < 14000; ++i) request_->customPicture[i] = static_cast<uint8_t>(i);
  dispatch({20, 18});
  EXPECT_EQ(held().second->customThemeSize, 13328);
  EXPECT_EQ(held().second->changeWord & kSecondChangeTheme, kSecondChangeTheme);
  EXPECT_EQ(held().second->customTheme[54], 54 + 60);  // the palette's last entry first

  CopyDeviceObject(*record_, *request_);
  record_->customPictureSize = 0;
  // The -6 stands for the refusal of the empty picture; in file mode the write above has already
  // been answered.
  EXPECT_EQ(client_.writePersonalization(), kLinkWritePending);
}

// Two edits in different blocks and a restore: the exact change word shows that blocks without a
// difference stay unmarked, apart from the reminders.
TEST_F(MeterWrites, ARestoreWritesTheInsulinCalculatorAndTheRest) {
  request_->carbRatio[3] += 1;
  setRecordText(request_->ptname1, "Restored");
  dispatch({240});
  // A restore rewrites every reminder too.
  EXPECT_EQ(held().second->changeWord, kSecondChangeInsulinCalc | kSecondChangePatientName | kSecondChangeReminders);
  EXPECT_EQ(held().second->carbRatios[3], request_->carbRatio[3]);
  EXPECT_TRUE(events_.has("state 8"));
}

TEST(MeterWritePending, ASecondWriteIsRefusedAndAMeterThatLeavesFailsTheWrite) {
  // A meter that has not answered: the answer is not delivered.
  class Holding : public TVQELClient {
   public:
    using TVQELClient::TVQELClient;
    // Must stop the client here: once the base destructor runs, the override below is gone and
    // callbacks would reach the base version.
    ~Holding() override { stopClient(); }
    // Swallows just the success of a pending write. The first read passes because no write is
    // pending then, and the failure that a detach reports passes because its error is not 0.
    void QELOnSyncComplete(int clientRef, int error) override {
      if (error == 0 && isWritePending()) return;
      TVQELClient::QELOnSyncComplete(clientRef, error);
    }
  };
  auto record = std::make_unique<DeviceObject>();
  TraceEvents events(record.get());
  Holding client(record.get());
  client.setEvents(&events);
  SampleOptions o;
  o.maxResults = 3;
  ASSERT_EQ(client.startFileMode(makeSampleMeter(o).release()), 0);
  // Set by hand because the operation is called without a dispatch. It decides how many results a
  // failure marks: 2 here, so results 0 and 1 become -1 and result 2 stays 0.
  record->changeCount = 2;
  EXPECT_EQ(client.writeWktrend(0), 0);
  EXPECT_TRUE(client.isWritePending());
  EXPECT_EQ(client.writeProfile(), kLinkWritePending);
  EXPECT_EQ(client.writeTimeDate(0), kLinkWritePending);

  // The meter goes: the write ends as failed before the detach is told.
  events.take();
  client.QELOnDetach(0);
  EXPECT_EQ(record->changeResults[0], -1);
  EXPECT_EQ(record->changeResults[1], -1);
  EXPECT_EQ(record->changeResults[2], 0);
  EXPECT_FALSE(client.isWritePending());
  const std::vector<std::string> lines = events.take();
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.front(), "state 8");
  // The detach publishes a state 8 of its own, and the GUI's answer to it ends the detach's wait
  // early.
  EXPECT_EQ(lines.back(), "gui 2");
}

}  // namespace
