#pragma once
// The program's named images, drawn by the program itself. Images with a hover look come in
// families: a name with "_Normal" has companions with "Highlight" and "Disabled" in its place.

#include <QPainterPath>
#include <QPixmap>
#include <QPointF>
#include <QSize>
#include <QString>
#include <QStringList>
#include <functional>
#include <initializer_list>

class QPainter;
class QRectF;

namespace ostrel_images {

// The image of that name at `size` (its own size when empty); a null pixmap for an unknown name.
QPixmap image(const QString& name, const QSize& size = {});
bool hasImage(const QString& name);
// The names of the family of a "_Normal" name: normal, highlight, disabled. Just the name for
// any other name.
QStringList family(const QString& normalName);

// Adds images drawn by other parts of the program (their own painters), once each: a second
// painter for a name already known is refused as the registries of makers refuse a second maker
// (MakerRegistry.h), and the name keeps its first drawing.
using ImagePainter = std::function<void(QPainter&, const QRectF&)>;
void registerImage(const QString& name, const QSize& size, ImagePainter paint);

// Drawings are made in a unit square: a point (0..1 on both axes, from the top left corner) in
// the image's rectangle `r`, and the line through such points, closed back to the first when
// `closed`.
QPointF at(const QRectF& r, double x, double y);
QPainterPath pathThrough(const QRectF& r, std::initializer_list<QPointF> points, bool closed = false);

}  // namespace ostrel_images
