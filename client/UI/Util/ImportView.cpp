#include "client/UI/Util/ImportView.h"

#include "client/Util/Colors.h"
#include "platform/NotificationCenter.h"

#include <QDragEnterEvent>
#include <QMimeData>
#include <QPainter>

ImportView::ImportView(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("ImportView"));
  setAcceptDrops(true);
}

bool ImportView::acceptsDrag(const QMimeData* data) const {
  if (!mDragEnabled || !data || !data->hasUrls()) return false;
  const QList<QUrl> urls = data->urls();
  return std::any_of(urls.cbegin(), urls.cend(), [](const QUrl& url) { return url.isLocalFile(); });
}

bool ImportView::performDrop(const QMimeData* data) {
  if (!mDragEnabled || !data || !data->hasUrls()) return false;
  QVariantList files;
  for (const QUrl& url : data->urls())
    if (url.isLocalFile()) files << QUrl::fromLocalFile(url.toLocalFile());
  platform::NotificationCenter::defaultCenter().post(QString::fromLatin1(kDraggedFilesNotification),
                                                     QVariant::fromValue(static_cast<QObject*>(this)),
                                                     QVariantMap{{QString::fromLatin1(kDraggedFilesKey), files}});
  return true;
}

namespace {
// Accepts the event as a copy when `take` says so, else refuses it.
template <class Event>
void answer(Event* event, bool take) {
  if (!take) return event->ignore();
  event->setDropAction(Qt::CopyAction);
  event->accept();
}
}  // namespace

void ImportView::dragEnterEvent(QDragEnterEvent* event) { answer(event, acceptsDrag(event->mimeData())); }

void ImportView::dragMoveEvent(QDragMoveEvent* event) { answer(event, acceptsDrag(event->mimeData())); }

void ImportView::dropEvent(QDropEvent* event) { answer(event, performDrop(event->mimeData())); }

void ImportView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const Colors& colors = Colors::sharedInstance();
  p.fillRect(rect(), colors.background);
  QPen pen(colors.mediumGrey, 2);
  pen.setDashPattern({8.0, 4.0});  // 16 points drawn, 8 left out, in units of the pen's width
  p.setPen(pen);
  p.setRenderHint(QPainter::Antialiasing, false);
  p.drawRect(rect().adjusted(1, 1, -1, -1));
}
