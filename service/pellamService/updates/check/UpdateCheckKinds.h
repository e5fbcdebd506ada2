#pragma once
// The kinds of update one check looks for, as bits of its kinds mask.

#include <QtGlobal>

inline constexpr quint64 kUpdateCheckMaps = 1;
inline constexpr quint64 kUpdateCheckFirmware = 2;
inline constexpr quint64 kUpdateCheckSavedMaps = 4;
inline constexpr quint64 kUpdateCheckKinexaQueue = 8;
inline constexpr quint64 kUpdateCheckZantrioApps = 16;
inline constexpr quint64 kUpdateCheckContent = 32;
inline constexpr quint64 kUpdateCheckUniversalMaps = 64;
// Every kind a check knows; higher bits are dropped.
inline constexpr quint64 kUpdateCheckAllKinds = 127;
