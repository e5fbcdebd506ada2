#include "client/UI/AddDevice/Wellness/AddDeviceProfileModel.h"

#include "client/Util/Texts.h"
#include "client/Util/WidgetHelpers.h"
#include "core/consent/ConsentRecords.h"
#include "ipc-coder/IPCCoder.h"
#include "platform/UserDefaults.h"

#include <QJsonObject>
#include <cmath>

namespace {

const QString kUnitPreferenceStatute = QStringLiteral("statute_us");
const QString kUnitPreferenceStatuteUk = QStringLiteral("statute_uk");
const QString kUnitPreferenceMetric = QStringLiteral("metric");
const QString kDisplayTimeTwelveHour = QStringLiteral("time_twelve_hr");
const QString kDisplayTimeTwentyFourHour = QStringLiteral("time_twenty_four_hr");
const QString kDateFormat = QStringLiteral("yyyy-MM-dd");
constexpr double kGramsPerPound = 453.592;
constexpr double kMillimetresPerInch = 25.4;

bool same(const std::optional<QString>& value, const QString& constant) {
  return value && value->compare(constant, Qt::CaseInsensitive) == 0;
}

QStringList localized(std::initializer_list<const char*> keys) {
  QStringList out;
  for (const char* key : keys) out << localizedString(QString::fromLatin1(key));
  return out;
}

}  // namespace

AddDeviceProfileModel::AddDeviceProfileModel(QDate today) : mToday(today), mTimes(timeList(false)) {}

// ---- Lists

QStringList AddDeviceProfileModel::birthdateDays() const {
  QStringList out{localizedString(QStringLiteral("WellnessDay"))};
  for (int day = 1; day <= 31; ++day) out << QString::number(day);
  return out;
}

QStringList AddDeviceProfileModel::birthdateMonths() const {
  return localized({"WellnessMonth", "January", "February", "March", "April", "May", "June", "July", "August",
                    "September", "October", "November", "December"});
}

QStringList AddDeviceProfileModel::birthdateYears() const {
  QStringList out{localizedString(QStringLiteral("WellnessYear"))};
  for (int i = 0; i < kYearsListed; ++i) out << QString::number(mToday.year() - i);
  return out;
}

QStringList AddDeviceProfileModel::genders() const {
  return localized({"DropdownSelectOne", "WellnessFemale", "WellnessMale"});
}

QStringList AddDeviceProfileModel::unitPreferences() const {
  return localized({"WellnessUnitPrefStatute", "WellnessUnitPrefStatuteUK", "WellnessUnitPrefMetric"});
}

QStringList AddDeviceProfileModel::displayTimeFormats() const {
  return localized({"WellnessTwelveHour", "WellnessTwentyFourHour"});
}

QStringList AddDeviceProfileModel::timeList(bool twentyFourHour) {
  QStringList out;
  constexpr int kMinutes[] = {0, 15, 30, 45};
  if (twentyFourHour) {
    for (int hour = 0; hour < 24; ++hour)
      for (int minute : kMinutes)
        out << QStringLiteral("%1:%2").arg(hour, 2, 10, QLatin1Char('0')).arg(minute, 2, 10, QLatin1Char('0'));
    return out;
  }
  for (const char* half : {"Am", "Pm"}) {
    const QString suffix = localizedString(QString::fromLatin1(half));
    for (int hour = 0; hour < 12; ++hour)
      for (int minute : kMinutes)
        out << QStringLiteral("%1:%2 %3").arg(hour == 0 ? 12 : hour).arg(minute, 2, 10, QLatin1Char('0')).arg(suffix);
  }
  return out;
}

// ---- Choices

void AddDeviceProfileModel::setUnitPreferenceIndex(int units) {
  if (units < kStatuteUs || units > kMetric) return;
  // Only what is shown changes: the grams and millimetres stay.
  mUnits = units;
}

void AddDeviceProfileModel::setDisplayTimeFormatIndex(int format) {
  if (format != kTwelveHour && format != kTwentyFourHour) return;
  mTimeFormat = format;
  mTimes = timeList(format == kTwentyFourHour);
}

// ---- Weight and height

int AddDeviceProfileModel::shownWeight() const {
  if (mWeightGrams <= 0) return 0;
  // A stored weight is kept within what the form takes (setInitialValues); a typed one is shown
  // as typed, and checked.
  if (isMetric()) return int(mWeightGrams / 1000.0);
  return int(std::lround(mWeightGrams / kGramsPerPound));
}

