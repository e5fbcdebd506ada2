#pragma once
// Where the shell gets the pages and windows of other parts of the program by name. A part
// registers its makers when it is built in; until then every name gives a placeholder that
// shows the name, so every road through the program can be walked.

#include <QDialog>
#include <QString>
#include <QVariantMap>
#include <QWidget>
#include <functional>

class BannerBar;
class NavigationController;

struct PageContext {
  NavigationController* navigationController = nullptr;
  BannerBar* notificationCenter = nullptr;
};

class PageFactory {
 public:
  using PageMaker = std::function<QWidget*(const PageContext&, const QVariantMap& arguments)>;
  using WindowMaker = std::function<QDialog*(QWidget* parent, const QVariantMap& arguments)>;

  static void registerPage(const QString& name, PageMaker maker);
  static void registerWindow(const QString& name, WindowMaker maker);
  // The page of that name (a placeholder when none is registered); the caller pushes it.
  static QWidget* createPage(const QString& name, const PageContext& context, const QVariantMap& arguments = {});
  static QDialog* createWindow(const QString& name, QWidget* parent, const QVariantMap& arguments = {});
  // True when a part has registered a maker for the window (createWindow gives no placeholder).
  static bool hasWindow(const QString& name);
};

// The stand-in page: the page's name and its arguments. Its page views are recorded under the
// name it stands for.
class PlaceholderPage : public QWidget {
  Q_OBJECT

 public:
  PlaceholderPage(const QString& name, const QVariantMap& arguments, QWidget* parent = nullptr);
  const QString& name() const { return mName; }
  const QVariantMap& arguments() const { return mArguments; }

 private:
  QString mName;
  QVariantMap mArguments;
};

// The stand-in window: the name and a close button.
class PlaceholderWindow : public QDialog {
  Q_OBJECT

 public:
  PlaceholderWindow(const QString& name, const QVariantMap& arguments, QWidget* parent = nullptr);
};
