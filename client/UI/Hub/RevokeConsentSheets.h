#pragma once
// The fitness-service consent-revocation sheets in their least form: a message and its buttons,
// making the consent calls of each step. Each ends with 0 or -1002:
//   primary:   Cancel 0; delete my data -1002
//   opt-in:    allow sends the consent and ends with -1002 once the reply reports success, with 0
//              when the service refused it with code 406 (other failures show an error and stay);
//              delete my data 0
//   opt-out:   delete my data -1002; Cancel 0; refuse sends the refusal and ends with 0 once answered
//   secondary: Cancel 0; revoke sends the revocation and ends with -1002 once it succeeded

#include <QDialog>
#include <memory>

class IPCClientListener;
class QHBoxLayout;
class QLabel;
class ServiceClient;

inline constexpr int kSheetGoOnCode = -1002;

class RevokeConsentWindowController : public QDialog {
  Q_OBJECT

 public:
  enum class Kind { Primary, OptIn, OptOut, Secondary };

  RevokeConsentWindowController(Kind kind, ServiceClient& client, quint32 unitId, QWidget* parent = nullptr);
  ~RevokeConsentWindowController() override;
  Kind kind() const { return mKind; }

  // The buttons' actions.
  void cancelPressed();
  void deleteDataPressed();
  void allowPressed();
  void refusePressed();
  void revokePressed();

  // The consent service's replies.
  void setConsentComplete(bool success, quint32 unitId, qint64 errorCode);
  void revokeConsentComplete(bool success, quint32 unitId);

 private:
  void addButton(const char* key, void (RevokeConsentWindowController::*action)());
  void showServerError();

  Kind mKind;
  ServiceClient& mClient;
  quint32 mUnitId;
  bool mWaiting = false;
  QLabel* mError = nullptr;
  QHBoxLayout* mButtons = nullptr;
  std::shared_ptr<IPCClientListener> mListener;
};
