#pragma once
// The service as a login item (an XDG autostart entry), and running copies of the programs.

#include <QString>
#include <optional>

class LoginItemHelper {
 public:
  // The service program to start at login, as seen from the calling program; nothing from a
  // service that runs outside the installed set of programs, or from another program.
  static std::optional<QString> serviceURL();
  // The program path of the login entry when it refers to the service.
  static std::optional<QString> loginItemExists();
  static bool willStartAtLogin() { return loginItemExists().has_value(); }
  // Whether a login item can be written for the service: one is never written for a service in a
  // build folder, nor without a service to name.
  static bool canStartAtLogin();
  // Writes or removes the autostart entry; none is ever written for a service in a build folder.
  static void setStartAtLogin(bool startAtLogin);
  // The autostart entry's id: the application id.
  static QString loginItemId();
};

class RunningApplicationUtil {
 public:
  static bool isApplicationRunningWithBundleId(const QString& bundleId);
  // Force-terminates the first running copy; false when none runs.
  static bool terminateApplicationWithBundleId(const QString& bundleId);
};
