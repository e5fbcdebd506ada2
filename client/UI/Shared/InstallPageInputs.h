#pragma once
// What the install-option pages of the update wizard share: the wizard they sit in, and the
// waiting map operation they answer (its prerequisites, token, update and the run's kind).
//
// The wizard is reached through `WizardHost`; a page made through its door gets the wizard as an
// object (wizardObject) and calls its slots of the same names.

#include "client/Operations/UpdateRequest.h"
#include "client/UI/Shared/PageFactory.h"
#include "client/UI/Shared/PageNotification.h"
#include "client/UI/Util/ActiveItem.h"
#include "client/Util/Texts.h"
#include "core/operation/DeviceOpProgress.h"
#include "core/operation/OperationToken.h"
#include "core/updates/InstallRecords.h"
#include "core/updates/map/MapInstallRequests.h"
#include "core/updates/map/MapUpdateRecords.h"

#include <QList>
#include <QPointer>
#include <memory>
#include <optional>

class BannerBar;
class QLabel;
class QPushButton;
class OperationQueueProxy;
class QObject;
class QWidget;
class ServiceClient;

class WizardHost {
 public:
  virtual ~WizardHost() = default;
  // Shows the page as the wizard's current page (the wizard takes it).
  virtual void insertAndNavigateToPage(QWidget* page) = 0;
  virtual void navigateToNextStep() = 0;
  virtual void cancelWizard() = 0;
  virtual int currentStep() const = 0;
  virtual int totalSteps() const = 0;
};

// The page's title at the wizard's current step (stepTitle in WizardDelegate.h).
QString stepTitle(const WizardHost& wizard, const QString& title);

// The wizard object as a WizardDelegate; a missing object, or one that is no WizardDelegate,
// does nothing (steps read 0). The object is held weakly.
std::shared_ptr<WizardHost> wizardHostForObject(QObject* wizard);

// What an install-option page is made from (the arguments of its door, UpdateStepDoors.h).
struct InstallPageInputs {
  QList<Prerequisite> prerequisites;
  quint32 unitID = 0;
  OperationToken token;
  MapUpdate update;
  bool isWebInstall = false;
  // The run installs first-party content or a web manifest's content: a card is granted to
  // the content install rather than to a map update.
  bool installsContent = false;
  QString progressDisplayName;                      // the waiting operation's display name
  std::shared_ptr<WizardHost> wizard;               // made for wizardObject when the page is made
  QPointer<QObject> wizardObject;                   // the wizard as an object, if so
  std::shared_ptr<OperationQueueProxy> queueProxy;  // the run's operation queue, if any
  // The one prerequisite a page is opened for (the card and volume pages).
  std::optional<Prerequisite> prerequisite{};
  // The install options the waiting operation reported (the golf course page).
  std::optional<QList<ImmutableInstallOption>> installOptions{};

  // Sets the web-install and content flags of the run's request.
  void takeRun(const UpdateRequest& run);
  // The wizard: the one given, else one for wizardObject.
  std::shared_ptr<WizardHost> wizardHost() const;
  // The inputs a page hands on to the next one: the same, without what was for this page alone
  // (its prerequisite and the install options), with the next page's own prerequisite if any.
  InstallPageInputs forNextPage(std::optional<Prerequisite> nextPrerequisite = std::nullopt) const;

  static constexpr auto fields() {
    return std::tuple{doors::field("prerequisites", &InstallPageInputs::prerequisites),
                      doors::field("unitId", &InstallPageInputs::unitID),
                      doors::field("token", &InstallPageInputs::token),
                      doors::field("update", &InstallPageInputs::update),
                      doors::field("isWebInstall", &InstallPageInputs::isWebInstall),
                      doors::field("installsContent", &InstallPageInputs::installsContent),
                      doors::field("progressDisplayName", &InstallPageInputs::progressDisplayName),
                      doors::field("wizardDelegate", &InstallPageInputs::wizardObject),
                      doors::field("queueProxy", &InstallPageInputs::queueProxy),
                      doors::field("prerequisite", &InstallPageInputs::prerequisite),
                      doors::field("installOptions", &InstallPageInputs::installOptions)};
  }
};

// The install options a waiting operation's progress reports (the list its user info holds).
QList<ImmutableInstallOption> installOptionsOf(const DeviceOpProgress& progress);

// Whether the device's card slot takes micro-SD cards (the pages' card words and pictures).
bool hasMicroSdSlot(const ClientDevicePtr& device);
// A word-wrapping label with that object name.
QLabel* pageLabel(QWidget* parent, const char* name);
// The choice area of an install-location page ("optionsView"): the step header, the page's
// header, two rows the options go into ("firstRowView", "secondRowView") and the cancel button.
struct OptionsArea {
  QWidget* view = nullptr;
  QLabel* stepHeader = nullptr;
  QLabel* header = nullptr;
  QWidget* firstRow = nullptr;
  QWidget* secondRow = nullptr;
  QPushButton* cancelButton = nullptr;
};
OptionsArea makeOptionsArea(QWidget* page);
// One install option, made hidden ("<kind>View"): a picture ("<kind>Image") beside a bold header
// and a body text ("<kind>Header", "<kind>Body"), and the option's button ("<kind>Button").
struct OptionRow {
  QWidget* view = nullptr;
  QLabel* image = nullptr;
  QLabel* header = nullptr;
  QLabel* body = nullptr;
  QPushButton* button = nullptr;
};
OptionRow makeOptionRow(QWidget* parent, const char* kind);

// Rich text: the message, a blank line, the bold word "Note" and the note's text.
QString messageWithNote(const QString& message, const QString& noteKey);

// The one device banner (type 3) a page keeps up: posting replaces the earlier one, and it
// goes away with the page.
class PageBanner {
 public:
  explicit PageBanner(BannerBar* bar) : mBar(bar) {}
  ~PageBanner() { dismiss(); }
  PageBanner(const PageBanner&) = delete;
  PageBanner& operator=(const PageBanner&) = delete;

  // The text of `textKey`, its "%@" places filled with `arguments`.
  void post(quint32 unitID, const QString& textKey, int displayType, const QStringList& arguments = {});
  void dismiss();
  const PageNotificationPtr& current() const { return mCurrent; }

 private:
  BannerBar* mBar;
  PageNotificationPtr mCurrent;
};

// What the install-option pages that answer the waiting operation hold: the service, the page's
// context, the active item's device, the inputs (their wizard; without one, a host whose calls
// do nothing and which deletes a page given to it) and the one device banner the page keeps up.
class InstallInputPage {
 public:
  const PageNotificationPtr& notification() const { return mBanner.current(); }

 protected:
  InstallInputPage(ServiceClient& client, const PageContext& context, ActiveItem& activeItem, InstallPageInputs inputs);
  ~InstallInputPage() = default;

  ServiceClient& mClient;
  PageContext mContext;
  ClientDevicePtr mDevice;
  InstallPageInputs mInputs;
  PageBanner mBanner;
};
