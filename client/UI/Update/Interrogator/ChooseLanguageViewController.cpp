#include "client/UI/Update/Interrogator/ChooseLanguageViewController.h"

#include "client/UI/Shared/ConnectDeviceWindowController.h"
#include "client/UI/Util/ActiveItem.h"
#include "client/UI/Util/ServiceClient.h"
#include "client/UI/Widgets/PageFrame.h"
#include "client/Util/Texts.h"
#include "client/Util/WidgetHelpers.h"
#include "core/updates/map/MapUpdateRecords.h"
#include "core/util/LocaleHelper.h"
#include "platform/Log.h"

#include <QComboBox>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <algorithm>

namespace {
QString normalized(const QString& code) {
  // "de-AT" and "de_AT" read alike.
  QString underscored = code;
  underscored.replace(QLatin1Char('-'), QLatin1Char('_'));
  return LocaleHelper::normalizeLocale(underscored).value_or(QString());
}
}  // namespace

LanguagePack::LanguagePack(const QString& localeCode, bool loss)
    : locale(normalized(localeCode).isEmpty() ? localeCode : normalized(localeCode)),
      displayName(LocaleHelper::getFriendlyLocale(locale).value_or(locale) + (loss ? QStringLiteral("*") : QString())),
      asrFeatureLoss(loss) {}

void LanguageListModel::build(const QStringList& locales, const QStringList& withoutVoiceData) {
  beginResetModel();
  mPacks.clear();
  for (const QString& code : locales) mPacks.append(LanguagePack(code, withoutVoiceData.contains(code)));
  std::stable_sort(mPacks.begin(), mPacks.end(), [](const LanguagePack& a, const LanguagePack& b) {
    return a.displayName.compare(b.displayName, Qt::CaseInsensitive) < 0;
  });
  endResetModel();
}

int LanguageListModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(mPacks.size()); }

QVariant LanguageListModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= mPacks.size() || role != Qt::DisplayRole) return {};
  return mPacks.at(index.row()).displayName;
}

ChooseLanguageViewController::ChooseLanguageViewController(ServiceClient& client, ActiveItem& activeItem,
                                                           InstallPageInputs inputs, QStringList preferredLanguages,
                                                           QWidget* parent)
    : QWidget(parent), mClient(client), mDevice(activeItem.device()), mInputs(std::move(inputs)) {
  PageFrame frame(this, "ChooseLanguageViewController", QString());
  mInputs.wizard = mInputs.wizardHost();
  for (const Prerequisite& p : mInputs.prerequisites)
    if (p.prerequisiteType() == Prerequisite::RemoveFiles) mPrerequisite = p;
  const QStringList locales = mPrerequisite.locales().value_or(QStringList());
  QStringList withoutVoiceData;
  const QStringList asrTypes = mDevice ? mDevice->asrDataTypes() : QStringList();
  IPCServiceProtocol* service = mClient.service();
  if (!asrTypes.isEmpty() && service)
    if (const std::optional<UpdateGroup> group = service->updatesForDevice(mDevice->unitID()))
      withoutVoiceData = localesWithoutVoiceData(locales, *group, asrTypes);
  mModel.build(locales, withoutVoiceData);

  QLabel* header = frame.title(localizedString(QStringLiteral("ChooseLanguageHeader")), "headerText");
  frame.message(localizedString(QStringLiteral("ChooseLanguageBody")), "messageText");
  mLanguageList = new QComboBox(this);
  mLanguageList->setObjectName(QStringLiteral("languageList"));
  header->setBuddy(mLanguageList);
  mLanguageList->setModel(&mModel);
  mLanguageList->setToolTip(localizedString(QStringLiteral("ChooseLanguageHelp")));
  frame.column()->addWidget(mLanguageList);
  mAsrWarningText = frame.message(QString(), "asrWarningText");
  frame.column()->addStretch();
  auto* cancelButton = new QPushButton(localizedString(QStringLiteral("Cancel")), this);
  cancelButton->setObjectName(QStringLiteral("cancelButton"));
  frame.addCancelButton(cancelButton, nullptr);
  QPushButton* continueButton =
      frame.addButton(new QPushButton(localizedString(QStringLiteral("Continue")), this), "continueButton");

  mLanguageList->setCurrentIndex(
      preselectedRow(mModel.packs(), mDevice ? mDevice->activeLanguage() : QString(), preferredLanguages));
  connect(mLanguageList, &QComboBox::currentIndexChanged, this, [this] { selectedLanguageChanged(); });
  connect(continueButton, &QPushButton::clicked, this, &ChooseLanguageViewController::chooseLanguagePack);
  connect(cancelButton, &QPushButton::clicked, this, &ChooseLanguageViewController::cancelUpdate);
  selectedLanguageChanged();
}

