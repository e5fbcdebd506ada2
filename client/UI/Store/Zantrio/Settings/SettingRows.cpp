#include "client/UI/Store/Zantrio/Settings/SettingRows.h"

#include "client/UI/Util/WebLinks.h"
#include "client/UI/Widgets/ErrorButton.h"
#include "client/UI/Widgets/Hover/HoverButton.h"
#include "client/Util/Texts.h"
#include "client/Util/UIConstants.h"
#include "client/Util/UpdateUtilities.h"
#include "client/Util/WidgetHelpers.h"
#include "core/Shared/Query/QueryHelpers.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QTimeZone>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Numbers as the user writes them, without group separators (the save scans them back).
QLocale numberLocale() {
  QLocale locale;
  locale.setNumberOptions(QLocale::OmitGroupSeparator);
  return locale;
}

bool isNumber(const QVariant& value) {
  switch (value.metaType().id()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Bool: return true;
    default: return false;
  }
}

bool truthOf(const QVariant& value) {
  if (value.metaType().id() == QMetaType::QString) return query::textReadsAsTrue(value.toString());
  return isNumber(value) && value.toDouble() != 0;
}

}  // namespace

QString settingValueText(const QVariant& value) {
  if (value.metaType().id() == QMetaType::QString) return value.toString();
  if (value.metaType().id() == QMetaType::Bool) return value.toBool() ? QStringLiteral("1") : QStringLiteral("0");
  if (isNumber(value)) return numberLocale().toString(value.toDouble(), 'g', QLocale::FloatingPointShortest);
  return {};
}

// --- The shared part

AppSetting::AppSetting(std::optional<ZantrioSetting> setting, const QString& title, QWidget* parent)
    : QWidget(parent), mSetting(std::move(setting)) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(margin_set::kRow);
  layout->setSpacing(4);
  auto* headerLine = new QHBoxLayout();
  mHeader = new QLabel(title, this);
  mHeader->setObjectName(QStringLiteral("headerField"));
  mHeader->setTextFormat(Qt::PlainText);
  setBoldFont(mHeader);
  headerLine->addWidget(mHeader, 1);
  if (mSetting && !mSetting->configHelpUrl().isEmpty()) {
    mHelp = LinkButton::linkButtonWithTitle(
        text("MenuItemHelp"), [this] { helpButtonClicked(); }, this);
    mHelp->setObjectName(QStringLiteral("helpButton"));
    headerLine->addWidget(mHelp);
  }
  layout->addLayout(headerLine);
  // Without a title the body moves up to where the header was.
  if (title.isEmpty() && !mHelp) mHeader->hide();
  mBody = new QVBoxLayout();
  mBody->setSpacing(4);
  layout->addLayout(mBody);
}

AppSetting::~AppSetting() = default;

void AppSetting::addControl(QWidget* control, const QString& toolTip) {
  control->setToolTip(toolTip);
  mBody->addWidget(control);
}

void AppSetting::helpButtonClicked() {
  if (mSetting) web_links::openWebLink(QUrl(mSetting->configHelpUrl()));
}

AppSetting* settingRowFor(const ZantrioSetting& setting, QWidget* parent) {
  switch (setting.configType()) {
    case kZantrioConfigReadonly: return new ReadonlySettingViewController(setting, parent);
    case kZantrioConfigList: return new ListSettingsViewController(setting, parent);
    case kZantrioConfigBoolean: return new BooleanSettingViewController(setting, parent);
    case kZantrioConfigNumeric:
    case kZantrioConfigAlphaNumeric:
    case kZantrioConfigPhone:
    case kZantrioConfigEmail:
    case kZantrioConfigUrl: return new StringSettingViewController(setting, parent);
    case kZantrioConfigDate: return new DateSettingViewController(setting, parent);
    case kZantrioConfigPassword: return new PasswordSettingViewController(setting, parent);
    case kZantrioConfigUnsupported: break;
  }
  return nullptr;
}

// --- Text rows

TextSettingRow::TextSettingRow(ZantrioSetting setting, QWidget* parent)
    : AppSetting(std::move(setting), QString(), parent) {
  headerField()->setText(mSetting->configTitle());
  headerField()->setVisible(!mSetting->configTitle().isEmpty() || helpButton());
}

void TextSettingRow::addTextControl(QLineEdit* field, QWidget* after) {
  field->setToolTip(mSetting->configPrompt());
  headerField()->setBuddy(field);
  auto* line = new QHBoxLayout();
  line->addWidget(field, 1);
  mErrorButton = new ErrorButton(this);
  mErrorButton->setObjectName(QStringLiteral("errorButton"));
  mErrorButton->hide();
  line->addWidget(mErrorButton);
  body()->addLayout(line);
  if (after) body()->addWidget(after);
}

