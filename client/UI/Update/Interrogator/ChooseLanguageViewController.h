#pragma once
// The wizard page for a map update that fits on the device only when the language files of
// all but one language are removed: it lists the languages the waiting map operation offers
// (the locales of its remove-files prerequisite) by name, preselects the device's language
// (else the computer's first preferred one, else the first), and tells the operation which
// language to keep. When the device has voice-command (speech-recognition) data, a language
// whose pack in the device's update group carries none of the device's kinds of that data is
// marked with "*" and warned about when chosen.

#include "client/UI/Shared/InstallPageInputs.h"
#include "client/UI/Util/ActiveItem.h"
#include "core/updates/UpdateGroup.h"

#include <QAbstractListModel>
#include <QWidget>

class QComboBox;
class QLabel;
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
  // The packs of these locale codes, by name without regard to case; those of
  // `withoutVoiceData` (codes as in `locales`) lose the device's voice commands.
  void build(const QStringList& locales, const QStringList& withoutVoiceData = {});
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
  // Whether the pack carries voice-command data of one of these kinds.
  static bool supportsAsr(const LanguagePackUpdate& pack, const QStringList& asrTypes);
  // The locales whose pack in the group lacks the device's voice-command data (none when the
  // device has none; a locale without a pack in the group is not marked).
  static QStringList localesWithoutVoiceData(const QStringList& locales, const UpdateGroup& group,
                                             const QStringList& asrTypes);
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
};
