#include "client/UI/Util/UsageTelemetry.h"

#include "platform/Log.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <atomic>

namespace {
std::atomic<UsageTelemetry*> gInstalled{nullptr};

QString json(const QVariantMap& properties) {
  return QString::fromUtf8(QJsonDocument(QJsonObject::fromVariantMap(properties)).toJson(QJsonDocument::Compact));
}
}  // namespace

UsageTelemetry& UsageTelemetry::shared() {
  if (UsageTelemetry* installed = gInstalled.load()) return *installed;
  static LogTelemetry telemetry;
  return telemetry;
}

void UsageTelemetry::setShared(UsageTelemetry* telemetry) { gInstalled.store(telemetry); }

void LogTelemetry::trackPageView(const QString& page, const QVariantMap& properties) {
  DLOG_INFO("Telemetry: page view {} {}", page, json(properties));
}

void LogTelemetry::trackEvent(int event, const QVariantMap& properties) {
  DLOG_INFO("Telemetry: event {} {}", event, json(properties));
}

void LogTelemetry::trackException(const QString& name, const QString& reason) {
  DLOG_INFO("Telemetry: exception {}: {}", name, reason);
}
