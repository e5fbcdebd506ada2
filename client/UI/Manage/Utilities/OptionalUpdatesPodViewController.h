#pragma once
// The optional updates pod: the device's optional language packs and other software in two
// groups that open and close, each row with a tick box, its name and size; "Install Now"
// installs the ticked ones through the client operation queue (language packs first, smallest
// first) and removes the installed rows when all went well.

#include "client/UI/Manage/DeviceTabParts.h"
#include "client/UI/Manage/ManageRowModels.h"
#include "client/UI/Manage/Utilities/UtilityPod.h"
#include "client/UI/Util/ServiceClient.h"
#include "core/device/ClientDevice.h"

#include <QPointer>
#include <memory>

class QLabel;
class QPushButton;
class QToolButton;
class QVBoxLayout;
class UtilitiesViewController;

class OptionalUpdatesPodViewController : public UtilityPod {
  Q_OBJECT

 public:
  OptionalUpdatesPodViewController(DeviceTabParts parts, UtilitiesViewController* utilities, QWidget* parent = nullptr);

  const QList<OptionalUpdateItemModel>& languagePacks() const { return mLanguagePacks; }
  const QList<OptionalUpdateItemModel>& optionalUpdates() const { return mOptionalUpdates; }
  QPushButton* installNowButton() const { return mInstallNow; }
  QToolButton* languageDisclosureButton() const { return mLanguage.disclosure; }
  QToolButton* otherDisclosureButton() const { return mOther.disclosure; }
  QLabel* languagePackEmptyLabel() const { return mLanguage.empty; }
  QLabel* optionalUpdatesEmptyLabel() const { return mOther.empty; }

  void loadUpdates();
  void languageDisclosureClicked();
  void otherDisclosureClicked();
  // Ticks or unticks a row (language pack or other software) and follows it with the button.
  void setSelected(bool languagePack, int row, bool selected);
  void itemCheckBoxClicked();
  void installNowClicked();
  // The chosen updates installed, once the device is connected, and followed in their window.
  void install(quint32 unit);

 private:
  struct Group {
    QToolButton* disclosure = nullptr;
    QWidget* box = nullptr;
    QVBoxLayout* rows = nullptr;
    QLabel* empty = nullptr;
  };
  Group makeGroup(const char* labelKey, const char* emptyKey);
  void showRows(Group& group, bool languagePack);
  void updateHeight(Group& group, const QList<OptionalUpdateItemModel>& rows);
  void updateLanguagesHeight();
  void updateOtherSoftwareHeight();

  DeviceTabParts mParts;
  QPointer<UtilitiesViewController> mUtilities;
  QList<OptionalUpdateItemModel> mLanguagePacks;
  QList<OptionalUpdateItemModel> mOptionalUpdates;
  Group mLanguage;
  Group mOther;
  QPushButton* mInstallNow = nullptr;
};
