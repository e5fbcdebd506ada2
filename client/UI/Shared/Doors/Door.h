#pragma once
// The doors into the parts of the user interface. A part's pages and windows that other parts
// open are declared as key types in the part's door header beside this one, each with the
// arguments struct it takes, and opened by key with that struct (PageFactory.h):
//
//   doors::open<doors::ChartsPage>(context, {.newPartNumbers = parts});
//
// The part registers its maker under the same key (PageFactory::registerPage<Door>), so a caller
// and a maker that disagree on what a page takes do not compile. The page's name stays behind
// the door: the factory files the maker under it, the telemetry records the page's views under
// it, the web module and the tests ask for it by it and the tests' stand-ins carry it, with the
// arguments as a map whose keys are the names the door gives its fields.
//
// A door key:
//
//   struct ChartsPage : PageDoor {
//     static constexpr char kName[] = "ChartsViewController";
//     struct Args {
//       QStringList newPartNumbers;
//       static constexpr auto fields() { return std::tuple{field("newPartNumbers", &Args::newPartNumbers)}; }
//     };
//   };
//
// A std::optional field is left out of the map while it is empty (the page tells "not given"
// from any value); any other field is always in it, and takes its default when the map (from
// the web module or a test) lacks it. A QPointer<QObject> field (an object held weakly) travels as
// the QObject* it points to, and a field that points to an interface a QObject offers (the wizard
// a step reports to, a WizardDelegate*) as that object.

#include <QString>
#include <concepts>
#include <tuple>

namespace doors {

// What a key derives from: a page, pushed onto a navigation stack, or a window over a parent.
struct PageDoor {};
struct WindowDoor {};

template <typename Door>
concept Page = std::derived_from<Door, PageDoor>;
template <typename Door>
concept Window = std::derived_from<Door, WindowDoor>;

// One argument of a door: its name in the map and the member of the arguments struct holding it.
template <typename Args, typename T>
struct Field {
  const char* name;
  T Args::*member;
};
template <typename Args, typename T>
constexpr Field<Args, T> field(const char* name, T Args::*member) {
  return {name, member};
}

// The arguments of a door that takes none.
struct NoArgs {
  static constexpr auto fields() { return std::tuple<>{}; }
};

// The name behind a door.
template <typename Door>
QString nameOf() {
  return QString::fromLatin1(Door::kName);
}

}  // namespace doors
