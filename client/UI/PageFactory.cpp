#include "client/UI/PageFactory.h"

#include "client/Util/AppKitExtensions.h"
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
};
Registry& registry() {
  static Registry r;
  return r;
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

void PageFactory::registerPage(const QString& name, PageMaker maker) {
  QMutexLocker lock(&registry().mutex);
  registry().pages.insert(name, std::move(maker));
}

void PageFactory::registerWindow(const QString& name, WindowMaker maker) {
  QMutexLocker lock(&registry().mutex);
  registry().windows.insert(name, std::move(maker));
}

PageFactory::Makers PageFactory::makers() {
  QMutexLocker lock(&registry().mutex);
  return {registry().pages, registry().windows};
}

void PageFactory::setMakers(Makers makers) {
  QMutexLocker lock(&registry().mutex);
  registry().pages = std::move(makers.pages);
  registry().windows = std::move(makers.windows);
}

QWidget* PageFactory::createPage(const QString& name, const PageContext& context, const QVariantMap& arguments) {
  PageMaker maker;
  {
    QMutexLocker lock(&registry().mutex);
    maker = registry().pages.value(name);
  }
  if (maker) return maker(context, arguments);
  return standInPage(name, arguments);
}

QDialog* PageFactory::createWindow(const QString& name, QWidget* parent, const QVariantMap& arguments) {
  WindowMaker maker;
  {
    QMutexLocker lock(&registry().mutex);
    maker = registry().windows.value(name);
  }
  if (maker) return maker(parent, arguments);
  return standInWindow(name, parent, arguments);
}

bool PageFactory::hasPage(const QString& name) {
  QMutexLocker lock(&registry().mutex);
  return bool(registry().pages.value(name));
}

bool PageFactory::hasWindow(const QString& name) {
  QMutexLocker lock(&registry().mutex);
  return bool(registry().windows.value(name));
}

bool PageFactory::isAvailable(const QString& name) { return hasPage(name) || standInsAllowed(); }

bool PageFactory::isWindowAvailable(const QString& name) { return hasWindow(name) || standInsAllowed(); }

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
  setProperty("pageName", name);
  setObjectName(name);
  auto* layout = new QVBoxLayout(this);
  auto* label = new QLabel(standInNote(), this);
  label->setAlignment(Qt::AlignCenter);
  label->setWordWrap(true);
  layout->addWidget(label);
}

PlaceholderWindow::PlaceholderWindow(const QString& name, const QVariantMap& arguments, QWidget* parent)
    : QDialog(parent) {
  setObjectName(name);
  setProperty("pageName", name);
  setProperty("arguments", arguments);
  setWindowTitle(localizedString(QStringLiteral("DodozeOstrel")));
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(new QLabel(standInNote(), this));
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
  buttons->button(QDialogButtonBox::Close)->setText(localizedString(QStringLiteral("CloseButtonText")));
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  layout->addWidget(buttons);
}
