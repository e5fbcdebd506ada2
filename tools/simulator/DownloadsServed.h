#pragma once
// What the /downloads routes (RoutesDownloads.cpp) have handed out, for the routes whose answers
// follow it: the map SD-card service knows a card has its update once the update's files came down.

#include <string>

namespace simulator {

// Whether the download at `path` ("downloads/<faults>/<size>/<seed>/<name>", as an answer names
// it) has sent at least its size in file bytes, over all its requests.
bool downloadServedWhole(const std::string& path);

}  // namespace simulator
