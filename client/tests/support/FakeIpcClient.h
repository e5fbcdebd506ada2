#pragma once
// The service as the user interface's tests see it: a ServiceClient whose calls are recorded
// (selector and coded arguments) and answered from scripted replies, and whose listeners the
// test calls back. Every call of the service's protocols goes through the real generated
// senders, so arguments and replies are coded as on the wire.
//
//   FakeIpcClient fake;
//   fake.setListening(true);
//   fake.reply("getServiceStatus", ServiceStatus(false, 1));
//   ... code under test ...
//   EXPECT_EQ(fake.count("cancelAllOperations"), 1);
//   fake.fire([](IPCClientListener& l) { l.devicesLoaded(); });

#include "client/UI/Util/ServiceClient.h"
#include "core/IPC/IPCChannel.h"
#include "ipc-coder/IPCCoder.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <functional>
#include <memory>
#include <vector>

class IPCServiceProtocolSender;

class FakeIpcClient : public ServiceClient, private IPCChannel {
 public:
  struct Call {
    QByteArray selector;
    QByteArray arguments;  // as coded by the sender
    bool oneWay = false;
  };

  FakeIpcClient();
  ~FakeIpcClient() override;

  // Whether setupConnection() succeeds; `whenAsked`, when set, decides at each attempt instead.
  void setListening(bool listening) { mListening = listening; }
  void setListeningWhen(std::function<bool()> whenAsked) { mListeningWhen = std::move(whenAsked); }
  // The times (ms since the epoch) of every setupConnection() attempt.
  const QList<qint64>& connectionAttempts() const { return mAttempts; }
  bool isConnected() const { return mConnected; }

  // Scripted replies of synchronous calls; a call without one gets the empty value, or the
  // not-served error when the description marks the call unserved.
  void setReply(const QByteArray& selector, const QByteArray& codedResult) { mReplies.insert(selector, codedResult); }
  template <class T>
  void reply(const QByteArray& selector, const T& record) {
    Coder coder;
    coder.encodeRecord(record);
    setReply(selector, coder.data());
  }
  template <class T>
  void replyOptional(const QByteArray& selector, const std::optional<T>& record) {
    Coder coder;
    coder.encodeOptionalRecord(record);
    setReply(selector, coder.data());
  }
  template <class T>
  void replyList(const QByteArray& selector, const QList<T>& records) {
    Coder coder;
    coder.encodeRecordArray<T>(records);
    setReply(selector, coder.data());
  }
  // Called for every call as it is made (after it is recorded).
  void setOnCall(std::function<void(const Call&)> onCall) { mOnCall = std::move(onCall); }

  const QList<Call>& calls() const { return mCalls; }
  // The record argument of every call of that selector so far, decoded.
  template <class T>
  QList<T> sentRecords(const QByteArray& selector) const {
    QList<T> out;
    for (const Call& call : mCalls) {
      if (call.selector != selector) continue;
      Decoder decoder(call.arguments);
      out << decoder.template decodeRecord<T>();
    }
    return out;
  }
  QList<QByteArray> selectors() const;
  int count(const QByteArray& selector) const;
  void clearCalls() { mCalls.clear(); }

  // Hands a callback to every live listener, as the IPC client does.
  void fire(const std::function<void(IPCClientListener&)>& callback);
  int listenerCount() const;
  // The service goes away: disconnected, every listener told, then the lost handler.
  void loseConnection();
  int forceTerminateCount() const { return mForceTerminates; }

  // ServiceClient
  bool setupConnection() override;
  IPCServiceProtocol* service() override;
  void registerListener(const std::shared_ptr<IPCClientListener>& listener) override;
  void unregisterListener(const IPCClientListener* listener) override;
  void forceTerminate() override;
  void setTerminateHandler(std::function<void()> handler) override { mTerminateHandler = std::move(handler); }
  void setServiceLostHandler(std::function<void()> handler) override { mLostHandler = std::move(handler); }
  void tellListeners(const std::function<void(IPCClientListener&)>& news) override { fire(news); }

 private:
  std::optional<QByteArray> call(const QByteArray& selector, const Coder& arguments) override;
  void sendOneWay(const QByteArray& selector, const Coder& arguments) override;

  std::unique_ptr<IPCServiceProtocolSender> mSender;
  bool mListening = false;
  std::function<bool()> mListeningWhen;
  bool mConnected = false;
  QList<qint64> mAttempts;
  QHash<QByteArray, QByteArray> mReplies;
  QList<Call> mCalls;
  std::function<void(const Call&)> mOnCall;
  std::vector<std::weak_ptr<IPCClientListener>> mListeners;
  std::function<void()> mTerminateHandler;
  std::function<void()> mLostHandler;
  int mForceTerminates = 0;
};
