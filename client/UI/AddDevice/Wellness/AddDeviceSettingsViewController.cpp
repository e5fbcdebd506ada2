#include "client/UI/AddDevice/Wellness/AddDeviceSettingsViewController.h"

#include "client/UI/AddDevice/AddDeviceData.h"
#include "client/UI/AddDevice/AddDeviceLabels.h"
#include "client/UI/AddDevice/NicknameViewController.h"
#include "client/UI/Shared/AddDeviceImages.h"
#include "client/UI/Shared/PrivacyPolicyUtilities.h"
#include "client/UI/Shared/UpdatePageArguments.h"
#include "client/UI/Shared/WizardDelegate.h"
#include "client/UI/Util/WebLinks.h"
#include "client/UI/Util/WorkGroup.h"
#include "client/UI/Widgets/Buttons.h"
#include "client/UI/Widgets/ErrorButton.h"
#include "client/UI/Widgets/Hover/HoverButton.h"
#include "client/Util/Colors.h"
#include "client/Util/TextFieldLengthFormatter.h"
#include "client/Util/WidgetHelpers.h"
#include "core/Shared/Query/ServerRequest.h"
#include "core/Shared/Query/ServerRequestErrors.h"
#include "core/util/LocaleHelper.h"
#include "platform/Log.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QStackedWidget>
#include <QToolTip>
#include <QVBoxLayout>
#include <algorithm>
#include <mutex>

namespace add_device_settings {

namespace {

QVariantMap& storedLanguageMap() {
  static QVariantMap map;
  return map;
}

}  // namespace

std::optional<QString> convertToKinexaSupportedLanguage(const std::optional<QString>& code) {
  if (!code) return std::nullopt;
  if (code->compare(QLatin1String("pt-BR"), Qt::CaseInsensitive) == 0) return QStringLiteral("pt_br");
  if (*code == QLatin1String("us")) return QStringLiteral("en");
  if (*code == QLatin1String("nb") || *code == QLatin1String("nn")) return QStringLiteral("no");
  return code;
}

QStringList LanguageList::shownKeys() const {
  QStringList keys = names.keys();
  std::stable_sort(keys.begin(), keys.end(), [this](const QString& a, const QString& b) {
    return QString::localeAwareCompare(names.value(a), names.value(b)) < 0;
  });
  return keys;
}

std::optional<LanguageList> buildLanguageList(const QStringList& deviceLanguages, const QVariantMap& serviceLanguages,
                                              const QString& preferredLanguage) {
  if (deviceLanguages.size() == 1) return std::nullopt;
  LanguageList list;
  if (!deviceLanguages.isEmpty()) {
    for (const QString& code : deviceLanguages) {
      const std::optional<QString> converted = convertToKinexaSupportedLanguage(code);
      if (!converted || !serviceLanguages.contains(*converted)) continue;
      const QString key = converted->toLower();
      if (const std::optional<QString> name = LocaleHelper::getFriendlyLocale(key)) list.names.insert(key, *name);
    }
  } else {
    for (auto it = serviceLanguages.cbegin(); it != serviceLanguages.cend(); ++it) {
      const QString key = it.key().toLower();
      if (const std::optional<QString> name = LocaleHelper::getFriendlyLocale(key)) list.names.insert(key, *name);
    }
  }
  if (!list.names.isEmpty()) {
    const QString preferred =
        preferredLanguage == QLatin1String("pt-BR") ? QStringLiteral("pt_br") : preferredLanguage.left(2);
    list.chosen = list.names.contains(preferred) ? preferred : list.names.firstKey();
  }
  setLanguageMapOnce(serviceLanguages);
  return list;
}

const QVariantMap& languageMap() { return storedLanguageMap(); }

void setLanguageMapOnce(const QVariantMap& serviceLanguages) {
  static std::once_flag once;
  std::call_once(once, [&] { storedLanguageMap() = serviceLanguages; });
}

QString shortNameError(const QString& shortName) {
  if (shortName.isEmpty()) return QStringLiteral("WellnessRequiredField");
  static const QRegularExpression pattern(QStringLiteral("^[A-Z1-9]{1,4}$"));
  if (!pattern.match(shortName).hasMatch()) return QStringLiteral("ShortNameInvalid");
  return {};
}

Choices defaultsFromProfile(const std::optional<WellnessData>& stored, Choices choices) {
  if (!stored) return choices;
  choices.units = profile_values::unitsOf(stored->unitPreference());
  if (const std::optional<int> format = profile_values::timeFormatOf(stored->timeFormat()))
    choices.timeFormat = *format;
  choices.golfHand = stored->handedness() == QLatin1String("LEFT") ? kLeft : kRight;
  return choices;
}

WellnessData buildWellnessData(const Choices& choices, bool golfSwingHidden,
                               const std::optional<WellnessData>& stored) {
  const QString units = profile_values::unitsName(choices.units);
  const QString time = profile_values::timeFormatName(choices.timeFormat);
  std::optional<QString> hand;
  if (!golfSwingHidden) hand = choices.golfHand == kLeft ? QStringLiteral("LEFT") : QStringLiteral("RIGHT");
  if (!stored) return WellnessData(units, std::nullopt, 0, 0, 0, -1, -1, std::nullopt, time, std::nullopt, hand);
  return WellnessData(units, stored->gender(), stored->height(), stored->weight(), stored->activityLevel(),
                      stored->sleepSecondsFromMidnight(), stored->wakeSecondsFromMidnight(), stored->birthdate(), time,
                      std::nullopt, hand);
}

QJsonObject wristAndOrientationSettings(std::optional<int> wrist, std::optional<int> orientation) {
  QJsonObject settings;
  settings.insert(QStringLiteral("mountingSide"),
                  wrist ? QJsonValue(*wrist == kLeft ? QStringLiteral("LEFT") : QStringLiteral("RIGHT"))
                        : QJsonValue(QJsonValue::Null));
  settings.insert(QStringLiteral("screenOrientation"),
                  orientation
                      ? QJsonValue(*orientation == kPortrait ? QStringLiteral("PORTRAIT") : QStringLiteral("LANDSCAPE"))
                      : QJsonValue(QJsonValue::Null));
  return settings;
}

}  // namespace add_device_settings

