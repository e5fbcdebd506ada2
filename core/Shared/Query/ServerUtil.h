#pragma once
// Base URLs of the maker's web services per environment and region, the environment the
// program talks to, the locale text the servers expect, the JSON descriptions of the client
// and of a device, and the computer's country code.
//
// Every accessor returns a URL, a host root ending in "/". An entry of the overrides property
// list (NonVol::overridesPath()) wins over the region rule: it is read once per accessor and
// program run, and accepted only for https or a loopback host (127.0.0.0/8, localhost, ::1),
// with a warning in the log; any other override is refused and logged.

#include "core/Shared/Query/HTTPURLResponse.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>
#include <QUrl>
#include <functional>
#include <optional>

// The values of a device that the device descriptions read. The device records (XMLDevice in
// the service, ClientDevice in the user interface) fill one of these.
struct UnitDescription {
  struct Location {
    QString fileBase;
    QString fileExtension;
    QString filePath;
  };
  struct DataType {
    QString name;
    QList<Location> locations;
  };
  struct UpdateFile {
    QString partNumber;
    QString filePath;
    QString fileName;
    quint64 versionMajor = 0;
    quint64 versionMinor = 0;
  };

  quint32 unitId = 0;
  std::optional<QString> serialNumber;
  qint64 firstFix = 0;
  QString softwarePartNumber;
  QString softwareVersion;
  // Absent (not merely empty) when the device has no data-type dictionary.
  std::optional<QList<DataType>> dataTypes;
  // Part number to its update files; absent when the device has no update-file dictionary.
  std::optional<QMap<QString, QList<UpdateFile>>> updateFiles;

  bool supportsUnicode() const;

  // From a device record that answers unitID(), serialNumber(), firstFix(),
  // softwarePartNumber(), softwareVersion(), nameToDataTypes() (name to a container with
  // name() and files() of fileBase(), fileExtension(), filePath()) and partToUpdateFiles()
  // (part number to files with partNumber(), filePath(), fileName(), versionMajor(),
  // versionMinor()): ClientDevice, and the service's device record.
  template <typename Device>
  static UnitDescription fromDevice(const Device& device) {
    UnitDescription out;
    out.unitId = device.unitID();
    if (!device.serialNumber().isEmpty()) out.serialNumber = device.serialNumber();
    out.firstFix = device.firstFix();
    out.softwarePartNumber = device.softwarePartNumber();
    out.softwareVersion = device.softwareVersion();
    QList<DataType> types;
    for (const auto& container : device.nameToDataTypes()) {
      DataType type{container.name(), {}};
      for (const auto& file : container.files())
        type.locations.append({file.fileBase(), file.fileExtension(), file.filePath()});
      types.append(type);
    }
    out.dataTypes = types;
    QMap<QString, QList<UpdateFile>> files;
    const auto& byPart = device.partToUpdateFiles();
    for (auto it = byPart.cbegin(); it != byPart.cend(); ++it) {
      QList<UpdateFile>& list = files[it.key()];
      for (const auto& f : it.value())
        list.append({f.partNumber(), f.filePath(), f.fileName(), quint64(f.versionMajor()), quint64(f.versionMinor())});
    }
    out.updateFiles = files;
    return out;
  }
};

class ServerUtil {
 public:
  enum Environment { Production = 0, Stage = 1, Test = 2, China = 4 };

  static const QString kDefaultCountryCode;         // "US"
  static const QString kGeolocationCountryCodeKey;  // "GeolocationCountryCodeKey"
  static const QString kGeolocationValidKey;        // "GeolocationValidKey"

  static QUrl serverURL();
  static QUrl kinexaURL();
  static QUrl kinexaWebsiteURL();
  static QUrl ormeskReceiptURL();
  static QUrl servicesURL();
  static QUrl ssoURL();
  static QUrl ssoEmbedURL();
  static QUrl myDodozeBaseUrl();
  static QUrl whiteLabelCheckoutBaseUrl();
  static QUrl zantrioWebsiteUrl();
  static QUrl geolocationUrl();
  static QUrl getGeolocationUrlForCountryCode(const QString& countryCode);
  static QUrl staticCdnBaseUrl();
  static QUrl dodozeBaseUrl();
  static QUrl ravikApiUrl();
  // The override of the minimum-age host ("MinimumAgeBaseUrl"); an empty URL when none is set.
  static QUrl minimumAgeURL();

  static Environment getDodozeEnvironment();

  // Language and country joined by "_" (en_US), from the user's first preferred language.
  static QString composeLocaleForServer();
  static QString composeLocaleForServer(const QString& preferredLanguage, const QString& currentCountry);

  static QJsonObject clientInfo();
  static QJsonObject eventClientInfo(const QString& component);
  static QJsonObject basicUnitInfo(const UnitDescription& device);
  static QJsonObject fullUnitInfo(const UnitDescription& device);
  static QJsonArray updateFiles(const QMap<QString, QList<UnitDescription::UpdateFile>>& files);
  static QJsonArray dataTypes(const QList<UnitDescription::DataType>& types);

  // The date of the response's "Date" header, or nothing.
  static std::optional<QDateTime> timestampForResponse(const HTTPURLResponse* response);

  // The stored country code, empty when none is stored.
  static QString storedCountryCode();
  static void saveGeolocationCountryCode(const QString& code);

  using CountryBlock = std::function<void(bool)>;
  // Refreshes the stored country code. The callback gets true when a code is known: the stored
  // one still marked current (unforced; called on the calling thread), or a fresh one from the
  // geolocation service, asked first for the stored region and then, after a failure, once
  // more at the Chinese data centre; false when both attempts failed. Asking calls back on
  // the request layer's background queue.
  static void updateGeolocationCountryCode(CountryBlock block = {}, bool forceCheck = false);
  // Asks the geolocation service of the given region once and stores a non-empty answer.
  static void getCurrentCountryFromDomain(const QString& countryCode, CountryBlock block);

  // Forgets the overrides read so far, so the next call reads the file again (tests).
  static void resetOverrides();
  // True when a URL may replace a built-in base URL: https, or a loopback host.
  static bool isAcceptableOverride(const QUrl& url) { return isHttpsOrLoopback(url); }
  // True for https, and for http to this computer (localhost, 127.0.0.0/8, ::1).
  static bool isHttpsOrLoopback(const QUrl& url);
};
