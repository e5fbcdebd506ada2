#pragma once
// What the navigation bar asks of the parts around it that are built elsewhere: the device hub
// (selecting a device or an account), the web-install agent and the check of new consents. The
// null versions log and do nothing, for a program built without them; without a check of its
// own the bar hands new consents to the consent manager.

#include "core/device/ClientDevice.h"

#include <QString>
#include <QUrl>
#include <QVariantList>

class DeviceHubNavigation {
 public:
  virtual ~DeviceHubNavigation() = default;
  // Selects the device on the hub and opens its dashboard.
  virtual void navigateToDevice(const ClientDevice& device) = 0;
  virtual void navigateToAccount(const QString& customerGuid, quint32 marineDeviceRegistrationStatus) = 0;
};

class WebInstallFlow {
 public:
  virtual ~WebInstallFlow() = default;
  virtual bool isHandlingUpdates() const = 0;
  virtual void exitFlow() = 0;
  virtual void checkForUpdatesWithManifestURL(const QUrl& manifest) = 0;
};

// The check of consents the service found a device still needs: it asks the user for them.
class NewConsentsCheck {
 public:
  virtual ~NewConsentsCheck() = default;
  virtual void checkForConsents(const Capabilities& capabilities, quint32 unitId, bool supportsKinexa,
                                bool supportsDriveLogs, bool cache, const QVariantList& consentTypes) = 0;
};

class NullDeviceHubNavigation final : public DeviceHubNavigation {
 public:
  void navigateToDevice(const ClientDevice& device) override;
  void navigateToAccount(const QString& customerGuid, quint32 marineDeviceRegistrationStatus) override;
};

class NullWebInstallFlow final : public WebInstallFlow {
 public:
  bool isHandlingUpdates() const override { return false; }
  void exitFlow() override {}
  void checkForUpdatesWithManifestURL(const QUrl& manifest) override;
};
