#pragma once
// The wizard page for a map update that fits on the device only when the language files of
// all but one language are removed: it lists the languages the waiting map operation offers
// (the locales of its remove-files prerequisite) by name, preselects the device's language
// (else the computer's first preferred one, else the first), and tells the operation which
// language to keep.

#include "client/UI/Update/Interrogator/InstallPageInputs.h"
#include "client/UI/Util/ActiveItem.h"

#include <QAbstractListModel>
#include <QWidget>

class QComboBox;
class QLabel;
class QPushButton;
class ServiceClient;

struct LanguagePack {
  QString locale;       // normalised
  QString displayName;  // the language's name, with "*" when it loses voice commands
  bool asrFeatureLoss = false;

  LanguagePack(const QString& localeCode, bool asrFeatureLoss);
};

class LanguageListModel : public QAbstractListModel {
  Q_OBJECT

 public:
  using QAbstractListModel::QAbstractListModel;
  // The packs of these locale codes, by name without regard to case.
  void build(const QStringList& locales);
  const QList<LanguagePack>& packs() const { return mPacks; }
  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;

 private:
  QList<LanguagePack> mPacks;
};

class ChooseLanguageViewController : public QWidget {
  Q_OBJECT

 public:
  // `preferredLanguages`: the computer's preferred languages, first most wanted.
  ChooseLanguageViewController(ServiceClient& client, ActiveItem& activeItem, InstallPageInputs inputs,
                               QStringList preferredLanguages = systemPreferredLanguages(), QWidget* parent = nullptr);

  static QStringList systemPreferredLanguages();
  // The row preselected for this device language and preferred languages.
  static int preselectedRow(const QList<LanguagePack>& packs, const QString& deviceLanguage,
                            const QStringList& preferredLanguages);

  const LanguageListModel& languages() const { return mModel; }
  int selectedRow() const;
  void selectRow(int row);
  void chooseLanguagePack();
  void cancelUpdate();

 private:
  void selectedLanguageChanged();

  ServiceClient& mClient;
  ClientDevicePtr mDevice;
  InstallPageInputs mInputs;
  Prerequisite mPrerequisite;
  LanguageListModel mModel;
  bool mDone = false;
  QComboBox* mLanguageList = nullptr;
  QLabel* mAsrWarningText = nullptr;
  QPushButton* mContinueButton = nullptr;
  QPushButton* mCancelButton = nullptr;
};
