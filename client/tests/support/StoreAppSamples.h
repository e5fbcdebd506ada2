#pragma once
// The store apps the tests and the UI harness make up: an app as the store's list gives it, and
// its icon, a rounded tile of a colour with a white glyph (0 a stopwatch, 1 a ridge line, 2 an
// open ring, 3 a wave); an app's settings file and where a watch keeps such files.

#include "ZantrioSerialization/ZTSSerialization.h"
#include "core/device/ClientDevice.h"
#include "core/operation/DeviceOpProgress.h"

#include <QByteArray>
#include <QColor>
#include <QJsonObject>
#include <QPainter>
#include <QPixmap>
#include <QPolygonF>

namespace store_samples {

// A settings file in the watch-app format holding `values`; empty when they cannot be encoded.
inline QByteArray settingsFile(const zts::Dictionary& values) {
  const auto encoded = zts::ZTSSerialization::zantrioDataWithZantrioObject(zts::Value(values));
  if (!encoded) return {};
  return QByteArray(reinterpret_cast<const char*>(encoded.value().data()), qsizetype(encoded.value().size()));
}

// The data type of a watch that keeps app settings files in "Dodoze/Apps/Settings" as ".SET".
inline DataTypeContainer settingsLocation() {
  DeviceDataType input;
  input.setFilePath(QStringLiteral("Dodoze/Apps/Settings"));
  input.setFileExtension(QStringLiteral("SET"));
  input.setTransferDirection(kTransferDirectionInput);
  DataTypeContainer settings{QString::fromLatin1(kZantrioAppsSettingsFileDataType)};
  settings.setFiles({input});
  return settings;
}

// An entry of the store's list of a device's apps ("application", "watchface", "datafield" ...).
inline QJsonObject storeApp(const QString& id, const QString& name, const char* type, quint64 size,
                            const QString& developer = QStringLiteral("Northwind Labs"), bool hasSettings = false) {
  return QJsonObject{{"appId", id},
                     {"name", name},
                     {"developerName", developer},
                     {"type", type},
                     {"size", qint64(size)},
                     {"latestInternalVersionNumber", 7},
                     {"hasSettings", hasSettings}};
}

inline QPixmap storeAppIcon(const QColor& colour, int glyph) {
  QPixmap icon(96, 96);
  icon.fill(Qt::transparent);
  QPainter painter(&icon);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(colour);
  painter.drawRoundedRect(4, 4, 88, 88, 22, 22);
  painter.setPen(QPen(Qt::white, 8, Qt::SolidLine, Qt::RoundCap));
  painter.setBrush(Qt::NoBrush);
  switch (glyph % 4) {
    case 0:
      painter.drawEllipse(26, 30, 44, 44);
      painter.drawLine(48, 52, 58, 40);
      painter.drawLine(42, 20, 54, 20);
      break;
    case 1:
      painter.drawPolyline(QPolygonF({QPointF(18, 70), QPointF(38, 40), QPointF(52, 56), QPointF(78, 26)}));
      break;
    case 2: painter.drawArc(24, 24, 48, 48, 40 * 16, 280 * 16); break;
    default:
      painter.drawArc(18, 34, 30, 30, 0, 180 * 16);
      painter.drawArc(48, 34, 30, 30, 180 * 16, 180 * 16);
      break;
  }
  return icon;
}

}  // namespace store_samples
