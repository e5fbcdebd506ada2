// A stand-in for a device that installs software when it restarts, for a mass-storage device
// folder listed in a mount table. It watches the device's software file (by default
// Dodoze/RemoteSW/GUPDATE.GCD). When a complete file appears under that name (the service writes
// under a temporary name and renames), the device "restarts": its volume leaves the mount table,
// the file is removed, the version named in the file's payload ("... 3.00", major.minor) becomes
// the device's software version in Dodoze/DodozeDevice.xml, and after a delay the volume is
// listed again. A volume folder that goes away and comes back holding the file it had is no new
// software.
//
//   device-standin --volume <folder> --mount-table <file> [--firmware <path on the device>]
//                  [--delay-ms <n>] [--old-version | --old-version-first] [--never-return] [--once]
//                  [--when-asked]
//
//   --old-version        come back with the software it had (the install failed)
//   --old-version-first  come back once with the old software, restart again and come back new
//   --never-return       stay away after the restart
//   --once               end after the first restart
//   --when-asked         restart only when its user restarts it: a line "restart" on standard
//                        input (with the software file it holds then, or none)
//
// It prints "watching <path>" once it watches, and one line per event ("restarting with <n> bytes
// of software (md5 <hex>)" names the size and MD5 of the file it consumed).

#include "core/util/OstrelConstants.h"
#include "platform/CommandLine.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <QTextStream>
#include <QThread>
#include <cstdio>
#include <initializer_list>
#include <iostream>
#include <optional>
#include <string>

namespace {

struct Identity {
  qint64 size = -1;
  qint64 modified = 0;
  qint64 changed = 0;
  bool operator==(const Identity&) const = default;
};

std::optional<Identity> identityOf(const QString& path) {
  const QFileInfo info(path);
  if (!info.exists() || !info.isFile()) return std::nullopt;
  return Identity{info.size(), info.lastModified().toMSecsSinceEpoch(),
                  info.fileTime(QFileDevice::FileMetadataChangeTime).toMSecsSinceEpoch()};
}

void say(const QString& line) { QTextStream(stdout) << line << Qt::endl; }

QByteArray readAll(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeAtomically(const QString& path, const QByteArray& bytes) {
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly)) return false;
  file.write(bytes);
  return file.commit();
}

class Device {
 public:
  Device(QString volume, QString table) : mVolume(QDir::cleanPath(std::move(volume))), mTable(std::move(table)) {}

  // Takes the volume's lines out of the mount table and keeps them.
  void unplug() {
    QByteArray kept;
    const QByteArray needle = " " + QFile::encodeName(mVolume) + " ";
    for (const QByteArray& line : readAll(mTable).split('\n')) {
      if (line.isEmpty()) continue;
      if (line.contains(needle)) {
        mLines += line + '\n';
      } else {
        kept += line + '\n';
      }
    }
    writeAtomically(mTable, kept);
    say(QStringLiteral("unplugged"));
  }
  void plugIn() {
    writeAtomically(mTable, readAll(mTable) + mLines);
    mLines.clear();
    say(QStringLiteral("plugged in"));
  }

  // The description's software version and the version of the model's own update file.
  bool setSoftwareVersion(qint64 version) {
    const QString path = mVolume + QStringLiteral("/Dodoze/DodozeDevice.xml");
    QString xml = QString::fromUtf8(readAll(path));
    if (xml.isEmpty()) return false;
    xml.replace(QRegularExpression(QStringLiteral("<SoftwareVersion>[^<]*</SoftwareVersion>")),
                QStringLiteral("<SoftwareVersion>%1</SoftwareVersion>").arg(version));
    const QRegularExpressionMatch part =
        QRegularExpression(QStringLiteral("<Model>.*?<PartNumber>([^<]*)</PartNumber>")).match(xml);
    if (part.hasMatch()) {
      const QString pattern =
          QStringLiteral(
              "(<UpdateFile><PartNumber>%1</PartNumber><Version><Major>)[^<]*(</Major><Minor>)[^<]*(</Minor>)")
              .arg(QRegularExpression::escape(part.captured(1)));
      xml.replace(QRegularExpression(pattern), QStringLiteral("\\1%1\\2%2\\3").arg(version / 100).arg(version % 100));
    }
    say(QStringLiteral("software version %1").arg(version));
    return writeAtomically(path, xml.toUtf8());
  }

 private:
  QString mVolume;
  QString mTable;
  QByteArray mLines;
};

// The last "major.minor" named in the payload, as major × 100 + minor. Read from the end, byte
// by byte: software files run to hundreds of megabytes.
std::optional<qint64> payloadVersion(const QByteArray& bytes) {
  const auto digit = [&](qsizetype i) { return i >= 0 && i < bytes.size() && bytes[i] >= '0' && bytes[i] <= '9'; };
  for (qsizetype dot = bytes.size() - 3; dot > 0; --dot) {
    if (bytes[dot] != '.' || !digit(dot - 1) || !digit(dot + 1) || !digit(dot + 2)) continue;
    qsizetype first = dot - 1;
    while (digit(first - 1)) --first;
    const qint64 major = bytes.mid(first, dot - first).toLongLong();
    const qint64 minor = bytes.mid(dot + 1, 2).toLongLong();
    return major * 100 + minor;
  }
  return std::nullopt;
}

}  // namespace

