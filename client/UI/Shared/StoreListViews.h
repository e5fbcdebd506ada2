#pragma once
// The views the store list pages (the watch-app page, the garage page) are made of: the bold
// heading, the loading view with its heading, spinner and an optional line of text, the list view
// with its heading and pop-up button, and the scrolling table whose content column holds the rows on the page's
// background.

#include <QString>

class QComboBox;
class QLabel;
class QProgressBar;
class QScrollArea;
class QVBoxLayout;
class QWidget;

namespace store_list {

QLabel* heading(const QString& title, QWidget* parent);

struct LoadingView {
  QWidget* view = nullptr;
  QLabel* title = nullptr;
  QProgressBar* spinner = nullptr;
  QLabel* text = nullptr;  // null without a text
};
// `text` empty: none below the spinner.
LoadingView loadingView(const QString& title, const QString& text, QWidget* parent);

struct ListView {
  QWidget* view = nullptr;
  QVBoxLayout* layout = nullptr;  // what the page adds goes below the heading
  QLabel* title = nullptr;
  QComboBox* popUp = nullptr;  // at the heading's right
};
ListView listView(const QString& title, QWidget* parent);

struct Table {
  QScrollArea* view = nullptr;
  QWidget* content = nullptr;
  QVBoxLayout* layout = nullptr;
};
Table table(QWidget* parent);

}  // namespace store_list
