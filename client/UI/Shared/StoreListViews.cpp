#include "client/UI/Shared/StoreListViews.h"

#include "client/UI/Widgets/PlainViews.h"
#include "client/Util/Colors.h"
#include "client/Util/UIConstants.h"
#include "client/Util/WidgetHelpers.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QScrollArea>
#include <QVBoxLayout>

namespace store_list {

QLabel* heading(const QString& title, QWidget* parent) {
  auto* label = new QLabel(title, parent);
  setBoldFont(label, title_level::kStore);
  return label;
}

LoadingView loadingView(const QString& title, const QString& text, QWidget* parent) {
  LoadingView made;
  made.view = new QWidget(parent);
  auto* layout = new QVBoxLayout(made.view);
  constexpr QMargins kMessageColumn{24, 18, 24, 18};
  layout->setContentsMargins(kMessageColumn);
  made.title = heading(title, made.view);
  layout->addWidget(made.title);
  layout->addStretch(1);
  made.spinner = busySpinner(made.view);
  made.spinner->setMaximumWidth(160);
  // The page opens on its loading view: the focus a keyboard user brings comes to the spinner,
  // which says what is loading, and goes on to the list's first control when the list comes.
  made.spinner->setFocusPolicy(Qt::TabFocus);
  made.spinner->setAccessibleName(text.isEmpty() ? localizedString(QStringLiteral("LoadingTitle")) : text);
  layout->addWidget(made.spinner, 0, Qt::AlignHCenter);
  if (!text.isEmpty()) {
    made.text = new QLabel(text, made.view);
    made.text->setAlignment(Qt::AlignCenter);
    layout->addWidget(made.text);
  }
  layout->addStretch(2);
  return made;
}

ListView listView(const QString& title, QWidget* parent) {
  ListView made;
  made.view = new QWidget(parent);
  made.layout = new QVBoxLayout(made.view);
  constexpr QMargins kListColumn{24, 18, 24, 12};
  made.layout->setContentsMargins(kListColumn);
  made.layout->setSpacing(10);
  auto* top = new QHBoxLayout;
  made.title = heading(title, made.view);
  made.popUp = new QComboBox(made.view);
  // The pop-up chooses what the titled list shows.
  made.title->setBuddy(made.popUp);
  top->addWidget(made.title);
  top->addStretch(1);
  top->addWidget(made.popUp);
  made.layout->addLayout(top);
  return made;
}

Table table(QWidget* parent) {
  Table made;
  made.view = new QScrollArea(parent);
  scrollsItsControls(made.view);
  made.view->setWidgetResizable(true);
  made.view->setFrameShape(QFrame::StyledPanel);
  made.content = new QWidget(made.view);
  made.content->setAutoFillBackground(true);
  QPalette background = made.content->palette();
  background.setColor(QPalette::Window, Colors::sharedInstance().background);
  made.content->setPalette(background);
  made.layout = new QVBoxLayout(made.content);
  made.layout->setContentsMargins(0, 0, 0, 0);
  made.layout->setSpacing(0);
  made.view->setWidget(made.content);
  return made;
}

}  // namespace store_list
