#include "core/operation/OperationToken.h"

#include "core/updates/UpdateKey.h"

OperationToken OperationToken::tokenWithUpdateKey(const UpdateKey& key) {
  return OperationToken(key.identifier(), key.updateType());
}

quint64 OperationToken::hash() const { return 31 * stringHash(mIdentifier) + mOperationType + 961; }

void OperationToken::encodeWithCoder(Coder& coder) const {
  coder.encodeString(mIdentifier);
  coder.encodeUint64(mOperationType);
}

OperationToken OperationToken::initWithCoder(Decoder& decoder) {
  OperationToken token;
  token.mIdentifier = decoder.decodeString();
  token.mOperationType = decoder.decodeUint64();
  return token;
}
