#include "client/UI/Shared/SyncSummary.h"

#include "client/UI/Util/ServiceClient.h"
#include "client/Util/Texts.h"
#include "core/operation/OperationTypes.h"
#include "core/sync/UploadRecords.h"

#include <QStringList>
#include <algorithm>
#include <optional>

namespace {

// A file the fitness service refused, which the sync set aside.
struct SetAside {
  QString name;
  QString reason;
  bool refusedNow = false;
};

struct SyncResult {
  std::optional<int> sent;  // files the upload sent that the service took as new; none without an upload
  bool installed = false;
  QList<SetAside> setAside;
};

SyncResult resultOf(const QList<DeviceOpProgress>& progresses) {
  SyncResult result;
  for (const DeviceOpProgress& progress : progresses) {
    const quint64 type = progress.token().operationType();
    if ((type == kOperationTypeSoftwareUpdate || type == kOperationTypeRequiredSoftwareUpdate) &&
        progress.phase() == kPhaseSucceeded)
      result.installed = true;
    if (type != kOperationTypeSyncUpload) continue;
    for (const SetAsideUpload& entry : progress.info().syncUploadSetAside.value_or(QList<SetAsideUpload>())) {
      if (entry.name.isEmpty()) continue;
      result.setAside.append({entry.name, entry.reason, entry.isNew});
    }
    // The service counts what it sent: a file it found the fitness service holding already is
    // finished as well, but was not sent.
    const std::optional<qint32> count = progress.info().syncUploadSent;
    if (!count) continue;
    result.sent = result.sent.value_or(0) + *count;
  }
  return result;
}

// A reason as the end of a sentence.
QString sentence(QString reason) {
  reason = reason.trimmed();
  if (reason.isEmpty()) return text("SyncFileRefusedNoReason");
  if (!reason.endsWith(QLatin1Char('.')) && !reason.endsWith(QLatin1Char('!')) && !reason.endsWith(QLatin1Char('?')))
    reason += QLatin1Char('.');
  return reason;
}

// What the result says of the files set aside: each by its name, with the service's reason.
QString setAsideText(const QList<SetAside>& files) {
  if (files.size() == 1)
    return fillPlaceholders(text("SyncFileSetAside"), {files.first().name, sentence(files.first().reason)});
  QStringList each;
  for (const SetAside& file : files) {
    QString reason = sentence(file.reason);
    reason.chop(1);
    each << QStringLiteral("%1 (%2)").arg(file.name, reason);
  }
  return fillPlaceholders(text("SyncFilesSetAside"), {QString::number(files.size()), each.join(QStringLiteral("; "))});
}

}  // namespace

bool syncCarriesNews(const QList<DeviceOpProgress>& progresses) {
  const SyncResult result = resultOf(progresses);
  const bool refusedNow = std::any_of(result.setAside.cbegin(), result.setAside.cend(),
                                      [](const SetAside& file) { return file.refusedNow; });
  return result.installed || result.sent.value_or(0) > 0 || refusedNow;
}

bool syncSetFilesAside(const QList<DeviceOpProgress>& progresses) { return !resultOf(progresses).setAside.isEmpty(); }

QString syncSummary(const QList<DeviceOpProgress>& progresses, ServiceClient& client, quint32 unitID) {
  const SyncResult result = resultOf(progresses);
  const std::optional<int>& sent = result.sent;
  const bool installed = result.installed;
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
  if (parts.isEmpty() && result.setAside.isEmpty()) return text("SyncComplete");
  if (!sent) parts.prepend(text("SyncComplete") + QLatin1Char('.'));
  if (!result.setAside.isEmpty()) parts << setAsideText(result.setAside);
  return parts.join(QLatin1Char(' '));
}

PageNotificationPtr syncSummaryBanner(quint32 unitID, const QList<DeviceOpProgress>& progresses, ServiceClient& client,
                                      int type, bool askedByUser) {
  return std::make_shared<PageNotification>(PageNotification::Fields{
      .displayText = syncSummary(progresses, client, unitID),
      .type = type,
      .displayType = syncSetFilesAside(progresses) ? kBannerDisplayWarning : kBannerDisplaySuccess,
      .unitID = unitID,
      .tellsNothingNew = !askedByUser && !syncCarriesNews(progresses)});
}
