#pragma once
// The settings of the preferences window that the service obeys. They live in the
// user-interface program's own defaults domain; the service reads that domain from disk when it
// needs a value (the download schedule at its hourly check, the open-on-connect flag when a
// device connects), so nothing of this crosses the IPC connection.
//
// Schedule times are whole seconds from 2001-01-01 00:00:00 UTC to an instant of which only the
// hour of day in the computer's time zone counts; the service reads them as signed 32-bit
// numbers. Custom days are a mask with bit d for weekday d, Sunday 0 to Saturday 6.

#include <QDateTime>
#include <QString>

namespace schedule_settings {

inline const QString kOpenApplicationOnDeviceConnectionKey = QStringLiteral("open_application_on_device_connection");
inline const QString kDownloadScheduleOptionKey = QStringLiteral("PELLAM_DOWNLOAD_SCHEDULE_OPTION");
inline const QString kCustomDaysKey = QStringLiteral("PELLAM_SCHEDULE_OPTION_CUSTOM_DAYS");
inline const QString kStartTimeKey = QStringLiteral("PELLAM_SCHEDULE_OPTION_START_TIME");
inline const QString kEndTimeKey = QStringLiteral("PELLAM_SCHEDULE_OPTION_END_TIME");
inline const QString kAllDayKey = QStringLiteral("PELLAM_SCHEDULE_OPTION_ALL_DAY");

inline const QString kOptionAnytime = QStringLiteral("SCHEDULE_OPTION_ANYTIME");
inline const QString kOptionOvernight = QStringLiteral("SCHEDULE_OPTION_OVERNIGHT");
inline const QString kOptionWeekdays = QStringLiteral("SCHEDULE_OPTION_WEEKDAYS");
inline const QString kOptionWeekends = QStringLiteral("SCHEDULE_OPTION_WEEKENDS");
inline const QString kOptionNever = QStringLiteral("SCHEDULE_OPTION_NEVER");
inline const QString kOptionCustom = QStringLiteral("SCHEDULE_OPTION_CUSTOM");

inline constexpr int kAllDays = 127;
inline constexpr int kWeekdays = 62;
inline constexpr int kWeekends = 65;

// The reference instant of the stored times.
inline QDateTime referenceDate() { return QDateTime(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC); }
// Whole seconds (fraction dropped) from the reference instant.
inline qint64 secondsSinceReference(const QDateTime& instant) { return referenceDate().secsTo(instant); }
inline QDateTime dateFromReferenceSeconds(qint64 seconds) { return referenceDate().addSecs(seconds).toLocalTime(); }

}  // namespace schedule_settings
