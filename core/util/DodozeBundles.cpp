#include "core/util/DodozeBundles.h"

#include "core/util/OstrelConstants.h"
#include "platform/Crypto.h"
#include "platform/Dispatch.h"
#include "platform/Log.h"
#include "platform/UserDefaults.h"

#include <QLocale>
#include <mutex>

namespace {

// The user interface's own strings table.
QString clientStringsTable() { return QStringLiteral("DodozeOstrel"); }

std::shared_ptr<platform::Bundle> mainBundleRef() {
  // The main bundle lives for the whole program; the pointer does not own it.
  return std::shared_ptr<platform::Bundle>(&platform::Bundle::main(), [](platform::Bundle*) {});
}

std::shared_ptr<platform::Bundle> otherBundle(const QString& path, const QString& identifier) {
  static std::mutex mutex;
  static QHash<QString, std::shared_ptr<platform::Bundle>> cache;
  std::lock_guard lock(mutex);
  auto& slot = cache[identifier];
  if (!slot) {
    const auto& main = platform::Bundle::main();
    slot = std::make_shared<platform::Bundle>(path, identifier, main.shortVersionString(), main.bundleVersion());
  }
  return slot;
}

}  // namespace

bool DodozeBundles::isOstrelClientBundle(const platform::Bundle& b) {
  return b.bundleIdentifier() == kVastelApplicationClientBundleId;
}
bool DodozeBundles::isOstrelServiceBundle(const platform::Bundle& b) {
  return b.bundleIdentifier() == kVastelApplicationServiceBundleId;
}
bool DodozeBundles::isOstrelCrashReporterBundle(const platform::Bundle& b) {
  return b.bundleIdentifier() == kVastelApplicationCrashReporterBundleId;
}

std::shared_ptr<platform::Bundle> DodozeBundles::ostrelClientBundle() {
  const auto& main = platform::Bundle::main();
  if (isOstrelClientBundle(main)) return mainBundleRef();
  if (isOstrelServiceBundle(main)) return otherBundle(clientBundlePathFromService(), kVastelApplicationClientBundleId);
  return nullptr;
}

std::shared_ptr<platform::Bundle> DodozeBundles::ostrelServiceBundle() {
  const auto& main = platform::Bundle::main();
  if (isOstrelServiceBundle(main)) return mainBundleRef();
  if (isOstrelClientBundle(main)) return otherBundle(serviceBundlePathFromClient(), kVastelApplicationServiceBundleId);
  if (isOstrelCrashReporterBundle(main)) {
    return otherBundle(serviceBundlePathFromCrashReporter(), kVastelApplicationServiceBundleId);
  }
  return nullptr;
}

QString DodozeBundles::clientBundlePathFromService() { return platform::Bundle::main().bundlePath(); }
QString DodozeBundles::serviceBundlePathFromClient() { return platform::Bundle::main().bundlePath(); }
QString DodozeBundles::serviceBundlePathFromCrashReporter() { return platform::Bundle::main().bundlePath(); }

QString DodozeBundles::getClientLocalizedString(const QString& key) {
  const auto client = ostrelClientBundle();
  if (!client) return key;
  // The user interface's own table first, then the table of the keys the service ships.
  static const QString missing = QStringLiteral("\x01missing");
  const QString text = client->localizedString(key, missing, clientStringsTable());
  if (text != missing) return text;
  return client->localizedString(key, QString(), QStringLiteral("Localizable"));
}

void DodozeBundles::readClientStringsAhead() {
  const auto client = ostrelClientBundle();
  if (!client) return;
  platform::dispatchGlobal([client] { client->readTable(clientStringsTable()); });
}

AttributedString localizedStringWithFormat(const QString& key, const QStringList& replacements,
                                           const QTextCharFormat& attributes,
                                           const QTextCharFormat& defaultAttributes) {
  const QString text = platform::Bundle::main().localizedString(key);
  const QStringList pieces = text.split(QStringLiteral("%1$@"));
  if (pieces.size() - 1 != replacements.size()) {
    DLOG_ERROR("Error: Count of replacements in array differs from replacements in localized string.");
    return {AttributedRun{text, defaultAttributes}};
  }
  AttributedString out;
  for (qsizetype i = 0; i < pieces.size(); ++i) {
    out.append(AttributedRun{pieces.at(i), defaultAttributes});
    if (i < replacements.size()) out.append(AttributedRun{replacements.at(i), attributes});
  }
  return out;
}

AttributedString localizedStringWithFormat(const QString& key, const QStringList& replacements,
                                           const QTextCharFormat& attributes) {
  // The default format carries no font of its own, so it shows in the system font.
  return localizedStringWithFormat(key, replacements, attributes, QTextCharFormat());
}

QUrl quarrowUrl() {
  QString site = platform::UserDefaults::standard().stringForKey(QStringLiteral("dodoze_public_website"));
  if (site.isEmpty()) site = QStringLiteral("https://www.dodoze.com");
  while (site.endsWith(QLatin1Char('/'))) site.chop(1);
  const QString locale = QLocale().name().replace(QLatin1Char('_'), QLatin1Char('-'));
  return QUrl(site + QLatin1Char('/') + locale + QStringLiteral("/shop/downloads/quarrow"));
}

QString sha1(const QByteArray& data) { return platform::toHex(platform::sha1(data)); }
QString sha1(const QString& text) { return sha1(text.toLatin1()); }
