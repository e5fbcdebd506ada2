#include "client/UI/Util/SheetAttachment.h"

#include <QDialog>

void attachSheet(QDialog* sheet, QWidget* parent, std::function<void(int)> ended) {
  if (parent && sheet->parentWidget() != parent->window())
    sheet->setParent(parent->window(), sheet->windowFlags() | Qt::Sheet);
  sheet->setWindowModality(Qt::WindowModal);
  QObject::connect(
      sheet, &QDialog::finished, sheet,
      [ended = std::move(ended)](int code) {
        if (ended) ended(code);
      },
      Qt::SingleShotConnection);
}
