#include "WalletService.h"

void WalletService::put(const QString& folder, const QString& key, const QByteArray& value, int type) {
  mFolders[folder][key] = {value, type};
}

QStringList WalletService::entries() const {
  QStringList out;
  for (auto folder = mFolders.cbegin(); folder != mFolders.cend(); ++folder)
    for (auto entry = folder->cbegin(); entry != folder->cend(); ++entry)
      out << folder.key() + QLatin1Char('/') + entry.key();
  out.sort();
  return out;
}

int WalletService::open(const QString&, qlonglong, const QString&) { return kHandle; }

int WalletService::close(int, bool, const QString&) { return 0; }

QStringList WalletService::folderList(int handle, const QString&) {
  return handle == kHandle ? QStringList(mFolders.keys()) : QStringList();
}

bool WalletService::hasFolder(int handle, const QString& folder, const QString&) {
  return handle == kHandle && mFolders.contains(folder);
}

bool WalletService::createFolder(int handle, const QString& folder, const QString&) {
  if (handle != kHandle) return false;
  mFolders[folder];
  return true;
}

bool WalletService::removeFolder(int handle, const QString& folder, const QString&) {
  return handle == kHandle && mFolders.remove(folder) > 0;
}

QStringList WalletService::entryList(int handle, const QString& folder, const QString&) {
  return handle == kHandle ? QStringList(mFolders.value(folder).keys()) : QStringList();
}

bool WalletService::hasEntry(int handle, const QString& folder, const QString& key, const QString&) {
  return handle == kHandle && mFolders.value(folder).contains(key);
}

int WalletService::entryType(int handle, const QString& folder, const QString& key, const QString&) {
  if (handle != kHandle) return Unknown;
  const auto entry = mFolders.value(folder).constFind(key);
  return entry == mFolders.value(folder).constEnd() ? Unknown : entry->type;
}

QByteArray WalletService::readEntry(int handle, const QString& folder, const QString& key, const QString&) {
  return handle == kHandle ? mFolders.value(folder).value(key).value : QByteArray();
}

QString WalletService::readPassword(int handle, const QString& folder, const QString& key, const QString&) {
  return handle == kHandle ? QString::fromUtf8(mFolders.value(folder).value(key).value) : QString();
}

int WalletService::writeEntry(int handle, const QString& folder, const QString& key, const QByteArray& value,
                              int entryType, const QString&) {
  if (handle != kHandle) return -1;
  put(folder, key, value, entryType);
  return 0;
}

int WalletService::writeEntry(int handle, const QString& folder, const QString& key, const QByteArray& value,
                              const QString& appid) {
  return writeEntry(handle, folder, key, value, Stream, appid);
}

int WalletService::writePassword(int handle, const QString& folder, const QString& key, const QString& value,
                                 const QString& appid) {
  return writeEntry(handle, folder, key, value.toUtf8(), Password, appid);
}

int WalletService::removeEntry(int handle, const QString& folder, const QString& key, const QString&) {
  if (handle != kHandle) return -1;
  auto folderIt = mFolders.find(folder);
  if (folderIt != mFolders.end()) folderIt->remove(key);
  return 0;
}

bool WalletService::folderDoesNotExist(const QString&, const QString& folder) { return !mFolders.contains(folder); }

bool WalletService::keyDoesNotExist(const QString&, const QString& folder, const QString& key) {
  return !mFolders.value(folder).contains(key);
}
