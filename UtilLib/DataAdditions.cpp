#include "UtilLib/DataAdditions.h"

#include "platform/Crypto.h"

QByteArray MD5Data(const QByteArray& data) { return platform::md5(data); }
QString MD5String(const QByteArray& data) { return platform::toHex(platform::md5(data)); }
QString toHexString(const QByteArray& data) { return platform::toHex(data); }