using namespace add_device_settings;

namespace {

QComboBox* popUp(const char* name, const QStringList& keys, QWidget* parent) {
  auto* box = new QComboBox(parent);
  box->setObjectName(QString::fromLatin1(name));
  for (const QString& key : keys) box->addItem(localizedString(key));
  return box;
}

}  // namespace

// ---- The web calls

AddDeviceSettingsViewController::Lookups AddDeviceSettingsViewController::Lookups::web() {
  Lookups l;
  l.deviceSettings =
      [](quint32 unit, const OAuthInfo& oauth,
         std::function<void(std::optional<GetKinexaDeviceSettingsResponse>, std::optional<Error>)> done) {
        performTypedRequest(std::make_shared<GetKinexaDeviceSettingsDelegate>(unit, oauth),
                            [done](const std::optional<GetKinexaDeviceSettingsResponse>& settings,
                                   const std::optional<Error>& error) { done(settings, error); });
      };
  auto save = [](std::shared_ptr<TypedServerRequestDelegate<QByteArray>> delegate, Done done) {
    performTypedRequest<QByteArray>(
        std::move(delegate), [done](const std::optional<QByteArray>& result, const std::optional<Error>& error) {
          // Success is a result without an error.
          if (!error && !result) return done(serverRequestError(kServerRequestParseError, QStringLiteral("No result")));
          done(error);
        });
  };
  l.setLanguage = [save](qint32 language, quint32 unit, const OAuthInfo& oauth, Done done) {
    save(std::make_shared<SetDeviceLanguageOnKinexaDelegate>(language, unit, oauth), std::move(done));
  };
  l.setWristAndOrientation = [save](const QJsonObject& settings, quint32 unit, const OAuthInfo& oauth, Done done) {
    save(std::make_shared<SetKinexaDeviceSettingsDelegate>(settings, unit, oauth), std::move(done));
  };
  l.setShortName = [save](const QString& shortName, quint32 unit, const OAuthInfo& oauth, Done done) {
    save(std::make_shared<SetKinexaShortNameDelegate>(unit, shortName, oauth), std::move(done));
  };
  l.preferredLanguage = [] { return QLocale::system().uiLanguages().value(0); };
  return l;
}

