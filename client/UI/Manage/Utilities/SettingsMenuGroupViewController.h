#pragma once
// One group of a device's settings menu in the device settings editor: a header (the automatic
// settings, group 0, or the light modes, group 1), a row for each field that has an on/off
// setting, a note that explains the rows' marks, a Save button, and below them one editor per
// child group, built the same way. Without settings (the device is not connected) a group shows
// its header and, where it has fields, the prompt to connect the device.
//
// Among the light modes at least one stays on: the last mode that is on cannot be switched off.

#include "DeviceFoundation/FitMenu.h"
#include "core/device/ClientDevice.h"
#include "platform/NotificationCenter.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QWidget>
#include <optional>

class ActiveItem;
class BooleanMenuFieldViewController;
class ConfigureSettingsPodViewController;
class QLabel;
class QPushButton;
class QVBoxLayout;

class SettingsMenuGroupViewController : public QWidget {
  Q_OBJECT

 public:
  static constexpr qint64 kAutomatedGroup = 0;
  static constexpr qint64 kManualModesGroup = 1;

  // The editing form, with the settings read from the device.
  SettingsMenuGroupViewController(const FitMenuGroup& group, const QList<FitSetting>& settings, qint32 applicability,
                                  ConfigureSettingsPodViewController* config, ActiveItem& activeItem,
                                  QWidget* parent = nullptr);
  // The form without values while the device is not connected.
  SettingsMenuGroupViewController(const FitMenuGroup& group, qint32 applicability, ActiveItem& activeItem,
                                  QWidget* parent = nullptr);
  ~SettingsMenuGroupViewController() override;

  // The rows' settings, then those of each child group, depth first.
  QList<FitSetting> getSettings() const;
  void saveClicked();

  const FitMenuGroup& fitMenuGroup() const { return mFitMenuGroup; }
  const QList<BooleanMenuFieldViewController*>& fieldVCs() const { return mFieldVCs; }
  const QList<SettingsMenuGroupViewController*>& groupsVCs() const { return mGroupsVCs; }
  const QString& fieldDescriptionText() const { return mFieldDescriptionText; }
  bool isConnectedForm() const { return mSettings.has_value(); }
  QLabel* groupTitle() const { return mGroupTitle; }
  QLabel* fieldDescriptions() const { return mFieldDescriptions; }
  QPushButton* saveButton() const { return mSaveBtn; }
  QWidget* fieldsView() const { return mFieldsView; }

  // Keeps one light mode on: run whenever a row of the light modes changes.
  void setDisabledFields();

 private:
  void build();
  std::optional<FitSetting> settingByField(const FitMenuField& field) const;
  QString getDescriptionIndicator(qint32 settingType);
  void setHeaderDisplay();
  void setFieldsDisplay();
  void setAdditionalDescriptionsDisplay();

  std::shared_ptr<const ClientDevice> mDevice;
  ActiveItem& mActiveItem;
  FitMenuGroup mFitMenuGroup;
  std::optional<QList<FitSetting>> mSettings;
  qint32 mApplicability = 0;
  QPointer<ConfigureSettingsPodViewController> mConfig;
  QList<BooleanMenuFieldViewController*> mFieldVCs;
  QList<SettingsMenuGroupViewController*> mGroupsVCs;
  QString mFieldDescriptionText;
  QHash<QString, QString> mAllAdditionalDescriptions;
  QString mFieldChangeNotificationName;
  platform::NotificationObserver mFieldChangeObserver;
  bool mNoFields = false;

  QVBoxLayout* mLayout = nullptr;
  QLabel* mGroupTitle = nullptr;
  QWidget* mGroupLine = nullptr;
  QWidget* mFieldsView = nullptr;
  QLabel* mFieldDescriptions = nullptr;
  QPushButton* mSaveBtn = nullptr;
  QWidget* mSubGroupsView = nullptr;
};
