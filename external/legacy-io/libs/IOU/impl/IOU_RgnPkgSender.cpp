#include "IOU/IOU_RgnPkgSender.h"

#include "IOA/IOA_Channel.h"
#include "WIN/WIN_Debug.h"

#include <chrono>
#include <thread>

namespace iou {

namespace {

constexpr win::Duration_t kSessionStartTimeout = 3000;
constexpr win::Duration_t kRegionLinkTimeout = 6000;
constexpr uint32_t kAvailabilityChecks = 5;
constexpr uint32_t kAvailabilityWait = 3000;
constexpr uint32_t kReenumerationWait = 1000;

void trace(const char* text) { UsbDebug().PrintStr(text); }

template <typename T>
void traceValue(const char* text, T value) {
  UsbDebug().PrintStr(text);
  UsbDebug().PrintData(value);
}

[[noreturn]] void refuse(const char* file, uint16_t line) { throw glo::Exception_t(file, line, std::wstring()); }

}  // namespace

RgnPkgSender_t::RgnPkgSender_t(std::string path)
    : mPath(std::move(path)), mSleep([](uint32_t ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }) {}

std::unique_ptr<UsbLink_t> RgnPkgSender_t::OpenLink(thr::CancelRequested_t& cancel) {
  auto link = std::make_unique<UsbLink_t>(cancel, mPath, UsbLink_t::eNoPacketChecking, kSessionStartTimeout);
  link->Timeout(kRegionLinkTimeout);
  return link;
}

void RgnPkgSender_t::SendRegions(bin::ifstream& file, thr::PhasedProgress_t<thr::TransferPhase_t>& progress,
                                 thr::CancelRequested_t& cancel) {
  uint32_t signature = 0;
  file >> signature;
  if (!file.good()) refuse(__FILE__, __LINE__);
  if (signature != mcSignature) throw Exception_t(__FILE__, __LINE__, L"Not a region file");
  uint16_t format = 0;
  file >> format;
  if (!file.good() || format != mcFormatVersion) refuse(__FILE__, __LINE__);
  uint32_t length = 0;
  char type = 0;
  file >> length >> type;
  if (!file.good() || type != 'D') refuse(__FILE__, __LINE__);
  uint16_t dataVersion = 0;
  file >> dataVersion;
  if (!file.good() || dataVersion != mcFormatVersion) refuse(__FILE__, __LINE__);
  if (length > 2) file.ignore(length - 2);  // the rest of the data-version record
  trace("RgnPkgSender_t Done reading region header\n");

  for (;;) {
    file >> length >> type;
    if (!file.good()) break;
    if (type != 'R') {
      file.ignore(length);
      continue;
    }
    progress.Phase(thr::TransferPhase_t::eSendingData, 0);
    uint16_t region = 0;
    uint32_t delay = 0, size = 0;
    file >> region >> delay >> size;
    if (!file.good()) refuse(__FILE__, __LINE__);
    if (region == 0) {
      file.ignore(size);
    } else {
      TransferRegion(file, region, size, progress, cancel);
      for (uint32_t check = 0; check < kAvailabilityChecks; ++check) {
        mSleep(kAvailabilityWait);
        if (IsDeviceAvailable(cancel)) {
          trace("RgnPkgSender_t Device available\n");
          break;
        }
      }
    }
    if (delay != 0) {
      traceValue("RgnPkgSender_t Device specified delay:", delay);
      trace("\n");
      mSleep(delay);
    }
  }
  progress.Phase(thr::TransferPhase_t::eComplete, 0);
  if (file.bad()) refuse(__FILE__, __LINE__);
}

void RgnPkgSender_t::TransferRegion(bin::ifstream& file, uint16_t region, uint32_t size,
                                    thr::PhasedProgress_t<thr::TransferPhase_t>& progress,
                                    thr::CancelRequested_t& cancel) {
  traceValue("RgnPkgSender_t Transfer Region:", region);
  traceValue(" size:", size);
  trace("\n");
  std::unique_ptr<UsbLink_t> link = OpenLink(cancel);
  trace("RgnPkgSender_t InitSend\n");
  ioa::FileSender_t(*link).InitializeSend(region);
  trace("RgnPkgSender_t After WaitForResponse\n");
  try {
    ioa::FileSender_t(*link).WaitForResponse(region, progress);
  } catch (const Exception_t&) {
    // The session broke: the device re-enumerates to install. Once it is back on its port the
    // data goes over a new link, without a new request.
    link.reset();
    trace("RgnPkgSender_t Reenumerate\n");
    mSleep(kReenumerationWait);
    if (const auto backend = UsbBackendForLinks()) WaitForPortPath(*backend, mPath, mcReturnTimeoutMs);
    link = OpenLink(cancel);
  }
  trace("RgnPkgSender_t Begin CompleteSend\n");
  ioa::FileSender_t(*link).CompleteSend(region, size, file, progress, {}, thr::TransferPhase_t::eSendingData);
  link.reset();
}

bool RgnPkgSender_t::IsDeviceAvailable(thr::CancelRequested_t& cancel) {
  try {
    UsbLink_t link(cancel, mPath, UsbLink_t::eNoPacketChecking, kSessionStartTimeout);
    return link.UnitId() != 0;
  } catch (...) {
    return false;
  }
}

}  // namespace iou
