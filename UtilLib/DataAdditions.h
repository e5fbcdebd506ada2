#pragma once
// MD5 digests and hex text of bytes.

#include <QByteArray>
#include <QString>

// The 16-byte MD5 digest.
QByteArray MD5Data(const QByteArray& data);
// The digest as 32 lower-case hex digits.
QString MD5String(const QByteArray& data);
// The bytes as lower-case hex text, two digits per byte.
QString toHexString(const QByteArray& data);
