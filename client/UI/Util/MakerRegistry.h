#pragma once
// The registries of makers (the page factory's pages and windows, the dashboard's pods, the
// utilities tab's pods, the device search's providers) keep one maker per name: the first one
// registered. A second maker for a name already taken is a fault of the registrations (two parts
// claim one name, and which of them the user met would hang on the order they register in): the
// registry refuses it and says so here. By default a refusal stops the program with the name, so
// that the tests fail on it; the release program logs it instead and goes on with the first maker.

#include <QString>
#include <functional>

namespace maker_registry {

// What a refusal does: `registry` names the registry ("page", "window", "dashboard pod", ...).
using RefusalHandler = std::function<void(const char* registry, const QString& name)>;

// Puts `handler` in place (an empty one: the default, which stops the program) and gives back the
// one it replaces.
RefusalHandler setRefusalHandler(RefusalHandler handler);
// The release program's handler: the refusal is logged as an error.
void logRefusals();

// Called by a registry when a maker for `name` comes while it has one: the first one stays.
void refuse(const char* registry, const QString& name);

}  // namespace maker_registry
