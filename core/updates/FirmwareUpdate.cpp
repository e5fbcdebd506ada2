#include "core/updates/FirmwareUpdate.h"

#include "core/util/LocaleHelper.h"

namespace {

QString severityName(qint32 severity) {
  switch (severity) {
    case kSeverityCritical: return QStringLiteral("Critical");
    case kSeverityRecommended: return QStringLiteral("Recommended");
    case kSeverityOptional: return QStringLiteral("Optional");
    default: return QStringLiteral("Unspecified");
  }
}

QString boolText(bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); }

QString urlText(const std::optional<QUrl>& url) { return url ? url->toString() : QStringLiteral("(null)"); }

// Severity 1, 2, 3 in that order, 0 after all others.
int severityRank(qint32 severity) { return severity == kSeverityUnspecified ? 4 : severity; }

}  // namespace

QString FirmwareUpdate::description() const {
  QStringList lines;
  lines << QStringLiteral("FirmwareUpdate: %1 {").arg(mDisplayName)
        << QStringLiteral("\tPart Number: %1").arg(mUpdateKey.partNumber())
        << QStringLiteral("\tVersion: %1").arg(mUpdateKey.versionString())
        << QStringLiteral("\tEULA URL: %1").arg(urlText(mEulaUrl)) << QStringLiteral("\tFile Size: %1").arg(mSize)
        << QStringLiteral("\tRequires Restart: %1").arg(boolText(mRequiresRestart))
        << QStringLiteral("\tSeverity: %1").arg(severityName(mSeverity))
        << QStringLiteral("\tRelative Path: %1").arg(mRelativePath)
        << QStringLiteral("\tSource URL: %1").arg(urlText(mURL)) << QStringLiteral("\tMD5: %1").arg(mMD5)
        << QStringLiteral("\tLocale: %1").arg(mLocale)
        << QStringLiteral("\tPrimary: %1").arg(boolText(mIsPrimaryFirmware))
        << QStringLiteral("\tRecommended: %1").arg(boolText(isRecommended()))
        << QStringLiteral("\tData Type: %1").arg(mDataType)
        << QStringLiteral("\tInstallation Order: %1").arg(mInstallationOrder) << QStringLiteral("}");
  return lines.join(QLatin1Char('\n'));
}

bool firmwareUpdateInstallsBefore(const FirmwareUpdate& a, const FirmwareUpdate& b) {
  if (a.isPrimaryFirmware() != b.isPrimaryFirmware()) return a.isPrimaryFirmware();
  if (a.requiresRestart() != b.requiresRestart()) return a.requiresRestart();
  if (severityRank(a.severity()) != severityRank(b.severity()))
    return severityRank(a.severity()) < severityRank(b.severity());
  return a.installationOrder() < b.installationOrder();
}

MutableLanguagePackUpdate::MutableLanguagePackUpdate(const QString& localeCode) {
  mDisplayName = LocaleHelper::getFriendlyLocale(localeCode).value_or(localeCode);
  mUpdateKey = LanguagePackUpdateKey(localeCode);
  mLocaleCode = localeCode;
}

void MutableLanguagePackUpdate::addFirmwareUpdate(const FirmwareUpdate& update) {
  mFirmwareUpdates.append(update);
  mLanguagePackSize += update.size();
  if (update.eulaUrl()) mEulaUrls.insert(*update.eulaUrl());
}

bool MutableLanguagePackUpdate::isSpeechRecognitionContentType(const QString& contentType) {
  static const QStringList kTypes{QStringLiteral("ASR"),
                                  QStringLiteral("ASR2"),
                                  QStringLiteral("OSAE_ASR"),
                                  QStringLiteral("OSPOI_ASR"),
                                  QStringLiteral("Foursquare_ASR2"),
                                  QStringLiteral("Foursquare_OSPOI_ASR")};
  return kTypes.contains(contentType, Qt::CaseSensitive);
}

void MutableLanguagePackUpdate::appendMapContent(std::shared_ptr<const AdditionalContent> content,
                                                 const QString& partNumber, std::shared_ptr<const MapUpdate> update) {
  mMapUpdates.append(content->copy());
  if (update && update->eulaUrl()) mEulaUrls.insert(*update->eulaUrl());
  mAdditionalContentPartNumberToMapUpdate.insert(partNumber, std::move(update));
  mLanguagePackSize += content->fileSize();
  if (!mHasASRContent) mHasASRContent = isSpeechRecognitionContentType(content->contentType());
  mAdditionalContents.append(std::move(content));
}
