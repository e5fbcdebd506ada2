#pragma once
// What an ANT-FS host offers its caller: session requests that return at once and report their
// outcome as a numbered response, the found device, transfer progress and results, and the search
// and blackout lists. The channel on the stick is the one implementation; callers that only drive
// a session (and tests that stand in for the stick) use this interface.

#include "software/ANTFS/AntfsTypes.h"

#include <cstdint>

class ANTFSHostInterface {
 public:
  virtual ~ANTFSHostInterface() = default;

  virtual void Close() = 0;
  virtual AntfsState GetStatus() const = 0;
  virtual uint32_t WaitForResponse(uint32_t ms) = 0;
  virtual void Cancel() = 0;

  virtual uint16_t AddSearchDevice(const ANTFS_DEVICE_PARAMETERS& mask, const ANTFS_DEVICE_PARAMETERS& parameters) = 0;
  virtual void RemoveSearchDevice(uint16_t handle) = 0;
  virtual void ClearSearchDeviceList() = 0;
  virtual uint8_t SearchForDevice(uint8_t searchFrequency, uint8_t transportFrequency, uint16_t deviceNumber,
                                  bool useRequestPage) = 0;
  virtual bool GetFoundDeviceParameters(ANTFS_DEVICE_PARAMETERS* parameters, uint8_t* buffer, uint8_t* capacity) = 0;

  virtual bool GetUploadStatus(uint32_t* done, uint32_t* total) = 0;
  virtual bool GetDownloadStatus(uint32_t* done, uint32_t* total) = 0;
  virtual bool GetTransferData(uint32_t* size, uint8_t* buffer) = 0;
  virtual bool RecoverTransferData(uint32_t* size, uint8_t* buffer) = 0;

  virtual uint8_t Authenticate(uint8_t type, const uint8_t* string, uint8_t length, uint8_t* response,
                               uint8_t* responseSize, uint32_t timeoutMs) = 0;
  virtual uint8_t Disconnect(uint16_t blackoutSeconds, uint8_t type, uint8_t timeDuration, uint8_t appDuration) = 0;

  virtual bool Blackout(uint32_t deviceId, uint16_t manufacturerId, uint16_t deviceType, uint16_t seconds) = 0;
  virtual bool RemoveBlackout(uint32_t deviceId, uint16_t manufacturerId, uint16_t deviceType) = 0;
  virtual void ClearBlackoutList() = 0;

  virtual uint8_t Download(uint16_t fileIndex, uint32_t dataOffset, uint32_t maxDataSize, uint32_t maxBlockSize) = 0;
  virtual uint8_t Upload(uint16_t fileIndex, uint32_t dataOffset, uint32_t size, const uint8_t* data, bool forceOffset,
                         uint32_t maxBlockSize) = 0;
  virtual uint8_t ManualTransfer(uint16_t fileIndex, uint32_t dataOffset, uint32_t size, const uint8_t* data) = 0;
  virtual uint8_t EraseData(uint16_t fileIndex) = 0;
  virtual bool EnablePing(bool enable) = 0;
};
