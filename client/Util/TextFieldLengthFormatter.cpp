#include "client/Util/TextFieldLengthFormatter.h"

bool TextFieldLengthFormatter::isPartialStringValid(const QString& proposed) const {
  // Compared as unsigned after sign extension, so a negative maximum allows any length.
  mValid = quint64(proposed.size()) <= quint64(qint64(mMaximumLength));
  return mValid;
}

QValidator::State TextFieldLengthFormatter::validate(QString& input, int&) const {
  return isPartialStringValid(input) ? Acceptable : Invalid;
}
