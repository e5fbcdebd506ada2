#include "client/UI/Shared/PageFactory.h"

#include "client/UI/Util/MakerRegistry.h"
#include "client/Util/WidgetHelpers.h"
#include "platform/Log.h"

#include <QDialogButtonBox>
#include <QHash>
#include <QLabel>
#include <QMutex>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
struct Registry {
  QMutex mutex;
  bool standInsAllowed = true;
  QHash<QString, PageFactory::PageMaker> pages;
  QHash<QString, PageFactory::WindowMaker> windows;
  QHash<QString, std::shared_ptr<PageFactory::Loader>> deferredPages;
  QHash<QString, std::shared_ptr<PageFactory::Loader>> deferredWindows;
};
Registry& registry() {
  static Registry r;
  return r;
}

// Runs the loader of deferred names once: its names are registered by it, or are gone.
void runDeferred(const std::shared_ptr<PageFactory::Loader>& load) {
  {
    QMutexLocker lock(&registry().mutex);
    const auto isThisLoader = [&load](auto entry) { return entry.value() == load; };
    registry().deferredPages.removeIf(isThisLoader);
    registry().deferredWindows.removeIf(isThisLoader);
  }
  if (!(*load)()) DLOG_ERROR("PageFactory - the part that holds the pages asked for could not be loaded");
}

// The maker of `name` among `makers`; a deferred name is loaded first.
template <typename Maker>
Maker makerFor(QHash<QString, Maker> Registry::*makers,
               QHash<QString, std::shared_ptr<PageFactory::Loader>> Registry::*deferred, const QString& name) {
  std::shared_ptr<PageFactory::Loader> load;
  {
    QMutexLocker lock(&registry().mutex);
    if (Maker maker = (registry().*makers).value(name)) return maker;
    load = (registry().*deferred).value(name);
  }
  if (!load) return {};
  runDeferred(load);
  QMutexLocker lock(&registry().mutex);
  return (registry().*makers).value(name);
}

// What a stand-in shows: a note, never the name of what it stands for.
QString standInNote() { return localizedString(QStringLiteral("PageNotAvailableText")); }
}  // namespace

void PageFactory::setStandInsAllowed(bool allowed) {
  QMutexLocker lock(&registry().mutex);
  registry().standInsAllowed = allowed;
}

bool PageFactory::standInsAllowed() {
  QMutexLocker lock(&registry().mutex);
  return registry().standInsAllowed;
}

namespace {

// Files `maker` under `name` unless the name has a maker (or is deferred) already: then the first
// stays and the second is refused. An empty maker takes the name's maker away.
template <typename Maker>
void fileMaker(QHash<QString, Maker> Registry::*makers,
               QHash<QString, std::shared_ptr<PageFactory::Loader>> Registry::*deferred, const char* kind,
               const QString& name, Maker maker) {
  {
    QMutexLocker lock(&registry().mutex);
    QHash<QString, Maker>& filed = registry().*makers;
    if (!maker) {
      filed.remove(name);
      return;
    }
    if (!filed.value(name) && !(registry().*deferred).contains(name)) {
      filed.insert(name, std::move(maker));
      return;
    }
  }
  maker_registry::refuse(kind, name);
}
}  // namespace

void PageFactory::registerPage(const QString& name, PageMaker maker) {
  fileMaker(&Registry::pages, &Registry::deferredPages, "page", name, std::move(maker));
}

void PageFactory::registerWindow(const QString& name, WindowMaker maker) {
  fileMaker(&Registry::windows, &Registry::deferredWindows, "window", name, std::move(maker));
}

