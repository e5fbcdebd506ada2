#include "core/updates/map/MapInstallRequests.h"

namespace {

// A region part number becomes a one-element list when it is not empty.
std::optional<QStringList> regionList(const QString& partNumber) {
  if (partNumber.isEmpty()) return std::nullopt;
  return QStringList{partNumber};
}

}  // namespace

MapInstallChoice MapInstallChoice::fromRequest(const UpdateMapRequest& request) {
  MapInstallChoice choice;
  choice.partNumber = request.partNumber();
  choice.allowInternalInstall = request.allowInternalInstall();
  // An install to the card is only ever allowed by an answer.
  choice.allowSDInstall = false;
  return choice;
}

MapInstallChoice MapInstallChoice::answered(const ContinueMapUpdateRequest& answer) const {
  MapInstallChoice next = *this;
  if (!answer.partNumber().isNull()) next.partNumber = answer.partNumber();
  if (answer.allowSDInstall()) next.allowSDInstall = *answer.allowSDInstall();
  if (answer.allowInternalInstall()) next.allowInternalInstall = *answer.allowInternalInstall();
  if (answer.locales()) next.locales = answer.locales();
  return next;
}

std::optional<QString> InstallConfig::installTypeName(qint32 type) {
  switch (type) {
    case kInstallTypeImpossible: return QStringLiteral("Impossible");
    case kInstallTypeInternalOnly: return QStringLiteral("Internal Only");
    case kInstallTypeInternalWithPermission: return QStringLiteral("Internal With Permission");
    case kInstallTypeInternalIfFilesRemoved: return QStringLiteral("Internal If Files Removed");
    case kInstallTypeInternalWithSD: return QStringLiteral("Internal With SD");
    case kInstallTypeInternalWithSDNotifyUser: return QStringLiteral("Internal With SD Notify User");
    case kInstallTypeNeedsLargerSD: return QStringLiteral("Needs larger SD");
    case kInstallTypeNeedsSD: return QStringLiteral("Needs SD");
    case kInstallTypeChooseSmallerRegion: return QStringLiteral("Choose Smaller Region");
    default: return std::nullopt;
  }
}

QString InstallConfig::description() const {
  const QString name = installTypeName(mInstallType).value_or(QStringLiteral("(none: %1)").arg(mInstallType));
  return QStringLiteral("InstallConfig {\n  PartNumber: %1\n  InstallType: %2\n}").arg(mPartNumberToInstall, name);
}

Prerequisite Prerequisite::createSmallerRegion(const QStringList& partNumbers) {
  return Prerequisite(SmallerRegion, 0, 0, 0, std::nullopt, partNumbers);
}

Prerequisite Prerequisite::createRemoveFiles(const QStringList& locales) {
  return Prerequisite(RemoveFiles, 0, 0, 0, locales, std::nullopt);
}

Prerequisite Prerequisite::createConfirmSd(const QString& regionPartNumber, quint64 minSize, quint64 maxSize,
                                           quint64 freeSpace) {
  return Prerequisite(ConfirmSd, minSize, maxSize, freeSpace, std::nullopt, regionList(regionPartNumber));
}

Prerequisite Prerequisite::createInsertSd(quint64 minSize, quint64 maxSize, quint64 freeSpace,
                                          const QString& regionPartNumber) {
  return Prerequisite(InsertSd, minSize, maxSize, freeSpace, std::nullopt, regionList(regionPartNumber));
}

Prerequisite Prerequisite::createUnwritableSd(const QString& regionPartNumber, quint64 minSize, quint64 maxSize,
                                              quint64 freeSpace) {
  return Prerequisite(UnwritableSd, minSize, maxSize, freeSpace, std::nullopt, regionList(regionPartNumber));
}

Prerequisite Prerequisite::createInvalidSd(quint64 maxSize, quint64 minSize, quint64 freeSpace,
                                           const QString& regionPartNumber) {
  return Prerequisite(InvalidSd, minSize, maxSize, freeSpace, std::nullopt, regionList(regionPartNumber));
}

Prerequisite Prerequisite::createSdTooSmall(quint64 minSize, quint64 maxSize, quint64 freeSpace,
                                            const QString& regionPartNumber) {
  return Prerequisite(SdTooSmall, minSize, maxSize, freeSpace, std::nullopt, regionList(regionPartNumber));
}

Prerequisite Prerequisite::createSdTooLarge(quint64 maxSize, quint64 minSize, quint64 freeSpace,
                                            const QString& regionPartNumber) {
  return Prerequisite(SdTooLarge, minSize, maxSize, freeSpace, std::nullopt, regionList(regionPartNumber));
}

Prerequisite Prerequisite::createConfirmInternal(const QString& regionPartNumber, quint64 freeSpace) {
  return Prerequisite(ConfirmInternal, 0, 0, freeSpace, std::nullopt, regionList(regionPartNumber));
}
