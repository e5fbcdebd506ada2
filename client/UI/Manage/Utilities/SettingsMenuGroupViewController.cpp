#include "client/UI/Manage/Utilities/SettingsMenuGroupViewController.h"

#include "client/UI/Manage/BooleanMenuFieldViewController.h"
#include "client/UI/Manage/Utilities/ConfigureSettingsPodViewController.h"
#include "client/UI/Util/ActiveItem.h"
#include "client/Util/Colors.h"
#include "client/Util/Texts.h"
#include "client/Util/WidgetHelpers.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The automatic settings that only apply together with the radar.
bool appliesWithRadar(qint32 settingType) { return settingType >= 8 && settingType <= 11; }

}  // namespace

SettingsMenuGroupViewController::SettingsMenuGroupViewController(const FitMenuGroup& group,
                                                                 const QList<FitSetting>& settings,
                                                                 qint32 applicability,
                                                                 ConfigureSettingsPodViewController* config,
                                                                 ActiveItem& activeItem, QWidget* parent)
    : QWidget(parent),
      mDevice(activeItem.device()),
      mActiveItem(activeItem),
      mFitMenuGroup(group),
      mSettings(settings),
      mApplicability(applicability),
      mConfig(config) {
  setObjectName(QStringLiteral("SettingsMenuGroupViewController"));
  if (group.index() == kManualModesGroup) {
    mFieldChangeNotificationName = QStringLiteral("setDisabledFields-%1").arg(group.index());
    QPointer<SettingsMenuGroupViewController> self(this);
    mFieldChangeObserver = platform::NotificationCenter::defaultCenter().addObserver(
        mFieldChangeNotificationName, [self](const platform::Notification&) {
          if (self) self->setDisabledFields();
        });
  }
  build();
}

SettingsMenuGroupViewController::SettingsMenuGroupViewController(const FitMenuGroup& group, qint32 applicability,
                                                                 ActiveItem& activeItem, QWidget* parent)
    : QWidget(parent),
      mDevice(activeItem.device()),
      mActiveItem(activeItem),
      mFitMenuGroup(group),
      mApplicability(applicability) {
  setObjectName(QStringLiteral("SettingsMenuGroupViewController"));
  mNoFields = group.fields().isEmpty();
  build();
}

SettingsMenuGroupViewController::~SettingsMenuGroupViewController() = default;

void SettingsMenuGroupViewController::build() {
  mLayout = new QVBoxLayout(this);
  mLayout->setContentsMargins(0, 0, 0, 0);
  mGroupTitle = new QLabel(this);
  mGroupTitle->setTextFormat(Qt::PlainText);
  setBoldFont(mGroupTitle);
  auto* line = new QFrame(this);
  line->setFrameShape(QFrame::HLine);
  line->setFrameShadow(QFrame::Sunken);
  mGroupLine = line;
  mFieldsView = new QWidget(this);
  mFieldsView->setObjectName(QStringLiteral("Fields Table"));
  auto* fields = new QVBoxLayout(mFieldsView);
  fields->setContentsMargins(0, 0, 0, 0);
  mFieldDescriptions = new QLabel(this);
  mFieldDescriptions->setTextFormat(Qt::PlainText);
  mFieldDescriptions->setWordWrap(true);
  mFieldDescriptions->setStyleSheet(QStringLiteral("color: %1;").arg(Colors::sharedInstance().darkGrey.name()));
  mSaveBtn = new QPushButton(localizedString(QStringLiteral("Save")), this);
  mSubGroupsView = new QWidget(this);
  mSubGroupsView->setObjectName(QStringLiteral("Subgroups Table"));
  auto* subGroups = new QVBoxLayout(mSubGroupsView);
  subGroups->setContentsMargins(0, 0, 0, 0);
  mLayout->addWidget(mGroupTitle);
  mLayout->addWidget(mGroupLine);
  mLayout->addWidget(mFieldsView);
  mLayout->addWidget(mFieldDescriptions);
  auto* saveRow = new QHBoxLayout;
  saveRow->addStretch();
  saveRow->addWidget(mSaveBtn);
  mLayout->addLayout(saveRow);
  mLayout->addWidget(mSubGroupsView);
  connect(mSaveBtn, &QPushButton::clicked, this, &SettingsMenuGroupViewController::saveClicked);

  if (mSettings) {
    for (const FitMenuField& field : mFitMenuGroup.fields()) {
      const std::optional<FitSetting> setting = settingByField(field);
      if (!setting || setting->valueType != FitSetting::kValueTypeBoolean) continue;
      auto* row = new BooleanMenuFieldViewController(field, *setting, mFieldChangeNotificationName,
                                                     getDescriptionIndicator(setting->type), mFieldsView);
      fields->addWidget(row);
      mFieldVCs << row;
    }
    for (const FitMenuGroup& child : mFitMenuGroup.childGroups()) {
      auto* editor =
          new SettingsMenuGroupViewController(child, *mSettings, mApplicability, mConfig, mActiveItem, mSubGroupsView);
      subGroups->addWidget(editor);
      mGroupsVCs << editor;
    }
  } else {
    for (const FitMenuGroup& child : mFitMenuGroup.childGroups()) {
      auto* editor = new SettingsMenuGroupViewController(child, mApplicability, mActiveItem, mSubGroupsView);
      subGroups->addWidget(editor);
      mGroupsVCs << editor;
    }
  }
  setHeaderDisplay();
  setFieldsDisplay();
  setAdditionalDescriptionsDisplay();
  if (!mFieldChangeNotificationName.isEmpty())
    platform::NotificationCenter::defaultCenter().post(mFieldChangeNotificationName);
}

