#include "client/UI/MarinePages.h"

#include "client/UI/Manage/Marine/EditVesselNameWindowController.h"
#include "client/UI/Manage/Marine/ManageMarineViewController.h"
#include "client/UI/Marine/ChartsViewController.h"
#include "client/UI/Update/Marine/MarineUpdateIntroViewController.h"
#include "client/UI/Util/OstrelImages.h"
#include "client/Util/Colors.h"

#include <QPainter>

namespace marine_pages {

void registerMarinePages() {
  // The devices tab's icon: a chart plotter, wide, its screen beside its keys (the marine
  // device pictures are drawn alike; an upright body read as a phone).
  ostrel_images::registerImage(
      QStringLiteral("Ostrel_Tab_Icon_Device_Black"), QSize(16, 16), [](QPainter& p, const QRectF& r) {
        p.setRenderHint(QPainter::Antialiasing);
        // Near-black where the window is light; on a dark window, light enough to show.
        const QColor ink = Colors::asText(QColor(40, 40, 40));
        p.setPen(QPen(ink, r.width() * 0.08));
        p.setBrush(Qt::NoBrush);
        const QRectF body(r.left() + r.width() * 0.06, r.top() + r.height() * 0.22, r.width() * 0.88,
                          r.height() * 0.56);
        p.drawRoundedRect(body, r.width() * 0.08, r.width() * 0.08);
        p.drawRect(QRectF(body.left() + body.width() * 0.12, body.top() + body.height() * 0.2, body.width() * 0.56,
                          body.height() * 0.6));
        p.setPen(Qt::NoPen);
        p.setBrush(ink);
        for (int key = 0; key < 2; ++key)
          p.drawEllipse(QPointF(body.right() - body.width() * 0.14, body.top() + body.height() * (0.33 + 0.34 * key)),
                        r.width() * 0.055, r.width() * 0.055);
      });
  ChartsViewController::registerPage();
  MarineUpdateIntroViewController::registerPage();
  ManageMarineViewController::registerPage();
  EditVesselNameWindowController::registerWindow();
}

}  // namespace marine_pages
