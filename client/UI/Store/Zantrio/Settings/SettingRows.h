#pragma once
// The editor rows of the native watch-app settings window, one per setting: the setting's title
// above its control, its prompt as the control's tooltip, a help link when the setting has a
// help address. Each row gives the value to write and, for text rows, whether it may be written.
//
//   config type            row
//   1 (read-only)          ReadonlySettingViewController  the value as text
//   2 (list)               ListSettingsViewController     a pop-up list of the options
//   3 (boolean)            BooleanSettingViewController   a switch
//   4, 5, 6, 7, 10         StringSettingViewController    a text field (number and e-mail rules)
//   8 (date)               DateSettingViewController      a date picker
//   9 (password)           PasswordSettingViewController  a masked field with "show password"

#include "client/UI/Store/Zantrio/Settings/ZantrioStringSettingFormatter.h"
#include "core/Zantrio/ZantrioSetting.h"

#include <QVariant>
#include <QWidget>
#include <optional>

class ErrorButton;
class LinkButton;
class QCheckBox;
class QComboBox;
class QDateTimeEdit;
class QLabel;
class QLineEdit;
class QVBoxLayout;

// The part every row shares: header, help link, the control's place.
class AppSetting : public QWidget {
  Q_OBJECT

 public:
  ~AppSetting() override;
  // None only for the read-only row made from a title and a message.
  const std::optional<ZantrioSetting>& setting() const { return mSetting; }
  // The value to write into the settings file (invalid for none).
  virtual QVariant value() const = 0;
  // Whether the current value may be written; shows or hides the row's error mark, and with
  // `showPopover` its message.
  virtual bool validateCurrentValue(bool /*showPopover*/) { return true; }
  virtual bool hasValidation() const { return false; }

  QLabel* headerField() const { return mHeader; }
  LinkButton* helpButton() const { return mHelp; }
  void helpButtonClicked();

 protected:
  AppSetting(std::optional<ZantrioSetting> setting, const QString& title, QWidget* parent);
  // Adds the control under the header, with the setting's prompt as its tooltip.
  void addControl(QWidget* control, const QString& toolTip);
  QVBoxLayout* body() const { return mBody; }

  std::optional<ZantrioSetting> mSetting;

 private:
  QLabel* mHeader = nullptr;
  LinkButton* mHelp = nullptr;
  QVBoxLayout* mBody = nullptr;
};

// The text rows' error mark: the setting's own error text replaces every message.
class TextSettingRow : public AppSetting {
  Q_OBJECT

 public:
  bool hasValidation() const override { return true; }
  void showError(const QString& message, bool showPopup);
  void hideError();
  ErrorButton* errorButton() const { return mErrorButton; }

 protected:
  TextSettingRow(ZantrioSetting setting, QWidget* parent);
  // The control and the error mark on one line.
  void addTextControl(QLineEdit* field, QWidget* after = nullptr);

 private:
  ErrorButton* mErrorButton = nullptr;
};

class StringSettingViewController final : public TextSettingRow {
  Q_OBJECT

 public:
  explicit StringSettingViewController(ZantrioSetting setting, QWidget* parent = nullptr);

  QVariant value() const override;
  bool validateCurrentValue(bool showPopover) override;
  bool validateEmail() const;
  bool validateStringLength() const;
  void showNumericError(int code, bool showPopup);

  const QString& currentValue() const { return mCurrentValue; }
  QLineEdit* textInput() const { return mTextInput; }
  double absoluteMax() const { return mAbsoluteMax; }
  double absoluteMin() const { return mAbsoluteMin; }

 private:
  void controlTextDidChange(const QString& proposed);
  void controlTextDidEndEditing();

  QString mCurrentValue;
  double mAbsoluteMax;
  double mAbsoluteMin;
  QLineEdit* mTextInput = nullptr;
  ZantrioStringSettingFormatter mStringFormatter;
};

class PasswordSettingViewController final : public TextSettingRow {
  Q_OBJECT

 public:
  explicit PasswordSettingViewController(ZantrioSetting setting, QWidget* parent = nullptr);

  QVariant value() const override { return mCurrentValue; }
  bool validateCurrentValue(bool showPopover) override;

  const QString& currentValue() const { return mCurrentValue; }
  bool isPasswordVisible() const { return mPasswordVisible; }
  void setPasswordVisible(bool visible);
  QLineEdit* passwordField() const { return mField; }
  QCheckBox* showPasswordCheck() const { return mShowPassword; }
  qsizetype maxLength() const { return mMaxLength; }

 private:
  QString mCurrentValue;
  // Shown in clear until the user masks it, as the settings form does.
  bool mPasswordVisible = true;
  qsizetype mMaxLength;
  QLineEdit* mField = nullptr;
  QCheckBox* mShowPassword = nullptr;
};

class BooleanSettingViewController final : public AppSetting {
  Q_OBJECT

 public:
  explicit BooleanSettingViewController(ZantrioSetting setting, QWidget* parent = nullptr);
  QVariant value() const override { return mCurrentValue; }
  bool currentValue() const { return mCurrentValue; }
  QCheckBox* switchButton() const { return mSwitch; }

 private:
  bool mCurrentValue;
  QCheckBox* mSwitch = nullptr;
};

class DateSettingViewController final : public AppSetting {
  Q_OBJECT

 public:
  explicit DateSettingViewController(ZantrioSetting setting, QWidget* parent = nullptr);
  // Whole seconds since 1970-01-01 00:00 UTC.
  QVariant value() const override;
  QDateTimeEdit* date() const { return mDate; }

 private:
  QDateTimeEdit* mDate = nullptr;
};

class ListSettingsViewController final : public AppSetting {
  Q_OBJECT

 public:
  explicit ListSettingsViewController(ZantrioSetting setting, QWidget* parent = nullptr);
  // The chosen option's value; none while there is no option.
  QVariant value() const override;
  QComboBox* optionList() const { return mOptionList; }

 private:
  QList<ZantrioSettingConfigOption> mOptions;
  QComboBox* mOptionList = nullptr;
};

class ReadonlySettingViewController final : public AppSetting {
  Q_OBJECT

 public:
  explicit ReadonlySettingViewController(ZantrioSetting setting, QWidget* parent = nullptr);
  // A row without setting: a title and a message (the window's "no settings" row).
  ReadonlySettingViewController(const QString& title, const QString& prompt, QWidget* parent = nullptr);
  QVariant value() const override { return mSetting ? mSetting->value() : QVariant(); }
  QLabel* valueField() const { return mValueField; }

 private:
  QLabel* mValueField = nullptr;
};

// The row of a setting; none for a config type without editor.
AppSetting* settingRowFor(const ZantrioSetting& setting, QWidget* parent = nullptr);
// The text a setting value shows as: a number's decimal text, a string itself.
QString settingValueText(const QVariant& value);