void TextSettingRow::showError(const QString& message, bool showPopup) {
  if (message.isEmpty()) return;
  const QString shown = mSetting->configError().isEmpty() ? message : mSetting->configError();
  mErrorButton->setErrorText(shown);
  mErrorButton->show();
  if (showPopup) mErrorButton->showPopover();
}

void TextSettingRow::hideError() { mErrorButton->hide(); }

// --- String row

StringSettingViewController::StringSettingViewController(ZantrioSetting setting, QWidget* parent)
    : TextSettingRow(std::move(setting), parent) {
  setObjectName(QStringLiteral("StringSettingViewController"));
  const QVariant& value = mSetting->value();
  if (mSetting->settingType() == kZantrioValueString) {
    if (value.metaType().id() == QMetaType::QString || isNumber(value)) mCurrentValue = settingValueText(value);
  } else if (isNumber(value)) {
    mCurrentValue = settingValueText(value);
  }
  if (mSetting->settingType() == kZantrioValueNumber) {
    mAbsoluteMax = double(std::numeric_limits<qint32>::max());
    mAbsoluteMin = double(std::numeric_limits<qint32>::min());
  } else {
    mAbsoluteMax = double(std::numeric_limits<float>::max());
    mAbsoluteMin = -double(std::numeric_limits<float>::max());
  }
  mStringFormatter.setSetting(&*mSetting);
  mTextInput = new QLineEdit(mCurrentValue, this);
  mTextInput->setObjectName(QStringLiteral("textInput"));
  addTextControl(mTextInput);
  connect(mTextInput, &QLineEdit::textEdited, this,
          [this](const QString& proposed) { controlTextDidChange(proposed); });
  connect(mTextInput, &QLineEdit::editingFinished, this, [this] { controlTextDidEndEditing(); });
}

void StringSettingViewController::controlTextDidChange(const QString& edited) {
  QString proposed = edited;
  if (!mStringFormatter.isPartialStringValid(proposed, mCurrentValue)) {
    // Refused: the field goes back to the text before the edit, or shows the cut paste.
    const QString shown = proposed == edited ? mCurrentValue : proposed;
    const QSignalBlocker quiet(mTextInput);
    mTextInput->setText(shown);
    if (shown == mCurrentValue) return;
  }
  mCurrentValue = mTextInput->text();
  // Typing only clears an error; it never shows one.
  if (!mSetting->configRequired() && mCurrentValue.isEmpty()) hideError();
  if (mSetting->configType() == kZantrioConfigEmail && validateEmail()) hideError();
  if (mSetting->settingType() == kZantrioValueString && validateStringLength()) hideError();
}

void StringSettingViewController::controlTextDidEndEditing() { validateCurrentValue(true); }