// ---- Setting up

AddDeviceSettingsViewController::AddDeviceSettingsViewController(AddDeviceData* data, ClientDevicePtr device,
                                                                 OAuthUtil& oauthUtil, Lookups lookups,
                                                                 std::shared_ptr<NicknameService> nicknames,
                                                                 QWidget* parent)
    : QWidget(parent),
      mDeviceData(data),
      mDevice(std::move(device)),
      mOAuthUtil(oauthUtil),
      mLookups(std::move(lookups)) {
  setObjectName(QStringLiteral("AddDeviceSettingsViewController"));
  QVBoxLayout* layout = add_device::stepLayout(this);
  mViews = add_device::stepStack(this, layout);

  mSpinnerView = add_device::spinnerView("spinnerView", "pageSpinner", this, &mPageSpinner);
  mViews->addWidget(mSpinnerView);

  if (!nicknames) nicknames = std::make_shared<KinexaNicknameService>(mOAuthUtil);
  mNicknameEntry = add_device::nicknameEntry(this, mDeviceData, mDevice, std::move(nicknames), this);
  buildForm();
  mViews->addWidget(mFormView);

  mNextButton = add_device::nextButtonRow(this, layout);
  connect(mNextButton, &QPushButton::clicked, this, &AddDeviceSettingsViewController::nextButtonPressed);

  // The wizard makes its pages before the account step signs in: what depends on the sign-in
  // is done when the page first shows.
  showForm();
}

AddDeviceSettingsViewController::~AddDeviceSettingsViewController() {
  *mAlive = false;
  mNicknameEntry->setDelegate(nullptr);
}

quint32 AddDeviceSettingsViewController::unit() const { return mDevice ? mDevice->unitID() : 0; }

QWidget* AddDeviceSettingsViewController::shownView() const { return mViews->currentWidget(); }

QString AddDeviceSettingsViewController::deviceLanguageSelection() const { return mLanguages.chosen; }

