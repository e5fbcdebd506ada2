#pragma once
// The protected store of the sign-in tokens: generic secret items found by (service, account).
// Two implementations: the desktop's Secret Service, and a store in memory
// (tests, and the fall-back when no Secret Service runs). Tokens are never written to a file
// in clear text.

#include "platform/Error.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <memory>
#include <mutex>
#include <optional>

inline constexpr const char kKeychainErrorDomain[] = "KeychainErrorDomain";

// Codes: QtKeychain's error numbers for failures of the store itself, and these of our own.
enum KeychainErrorCode : qint64 {
  // A call without the key or service to store under (the platform's "parameter error").
  kKeychainParamError = -50,
};

class Keychain {
 public:
  virtual ~Keychain() = default;
  // The item's data; nothing, and no error, when there is no such item; nothing, with the reason
  // in `error`, when the store fails.
  virtual std::optional<QByteArray> read(const QString& service, const QString& account, Error* error = nullptr) = 0;
  // Writes the item, replacing an existing one in place: the old data stays until the new data
  // is stored.
  virtual bool write(const QString& service, const QString& account, const QByteArray& data, const QString& label,
                     Error* error = nullptr) = 0;
  // Deletes the item; a missing item is no error.
  virtual bool remove(const QString& service, const QString& account, Error* error = nullptr) = 0;
};

class MemoryKeychain : public Keychain {
 public:
  std::optional<QByteArray> read(const QString& service, const QString& account, Error* error = nullptr) override;
  bool write(const QString& service, const QString& account, const QByteArray& data, const QString& label,
             Error* error = nullptr) override;
  bool remove(const QString& service, const QString& account, Error* error = nullptr) override;

 private:
  std::mutex mMutex;
  QHash<QString, QByteArray> mItems;
};

// The desktop's secret store, its jobs run on a thread of their own: the Secret Service asked
// directly on the session bus, with the items as QtKeychain keeps them (SecretServiceClient);
// in a Plasma session, or where the bus has no Secret Service, QtKeychain (the wallet).
// When the Secret Service cannot be reached it says so once in the log and keeps the tokens
// in memory for the rest of the run.
class SecretServiceKeychain : public Keychain {
 public:
  SecretServiceKeychain();
  ~SecretServiceKeychain() override;
  std::optional<QByteArray> read(const QString& service, const QString& account, Error* error = nullptr) override;
  bool write(const QString& service, const QString& account, const QByteArray& data, const QString& label,
             Error* error = nullptr) override;
  bool remove(const QString& service, const QString& account, Error* error = nullptr) override;

  bool usesMemoryFallback() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> d;
};
