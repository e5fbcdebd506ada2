#include "client/UI/Shared/InstallPageInputs.h"

#include "client/Operations/OperationQueueProxy.h"
#include "client/UI/Shared/BannerBar.h"
#include "client/UI/Shared/WizardDelegate.h"
#include "client/UI/Widgets/AccessibleRoles.h"
#include "client/Util/Texts.h"
#include "client/Util/WidgetHelpers.h"
#include "core/operation/DeviceOpProgress.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QObject>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWidget>

namespace {

class ObjectWizardHost final : public WizardHost {
 public:
  explicit ObjectWizardHost(QObject* wizard) : mWizard(wizard) {}

  // An object that is no wizard takes no call: an inserted page goes, a number is 0.
  void insertAndNavigateToPage(QWidget* page) override {
    if (WizardDelegate* wizard = delegate()) return wizard->insertAndNavigateToPage(page);
    page->deleteLater();
  }
  void navigateToNextStep() override {
    if (WizardDelegate* wizard = delegate()) wizard->navigateToNextStep();
  }
  void cancelWizard() override {
    if (WizardDelegate* wizard = delegate()) wizard->cancelWizard();
  }
  int currentStep() const override {
    const WizardDelegate* wizard = delegate();
    return wizard ? wizard->currentStep() : 0;
  }
  int totalSteps() const override {
    const WizardDelegate* wizard = delegate();
    return wizard ? wizard->totalSteps() : 0;
  }

 private:
  // The wizards offer their calls as the WizardDelegate interface.
  WizardDelegate* delegate() const { return qobject_cast<WizardDelegate*>(mWizard.data()); }

  QPointer<QObject> mWizard;
};

}  // namespace

std::shared_ptr<WizardHost> wizardHostForObject(QObject* wizard) { return std::make_shared<ObjectWizardHost>(wizard); }

void InstallPageInputs::takeRun(const UpdateRequest& run) {
  isWebInstall = isWebInstall || run.isWebInstall();
  installsContent = installsContent || !run.firstPartyDlc().isEmpty() || run.manifest();
}

std::shared_ptr<WizardHost> InstallPageInputs::wizardHost() const {
  return wizard ? wizard : wizardHostForObject(wizardObject);
}

InstallPageInputs InstallPageInputs::forNextPage(std::optional<Prerequisite> nextPrerequisite) const {
  InstallPageInputs next = *this;
  next.prerequisite = std::move(nextPrerequisite);
  next.installOptions.reset();
  return next;
}

QList<ImmutableInstallOption> installOptionsOf(const DeviceOpProgress& progress) {
  return progress.info().installOptions.value_or(QList<ImmutableInstallOption>());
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
  // The options' buttons share a title ("Continue"): a screen reader reads each with its heading.
  accessible_roles::setRoleNamedBy(option.button, QAccessible::Button, option.header->objectName(), true);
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
  mInputs.wizard = mInputs.wizardHost();
}
