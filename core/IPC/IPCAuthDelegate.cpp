#include "core/IPC/IPCAuthDelegate.h"

#include "core/IPC/IPCSettings.h"
#include "platform/Crypto.h"

#include <QMessageAuthenticationCode>

// Qt's own HMAC: every IPC call is signed and checked, so the digest runs at start and at idle,
// where going through the crypto library would keep that library's set-up and code resident.
struct IPCAuthDelegate::Prepared {
  QByteArray key;
};

IPCAuthDelegate::IPCAuthDelegate() : IPCAuthDelegate(IPCSettings::fromUserDefaults().key) {}

IPCAuthDelegate::IPCAuthDelegate(const QByteArray& key) : mPrepared(std::make_shared<const Prepared>(Prepared{key})) {}

QByteArray IPCAuthDelegate::authenticationDataForComponents(const QList<QByteArrayView>& components) const {
  QMessageAuthenticationCode mac(QCryptographicHash::Md5, mPrepared->key);
  for (const QByteArrayView& component : components)
    if (!component.isEmpty()) mac.addData(component.data(), component.size());
  return mac.result();
}

bool IPCAuthDelegate::authenticateComponents(const QList<QByteArrayView>& components, const QByteArray& data) const {
  return platform::constantTimeEquals(authenticationDataForComponents(components), data);
}
