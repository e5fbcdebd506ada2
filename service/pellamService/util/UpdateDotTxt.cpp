#include "service/pellamService/util/UpdateDotTxt.h"

#include "platform/VastelErrors.h"
#include "service/pellamService/devices/XMLDevice.h"

#include <QCryptographicHash>

namespace {

// A check file ends in ".chk" exactly (another case is another extension).
bool isCheckFile(const QString& path) {
  const QString name = path.section(QLatin1Char('/'), -1);
  const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
  return dot > 0 && name.mid(dot + 1) == QLatin1String("chk");
}

bool isScriptSafe(const QString& path) {
  return std::none_of(path.cbegin(), path.cend(), [](QChar c) {
    return c == QLatin1Char(',') || c.category() == QChar::Other_Control || c == QChar::LineSeparator ||
           c == QChar::ParagraphSeparator;
  });
}

// The path as an error message may show it.
QString shown(QString path) {
  for (QChar& c : path) {
    if (c.category() == QChar::Other_Control || c == QChar::LineSeparator || c == QChar::ParagraphSeparator)
      c = QLatin1Char('?');
  }
  return path;
}

template <typename Transfer>
QStringList copiedPaths(const QList<Transfer>& transfers) {
  QStringList paths;
  for (const Transfer& transfer : transfers) {
    if (!isCheckFile(transfer.destinationPath())) paths.append(transfer.destinationPath());
  }
  return paths;
}

}  // namespace

bool UpdateDotTxt::checkScriptPaths(const QStringList& paths, Error* error) {
  for (const QString& path : paths) {
    if (isScriptSafe(path)) continue;
    vastelError(kVastelUnsafePathError,
                QStringLiteral("The path \"%1\" cannot be written into the update script: it holds a comma or a "
                               "control character.")
                    .arg(shown(path)))
        .assignTo(error);
    return false;
  }
  return true;
}

QStringList UpdateDotTxt::deletionPaths(const XMLDevice& device, const QStringList& partNumberDeletions) {
  const UpdateFilesByPart byPart = device.partToUpdateFiles();
  QStringList paths;
  for (const QString& part : partNumberDeletions) {
    for (const UpdateFile& file : byPart.value(part)) {
      const QString path = file.fullPath();
      if (!path.isEmpty()) paths.append(path);
    }
  }
  return paths;
}

QString UpdateDotTxt::buildUpdateDotTxtToyota(const XMLDevice& device, const QList<TransferObject>& transfers,
                                              const QStringList& partNumberDeletions, Error* error) {
  const QStringList deletions = deletionPaths(device, partNumberDeletions);
  const QStringList copies = copiedPaths(transfers);
  if (!checkScriptPaths(deletions + copies, error)) return {};
  QString script = QStringLiteral("");
  for (const QString& path : deletions) script += QStringLiteral("del,0:/%1\n").arg(path);
  for (const QString& path : copies) script += QStringLiteral("copy,1:/%1,0:/%1\n").arg(path);
  return script + QStringLiteral("reboot\n");
}

QString UpdateDotTxt::buildUpdateDotTxtBrindle(const QList<ImmutableTransferObject>& transfers,
                                               const QStringList& deletions, Error* error) {
  const QStringList copies = copiedPaths(transfers);
  if (!checkScriptPaths(deletions + copies, error)) return {};
  QString script = QStringLiteral("Map Update\n\n");
  for (const QString& deletion : deletions) script += QStringLiteral("del,%1\n").arg(deletion);
  for (const QString& path : copies) script += QStringLiteral("copy,%1,%1\n").arg(path);
  return script + QStringLiteral("\nreboot\n");
}

QByteArray UpdateDotTxt::checkFileContents(const QString& script) {
  return QCryptographicHash::hash(script.toUtf8(), QCryptographicHash::Md5);
}