void AddDeviceSettingsViewController::buildForm() {
  mFormView = new QWidget(this);
  mFormView->setObjectName(QStringLiteral("formView"));
  auto* layout = new QVBoxLayout(mFormView);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(add_device::stepHeader(localizedString(QStringLiteral("Settings")), "headerField", mFormView));

  auto* grid = new QGridLayout;
  grid->setHorizontalSpacing(16);
  grid->setVerticalSpacing(10);
  int row = 0;
  auto label = [this](const char* key, const char* name) {
    QLabel* l = add_device::stepText(localizedString(QString::fromLatin1(key)), name, mFormView);
    l->setWordWrap(false);
    return l;
  };
  auto addRow = [&](QLabel* title, const QList<QWidget*>& widgets, QList<QWidget*>* group,
                    Qt::Alignment align = Qt::AlignVCenter) {
    add_device::addFormRow(grid, row, title, widgets, group, align | Qt::AlignLeft);
  };

  // The nickname, with its note below.
  auto* nicknameEntryContainer = new QWidget(mFormView);
  nicknameEntryContainer->setObjectName(QStringLiteral("nicknameEntryContainer"));
  nicknameEntryContainer->setMinimumWidth(300);
  setAndPinSubview(nicknameEntryContainer, mNicknameEntry);
  QLabel* nicknameTitle = label("DeviceNickname", "nicknameHeaderField");
  // The field is read by the title it has on this page.
  mNicknameEntry->nameField()->setAccessibleName(nicknameTitle->text());
  addRow(nicknameTitle, {nicknameEntryContainer}, nullptr);
  grid->addWidget(add_device::stepText(localizedString(QStringLiteral("DeviceNicknameExplanation")),
                                       "nicknameNoteField", mFormView),
                  row++, 1);

  mLanguagePopUp = new QComboBox(mFormView);
  mLanguagePopUp->setObjectName(QStringLiteral("deviceLanguages"));
  addRow(label("Language", "languageLabel"), {mLanguagePopUp}, &mLanguageRow);
  connect(mLanguagePopUp, &QComboBox::currentIndexChanged, this, [this](int index) {
    const QString key = mLanguagePopUp->itemData(index).toString();
    if (!key.isEmpty()) mLanguages.chosen = key;
  });

  mGolfSwingPopUp =
      popUp("golfHandednesses", {QStringLiteral("GolfProfileRightHanded"), QStringLiteral("GolfProfileLeftHanded")},
            mFormView);
  addRow(label("GolfSwing", "golfSwingLabel"), {mGolfSwingPopUp}, &mGolfSwingRow);
  connect(mGolfSwingPopUp, &QComboBox::currentIndexChanged, this, [this](int i) { mChoices.golfHand = i; });

  mWristPopUp = popUp("wrists", {QStringLiteral("WellnessRight"), QStringLiteral("WellnessLeft")}, mFormView);
  addRow(label("Wrist", "wristLabel"), {mWristPopUp}, &mWristRow);
  connect(mWristPopUp, &QComboBox::currentIndexChanged, this, [this](int i) { mWristIndex = i; });

  // The orientation: the two pictures with their names, the choice and its help.
  auto picture = [this](const char* image, const char* name, const char* textKey, const char* labelName) {
    auto* box = new QWidget(mFormView);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    auto* view = new QLabel(box);
    view->setObjectName(QString::fromLatin1(name));
    view->setPixmap(add_device_images::image(QString::fromLatin1(image)));
    view->setStyleSheet(
        QStringLiteral("QLabel { border: 1px solid %1; }").arg(Colors::sharedInstance().customMediumGrey.name()));
    view->setAlignment(Qt::AlignCenter);
    column->addWidget(view, 0, Qt::AlignHCenter);
    QLabel* caption = add_device::stepText(localizedString(QString::fromLatin1(textKey)), labelName, box);
    caption->setAlignment(Qt::AlignHCenter);
    column->addWidget(caption);
    return box;
  };
  mOrientationPopUp =
      popUp("screenOrientations",
            {QStringLiteral("ScreenOrientationLandscape"), QStringLiteral("ScreenOrientationPortrait")}, mFormView);
  connect(mOrientationPopUp, &QComboBox::currentIndexChanged, this, [this](int i) { mOrientationIndex = i; });
  mOrientationHelp = new QPushButton(mFormView);
  mOrientationHelp->setObjectName(QStringLiteral("screenOrientationHelpButton"));
  mOrientationHelp->setIcon(style()->standardIcon(QStyle::SP_MessageBoxQuestion));
  mOrientationHelp->setFlat(true);
  mOrientationHelp->setToolTip(localizedString(QStringLiteral("ScreenOrientationHelp")));
  mOrientationHelp->setAccessibleName(mOrientationHelp->toolTip());
  connect(mOrientationHelp, &QPushButton::clicked, this,
          &AddDeviceSettingsViewController::screenOrientationHelpClicked);
  addRow(label("WellnessScreenOrientation", "screenOrientationLabel"),
         {picture("Ostrel_Add_Settings_Landscape", "landscapeImage", "ScreenOrientationLandscape",
                  "landscapeOrientationLabel"),
          picture("Ostrel_Add_Settings_Portrait", "portraitImage", "ScreenOrientationPortrait",
                  "portraitOrientationLabel"),
          mOrientationPopUp, mOrientationHelp},
         &mOrientationRow, Qt::AlignTop);

  // The short name of a scale.
  mShortNameField = new QLineEdit(mFormView);
  mShortNameField->setObjectName(QStringLiteral("shortNameInputField"));
  mShortNameField->setMaximumWidth(80);
  mShortNameLengthFormatter = new TextFieldLengthFormatter(mShortNameField);
  mShortNameLengthFormatter->setMaximumLength(kMaxShortNameLength);
  mShortNameField->setValidator(mShortNameLengthFormatter);
  connect(mShortNameField, &QLineEdit::textEdited, this, &AddDeviceSettingsViewController::shortNameEdited);
  mShortNameError = new ErrorButton(mFormView);
  mShortNameError->setObjectName(QStringLiteral("shortNameErrorButton"));
  mShortNameError->hide();
  addRow(label("YourNameOrInitials", "shortNameLabel"), {mShortNameField, mShortNameError}, &mShortNameRow);
  QLabel* shortNameNote = add_device::stepText(localizedString(QStringLiteral("YourNameOrInitialsExplanation")),
                                               "shortNameNoteField", mFormView);
  grid->addWidget(shortNameNote, row++, 1);
  mShortNameRow << shortNameNote;
  grid->setColumnStretch(1, 1);
  layout->addLayout(grid);
  layout->addStretch(1);

  auto* privacy = LinkButton::linkButtonWithTitle(
      localizedString(QStringLiteral("ViewPrivacyStatement")), [this] { viewPrivacyStatementClicked(); }, mFormView);
  privacy->setObjectName(QStringLiteral("viewPrivacyStatementLink"));
  layout->addWidget(privacy, 0, Qt::AlignLeft);
}

