#pragma once
// One running copy of the program per user. The first copy holds the instance lock and listens
// on a socket in the private runtime folder; a later copy started with a URL (the desktop's URL
// handler runs "dodoze-ostrel <url>") finds the lock taken, hands the URL over that socket and
// ends. The listener takes a message only from a peer of the same user, at most kMaximumSize
// bytes ending with a line break, within a few seconds; an empty message asks the running copy
// to come to the front.

#include <QLocalServer>
#include <QObject>
#include <QString>

class LaunchRequestServer : public QObject {
  Q_OBJECT

 public:
  static constexpr qint64 kMaximumSize = 8192;
  static constexpr int kReadTimeoutMs = 5000;

  explicit LaunchRequestServer(QObject* parent = nullptr);
  ~LaunchRequestServer() override;

  // Listens at `path` (the default path when empty), replacing a socket file left behind.
  bool listen(const QString& path = {});
  QString path() const { return mServer.fullServerName(); }

  // The socket's place: "dodoze-ostrel-launch" in the runtime folder.
  static QString defaultPath();
  // Sends one message to the running copy; false when none answers.
  static bool send(const QString& message, const QString& path = {}, int timeoutMs = 5000);
  // The URL among the program's arguments (the first that stands alone and holds "://"), else empty.
  static QString urlArgument(const QStringList& arguments);

 signals:
  void messageReceived(const QString& message);

 private:
  void onNewConnection();

  QLocalServer mServer;
};
