#pragma once
// Where the pages and windows of the program's parts are made behind their doors (Doors/Door.h:
// doors::open with the door's typed arguments). A part registers its makers when it is built in,
// one per name: a second maker for a name is refused (MakerRegistry.h), an empty one takes the
// name's maker away.
// What a name without a maker gives depends on who asks: the tests get a stand-in, so that every
// road through the program can be walked; the program gets nothing, and the actions that would
// open such a page are hidden (isAvailable).

#include "client/UI/Shared/BannerBar.h"
#include "client/UI/Shared/Doors/Door.h"
#include "client/external/PageStackController/PageStackController.h"

#include <QDialog>
#include <QHash>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

class NavigationController;

// The device search of the add-device flow, opened by the hub's add item and the new-device banner.
inline constexpr char kDeviceSearchPage[] = "DeviceDetectionViewController";

struct PageContext {
  NavigationController* navigationController = nullptr;
  HeldBannerBar notificationCenter;
};

// A door's arguments struct as the map the factory files it in, and back (Door.h): the one place
// where the arguments of a page travel by name.
namespace page_factory_detail {

template <typename T>
struct IsOptional : std::false_type {};
template <typename T>
struct IsOptional<std::optional<T>> : std::true_type {};
// A pointer to an interface a QObject offers (Q_DECLARE_INTERFACE, as WizardDelegate): it travels
// as the object, and comes back from it through qobject_cast.
template <typename T>
concept InterfacePointer = std::is_pointer_v<T> && !std::is_convertible_v<T, const QObject*> && requires {
  qobject_interface_iid<T>();
};

template <typename T>
void put(QVariantMap& map, const char* name, const T& value) {
  if constexpr (IsOptional<T>::value) {
    if (value) put(map, name, *value);
  } else if constexpr (std::is_same_v<T, QPointer<QObject>>) {
    map.insert(QString::fromLatin1(name), QVariant::fromValue<QObject*>(value.data()));
  } else if constexpr (InterfacePointer<T>) {
    map.insert(QString::fromLatin1(name), QVariant::fromValue<QObject*>(dynamic_cast<QObject*>(value)));
  } else if constexpr (std::is_same_v<T, QVariant>) {
    map.insert(QString::fromLatin1(name), value);
  } else {
    map.insert(QString::fromLatin1(name), QVariant::fromValue(value));
  }
}

template <typename T>
void take(const QVariantMap& map, const char* name, T& value) {
  const auto found = map.constFind(QString::fromLatin1(name));
  if (found == map.cend()) return;
  if constexpr (std::is_same_v<T, std::optional<QVariant>>) {
    if (found->isValid()) value = *found;
  } else if constexpr (IsOptional<T>::value) {
    if (found->template canConvert<typename T::value_type>()) value = found->template value<typename T::value_type>();
  } else if constexpr (std::is_same_v<T, QPointer<QObject>>) {
    value = found->template value<QObject*>();
  } else if constexpr (InterfacePointer<T>) {
    value = qobject_cast<T>(found->template value<QObject*>());
  } else if constexpr (std::is_same_v<T, QVariant>) {
    value = *found;
  } else {
    value = found->template value<T>();
  }
}

template <typename Args>
QVariantMap toMap(const Args& args) {
  QVariantMap map;
  std::apply([&](const auto&... fields) { (put(map, fields.name, args.*(fields.member)), ...); }, Args::fields());
  return map;
}

template <typename Args>
Args fromMap(const QVariantMap& map) {
  Args args{};
  std::apply([&](const auto&... fields) { (take(map, fields.name, args.*(fields.member)), ...); }, Args::fields());
  return args;
}

}  // namespace page_factory_detail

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
  // A door's page (Door.h): `make` gets the context and the door's arguments struct.
  template <doors::Page Door, typename Make>
  static void registerPage(Make make) {
    registerPage(doors::nameOf<Door>(), [make = std::move(make)](const PageContext& context, const QVariantMap& map) {
      return make(context, page_factory_detail::fromMap<typename Door::Args>(map));
    });
  }
  // A door's page made from what `read` makes of the context and the door's arguments, as
  // registerPage<Args>(name, read, make) above.
  template <doors::Page Door, typename Read, typename Make>
  static void registerPage(Read read, Make make, bool expectedMissing = false) {
    using Made = typename std::invoke_result_t<Read, const PageContext&, typename Door::Args>::value_type;
    registerPage<Made>(
        doors::nameOf<Door>(),
        [read = std::move(read)](const PageContext& context, const QVariantMap& map) {
          return read(context, page_factory_detail::fromMap<typename Door::Args>(map));
        },
        std::move(make), expectedMissing);
  }
  static void registerWindow(const QString& name, WindowMaker maker);
  // A door's window: `make` gets the parent and the door's arguments struct.
  template <doors::Window Door, typename Make>
  static void registerWindow(Make make) {
    registerWindow(doors::nameOf<Door>(), [make = std::move(make)](QWidget* parent, const QVariantMap& map) {
      return make(parent, page_factory_detail::fromMap<typename Door::Args>(map));
    });
  }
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
  // The same for a door's page or window, with the arguments it was opened with.
  template <doors::Page Door>
  static QWidget* standInPage(const typename Door::Args& args) {
    return standInPage(doors::nameOf<Door>(), page_factory_detail::toMap(args));
  }
  template <doors::Window Door>
  static QDialog* standInWindow(QWidget* parent, const typename Door::Args& args) {
    return standInWindow(doors::nameOf<Door>(), parent, page_factory_detail::toMap(args));
  }
};

// The stand-in page of the tests: it carries the page's name (its object name) and arguments for
// the test to read, and shows only a plain note, never the name. Its page views are recorded
// under the name it stands for.
class PlaceholderPage : public QWidget, public NamedPage {
  Q_OBJECT

 public:
  PlaceholderPage(const QString& name, const QVariantMap& arguments, QWidget* parent = nullptr);
  const QString& name() const { return mName; }
  const QVariantMap& arguments() const { return mArguments; }
  // NamedPage: recorded under the name of the page it stands in for.
  QString recordedName() const override { return mName; }

 private:
  QString mName;
  QVariantMap mArguments;
};

// The stand-in window of the tests: the same note and a close button.
class PlaceholderWindow : public QDialog, public NamedPage {
  Q_OBJECT

 public:
  PlaceholderWindow(const QString& name, const QVariantMap& arguments, QWidget* parent = nullptr);
  QString recordedName() const override { return mName; }

 private:
  QString mName;
};

namespace doors {

// The page behind the door, for the caller to push (PageFactory::createPage).
template <Page Door>
QWidget* open(const PageContext& context, const typename Door::Args& args = {}) {
  return PageFactory::createPage(nameOf<Door>(), context, page_factory_detail::toMap(args));
}

// The window behind the door over `parent` (PageFactory::createWindow).
template <Window Door>
QDialog* open(QWidget* parent, const typename Door::Args& args = {}) {
  return PageFactory::createWindow(nameOf<Door>(), parent, page_factory_detail::toMap(args));
}

// The arguments a door was opened with, from the map the factory handed its maker or its stand-in
// (the tests read a stand-in's arguments so).
template <typename Door>
typename Door::Args argumentsOf(const QVariantMap& map) {
  return page_factory_detail::fromMap<typename Door::Args>(map);
}

// Whether an action that opens the door may be offered (PageFactory::isAvailable).
template <Page Door>
bool isAvailable() {
  return PageFactory::isAvailable(nameOf<Door>());
}
template <Window Door>
bool isAvailable() {
  return PageFactory::isWindowAvailable(nameOf<Door>());
}

}  // namespace doors
