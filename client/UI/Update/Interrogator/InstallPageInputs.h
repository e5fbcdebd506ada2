#pragma once
// What the install-option pages of the update wizard share: the wizard they sit in, and the
// waiting map operation they answer (its prerequisites, token, update and the run's kind).
//
// The wizard is reached through `WizardHost`; a page made by the page factory gets the wizard
// object under the argument "wizardDelegate" and calls its slots of the same names. Records
// travel in the factory's arguments coded as on the IPC connection.

#include "client/UI/Notifications/PageNotification.h"
#include "core/operation/OperationToken.h"
#include "core/updates/map/MapInstallRequests.h"
#include "core/updates/map/MapUpdateRecords.h"

#include <QList>
#include <QPointer>
#include <QVariantMap>
#include <memory>

class BannerBar;
class OperationQueueProxy;
class QObject;
class QWidget;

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

// The wizard object's slots "insertAndNavigateToPage(QWidget*)", "navigateToNextStep()",
// "cancelWizard()", "currentStep()" and "totalSteps()"; a missing object or slot does nothing
// (steps read 0). The object is held weakly.
std::shared_ptr<WizardHost> wizardHostForObject(QObject* wizard);

struct InstallPageInputs {
  QList<Prerequisite> prerequisites;
  quint32 unitID = 0;
  OperationToken token;
  MapUpdate update;
  bool isWebInstall = false;
  std::shared_ptr<WizardHost> wizard;
  QPointer<QObject> wizardObject;  // the wizard as the factory's arguments carry it, if so
  std::shared_ptr<OperationQueueProxy> queueProxy;  // the run's operation queue, if any

  // The factory arguments that give these inputs back (the wizard as its object, if any).
  QVariantMap toArguments(QObject* wizardObject = nullptr) const;
  static InstallPageInputs fromArguments(const QVariantMap& arguments);
};

// The "%@" places of a localized format filled in order.
QString fillFormat(QString format, const QStringList& arguments);

// The one device banner (type 3) a page keeps up: posting replaces the earlier one, and it
// goes away with the page.
class PageBanner {
 public:
  explicit PageBanner(BannerBar* bar) : mBar(bar) {}
  ~PageBanner() { dismiss(); }
  PageBanner(const PageBanner&) = delete;
  PageBanner& operator=(const PageBanner&) = delete;

  void post(quint32 unitID, const QString& textKey, int displayType);
  void dismiss();
  const PageNotificationPtr& current() const { return mCurrent; }

 private:
  BannerBar* mBar;
  PageNotificationPtr mCurrent;
};
