#pragma once
// The desktop's wallet as a D-Bus service of the session bus ("org.kde.kwalletd5" at
// "/modules/kwalletd5", interface "org.kde.KWallet"): the part of it that the keychain library
// of the programs uses to keep their sign-in tokens. One wallet, its folders and entries kept in
// memory only; nothing is ever written to a file.

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QString>

class WalletService : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.kde.KWallet")

 public:
  static constexpr const char* kServiceName = "org.kde.kwalletd5";
  static constexpr const char* kObjectPath = "/modules/kwalletd5";
  // The wallet's entry types.
  enum EntryType { Unknown = 0, Password = 1, Stream = 2, Map = 3 };

  // Puts an entry in (what the seed command of the program does).
  void put(const QString& folder, const QString& key, const QByteArray& value, int type = Stream);
  // The entries as "<folder>/<key>", for the program's list command.
  QStringList entries() const;

 public slots:
  bool isEnabled() { return true; }
  QString networkWallet() { return QStringLiteral("kdewallet"); }
  QString localWallet() { return QStringLiteral("kdewallet"); }
  int open(const QString& wallet, qlonglong wId, const QString& appid);
  int close(int handle, bool force, const QString& appid);
  bool isOpen(int handle) { return handle == kHandle; }
  QStringList folderList(int handle, const QString& appid);
  bool hasFolder(int handle, const QString& folder, const QString& appid);
  bool createFolder(int handle, const QString& folder, const QString& appid);
  bool removeFolder(int handle, const QString& folder, const QString& appid);
  QStringList entryList(int handle, const QString& folder, const QString& appid);
  bool hasEntry(int handle, const QString& folder, const QString& key, const QString& appid);
  int entryType(int handle, const QString& folder, const QString& key, const QString& appid);
  QByteArray readEntry(int handle, const QString& folder, const QString& key, const QString& appid);
  QString readPassword(int handle, const QString& folder, const QString& key, const QString& appid);
  int writeEntry(int handle, const QString& folder, const QString& key, const QByteArray& value, int entryType,
                 const QString& appid);
  int writeEntry(int handle, const QString& folder, const QString& key, const QByteArray& value, const QString& appid);
  int writePassword(int handle, const QString& folder, const QString& key, const QString& value, const QString& appid);
  int removeEntry(int handle, const QString& folder, const QString& key, const QString& appid);
  bool folderDoesNotExist(const QString& wallet, const QString& folder);
  bool keyDoesNotExist(const QString& wallet, const QString& folder, const QString& key);

 private:
  static constexpr int kHandle = 1;
  struct Entry {
    QByteArray value;
    int type = Stream;
  };
  QHash<QString, QHash<QString, Entry>> mFolders;
};
