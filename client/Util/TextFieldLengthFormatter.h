#pragma once
// Limits the length of a line edit's text (UTF-16 units): a change that would make the text
// longer than `maximumLength` is refused. A negative maximum allows any length.

#include <QValidator>

class TextFieldLengthFormatter : public QValidator {
  Q_OBJECT

 public:
  static constexpr qint32 kUnlimited = 2147483647;

  explicit TextFieldLengthFormatter(QObject* parent = nullptr) : QValidator(parent) {}

  qint32 maximumLength() const { return mMaximumLength; }
  void setMaximumLength(qint32 maximum) { mMaximumLength = maximum; }
  // The result of the last check.
  bool isValid() const { return mValid; }
  bool isPartialStringValid(const QString& proposed) const;

  State validate(QString& input, int& position) const override;

 private:
  qint32 mMaximumLength = kUnlimited;
  mutable bool mValid = true;
};
