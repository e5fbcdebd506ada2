#pragma once
// The account step of the add-device wizard: links the new device to the user's fitness-service
// account. Create account and Sign in open the fitness-account sign-in sheet for the device being
// added; after a sign-in the account's profile is checked (a partially suspended account cannot
// go on from here), what the sign-in learned goes into the wizard's data, the upload consent is
// asked and the wizard moves on whatever its outcome. When linking is optional, Next skips to
// the product registration page ("AddDeviceRegistrationViewController" of the page factory).
//
// Registered with the page factory as "KNAccountViewController" (arguments
// "registrationRequired", and "data": a KNAccountDataArgument).

#include "client/UI/AddDevice/AddDeviceData.h"
#include "client/UI/Shared/Doors/AddDeviceDoors.h"
#include "client/UI/Shared/SignInSheets.h"
#include "core/device/ClientDevice.h"

#include <QPointer>
#include <QWidget>
#include <memory>

class ConsentManager;
class OAuthUtil;
class PendingItem;
class QLabel;
class QPushButton;
class ServerRequest;
class ServiceClient;
class WizardDelegate;

// What the step hands the rest of the add-device wizard.
struct AddDeviceAccountData {
  std::optional<WellnessData> wellnessData;
  bool receivedKinexaSettings = false;
  QString registrationEmail;
  QString friendlyName;
  std::optional<ReadWifiSettingsResponse> wifiResponse;
  std::optional<OAuthInfoWifi> wifiOAuth;
  QString shortName;
};

struct KNAccountDataArgument {
  std::shared_ptr<AddDeviceAccountData> data;
};
Q_DECLARE_METATYPE(KNAccountDataArgument)

inline constexpr char kKNAccountPage[] = "KNAccountViewController";

// The account step of the add-device wizard (Door.h): the step's arguments (WizardStepArgs),
// whether the device must be registered, and the sign-in's record when one is under way.
struct KNAccountStep : doors::PageDoor {
  static constexpr const char* kName = kKNAccountPage;
  struct Args {
    WizardDelegate* wizardDelegate = nullptr;
    QObject* addDeviceData = nullptr;
    std::optional<ClientDevice> clientDevice{};
    std::optional<ClientDeviceInfo> device{};
    bool registrationRequired = false;
    std::optional<KNAccountDataArgument> data{};

    static constexpr auto fields() {
      return std::tuple{doors::field("wizardDelegate", &Args::wizardDelegate),
                        doors::field("addDeviceData", &Args::addDeviceData),
                        doors::field("clientDevice", &Args::clientDevice),
                        doors::field("device", &Args::device),
                        doors::field("registrationRequired", &Args::registrationRequired),
                        doors::field("data", &Args::data)};
    }
  };
};

class KNAccountViewController : public QWidget {
  Q_OBJECT

 public:
  KNAccountViewController(bool registrationRequired, std::shared_ptr<AddDeviceAccountData> data, ServiceClient& client,
                          OAuthUtil& oauthUtil, PendingItem& pendingItem, QWidget* parent = nullptr);
  ~KNAccountViewController() override;

  void setDelegate(WizardDelegate* delegate) { mDelegate = delegate; }
  // The add-device wizard's record, which a sign-in fills in too (null outside the wizard).
  void setWizardData(AddDeviceData* data) { mWizardData = data; }
  const std::shared_ptr<const ClientDevice>& device() const { return mDevice; }
  const std::shared_ptr<AddDeviceAccountData>& deviceData() const { return mDeviceData; }
  bool registrationRequired() const { return mRegistrationRequired; }

  QLabel* header() const { return mHeader; }
  QLabel* optionalRegistrationNote() const { return mOptionalNote; }
  QLabel* requiredRegistrationNote() const { return mRequiredNote; }
  QPushButton* nextButton() const { return mNextButton; }
  QPushButton* createAccountButton() const { return mCreateAccountButton; }
  QPushButton* signInButton() const { return mSignInButton; }
  // The space above the note (0 where the note sits at the top).
  int topNoteSpacing() const { return mTopNoteSpacing; }

  void createAccountPressed();
  void signInPressed();
  void nextButtonClicked();
  void showSSOSheet(bool createAccountLink, bool createAccountPage);

 private:
  void signedIn(const KinexaSignInResults& results);

  WizardDelegate* mDelegate = nullptr;
  QPointer<AddDeviceData> mWizardData;
  std::shared_ptr<const ClientDevice> mDevice;
  ServiceClient& mClient;
  std::shared_ptr<AddDeviceAccountData> mDeviceData;
  bool mRegistrationRequired;
  OAuthUtil& mOAuthUtil;
  QLabel* mHeader = nullptr;
  QLabel* mPageDescription = nullptr;
  QLabel* mOptionalNote = nullptr;
  QLabel* mRequiredNote = nullptr;
  QPushButton* mNextButton = nullptr;
  QPushButton* mCreateAccountButton = nullptr;
  QPushButton* mSignInButton = nullptr;
  int mTopNoteSpacing = 12;
  std::shared_ptr<ServerRequest> mRequest;
};