int AddDeviceProfileModel::shownHeightPrimary() const {
  if (mHeightMillimetres <= 0) return 0;
  if (isMetric()) return int(mHeightMillimetres / 10.0);
  return int(std::lround(mHeightMillimetres / kMillimetresPerInch)) / 12;
}

int AddDeviceProfileModel::shownHeightSecondary() const {
  if (mHeightMillimetres <= 0 || isMetric()) return 0;
  return int(std::lround(mHeightMillimetres / kMillimetresPerInch)) % 12;
}

void AddDeviceProfileModel::setShownWeight(int value) {
  if (value == shownWeight()) return;
  mWeightGrams = isMetric() ? value * 1000.0 : value * kGramsPerPound;
}

void AddDeviceProfileModel::setShownHeight(int primary, int secondary) {
  if (primary == shownHeightPrimary() && secondary == shownHeightSecondary()) return;
  mHeightMillimetres = isMetric() ? primary * 10.0 : (primary * 12 + secondary) * kMillimetresPerInch;
}

// ---- The stored profile

void AddDeviceProfileModel::setInitialValues(const std::optional<WellnessData>& stored) {
  mStored = stored;
  if (!stored) {
    bedtimeIndex = kDefaultBedtimeIndex;
    waketimeIndex = kDefaultWaketimeIndex;
    return;
  }
  mUnits = profile_values::unitsOf(stored->unitPreference());
  if (const std::optional<int> format = profile_values::timeFormatOf(stored->timeFormat()))
    setDisplayTimeFormatIndex(*format);
  if (stored->birthdate()) {
    const QDate birth = QDate::fromString(*stored->birthdate(), kDateFormat);
    const int yearIndex = birth.isValid() ? mToday.year() + 1 - birth.year() : 0;
    // A date the lists cannot show is left unchosen.
    if (birth.isValid() && yearIndex >= 1 && yearIndex <= kYearsListed) {
      birthdateDay = birth.day();
      birthdateMonth = birth.month();
      birthdateYearIndex = yearIndex;
    }
  }
  genderIndex = same(stored->gender(), QStringLiteral("male"))     ? kMale
                : same(stored->gender(), QStringLiteral("female")) ? kFemale
                                                                   : kNoGender;
  // The account's values, within what the form can show.
  if (stored->weight() > 0) mWeightGrams = std::min(stored->weight(), kMaxKilograms * 1000.0);
  if (stored->height() > 0) mHeightMillimetres = stored->height() * 10.0;
  auto entry = [](qint64 seconds, int fallback) {
    return seconds < 0 ? fallback : int(std::min<qint64>(seconds / kQuarterHour, kTimeEntries - 1));
  };
  bedtimeIndex = entry(stored->sleepSecondsFromMidnight(), kDefaultBedtimeIndex);
  waketimeIndex = entry(stored->wakeSecondsFromMidnight(), kDefaultWaketimeIndex);
}

WellnessData AddDeviceProfileModel::buildWellnessData() const {
  const QString units = profile_values::unitsName(mUnits);
  const QString gender = genderIndex == kMale     ? QStringLiteral("male")
                         : genderIndex == kFemale ? QStringLiteral("female")
                                                  : QString();
  const std::optional<QDate> birth = birthdate();
  return WellnessData(units, gender, mHeightMillimetres / 10.0, mWeightGrams, mStored ? mStored->activityLevel() : 0,
                      qint64(bedtimeIndex) * kQuarterHour, qint64(waketimeIndex) * kQuarterHour,
                      birth ? std::optional<QString>(birth->toString(kDateFormat)) : std::nullopt,
                      profile_values::timeFormatName(mTimeFormat), std::nullopt,
                      mStored ? mStored->handedness() : std::nullopt);
}

// ---- Validation

std::optional<QDate> AddDeviceProfileModel::birthdate() const {
  if (!birthdateDay || !birthdateMonth || !birthdateYearIndex) return std::nullopt;
  const QDate date(mToday.year() + 1 - birthdateYearIndex, birthdateMonth, birthdateDay);
  if (!date.isValid()) return std::nullopt;
  return date;
}

qint64 AddDeviceProfileModel::age(QDate birth, QDate today) {
  qint64 years = today.year() - birth.year();
  if (today.month() < birth.month() || (today.month() == birth.month() && today.day() < birth.day())) --years;
  return years;
}

