#include "client/UI/AddDevice/AddDeviceLabels.h"

#include "client/UI/Widgets/Buttons.h"
#include "client/UI/Widgets/DefaultButton.h"
#include "client/UI/Widgets/PlainViews.h"
#include "client/Util/DialogRunner.h"
#include "client/Util/UIConstants.h"
#include "client/Util/WidgetHelpers.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace add_device {

QLabel* stepText(const QString& text, const char* name, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setObjectName(QString::fromLatin1(name));
  label->setTextFormat(Qt::PlainText);
  label->setWordWrap(true);
  return label;
}

QLabel* stepHeader(const QString& text, const char* name, QWidget* parent) {
  QLabel* label = stepText(text, name, parent);
  QFont big = label->font();
  big.setPointSizeF(big.pointSizeF() * 1.4);
  label->setFont(big);
  return label;
}

QVBoxLayout* stepLayout(QWidget* page) {
  auto* layout = new QVBoxLayout(page);
  layout->setContentsMargins(margin_set::kAddDeviceStep);
  return layout;
}

QStackedWidget* stepStack(QWidget* page, QVBoxLayout* layout) {
  auto* stack = new QStackedWidget(page);
  stack->setObjectName(QStringLiteral("containerView"));
  layout->addWidget(stack, 1);
  return stack;
}

QPushButton* nextButtonRow(QWidget* page, QVBoxLayout* layout) {
  auto* row = new QHBoxLayout;
  row->addStretch(1);
  auto* next = namedButton<PrimaryButton>(localizedString(QStringLiteral("Next")), "nextButton", page);
  // Return in the step's fields goes on, as the Next button does.
  default_button::set(page, next);
  row->addWidget(next);
  layout->addLayout(row);
  return next;
}

QWidget* spinnerView(const char* name, const char* spinnerName, QWidget* parent, QProgressBar** spinner) {
  auto* view = new QWidget(parent);
  view->setObjectName(QString::fromLatin1(name));
  auto* layout = new QVBoxLayout(view);
  auto* bar = busySpinner(view);
  bar->setObjectName(QString::fromLatin1(spinnerName));
  bar->setMaximumWidth(200);
  layout->addStretch(1);
  layout->addWidget(bar, 0, Qt::AlignHCenter);
  layout->addStretch(1);
  if (spinner) *spinner = bar;
  return view;
}

void runServerRetryAlert(QWidget* asker, std::function<void(bool again)> decided) {
  DialogRunner::shared().ask(AlertSpec{QStringLiteral("ServerErrorTitle"),
                                       QStringLiteral("ServerErrorBody"),
                                       {QStringLiteral("TryAgain"), QStringLiteral("Cancel")}},
                             asker, [decided = std::move(decided)](int answer) { decided(answer == 0); });
}

void nameRowControls(QLabel* title, const QList<QWidget*>& widgets) {
  bool first = true;
  for (QWidget* widget : widgets) {
    QList<QWidget*> controls;
    if (qobject_cast<QComboBox*>(widget) || qobject_cast<QLineEdit*>(widget)) controls << widget;
    else
      for (QWidget* inner : widget->findChildren<QWidget*>())
        if (qobject_cast<QComboBox*>(inner) || qobject_cast<QLineEdit*>(inner)) controls << inner;
    for (QWidget* control : std::as_const(controls)) {
      if (qobject_cast<QComboBox*>(control->parentWidget())) continue;  // an editable pop-up's own field
      if (first) title->setBuddy(control);
      else if (control->accessibleName().isEmpty()) control->setAccessibleName(title->text());
      first = false;
    }
  }
}

void addFormRow(QGridLayout* grid, int& row, QLabel* title, const QList<QWidget*>& widgets, QList<QWidget*>* group,
                Qt::Alignment titleAlignment) {
  grid->addWidget(title, row, 0, titleAlignment);
  auto* line = new QHBoxLayout;
  for (QWidget* w : widgets) line->addWidget(w);
  line->addStretch(1);
  grid->addLayout(line, row, 1);
  nameRowControls(title, widgets);
  if (group) *group << title << widgets;
  ++row;
}

}  // namespace add_device