void PageFactory::registerDeferred(const QStringList& pages, const QStringList& windows, Loader load) {
  const auto shared = std::make_shared<Loader>(std::move(load));
  QStringList refusedPages;
  QStringList refusedWindows;
  {
    QMutexLocker lock(&registry().mutex);
    Registry& r = registry();
    for (const QString& name : pages) {
      if (r.pages.value(name) || r.deferredPages.contains(name)) refusedPages << name;
      else r.deferredPages.insert(name, shared);
    }
    for (const QString& name : windows) {
      if (r.windows.value(name) || r.deferredWindows.contains(name)) refusedWindows << name;
      else r.deferredWindows.insert(name, shared);
    }
  }
  for (const QString& name : std::as_const(refusedPages)) maker_registry::refuse("page", name);
  for (const QString& name : std::as_const(refusedWindows)) maker_registry::refuse("window", name);
}

PageFactory::Makers PageFactory::makers() {
  QMutexLocker lock(&registry().mutex);
  return {registry().pages, registry().windows, registry().deferredPages, registry().deferredWindows};
}

void PageFactory::setMakers(Makers makers) {
  QMutexLocker lock(&registry().mutex);
  registry().pages = std::move(makers.pages);
  registry().windows = std::move(makers.windows);
  registry().deferredPages = std::move(makers.deferredPages);
  registry().deferredWindows = std::move(makers.deferredWindows);
}

QWidget* PageFactory::createPage(const QString& name, const PageContext& context, const QVariantMap& arguments) {
  if (const PageMaker maker = makerFor(&Registry::pages, &Registry::deferredPages, name))
    return maker(context, arguments);
  return standInPage(name, arguments);
}

QDialog* PageFactory::createWindow(const QString& name, QWidget* parent, const QVariantMap& arguments) {
  if (const WindowMaker maker = makerFor(&Registry::windows, &Registry::deferredWindows, name))
    return maker(parent, arguments);
  return standInWindow(name, parent, arguments);
}

bool PageFactory::hasPage(const QString& name) {
  QMutexLocker lock(&registry().mutex);
  return bool(registry().pages.value(name)) || registry().deferredPages.contains(name);
}

bool PageFactory::hasWindow(const QString& name) {
  QMutexLocker lock(&registry().mutex);
  return bool(registry().windows.value(name)) || registry().deferredWindows.contains(name);
}

bool PageFactory::isAvailable(const QString& name) { return hasPage(name) || standInsAllowed(); }

bool PageFactory::isWindowAvailable(const QString& name) { return hasWindow(name) || standInsAllowed(); }

QWidget* PageFactory::standInPod(const QString& name) {
  if (!standInsAllowed()) return nullptr;
  return standInPage(name, {});
}

QWidget* PageFactory::standInPage(const QString& name, const QVariantMap& arguments) {
  if (standInsAllowed()) return new PlaceholderPage(name, arguments);
  DLOG_ERROR("PageFactory - the page {} cannot be shown: it is not part of this program", name);
  return nullptr;
}

QDialog* PageFactory::standInWindow(const QString& name, QWidget* parent, const QVariantMap& arguments) {
  if (standInsAllowed()) return new PlaceholderWindow(name, arguments, parent);
  DLOG_ERROR("PageFactory - the window {} cannot be shown: it is not part of this program", name);
  return nullptr;
}

PlaceholderPage::PlaceholderPage(const QString& name, const QVariantMap& arguments, QWidget* parent)
    : QWidget(parent), mName(name), mArguments(arguments) {
  setObjectName(name);
  auto* layout = new QVBoxLayout(this);
  auto* label = new QLabel(standInNote(), this);
  label->setAlignment(Qt::AlignCenter);
  label->setWordWrap(true);
  layout->addWidget(label);
}

PlaceholderWindow::PlaceholderWindow(const QString& name, const QVariantMap& arguments, QWidget* parent)
    : QDialog(parent), mName(name) {
  setObjectName(name);
  setProperty("arguments", arguments);
  setWindowTitle(localizedString(QStringLiteral("PageNotAvailableTitle")));
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(new QLabel(standInNote(), this));
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
  buttons->button(QDialogButtonBox::Close)->setText(localizedString(QStringLiteral("CloseButtonText")));
  connect(buttons, &QDialogButtonBox::rejected, this, [this] { endDialog(this, QDialog::Rejected); });
  layout->addWidget(buttons);
}
