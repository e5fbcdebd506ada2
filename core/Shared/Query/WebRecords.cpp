#include "core/Shared/Query/WebRecords.h"

#include "core/account/Account.h"
#include "core/consent/ConsentRecords.h"
#include "core/oauth/TokenExchangeDelegates.h"

void registerWebRecordClasses() {
  CoderRegistry& registry = CoderRegistry::shared();
  registry.registerClass<CheckConsentsRequest>();
  registry.registerClass<GetConsentRequest>();
  registry.registerClass<SetConsentRequest>();
  registry.registerClass<SetConsentResponse>();
  registry.registerClass<RevokeConsentRequest>();
  registry.registerClass<RefreshConsentRequest>();
  registry.registerClass<GetConsentContentRequest>();
  registry.registerClass<MinimumAgeCacheItem>();
  registry.registerClass<WlcCountry>();
  registry.registerClass<Account>();
  registry.registerClass<ConfirmDeletionRequest>();
  registry.registerClass<ConfirmDeletionResponse>();
  registry.registerClass<GetJWTResponse>();
}
