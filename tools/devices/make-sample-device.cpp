// Writes the sample device folder: make-sample-device <folder>; with --ant, the folder of the
// simulated ANT stick's watch: make-sample-device --ant <folder>; with --navigator, the sample
// navigator's: make-sample-device --navigator <folder>; with --second, the folder of the second
// sample device (a new one): make-sample-device --second <folder>; with --sdcard, the sample
// updatable map card's: make-sample-device --sdcard <folder>; with --music, the mass-storage
// music watch's: make-sample-device --music <folder>; with --bikelight, the sample bike
// light's: make-sample-device --bikelight <folder>; with --wifi, the Wi-Fi watch's:
// make-sample-device --wifi <folder>; with --mtp-apps, the app files of the MTP music watch's
// internal storage: make-sample-device --mtp-apps tools/devices/ForelanMtp/storages/internal; with
// --ant-wifi, the ANT watch's Wi-Fi answers for antsim: make-sample-device --ant-wifi tools/devices/ForelanAntWifi
#include "core/util/OstrelConstants.h"
#include "platform/CommandLine.h"
#include "tools/devices/SampleDevice.h"
#include "tools/devices/SampleNavigator.h"
#include "tools/devices/SampleSdCard.h"

#include <cstdio>

int main(int argc, char** argv) {
  platform::CommandLine commandLine(QStringLiteral("make-sample-device"), kOstrelShortVersion,
                                    QStringLiteral("Writes the folder of the sample Dodoze device."));
  const QCommandLineOption ant(QStringLiteral("ant"), QStringLiteral("Write the simulated ANT watch's folder."));
  commandLine.addOption(ant);
  const QCommandLineOption navigator(QStringLiteral("navigator"),
                                     QStringLiteral("Write the sample navigator's folder."));
  commandLine.addOption(navigator);
  const QCommandLineOption second(QStringLiteral("second"), QStringLiteral("Write the second sample device's folder."));
  commandLine.addOption(second);
  const QCommandLineOption sdCard(QStringLiteral("sdcard"),
                                  QStringLiteral("Write the sample updatable map card's folder."));
  commandLine.addOption(sdCard);
  const QCommandLineOption music(QStringLiteral("music"),
                                 QStringLiteral("Write the mass-storage music watch's folder."));
  commandLine.addOption(music);
  const QCommandLineOption bikeLight(QStringLiteral("bikelight"),
                                     QStringLiteral("Write the sample bike light's folder."));
  commandLine.addOption(bikeLight);
  const QCommandLineOption wifi(QStringLiteral("wifi"), QStringLiteral("Write the Wi-Fi watch's folder."));
  commandLine.addOption(wifi);
  const QCommandLineOption mtpApps(QStringLiteral("mtp-apps"),
                                   QStringLiteral("Write the app files of the MTP watch's internal storage."));
  commandLine.addOption(mtpApps);
  const QCommandLineOption antWifi(QStringLiteral("ant-wifi"), QStringLiteral("Write the ANT watch's Wi-Fi answers."));
  commandLine.addOption(antWifi);
  commandLine.addPositionalArgument(QStringLiteral("folder"), QStringLiteral("The folder to write."));
  if (const auto exitCode = commandLine.parse(argc, argv)) return *exitCode;
  const QStringList folders = commandLine.positionalArguments();
  if (folders.size() != 1) {
    std::fprintf(stderr, "make-sample-device: name the folder to write\n\n%s",
                 commandLine.helpText().toLocal8Bit().constData());
    return platform::CommandLine::kUsageExitCode;
  }
  const QString& folder = folders.first();
  const bool written = commandLine.isSet(ant)         ? sample_device::writeAntDeviceFolder(folder)
                       : commandLine.isSet(navigator) ? sample_navigator::writeDeviceFolder(folder)
                       : commandLine.isSet(second)    ? sample_device::writeSecondDeviceFolder(folder)
                       : commandLine.isSet(sdCard)    ? sample_sdcard::writeCardFolder(folder)
                       : commandLine.isSet(music)     ? sample_device::writeMusicDeviceFolder(folder)
                       : commandLine.isSet(bikeLight) ? sample_device::writeBikeLightFolder(folder)
                       : commandLine.isSet(wifi)      ? sample_device::writeWifiDeviceFolder(folder)
                       : commandLine.isSet(mtpApps)   ? sample_device::writeMtpWatchApps(folder)
                       : commandLine.isSet(antWifi)   ? sample_device::writeAntWifiFolder(folder)
                                                      : sample_device::writeDeviceFolder(folder);
  if (written) return 0;
  std::fprintf(stderr, "make-sample-device: could not write %s\n", folder.toLocal8Bit().constData());
  return 1;
}
