#include "service/pellamService/updates/languagepacks/LanguagePackDeviceHelper.h"

#include "platform/Log.h"

#include <QStringList>
#include <algorithm>

LanguagePackFile LanguagePackFile::parse(const QString& text) {
  LanguagePackFile file;
  const qsizetype colon = text.indexOf(QLatin1Char(':'));
  if (colon < 0) {
    file.primaryLocale = text;
    return file;
  }
  file.primaryLocale = text.left(colon);
  const QStringList secondaries = text.mid(colon + 1).split(QLatin1Char(','));
  if (!secondaries.isEmpty() && !secondaries.first().isEmpty()) {
    for (const QString& locale : secondaries) file.secondaryLocales.insert(locale);
  }
  return file;
}

QString LanguagePackFile::text() const {
  QStringList secondaries(secondaryLocales.cbegin(), secondaryLocales.cend());
  secondaries.removeAll(QString());
  std::sort(secondaries.begin(), secondaries.end());
  return primaryLocale + QLatin1Char(':') + secondaries.join(QLatin1Char(','));
}

std::optional<LanguagePackFile> LanguagePackDeviceHelper::readLanguagePackFile(const XMLDevice& device,
                                                                               DeviceAgent& agent) {
  Error error;
  const auto data = agent.readFileInternal(QString::fromLatin1(kListPath), &error);
  if (!data) {
    DLOG_INFO("Failed to read language packs off device [{}]: {}", device.unitID(), error.localizedDescription());
    return std::nullopt;
  }
  return LanguagePackFile::parse(QString::fromUtf8(*data));
}

bool LanguagePackDeviceHelper::writeLanguagePackFile(const XMLDevice& device, DeviceAgent& agent,
                                                     const LanguagePackFile& file) {
  // One write under a temporary name that replaces the old list only when complete.
  const TransferObject object =
      TransferObject::transferObjectWithString(file.text(), QString::fromLatin1(kListPath), kStorageLocationInternal);
  Error error;
  if (!agent.transferFile(object, nullptr, &error)) {
    DLOG_INFO("Error writing language pack file [{}] to device [{}]: {}", object.description(), device.unitID(),
              error.localizedDescription());
    return false;
  }
  return true;
}

void LanguagePackDeviceHelper::clearLanguagePacks(const XMLDevice& device, DeviceAgent& agent) {
  const QString path = QString::fromLatin1(kListPath);
  if (!agent.fileExistsInternal(path)) return;
  Error error;
  if (!agent.deleteFileInternal(path, &error)) {
    DLOG_INFO("Error clearing language pack file [{}] on device [{}]: {}", path, device.unitID(),
              error.localizedDescription());
  }
}

bool LanguagePackDeviceHelper::addLanguagePack(const XMLDevice& device, DeviceAgent& agent, const QString& locale) {
  LanguagePackFile file = readLanguagePackFile(device, agent).value_or(LanguagePackFile());
  file.secondaryLocales.insert(locale);
  return writeLanguagePackFile(device, agent, file);
}

bool LanguagePackDeviceHelper::setLanguagePack(const XMLDevice& device, DeviceAgent& agent, const QString& locale) {
  return writeLanguagePackFile(device, agent, LanguagePackFile{locale, {}});
}

std::optional<QString> LanguagePackDeviceHelper::primaryLocale(const XMLDevice& device, DeviceAgent& agent) {
  const auto file = readLanguagePackFile(device, agent);
  if (!file) return std::nullopt;
  return file->primaryLocale;
}

std::optional<QSet<QString>> LanguagePackDeviceHelper::secondaryLocales(const XMLDevice& device, DeviceAgent& agent) {
  const auto file = readLanguagePackFile(device, agent);
  if (!file) return std::nullopt;
  return file->secondaryLocales;
}

std::optional<QSet<QString>> LanguagePackDeviceHelper::languagePackLocales(const XMLDevice& device,
                                                                           DeviceAgent& agent) {
  const auto file = readLanguagePackFile(device, agent);
  if (!file) return std::nullopt;
  QSet<QString> locales = file->secondaryLocales;
  if (!file->primaryLocale.isEmpty()) locales.insert(file->primaryLocale);
  locales.remove(QString());
  return locales;
}
