#include "core/updates/UpdateKeys.h"

QString FirmwareUpdateKey::identifier() const { return QStringLiteral("FW-%1-v%2").arg(mPartNumber, mVersionString); }

quint64 FirmwareUpdateKey::hash() const { return 31 * stringHash(mPartNumber) + stringHash(mVersionString) + 961; }
