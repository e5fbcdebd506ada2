#pragma once
// The name of one device operation: its identifier and its single operation-type bit. Tokens
// are immutable values, compare by both fields and serve as dictionary keys.

#include "ipc-coder/IPCCoder.h"

#include <QString>

class UpdateKey;

class OperationToken {
 public:
  static constexpr char kClassName[] = "OperationToken";

  OperationToken() = default;
  OperationToken(QString identifier, quint64 operationType)
      : mIdentifier(std::move(identifier)), mOperationType(operationType) {}
  // The identifier and update type of an update key.
  static OperationToken tokenWithUpdateKey(const UpdateKey& key);

  const QString& identifier() const { return mIdentifier; }
  quint64 operationType() const { return mOperationType; }
  bool isNull() const { return mIdentifier.isNull() && mOperationType == 0; }

  // 31 × hash(identifier) + type + 961, wrapping in 64 bits.
  quint64 hash() const;
  friend bool operator==(const OperationToken& a, const OperationToken& b) {
    return a.mOperationType == b.mOperationType && a.mIdentifier == b.mIdentifier;
  }
  friend size_t qHash(const OperationToken& token, size_t seed = 0) { return size_t(token.hash()) ^ seed; }

  template <class Self, class C>
  static void codeFields(Self& s, C& c) {
    c.codeString(s.mIdentifier);
    c.codeUint64(s.mOperationType);
  }
  CODED_RECORD_FROM_FIELDS(OperationToken)

 private:
  QString mIdentifier;
  quint64 mOperationType = 0;
};