AddDeviceProfileModel::Validation AddDeviceProfileModel::validate() const {
  Validation v;
  // Birthday, then gender, then height and weight: the first group that fails is told.
  if (!birthdayHidden) {
    if (!birthdateDay) v.failing << kDay;
    if (!birthdateMonth) v.failing << kMonth;
    if (!birthdateYearIndex) {
      v.failing << kYear;
      v.yearErrorText = localizedString(QStringLiteral("WellnessRequiredField"));
    }
    if (v.failing.isEmpty()) {
      const std::optional<QDate> birth = birthdate();
      if (!birth) {
        v.failing << kYear;
        v.yearErrorText = localizedString(QStringLiteral("InvalidDateError"));
      } else if (age(*birth, mToday) < minimumAgeRequired) {
        v.failing << kYear;
        v.yearErrorText =
            fillText(QStringLiteral("KinexaMinimumAgeErrorFormat"), {QString::number(minimumAgeRequired)});
      }
    }
    if (!v.failing.isEmpty()) {
      v.ok = false;
      return v;
    }
  }
  if (genderIndex != kFemale && genderIndex != kMale) {
    v.ok = false;
    v.failing << kGender;
    return v;
  }
  if (!heightWeightHidden) {
    const int weight = shownWeight();
    if (weight < 1 || weight > (isMetric() ? kMaxKilograms : kMaxPounds)) v.failing << kWeight;
    if (shownHeightPrimary() < 1) v.failing << kHeight;
    v.ok = v.failing.isEmpty();
  }
  return v;
}

// ---- The minimum-age cache

namespace profile_values {

int unitsOf(const std::optional<QString>& name) {
  return same(name, kUnitPreferenceStatuteUk) ? AddDeviceProfileModel::kStatuteUk
         : same(name, kUnitPreferenceMetric)  ? AddDeviceProfileModel::kMetric
                                              : AddDeviceProfileModel::kStatuteUs;
}

QString unitsName(int units) {
  return units == AddDeviceProfileModel::kMetric      ? kUnitPreferenceMetric
         : units == AddDeviceProfileModel::kStatuteUk ? kUnitPreferenceStatuteUk
                                                      : kUnitPreferenceStatute;
}

std::optional<int> timeFormatOf(const std::optional<QString>& name) {
  if (!name || same(name, kDisplayTimeTwelveHour)) return AddDeviceProfileModel::kTwelveHour;
  if (same(name, kDisplayTimeTwentyFourHour)) return AddDeviceProfileModel::kTwentyFourHour;
  return std::nullopt;
}

QString timeFormatName(int format) {
  return format == AddDeviceProfileModel::kTwentyFourHour ? kDisplayTimeTwentyFourHour : kDisplayTimeTwelveHour;
}

}  // namespace profile_values

namespace minimum_age {

std::optional<qint64> cachedAge(const QDateTime& now) {
  const QByteArray archived =
      platform::UserDefaults::standard().objectForKey(QString::fromLatin1(kMinimumAgeRequiredKey)).toByteArray();
  if (archived.isEmpty()) return std::nullopt;
  Decoder decoder(archived);
  const std::optional<MinimumAgeCacheItem> item = decoder.decodeOptionalRecord<MinimumAgeCacheItem>();
  if (decoder.hasError() || !item || !item->isValid(now)) return std::nullopt;
  return item->minimumAge;
}

void storeAge(qint64 age, const QDateTime& now) {
  Coder coder;
  coder.encodeOptionalRecord(std::optional<MinimumAgeCacheItem>(MinimumAgeCacheItem{age, now.addSecs(kCacheSeconds)}));
  platform::UserDefaults::standard().setObject(coder.data(), QString::fromLatin1(kMinimumAgeRequiredKey));
}

std::optional<qint64> ageInTable(const QJsonObject& table, const QString& country) {
  const QJsonValue value = table.value(country.isEmpty() ? QStringLiteral("DEFAULT") : country);
  if (!value.isDouble() && !value.isString()) return std::nullopt;
  bool ok = true;
  const qint64 age = value.isDouble() ? qint64(value.toDouble()) : value.toString().toLongLong(&ok);
  if (!ok || age < 0) return std::nullopt;
  return age;
}

}  // namespace minimum_age
