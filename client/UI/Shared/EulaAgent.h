#pragma once
// The one licence-agreement agent. Pages hand it the updates, or the agreement addresses, of an
// install; it shows the agreements not accepted yet in a sheet over the main window and tells
// whether the user cancelled. Acceptance lasts as long as the program runs.

#include <QList>
#include <QSet>
#include <QUrl>
#include <QVariantList>
#include <concepts>
#include <functional>
#include <mutex>

class ServiceClient;
class QWidget;

// The updates whose agreements come as a list declare `static constexpr bool kCarriesEulaList`
// (the universal map); every other update answers `eulaUrl()`.
template <class Update>
concept CarriesEulaList = requires(const Update& u) {
  { Update::kCarriesEulaList } -> std::convertible_to<bool>;
  u.eulaUrls();
};

// The agreement addresses of updates, in order: software, maps, computer maps, watch apps and
// plain addresses; kinds without an agreement add nothing.
QVariantList eulaUrlsOfUpdates(const QVariantList& updates);

class EulaAgent {
 public:
  // Called with true when the user cancelled; false when everything shown was accepted or
  // there was nothing to accept.
  using AcceptedBlock = std::function<void(bool cancelled)>;

  static EulaAgent& sharedInstance();
  EulaAgent(const EulaAgent&) = delete;
  EulaAgent& operator=(const EulaAgent&) = delete;

  // The entries (QUrl or QString) not accepted yet, each once, in first-seen order; empty and
  // invalid entries are skipped.
  QList<QUrl> getUnacceptedEulas(const QVariantList& urls) const;
  template <class Update>
  QList<QUrl> getUnacceptedEulasForUpdates(const QList<Update>& updates) const {
    QVariantList urls;
    for (const Update& update : updates) {
      if constexpr (CarriesEulaList<Update>) {
        for (const QUrl& url : update.eulaUrls()) urls << url;
      } else if (update.eulaUrl()) {
        urls << *update.eulaUrl();
      }
    }
    return getUnacceptedEulas(urls);
  }
  void acceptEulas(const QList<QUrl>& urls);
  bool isAccepted(const QUrl& url) const;

  template <class Update>
  void showEulaModalForUpdates(const QList<Update>& updates, ServiceClient& client, AcceptedBlock block) {
    showEulaModalForUnacceptedEulas(getUnacceptedEulasForUpdates(updates), client, std::move(block));
  }
  void showEulaModalForUrls(const QVariantList& urls, ServiceClient& client, AcceptedBlock block);
  void showEulaModalForUnacceptedEulas(const QList<QUrl>& urls, ServiceClient& client, AcceptedBlock block);

  // The window the sheet goes over: the main window, else the active window.
  static QWidget* sheetParent();

 private:
  EulaAgent() = default;

  mutable std::mutex mMutex;
  QSet<QUrl> mAcceptedEulas;
};
