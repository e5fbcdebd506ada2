#pragma once
// The text fields of the pages and pods: plain text (names from services stay text), an object
// name, and optionally bold at a scale of the default size or wrapped; or only named, for a field
// whose text (or picture) the page sets later.

#include "client/Util/Texts.h"

#include <QLabel>

inline QLabel* namedLabel(QWidget* parent, const char* name) {
  auto* field = new QLabel(parent);
  field->setObjectName(QString::fromLatin1(name));
  return field;
}

inline QLabel* pageLabel(const QString& text, QWidget* parent, const char* name, double boldScale = 0.0,
                         bool wrap = false) {
  auto* field = new QLabel(text, parent);
  field->setObjectName(QString::fromLatin1(name));
  field->setTextFormat(Qt::PlainText);
  field->setWordWrap(wrap);
  if (boldScale > 0.0) {
    QFont font = field->font();
    font.setBold(true);
    font.setPointSizeF(font.pointSizeF() * boldScale);
    field->setFont(font);
  }
  return field;
}

// The regular price beside the lower one a product sells for now: drawn struck through, right
// aligned, and read as the price it was (a screen reader reads no strike).
inline QLabel* oldPriceLabel(QWidget* parent, const char* name) {
  QLabel* field = pageLabel(QString(), parent, name);
  field->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  QFont struck = field->font();
  struck.setStrikeOut(true);
  field->setFont(struck);
  return field;
}

inline void setOldPrice(QLabel* field, const QString& price) {
  field->setText(price);
  field->setAccessibleName(price.isEmpty() ? QString() : fillText(QStringLiteral("PriceBeforeSale"), {price}));
}
