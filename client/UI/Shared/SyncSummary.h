#pragma once
// What a finished fitness-service sync did, as the banners that end it say it: the files it sent
// to the fitness service and the software it installed on the device (installs join the sync).
// The dashboard and the device management page tell a sync's end with the same words.

#include "core/operation/DeviceOpProgress.h"

#include <QList>
#include <QString>

// From the sync's operations: how many files the upload sent ("nothing new", one file, a count)
// and, when an install of the sync succeeded, that new software was installed. A sync that tells
// neither says "SyncComplete" alone.
QString syncSummary(const QList<DeviceOpProgress>& progresses);

// Whether the sync sent a file or installed software: a result worth keeping on screen when
// another sync that tells neither ends soon after (the device's own, once it restarted).
bool syncCarriesNews(const QList<DeviceOpProgress>& progresses);
