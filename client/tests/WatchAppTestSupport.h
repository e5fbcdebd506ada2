#pragma once
// What the tests of the watch-app pages and settings windows share: an app icon of the tests'
// own drawing, a settings file in the watch-app format, the settings location of a watch, and
// the settings file a window asked the fake service to write.

#include "ZantrioSerialization/ZTSSerialization.h"
#include "client/tests/support/FakeIpcClient.h"
#include "client/tests/support/StoreAppSamples.h"
#include "core/Zantrio/ZantrioRecords.h"
#include "core/device/ClientDevice.h"
#include "core/hunting/HuntingRecords.h"
#include "ipc-coder/IPCCoder.h"

#include <QPainter>
#include <QPixmap>
#include <QVariant>
#include <gtest/gtest.h>
#include <optional>

namespace watch_app_test {

// The app's icon as the store would give one: a round badge with a stopwatch hand.
inline QPixmap appIcon() {
  QPixmap icon(96, 96);
  icon.fill(Qt::transparent);
  QPainter painter(&icon);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setBrush(QColor(0x1f, 0x8a, 0x70));
  painter.setPen(Qt::NoPen);
  painter.drawEllipse(4, 4, 88, 88);
  painter.setPen(QPen(Qt::white, 8, Qt::SolidLine, Qt::RoundCap));
  painter.drawLine(48, 48, 48, 20);
  painter.drawLine(48, 48, 68, 58);
  return icon;
}

inline QByteArray settingsFile(const zts::Dictionary& values) {
  const QByteArray file = store_samples::settingsFile(values);
  EXPECT_FALSE(file.isEmpty());
  return file;
}

using store_samples::settingsLocation;

// The settings file of the last write the fake service was asked for; none without one.
inline std::optional<QByteArray> writtenSettingsFile(const FakeIpcClient& fake) {
  QVariant sent;
  for (const FakeIpcClient::Call& call : fake.calls()) {
    if (call.selector != "startWriteHuntingFiles:") continue;
    Decoder decoder(call.arguments);
    sent = decoder.decodeObject();
  }
  if (!sent.isValid()) return std::nullopt;
  const auto request = sent.value<WriteHuntingFilesRequest>();
  if (request.dataDestinations().isEmpty()) return std::nullopt;
  return request.dataDestinations().first().data;
}

}  // namespace watch_app_test
