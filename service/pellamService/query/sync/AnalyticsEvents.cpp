#include "service/pellamService/query/sync/AnalyticsEvents.h"

#include "AnalyticUnitInfo.pb.h"
#include "ErrorInfo.pb.h"
#include "OstrelSyncEventRequest.pb.h"
#include "core/operation/OperationTypes.h"

namespace proto = Dodoze::Cartography::Services::Interface::Proto;
namespace an = proto::Application::Analytics;

namespace analytics {

void fillUnitInfo(an::AnalyticUnitInfo& info, const AnalyticDevice& device) {
  info.set_unitid(qint64(device.unitId));
  info.set_softwarepartnumber(device.softwarePartNumber.toStdString());
  info.set_softwareversion(device.softwareVersion.toStdString());
  info.set_devicetype(qint32(device.deviceType));
  info.set_model(device.model.toStdString());
}

void fillErrorInfo(an::ErrorInfo& info, const Error& error) {
  an::ErrorInfo* current = &info;
  for (const Error* e = &error; e; e = e->underlyingError()) {
    current->set_type(QStringLiteral("%1_%2").arg(e->domain()).arg(e->code()).toStdString());
    const QString message = e->userInfo().value(QString::fromLatin1(kLocalizedDescriptionKey)).toString();
    if (!message.isEmpty()) current->set_message(message.toStdString());
    if (e->underlyingError()) current = current->mutable_innererror();
  }
}

void fillSyncEvent(an::OstrelSyncEventRequest& event, const AnalyticDevice& device, quint64 operationType,
                   const std::optional<Error>& error) {
  fillUnitInfo(*event.mutable_unitinfo(), device);
  event.set_result(error ? an::Failure : an::Success);
  if (error) fillErrorInfo(*event.mutable_error(), *error);
  event.set_operationtype(operationType == kOperationTypeSyncUpload ? proto::Application::SyncUpload
                                                                    : proto::Application::SyncDownload);
}

}  // namespace analytics