int main(int argc, char** argv) {
  platform::CommandLine parser(QStringLiteral("device-standin"), kOstrelShortVersion,
                               QStringLiteral("The stand-in of a device that restarts to install its software: it "
                                              "leaves the mount table when the software file is written and comes "
                                              "back with the new version."));
  for (const QCommandLineOption& option : std::initializer_list<QCommandLineOption>{
           {QStringLiteral("volume"), QStringLiteral("The device folder."), QStringLiteral("folder")},
           {QStringLiteral("mount-table"), QStringLiteral("The mount table."), QStringLiteral("file")},
           {QStringLiteral("firmware"), QStringLiteral("The software file on the device."), QStringLiteral("path"),
            QStringLiteral("Dodoze/RemoteSW/GUPDATE.GCD")},
           {QStringLiteral("delay-ms"), QStringLiteral("Time away."), QStringLiteral("ms"), QStringLiteral("1500")},
           {QStringLiteral("old-version"), QStringLiteral("Come back with the old software.")},
           {QStringLiteral("old-version-first"), QStringLiteral("Come back old once, then new.")},
           {QStringLiteral("never-return"), QStringLiteral("Stay away.")},
           {QStringLiteral("once"), QStringLiteral("End after one restart.")},
           {QStringLiteral("when-asked"), QStringLiteral("Restart on a line \"restart\" on standard input only.")}})
    parser.addOption(option);
  if (const auto exitCode = parser.parse(argc, argv)) return *exitCode;
  const QString volume = parser.value(QStringLiteral("volume"));
  const QString table = parser.value(QStringLiteral("mount-table"));
  if (volume.isEmpty() || table.isEmpty()) {
    std::fprintf(stderr, "device-standin: --volume and --mount-table are needed\n\n%s",
                 parser.helpText().toLocal8Bit().constData());
    return platform::CommandLine::kUsageExitCode;
  }
  QCoreApplication app(argc, argv);
  const QString firmware = QDir::cleanPath(volume + QLatin1Char('/') + parser.value(QStringLiteral("firmware")));
  const unsigned long delay = parser.value(QStringLiteral("delay-ms")).toULong();
  Device device(volume, table);

  // A restart with the software file the device holds (consumed), or with none.
  const auto restart = [&](const std::optional<QByteArray>& payload) {
    if (payload) {
      // What it consumed, so a test can compare it with the file it meant the device to get.
      say(QStringLiteral("restarting with %1 bytes of software (md5 %2)")
              .arg(payload->size())
              .arg(QString::fromLatin1(QCryptographicHash::hash(*payload, QCryptographicHash::Md5).toHex())));
    } else {
      say(QStringLiteral("restarting without new software"));
    }
    device.unplug();
    if (payload) QFile::remove(firmware);
    // The version the software names; none (-1) without software or a version in it.
    const qint64 version = payload ? payloadVersion(*payload).value_or(-1) : -1;
    const bool oldFirst = parser.isSet(QStringLiteral("old-version-first"));
    if (version >= 0 && !parser.isSet(QStringLiteral("old-version")) && !oldFirst) device.setSoftwareVersion(version);
    QThread::msleep(delay);
    if (parser.isSet(QStringLiteral("never-return"))) {
      say(QStringLiteral("staying away"));
    } else {
      device.plugIn();
      if (oldFirst && version >= 0) {
        // Back with the old software; a second restart brings the new one.
        QThread::msleep(delay);
        device.unplug();
        device.setSoftwareVersion(version);
        QThread::msleep(delay);
        device.plugIn();
      }
    }
  };

  if (parser.isSet(QStringLiteral("when-asked"))) {
    say(QStringLiteral("watching %1").arg(firmware));
    for (std::string line; std::getline(std::cin, line);) {
      if (line != "restart") continue;
      restart(identityOf(firmware) ? std::optional<QByteArray>(readAll(firmware)) : std::nullopt);
      if (parser.isSet(QStringLiteral("once"))) return 0;
    }
    return 0;
  }

  std::optional<Identity> seen = identityOf(firmware);
  say(QStringLiteral("watching %1").arg(firmware));
  for (;;) {
    QThread::msleep(50);
    const std::optional<Identity> now = identityOf(firmware);
    if (!now || now == seen) {
      // A volume that is away takes its files along: back with the file it held, it has no new
      // software. Only a file gone from a volume that is there is gone.
      if (now || QFileInfo(volume).isDir()) seen = now;
      continue;
    }
    restart(readAll(firmware));
    seen.reset();
    if (parser.isSet(QStringLiteral("once"))) return 0;
  }
}
