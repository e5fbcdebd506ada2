#pragma once
// The fixture of the tests of pages that start operations through the service: the page runs
// over the fake service client, its store queries go to the simulator. The texts are their keys,
// the shared records are registered and the fake service is connected and listening; each start
// call gets a fresh token of the test's type (none while `noTokens`), kept in `tokens`.

#include "client/tests/support/FakeIpcClient.h"
#include "client/tests/support/ScriptedDialogRunner.h"
#include "client/tests/support/UiTestSupport.h"
#include "core/IPC/SharedRecords.h"
#include "core/operation/OperationTypes.h"
#include "core/tests/web/WebTestSupport.h"

#include <QList>
#include <QPair>
#include <functional>
#include <memory>
#include <optional>

namespace ostrel::uitest {

class OperationPageTest : public webtest::SimulatorTest {
 protected:
  void SetUp() override {
    webtest::SimulatorTest::SetUp();
    env.useStrings({});
    registerSharedRecordClasses();
    fake.setListening(true);
    fake.setupConnection();
    fake.setOnCall([this](const FakeIpcClient::Call& call) {
      if (!call.selector.startsWith("start")) return;
      const OperationToken token(QStringLiteral("op%1").arg(++issued), typeOf(call.selector));
      if (noTokens) return fake.replyOptional(call.selector, std::optional<OperationToken>());
      tokens.append({call.selector, token});
      fake.replyOptional(call.selector, std::optional(token));
    });
  }

  // The operation type of the token a start call gets.
  virtual quint64 typeOf(const QByteArray& selector) const = 0;

  // The token of the nth start call whose selector begins with `selector`.
  std::optional<OperationToken> tokenOf(const QByteArray& selector, int nth = 0) const {
    int seen = 0;
    for (const auto& [s, token] : tokens) {
      if (s.startsWith(selector) && seen++ == nth) return token;
    }
    return std::nullopt;
  }

  // The token of the last such start call.
  std::optional<OperationToken> lastTokenOf(const QByteArray& selector) const {
    for (auto it = tokens.crbegin(); it != tokens.crend(); ++it) {
      if (it->first.startsWith(selector)) return it->second;
    }
    return std::nullopt;
  }

  // From now on each start call's operation ends, succeeded with what `infoFor` gives for its
  // selector, before the call hands back its token (as the service may report a fast one).
  void endEachStartBeforeItsToken(std::function<ProgressInfo(const QByteArray&)> infoFor, quint32 unit) {
    fake.setOnCall([this, infoFor = std::move(infoFor), unit](const FakeIpcClient::Call& call) {
      if (!call.selector.startsWith("start")) return;
      const OperationToken token(QStringLiteral("fast%1").arg(++issued), typeOf(call.selector));
      report(token, kPhaseSucceeded, infoFor(call.selector), 0, unit);
      fake.replyOptional(call.selector, std::optional(token));
    });
  }

  // The service reports the operation's state for device `unit`.
  void report(const OperationToken& token, qint32 phase, const ProgressInfo& info, quint64 barriers, quint32 unit) {
    fake.fire([&](IPCClientListener& l) {
      l.updateStateChanged(operationProgress(token, phase, phase == kPhaseSucceeded ? 1.0 : 0.0, info, barriers), unit);
    });
  }

  UiTestEnvironment env{0.01};
  FakeIpcClient fake;
  ScriptedDialogRunner dialogs;
  std::shared_ptr<const ClientDevice> device;
  QList<QPair<QByteArray, OperationToken>> tokens;
  int issued = 0;
  bool noTokens = false;
  bool left = false;
};

// The operation types of the watch-app pages' start calls.
inline quint64 watchAppOperationType(const QByteArray& selector) {
  if (selector.startsWith("startReadAppSettings")) return kOperationTypeReadAppSettings;
  if (selector.startsWith("startWriteAppSettings")) return kOperationTypeWriteAppSettings;
  if (selector.startsWith("startDeleteZantrioApp") || selector.startsWith("startDeleteStoreApp"))
    return kOperationTypeDeleteZantrioApp;
  if (selector.startsWith("startDeleteFile")) return kOperationTypeFileDelete;
  if (selector.startsWith("startSyncDownloadForAppID")) return kOperationTypeSyncDownloadApp;
  return 0;
}

}  // namespace ostrel::uitest
