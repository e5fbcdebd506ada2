#include "core/Shared/Query/HTTPURLResponse.h"

#include <QLocale>
#include <QRegularExpression>
#include <QTimeZone>

std::optional<QDateTime> parseHttpDate(const QByteArray& text) {
  // day-name, day month year hh:mm:ss zone
  static const QRegularExpression kPattern(QStringLiteral(
      R"(^\s*([A-Za-z]+),\s*(\d{1,2})[\s-]+([A-Za-z]+)[\s-]+(\d{4})\s+(\d{2}):(\d{2}):(\d{2})\s*(GMT|UTC|UT|Z|[+-]\d{4})?\s*$)"));
  const auto match = kPattern.match(QString::fromLatin1(text));
  if (!match.hasMatch()) return std::nullopt;
  const QLocale english = QLocale::c();
  const QString monthText = match.captured(3).toLower();
  int month = 0;
  for (int m = 1; m <= 12 && month == 0; ++m) {
    if (english.monthName(m, QLocale::LongFormat).toLower() == monthText ||
        english.monthName(m, QLocale::ShortFormat).toLower() == monthText)
      month = m;
  }
  if (month == 0) return std::nullopt;
  const QDate date(match.captured(4).toInt(), month, match.captured(2).toInt());
  const QTime time(match.captured(5).toInt(), match.captured(6).toInt(), match.captured(7).toInt());
  if (!date.isValid() || !time.isValid()) return std::nullopt;
  int offsetSeconds = 0;
  const QString zone = match.captured(8);
  if (zone.startsWith(QLatin1Char('+')) || zone.startsWith(QLatin1Char('-'))) {
    const int hhmm = zone.mid(1).toInt();
    offsetSeconds = (hhmm / 100 * 3600 + hhmm % 100 * 60) * (zone.startsWith(QLatin1Char('-')) ? -1 : 1);
  }
  return QDateTime(date, time, Qt::OffsetFromUTC, offsetSeconds).toUTC();
}
