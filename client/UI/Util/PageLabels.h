#pragma once
// The text fields of the pages and pods: plain text (names from services stay text), an object
// name, and optionally bold at a scale of the default size or wrapped; or only named, for a field
// whose text (or picture) the page sets later.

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
