#include "client/UI/Shared/SyncSummary.h"

#include "client/UI/Util/ServiceClient.h"
#include "client/Util/Texts.h"
#include "core/operation/OperationTypes.h"
#include "core/sync/UploadRecords.h"

#include <QStringList>
#include <optional>

namespace {

struct SyncResult {
  std::optional<int> sent;  // files the upload sent that the service took as new; none without an upload
  bool installed = false;
};

SyncResult resultOf(const QList<DeviceOpProgress>& progresses) {
  std::optional<int> sent;
  bool installed = false;
  for (const DeviceOpProgress& progress : progresses) {
    const quint64 type = progress.token().operationType();
    if ((type == kOperationTypeSoftwareUpdate || type == kOperationTypeRequiredSoftwareUpdate) &&
        progress.phase() == kPhaseSucceeded)
      installed = true;
    if (type != kOperationTypeSyncUpload) continue;
    // The service counts what it sent: a file it found the fitness service holding already is
    // finished as well, but was not sent.
    const QVariant count = progress.userInfo().value(QLatin1String(kProgressSyncUploadSentKey));
    if (!count.isValid()) continue;
    sent = sent.value_or(0) + count.toInt();
  }
  return {sent, installed};
}

}  // namespace

bool syncCarriesNews(const QList<DeviceOpProgress>& progresses) {
  const SyncResult result = resultOf(progresses);
  return result.installed || result.sent.value_or(0) > 0;
}

QString syncSummary(const QList<DeviceOpProgress>& progresses, ServiceClient& client, quint32 unitID) {
  const auto [sent, installed] = resultOf(progresses);
  QStringList parts;
  if (sent) {
    parts << (*sent == 0   ? text("SyncCompleteNothingNew")
              : *sent == 1 ? text("SyncCompleteOneFileSent")
                           : fillPlaceholders(text("SyncCompleteFilesSent"), {QString::number(*sent)}));
  }
  if (installed) {
    // Written to the device is not installed: only the version the device reports tells that.
    IPCServiceProtocol* service = client.service();
    const bool awaitsRestart = !service || service->hasUnappliedPrimaryFirmwareUpdate(unitID);
    parts << text(awaitsRestart ? "SyncCompleteSoftwareSent" : "SyncCompleteSoftwareInstalled");
  }
  if (parts.isEmpty()) return text("SyncComplete");
  if (!sent) parts.prepend(text("SyncComplete") + QLatin1Char('.'));
  return parts.join(QLatin1Char(' '));
}

PageNotificationPtr syncSummaryBanner(quint32 unitID, const QList<DeviceOpProgress>& progresses, ServiceClient& client,
                                      int type, bool askedByUser) {
  return std::make_shared<PageNotification>(
      PageNotification::Fields{.displayText = syncSummary(progresses, client, unitID),
                               .type = type,
                               .displayType = kBannerDisplaySuccess,
                               .unitID = unitID,
                               .tellsNothingNew = !askedByUser && !syncCarriesNews(progresses)});
}
