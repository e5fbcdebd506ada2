#include "client/UI/Shared/InstallPageInputs.h"

#include "client/Operations/OperationQueueProxy.h"
#include "client/UI/Shared/BannerBar.h"
#include "client/UI/Shared/UpdatePageArguments.h"
#include "client/UI/Shared/WizardDelegate.h"
#include "client/Util/Texts.h"
#include "client/Util/WidgetHelpers.h"
#include "core/operation/DeviceOpProgress.h"
#include "ipc-coder/IPCCoder.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMetaObject>
#include <QObject>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWidget>

namespace {

constexpr char kPrerequisites[] = "prerequisites";
constexpr char kUnitId[] = "unitId";
constexpr char kToken[] = "token";
constexpr char kUpdate[] = "update";
constexpr char kWebInstall[] = "isWebInstall";
constexpr char kWizard[] = "wizardDelegate";
constexpr char kQueueProxy[] = "queueProxy";
constexpr char kInstallsContent[] = "installsContent";
constexpr char kProgressDisplayName[] = "progressDisplayName";
constexpr char kProgress[] = "progress";

class ObjectWizardHost final : public WizardHost {
 public:
  explicit ObjectWizardHost(QObject* wizard) : mWizard(wizard) {}

  void insertAndNavigateToPage(QWidget* page) override {
    if (WizardDelegate* wizard = delegate()) return wizard->insertAndNavigateToPage(page);
    if (!mWizard || !QMetaObject::invokeMethod(mWizard, "insertAndNavigateToPage", Q_ARG(QWidget*, page)))
      page->deleteLater();
  }
  void navigateToNextStep() override {
    if (WizardDelegate* wizard = delegate()) return wizard->navigateToNextStep();
    call("navigateToNextStep");
  }
  void cancelWizard() override {
    if (WizardDelegate* wizard = delegate()) return wizard->cancelWizard();
    call("cancelWizard");
  }
  int currentStep() const override {
    if (WizardDelegate* wizard = delegate()) return wizard->currentStep();
    return number("currentStep");
  }
  int totalSteps() const override {
    if (WizardDelegate* wizard = delegate()) return wizard->totalSteps();
    return number("totalSteps");
  }

 private:
  // The update wizards offer their calls as the WizardDelegate interface, not as slots.
  WizardDelegate* delegate() const { return qobject_cast<WizardDelegate*>(mWizard.data()); }
  void call(const char* slot) {
    if (mWizard) QMetaObject::invokeMethod(mWizard, slot);
  }
  int number(const char* slot) const {
    int value = 0;
    if (mWizard) QMetaObject::invokeMethod(mWizard, slot, Q_RETURN_ARG(int, value));
    return value;
  }

  QPointer<QObject> mWizard;
};

template <class T>
QByteArray coded(const T& record) {
  Coder coder;
  coder.encodeRecord(record);
  return coder.data();
}

template <class T>
T decoded(const QVariant& value) {
  const QByteArray bytes = value.toByteArray();
  if (bytes.isEmpty()) return T{};
  Decoder decoder(bytes);
  return decoder.decodeRecord<T>();
}

}  // namespace

std::shared_ptr<WizardHost> wizardHostForObject(QObject* wizard) { return std::make_shared<ObjectWizardHost>(wizard); }

QVariantMap InstallPageInputs::toArguments(QObject* wizardObject) const {
  Coder list;
  list.encodeRecordArray<Prerequisite>(prerequisites);
  QVariantMap arguments{{QString::fromLatin1(kPrerequisites), list.data()},
                        {QString::fromLatin1(kUnitId), unitID},
                        {QString::fromLatin1(kToken), coded(token)},
                        {QString::fromLatin1(kUpdate), coded(update)},
                        {QString::fromLatin1(kWebInstall), isWebInstall},
                        {QString::fromLatin1(kInstallsContent), installsContent},
                        {QString::fromLatin1(kProgressDisplayName), progressDisplayName}};
  if (queueProxy) arguments.insert(QString::fromLatin1(kQueueProxy), QVariant::fromValue(queueProxy));
  if (wizardObject) arguments.insert(QString::fromLatin1(kWizard), QVariant::fromValue(wizardObject));
  return arguments;
}

