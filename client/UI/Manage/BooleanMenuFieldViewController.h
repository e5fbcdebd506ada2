#pragma once
// One row of the device settings editor for a setting that is on or off (the bike lights' modes
// and automatic functions, known by their setting type): the setting's title with its note mark,
// a switch and the state written out. The row keeps the value while the user edits, gives it
// back as a setting for saving, can be disabled by its group, and posts its group's notification
// after each change.

#include "DeviceFoundation/FitMenu.h"

#include <QString>
#include <QVariant>
#include <QWidget>

class QLabel;
class SwitchButton;

// What the group editor asks of its rows.
class SettingField {
 public:
  virtual ~SettingField() = default;
  // The row's setting with the current value.
  virtual FitSetting asFitSetting() const = 0;
  virtual const FitMenuField& field() const = 0;
  virtual bool isEnabled() const = 0;
  virtual void setIsEnabled(bool enabled) = 0;
  virtual QVariant value() const = 0;
  virtual QString descriptionIndicator() const = 0;
  virtual qint32 valueType() const = 0;
};

class BooleanMenuFieldViewController : public QWidget, public SettingField {
  Q_OBJECT

 public:
  BooleanMenuFieldViewController(const FitMenuField& field, const FitSetting& fitSetting,
                                 const QString& updateNotificationName, const QString& descriptionIndicator,
                                 QWidget* parent = nullptr);

  // The title key of a setting type ("Unknown" outside the known types).
  static QString settingTitleKey(qint32 type);

  const FitSetting& fitSetting() const { return mFitSetting; }
  FitSetting asFitSetting() const override;
  const FitMenuField& field() const override { return mField; }
  bool isEnabled() const override { return mIsEnabled; }
  void setIsEnabled(bool enabled) override;
  QVariant value() const override { return mValue; }
  bool isOn() const { return mValue.toBool(); }
  QString descriptionIndicator() const override { return mDescriptionIndicator; }
  qint32 valueType() const override { return mValueType; }
  QString titleFormatted() const;

  SwitchButton* toggleButton() const { return mToggleButton; }
  QLabel* settingTitle() const { return mSettingTitle; }
  QLabel* enabledState() const { return mEnabledState; }

  // The switch's action.
  void toggleClicked();

 private:
  void updateToggleText();

  FitMenuField mField;
  FitSetting mFitSetting;
  QVariant mValue;
  qint32 mValueType = 0;
  QString mDescriptionIndicator;
  QString mUpdateNotificationName;
  bool mIsEnabled = true;
  SwitchButton* mToggleButton = nullptr;
  QLabel* mSettingTitle = nullptr;
  QLabel* mEnabledState = nullptr;
};