bool StringSettingViewController::validateEmail() const {
  static const QRegularExpression kEmail(
      QStringLiteral("^.+@.+\\..+$"),
      QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
  return kEmail.match(mCurrentValue).hasMatch();
}

bool StringSettingViewController::validateStringLength() const {
  return mSetting->configMaxLength() < 1 || mCurrentValue.size() <= mSetting->configMaxLength();
}

bool StringSettingViewController::validateCurrentValue(bool showPopover) {
  const bool empty = mCurrentValue.isEmpty();
  if (!mSetting->configRequired() && empty) {
    hideError();
    return true;
  }
  if (mSetting->configRequired() && empty) {
    showError(text("WellnessRequiredField"), showPopover);
    return false;
  }
  if (mSetting->settingType() == kZantrioValueString && !validateStringLength()) {
    showError(
        fillText(QStringLiteral("AppSettingMaxStringLengthError"), {QString::number(mSetting->configMaxLength())}),
        showPopover);
    return false;
  }
  if (mSetting->configType() == kZantrioConfigEmail) {
    if (validateEmail()) {
      hideError();
      return true;
    }
    showError(text("RegisterDeviceEnterValidEmail"), showPopover);
    return false;
  }
  if (mSetting->configType() == kZantrioConfigNumeric) {
    bool ok = false;
    const double number = QLocale().toDouble(mCurrentValue, &ok);
    int code = -1;
    const double whole = std::trunc(number);
    if (!ok || !std::isfinite(number)) code = 0;
    else if ((mSetting->hasValidMin() && whole < double(mSetting->configMin())) ||
             (mSetting->hasValidMax() && whole > double(mSetting->configMax())))
      code = 1;
    else if (number > mAbsoluteMax) code = 3;
    else if (number < mAbsoluteMin) code = 2;
    if (code >= 0) {
      showNumericError(code, showPopover);
      return false;
    }
  }
  hideError();
  return true;
}

void StringSettingViewController::showNumericError(int code, bool showPopup) {
  const QLocale locale = numberLocale();
  const auto number = [&](double value) { return locale.toString(value, 'g', QLocale::FloatingPointShortest); };
  const QString min = QString::number(mSetting->configMin());
  const QString max = QString::number(mSetting->configMax());
  QString message;
  switch (code) {
    case 0:
      message = text(mSetting->settingType() == kZantrioValueNumber ? "AppSettingNumericNotIntegerError"
                                                                    : "AppSettingNumericNotNumberError");
      break;
    case 1:
      if (mSetting->hasValidMin() && mSetting->hasValidMax())
        message = fillText(QStringLiteral("AppSettingNumericRangeError"), {min, max});
      else if (mSetting->hasValidMax()) message = fillText(QStringLiteral("AppSettingNumericMaxRangeError"), {max});
      else message = fillText(QStringLiteral("AppSettingNumericMinRangeError"), {min});
      break;
    case 2: message = fillText(QStringLiteral("AppSettingNumericMinRangeError"), {number(mAbsoluteMin)}); break;
    default: message = fillText(QStringLiteral("AppSettingNumericMaxRangeError"), {number(mAbsoluteMax)}); break;
  }
  showError(message, showPopup);
}

QVariant StringSettingViewController::value() const {
  if (mSetting->configType() == kZantrioConfigNumeric && !mSetting->configRequired() && mCurrentValue.isEmpty())
    return mSetting->value();
  return mCurrentValue;
}

// --- Password row

PasswordSettingViewController::PasswordSettingViewController(ZantrioSetting setting, QWidget* parent)
    : TextSettingRow(std::move(setting), parent),
      mMaxLength(mSetting->configMaxLength() > 0 ? mSetting->configMaxLength()
                                                 : ZantrioStringSettingFormatter::kMaximumTextLength) {
  setObjectName(QStringLiteral("PasswordSettingViewController"));
  mCurrentValue = settingValueText(mSetting->value());
  // Masked until the user asks to see it.
  mPasswordVisible = false;
  mField = new QLineEdit(mCurrentValue, this);
  mField->setObjectName(QStringLiteral("passwordField"));
  mField->setEchoMode(QLineEdit::Password);
  mShowPassword = new QCheckBox(text("WifiShowPassword"), this);
  mShowPassword->setObjectName(QStringLiteral("showPasswordCheck"));
  mShowPassword->setToolTip(mSetting->configPrompt());
  addTextControl(mField, mShowPassword);
  mField->setToolTip(QString());
  connect(mField, &QLineEdit::textEdited, this, [this](const QString& edited) { mCurrentValue = edited; });
  connect(mField, &QLineEdit::editingFinished, this, [this] { validateCurrentValue(true); });
  connect(mShowPassword, &QCheckBox::toggled, this, [this](bool shown) { setPasswordVisible(shown); });
}

void PasswordSettingViewController::setPasswordVisible(bool visible) {
  mPasswordVisible = visible;
  mField->setEchoMode(visible ? QLineEdit::Normal : QLineEdit::Password);
  if (mShowPassword->isChecked() != visible) mShowPassword->setChecked(visible);
}

bool PasswordSettingViewController::validateCurrentValue(bool showPopover) {
  if (mCurrentValue.size() > mMaxLength) {
    showError(fillText(QStringLiteral("AppSettingMaxStringLengthError"), {QString::number(mMaxLength)}), showPopover);
    return false;
  }
  if (mSetting->configRequired() && mCurrentValue.isEmpty()) {
    showError(text("WellnessRequiredField"), showPopover);
    return false;
  }
  hideError();
  return true;
}

// --- Switch, date, list, read-only

BooleanSettingViewController::BooleanSettingViewController(ZantrioSetting setting, QWidget* parent)
    : AppSetting(std::move(setting), QString(), parent), mCurrentValue(truthOf(mSetting->value())) {
  setObjectName(QStringLiteral("BooleanSettingViewController"));
  headerField()->hide();
  mSwitch = new QCheckBox(mSetting->configTitle(), this);
  mSwitch->setObjectName(QStringLiteral("switchButton"));
  mSwitch->setChecked(mCurrentValue);
  mSwitch->setEnabled(!mSetting->configReadonly());
  addControl(mSwitch, mSetting->configPrompt());
  connect(mSwitch, &QCheckBox::toggled, this, [this](bool on) { mCurrentValue = on; });
}

DateSettingViewController::DateSettingViewController(ZantrioSetting setting, QWidget* parent)
    : AppSetting(std::move(setting), QString(), parent) {
  setObjectName(QStringLiteral("DateSettingViewController"));
  headerField()->setText(mSetting->configTitle());
  headerField()->setVisible(!mSetting->configTitle().isEmpty() || helpButton());
  const QVariant& value = mSetting->value();
  const QDateTime shown = isNumber(value) ? QDateTime::fromSecsSinceEpoch(qint64(value.toDouble()), QTimeZone::utc())
                                          : QDateTime::currentDateTimeUtc();
  mDate = new QDateTimeEdit(this);
  mDate->setObjectName(QStringLiteral("date"));
  mDate->setCalendarPopup(true);
  mDate->setLocale(QLocale::system());
  const qint64 earliest = mSetting->hasValidMin() ? mSetting->configMin() : std::numeric_limits<qint32>::min();
  const qint64 latest = mSetting->hasValidMax() ? mSetting->configMax() : std::numeric_limits<qint32>::max();
  mDate->setDateTimeRange(QDateTime::fromSecsSinceEpoch(earliest, QTimeZone::utc()),
                          QDateTime::fromSecsSinceEpoch(latest, QTimeZone::utc()));
  mDate->setDateTime(shown);
  mDate->setEnabled(!mSetting->configReadonly());
  addControl(mDate, mSetting->configPrompt());
}

QVariant DateSettingViewController::value() const { return double(mDate->dateTime().toSecsSinceEpoch()); }

ListSettingsViewController::ListSettingsViewController(ZantrioSetting setting, QWidget* parent)
    : AppSetting(std::move(setting), QString(), parent),
      mOptions(mSetting->configOptions().value_or(QList<ZantrioSettingConfigOption>{})) {
  setObjectName(QStringLiteral("ListSettingsViewController"));
  headerField()->setText(mSetting->configTitle());
  headerField()->setVisible(!mSetting->configTitle().isEmpty() || helpButton());
  mOptionList = new QComboBox(this);
  mOptionList->setObjectName(QStringLiteral("optionList"));
  headerField()->setBuddy(mOptionList);
  // The first option that holds the value is chosen; without one, the first option.
  int selected = -1;
  for (qsizetype i = 0; i < mOptions.size(); ++i) {
    mOptionList->addItem(mOptions[i].displayTitle());
    if (selected < 0 && mSetting->value().isValid() && mOptions[i].value() == mSetting->value()) selected = int(i);
  }
  selected = std::max(selected, 0);
  if (!mOptions.isEmpty()) mOptionList->setCurrentIndex(selected);
  mOptionList->setEnabled(!mOptions.isEmpty());
  addControl(mOptionList, mSetting->configPrompt());
}

QVariant ListSettingsViewController::value() const {
  const int index = mOptionList->currentIndex();
  if (index < 0 || index >= mOptions.size()) return {};
  return mOptions[index].value();
}

ReadonlySettingViewController::ReadonlySettingViewController(ZantrioSetting setting, QWidget* parent)
    : AppSetting(std::move(setting), QString(), parent) {
  setObjectName(QStringLiteral("ReadonlySettingViewController"));
  headerField()->setText(mSetting->configTitle());
  headerField()->setVisible(!mSetting->configTitle().isEmpty() || helpButton());
  mValueField = new QLabel(settingValueText(mSetting->value()), this);
  mValueField->setObjectName(QStringLiteral("valueField"));
  mValueField->setTextFormat(Qt::PlainText);
  mValueField->setTextInteractionFlags(Qt::TextSelectableByMouse);
  addControl(mValueField, mSetting->configPrompt());
}

ReadonlySettingViewController::ReadonlySettingViewController(const QString& title, const QString& prompt,
                                                             QWidget* parent)
    : AppSetting(std::nullopt, title, parent) {
  setObjectName(QStringLiteral("ReadonlySettingViewController"));
  mValueField = new QLabel(prompt, this);
  mValueField->setObjectName(QStringLiteral("valueField"));
  mValueField->setTextFormat(Qt::PlainText);
  mValueField->setWordWrap(true);
  addControl(mValueField, QString());
}
