#pragma once
// The device manager's web queries (DeviceWebQueries) sent to the maker's services: the unit
// service's manuals of a device (GetDeviceManualsDelegate), the fitness service's support of a
// software part number (GetKinexaSupportedDelegate) and name of a device
// (GetKinexaNicknameDelegate), and the upload of a device's description text to the fitness
// service (DeviceXMLUploadDelegate). The service's start-up installs it before the device
// manager loads its devices. Completions run on the main thread.

#include "service/pellamService/devices/DeviceManagerNeighbours.h"

class WebDeviceQueries : public DeviceWebQueries {
 public:
  // No manuals and no error when the service has none.
  void getDeviceManuals(const UnitDescription& device, ManualsCompletion completion) override;
  void getKinexaSupported(const QString& partNumber, SupportedCompletion completion) override;
  void getKinexaNickname(quint32 unitId, const OAuthInfo& oauth, NicknameCompletion completion) override;
  void uploadDeviceXML(const QString& xml, quint32 unitId, UploadCompletion completion) override;
};
