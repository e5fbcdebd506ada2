#pragma once
// Small builders of updates and update groups for the tests of the update run model and the
// queue pod. Content, safety-camera, regional, SD-card and universal-map records are stood in
// for by two coded test classes registered as update objects, as their features register theirs.

#include "client/Operations/UpdateItems.h"
#include "core/IPC/IPCCoder.h"
#include "core/updates/FirmwareUpdate.h"
#include "core/updates/InstallRecords.h"
#include "core/updates/UpdateGroup.h"
#include "core/updates/UpdateKeys.h"
#include "core/updates/map/MapUpdateRecords.h"

#include <mutex>

namespace update_fixtures {

// A content-like record: a key and a size.
struct TestItem {
  static constexpr char kClassName[] = "TestUpdateItem";
  QString identifier;
  quint64 updateType = 0;
  quint64 size = 0;
  bool operator==(const TestItem&) const = default;
  template <class Self, class C>
  static void codeFields(Self& s, C& c) {
    c.codeString(s.identifier);
    c.codeUint64(s.updateType);
    c.codeUint64(s.size);
  }
  CODED_RECORD_FROM_FIELDS(TestItem)
};

// A universal map: a name and the size of its preferred option.
struct TestUniversalMap {
  static constexpr char kClassName[] = "TestUniversalMap";
  QString name;
  quint64 optionSize = 0;
  quint32 location = 0;
  bool operator==(const TestUniversalMap&) const = default;
  template <class Self, class C>
  static void codeFields(Self& s, C& c) {
    c.codeString(s.name);
    c.codeUint64(s.optionSize);
    c.codeUInt32(s.location);
  }
  CODED_RECORD_FROM_FIELDS(TestUniversalMap)
};

inline void registerTestClasses() {
  static std::once_flag once;
  std::call_once(once, [] {
    CoderRegistry::shared().registerClass<TestItem>();
    CoderRegistry::shared().registerClass<TestUniversalMap>();
    update_items::registerUpdateClass(QMetaType::fromType<TestItem>(), [](const QVariant& v) {
      const auto item = v.value<TestItem>();
      return std::optional(AnyUpdateKey(GenericUpdateKey(item.identifier, item.updateType)));
    });
    update_items::registerUpdateClass(
        QMetaType::fromType<TestUniversalMap>(),
        [](const QVariant& v) {
          return std::optional(AnyUpdateKey(GenericUpdateKey(v.value<TestUniversalMap>().name, 0)));
        },
        true);
    update_items::UniversalMapFunctions functions;
    functions.preferredInstallOption = [](const QVariant& v) {
      return QVariant(QStringLiteral("option-") + v.value<TestUniversalMap>().name);
    };
    functions.installationLocation = [](const QVariant& v) { return v.value<TestUniversalMap>().location; };
    functions.preferredOptionSize = [](const QVariant& v) { return v.value<TestUniversalMap>().optionSize; };
    update_items::registerUniversalMapFunctions(functions);
    UpdateGroup::registerContentSizeFunction(QMetaType::fromType<TestItem>(),
                                             [](const QVariant& v) { return v.value<TestItem>().size; });
  });
}

inline FirmwareUpdate firmware(const QString& part, qint32 severity = 2, bool primary = false, bool restart = false,
                               qint64 order = 0, quint64 size = 1024) {
  MutableFirmwareUpdate f(FirmwareUpdateKey(part, QStringLiteral("1.00")));
  f.setDisplayName(part);
  f.setSeverity(severity);
  f.setIsPrimaryFirmware(primary);
  f.setRequiresRestart(restart);
  f.setInstallationOrder(order);
  f.setSize(size);
  return f;
}

inline QVariant mapUpdate(const QString& group, quint64 major = 1, quint64 rootSize = 0, quint64 totalSize = 0,
                          const QString& computerGroup = {}) {
  MapUpdate m;
  m.setUpdateKey(MapUpdateKey::deviceKey(group, major, 0));
  m.setDisplayName(group);
  m.setDisplayVersion(QStringLiteral("%1.0").arg(major));
  m.setTotalContentSize(totalSize);
  auto root = std::make_shared<MapContent>();
  root->setPartNumber(group + QStringLiteral("-root"));
  root->setFileSize(rootSize);
  m.setContents({root});
  if (!computerGroup.isEmpty()) {
    auto computer = std::make_shared<ComputerMapUpdate>();
    computer->setUpdateKey(MapUpdateKey::computerKey(computerGroup, major, 0));
    m.setComputerUpdate(computer);
  }
  return QVariant::fromValue(m);
}

inline QVariant computerMap(const QString& group, quint64 major = 1) {
  ComputerMapUpdate c;
  c.setUpdateKey(MapUpdateKey::computerKey(group, major, 0));
  c.setDisplayName(group);
  c.setDisplayVersion(QStringLiteral("%1.0").arg(major));
  return QVariant::fromValue(c);
}

inline LanguagePackUpdate languagePack(const QString& locale) {
  LanguagePackUpdate pack;
  pack.setUpdateKey(LanguagePackUpdateKey(locale));
  pack.setLocaleCode(locale);
  return pack;
}

inline QVariant item(const QString& identifier, quint64 type, quint64 size = 0) {
  return QVariant::fromValue(TestItem{identifier, type, size});
}
inline QVariant universalMap(const QString& name, quint64 optionSize = 0) {
  return QVariant::fromValue(TestUniversalMap{name, optionSize, 3});
}

inline AnyUpdateKey keyOf(const QVariant& update) { return *update_items::updateKey(update); }

inline UpdateGroup::ObjectsByKey byKey(const QVariantList& updates) {
  UpdateGroup::ObjectsByKey objects;
  for (const auto& u : updates) objects.insert(keyOf(u), u);
  return objects;
}
inline UpdateGroup::FirmwareByKey firmwareByKey(const QList<FirmwareUpdate>& updates) {
  UpdateGroup::FirmwareByKey objects;
  for (const auto& u : updates) objects.insert(u.updateKey(), u);
  return objects;
}

inline QStringList identifiers(const QVariantList& updates) {
  QStringList out;
  for (const auto& u : updates) {
    if (const auto f = update_items::firmwareUpdate(u)) {
      out << f->updateKey().partNumber();
      continue;
    }
    const auto key = update_items::updateKey(u);
    out << (key ? key->identifier() : QStringLiteral("?"));
  }
  return out;
}
inline QStringList identifiers(const QList<FirmwareUpdate>& updates) {
  QStringList out;
  for (const auto& u : updates) out << u.updateKey().partNumber();
  return out;
}

}  // namespace update_fixtures
