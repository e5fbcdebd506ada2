#include "client/UI/Widgets/ModalWindowController.h"

#include "client/UI/Widgets/PlainViews.h"
#include "client/Util/Colors.h"
#include "client/Util/WidgetHelpers.h"

#include <QPointer>
#include <QProgressBar>
#include <QVBoxLayout>

ModalWindowController::ModalWindowController(QWidget* view, bool isDisplayedAsSheet, QWidget* parent)
    : QDialog(parent), mCustomView(view), mSheet(isDisplayedAsSheet) {
  setObjectName(QStringLiteral("ModalWindowController"));
  // The window is titled as the view it shows.
  setWindowTitle(view->windowTitle());
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  mContainerView = new QWidget(this);
  mContainerView->setObjectName(QStringLiteral("containerView"));
  auto* container = new QVBoxLayout(mContainerView);
  container->setContentsMargins(kExtraWidth / 2, 0, kExtraWidth / 2, 0);
  layout->addWidget(mContainerView);
  const QSize size = view->size();
  setAndPinSubview(mContainerView, view);
  setFixedSize(size.width() + kExtraWidth, size.height());
  QPointer<ModalWindowController> self(this);
  mObserver = platform::NotificationCenter::defaultCenter().addObserver(QString::fromLatin1(kCloseCustomModalWindow),
                                                                        [self](const platform::Notification& n) {
                                                                          if (self) self->closeModalWindow(n);
                                                                        });
}

void ModalWindowController::closeModalWindow(const platform::Notification& notification) {
  mObserver.remove();
  bool isNumber = false;
  const int code = notification.object.toInt(&isNumber);
  const auto type = notification.object.metaType().id();
  if (!isNumber || type == QMetaType::QString || type == QMetaType::QByteArray) return;
  endDialog(this, code);
}

ProgressModalWindowController::ProgressModalWindowController(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("ProgressModalWindowController"));
  // Drawn without a frame, the window still says what it is to the desktop's window list.
  setWindowTitle(localizedString(QStringLiteral("LoadingTitle")));
  setWindowFlag(Qt::FramelessWindowHint);
  auto* layout = new QVBoxLayout(this);
  constexpr QMargins kFrame{24, 24, 24, 24};
  layout->setContentsMargins(kFrame);
  auto* spinner = busySpinner(this, "spinner");
  spinner->setFixedWidth(160);
  mSpinner = spinner;
  layout->addWidget(spinner);
  setStyleSheet(QStringLiteral("ProgressModalWindowController { border: 1px solid %1; background: %2; }")
                    .arg(Colors::sharedInstance().grey.name(), Colors::sharedInstance().background.name()));
}
