#include "core/consent/ConsentUtil.h"

#include "core/util/NonVol.h"
#include "platform/PropertyList.h"

#include <QFileInfo>
#include <QVariantList>
#include <array>
#include <mutex>

namespace {

constexpr std::array<const char*, 11> kTypeIdentifiers = {
    nullptr,
    "DI_KINEXA_UPLOAD",
    "OSTREL_ACCOUNT_DEVICE_UPLOAD",
    "ARDLEY_AUTOMOTIVE_GENERAL",
    "ZID_DS_EM_GLOBAL",
    "ZID_DS_EM_OEM_MAP_UPDATES",
    "DI_KINEXA_KINEXA-PRIVACY",
    "DI_KINEXA_GOLF-PRIVACY",
    "GLOBAL_PRIVACY_POLICY",
    "DI_KINEXA_DATA_DELETION",
    "DI_KINEXA_DATA_DELETION_CONFIRMATION",
};

constexpr std::array<const char*, 9> kStateWords = {
    "GRANTED",
    "REVOKED",
    "EXPIRED",
    nullptr,
    nullptr,
    "REVOKED NOT DELETED",
    "REVOKED & DELETED",
    "DELETION CONFIRMED",
    "ACCOUNT SUSPENDED",
};

std::mutex gAccountDictionaryMutex;

// Removes the unit from every account; drops accounts left without units.
void removeUnit(QVariantMap& dictionary, const QString& unit) {
  for (auto it = dictionary.begin(); it != dictionary.end();) {
    QVariantList units = it.value().toList();
    if (units.removeAll(unit) > 0) {
      if (units.isEmpty()) {
        it = dictionary.erase(it);
        continue;
      }
      it.value() = units;
    }
    ++it;
  }
}

}  // namespace

ConsentType ConsentUtil::getConsentType(const QString& identifier) {
  for (size_t i = 1; i < kTypeIdentifiers.size(); ++i) {
    if (identifier == QLatin1String(kTypeIdentifiers[i])) return ConsentType(i);
  }
  return kConsentTypeNone;
}

std::optional<QString> ConsentUtil::getConsentTypeString(ConsentType type) {
  if (type == 0 || type >= kTypeIdentifiers.size()) return std::nullopt;
  return QString::fromLatin1(kTypeIdentifiers[type]);
}

ConsentState ConsentUtil::getConsentState(const QString& word) {
  for (size_t i = 0; i < kStateWords.size(); ++i) {
    if (kStateWords[i] && word == QLatin1String(kStateWords[i])) return ConsentState(i);
  }
  return kConsentStateUnknown;
}

QString ConsentUtil::getConsentStateString(ConsentState state) {
  if (state < kStateWords.size() && kStateWords[state]) return QString::fromLatin1(kStateWords[state]);
  return QStringLiteral("UNKNOWN");
}

QString ConsentUtil::accountDictionaryFilePath() {
  return NonVol::appSupportPath() + QStringLiteral("/AccountDictionaryDatastore.plist");
}

std::optional<QString> ConsentUtil::getAccountIdForDevice(quint32 unitId) {
  std::lock_guard lock(gAccountDictionaryMutex);
  const QString path = accountDictionaryFilePath();
  if (!QFileInfo::exists(path)) return std::nullopt;
  const QVariantMap dictionary = platform::PropertyList::readDictionaryOrEmpty(path);
  const QString unit = QString::number(unitId);
  for (auto it = dictionary.cbegin(); it != dictionary.cend(); ++it) {
    if (it.value().toList().contains(unit)) return it.key();
  }
  return std::nullopt;
}

void ConsentUtil::writeToAccountDictionary(const QString& accountId, quint32 unitId) {
  std::lock_guard lock(gAccountDictionaryMutex);
  const QString path = accountDictionaryFilePath();
  QVariantMap dictionary = platform::PropertyList::readDictionaryForRewrite(path);
  const QString unit = QString::number(unitId);
  removeUnit(dictionary, unit);
  QVariantList units = dictionary.value(accountId).toList();
  if (!units.contains(unit)) units.append(unit);
  dictionary.insert(accountId, units);
  (void)platform::PropertyList::write(path, dictionary);  // write errors are ignored
}

void ConsentUtil::removeFromAccountDictionary(quint32 unitId) {
  std::lock_guard lock(gAccountDictionaryMutex);
  const QString path = accountDictionaryFilePath();
  if (!QFileInfo::exists(path)) return;
  QVariantMap dictionary = platform::PropertyList::readDictionaryForRewrite(path);
  removeUnit(dictionary, QString::number(unitId));
  (void)platform::PropertyList::write(path, dictionary);
}
