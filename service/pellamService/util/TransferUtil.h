#pragma once
// Where a delivered file lands on the device: the first location of the message's data type
// that takes files to the device gives the folder and the extension, the message's FIT file
// type the name. Also the small version file the map and content installs leave in the
// device's map folder.

#include "DeviceLib/DeviceIO/TransferObject.h"
#include "platform/Error.h"

#include <optional>

class DeviceFileMessage;
class XMLDevice;

class TransferUtil {
 public:
  // The path on the device; nothing with `error` set (VastelErrorDomain 250, the message's type
  // and display name in the user info) when the device takes no file of the message's data type.
  static std::optional<QString> getFilePathOnDevice(const XMLDevice& device, const DeviceFileMessage& message,
                                                    Error* error = nullptr);
  // The same domain and code with "messageType" and "displayName" of the message (empty texts
  // when it has none); the error's own user info is not carried over.
  static Error populateError(const Error& error, const DeviceFileMessage& message);
  // ".ostrel" holding "Ostrel - v<short version>" in the folder of "PreProgrammedMaps" on
  // internal storage; nothing when the device has no such folder.
  static std::optional<TransferObject> dummyTransferableForDevice(const XMLDevice& device);
};
