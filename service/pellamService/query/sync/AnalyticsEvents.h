#pragma once
// How the service fills the analytics records it sends: a device (AnalyticUnitInfo), an error
// with its chain of causes (ErrorInfo) and the sync event of an ended sync operation
// (OstrelSyncEventRequest; its ClientInfo comes from AbstractProtoDelegate::fillEventClientInfo).

#include "platform/Error.h"

#include <QString>

namespace Dodoze::Cartography::Services::Interface::Proto::Application::Analytics {
class AnalyticUnitInfo;
class ErrorInfo;
class OstrelSyncEventRequest;
}  // namespace Dodoze::Cartography::Services::Interface::Proto::Application::Analytics

// The values of a device that the analytics records carry.
struct AnalyticDevice {
  quint32 unitId = 0;
  quint16 deviceType = 0;
  QString softwarePartNumber;
  QString softwareVersion;
  QString model;

  // From a device record answering unitID(), deviceType(), softwarePartNumber(),
  // softwareVersion() and model().
  template <typename Device>
  static AnalyticDevice fromDevice(const Device& device) {
    return {device.unitID(), device.deviceType(), device.softwarePartNumber(), device.softwareVersion(),
            device.model()};
  }
};

namespace analytics {

// Unit id and device type widened without sign; the three texts always present (empty when
// the device has none); PartNumber left out.
void fillUnitInfo(Dodoze::Cartography::Services::Interface::Proto::Application::Analytics::AnalyticUnitInfo& info,
                  const AnalyticDevice& device);
// Type "<domain>_<code>" (only "_<code>" for an empty domain), Message the error's own
// description when it has one, InnerError from the underlying error, to the end of the chain.
void fillErrorInfo(Dodoze::Cartography::Services::Interface::Proto::Application::Analytics::ErrorInfo& info,
                   const Error& error);
// UnitInfo, Result (Failure with an error, else Success), Error (only with an error) and
// OperationType (SyncUpload for the sync upload operation type, SyncDownload for any other).
void fillSyncEvent(
    Dodoze::Cartography::Services::Interface::Proto::Application::Analytics::OstrelSyncEventRequest& event,
    const AnalyticDevice& device, quint64 operationType, const std::optional<Error>& error);

}  // namespace analytics
