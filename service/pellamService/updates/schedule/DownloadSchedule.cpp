#include "service/pellamService/updates/schedule/DownloadSchedule.h"

#include "core/util/OstrelConstants.h"
#include "platform/UserDefaults.h"

#include <QTimeZone>

namespace {

const QDateTime& referenceDate() {
  static const QDateTime reference(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC);
  return reference;
}

// 1 Sunday to 7 Saturday.
int weekdayOf(const QDateTime& local) { return local.date().dayOfWeek() % 7 + 1; }

}  // namespace

DownloadSchedule DownloadSchedule::fromClientSettings() {
  const platform::UserDefaults& defaults = platform::UserDefaults::forDomain(kVastelApplicationClientBundleId);
  DownloadSchedule schedule;
  const QVariant option = defaults.objectForKey(kDownloadScheduleOptionKey);
  if (option.isValid()) schedule.option = option.toString();
  schedule.customDays = qint32(defaults.integerForKey(kScheduleCustomDaysKey));
  schedule.allDay = defaults.boolForKey(kScheduleAllDayKey);
  schedule.startTime = qint32(defaults.integerForKey(kScheduleStartTimeKey));
  schedule.endTime = qint32(defaults.integerForKey(kScheduleEndTimeKey));
  return schedule;
}

int DownloadSchedule::hourOfScheduleTime(qint32 secondsSince2001) {
  return referenceDate().addSecs(secondsSince2001).toLocalTime().time().hour();
}

qint32 DownloadSchedule::scheduleTimeForHour(int hour) {
  return qint32(referenceDate().secsTo(QDateTime(QDate(2001, 1, 1), QTime(hour, 0))));
}

DownloadSchedule::Decision DownloadSchedule::evaluate(const QDateTime& now) const {
  const QDateTime local = now.toLocalTime();
  const int weekday = weekdayOf(local);
  const int hour = local.time().hour();
  const bool weekend = weekday == 1 || weekday == 7;
  const auto allowIf = [](bool allowed) { return allowed ? Decision::Resume : Decision::Stop; };
  if (!option || *option == kScheduleAnytime) return Decision::Resume;
  if (*option == kScheduleWeekdays) return allowIf(!weekend);
  if (*option == kScheduleWeekends) return allowIf(weekend);
  if (*option == kScheduleOvernight) return allowIf(!(hour < 22 && hour > 4));
  if (*option == kScheduleNever) return Decision::Stop;
  if (*option != kScheduleCustom) return Decision::Leave;
  if (!(quint32(customDays) & (1u << (weekday - 1)))) return Decision::Stop;
  if (allDay) return Decision::Resume;
  const int start = hourOfScheduleTime(startTime);
  const int end = hourOfScheduleTime(endTime);
  if (start < end) return allowIf(hour >= start && hour < end);
  // Across midnight; equal hours cover the whole day.
  return allowIf(!(hour < start && hour >= end));
}
