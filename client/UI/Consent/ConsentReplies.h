#pragma once
// The consent service's answers for one window, pod or manager: a listener of the IPC client
// whose callbacks each hand the answer to a function, while the owner lives. Every answer goes
// to every listener; each owner filters by unit id and consent type.

#include "client/IPC/IPCClient.h"

#include <QObject>
#include <QPointer>
#include <functional>

class ConsentReplies final : public IPCClientListener {
 public:
  explicit ConsentReplies(QObject* owner) : mOwner(owner) {}

  std::function<void(const std::optional<GetConsentResponse>&, const std::optional<Error>&)> onGetConsent;
  std::function<void(const SetConsentResponse&, const std::optional<Error>&)> onSetConsent;
  std::function<void(const SetConsentResponse&, const std::optional<Error>&)> onRevokeConsent;
  std::function<void(const GetConsentContentResponse&, const std::optional<Error>&)> onGetContent;
  std::function<void(const CheckConsentsResponse&, const std::optional<Error>&)> onCheckConsents;

  void getConsentComplete(const std::optional<GetConsentResponse>& response,
                          const std::optional<Error>& error) override {
    if (mOwner && onGetConsent) onGetConsent(response, error);
  }
  void setConsentComplete(const SetConsentResponse& response, const std::optional<Error>& error) override {
    if (mOwner && onSetConsent) onSetConsent(response, error);
  }
  void revokeConsentComplete(const SetConsentResponse& response, const std::optional<Error>& error) override {
    if (mOwner && onRevokeConsent) onRevokeConsent(response, error);
  }
  void getContentComplete(const GetConsentContentResponse& response, const std::optional<Error>& error) override {
    if (mOwner && onGetContent) onGetContent(response, error);
  }
  void checkConsentsComplete(const CheckConsentsResponse& response, const std::optional<Error>& error) override {
    if (mOwner && onCheckConsents) onCheckConsents(response, error);
  }

 private:
  QPointer<QObject> mOwner;
};
