#pragma once
// Where the shell gets the pages and windows of other parts of the program by name. A part
// registers its makers when it is built in. What a name without a maker gives depends on who
// asks: the tests get a stand-in, so that every road through the program can be walked; the
// program gets nothing, and the actions that would open such a page are hidden (isAvailable).

#include <QDialog>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

class BannerBar;
class NavigationController;

// The device search of the add-device flow, opened by the hub's add item and the new-device banner.
inline constexpr char kDeviceSearchPage[] = "DeviceDetectionViewController";

struct PageContext {
  NavigationController* navigationController = nullptr;
  BannerBar* notificationCenter = nullptr;
};

class PageFactory {
 public:
  using PageMaker = std::function<QWidget*(const PageContext&, const QVariantMap& arguments)>;
  using WindowMaker = std::function<QDialog*(QWidget* parent, const QVariantMap& arguments)>;

  // The program turns the stand-ins off at its start; the tests keep them.
  static void setStandInsAllowed(bool allowed);
  static bool standInsAllowed();

  static void registerPage(const QString& name, PageMaker maker);
  // A page made from its arguments struct: `read` turns the context and the map into `Args`, or
  // into nothing when they do not let the page be built; then the factory gives the stand-in (in
  // the tests) or nothing (logged as an error), and `make` is not called.
  // With `expectedMissing`, arguments that name nothing the page can show are no error: the
  // program then gets nothing without a logged error (the tests still get the stand-in).
  template <typename Args, typename Read, typename Make>
  static void registerPage(const QString& name, Read read, Make make, bool expectedMissing = false) {
    registerPage(name,
                 [name, read = std::move(read), make = std::move(make), expectedMissing](
                     const PageContext& context, const QVariantMap& arguments) -> QWidget* {
                   std::optional<Args> args = read(context, arguments);
                   if (!args) return expectedMissing && !standInsAllowed() ? nullptr : standInPage(name, arguments);
                   return make(context, std::move(*args));
                 });
  }
  static void registerWindow(const QString& name, WindowMaker maker);
  // Pages and windows whose makers a part registers only when `load` runs (a module loaded on
  // first use): the first request to create one of them runs it, once. Until then they count as
  // registered; when `load` fails (false) they are not part of the program from then on.
  using Loader = std::function<bool()>;
  static void registerDeferred(const QStringList& pages, const QStringList& windows, Loader load);
  // Every maker registered now, and putting such a set back in place of the current one: a test
  // case that registers the real pages leaves the next case the factory it found.
  struct Makers {
    QHash<QString, PageMaker> pages;
    QHash<QString, WindowMaker> windows;
    // The loaders of the deferred names, shared by all the names of one part.
    QHash<QString, std::shared_ptr<Loader>> deferredPages;
    QHash<QString, std::shared_ptr<Loader>> deferredWindows;
  };
  static Makers makers();
  static void setMakers(Makers makers);
  // The page of that name, for the caller to push: a stand-in when none is registered and
  // stand-ins are allowed, else nothing (logged as an error).
  static QWidget* createPage(const QString& name, const PageContext& context, const QVariantMap& arguments = {});
  static QDialog* createWindow(const QString& name, QWidget* parent, const QVariantMap& arguments = {});
  // True when a part has registered a maker for the page or window.
  static bool hasPage(const QString& name);
  static bool hasWindow(const QString& name);
  // Whether an action that opens the page (or window) may be offered: it is built, or the tests
  // walk the road to its stand-in.
  static bool isAvailable(const QString& name);
  static bool isWindowAvailable(const QString& name);
  // What a maker gives when its arguments do not let it build the page: the stand-in in the
  // tests, nothing in the program (logged as an error).
  static QWidget* standInPage(const QString& name, const QVariantMap& arguments);
  // The stand-in of a part of a page (a pod) that no part has built in: in the tests only; the
  // program gets nothing, and the page leaves the part out.
  static QWidget* standInPod(const QString& name);
  static QDialog* standInWindow(const QString& name, QWidget* parent, const QVariantMap& arguments);
};

// The stand-in page of the tests: it carries the page's name (its object name) and arguments for
// the test to read, and shows only a plain note, never the name. Its page views are recorded
// under the name it stands for.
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

// The stand-in window of the tests: the same note and a close button.
class PlaceholderWindow : public QDialog {
  Q_OBJECT

 public:
  PlaceholderWindow(const QString& name, const QVariantMap& arguments, QWidget* parent = nullptr);
};