QStringList ChooseLanguageViewController::systemPreferredLanguages() { return QLocale::system().uiLanguages(); }

bool ChooseLanguageViewController::supportsAsr(const LanguagePackUpdate& pack, const QStringList& asrTypes) {
  return std::any_of(pack.mapUpdates().cbegin(), pack.mapUpdates().cend(),
                     [&](const AdditionalContent& content) { return asrTypes.contains(content.contentType()); });
}

QStringList ChooseLanguageViewController::localesWithoutVoiceData(const QStringList& locales, const UpdateGroup& group,
                                                                  const QStringList& asrTypes) {
  QStringList out;
  if (asrTypes.isEmpty()) return out;
  for (const QString& code : locales) {
    const QString locale = normalized(code);
    for (const LanguagePackUpdate& pack : group.languagePacks()) {
      if (normalized(pack.localeCode()) != locale || locale.isEmpty()) continue;
      if (!supportsAsr(pack, asrTypes)) out << code;
      break;
    }
  }
  return out;
}

int ChooseLanguageViewController::preselectedRow(const QList<LanguagePack>& packs, const QString& deviceLanguage,
                                                 const QStringList& preferredLanguages) {
  if (packs.isEmpty()) return -1;
  const QString wanted = !deviceLanguage.isEmpty() ? deviceLanguage : preferredLanguages.value(0);
  if (wanted.isEmpty()) return 0;
  const QString locale = normalized(wanted);
  for (int row = 0; row < packs.size(); ++row)
    if (!locale.isEmpty() && packs.at(row).locale == locale) return row;
  return 0;
}

int ChooseLanguageViewController::selectedRow() const { return mLanguageList->currentIndex(); }

void ChooseLanguageViewController::selectRow(int row) { mLanguageList->setCurrentIndex(row); }

void ChooseLanguageViewController::selectedLanguageChanged() {
  const int row = selectedRow();
  const bool loss = row >= 0 && row < mModel.packs().size() && mModel.packs().at(row).asrFeatureLoss;
  if (loss)
    mAsrWarningText->setText(fillText(
        QStringLiteral("ASRNotSupported"),
        {LocaleHelper::getFriendlyLocale(mModel.packs().at(row).locale).value_or(mModel.packs().at(row).locale)}));
  mAsrWarningText->setVisible(loss);
}

void ChooseLanguageViewController::chooseLanguagePack() {
  const int row = selectedRow();
  if (mDone || row < 0 || row >= mModel.packs().size()) return;
  const quint32 unit = mDevice ? mDevice->unitID() : mInputs.unitID;
  mDone = true;
  ensureDeviceConnected(mClient, unit, this, [=, this](bool connected) {
    if (!connected) {
      mInputs.wizard->cancelWizard();
      return;
    }
    if (row >= mModel.packs().size()) return;
    const LanguagePack& pack = mModel.packs().at(row);
    DLOG_INFO("ChooseLanguageViewController - keeping language {}", pack.displayName);
    ContinueMapUpdateRequest request;
    request.setUnitID(unit);
    request.setToken(mInputs.token);
    const MapContentPtr recommended = mInputs.update.recommendedContent();
    request.setPartNumber(recommended ? recommended->partNumber() : QString());
    request.setLocales(QStringList{pack.locale});
    if (IPCServiceProtocol* service = mClient.service()) service->continueMapUpdate(request);
    mInputs.wizard->navigateToNextStep();
  });
}

void ChooseLanguageViewController::cancelUpdate() {
  DLOG_INFO("ChooseLanguageViewController - user cancelled the update");
  mDone = true;
  mInputs.wizard->cancelWizard();
}
