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

int OSVersion::getVersionNumber() {
  static const int number = versionNumberFromString(QSysInfo::productVersion());  // read from a file at every call
  return number;
}

std::optional<QDateTime> dateFromISO8601String(const QString& text) {
  // Fixed positions: yyyy-MM-ddTHH:mm:ss then the zone.
  const auto digits = [&text](qsizetype from, qsizetype count) -> std::optional<int> {
    int value = 0;
    for (qsizetype i = from; i < from + count; ++i) {
      const char16_t c = text.at(i).unicode();
      if (c < u'0' || c > u'9') return std::nullopt;
      value = value * 10 + int(c - u'0');
    }
    return value;
  };
  const auto is = [&text](qsizetype at, char16_t c) { return text.at(at).unicode() == c; };
  if (text.size() < 20) return std::nullopt;
  if (!is(4, u'-') || !is(7, u'-') || !is(10, u'T') || !is(13, u':') || !is(16, u':')) return std::nullopt;
  const auto year = digits(0, 4), month = digits(5, 2), day = digits(8, 2);
  const auto hour = digits(11, 2), minute = digits(14, 2), second = digits(17, 2);
  if (!year || !month || !day || !hour || !minute || !second) return std::nullopt;
  const QDate date(*year, *month, *day);
  const QTime time(*hour, *minute, *second);
  if (!date.isValid() || !time.isValid()) return std::nullopt;

  int offsetSeconds = 0;
  const qsizetype zone = 19;
  const qsizetype rest = text.size() - zone;
  if (rest == 1 && is(zone, u'Z')) {
    offsetSeconds = 0;
  } else if ((rest == 6 || rest == 5) && (is(zone, u'+') || is(zone, u'-'))) {
    if (rest == 6 && !is(zone + 3, u':')) return std::nullopt;
    const auto hours = digits(zone + 1, 2);
    const auto minutes = digits(zone + (rest == 6 ? 4 : 3), 2);
    if (!hours || !minutes || *hours > 18 || *minutes > 59) return std::nullopt;
    offsetSeconds = (*hours * 3600 + *minutes * 60) * (is(zone, u'-') ? -1 : 1);
  } else {
    return std::nullopt;
  }
  return QDateTime(date, time, QTimeZone(offsetSeconds)).toUTC();
}
