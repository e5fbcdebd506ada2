#include "client/UI/Dashboard/DashboardPodController.h"

#include "client/UI/Dashboard/DashboardViewController.h"
#include "client/UI/Dashboard/QueuePodViewController.h"
#include "client/UI/Shared/PageFactory.h"
#include "client/UI/Util/MakerRegistry.h"
#include "client/Util/WidgetHelpers.h"

#include <QHash>
#include <QLabel>
#include <QMutex>
#include <QVBoxLayout>

DashboardPodController::DashboardPodController(const QString& name, DashboardViewController* dashboard, qint32 type,
                                               ActiveItem& activeItem, QWidget* parent)
    : QWidget(parent), mName(name), mType(type), mDashboard(dashboard), mActiveItem(activeItem) {
  setObjectName(name);
  mDevice = activeItem.device();
  mAccount = activeItem.account();
  mUpdatableSdCard = activeItem.updatableSdCard();
  auto& center = platform::NotificationCenter::defaultCenter();
  QPointer<DashboardPodController> self(this);
  // Each handler reads the shared item, not the notification.
  mObservers.push_back(center.addObserver(QString::fromLatin1(kActiveDeviceSwitchedNotification), [self](const auto&) {
    if (self) self->mDevice = self->mActiveItem.device();
  }));
  mObservers.push_back(center.addObserver(QString::fromLatin1(kActiveAccountSwitchedNotification), [self](const auto&) {
    if (self) self->mAccount = self->mActiveItem.account();
  }));
  mObservers.push_back(
      center.addObserver(QString::fromLatin1(kActiveUpdatableSdCardSwitchedNotification), [self](const auto&) {
        if (self) self->mUpdatableSdCard = self->mActiveItem.updatableSdCard();
      }));
}

DashboardViewController* DashboardPodController::dashboard() const { return mDashboard; }

DashboardPodController::~DashboardPodController() {
  for (auto& observer : mObservers) observer.remove();
}

// ---- Hosted pods

HostedDashboardPod::HostedDashboardPod(const QString& name, QWidget* content, const DashboardPodContext& context,
                                       qint32 type)
    : DashboardPodController(name, context.dashboard, type, *context.activeItem), mContent(content) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  if (content) layout->addWidget(content);
}

PageStackViewController* HostedDashboardPod::page() const {
  return dynamic_cast<PageStackViewController*>(mContent.data());
}
void HostedDashboardPod::viewWillAppear(bool animated) {
  if (auto* p = page()) p->viewWillAppear(animated);
}
void HostedDashboardPod::viewDidAppear(bool animated) {
  if (auto* p = page()) p->viewDidAppear(animated);
}
void HostedDashboardPod::viewWillDisappear(bool animated) {
  if (auto* p = page()) p->viewWillDisappear(animated);
}
void HostedDashboardPod::viewDidDisappear(bool animated) {
  if (auto* p = page()) p->viewDidDisappear(animated);
}
void HostedDashboardPod::setDLCInstallCompletionBlock(DLCInstallCompletionBlock block) {
  if (auto* pod = qobject_cast<DashboardPodController*>(mContent.data()))
    pod->setDLCInstallCompletionBlock(std::move(block));
  else if (auto* queue = qobject_cast<QueuePodViewController*>(mContent.data()))
    queue->setDLCInstallCompletionBlock(std::move(block));
  else if (mContent) mContent->setProperty("hasDLCInstallCompletionBlock", bool(block));
}

// ---- Factory

namespace {

struct PodRegistry {
  QMutex mutex;
  QHash<QString, DashboardPodFactory::PodMaker> makers;
};
PodRegistry& registry() {
  static PodRegistry r;
  return r;
}

// The tests' stand-in of a pod that is not built in: it carries the pod's name and shows a note.
class PlaceholderPod final : public DashboardPodController {
 public:
  PlaceholderPod(const QString& name, qint32 type, const DashboardPodContext& context)
      : DashboardPodController(name, context.dashboard, type, *context.activeItem) {
    auto* layout = new QVBoxLayout(this);
    auto* label = new QLabel(localizedString(QStringLiteral("PageNotAvailableText")), this);
    label->setAlignment(Qt::AlignCenter);
    label->setMinimumHeight(60);
    layout->addWidget(label);
    setProperty("placeholder", true);
  }
};

}  // namespace

void DashboardPodFactory::registerPod(const QString& name, PodMaker maker) {
  {
    QMutexLocker lock(&registry().mutex);
    if (!registry().makers.contains(name)) {
      registry().makers.insert(name, std::move(maker));
      return;
    }
  }
  maker_registry::refuse("dashboard pod", name);
}

void DashboardPodFactory::registerPodWidget(const QString& name, qint32 type, WidgetMaker maker) {
  registerPod(name,
              [name, type, maker = std::move(maker)](const DashboardPodContext& context) -> DashboardPodController* {
                return new HostedDashboardPod(name, maker(context), context, type);
              });
}

void DashboardPodFactory::unregisterPod(const QString& name) {
  QMutexLocker lock(&registry().mutex);
  registry().makers.remove(name);
}

QHash<QString, DashboardPodFactory::PodMaker> DashboardPodFactory::makers() {
  QMutexLocker lock(&registry().mutex);
  return registry().makers;
}

void DashboardPodFactory::setMakers(QHash<QString, PodMaker> makers) {
  QMutexLocker lock(&registry().mutex);
  registry().makers = std::move(makers);
}

DashboardPodController* DashboardPodFactory::createPod(const QString& name, qint32 type,
                                                       const DashboardPodContext& context) {
  PodMaker maker;
  {
    QMutexLocker lock(&registry().mutex);
    maker = registry().makers.value(name);
  }
  if (maker)
    if (DashboardPodController* pod = maker(context)) return pod;
  if (!PageFactory::standInsAllowed()) return nullptr;  // the program leaves a pod it lacks out
  return new PlaceholderPod(name, type, context);
}
