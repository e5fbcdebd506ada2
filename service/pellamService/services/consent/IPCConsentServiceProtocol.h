#pragma once
// The consent calls that the user-interface program makes over the IPC connection, and the
// two forms with a completion that only the service's own components use. The service answers
// the plain calls later through ConsentServiceDelegate.

#include "core/account/Account.h"
#include "core/consent/ConsentRecords.h"
#include "platform/Error.h"

#include <functional>
#include <optional>

using GetConsentBlock = std::function<void(const std::optional<GetConsentResponse>& response, const OptionalError& error)>;
using CheckConsentsBlock = std::function<void(const CheckConsentsResponse& response, const OptionalError& error)>;

class IPCConsentServiceProtocol {
 public:
  virtual ~IPCConsentServiceProtocol() = default;
  virtual void getConsent(const GetConsentRequest& request) = 0;
  // Not served over the connection: a block cannot cross it.
  virtual void getConsent(const GetConsentRequest& request, GetConsentBlock completionBlock) = 0;
  virtual void setConsent(const SetConsentRequest& request) = 0;
  virtual void revokeConsent(const RevokeConsentRequest& request) = 0;
  virtual void confirmDeletion(const ConfirmDeletionRequest& request) = 0;
  virtual void getContent(const GetConsentContentRequest& request) = 0;
  virtual void checkConsents(const CheckConsentsRequest& request) = 0;
  // Not served over the connection: a block cannot cross it.
  virtual void checkConsents(const CheckConsentsRequest& request, CheckConsentsBlock completionBlock) = 0;
  virtual void refreshConsent(const RefreshConsentRequest& request) = 0;
};

// The outcomes of the consent calls; every callback is optional. The client proxy forwards
// them to the user-interface program. Callbacks come from the request layer's background
// queue (or from the thread of a consent rule) while the service's delegate lock is held.
class ConsentServiceDelegate {
 public:
  virtual ~ConsentServiceDelegate() = default;
  virtual void getContentComplete(const GetConsentContentResponse&, const OptionalError&) {}
  // No reply only for a consent type that has no query.
  virtual void getConsentComplete(const std::optional<GetConsentResponse>&, const OptionalError&) {}
  virtual void confirmDeletionComplete(const std::optional<ConfirmDeletionResponse>&, const OptionalError&) {}
  virtual void setConsentComplete(const SetConsentResponse&, const OptionalError&) {}
  virtual void revokeConsentComplete(const SetConsentResponse&, const OptionalError&) {}
  virtual void checkConsentsComplete(const CheckConsentsResponse&, const OptionalError&) {}
};
