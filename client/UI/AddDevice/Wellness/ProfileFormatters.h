#pragma once
// The text rules of the add-device profile step's weight and height fields: a few digits of a
// plausible value. Each edit is judged against the text before it, so a value that is too long
// (pasted) can still be shortened. As validators, they remember the last text they accepted.

#include <QValidator>

class ProfileFieldFormatter : public QValidator {
  Q_OBJECT

 public:
  explicit ProfileFieldFormatter(QObject* parent = nullptr) : QValidator(parent) {}

  bool isMetric() const { return mIsMetric; }
  void setIsMetric(bool metric) { mIsMetric = metric; }
  // Whether the field may go from `original` to `proposed`.
  virtual bool isPartialStringValid(const QString& proposed, const QString& original) const = 0;

  // QValidator: Acceptable for an allowed edit, Invalid otherwise.
  State validate(QString& input, int& pos) const override;
  // The field's text after a change made by the program (not typed).
  void setAcceptedText(const QString& text) { mLast = text; }

 protected:
  // The shared rule: at most `maxLength` characters (or shorter than before), digits only, and
  // at most `maxValue` when given (negative: no limit).
  static bool accepts(const QString& proposed, const QString& original, int maxLength, int maxValue);

 private:
  bool mIsMetric = true;
  mutable QString mLast;
};

// Weight: kilograms (at most 450) or pounds, at most three digits.
class WeightFormatter final : public ProfileFieldFormatter {
  Q_OBJECT

 public:
  static constexpr int kMaxLength = 3;
  static constexpr int kMaxKilograms = 450;
  using ProfileFieldFormatter::ProfileFieldFormatter;
  bool isPartialStringValid(const QString& proposed, const QString& original) const override;
};

// Height: centimetres (three digits) or, in imperial units, the inches of a height in feet and
// inches (two digits, at most 11).
class HeightFormatter final : public ProfileFieldFormatter {
  Q_OBJECT

 public:
  static constexpr int kMaxMetricLength = 3;
  static constexpr int kMaxImperialLength = 2;
  static constexpr int kMaxInches = 11;
  using ProfileFieldFormatter::ProfileFieldFormatter;
  bool isPartialStringValid(const QString& proposed, const QString& original) const override;
};
