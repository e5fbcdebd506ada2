#pragma once
// The user's background download schedule, as the user-interface program writes it to its own
// settings: the option, and for the custom option the days (bit weekday - 1, Sunday being
// weekday 1), the all-day flag and the first and end hour of the window, each given as a point
// in time in seconds since 2001-01-01 00:00:00 UTC whose local hour is what counts.

#include <QDateTime>
#include <QString>
#include <optional>

inline const QString kDownloadScheduleOptionKey = QStringLiteral("PELLAM_DOWNLOAD_SCHEDULE_OPTION");
inline const QString kScheduleCustomDaysKey = QStringLiteral("PELLAM_SCHEDULE_OPTION_CUSTOM_DAYS");
inline const QString kScheduleAllDayKey = QStringLiteral("PELLAM_SCHEDULE_OPTION_ALL_DAY");
inline const QString kScheduleStartTimeKey = QStringLiteral("PELLAM_SCHEDULE_OPTION_START_TIME");
inline const QString kScheduleEndTimeKey = QStringLiteral("PELLAM_SCHEDULE_OPTION_END_TIME");

inline const QString kScheduleAnytime = QStringLiteral("SCHEDULE_OPTION_ANYTIME");
inline const QString kScheduleWeekdays = QStringLiteral("SCHEDULE_OPTION_WEEKDAYS");
inline const QString kScheduleWeekends = QStringLiteral("SCHEDULE_OPTION_WEEKENDS");
inline const QString kScheduleOvernight = QStringLiteral("SCHEDULE_OPTION_OVERNIGHT");
inline const QString kScheduleNever = QStringLiteral("SCHEDULE_OPTION_NEVER");
inline const QString kScheduleCustom = QStringLiteral("SCHEDULE_OPTION_CUSTOM");

struct DownloadSchedule {
  // None: any time.
  std::optional<QString> option;
  qint32 customDays = 0;
  bool allDay = false;
  qint32 startTime = 0;
  qint32 endTime = 0;

  enum class Decision { Resume, Stop, Leave };

  // The schedule as the user-interface program's settings hold it.
  static DownloadSchedule fromClientSettings();
  // What the schedule says at a time: downloads may run, must stop, or (an unknown option)
  // the manager is left as it is. Weekday and hours are those of the local time zone.
  Decision evaluate(const QDateTime& now) const;
  // The local hour of a schedule time value.
  static int hourOfScheduleTime(qint32 secondsSince2001);
  // The schedule time value of a local hour on 2001-01-01.
  static qint32 scheduleTimeForHour(int hour);
};
