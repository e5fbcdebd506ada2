#pragma once
// The program's named images, drawn by the program itself. Images with a hover look come in
// families: a name with "_Normal" has companions with "Highlight" and "Disabled" in its place.

#include <QPixmap>
#include <QSize>
#include <QString>
#include <QStringList>
#include <functional>

class QPainter;
class QRectF;

namespace ostrel_images {

// The image of that name at `size` (its own size when empty); a null pixmap for an unknown name.
QPixmap image(const QString& name, const QSize& size = {});
bool hasImage(const QString& name);
// The names of the family of a "_Normal" name: normal, highlight, disabled. Just the name for
// any other name.
QStringList family(const QString& normalName);

// Adds images drawn by other parts of the program (their own painters); a name already known
// keeps its first drawing.
using ImagePainter = std::function<void(QPainter&, const QRectF&)>;
void registerImage(const QString& name, const QSize& size, ImagePainter paint);

}  // namespace ostrel_images
