#pragma once
// What the add-device profile step holds and decides, apart from its widgets: the pop-up lists
// (birthday, gender, bed and wake-up times, units, time format), the shown weight and height in
// the chosen units, the form's validation with the minimum age of the user's country, and the
// profile sent to the fitness service.
//
// Weight and height are kept in grams and millimetres: switching the units changes only what is
// shown, so a value switched back and forth is the one the user entered or the account held.

#include "core/Shared/Query/KinexaRegistration/WellnessQueries.h"

#include <QDate>
#include <QDateTime>
#include <QStringList>
#include <optional>

class AddDeviceProfileModel {
 public:
  static constexpr qint64 kDefaultMinimumAge = 16;
  static constexpr int kQuarterHour = 900;  // seconds
  static constexpr int kTimeEntries = 96;
  static constexpr int kDefaultBedtimeIndex = 88;   // 22:00
  static constexpr int kDefaultWaketimeIndex = 24;  // 06:00
  static constexpr int kYearsListed = 113;
  static constexpr int kMaxKilograms = 450;
  static constexpr int kMaxPounds = 999;
  enum Units { kStatuteUs = 0, kStatuteUk = 1, kMetric = 2 };
  enum TimeFormat { kTwelveHour = 0, kTwentyFourHour = 1 };
  enum Gender { kNoGender = 0, kFemale = 1, kMale = 2 };

  // `today` is the day the lists and ages are reckoned from.
  explicit AddDeviceProfileModel(QDate today = QDate::currentDate());

  // ---- Lists (entry 0 of the birthday and gender lists is the "choose" entry)
  QStringList birthdateDays() const;
  QStringList birthdateMonths() const;
  QStringList birthdateYears() const;
  QStringList genders() const;
  QStringList unitPreferences() const;
  QStringList displayTimeFormats() const;
  // Entry i is i quarter hours after midnight, in the time format chosen.
  const QStringList& bedtimes() const { return mTimes; }
  const QStringList& waketimes() const { return mTimes; }
  static QStringList timeList(bool twentyFourHour);

  // ---- Choices
  int birthdateDay = 0;
  int birthdateMonth = 0;
  int birthdateYearIndex = 0;  // entry i is the year today + 1 - i
  int genderIndex = kNoGender;
  int bedtimeIndex = kDefaultBedtimeIndex;
  int waketimeIndex = kDefaultWaketimeIndex;
  qint64 minimumAgeRequired = kDefaultMinimumAge;
  // Rows shown (a hidden row is not checked; its stored values are sent).
  bool birthdayHidden = false;
  bool heightWeightHidden = false;

  int unitPreferenceIndex() const { return mUnits; }
  void setUnitPreferenceIndex(int units);
  bool isMetric() const { return mUnits == kMetric; }
  int displayTimeFormatIndex() const { return mTimeFormat; }
  // Rebuilds the time lists; the chosen entries, and so the chosen times, stay.
  void setDisplayTimeFormatIndex(int format);

  // ---- Weight and height as shown (whole numbers of the chosen units; 0 when not known)
  int shownWeight() const;
  int shownHeightPrimary() const;    // centimetres, or feet
  int shownHeightSecondary() const;  // 0, or inches
  // What the user typed; a value equal to the one shown keeps the precise stored value.
  void setShownWeight(int value);
  void setShownHeight(int primary, int secondary);
  double weightGrams() const { return mWeightGrams; }
  double heightMillimetres() const { return mHeightMillimetres; }

  // ---- The stored profile in, the profile out
  void setInitialValues(const std::optional<WellnessData>& stored);
  WellnessData buildWellnessData() const;

  // ---- Validation
  enum Field { kNone, kDay, kMonth, kYear, kGender, kWeight, kHeight };
  struct Validation {
    bool ok = true;
    QList<Field> failing;   // of the first group that failed
    QString yearErrorText;  // the year element's text when the year failed
  };
  Validation validate() const;
  // The chosen birthday, when day, month and year are chosen and make a real date.
  std::optional<QDate> birthdate() const;
  // Whole years from `birth` to `today`.
  static qint64 age(QDate birth, QDate today);

 private:
  QDate mToday;
  int mUnits = kStatuteUs;
  int mTimeFormat = kTwelveHour;
  QStringList mTimes;
  double mWeightGrams = 0;
  double mHeightMillimetres = 0;
  std::optional<WellnessData> mStored;
};

// The fitness service's names of the unit and time-format choices (indexes as the model's).
namespace profile_values {

// "statute_uk" and "metric" (in any case) give their units; anything else US statute.
int unitsOf(const std::optional<QString>& name);
QString unitsName(int units);
// No value or "time_twelve_hr" 12-hour, "time_twenty_four_hr" 24-hour (in any case); none for
// another value.
std::optional<int> timeFormatOf(const std::optional<QString>& name);
QString timeFormatName(int format);

}  // namespace profile_values

// The minimum age of the user's country, cached for a week for the computer under the user
// default "minimum_age_required".
namespace minimum_age {

inline constexpr char kMinimumAgeRequiredKey[] = "minimum_age_required";
inline constexpr qint64 kCacheSeconds = 604800;

// The cached age while its item has not expired.
std::optional<qint64> cachedAge(const QDateTime& now = QDateTime::currentDateTimeUtc());
void storeAge(qint64 age, const QDateTime& now = QDateTime::currentDateTimeUtc());
// The age for `country` ("DEFAULT" when empty) in the service's country-age table; none when the
// table lacks it.
std::optional<qint64> ageInTable(const QJsonObject& table, const QString& country);

}  // namespace minimum_age
