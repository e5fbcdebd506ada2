#include "core/operation/OperationToken.h"

#include "core/updates/UpdateKey.h"

OperationToken OperationToken::tokenWithUpdateKey(const UpdateKey& key) {
  return OperationToken(key.identifier(), key.updateType());
}

quint64 OperationToken::hash() const { return 31 * stringHash(mIdentifier) + mOperationType + 961; }
