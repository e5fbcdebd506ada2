#pragma once
// The privacy tab of a device's management page: one pod per data-sharing consent that applies
// to the device (the fitness-service upload, the device upload to the account, the drive logs),
// with its state, and a pod for the user's personal data on the maker's account website. The
// fitness-upload and drive-log pods change their consent through the consent windows, the
// device-upload pod switches its consent directly, the personal-data pod opens the website.
//
// The tab asks the service for the states each time it is about to be shown and shows the
// pods once every state answered, or once ConsentCheckTimeoutSeconds passed (an unanswered
// state shows as unknown). Pods are ordered: fitness upload, then device upload and drive logs,
// then personal data.
//
// Page "PrivacyViewController" of the page factory (argument "unitId").

#include "client/UI/Manage/DeviceTabParts.h"
#include "client/UI/Util/ListenerRegistration.h"
#include "client/UI/Util/TabbedViewController.h"
#include "core/consent/ConsentRecords.h"
#include "core/device/ClientDevice.h"
#include "platform/Error.h"

#include <QList>
#include <QPointer>
#include <QWidget>
#include <memory>

class FunctionListener;
class LinkButton;
class QCheckBox;
class QLabel;
class QStackedLayout;
class QTimer;
class QVBoxLayout;
class ServerRequest;

inline constexpr char kPrivacyPage[] = "PrivacyViewController";

class PrivacyPodViewController : public QWidget {
  Q_OBJECT

 public:
  enum PrivacyType : qint32 { kConsentPod = 0, kPersonalDataPod = 1 };

  PrivacyPodViewController(DeviceTabParts parts, PrivacyType privacyType, ConsentType consentType,
                           ConsentState consentState, QWidget* parent = nullptr);
  ~PrivacyPodViewController() override;

  PrivacyType privacyType() const { return mPrivacyType; }
  ConsentType consentType() const { return mConsentType; }
  ConsentState consentState() const { return mConsentState; }
  bool kinexaUploadConsentGranted() const { return mKinexaUploadConsentGranted; }
  const QString& consentVersion() const { return mConsentVersion; }
  const QString& consentLocaleCode() const { return mConsentLocaleCode; }
  // The order key: fitness upload 0, device upload and drive logs 1, personal data 2.
  int rank() const;

  QLabel* header() const;
  QLabel* body() const;
  QString iconName() const { return mIconName; }
  QCheckBox* deviceUploadToggleButton() const { return mToggle; }
  QLabel* deviceUploadToggleLabel() const { return mToggleLabel; }
  LinkButton* link() const;

  void updateConsentState();
  void basicViewLinkClicked();
  void toggleButtonSwitchChanged();
  void managePersonalDataClicked();
  void launchConsentModal();

 private:
  void buildViews();
  void askConsentAgain();

  DeviceTabParts mParts;
  PrivacyType mPrivacyType;
  ConsentType mConsentType;
  ConsentState mConsentState;
  bool mKinexaUploadConsentGranted = false;
  QString mConsentVersion;
  QString mConsentLocaleCode;
  QString mIconName;
  std::shared_ptr<FunctionListener> mReplies;
  ListenerRegistration mListening;
  std::shared_ptr<ServerRequest> mRequest;
  QStackedLayout* mContainer = nullptr;
  QWidget* mBasicView = nullptr;
  QLabel* mBasicHeader = nullptr;
  QLabel* mBasicBody = nullptr;
  QLabel* mBasicImage = nullptr;
  LinkButton* mBasicLink = nullptr;
  QWidget* mDeviceUploadView = nullptr;
  QLabel* mDeviceUploadHeader = nullptr;
  QLabel* mDeviceUploadBody = nullptr;
  QCheckBox* mToggle = nullptr;
  QLabel* mToggleLabel = nullptr;
  QWidget* mPersonalDataView = nullptr;
  QLabel* mPersonalDataHeader = nullptr;
  QLabel* mPersonalDataBody = nullptr;
  LinkButton* mPersonalDataLink = nullptr;
};

class PrivacyViewController : public QWidget, public TabbedViewController {
  Q_OBJECT

 public:
  explicit PrivacyViewController(DeviceTabParts parts, QWidget* parent = nullptr);
  ~PrivacyViewController() override;

  QString title() const override;
  QString imageName() const override { return QStringLiteral("Ostrel_Tab_Icon_Lock_Normal"); }
  // The pods in display order, once shown.
  QList<PrivacyPodViewController*> pods() const;
  int pendingCount() const { return int(mPendingConsentRequests.size()); }

  // Asks for the states again; the management page calls it when the tab is about to show.
  void viewWillAppear();
  // The time limit of the reads passed: the states still unanswered show as unknown.
  void readsTimedOut();

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void initializePods();
  void getConsentComplete(const std::optional<GetConsentResponse>& response, const std::optional<Error>& error);
  void orderAndShowPods();
  void addPod(PrivacyPodViewController* pod);

  DeviceTabParts mParts;
  QList<QPointer<PrivacyPodViewController>> mPods;
  QList<ConsentType> mPendingConsentRequests;
  std::shared_ptr<FunctionListener> mReplies;
  ListenerRegistration mListening;
  QVBoxLayout* mTable = nullptr;
  QTimer* mTimeout = nullptr;
};