std::optional<FitSetting> SettingsMenuGroupViewController::settingByField(const FitMenuField& field) const {
  if (!mSettings) return std::nullopt;
  for (const FitSetting& setting : *mSettings) {
    if (setting.type != field.type()) continue;
    if (setting.valueType == 0) return std::nullopt;
    return setting;
  }
  return std::nullopt;
}

QString SettingsMenuGroupViewController::getDescriptionIndicator(qint32 settingType) {
  if (!appliesWithRadar(settingType)) return {};
  const QString note = localizedString(QStringLiteral("ApplicableToVormo"));
  if (!mAllAdditionalDescriptions.contains(note)) {
    const QString mark(mAllAdditionalDescriptions.size() + 1, QLatin1Char('*'));
    mAllAdditionalDescriptions.insert(note, mark);
    mFieldDescriptionText += mark + note + QLatin1Char('\n');
  }
  return mAllAdditionalDescriptions.value(note);
}

void SettingsMenuGroupViewController::setHeaderDisplay() {
  const qint64 index = mFitMenuGroup.index();
  if (index == kManualModesGroup || index == kAutomatedGroup) {
    mGroupTitle->setText(
        localizedString(QString::fromLatin1(index == kManualModesGroup ? "ManualSettings" : "AutomatedSettings")));
    return;
  }
  mGroupTitle->hide();
  mGroupLine->hide();
}

void SettingsMenuGroupViewController::setFieldsDisplay() {
  if (mFieldVCs.isEmpty()) {
    mSaveBtn->hide();
    mFieldsView->hide();
  }
  if (mGroupsVCs.isEmpty()) mSubGroupsView->hide();
}

void SettingsMenuGroupViewController::setAdditionalDescriptionsDisplay() {
  if (!mSettings && !mNoFields) {
    const QString model = mDevice ? mDevice->model() : QString();
    mFieldDescriptions->setText(fillText(QStringLiteral("ChangeSettingsPlugInDevice"), {model}));
    mFieldDescriptions->show();
    return;
  }
  if (!mFieldDescriptionText.isEmpty()) {
    mFieldDescriptions->setText(mFieldDescriptionText.trimmed());
    mFieldDescriptions->show();
    return;
  }
  mFieldDescriptions->hide();
}

void SettingsMenuGroupViewController::setDisabledFields() {
  BooleanMenuFieldViewController* firstOn = nullptr;
  int on = 0;
  for (BooleanMenuFieldViewController* row : mFieldVCs) {
    if (row->valueType() != FitSetting::kValueTypeBoolean) continue;
    row->setIsEnabled(true);
    if (!row->isOn()) continue;
    if (++on > 1) break;
    firstOn = row;
  }
  // The last mode that is on cannot be switched off.
  if (on == 1 && firstOn) firstOn->setIsEnabled(false);
}

QList<FitSetting> SettingsMenuGroupViewController::getSettings() const {
  QList<FitSetting> settings;
  for (const BooleanMenuFieldViewController* row : mFieldVCs) settings << row->asFitSetting();
  for (const SettingsMenuGroupViewController* child : mGroupsVCs) settings << child->getSettings();
  return settings;
}

void SettingsMenuGroupViewController::saveClicked() {
  if (mConfig) mConfig->saveSettings();
}
