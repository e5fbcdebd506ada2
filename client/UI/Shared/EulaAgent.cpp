#include "client/UI/Shared/EulaAgent.h"

#include "client/Operations/UpdateItems.h"
#include "client/UI/Shared/EulaWindowController.h"
#include "client/Util/SheetAttachment.h"
#include "client/Util/WidgetHelpers.h"
#include "core/DLC/DLCContent.h"
#include "core/DLC/SafetyCameraRecords.h"
#include "core/Zantrio/ZantrioRecords.h"
#include "core/updates/map/MapUpdateRecords.h"

#include <QWidget>

namespace {

template <class T>
void appendEula(const QVariant& update, QVariantList& urls) {
  if (update.metaType() != QMetaType::fromType<T>()) return;
  const T item = update.value<T>();  // the address lives in the record, which must outlive it
  if (const auto& url = item.eulaUrl()) urls << *url;
}

}  // namespace

QVariantList eulaUrlsOfUpdates(const QVariantList& updates) {
  QVariantList urls;
  for (const QVariant& update : updates) {
    if (update.metaType() == QMetaType::fromType<QUrl>() || update.metaType() == QMetaType::fromType<QString>()) {
      urls << update;
    } else if (const auto firmware = update_items::firmwareUpdate(update)) {
      if (firmware->eulaUrl()) urls << *firmware->eulaUrl();
    } else {
      appendEula<MapUpdate>(update, urls);
      appendEula<ComputerMapUpdate>(update, urls);
      appendEula<AppItem>(update, urls);
      appendEula<SafetyCameraUpdate>(update, urls);
      appendEula<GeneralDLCUpdate>(update, urls);
    }
  }
  return urls;
}

EulaAgent& EulaAgent::sharedInstance() {
  static EulaAgent* agent = new EulaAgent();
  return *agent;
}

QList<QUrl> EulaAgent::getUnacceptedEulas(const QVariantList& urls) const {
  std::lock_guard lock(mMutex);
  QList<QUrl> result;
  for (const QVariant& entry : urls) {
    QUrl url;
    if (entry.userType() == QMetaType::QUrl) {
      url = entry.toUrl();
    } else {
      url = QUrl(entry.toString(), QUrl::StrictMode);
    }
    if (!url.isValid() || url.toString().isEmpty()) continue;
    if (mAcceptedEulas.contains(url) || result.contains(url)) continue;
    result << url;
  }
  return result;
}

void EulaAgent::acceptEulas(const QList<QUrl>& urls) {
  std::lock_guard lock(mMutex);
  for (const QUrl& url : urls) mAcceptedEulas.insert(url);
}

bool EulaAgent::isAccepted(const QUrl& url) const {
  std::lock_guard lock(mMutex);
  return mAcceptedEulas.contains(url);
}

void EulaAgent::showEulaModalForUrls(const QVariantList& urls, ServiceClient& client, AcceptedBlock block) {
  showEulaModalForUnacceptedEulas(getUnacceptedEulas(urls), client, std::move(block));
}

QWidget* EulaAgent::sheetParent() { return programWindow(); }

void EulaAgent::showEulaModalForUnacceptedEulas(const QList<QUrl>& urls, ServiceClient& client, AcceptedBlock block) {
  if (urls.isEmpty()) {
    if (block) block(false);
    return;
  }
  auto* window = new EulaWindowController(urls, client, *this, sheetParent());
  safeBeginSheet(window, sheetParent(), [block = std::move(block)](QDialog* sheet, int code) {
    sheet->deleteLater();
    if (block) block(code != 1);
  });
}
