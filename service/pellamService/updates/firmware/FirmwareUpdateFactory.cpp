#include "service/pellamService/updates/firmware/FirmwareUpdateFactory.h"

#include "SoftwareUpdateOption.pb.h"
#include "UtilLib/URLAdditions.h"
#include "core/Shared/Query/AnswerLimits.h"
#include "core/util/DodozeBundles.h"
#include "platform/Log.h"

#include <limits>

namespace {

QString flag(bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); }

}  // namespace

std::optional<QString> FirmwareUpdateFactory::safeRelativePath(const QString& pathOnUnit) {
  QString path = pathOnUnit;
  path.replace(QLatin1Char('\\'), QLatin1Char('/'));
  if (path.isEmpty() || path.startsWith(QLatin1Char('/'))) return std::nullopt;
  for (const QString& segment : path.split(QLatin1Char('/'))) {
    if (segment == QLatin1String(".") || segment == QLatin1String("..")) return std::nullopt;
  }
  return path;
}

qint64 FirmwareUpdateFactory::leadingInteger(const QString& text) {
  qsizetype i = 0;
  while (i < text.size() && text.at(i).isSpace()) ++i;
  bool negative = false;
  if (i < text.size() && (text.at(i) == QLatin1Char('+') || text.at(i) == QLatin1Char('-'))) {
    negative = text.at(i) == QLatin1Char('-');
    ++i;
  }
  qint64 value = 0;
  for (; i < text.size() && text.at(i) >= QLatin1Char('0') && text.at(i) <= QLatin1Char('9'); ++i) {
    const int digit = text.at(i).unicode() - '0';
    // Clamped like the C library's reading of a number too large for the type.
    if (value > (std::numeric_limits<qint64>::max() - digit) / 10)
      return negative ? std::numeric_limits<qint64>::min() : std::numeric_limits<qint64>::max();
    value = value * 10 + digit;
  }
  return negative ? -value : value;
}

std::optional<MutableFirmwareUpdate> FirmwareUpdateFactory::firmwareUpdateWithProto(
    const Dodoze::Cartography::Services::Interface::Proto::SoftwareUpdate::SoftwareUpdateOption& option) {
  const QString partNumber = answer::protoText(option.partnumber(), u"partnumber");
  const QString version = answer::protoText(option.softwareversion(), u"softwareversion");
  if (!option.has_partnumber() || !option.has_softwareversion()) {
    DLOG_WARN("Dropping software update option [{}] v[{}]: no part number or version", partNumber, version);
    return std::nullopt;
  }
  MutableFirmwareUpdate update(FirmwareUpdateKey(partNumber, version));
  update.setDownloadID(partNumber);
  if (option.has_displayname()) update.setDisplayName(answer::protoText(option.displayname(), u"displayname"));
  if (option.has_eulaurl()) update.setEulaUrl(safeURLWithUTF8String(option.eulaurl().c_str()));
  QStringList changes;
  for (const std::string& change : option.changes()) changes.append(answer::protoText(change, u"changes"));
  update.setDisplayDescription(changes);
  if (option.has_changeseverity()) update.setSeverity(qint32(option.changeseverity()));
  update.setRequiresRestart(option.has_isrestartrequired() && option.isrestartrequired());
  update.setIsPrimaryFirmware(option.has_isprimaryfirmware() && option.isprimaryfirmware());
  update.setIsReinstall(option.has_isreinstall() && option.isreinstall());
  if (update.isPrimaryFirmware())
    update.setDisplayName(QStringLiteral("%1 %2").arg(
        DodozeBundles::getClientLocalizedString(QStringLiteral("DeviceSoftware")), version));
  if (option.has_fileurl()) {
    const auto& file = option.fileurl();
    if (file.has_url()) update.setURL(safeURLWithUTF8String(file.url().c_str()));
    if (file.has_md5()) update.setMD5(answer::protoText(file.md5(), u"md5"));
    update.setSize(file.has_size() ? quint64(file.size()) : 0);
  }
  if (option.has_locale()) update.setLocale(answer::protoText(option.locale(), u"locale"));
  if (option.has_datatype()) update.setDataType(answer::protoText(option.datatype(), u"datatype"));
  if (option.has_installationorder())
    update.setInstallationOrder(leadingInteger(answer::protoText(option.installationorder(), u"installationorder")));

  if (!option.has_filepathonunit()) {
    DLOG_WARN("Dropping software update option [{}] v[{}]: no path on the device", partNumber, version);
    return std::nullopt;
  }
  const auto path = safeRelativePath(answer::protoText(option.filepathonunit(), u"filepathonunit"));
  if (!path) {
    DLOG_WARN("Dropping software update option [{}] v[{}]: unsafe path on the device [{}]", partNumber, version,
              answer::protoText(option.filepathonunit(), u"filepathonunit"));
    return std::nullopt;
  }
  update.setRelativePath(*path);
  if (!update.URL() || !update.URL()->isValid()) {
    DLOG_WARN("Dropping software update option [{}] v[{}]: no download URL", partNumber, version);
    return std::nullopt;
  }
  return update;
}

QString FirmwareUpdateFactory::description(const FirmwareUpdate& update) {
  const auto url = [](const std::optional<QUrl>& u) { return u ? u->toString() : QStringLiteral("(null)"); };
  return QStringLiteral("FirmwareUpdate {\n") + QStringLiteral("  Display Name: %1\n").arg(update.displayName()) +
         QStringLiteral("  Relative Path: %1\n").arg(update.relativePath()) +
         QStringLiteral("  Source URL: %1\n").arg(url(update.URL())) +
         QStringLiteral("  EULA URL: %1\n").arg(url(update.eulaUrl())) +
         QStringLiteral("  MD5: %1\n").arg(update.MD5()) +
         QStringLiteral("  Requires Restart: %1\n").arg(flag(update.requiresRestart())) +
         QStringLiteral("  Is Recommended: %1\n").arg(flag(update.isRecommended())) +
         QStringLiteral("  Installation Order: %1\n").arg(update.installationOrder()) + QStringLiteral("}");
}
