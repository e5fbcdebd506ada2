#pragma once
// What a finished fitness-service sync did, as the banners that end it say it: the files it sent
// to the fitness service and the software it installed on the device (installs join the sync).
// The dashboard and the device management page tell a sync's end with the same words.

#include "client/UI/Shared/PageNotification.h"
#include "core/operation/DeviceOpProgress.h"

#include <QList>
#include <QString>

class ServiceClient;

// From the sync's operations: how many files the upload sent ("nothing new", one file, a count),
// the files it set aside because the fitness service refused them (by name, with the service's
// reason: kept on the computer and not sent again until they change) and, when an install of the sync succeeded, what
// became of the software as the device reports it now: installed, or sent and installing when the device restarts. The
// service's update store decides that, as it does for the dashboard's words. A sync that tells neither says
// "SyncComplete" alone.
QString syncSummary(const QList<DeviceOpProgress>& progresses, ServiceClient& client, quint32 unitID);

// Whether the sync left files set aside that the fitness service refused (its result names them:
// a warning rather than a success).
bool syncSetFilesAside(const QList<DeviceOpProgress>& progresses);

// Whether the sync sent a file, had one refused, or installed software: a result worth keeping on screen when
// another sync that tells neither ends soon after (the device's own, once it restarted).
bool syncCarriesNews(const QList<DeviceOpProgress>& progresses);

// The device banner of the given type that tells the sync's end (syncSummary, success style). A
// sync without news tells nothing new, so it leaves a banner that tells what happened to the
// device (an install's, the sync before's) in its place, unless the user asked for this sync.
PageNotificationPtr syncSummaryBanner(quint32 unitID, const QList<DeviceOpProgress>& progresses, ServiceClient& client,
                                      int type, bool askedByUser = false);