// Each time the page is about to be shown; the settings' answer shows wrist, orientation and
// language later.
void AddDeviceSettingsViewController::appearing() {
  const Capabilities caps = mDevice && mDevice->capabilities() ? *mDevice->capabilities() : Capabilities();
  mWristHidden = true;
  mOrientationHidden = true;
  mLanguageHidden = true;
  mShortNameHidden = !caps.isWifiScale();
  mGolfSwingHidden = !caps.supportsHandedness();
  {
    const QSignalBlocker quiet(mGolfSwingPopUp);
    mGolfSwingPopUp->setCurrentIndex(mChoices.golfHand);
  }
  refreshRows();
}

void AddDeviceSettingsViewController::viewWillAppear(bool) {
  if (mAppeared) return;
  // Once: a later showing (back from the next step) keeps the rows the settings' answer showed.
  mAppeared = true;
  mChoices = defaultsFromProfile(mDeviceData ? mDeviceData->wellnessData() : std::nullopt);
  appearing();
  if (mDevice && mDevice->isSupportedByKinexa() && mOAuthUtil.deviceHasKinexaAccount(unit()))
    getDeviceSettingsFromKinexa();
  else showForm();
}

void AddDeviceSettingsViewController::refreshRows() {
  auto show = [](const QList<QWidget*>& row, bool hidden) {
    for (QWidget* w : row) w->setVisible(!hidden);
  };
  show(mLanguageRow, mLanguageHidden);
  show(mGolfSwingRow, mGolfSwingHidden);
  show(mWristRow, mWristHidden);
  show(mOrientationRow, mOrientationHidden);
  show(mShortNameRow, mShortNameHidden);
  mShortNameError->hide();
}

void AddDeviceSettingsViewController::showSpinner() {
  mLoading = true;
  mPageSpinner->setRange(0, 0);
  mViews->setCurrentWidget(mSpinnerView);
}

void AddDeviceSettingsViewController::showForm() {
  mLoading = false;
  mPageSpinner->setRange(0, 1);
  mViews->setCurrentWidget(mFormView);
}

// ---- Loading the device's settings

