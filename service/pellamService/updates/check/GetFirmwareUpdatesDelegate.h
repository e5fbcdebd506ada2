#pragma once
// The software the maker's software-update web service offers one device: POST
// "Lorvan/ProtobufApi/SoftwareUpdateService/GetAllUnitSoftwareUpdates" with an
// AllUnitSoftwareUpdatesRequest (the client description and the whole text of the device's
// stored description file); the answer's options become firmware update records keyed by
// their update key.

#include "core/Shared/Query/AbstractProtoDelegate.h"
#include "core/updates/FirmwareUpdate.h"

#include <QHash>
#include <memory>

class XMLDevice;

using FirmwareUpdatesByKey = QHash<FirmwareUpdateKey, MutableFirmwareUpdate>;

class GetFirmwareUpdatesDelegate : public TypedServerRequestDelegate<FirmwareUpdatesByKey, AbstractProtoDelegate> {
 public:
  static constexpr const char kPath[] = "SoftwareUpdateService/GetAllUnitSoftwareUpdates";

  explicit GetFirmwareUpdatesDelegate(std::shared_ptr<const XMLDevice> device);

  // Sets the encoded request as the body; the description text is left out when the stored
  // file is missing or not UTF-8.
  void prepareRequest(URLRequest& request) override;
  // A FirmwareUpdatesByKey; nothing for an empty body or an answer without options; the error
  // ("ServerRequest", 0) when the body does not parse.
  std::optional<FirmwareUpdatesByKey> translateBody(const QByteArray& data, Error* error) override;

 private:
  std::shared_ptr<const XMLDevice> mDevice;
};
