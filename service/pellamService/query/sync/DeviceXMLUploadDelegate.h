#pragma once
// POST "device-service/softwareupdate/device" on the fitness web service's API base URL: the
// device's whole description XML ("application/xml", UTF-8), OAuth 1.0 signed with the
// device's token before the body is added. Only 200 and 204 count as success; the body of the
// answer is not read.

#include "service/pellamService/query/sync/SyncQuery.h"

class DeviceXMLUploadDelegate : public TypedQuery<bool> {
 public:
  DeviceXMLUploadDelegate(QString xml, quint32 unitID) : mXML(std::move(xml)), mUnitID(unitID) {}

  // Nothing, with the keychain's error, when the device's token cannot be read.
  std::optional<URLRequest> createRequest(Error* error) override;
  // No result ("DeviceXMLUploadDelegate Done" is logged).
  std::optional<bool> answer(const HTTPURLResponse& response, const QByteArray& data, Error* error) override;

 private:
  QString mXML;
  quint32 mUnitID;
};
