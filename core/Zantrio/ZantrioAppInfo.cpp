#include "core/Zantrio/ZantrioAppInfo.h"

#include "UtilLib/SafeMethods.h"
#include "core/util/NonVol.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

namespace zantrio_app_info {

bool isPreloadedAppId(const QString& appId) { return appId.startsWith(QLatin1String(kPreloadAppIdPrefix)); }

QString pathForDevice(quint32 unitId) {
  return NonVol::deviceCachePath(unitId) + QLatin1Char('/') + QLatin1String(kFileName);
}

std::optional<QMap<QString, QVariant>> load(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
  const QJsonDocument document = QJsonDocument::fromJson(file.readAll());
  if (!document.isObject()) return std::nullopt;
  QMap<QString, QVariant> out;
  const QJsonObject root = document.object();
  for (auto it = root.begin(); it != root.end(); ++it) {
    const QVariantMap keyed = it.value().toObject().toVariantMap();
    if (isPreloadedAppId(it.key())) {
      if (const auto app = ZantrioApp::fromPropertyList(keyed)) out.insert(it.key(), QVariant::fromValue(*app));
    } else if (const auto app = StoreApp::fromPropertyList(keyed)) {
      out.insert(it.key(), QVariant::fromValue(*app));
    }
  }
  return out;
}

bool save(const QString& path, const QVariantList& apps) {
  QJsonObject root;
  for (const QVariant& value : apps) {
    if (value.metaType() == QMetaType::fromType<StoreApp>()) {
      const StoreApp app = value.value<StoreApp>();
      root.insert(app.appId().toUpper(), QJsonObject::fromVariantMap(app.toPropertyList()));
    } else if (value.metaType() == QMetaType::fromType<ZantrioApp>()) {
      const ZantrioApp app = value.value<ZantrioApp>();
      root.insert(app.appId().toUpper(), QJsonObject::fromVariantMap(app.toPropertyList()));
    }
  }
  // In place: a reader that meets a file being written takes it for a missing one.
  return safelyWriteToFile(QJsonDocument(root).toJson(QJsonDocument::Compact), path, false);
}

}  // namespace zantrio_app_info
