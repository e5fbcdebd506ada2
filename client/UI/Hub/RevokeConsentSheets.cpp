#include "client/UI/Hub/RevokeConsentSheets.h"

#include "client/UI/Util/ServiceClient.h"
#include "client/Util/AppKitExtensions.h"
#include "core/consent/ConsentRecords.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

constexpr qint64 kConsentRefusedCode = 406;

class RevokeConsentListener final : public IPCClientListener {
 public:
  explicit RevokeConsentListener(RevokeConsentWindowController* sheet) : mSheet(sheet) {}
  void setConsentComplete(const SetConsentResponse& response, const std::optional<Error>& error) override {
    if (mSheet) mSheet->setConsentComplete(response.success && !error, response.unitId, error ? error->code() : 0);
  }
  void revokeConsentComplete(const SetConsentResponse& response, const std::optional<Error>& error) override {
    if (mSheet) mSheet->revokeConsentComplete(response.success && !error, response.unitId);
  }

 private:
  QPointer<RevokeConsentWindowController> mSheet;
};

const char* objectNameOf(RevokeConsentWindowController::Kind kind) {
  switch (kind) {
    case RevokeConsentWindowController::Kind::Primary: return "RevokeConsentPrimaryWindowController";
    case RevokeConsentWindowController::Kind::Secondary: return "RevokeConsentSecondaryWindowController";
    default: return "RevokeConsentOptInOptOutWindowController";
  }
}

const char* messageKeyOf(RevokeConsentWindowController::Kind kind) {
  switch (kind) {
    case RevokeConsentWindowController::Kind::Primary: return "RevokeConsentPrimaryBody";
    case RevokeConsentWindowController::Kind::OptIn: return "RevokeConsentOptInBody";
    case RevokeConsentWindowController::Kind::OptOut: return "RevokeConsentOptOutBody";
    default: return "RevokeConsentSecondaryBody";
  }
}

}  // namespace

RevokeConsentWindowController::RevokeConsentWindowController(Kind kind, ServiceClient& client, quint32 unitId,
                                                             QWidget* parent)
    : QDialog(parent), mKind(kind), mClient(client), mUnitId(unitId) {
  setObjectName(QString::fromLatin1(objectNameOf(kind)));
  setWindowTitle(localizedString(QStringLiteral("RevokeConsentTitle")));
  auto* layout = new QVBoxLayout(this);
  auto* title = new QLabel(localizedString(QStringLiteral("RevokeConsentTitle")), this);
  QFont font = title->font();
  font.setBold(true);
  title->setFont(font);
  auto* message = new QLabel(localizedString(QString::fromLatin1(messageKeyOf(kind))), this);
  message->setObjectName(QStringLiteral("message"));
  message->setWordWrap(true);
  mError = new QLabel(this);
  mError->setObjectName(QStringLiteral("error"));
  mError->hide();
  layout->addWidget(title);
  layout->addWidget(message);
  layout->addWidget(mError);
  mButtons = new QHBoxLayout;
  mButtons->addStretch(1);
  layout->addLayout(mButtons);
  switch (kind) {
    case Kind::Primary:
      addButton("Cancel", &RevokeConsentWindowController::cancelPressed);
      addButton("DeleteMyData", &RevokeConsentWindowController::deleteDataPressed);
      break;
    case Kind::OptIn:
      addButton("DeleteMyData", &RevokeConsentWindowController::deleteDataPressed);
      addButton("AllowUpload", &RevokeConsentWindowController::allowPressed);
      break;
    case Kind::OptOut:
      addButton("Cancel", &RevokeConsentWindowController::cancelPressed);
      addButton("DoNotAllowUpload", &RevokeConsentWindowController::refusePressed);
      addButton("DeleteMyData", &RevokeConsentWindowController::deleteDataPressed);
      break;
    case Kind::Secondary:
      addButton("Cancel", &RevokeConsentWindowController::cancelPressed);
      addButton("RevokeConsent", &RevokeConsentWindowController::revokePressed);
      break;
  }
  setMinimumWidth(440);
  mListener = std::make_shared<RevokeConsentListener>(this);
  mClient.registerListener(mListener);
}

RevokeConsentWindowController::~RevokeConsentWindowController() { mClient.unregisterListener(mListener.get()); }

void RevokeConsentWindowController::addButton(const char* key, void (RevokeConsentWindowController::*action)()) {
  auto* button = new QPushButton(localizedString(QString::fromLatin1(key)), this);
  button->setObjectName(QString::fromLatin1(key));
  connect(button, &QPushButton::clicked, this, action);
  mButtons->addWidget(button);
}

void RevokeConsentWindowController::showServerError() {
  mError->setText(localizedString(QStringLiteral("ServerError")));
  mError->show();
}

void RevokeConsentWindowController::cancelPressed() { safeEndSheet(this, 0); }

void RevokeConsentWindowController::deleteDataPressed() {
  // On the opt-in sheet choosing to delete the data leads back to the first sheet.
  safeEndSheet(this, mKind == Kind::OptIn ? 0 : kSheetGoOnCode);
}

void RevokeConsentWindowController::allowPressed() {
  IPCServiceProtocol* service = mClient.service();
  if (!service) return showServerError();
  SetConsentRequest request;
  request.unitId = mUnitId;
  request.consentType = kConsentTypeKinexaUpload;
  request.consented = true;
  request.userInitiated = true;
  mWaiting = true;
  service->setConsent(request);
}

void RevokeConsentWindowController::refusePressed() {
  IPCServiceProtocol* service = mClient.service();
  if (!service) return safeEndSheet(this, 0);
  SetConsentRequest request;
  request.unitId = mUnitId;
  request.consentType = kConsentTypeKinexaUpload;
  request.consented = false;
  request.userInitiated = true;
  mWaiting = true;
  service->setConsent(request);
}

void RevokeConsentWindowController::revokePressed() {
  IPCServiceProtocol* service = mClient.service();
  if (!service) return showServerError();
  RevokeConsentRequest request;
  request.unitId = mUnitId;
  request.consentType = kConsentTypeKinexaUpload;
  mWaiting = true;
  service->revokeConsent(request);
}

void RevokeConsentWindowController::setConsentComplete(bool success, quint32 unitId, qint64 errorCode) {
  if (!mWaiting || unitId != mUnitId || (mKind != Kind::OptIn && mKind != Kind::OptOut)) return;
  mWaiting = false;
  if (mKind == Kind::OptOut) return safeEndSheet(this, 0);
  if (success) return safeEndSheet(this, kSheetGoOnCode);
  if (errorCode == kConsentRefusedCode) return safeEndSheet(this, 0);
  showServerError();
}

void RevokeConsentWindowController::revokeConsentComplete(bool success, quint32 unitId) {
  if (!mWaiting || unitId != mUnitId || mKind != Kind::Secondary) return;
  mWaiting = false;
  if (success) return safeEndSheet(this, kSheetGoOnCode);
  showServerError();
}