InstallPageInputs InstallPageInputs::fromArguments(const QVariantMap& arguments) {
  InstallPageInputs inputs;
  const QByteArray list = arguments.value(QString::fromLatin1(kPrerequisites)).toByteArray();
  if (!list.isEmpty()) {
    Decoder decoder(list);
    inputs.prerequisites = decoder.decodeRecordArray<Prerequisite>();
  }
  inputs.unitID = arguments.value(QString::fromLatin1(kUnitId)).toUInt();
  inputs.token = decoded<OperationToken>(arguments.value(QString::fromLatin1(kToken)));
  inputs.update = decoded<MapUpdate>(arguments.value(QString::fromLatin1(kUpdate)));
  inputs.isWebInstall = arguments.value(QString::fromLatin1(kWebInstall)).toBool();
  inputs.installsContent = arguments.value(QString::fromLatin1(kInstallsContent)).toBool();
  inputs.progressDisplayName = arguments.value(QString::fromLatin1(kProgressDisplayName)).toString();
  // The prepare page hands on the waiting operation's last progress.
  if (const QVariant progress = arguments.value(QString::fromLatin1(kProgress));
      progress.canConvert<DeviceOpProgress>()) {
    if (inputs.progressDisplayName.isEmpty())
      inputs.progressDisplayName = progress.value<DeviceOpProgress>().displayName();
  }
  if (const std::optional<UpdateRequest> request = update_pages::updateRequestOf(arguments)) {
    inputs.isWebInstall = inputs.isWebInstall || request->isWebInstall();
    inputs.installsContent = inputs.installsContent || !request->firstPartyDlc().isEmpty() || request->manifest();
  }
  inputs.wizardObject = arguments.value(QString::fromLatin1(kWizard)).value<QObject*>();
  inputs.wizard = wizardHostForObject(inputs.wizardObject);
  inputs.queueProxy = arguments.value(QString::fromLatin1(kQueueProxy)).value<std::shared_ptr<OperationQueueProxy>>();
  return inputs;
}

QString stepTitle(const WizardHost& wizard, const QString& title) {
  return stepTitle(wizard.currentStep() + 1, wizard.totalSteps(), title);
}

bool hasMicroSdSlot(const ClientDevicePtr& device) {
  constexpr qint32 kExternalMediaMicroSd = 3;
  return device && device->externalMediaType() == kExternalMediaMicroSd;
}

OptionsArea makeOptionsArea(QWidget* page) {
  OptionsArea area;
  area.view = new QWidget(page);
  area.view->setObjectName(QStringLiteral("optionsView"));
  auto* options = new QVBoxLayout(area.view);
  area.stepHeader = pageLabel(area.view, "stepHeader");
  area.header = pageLabel(area.view, "interrogatorHeader");
  QFont big = area.header->font();
  big.setPointSizeF(big.pointSizeF() * 1.4);
  area.header->setFont(big);
  area.firstRow = new QWidget(area.view);
  area.firstRow->setObjectName(QStringLiteral("firstRowView"));
  area.secondRow = new QWidget(area.view);
  area.secondRow->setObjectName(QStringLiteral("secondRowView"));
  area.cancelButton = new QPushButton(area.view);
  area.cancelButton->setObjectName(QStringLiteral("cancelButton"));
  options->addWidget(area.stepHeader);
  options->addWidget(area.header);
  options->addWidget(area.firstRow);
  options->addWidget(area.secondRow);
  options->addStretch();
  options->addWidget(area.cancelButton, 0, Qt::AlignRight);
  return area;
}

OptionRow makeOptionRow(QWidget* parent, const char* kind) {
  const auto name = [kind](const char* part) { return QByteArray(kind) + part; };
  OptionRow option;
  option.view = new QWidget(parent);
  option.view->setObjectName(QString::fromLatin1(name("View")));
  auto* row = new QHBoxLayout(option.view);
  option.image = pageLabel(option.view, name("Image").constData());
  option.image->setFixedSize(96, 96);
  option.image->setAlignment(Qt::AlignCenter);
  row->addWidget(option.image);
  auto* texts = new QVBoxLayout;
  option.header = pageLabel(option.view, name("Header").constData());
  setBoldFont(option.header);
  option.body = pageLabel(option.view, name("Body").constData());
  texts->addWidget(option.header);
  texts->addWidget(option.body);
  texts->addStretch();
  row->addLayout(texts, 1);
  option.button = new QPushButton(option.view);
  option.button->setObjectName(QString::fromLatin1(name("Button")));
  row->addWidget(option.button, 0, Qt::AlignVCenter);
  option.view->hide();
  return option;
}

QLabel* pageLabel(QWidget* parent, const char* name) {
  auto* label = new QLabel(parent);
  label->setObjectName(QString::fromLatin1(name));
  label->setWordWrap(true);
  return label;
}

QString messageWithNote(const QString& message, const QString& noteKey) {
  return message.toHtmlEscaped() + QStringLiteral("<br><br><b>") +
         localizedString(QStringLiteral("Note")).toHtmlEscaped() + QStringLiteral("</b> ") +
         localizedString(noteKey).toHtmlEscaped();
}

void PageBanner::post(quint32 unitID, const QString& textKey, int displayType, const QStringList& arguments) {
  dismiss();
  if (!mBar) return;
  constexpr int kPageBannerType = 3;
  mCurrent =
      PageNotification::notificationForDevice(unitID, fillText(textKey, arguments), kPageBannerType, displayType);
  mBar->postNotification(mCurrent);
}

void PageBanner::dismiss() {
  if (mCurrent && mBar) mBar->dismissNotification(mCurrent);
  mCurrent.reset();
}

InstallInputPage::InstallInputPage(ServiceClient& client, const PageContext& context, ActiveItem& activeItem,
                                   InstallPageInputs inputs)
    : mClient(client),
      mContext(context),
      mDevice(activeItem.device()),
      mInputs(std::move(inputs)),
      mBanner(context.notificationCenter) {
  if (!mInputs.wizard) mInputs.wizard = wizardHostForObject(nullptr);
}
