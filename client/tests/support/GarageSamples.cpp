#include "client/tests/support/GarageSamples.h"

#include "core/Shared/Query/GetGarageItemsDelegate.h"

#include <QBuffer>
#include <QPainter>
#include <QPainterPath>
#include <QtEndian>
#include <cmath>

namespace garage_samples {

ClientDevice device(bool voices) {
  ClientDevice::Fields f;
  f.unitID = kUnitId;
  f.model = kModel;
  f.name = kModel;
  f.softwarePartNumber = sample_navigator::kPartNumber;
  f.serialNumber = QStringLiteral("3KP017725");
  f.connected = true;
  f.capabilities = Capabilities();
  f.nameToDataTypes.insert(QStringLiteral("Vehicle"), location(QStringLiteral("Vehicle"), kVehicleFolder));
  if (voices) f.nameToDataTypes.insert(QStringLiteral("Voices"), location(QStringLiteral("Voices"), kVoiceFolder));
  return ClientDevice(f);
}

DataTypeContainer location(const QString& name, const QString& folder) {
  DeviceDataType input;
  input.setFilePath(folder);
  input.setTransferDirection(kTransferDirectionInput);
  DataTypeContainer container{name};
  container.setFiles({input});
  return container;
}

QString itemXml(const QString& id, const QString& name, const QString& type, const QString& downloadUrl,
                const QString& imageUrl, const QStringList& previews, const QString& description) {
  const auto escaped = [](const QString& text) { return text.toHtmlEscaped(); };
  QString xml =
      QStringLiteral("<GarageContentItem><Id>%1</Id><DisplayName>%2</DisplayName><ContentType>%3</ContentType>")
          .arg(escaped(id), escaped(name), escaped(type));
  if (!downloadUrl.isEmpty())
    xml += QStringLiteral("<DownloadUrl>%1</DownloadUrl><FileSize>4096</FileSize>").arg(escaped(downloadUrl));
  if (!imageUrl.isEmpty()) xml += QStringLiteral("<ImageUrl>%1</ImageUrl>").arg(escaped(imageUrl));
  if (!description.isEmpty()) xml += QStringLiteral("<Description>%1</Description>").arg(escaped(description));
  if (!previews.isEmpty()) {
    xml += QStringLiteral("<PreviewUrls>");
    for (const QString& preview : previews) xml += QStringLiteral("<string>%1</string>").arg(escaped(preview));
    xml += QStringLiteral("</PreviewUrls>");
  }
  return xml + QStringLiteral("</GarageContentItem>");
}

QByteArray catalogueXml(const QString& base) {
  const QString files = base + QStringLiteral("garage/files/");
  const QString images = base + QStringLiteral("garage/images/");
  const QString previews = base + QStringLiteral("garage/previews/");
  QString xml = QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?><GarageContent><Items>");
  xml += itemXml(kCamperVan, QStringLiteral("Camper Van"), QStringLiteral("Vehicle"), files + "camper-van.srf",
                 images + "camper-van.png", {}, QStringLiteral("A roomy van in sunset orange for long trips."));
  xml += itemXml(kRoadster, QStringLiteral("Retro Roadster"), QStringLiteral("Vehicle"), files + "retro-roadster.srf",
                 images + "retro-roadster.png", {}, QStringLiteral("A two-seater with chrome bumpers."));
  xml += itemXml(kCaptain, QStringLiteral("Captain Brine"), QStringLiteral("Voices"), files + "captain-brine.vpm",
                 images + "captain-brine.png", {previews + "captain-brine.wav", previews + "captain-brine-2.wav"},
                 QStringLiteral("An old sea captain reads out every turn."));
  xml += itemXml(kRobot, QStringLiteral("Robot Navigator"), QStringLiteral("Voices"), files + "robot-navigator.vpm",
                 images + "robot-navigator.png", {previews + "robot-navigator.wav"});
  xml += itemXml(kMapPack, QStringLiteral("Coastal Map Pack"), QStringLiteral("Maps"), files + "coastal.img");
  xml += QStringLiteral(
             "<GarageContentItem><Id>%1</Id><DisplayName>Road Trip Pack</DisplayName><ContentType>Collection"
             "</ContentType><ImageUrl>%2</ImageUrl><Description>The camper van and Captain Brine together."
             "</Description><CollectionItemIds><Id>%3</Id><Id>%4</Id></CollectionItemIds></GarageContentItem>")
             .arg(kRoadTrip, images + "road-trip.png", kCamperVan, kCaptain);
  xml += QStringLiteral("</Items></GarageContent>");
  return xml.toUtf8();
}

GarageItem::ItemsByKey catalogue(const QString& base) {
  return GetGarageItemsDelegate::itemsFromDocument(catalogueXml(base), nullptr).value_or(GarageItem::ItemsByKey());
}

namespace {

void drawCar(QPainter& p, const QColor& body, bool van) {
  p.setPen(Qt::NoPen);
  p.setBrush(body);
  QPainterPath shape;
  if (van) {
    shape.addRoundedRect(QRectF(14, 30, 68, 34), 8, 8);
  } else {
    shape.addRoundedRect(QRectF(12, 46, 72, 18), 7, 7);
    shape.addRoundedRect(QRectF(28, 34, 36, 18), 8, 8);
  }
  p.drawPath(shape.simplified());
  p.setBrush(QColor(220, 238, 250));
  if (van) {
    p.drawRoundedRect(QRectF(20, 36, 16, 12), 3, 3);
    p.drawRoundedRect(QRectF(40, 36, 16, 12), 3, 3);
    p.drawRoundedRect(QRectF(62, 36, 14, 12), 3, 3);
  } else {
    p.drawRoundedRect(QRectF(33, 38, 12, 10), 3, 3);
    p.drawRoundedRect(QRectF(48, 38, 12, 10), 3, 3);
  }
  p.setBrush(QColor(40, 40, 44));
  p.drawEllipse(QPointF(30, 66), 9, 9);
  p.drawEllipse(QPointF(66, 66), 9, 9);
  p.setBrush(QColor(190, 190, 196));
  p.drawEllipse(QPointF(30, 66), 4, 4);
  p.drawEllipse(QPointF(66, 66), 4, 4);
}

void drawVoice(QPainter& p, const QColor& face, bool robot) {
  p.setPen(Qt::NoPen);
  p.setBrush(face);
  if (robot) p.drawRoundedRect(QRectF(20, 24, 40, 44), 8, 8);
  else p.drawEllipse(QRectF(18, 24, 44, 46));
  p.setBrush(QColor(35, 35, 40));
  p.drawEllipse(QPointF(32, 42), 4, 4);
  p.drawEllipse(QPointF(48, 42), 4, 4);
  p.setPen(QPen(QColor(35, 35, 40), 3, Qt::SolidLine, Qt::RoundCap));
  p.setBrush(Qt::NoBrush);
  if (robot) p.drawLine(QPointF(30, 56), QPointF(50, 56));
  else p.drawArc(QRectF(30, 48, 20, 12), 200 * 16, 140 * 16);
  // Sound waves beside the face.
  p.setPen(QPen(Qt::white, 4, Qt::SolidLine, Qt::RoundCap));
  p.drawArc(QRectF(52, 32, 20, 28), -50 * 16, 100 * 16);
  p.drawArc(QRectF(54, 24, 30, 44), -50 * 16, 100 * 16);
}

}  // namespace

QImage picture(const QString& identifier) {
  QImage image(96, 96, QImage::Format_ARGB32);
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  const bool bundle = identifier.startsWith(QLatin1String("col-"));
  p.setBrush(bundle                                           ? QColor(92, 72, 160)
             : identifier.startsWith(QLatin1String("voice-")) ? QColor(36, 120, 150)
                                                              : QColor(60, 140, 90));
  p.drawRoundedRect(QRectF(2, 2, 92, 92), 20, 20);
  if (identifier == kCamperVan) drawCar(p, QColor(238, 128, 44), true);
  else if (identifier == kRoadster) drawCar(p, QColor(205, 40, 52), false);
  else if (identifier == kCaptain) drawVoice(p, QColor(246, 206, 160), false);
  else if (identifier == kRobot) drawVoice(p, QColor(180, 192, 204), true);
  else {
    p.scale(0.62, 0.62);
    p.translate(4, 2);
    drawCar(p, QColor(238, 128, 44), true);
    p.resetTransform();
    p.translate(34, 30);
    p.scale(0.62, 0.62);
    drawVoice(p, QColor(246, 206, 160), false);
  }
  p.end();
  return image;
}

QByteArray png(const QImage& image) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes;
}

QByteArray toneWav(int hertz, int milliseconds) {
  constexpr int kRate = 22050;
  const int samples = kRate * milliseconds / 1000;
  QByteArray data(samples * 2, '\0');
  for (int i = 0; i < samples; ++i) {
    const double envelope = std::min(1.0, std::min(i, samples - i) / 600.0);
    const auto value = qint16(std::lround(9000.0 * envelope * std::sin(2.0 * M_PI * hertz * i / kRate)));
    qToLittleEndian(value, data.data() + 2 * i);
  }
  QByteArray wav;
  const auto u32 = [&wav](quint32 v) {
    char b[4];
    qToLittleEndian(v, b);
    wav.append(b, 4);
  };
  const auto u16 = [&wav](quint16 v) {
    char b[2];
    qToLittleEndian(v, b);
    wav.append(b, 2);
  };
  wav.append("RIFF");
  u32(quint32(36 + data.size()));
  wav.append("WAVEfmt ");
  u32(16);
  u16(1);
  u16(1);
  u32(kRate);
  u32(kRate * 2);
  u16(2);
  u16(16);
  wav.append("data");
  u32(quint32(data.size()));
  return wav + data;
}

}  // namespace garage_samples