std::optional<OAuthInfo> AddDeviceSettingsViewController::token() const {
  return mDevice ? mOAuthUtil.retrieveInfoForDevice(unit(), nullptr) : std::nullopt;
}

void AddDeviceSettingsViewController::getDeviceSettingsFromKinexa() {
  if (!mDevice || !mDevice->isSupportedByKinexa()) return;
  showSpinner();
  const std::optional<OAuthInfo> oauth = token();
  if (!oauth) {
    DLOG_ERROR("AddDeviceSettingsViewController - setDeviceWellnessData: failed to retrieve OAuth for ({})", unit());
    return showLoadRetryModal();
  }
  mQueryRunning = true;
  std::weak_ptr<bool> alive = mAlive;
  mLookups.deviceSettings(
      unit(), *oauth,
      [this, alive](std::optional<GetKinexaDeviceSettingsResponse> settings, std::optional<Error> error) {
        if (alive.expired()) return;
        mQueryRunning = false;
        if (error || !settings) {
          DLOG_ERROR("getDeviceSettingsFromKinexa Failed (Code: {})", error ? error->code() : 0);
          return showLoadRetryModal();
        }
        settingsLoaded(*settings);
      });
}

void AddDeviceSettingsViewController::settingsLoaded(const GetKinexaDeviceSettingsResponse& settings) {
  if (!settings.wrist.isEmpty()) {
    mWristHidden = false;
    mWristIndex = settings.wrist == QLatin1String("RIGHT") ? kRight : kLeft;
    const QSignalBlocker quiet(mWristPopUp);
    mWristPopUp->setCurrentIndex(mWristIndex);
  }
  if (!settings.wrist.isEmpty() && !settings.screenOrientation.isEmpty()) {
    mOrientationHidden = false;
    mOrientationIndex = settings.screenOrientation == QLatin1String("LANDSCAPE") ? kLandscape : kPortrait;
    const QSignalBlocker quiet(mOrientationPopUp);
    mOrientationPopUp->setCurrentIndex(mOrientationIndex);
  }
  if (!settings.supportedLanguages.isEmpty()) {
    const std::optional<LanguageList> list =
        buildLanguageList(mDevice ? mDevice->supportedLanguages() : QStringList(), settings.supportedLanguages,
                          mLookups.preferredLanguage ? mLookups.preferredLanguage() : QString());
    // A device of one language, or one whose languages the service lacks, has nothing to
    // choose: the row stays hidden and no language is sent.
    if (list && !list->names.isEmpty()) {
      mLanguages = *list;
      mLanguageHidden = false;
      const QSignalBlocker quiet(mLanguagePopUp);
      mLanguagePopUp->clear();
      for (const QString& key : mLanguages.shownKeys()) mLanguagePopUp->addItem(mLanguages.names.value(key), key);
      mLanguagePopUp->setCurrentIndex(mLanguagePopUp->findData(mLanguages.chosen));
    }
  }
  refreshRows();
  showForm();
}

// ---- The form

void AddDeviceSettingsViewController::shortNameEdited(const QString& text) {
  const QString upper = text.toUpper();
  if (upper != text) {
    const int position = mShortNameField->cursorPosition();
    mShortNameField->setText(upper);
    mShortNameField->setCursorPosition(position);
  }
  if (mShortNameLengthFormatter->isValid()) mShortNameError->hide();
}

void AddDeviceSettingsViewController::showShortNameError(const QString& key) {
  mShortNameError->setErrorText(localizedString(key));
  mShortNameError->show();
  mShortNameError->showPopover();
}

bool AddDeviceSettingsViewController::validateForm() {
  const bool nicknameOk = mNicknameEntry->validateName();
  bool shortNameOk = true;
  if (!mShortNameHidden) {
    const QString error = shortNameError(mShortNameField->text());
    if (!error.isEmpty()) {
      showShortNameError(error);
      shortNameOk = false;
    }
  }
  return nicknameOk && shortNameOk;
}

// ---- Next

