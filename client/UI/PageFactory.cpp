#include "client/UI/PageFactory.h"

#include "client/Util/AppKitExtensions.h"

#include <QDialogButtonBox>
#include <QHash>
#include <QLabel>
#include <QMutex>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
struct Registry {
  QMutex mutex;
  QHash<QString, PageFactory::PageMaker> pages;
  QHash<QString, PageFactory::WindowMaker> windows;
};
Registry& registry() {
  static Registry r;
  return r;
}

QString describe(const QString& name, const QVariantMap& arguments) {
  QString text = localizedString(QStringLiteral("PlaceholderPageText")).replace(QLatin1String("%@"), name);
  for (auto it = arguments.cbegin(); it != arguments.cend(); ++it)
    text += QStringLiteral("\n%1: %2").arg(it.key(), it.value().toString());
  return text;
}
}  // namespace

void PageFactory::registerPage(const QString& name, PageMaker maker) {
  QMutexLocker lock(&registry().mutex);
  registry().pages.insert(name, std::move(maker));
}

void PageFactory::registerWindow(const QString& name, WindowMaker maker) {
  QMutexLocker lock(&registry().mutex);
  registry().windows.insert(name, std::move(maker));
}

QWidget* PageFactory::createPage(const QString& name, const PageContext& context, const QVariantMap& arguments) {
  PageMaker maker;
  {
    QMutexLocker lock(&registry().mutex);
    maker = registry().pages.value(name);
  }
  if (maker) return maker(context, arguments);
  return new PlaceholderPage(name, arguments);
}

QDialog* PageFactory::createWindow(const QString& name, QWidget* parent, const QVariantMap& arguments) {
  WindowMaker maker;
  {
    QMutexLocker lock(&registry().mutex);
    maker = registry().windows.value(name);
  }
  if (maker) return maker(parent, arguments);
  return new PlaceholderWindow(name, arguments, parent);
}

bool PageFactory::hasWindow(const QString& name) {
  QMutexLocker lock(&registry().mutex);
  return bool(registry().windows.value(name));
}

PlaceholderPage::PlaceholderPage(const QString& name, const QVariantMap& arguments, QWidget* parent)
    : QWidget(parent), mName(name), mArguments(arguments) {
  setProperty("pageName", name);
  setObjectName(name);
  auto* layout = new QVBoxLayout(this);
  auto* label = new QLabel(describe(name, arguments), this);
  label->setAlignment(Qt::AlignCenter);
  label->setWordWrap(true);
  layout->addWidget(label);
}

PlaceholderWindow::PlaceholderWindow(const QString& name, const QVariantMap& arguments, QWidget* parent)
    : QDialog(parent) {
  setObjectName(name);
  setWindowTitle(name);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(new QLabel(describe(name, arguments), this));
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
  buttons->button(QDialogButtonBox::Close)->setText(localizedString(QStringLiteral("CloseButtonText")));
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  layout->addWidget(buttons);
}
