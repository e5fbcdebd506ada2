#pragma once
// Identifiers and names the programs share.

#include <QString>

// The reverse-DNS prefix of the system's identifiers.
inline constexpr const char kDodozeIdentifierPrefix[] = "com.dodoze.";

inline const QString kVastelApplicationClientBundleId = QStringLiteral("com.dodoze.vastel.client");
inline const QString kVastelApplicationServiceBundleId = QStringLiteral("com.dodoze.vastel.service");
inline const QString kVastelApplicationCrashReporterBundleId =
    QStringLiteral("com.dodoze.vastel.service.crashreporter");

// The desktop's one name for Dodoze Ostrel: the id of its desktop entry and metainfo, the name of
// its icons (and "<id>-symbolic" of the status-area variant), the file name of the login item's
// entry and the desktop entry its windows and notifications belong to. The bundle identifiers
// above name the single programs (their settings and running copies).
inline const QString kApplicationId = QStringLiteral("com.dodoze.ostrel");

// Program file names on Linux (installed side by side).
inline const QString kClientProgramName = QStringLiteral("dodoze-ostrel");
inline const QString kServiceProgramName = QStringLiteral("dodoze-ostrel-service");
inline const QString kCrashReporterProgramName = QStringLiteral("crashreporter");
inline const QString kUpdaterProgramName = QStringLiteral("upmender");

inline const QString kClientApplicationName = QStringLiteral("Dodoze Ostrel");
inline const QString kServiceApplicationName = QStringLiteral("Dodoze Ostrel Service");

#ifndef OSTREL_VERSION
#define OSTREL_VERSION "1.0.0"
#endif
inline const QString kOstrelShortVersion = QStringLiteral(OSTREL_VERSION);
