#pragma once
// The identity of an installable update: an identifier and an update type. Key classes are
// immutable values deriving from `UpdateKey`; `AnyUpdateKey` holds a key of any class, compares
// and hashes by the key's own rule (keys of different classes are never equal) and is what
// update groups use as dictionary keys.

#include <QHash>
#include <QMetaType>
#include <QString>
#include <QVariant>
#include <concepts>
#include <memory>
#include <optional>

class Coder;
class Decoder;

// Update types of the key classes; 1, 2, 4, 16, 32 and 1024 are also the operation-type bits of
// the operations that install such updates.
inline constexpr quint64 kUpdateTypeFirmware = 1;
inline constexpr quint64 kUpdateTypeDeviceMap = 2;
inline constexpr quint64 kUpdateTypeGarage = 4;
inline constexpr quint64 kUpdateTypeComputerMap = 16;
inline constexpr quint64 kUpdateTypeLanguagePack = 32;
inline constexpr quint64 kUpdateTypeSyncQueue = 1024;
inline constexpr quint64 kUpdateTypeApp = 32768;
inline constexpr quint64 kUpdateTypeDLC = 0x10000;
inline constexpr quint64 kUpdateTypeSafetyCamera = 0x20000;
inline constexpr quint64 kUpdateTypeBrindleMap = 0x100000;

class UpdateKey {
 public:
  virtual ~UpdateKey() = default;
  virtual QString identifier() const = 0;
  virtual quint64 updateType() const = 0;
  // True only for a key of the same class with equal fields.
  virtual bool isEqual(const UpdateKey& other) const = 0;
  virtual quint64 hash() const = 0;
  // The key as an untyped object (its class must be registered with registerUpdateKeyClass).
  virtual QVariant toVariant() const = 0;
  virtual std::shared_ptr<const UpdateKey> clone() const = 0;

 protected:
  UpdateKey() = default;
  UpdateKey(const UpdateKey&) = default;
  UpdateKey& operator=(const UpdateKey&) = default;
};

// The shared part of the key classes: equality only with keys of the same class.
template <typename Derived>
class UpdateKeyBase : public UpdateKey {
 public:
  bool isEqual(const UpdateKey& other) const override {
    const auto* same = dynamic_cast<const Derived*>(&other);
    return same && *same == self();
  }
  QVariant toVariant() const override { return QVariant::fromValue(self()); }
  std::shared_ptr<const UpdateKey> clone() const override { return std::make_shared<Derived>(self()); }
  friend size_t qHash(const Derived& key, size_t seed = 0) { return size_t(key.hash()) ^ seed; }

 private:
  const Derived& self() const { return static_cast<const Derived&>(*this); }
};

// The platform string hash the key hashes are built from (equal strings hash alike).
inline quint64 stringHash(const QString& text) { return quint64(qHash(text, 0)); }

class AnyUpdateKey {
 public:
  AnyUpdateKey() = default;
  template <typename K>
  requires std::derived_from<K, UpdateKey> AnyUpdateKey(const K& key) : mKey(std::make_shared<K>(key)) {}
  explicit AnyUpdateKey(std::shared_ptr<const UpdateKey> key) : mKey(std::move(key)) {}

  // The key held by an untyped object; nothing when it holds no registered key class.
  static std::optional<AnyUpdateKey> fromVariant(const QVariant& value);

  bool isNull() const { return !mKey; }
  const UpdateKey* get() const { return mKey.get(); }
  const UpdateKey* operator->() const { return mKey.get(); }
  // The key as class K, or null when it is of another class.
  template <typename K>
  const K* as() const {
    return dynamic_cast<const K*>(mKey.get());
  }
  QString identifier() const { return mKey ? mKey->identifier() : QString(); }
  quint64 updateType() const { return mKey ? mKey->updateType() : 0; }
  QVariant toVariant() const { return mKey ? mKey->toVariant() : QVariant(); }

  friend bool operator==(const AnyUpdateKey& a, const AnyUpdateKey& b) {
    if (!a.mKey || !b.mKey) return !a.mKey && !b.mKey;
    return a.mKey->isEqual(*b.mKey);
  }
  friend size_t qHash(const AnyUpdateKey& key, size_t seed = 0) {
    return key.mKey ? size_t(key.mKey->hash()) ^ seed : seed;
  }

  // Written as the key's own record; reading anything but a registered key class is an error.
  void encodeWithCoder(Coder& coder) const;
  static AnyUpdateKey decode(Decoder& decoder);

 private:
  std::shared_ptr<const UpdateKey> mKey;
};

// Key classes are registered for coding inside untyped objects and for AnyUpdateKey::fromVariant
// with registerUpdateKeyClass (core/updates/UpdateKeyRegistry.h).
namespace detail {
using UpdateKeyFromVariant = std::shared_ptr<const UpdateKey> (*)(const QVariant&);
void addUpdateKeyClass(QMetaType type, UpdateKeyFromVariant convert);
}  // namespace detail

// Dictionaries keyed by update keys.
template <typename V>
using UpdateKeyHash = QHash<AnyUpdateKey, V>;
