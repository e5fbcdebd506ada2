#include "service/pellamService/query/WebDeviceQueries.h"

#include "core/Shared/Query/KinexaRegistration/KinexaDeviceSettingsQueries.h"
#include "core/Shared/Query/KinexaRegistration/KinexaRegistrationQueries.h"
#include "service/pellamService/query/UnitQueries.h"
#include "service/pellamService/query/sync/DeviceXMLUploadDelegate.h"

void WebDeviceQueries::getDeviceManuals(const UnitDescription& device, ManualsCompletion completion) {
  performTypedRequest(std::make_shared<GetDeviceManualsDelegate>(device.unitId),
                      [completion = std::move(completion)](const std::optional<QList<Hyperlink>>& manuals,
                                                           const std::optional<Error>& error) {
                        if (completion) completion(manuals.value_or(QList<Hyperlink>()), error);
                      });
}

void WebDeviceQueries::getKinexaSupported(const QString& partNumber, SupportedCompletion completion) {
  performTypedRequest(
      std::make_shared<GetKinexaSupportedDelegate>(partNumber),
      [completion = std::move(completion)](const std::optional<bool>& supported, const std::optional<Error>& error) {
        if (completion) completion(error ? std::nullopt : supported, error);
      });
}

void WebDeviceQueries::getKinexaNickname(quint32 unitId, const OAuthInfo& oauth, NicknameCompletion completion) {
  performTypedRequest(
      std::make_shared<GetKinexaNicknameDelegate>(unitId, oauth),
      [completion = std::move(completion)](const std::optional<QString>& name, const std::optional<Error>& error) {
        if (completion) completion(name && !error ? *name : QString(), error);
      });
}

void WebDeviceQueries::uploadDeviceXML(const QString& xml, quint32 unitId, UploadCompletion completion) {
  sendQuery(std::make_shared<DeviceXMLUploadDelegate>(xml, unitId),
            [completion = std::move(completion)](const std::optional<Error>& error) {
              if (completion) completion(error);
            });
}
