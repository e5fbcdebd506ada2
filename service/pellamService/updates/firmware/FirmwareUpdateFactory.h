#pragma once
// The service's firmware update records made from the software-update web service's options.
// An option becomes a MutableFirmwareUpdate only with an update key (part number and version),
// a download URL and a safe path on the device; every other option is dropped and logged.

#include "core/updates/FirmwareUpdate.h"

#include <optional>

namespace Dodoze::Cartography::Services::Interface::Proto::SoftwareUpdate {
class SoftwareUpdateOption;
}

class FirmwareUpdateFactory {
 public:
  static std::optional<MutableFirmwareUpdate> firmwareUpdateWithProto(
      const Dodoze::Cartography::Services::Interface::Proto::SoftwareUpdate::SoftwareUpdateOption& option);

  // The path on the device with "/" between folders; nothing when it is empty, absolute or
  // holds a "." or ".." segment, so it can never lead out of the folder it is joined to.
  static std::optional<QString> safeRelativePath(const QString& pathOnUnit);

  // The leading decimal integer of the text (after white space and a sign); 0 without one.
  static qint64 leadingInteger(const QString& text);

  // A multi-line text of the record for logs.
  static QString description(const FirmwareUpdate& update);
};
