#pragma once
// The service's one component for the user's consents: reads, writes and withdraws them
// through the maker's web services, fetches their texts, confirms data deletions and runs
// consent checks (ConsentRuleManager). Answers are cached in memory for a day per cache key
// (the device's fitness-service account id, else its unit id in decimal; at most one answer
// per key). Consents whose last write failed are kept in "ConsentErrorDatastore.plist" of the
// product folder, and read as state 4 until a later write succeeds, so the user is asked
// again.
//
// The IPC calls return at once; the outcome goes to every registered delegate, from the
// request layer's background queue. The checks of one unit answer in the order they were asked
// (a check runs once the one before it has answered): its answer names only the unit, so that
// is how a client tells its checks' answers apart. The service outlives the requests it starts: the program
// uses the one shared instance, which lives until the program ends.

#include "core/IPC/IPCProtocols.h"
#include "platform/ObserverSet.h"
#include "service/pellamService/services/consent/IPCConsentServiceProtocol.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QStringList>
#include <memory>
#include <mutex>

class ConsentRuleManager;

class ConsentService : public ipc::ConsentCalls {
 public:
  static ConsentService& sharedInstance();
  // A service of its own (tests); the program uses sharedInstance().
  explicit ConsentService(QString clientGuid);
  ~ConsentService() override;
  ConsentService(const ConsentService&) = delete;
  ConsentService& operator=(const ConsentService&) = delete;

  // Delegates are not owned: one removes itself before it goes away.
  void addConsentServiceDelegate(ConsentServiceDelegate* delegate);
  void removeConsentServiceDelegate(ConsentServiceDelegate* delegate);

  void getConsent(const GetConsentRequest& request) override;
  // Not served over the connection (a block cannot cross it): for the service's own components.
  void getConsent(const GetConsentRequest& request, GetConsentBlock completionBlock);
  void setConsent(const SetConsentRequest& request) override;
  void revokeConsent(const RevokeConsentRequest& request) override;
  void confirmDeletion(const ConfirmDeletionRequest& request) override;
  void getContent(const GetConsentContentRequest& request) override;
  void checkConsents(const CheckConsentsRequest& request) override;
  // Not served over the connection (a block cannot cross it): for the service's own components.
  void checkConsents(const CheckConsentsRequest& request, CheckConsentsBlock completionBlock);
  void refreshConsent(const RefreshConsentRequest& request) override;

  const QString& clientGuid() const { return mClientGuid; }
  ConsentRuleManager& consentRuleManager() { return *mConsentRuleManager; }

  // Inner operations.
  using ContentBlock =
      std::function<void(const GetConsentContentResponse& response, const std::optional<Error>& error)>;
  // Asks for the text in each locale in turn until one answers.
  void getContentWithLocales(QStringList locales, ConsentState state, ConsentType type, ContentBlock completionBlock);
  // The locales a consent text is asked in: the current locale, its language's default, "en-US".
  static QStringList contentLocales();
  void notifiyListenersWithResult(const std::optional<GetConsentResponse>& result, const std::optional<Error>& error);
  bool entryExistsInDataStore(const QString& key, ConsentType type);
  void writeToConsentErrorDataStore(const QString& key, ConsentType type, bool success);
  static QString consentErrorDatastoreFilePath();
  std::optional<ConsentCacheItem> getConsentCacheItemForDevice(quint32 unitId, ConsentType type);
  void saveResponseToCacheForKey(const QString& key, ConsentType type, ConsentState state);
  // Looks the device's fitness-service account up and records it in the account dictionary.
  void getAndSetDodozeAccountIdForDevice(quint32 unitId);

  // The unit's cache key: its account id, else the unit id in decimal.
  static QString cacheKeyForUnit(quint32 unitId);

  // The clock of the cache (tests move it).
  void setClock(std::function<QDateTime()> clock);

 private:
  QDateTime now() const;
  void writeConsent(const SetConsentRequest& request, bool revoke, const RevokeConsentRequest* revokeRequest);
  // Runs the first of the unit's checks asked over the connection, then the next one.
  void runFirstCheck(quint32 unitId);

  platform::ObserverSet<ConsentServiceDelegate*> mDelegates;
  const QString mClientGuid;
  mutable std::mutex mCacheLock;
  QList<ConsentCacheItem> mConsentMemoryCache;
  std::mutex mErrorStoreLock;
  std::function<QDateTime()> mClock;
  std::unique_ptr<ConsentRuleManager> mConsentRuleManager;
  // The checks asked over the connection and not answered yet, by unit, the running one first.
  std::mutex mChecksLock;
  QHash<quint32, QList<CheckConsentsRequest>> mChecks;
};
