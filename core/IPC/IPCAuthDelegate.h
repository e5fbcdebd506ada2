#pragma once
// Signs and checks the messages of the IPC connection: a 16-byte HMAC-MD5 over the data
// components of a message, in their order, keyed by the key both programs share.
//
// A delegate may be used from several threads at once.

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <initializer_list>
#include <memory>

class IPCAuthDelegate {
 public:
  static constexpr int kDigestSize = 16;

  // The key from the settings (see IPCSettings); tests may pass their own.
  IPCAuthDelegate();
  explicit IPCAuthDelegate(const QByteArray& key);

  QByteArray authenticationDataForComponents(std::initializer_list<QByteArrayView> components) const;
  QByteArray authenticationDataForComponents(const QList<QByteArrayView>& components) const;
  // The digest written to `out` (kDigestSize bytes).
  void writeDigest(std::initializer_list<QByteArrayView> components, char* out) const;
  // True only when `data` equals the digest of the components byte for byte (compared in
  // constant time).
  bool authenticateComponents(std::initializer_list<QByteArrayView> components, QByteArrayView data) const;
  bool authenticateComponents(const QList<QByteArrayView>& components, QByteArrayView data) const;

  // The digest of a message taken piece by piece as it is read, none of it kept.
  class Running {
   public:
    ~Running();
    Running(Running&&) noexcept;
    Running& operator=(Running&&) noexcept;
    void add(QByteArrayView bytes);
    // True only when `data` equals the digest of everything added (compared in constant time).
    bool matches(QByteArrayView data) const;

   private:
    friend class IPCAuthDelegate;
    struct State;
    explicit Running(std::unique_ptr<State> state);
    std::unique_ptr<State> mState;
  };
  Running startDigest() const;

 private:
  struct Prepared;
  std::shared_ptr<const Prepared> mPrepared;
};
