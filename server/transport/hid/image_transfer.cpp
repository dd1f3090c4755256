// Firmware and ISO image transfers of QELTransSerialHid.
//
// A firmware package: a 24-byte table-of-contents header whose u16 at 6 is
// the number N of 16-byte entries that follow (an entry whose u32 at 0 is 4
// means the package carries user data), a 140-byte image header whose u32 at
// 0 is the image length L and whose bytes 4 and 5 go into the start message,
// the L image bytes, then the user data. The header and the image go to the
// device as one stream of 62-byte blocks, each answered; the user data
// follows in blocks of its own, then the finish message.
//
// An ISO image: a start message, answered, then blocks of a 16-bit block
// number and up to 60 image bytes, paced by the device's credits, then the
// block number alone as the end marker.
//
// All numbers in the package are little-endian. Every size is checked
// against the package's length before the transfer starts, and the
// progress arithmetic is done in 64 bits.

#include <algorithm>
#include <cstring>
#include <new>

#include "server/common/qel_common.h"
#include "server/transport/hid/bridge_message.h"
#include "server/transport/hid/serial_hid_transport.h"

namespace {

uint16_t u16At(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
uint32_t u32At(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}
void putU32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

int32_t percentOf(uint64_t sent, uint64_t total) {
  return total == 0 ? 100 : static_cast<int32_t>(std::min<uint64_t>(sent * 100 / total, 100));
}

// Where the parts of a firmware package lie; false when the package does
// not hold together.
struct FirmwareLayout {
  uint32_t entries = 0;
  bool userData = false;
  uint64_t headerAt = 0;  // the image header
  uint32_t imageLength = 0;
  uint64_t imageEnd = 0;  // first byte after the image
};
bool firmwareLayout(const uint8_t* p, uint64_t length, FirmwareLayout* out, const char** problem) {
  using T = QELTransSerialHid;
  if (!p || length < T::kTocHeaderSize) {
    *problem = "shorter than its table-of-contents header";
    return false;
  }
  out->entries = u16At(p + 6);
  if (out->entries == 0) {
    *problem = "no table-of-contents entries";
    return false;
  }
  out->headerAt = T::kTocHeaderSize + uint64_t {out->entries} * T::kTocEntrySize;
  if (out->headerAt + T::kImageHeaderSize > length) {
    *problem = "shorter than its table of contents and image header";
    return false;
  }
  for (uint32_t e = 0; e < out->entries; ++e)
    if (u32At(p + T::kTocHeaderSize + uint64_t {e} * T::kTocEntrySize) == T::kTocEntryUserData) out->userData = true;
  out->imageLength = u32At(p + out->headerAt);
  out->imageEnd = out->headerAt + T::kImageHeaderSize + out->imageLength;
  if (out->imageEnd > length) {
    *problem = "shorter than the image length its header states";
    return false;
  }
  return true;
}

}  // namespace

int32_t QELTransSerialHid::WriteFirmware(int32_t deviceId, const uint8_t* image, uint32_t length) {
  FirmwareLayout layout;
  const char* problem = "";
  if (!firmwareLayout(image, length, &layout, &problem) || length > INT32_MAX) {
    qelLog(0, "QELTransSerialHid::WriteFirmware: package of %u bytes refused: %s\n", length,
           length > INT32_MAX ? "too large" : problem);
    return kImageRefusedBadImage;
  }
  return startImageTransfer(false, deviceId, image, length);
}

int32_t QELTransSerialHid::WriteISO(int32_t deviceId, const uint8_t* image, uint32_t length) {
  if (!image || length == 0 || length > INT32_MAX) {
    qelLog(0, "QELTransSerialHid::WriteISO: image of %u bytes refused: %s\n", length,
           length == 0 || !image ? "empty" : "too large");
    return kImageRefusedBadImage;
  }
  return startImageTransfer(true, deviceId, image, length);
}

bool QELTransSerialHid::imageTransferRunning() {
  std::lock_guard<std::mutex> g(lock_);
  return transfer_ != nullptr;
}

int32_t QELTransSerialHid::startImageTransfer(bool iso, int32_t deviceId, const uint8_t* image, uint32_t length) {
  std::lock_guard<std::mutex> start(transferStartMutex_);
  auto job = std::unique_ptr<ImageTransfer>(new (std::nothrow) ImageTransfer);
  if (!job) return kImageRefusedBusy;
  try {
    job->image.assign(image, image + length);
  } catch (const std::bad_alloc&) {
    qelLog(0, "QELTransSerialHid: no memory for an image of %u bytes\n", length);
    return kImageRefusedBusy;
  }
  job->iso = iso;
  {
    std::unique_lock<std::mutex> g(lock_);
    // A transfer that has ended is dropped as soon as its done event has
    // been raised; a client that starts the next one on that event waits
    // for it rather than being refused.
    transferReported_.wait(g, [this] { return !transfer_ || !transfer_->ended; });
    if (transfer_) {
      qelLog(0, "QELTransSerialHid: an image transfer runs already; device %d must wait for it\n", deviceId);
      return kImageRefusedBusy;
    }
    int id = selectLocked(deviceId);
    if (id < 0 || records_[static_cast<size_t>(id)].removing) return kImageRefusedNoDevice;
    job->deviceId = id;
    job->generation = records_[static_cast<size_t>(id)].generation;
    job->serial = ++transferSerial_;
    transfer_ = std::move(job);
  }
  // The thread of the previous transfer has reported and is ending.
  if (transferThread_.joinable()) transferThread_.join();
  try {
    transferThread_ = std::thread([this] { imageTransferThread(); });
  } catch (const std::system_error&) {
    std::lock_guard<std::mutex> g(lock_);
    transfer_.reset();
    return kImageRefusedBusy;
  }
  return 0;
}

void QELTransSerialHid::imageTransferThread() {
  const ImageTransfer* job;
  {
    std::lock_guard<std::mutex> g(lock_);
    job = transfer_.get();
  }
  // The job stays until this thread drops it below; only its gone and
  // ended flags change meanwhile, under the lock.
  const int32_t result = job->iso ? writeIsoImage(*job) : writeFirmwareImage(*job);
  const auto total = static_cast<int32_t>(job->image.size());
  qelLog(0, "QELTransSerialHid: %s transfer to device %d ended: %d\n", job->iso ? "ISO" : "firmware", job->deviceId,
         result);
  {
    std::lock_guard<std::mutex> g(lock_);
    transfer_->ended = true;
  }
  if (job->iso)
    raiseEvent(job->deviceId, kTransportIsoDone, result == kImageResultDone ? 100 : 0, result);
  else
    raiseEvent(job->deviceId, kTransportFirmwareDone, total, result);
  // A removal waiting for this transfer's done event may go on now.
  {
    std::lock_guard<std::mutex> g(lock_);
    transfer_.reset();
  }
  transferReported_.notify_all();
}

bool QELTransSerialHid::transferGone() {
  std::lock_guard<std::mutex> g(lock_);
  return transfer_ && transfer_->gone;
}

void QELTransSerialHid::raiseImageProgress(const ImageTransfer& job, int32_t percent) {
  raiseEvent(job.deviceId, job.iso ? kTransportIsoProgress : kTransportFirmwareProgress, percent,
             static_cast<int32_t>(job.image.size()));
}

int32_t QELTransSerialHid::sendAndWait(const ImageTransfer& job, uint8_t responseType, uint32_t waitMs, uint8_t type,
                                       const void* payload, int32_t length, int* status) {
  if (status) *status = -1;
  std::optional<HidSignal> signal = ArmResponseSlot(responseType);
  if (!signal) {
    job.iso ? OnWriteISOError(4, job.deviceId) : OnWriteFirmwareError(4, job.deviceId);
    return kImageResultNoAnswer;
  }
  int32_t result = kImageResultDone;
  if (transferGone()) {
    result = kImageResultMeterGone;
  } else if (!sendBridgeMessageChecked(job.deviceId, type, payload, length)) {
    result = transferGone() ? kImageResultMeterGone : kImageResultNotSent;
  } else {
    signal->wait(waitMs);
    // An answer counts even when the device is going: the step was taken.
    if (!ResponseSlotAnswered(responseType, status))
      result = transferGone() ? kImageResultMeterGone : kImageResultNoAnswer;
  }
  ClearResponseSlot(responseType);
  if (result == kImageResultNoAnswer) job.iso ? OnWriteISOError(5, job.deviceId) : OnWriteFirmwareError(5, job.deviceId);
  return result;
}

int32_t QELTransSerialHid::writeFirmwareImage(const ImageTransfer& job) {
  const uint8_t* p = job.image.data();
  const uint64_t total = job.image.size();
  FirmwareLayout layout;
  const char* problem = "";
  if (!firmwareLayout(p, total, &layout, &problem)) return kImageResultNotSent;  // checked before the start

  raiseImageProgress(job, 1);  // the transfer has begun
  uint64_t sent = layout.headerAt;
  raiseImageProgress(job, percentOf(sent, total));

  // The start message: the image length and the header's 16-bit value.
  uint8_t start[8] = {};
  putU32(start, layout.imageLength);
  start[4] = p[layout.headerAt + 4];
  start[5] = p[layout.headerAt + 5];
  if (int32_t r = sendAndWait(job, kBridgeFirmwareStartRsp, kImageStepWaitMs, kBridgeFirmwareStart, start, 8)) return r;

  // The image header is sent again as the first bytes of the image stream.
  qelLog(0, "Writing firmware file...%d bytes\n", static_cast<int>(layout.imageLength));
  uint64_t at = layout.headerAt;
  uint64_t remaining = uint64_t {layout.imageLength} + kImageHeaderSize;
  while (remaining >= kBridgeMaxPayload) {
    if (int32_t r = sendAndWait(job, kBridgeImageBlockRsp, kImageStepWaitMs, kBridgeImageBlock, p + at,
                                static_cast<int32_t>(kBridgeMaxPayload)))
      return r;
    at += kBridgeMaxPayload;
    remaining -= kBridgeMaxPayload;
    sent += kBridgeMaxPayload;
    raiseImageProgress(job, percentOf(sent, total));
  }
  int status = -1;
  if (int32_t r = sendAndWait(job, kBridgeLastImageBlockRsp, kImageStepWaitMs, kBridgeLastImageBlock, p + at,
                              static_cast<int32_t>(remaining), &status))
    return r;
  // The device says whether it took the image.
  if (status != 0) return kImageResultBadStatus;
  at += remaining;
  sent += remaining;

  const uint64_t rest = total - sent;
  if (rest == 0 || !layout.userData) return kImageResultDone;

  qelLog(0, "Starting user data download..\n");
  uint8_t count[4];
  putU32(count, static_cast<uint32_t>(rest));
  if (int32_t r = sendAndWait(job, kBridgeUserDataStartRsp, kUserDataStartWaitMs, kBridgeUserDataStart, count, 4))
    return r;
  qelLog(0, "Writing user data\n");
  uint64_t left = rest;
  const uint8_t* last = p + at;
  size_t lastLength = 0;
  while (left > 0) {
    const size_t n = static_cast<size_t>(std::min<uint64_t>(left, kBridgeMaxPayload));
    if (int32_t r = sendAndWait(job, kBridgeUserDataBlockRsp, kImageStepWaitMs, kBridgeUserDataBlock, p + at,
                                static_cast<int32_t>(n)))
      return r;
    last = p + at;
    lastLength = n;
    at += n;
    left -= n;
    sent += n;
    raiseImageProgress(job, percentOf(sent, total));
  }
  // The finish message repeats the last user-data block; the device answers
  // it as it resets.
  hidSleep(kFinishDelayMs);
  return sendAndWait(job, kBridgeResetting, kImageStepWaitMs, kBridgeFinish, last, static_cast<int32_t>(lastLength));
}

int32_t QELTransSerialHid::writeIsoImage(const ImageTransfer& job) {
  const uint8_t* p = job.image.data();
  const uint64_t total = job.image.size();
  if (int32_t r = sendAndWait(job, kBridgeIsoStartRsp, kIsoStartWaitMs, kBridgeIsoStart, nullptr, 0)) return r;

  qelLog(0, "Writing iso file...%d bytes\n", static_cast<int>(total));
  raiseImageProgress(job, 1);  // the transfer has begun
  uint8_t block[kBridgeMaxPayload];
  uint64_t sent = 0;
  uint32_t number = 0;
  auto sendBlock = [&](size_t n) {
    block[0] = static_cast<uint8_t>(number);
    block[1] = static_cast<uint8_t>(number >> 8);
    if (n) std::memcpy(block + 2, p + sent, n);
    // Blocks wait for the device's credits: a block that finds none for a
    // minute, or a device that goes, ends the transfer.
    if (sendBridgeMessageChecked(job.deviceId, kBridgeIsoBlock, block, static_cast<int32_t>(n + 2)))
      return kImageResultDone;
    int32_t r = transferGone() ? kImageResultMeterGone : kImageResultNotSent;
    OnWriteISOError(r == kImageResultMeterGone ? 4 : 5, job.deviceId);
    return r;
  };
  while (sent < total) {
    const size_t n = static_cast<size_t>(std::min<uint64_t>(total - sent, kIsoBlockData));
    if (int32_t r = sendBlock(n)) return r;
    sent += n;
    raiseImageProgress(job, percentOf(sent, total));
    ++number;
  }
  // The end marker: the block number alone.
  return sendBlock(0);
}