void AddDeviceSettingsViewController::nextButtonPressed() {
  if (mLoading || mQueryRunning) return;
  mNextButton->setEnabled(false);
  if (!validateForm()) {
    mNextButton->setEnabled(true);
    return;
  }
  if (mDeviceData) {
    mDeviceData->setWellnessData(
        buildWellnessData(mChoices, mGolfSwingHidden, mDeviceData ? mDeviceData->wellnessData() : std::nullopt));
  }
  auto group = WorkGroup::create();
  auto shortNameDone = std::make_shared<bool>(mShortNameHidden);
  auto languageDone = std::make_shared<bool>(mLanguageHidden);
  auto wristDone = std::make_shared<bool>(mWristHidden && mOrientationHidden);
  // Entered while the saves start, so answers that come at once do not end the group early.
  group->enter();
  if (!mWristHidden || !mOrientationHidden) saveWristAndOrientation(group, wristDone);
  if (!mLanguageHidden) saveLanguage(group, languageDone);
  saveNickname(group);
  if (!mShortNameHidden) saveShortName(group, shortNameDone);
  std::weak_ptr<bool> alive = mAlive;
  group->notify([this, alive, shortNameDone, languageDone, wristDone] {
    if (alive.expired()) return;
    mNextButton->setEnabled(true);
    mQueryRunning = false;
    if (!*languageDone || !*wristDone || !*shortNameDone) return showServerRetryModal();
    if (!mNicknameEntryPassed) return;
    if (WizardDelegate* wizard = update_pages::wizardOf(mDelegate)) wizard->navigateToNextStep();
  });
  group->leave();
}

// One save to the fitness service: its token, the request in the group, its answer logged.
void AddDeviceSettingsViewController::saveToKinexa(const SaveLines& lines, const std::shared_ptr<WorkGroup>& group,
                                                   std::shared_ptr<bool> done, const Send& send) {
  const std::optional<OAuthInfo> oauth = token();
  if (!oauth) {
    if (lines.noToken) DLOG_ERROR(fmt::runtime(lines.noToken), unit());
    *done = false;
    return;
  }
  mQueryRunning = true;
  group->enter();
  const quint32 u = unit();
  DLOG_INFO("{}", lines.calling);
  send(u, *oauth, [group, done, u, succeeded = lines.succeeded, failed = lines.failed](std::optional<Error> error) {
    if (error) DLOG_ERROR(fmt::runtime(failed), u, error->localizedDescription());
    else DLOG_INFO(fmt::runtime(succeeded), u);
    *done = !error;
    group->leave();
  });
}

void AddDeviceSettingsViewController::saveLanguage(const std::shared_ptr<WorkGroup>& group,
                                                   std::shared_ptr<bool> done) {
  const qint32 language = languageMap().value(mLanguages.chosen).toInt();
  saveToKinexa({"AddDeviceSettingsViewController - setDeviceLanguageOnKinexa: failed to retrieve OAuth for ({})",
                fmt::format("Calling setDeviceLanguageOnKinexa for device {}", unit()),
                "SetDeviceLanguageOnKinexa succeeded for device {}",
                "Couldn't set device language on Kinexa for device [{}]: {}"},
               group, std::move(done), [this, language](quint32 u, const OAuthInfo& oauth, Done answer) {
                 mLookups.setLanguage(language, u, oauth, std::move(answer));
               });
}

