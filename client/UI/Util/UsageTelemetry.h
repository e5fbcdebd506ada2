#pragma once
// The usage-telemetry client of the user interface: page views, events and exceptions. The
// program's backend writes them to the log; tests install a recording one.

#include <QString>
#include <QVariantMap>

class UsageTelemetry {
 public:
  virtual ~UsageTelemetry() = default;

  static UsageTelemetry& shared();
  // Installs another backend (tests); the caller keeps ownership; null restores the log.
  static void setShared(UsageTelemetry* telemetry);

  virtual void trackPageView(const QString& page, const QVariantMap& properties = {}) = 0;
  virtual void trackEvent(int event, const QVariantMap& properties = {}) = 0;
  virtual void trackException(const QString& name, const QString& reason) = 0;
};

class LogTelemetry final : public UsageTelemetry {
 public:
  void trackPageView(const QString& page, const QVariantMap& properties) override;
  void trackEvent(int event, const QVariantMap& properties) override;
  void trackException(const QString& name, const QString& reason) override;
};
