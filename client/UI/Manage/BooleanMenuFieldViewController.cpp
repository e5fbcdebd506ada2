#include "client/UI/Manage/BooleanMenuFieldViewController.h"

#include "client/UI/Widgets/SwitchButton.h"
#include "client/Util/Colors.h"
#include "client/Util/UIConstants.h"
#include "client/Util/WidgetHelpers.h"
#include "platform/NotificationCenter.h"

#include <QHBoxLayout>
#include <QLabel>

namespace {

// The bike lights' settings by type.
constexpr const char* kTitleKeys[] = {"AutoDeceleration", "PowerConservation",    "Overdrive", "HighIntensity",
                                      "MediumIntensity",  "LowIntensity",         "Flash",     "AutoOnOff",
                                      "AutoIntensity",    "AutoTurnSignalCancel", "AutoBeam"};

}  // namespace

BooleanMenuFieldViewController::BooleanMenuFieldViewController(const FitMenuField& field, const FitSetting& fitSetting,
                                                               const QString& updateNotificationName,
                                                               const QString& descriptionIndicator, QWidget* parent)
    : QWidget(parent),
      mField(field),
      mFitSetting(fitSetting),
      mValue(fitSetting.value),
      mValueType(fitSetting.valueType),
      mDescriptionIndicator(descriptionIndicator),
      mUpdateNotificationName(updateNotificationName) {
  setObjectName(QStringLiteral("BooleanMenuFieldViewController"));
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(margin_set::kLine);
  mSettingTitle = new QLabel(this);
  mSettingTitle->setTextFormat(Qt::PlainText);
  mSettingTitle->setText(titleFormatted());
  mEnabledState = new QLabel(this);
  mEnabledState->setTextFormat(Qt::PlainText);
  mEnabledState->setStyleSheet(QStringLiteral("color: %1;").arg(Colors::sharedInstance().darkGrey.name()));
  mToggleButton = new SwitchButton(this);
  mToggleButton->setObjectName(QStringLiteral("toggleButton"));
  mToggleButton->setAccessibleName(mSettingTitle->text());
  mToggleButton->setChecked(isOn());
  layout->addWidget(mSettingTitle, 1);
  layout->addWidget(mEnabledState);
  layout->addWidget(mToggleButton);
  connect(mToggleButton, &SwitchButton::clicked, this, &BooleanMenuFieldViewController::toggleClicked);
  updateToggleText();
}

QString BooleanMenuFieldViewController::settingTitleKey(qint32 type) {
  if (type >= 1 && type <= qint32(std::size(kTitleKeys))) return QString::fromLatin1(kTitleKeys[type - 1]);
  return QStringLiteral("Unknown");
}

QString BooleanMenuFieldViewController::titleFormatted() const {
  return localizedString(settingTitleKey(mFitSetting.type)) + mDescriptionIndicator;
}

void BooleanMenuFieldViewController::updateToggleText() {
  mEnabledState->setText(localizedString(QString::fromLatin1(isOn() ? "Enabled" : "Disabled")).toUpper());
}

void BooleanMenuFieldViewController::toggleClicked() {
  if (!mIsEnabled) return;
  // The row keeps its own value; the switch only shows it.
  mValue = QVariant(!isOn());
  mToggleButton->setChecked(isOn());
  updateToggleText();
  if (!mUpdateNotificationName.isEmpty()) platform::NotificationCenter::defaultCenter().post(mUpdateNotificationName);
}

void BooleanMenuFieldViewController::setIsEnabled(bool enabled) {
  mIsEnabled = enabled;
  mToggleButton->setEnabled(enabled);
}

FitSetting BooleanMenuFieldViewController::asFitSetting() const {
  FitSetting setting;
  setting.type = mFitSetting.type;
  setting.value = mValue.toBool();
  setting.valueType = mFitSetting.valueType;
  return setting;
}
