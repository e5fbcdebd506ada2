#pragma once
// A USB session written down and played back. RecordingUsbBackend passes every call of the
// devices it opens with OpenAsync to the backend it wraps and notes the calls and the completions
// in order; ReplayUsbBackend answers the same calls from those notes, without a device, so a test
// can run a recorded session again (a device family tested without the device). The notes are
// JSON: {"format":"dodoze-usb-session","version":1,"events":[...]}, one object per call or
// completion, bytes as hexadecimal text.

#include "usb-io/UsbBackend.h"

#include <memory>
#include <mutex>
#include <string>
#include <vector>

class UsbSessionLog;

class RecordingUsbBackend : public UsbBackend {
 public:
  explicit RecordingUsbBackend(std::shared_ptr<UsbBackend> inner);
  ~RecordingUsbBackend() override;

  // The notes so far.
  std::string Json() const;
  // Writes the notes to the file (through a temporary name); false when it cannot.
  bool Save(const std::string& path) const;

  std::vector<UsbDeviceRecord> ListDevices() override;
  int Open(const UsbDeviceRecord& device, std::unique_ptr<UsbDeviceIo>& io) override;
  int OpenAsync(const UsbDeviceRecord& device, std::unique_ptr<UsbDeviceIo>& io) override;
  int ResetDevice(const UsbDeviceRecord& device) override;
  std::vector<SerialPortRecord> ListSerialPorts() override;
  std::unique_ptr<UsbRemovalWatch> WatchRemoval(const SerialPortRecord& port, std::function<void()> removed) override;
  std::unique_ptr<UsbHotplugMonitor> MonitorHotplug() override;

 private:
  std::shared_ptr<UsbBackend> mInner;
  std::shared_ptr<UsbSessionLog> mLog;
};

class ReplayUsbBackend : public UsbBackend {
 public:
  // Null with `error` set when the text is not a session's notes.
  static std::shared_ptr<ReplayUsbBackend> FromJson(const std::string& json, std::string* error = nullptr);
  static std::shared_ptr<ReplayUsbBackend> Load(const std::string& path, std::string* error = nullptr);
  ~ReplayUsbBackend() override;

  // Whether every note has been played.
  bool Finished() const;
  // The first call that differed from the notes, or "".
  std::string Mismatch() const;

  std::vector<UsbDeviceRecord> ListDevices() override;
  int Open(const UsbDeviceRecord& device, std::unique_ptr<UsbDeviceIo>& io) override;
  int OpenAsync(const UsbDeviceRecord& device, std::unique_ptr<UsbDeviceIo>& io) override;
  int ResetDevice(const UsbDeviceRecord& device) override;
  std::vector<SerialPortRecord> ListSerialPorts() override;
  std::unique_ptr<UsbRemovalWatch> WatchRemoval(const SerialPortRecord& port, std::function<void()> removed) override;

  struct Script;

 private:
  explicit ReplayUsbBackend(std::shared_ptr<Script> script);
  std::shared_ptr<Script> mScript;
};
