#include "core/IPC/IPCAuthDelegate.h"

#include "core/IPC/IPCSettings.h"
#include "platform/Crypto.h"

IPCAuthDelegate::IPCAuthDelegate() : mKey(IPCSettings::fromUserDefaults().key) {}

QByteArray IPCAuthDelegate::authenticationDataForComponents(const QList<QByteArrayView>& components) const {
  platform::Hmac hmac(platform::Hmac::Algorithm::MD5, mKey);
  for (const QByteArrayView& component : components) hmac.update(component.data(), component.size());
  return hmac.finish();
}

bool IPCAuthDelegate::authenticateComponents(const QList<QByteArrayView>& components, const QByteArray& data) const {
  return platform::constantTimeEquals(authenticationDataForComponents(components), data);
}