void AddDeviceSettingsViewController::saveWristAndOrientation(const std::shared_ptr<WorkGroup>& group,
                                                              std::shared_ptr<bool> done) {
  const QJsonObject settings =
      wristAndOrientationSettings(mWristHidden ? std::nullopt : std::optional<int>(mWristIndex),
                                  mOrientationHidden ? std::nullopt : std::optional<int>(mOrientationIndex));
  auto shown = [&settings](const char* key) {
    const QJsonValue value = settings.value(QLatin1String(key));
    return value.isNull() ? QStringLiteral("(null)") : value.toString();
  };
  // Without a token this save fails without a line of its own.
  saveToKinexa({nullptr,
                fmt::format("Calling SetKinexaDeviceSettingsDelegate for Mounting Side with value {}, Screen "
                            "Orientation with value {} for device {}",
                            shown("mountingSide"), shown("screenOrientation"), unit()),
                "SetKinexaDeviceSettingsDelegate for Mounting Side and Screen Orientation succeeded for device {}",
                "Couldn't set Mounting Side and Screen Orientation on Kinexa for device [{}]: {}"},
               group, std::move(done), [this, settings](quint32 u, const OAuthInfo& oauth, Done answer) {
                 mLookups.setWristAndOrientation(settings, u, oauth, std::move(answer));
               });
}

void AddDeviceSettingsViewController::saveShortName(const std::shared_ptr<WorkGroup>& group,
                                                    std::shared_ptr<bool> done) {
  const QString shortName = mShortNameField->text();
  saveToKinexa({"AddDeviceSettingsViewController - saveShortNameWithCompletion: failed to retrieve OAuth for ({})",
                fmt::format("Calling setKinexaShortName for device {}", unit()),
                "SetKinexaShortName succeeded for device {}", "Couldn't set name on Kinexa for device [{}]: {}"},
               group, std::move(done), [this, shortName](quint32 u, const OAuthInfo& oauth, Done answer) {
                 mLookups.setShortName(shortName, u, oauth, std::move(answer));
               });
}

void AddDeviceSettingsViewController::saveNickname(const std::shared_ptr<WorkGroup>& group) {
  mQueryRunning = true;
  group->enter();
  mNicknameGroup = group;
  mNicknameEntry->saveName();
}

void AddDeviceSettingsViewController::nameEnteredSuccessfully(BaseNameEntryWidget*, const QString& name) {
  mNicknameEntryPassed = true;
  add_device::nicknameSaved(mDeviceData, name);
  if (auto group = std::exchange(mNicknameGroup, nullptr)) group->leave();
}

void AddDeviceSettingsViewController::nameEnteredError(BaseNameEntryWidget*, const QString&,
                                                       const std::optional<Error>&) {
  // The widget shows its own error.
  if (auto group = std::exchange(mNicknameGroup, nullptr)) group->leave();
}

// ---- Alerts, help and privacy

void AddDeviceSettingsViewController::showLoadRetryModal() {
  DLOG_INFO("Displaying load retry alert for {}", unit());
  mQueryRunning = false;
  add_device::runServerRetryAlert(this, [this](bool again) {
    if (again) {
      DLOG_INFO("Retrying");
      return getDeviceSettingsFromKinexa();
    }
    DLOG_INFO("Retry cancelled.");
    if (WizardDelegate* wizard = update_pages::wizardOf(mDelegate)) wizard->cancelWizard();
  });
}

void AddDeviceSettingsViewController::showServerRetryModal() {
  DLOG_INFO("Displaying server retry alert for {}", unit());
  add_device::runServerRetryAlert(this, [this](bool again) {
    if (again) {
      DLOG_INFO("Retrying");
      return nextButtonPressed();
    }
    DLOG_INFO("Retry cancelled.");
    mNextButton->setEnabled(true);
  });
}

void AddDeviceSettingsViewController::screenOrientationHelpClicked() {
  DLOG_INFO("AddDeviceSettingsViewController - Screen Orientation Help clicked");
  QToolTip::showText(mOrientationHelp->mapToGlobal(QPoint(mOrientationHelp->width(), 0)),
                     localizedString(QStringLiteral("ScreenOrientationHelp")), mOrientationHelp);
}

void AddDeviceSettingsViewController::viewPrivacyStatementClicked() {
  DLOG_INFO("AddDeviceSettingsViewController - View privacy statement clicked");
  web_links::openWebLink(PrivacyPolicyUtilities::sharedInstance().globalPrivacyPolicy());
}
