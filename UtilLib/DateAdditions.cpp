#include "UtilLib/DateAdditions.h"

#include <QLocale>
#include <QSysInfo>
#include <QTimeZone>
#include <cmath>

const QDateTime& referenceDate() {
  static const QDateTime reference(QDate(2001, 1, 1), QTime(0, 0), QTimeZone::utc());
  return reference;
}

double timeIntervalSinceReferenceDate(const QDateTime& date) { return double(referenceDate().msecsTo(date)) / 1000.0; }

const QDateTime& dodozeEpoch() {
  static const QDateTime epoch = QDateTime::fromSecsSinceEpoch(kDodozeEpochUnixSeconds, QTimeZone::utc());
  return epoch;
}

QDateTime dateWithTimeIntervalSinceDodozeEpoch(double seconds) {
  return dodozeEpoch().addMSecs(qint64(std::llround(seconds * 1000.0)));
}

double timeIntervalSinceDodozeEpoch(const QDateTime& date) {
  return double(date.toMSecsSinceEpoch() - kDodozeEpochUnixSeconds * 1000) / 1000.0;
}

QString kinexaFormattedString(const QDateTime& date) {
  const QDateTime utc = date.toUTC();
  const QLocale locale;
  return QStringLiteral("%1-%2-%3 %4:%5")
      .arg(utc.date().day(), 2, 10, QLatin1Char('0'))
      .arg(locale.monthName(utc.date().month(), QLocale::ShortFormat))
      .arg(utc.date().year(), 4, 10, QLatin1Char('0'))
      .arg(utc.time().toString(QStringLiteral("HH:mm:ss")))
      .arg(utc.time().msec() * 100, 5, 10, QLatin1Char('0'));
}

int OSVersion::versionNumberFromString(const QString& version) {
  const QStringList parts = version.trimmed().split(QLatin1Char('.'));
  bool ok = false;
  const int major = parts.value(0).toInt(&ok);
  if (!ok || major <= 0) return 0;
  const int minor = parts.size() > 1 ? parts.at(1).toInt() : 0;
  return major * 10000 + minor * 100;
}

int OSVersion::getVersionNumber() { return versionNumberFromString(QSysInfo::productVersion()); }
