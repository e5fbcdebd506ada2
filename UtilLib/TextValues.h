#pragma once
// Numbers and booleans read from the start of a text, the tolerant way property values of
// devices and catalogues are read: leading white space is skipped, reading stops at the first
// character that does not fit, and text without a number reads as 0 / false.

#include <QString>

// An optional sign and the leading digits; 0 when there are none; saturates at the limits.
qint64 textIntegerValue(const QString& text);
// True for a leading "Y", "y", "T", "t" or a non-zero digit (after white space, a sign and
// zeros).
bool textBoolValue(const QString& text);
