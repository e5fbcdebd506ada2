#pragma once
// The labels of the add-device wizard's step pages: wrapped plain text (texts of the strings
// table or of a web service are never read as markup), and the page's larger header.

#include <QString>

class QLabel;
class QWidget;

namespace add_device {

QLabel* stepText(const QString& text, const char* name, QWidget* parent);
QLabel* stepHeader(const QString& text, const char* name, QWidget* parent);

}  // namespace add_device
