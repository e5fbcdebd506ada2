#include "client/UI/EULA/EulaAgent.h"

#include "client/UI/EULA/EulaWindowController.h"
#include "client/UI/Util/SheetAttachment.h"
#include "client/Util/WidgetHelpers.h"

#include <QWidget>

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
