#pragma once
// Names of the in-process notifications of the operation engine.

#include "core/util/OstrelConstants.h"

#include <QString>

// Posted by the operation queue once per completed operation, on the thread that completed it.
// Object: kOperationQueueNotificationObject; user info: the keys below.
inline const QString kOperationCompletedNotification =
    QLatin1String(kDodozeIdentifierPrefix) + QStringLiteral("OperationCompleted");
inline const QString kOperationQueueNotificationObject =
    QLatin1String(kDodozeIdentifierPrefix) + QStringLiteral("OperationQueue");
inline const QString kCompletedOperationTokenKey =
    QLatin1String(kDodozeIdentifierPrefix) + QStringLiteral("CompletedOperationToken");
// Unsigned number: 0 succeeded, 1 failed (phase 9), 2 canceled (phase 10).
inline const QString kCompletedOperationStatusKey =
    QLatin1String(kDodozeIdentifierPrefix) + QStringLiteral("CompletedOperationStatus");
// The error the operation failed with; absent when there is none.
inline const QString kCompletedOperationErrorKey =
    QLatin1String(kDodozeIdentifierPrefix) + QStringLiteral("CompletedOperationError");

inline constexpr uint kCompletedOperationStatusSucceeded = 0;
inline constexpr uint kCompletedOperationStatusFailed = 1;
inline constexpr uint kCompletedOperationStatusCanceled = 2;

// Posted by the operation service and the device queues. The notification's object is a
// dictionary ("unitID" or "uniqueID", "progress") for the started and the complete notification.
inline const QString kOperationStartedNotification = QStringLiteral("OperationStartedNotification");
inline const QString kOperationStatusChangedNotification = QStringLiteral("OperationStatusChangedNotification");
inline const QString kOperationCompleteNotification = QStringLiteral("OperationCompleteNotification");
inline const QString kNotificationUnitIDKey = QStringLiteral("unitID");
inline const QString kNotificationUniqueIDKey = QStringLiteral("uniqueID");
inline const QString kNotificationProgressKey = QStringLiteral("progress");
