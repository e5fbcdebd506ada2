// The add-device profile step's model without its widgets: the time lists and their defaults,
// weight and height in both unit systems (switching back and forth keeps the value), the
// birthday, gender and size checks with the minimum-age boundary and impossible dates, the
// profile it sends, and the minimum-age cache with its expiry and country fallback.

#include "client/UI/AddDevice/Wellness/AddDeviceProfileModel.h"
#include "client/Util/WidgetHelpers.h"
#include "client/tests/support/UiTestSupport.h"
#include "platform/UserDefaults.h"

#include <QJsonObject>
#include <gtest/gtest.h>

namespace {

const QDate kToday(2026, 12, 19);

WellnessData stored(double grams, double centimetres, QString units = QStringLiteral("metric"),
                    std::optional<QString> birthdate = std::nullopt, qint64 sleep = -1, qint64 wake = -1,
                    std::optional<QString> timeFormat = std::nullopt) {
  return WellnessData(units, QStringLiteral("Female"), centimetres, grams, 3, sleep, wake, birthdate, timeFormat,
                      std::nullopt, QStringLiteral("left"));
}

class ProfileModelTest : public ::testing::Test {
 protected:
  ostrel::uitest::UiTestEnvironment env{1.0};
  AddDeviceProfileModel model{kToday};
};

TEST_F(ProfileModelTest, TheTimeListsHaveAQuarterHourAnEntryInEitherFormat) {
  const QStringList twelve = AddDeviceProfileModel::timeList(false);
  const QStringList twentyFour = AddDeviceProfileModel::timeList(true);
  ASSERT_EQ(twelve.size(), AddDeviceProfileModel::kTimeEntries);
  ASSERT_EQ(twentyFour.size(), AddDeviceProfileModel::kTimeEntries);
  const QString am = localizedString(QStringLiteral("Am"));
  const QString pm = localizedString(QStringLiteral("Pm"));
  struct Case {
    int entry;
    QString twelve;
    const char* twentyFour;
  };
  for (const Case& c :
       {Case{0, "12:00 " + am, "00:00"}, Case{3, "12:45 " + am, "00:45"}, Case{4, "1:00 " + am, "01:00"},
        Case{24, "6:00 " + am, "06:00"}, Case{48, "12:00 " + pm, "12:00"}, Case{88, "10:00 " + pm, "22:00"},
        Case{95, "11:45 " + pm, "23:45"}}) {
    EXPECT_EQ(twelve.at(c.entry), c.twelve) << c.entry;
    EXPECT_EQ(twentyFour.at(c.entry), QString::fromLatin1(c.twentyFour)) << c.entry;
  }
  // Without a stored profile: 22:00 to 06:00, the same times after the format changes.
  model.setInitialValues(std::nullopt);
  EXPECT_EQ(model.bedtimes().at(model.bedtimeIndex), "10:00 " + pm);
  model.setDisplayTimeFormatIndex(AddDeviceProfileModel::kTwentyFourHour);
  EXPECT_EQ(model.bedtimes().at(model.bedtimeIndex), QStringLiteral("22:00"));
  EXPECT_EQ(model.waketimes().at(model.waketimeIndex), QStringLiteral("06:00"));
}

TEST_F(ProfileModelTest, TheOtherListsAndTheYearsNewestFirst) {
  EXPECT_EQ(model.birthdateDays().size(), 32);
  EXPECT_EQ(model.birthdateMonths().size(), 13);
  const QStringList years = model.birthdateYears();
  ASSERT_EQ(years.size(), 114);
  EXPECT_EQ(years.at(1), QStringLiteral("2026"));
  EXPECT_EQ(years.last(), QStringLiteral("1914"));
  EXPECT_EQ(model.genders().size(), 3);
  EXPECT_EQ(model.unitPreferences().size(), 3);
  EXPECT_EQ(model.displayTimeFormats().size(), 2);
}

TEST_F(ProfileModelTest, TheStoredProfileFillsTheChoices) {
  struct Case {
    const char* name;
    WellnessData profile;
    int units, timeFormat, day, month, yearIndex, gender, bedtime, waketime;
  };
  const Case cases[] = {
      {"metric, 24 h, a birthday", stored(70000, 175, "METRIC", "1990-03-07", 81000, 25200, "time_twenty_four_hr"), 2,
       1, 7, 3, 37, 1, 90, 28},
      {"UK, times unknown", stored(70000, 175, "statute_uk", std::nullopt, -1, -1, "time_twelve_hr"), 1, 0, 0, 0, 0, 1,
       88, 24},
      {"anything else is US", stored(70000, 175, "imperial", "not a date", 900, 899), 0, 0, 0, 0, 0, 1, 1, 0},
      {"a year the list lacks", stored(70000, 175, "metric", "1800-01-01"), 2, 0, 0, 0, 0, 1, 88, 24},
  };
  for (const Case& c : cases) {
    AddDeviceProfileModel m(kToday);
    m.setInitialValues(c.profile);
    EXPECT_EQ(m.unitPreferenceIndex(), c.units) << c.name;
    EXPECT_EQ(m.displayTimeFormatIndex(), c.timeFormat) << c.name;
    EXPECT_EQ(m.birthdateDay, c.day) << c.name;
    EXPECT_EQ(m.birthdateMonth, c.month) << c.name;
    EXPECT_EQ(m.birthdateYearIndex, c.yearIndex) << c.name;
    EXPECT_EQ(m.genderIndex, c.gender) << c.name;
    EXPECT_EQ(m.bedtimeIndex, c.bedtime) << c.name;
    EXPECT_EQ(m.waketimeIndex, c.waketime) << c.name;
  }
  // An unknown time format leaves the choice as it was.
  model.setDisplayTimeFormatIndex(AddDeviceProfileModel::kTwentyFourHour);
  model.setInitialValues(stored(70000, 175, "metric", std::nullopt, -1, -1, "time_sundial"));
  EXPECT_EQ(model.displayTimeFormatIndex(), AddDeviceProfileModel::kTwentyFourHour);
}

TEST_F(ProfileModelTest, WeightAndHeightShowInEitherUnitsAndSwitchingBackKeepsThem) {
  model.setInitialValues(stored(70000, 175));
  EXPECT_EQ(model.shownWeight(), 70);
  EXPECT_EQ(model.shownHeightPrimary(), 175);
  EXPECT_EQ(model.shownHeightSecondary(), 0);
  model.setUnitPreferenceIndex(AddDeviceProfileModel::kStatuteUs);
  EXPECT_EQ(model.shownWeight(), 154);
  EXPECT_EQ(model.shownHeightPrimary(), 5);
  EXPECT_EQ(model.shownHeightSecondary(), 9);
  // Switching back shows what the account held (not 69 kg), and sends it.
  model.setUnitPreferenceIndex(AddDeviceProfileModel::kMetric);
  EXPECT_EQ(model.shownWeight(), 70);
  EXPECT_EQ(model.shownHeightPrimary(), 175);
  EXPECT_DOUBLE_EQ(model.buildWellnessData().weight(), 70000);
  EXPECT_DOUBLE_EQ(model.buildWellnessData().height(), 175);

  // What the user types in pounds stays what was typed through a switch and back.
  model.setUnitPreferenceIndex(AddDeviceProfileModel::kStatuteUk);
  model.setShownWeight(160);
  model.setShownHeight(6, 1);
  model.setUnitPreferenceIndex(AddDeviceProfileModel::kMetric);
  EXPECT_EQ(model.shownWeight(), 72);
  EXPECT_EQ(model.shownHeightPrimary(), 185);
  model.setUnitPreferenceIndex(AddDeviceProfileModel::kStatuteUk);
  EXPECT_EQ(model.shownWeight(), 160);
  EXPECT_EQ(model.shownHeightPrimary(), 6);
  EXPECT_EQ(model.shownHeightSecondary(), 1);
  EXPECT_NEAR(model.buildWellnessData().weight(), 160 * 453.592, 1e-6);
  EXPECT_NEAR(model.buildWellnessData().height(), 73 * 2.54, 1e-9);
  // The shown value retyped as it was keeps the precise one.
  model.setShownWeight(160);
  EXPECT_NEAR(model.weightGrams(), 160 * 453.592, 1e-6);
}

TEST_F(ProfileModelTest, TheBirthdayChecksTheMinimumAgeAndRealDates) {
  model.genderIndex = AddDeviceProfileModel::kMale;
  model.setInitialValues(stored(70000, 175));
  model.genderIndex = AddDeviceProfileModel::kMale;
  auto birthday = [&](int day, int month, int year) {
    model.birthdateDay = day;
    model.birthdateMonth = month;
    model.birthdateYearIndex = year ? kToday.year() + 1 - year : 0;
    return model.validate();
  };
  // Exactly sixteen years today passes; a day later does not.
  EXPECT_TRUE(birthday(19, 12, 2010).ok);
  const auto young = birthday(20, 12, 2010);
  EXPECT_FALSE(young.ok);
  EXPECT_EQ(young.failing, QList<AddDeviceProfileModel::Field>{AddDeviceProfileModel::kYear});
  EXPECT_EQ(young.yearErrorText, QStringLiteral("You must be at least 16 years old to use Dodoze Kinexa."));
  model.minimumAgeRequired = 13;
  EXPECT_TRUE(birthday(20, 12, 2010).ok);
  const auto impossible = birthday(31, 2, 1990);
  EXPECT_EQ(impossible.failing, QList<AddDeviceProfileModel::Field>{AddDeviceProfileModel::kYear});
  EXPECT_EQ(impossible.yearErrorText, localizedString(QStringLiteral("InvalidDateError")));
  EXPECT_FALSE(model.buildWellnessData().birthdate().has_value());
  const auto missing = birthday(0, 5, 0);
  EXPECT_EQ(missing.failing,
            (QList<AddDeviceProfileModel::Field>{AddDeviceProfileModel::kDay, AddDeviceProfileModel::kYear}));
  EXPECT_EQ(missing.yearErrorText, localizedString(QStringLiteral("WellnessRequiredField")));
  // Leap days.
  EXPECT_TRUE(birthday(29, 2, 2000).ok);
  EXPECT_FALSE(birthday(29, 2, 2001).ok);
  EXPECT_EQ(AddDeviceProfileModel::age(QDate(2000, 2, 29), QDate(2016, 2, 28)), 15);
  EXPECT_EQ(AddDeviceProfileModel::age(QDate(2000, 2, 29), QDate(2016, 2, 29)), 16);
}

TEST_F(ProfileModelTest, GenderAndSizeAreCheckedAfterTheBirthday) {
  struct Case {
    const char* name;
    int units;
    int gender;
    int weight;
    int height;
    QList<AddDeviceProfileModel::Field> failing;
  };
  using F = AddDeviceProfileModel::Field;
  const Case cases[] = {
      {"no gender", 2, 0, 70, 175, {F::kGender}},
      {"451 kg", 2, 1, 451, 175, {F::kWeight}},
      {"451 lb", 0, 1, 451, 5, {}},
      {"999 lb", 1, 2, 999, 5, {}},
      {"no weight, no height", 2, 2, 0, 0, {F::kWeight, F::kHeight}},
      {"0 lb", 0, 2, 0, 6, {F::kWeight}},
  };
  for (const Case& c : cases) {
    AddDeviceProfileModel m(kToday);
    m.birthdateDay = 1;
    m.birthdateMonth = 1;
    m.birthdateYearIndex = 40;
    m.setUnitPreferenceIndex(c.units);
    m.genderIndex = c.gender;
    m.setShownWeight(c.weight);
    m.setShownHeight(c.height, 0);
    const auto v = m.validate();
    EXPECT_EQ(v.failing, c.failing) << c.name;
    EXPECT_EQ(v.ok, c.failing.isEmpty()) << c.name;
  }
}

TEST_F(ProfileModelTest, HiddenRowsPassAndTheirStoredValuesAreSent) {
  model.setInitialValues(stored(81500, 168.5, "metric", "1985-06-30", 79200, 23000, "time_twenty_four_hr"));
  model.birthdayHidden = true;
  model.heightWeightHidden = true;
  model.birthdateYearIndex = 0;
  model.genderIndex = AddDeviceProfileModel::kFemale;
  EXPECT_TRUE(model.validate().ok);
  const WellnessData sent = model.buildWellnessData();
  EXPECT_EQ(sent.unitPreference(), QStringLiteral("metric"));
  EXPECT_EQ(sent.gender(), QStringLiteral("female"));
  EXPECT_DOUBLE_EQ(sent.weight(), 81500);
  EXPECT_DOUBLE_EQ(sent.height(), 168.5);
  EXPECT_EQ(sent.activityLevel(), 3);
  EXPECT_EQ(sent.handedness(), QStringLiteral("left"));
  EXPECT_EQ(sent.sleepSecondsFromMidnight(), 79200);
  EXPECT_EQ(sent.wakeSecondsFromMidnight(), 22500);  // kept to the quarter hour
  EXPECT_EQ(sent.timeFormat(), QStringLiteral("time_twenty_four_hr"));
  EXPECT_FALSE(sent.dateFormat().has_value());
  EXPECT_FALSE(sent.birthdate().has_value());
  model.birthdateYearIndex = kToday.year() + 1 - 1985;
  EXPECT_EQ(model.buildWellnessData().birthdate(), QStringLiteral("1985-06-30"));
}

TEST_F(ProfileModelTest, TheMinimumAgeIsCachedForAWeekAndTheTableFallsBackToDefault) {
  const QDateTime now(QDate(2026, 12, 19), QTime(10, 0), Qt::UTC);
  platform::UserDefaults::standard().removeObjectForKey(QString::fromLatin1(minimum_age::kMinimumAgeRequiredKey));
  EXPECT_FALSE(minimum_age::cachedAge(now).has_value());
  minimum_age::storeAge(13, now);
  EXPECT_EQ(minimum_age::cachedAge(now.addSecs(minimum_age::kCacheSeconds - 1)), 13);
  EXPECT_FALSE(minimum_age::cachedAge(now.addSecs(minimum_age::kCacheSeconds)).has_value());
  // A garbled entry is no cache.
  platform::UserDefaults::standard().setObject(QByteArray("garbage"),
                                               QString::fromLatin1(minimum_age::kMinimumAgeRequiredKey));
  EXPECT_FALSE(minimum_age::cachedAge(now).has_value());

  const QJsonObject table{{"DEFAULT", 16}, {"US", 13}, {"KR", "14"}, {"XX", "old"}};
  EXPECT_EQ(minimum_age::ageInTable(table, QStringLiteral("US")), 13);
  EXPECT_EQ(minimum_age::ageInTable(table, QStringLiteral("KR")), 14);
  EXPECT_EQ(minimum_age::ageInTable(table, QString()), 16);
  EXPECT_FALSE(minimum_age::ageInTable(table, QStringLiteral("FR")).has_value());
  EXPECT_FALSE(minimum_age::ageInTable(table, QStringLiteral("XX")).has_value());
}

}  // namespace
