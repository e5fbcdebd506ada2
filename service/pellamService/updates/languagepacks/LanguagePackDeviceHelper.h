#pragma once
// The device's list of installed language packs, ".System/ostrel_lang_packs_v2" on its internal
// storage: UTF-8 text, the primary locale (may be empty), ":", then the secondary locales
// separated by "," (no line end). A fresh install with no primary writes ":" and the locale.
//
// The file is replaced by one write that the device agent makes under a temporary name and
// renames, so a failed write leaves the old list as it was.
//
// Threads: the calling thread, blocking on device I/O.

#include "service/pellamService/devices/XMLDevice.h"
#include "service/pellamService/updates/firmware/FirmwareNeighbours.h"

#include <QSet>
#include <QString>
#include <optional>

struct LanguagePackFile {
  QString primaryLocale;
  QSet<QString> secondaryLocales;

  // "<primary>:<secondary>,<secondary>..."; a text without ":" is a primary alone.
  static LanguagePackFile parse(const QString& text);
  QString text() const;
};

class LanguagePackDeviceHelper {
 public:
  static constexpr char kListPath[] = ".System/ostrel_lang_packs_v2";

  // None when the file cannot be read.
  static std::optional<LanguagePackFile> readLanguagePackFile(const XMLDevice& device, DeviceAgent& agent);
  static bool writeLanguagePackFile(const XMLDevice& device, DeviceAgent& agent, const LanguagePackFile& file);
  static void clearLanguagePacks(const XMLDevice& device, DeviceAgent& agent);
  // Adds a secondary locale (to an empty list when the file is missing or unreadable).
  static bool addLanguagePack(const XMLDevice& device, DeviceAgent& agent, const QString& locale);
  // A list of that primary locale alone.
  static bool setLanguagePack(const XMLDevice& device, DeviceAgent& agent, const QString& locale);
  static std::optional<QString> primaryLocale(const XMLDevice& device, DeviceAgent& agent);
  static std::optional<QSet<QString>> secondaryLocales(const XMLDevice& device, DeviceAgent& agent);
  // Every locale the list names (the secondaries too when the primary is empty); none when
  // there is no readable file.
  static std::optional<QSet<QString>> languagePackLocales(const XMLDevice& device, DeviceAgent& agent);
};
