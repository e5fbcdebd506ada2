#pragma once
// Starts the local web-service simulator on a free loopback port for one test and points the
// programs' base URLs at it through the overrides property list.

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <memory>

namespace ostrel::test {

class Simulator {
 public:
  // Starts tools/simulator with the given fixtures folder (may be empty) and extra arguments.
  explicit Simulator(const QString& fixtures = {}, const QStringList& extraArguments = {});
  ~Simulator();
  Simulator(const Simulator&) = delete;
  Simulator& operator=(const Simulator&) = delete;

  bool isRunning() const { return mPort != 0; }
  quint16 port() const { return mPort; }
  QUrl baseUrl() const;
  QUrl url(const QString& path) const;

  // Writes overrides.plist so every base URL of the web services points at the simulator.
  void writeOverrides(const QString& overridesPath) const;
  // The keys of the overrides list that hold base URLs.
  static QStringList baseUrlKeys();

 private:
  std::unique_ptr<QProcess> mProcess;
  quint16 mPort = 0;
};

}  // namespace ostrel::test
