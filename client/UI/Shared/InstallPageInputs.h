#pragma once
// What the install-option pages of the update wizard share: the wizard they sit in, and the
// waiting map operation they answer (its prerequisites, token, update and the run's kind).
//
// The wizard is reached through `WizardHost`; a page made by the page factory gets the wizard
// object under the argument "wizardDelegate" and calls its slots of the same names. Records
// travel in the factory's arguments coded as on the IPC connection.

#include "client/UI/Shared/PageFactory.h"
#include "client/UI/Shared/PageNotification.h"
#include "client/UI/Util/ActiveItem.h"
#include "client/Util/Texts.h"
#include "core/operation/OperationToken.h"
#include "core/updates/map/MapInstallRequests.h"
#include "core/updates/map/MapUpdateRecords.h"

#include <QList>
#include <QPointer>
#include <QVariantMap>
#include <memory>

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

// The wizard object as a WizardDelegate, else its slots "insertAndNavigateToPage(QWidget*)",
// "navigateToNextStep()", "cancelWizard()", "currentStep()" and "totalSteps()"; a missing object
// or slot does nothing (steps read 0). The object is held weakly.
std::shared_ptr<WizardHost> wizardHostForObject(QObject* wizard);

struct InstallPageInputs {
  QList<Prerequisite> prerequisites;
  quint32 unitID = 0;
  OperationToken token;
  MapUpdate update;
  bool isWebInstall = false;
  // The run installs first-party content or a web manifest's content: a card is granted to
  // the content install rather than to a map update.
  bool installsContent = false;
  QString progressDisplayName;  // the waiting operation's display name
  std::shared_ptr<WizardHost> wizard;
  QPointer<QObject> wizardObject;                   // the wizard as the factory's arguments carry it, if so
  std::shared_ptr<OperationQueueProxy> queueProxy;  // the run's operation queue, if any

  // The factory arguments that give these inputs back (the wizard as its object, if any). A
  // run's "updateRequest" among the arguments also sets the web-install and content flags, and
  // the waiting operation's "progress" (a DeviceOpProgress) the display name when none is given.
  QVariantMap toArguments(QObject* wizardObject = nullptr) const;
  static InstallPageInputs fromArguments(const QVariantMap& arguments);
};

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
