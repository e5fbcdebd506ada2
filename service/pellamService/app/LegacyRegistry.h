#pragma once
// The legacy layer's registry tree kept in the service's preferences, under "RegistryRoot":
// keys become dictionaries, texts strings, bytes data and numbers integers, so the tree reads
// back as it was written and every other preference stays as it is.

#include "WIN/WIN_Registry.h"

namespace platform {
class UserDefaults;
}

win::RegistryBackend_t registryBackendOver(platform::UserDefaults& defaults);
