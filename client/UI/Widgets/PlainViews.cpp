#include "client/UI/Widgets/PlainViews.h"

#include "client/Util/Colors.h"
#include "client/Util/UIConstants.h"
#include "client/Util/WidgetHelpers.h"

#include <QEvent>
#include <QHeaderView>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QProgressBar>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTabBar>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <cmath>

// ---- ColorView

ColorView::ColorView(QWidget* parent) : QWidget(parent), mBackgroundColor(Colors::sharedInstance().background) {
  setAttribute(Qt::WA_OpaquePaintEvent);
}

void ColorView::setBackgroundColor(const QColor& colour) {
  mBackgroundColor = colour;
  update();
  emit backgroundColorChanged();
}

void ColorView::setOutlined(bool outlined) {
  mOutlined = outlined;
  update();
}

void ColorView::paintEvent(QPaintEvent* event) {
  QPainter painter(this);
  painter.fillRect(event->rect(), mBackgroundColor);
  if (!mOutlined) return;
  QColor outline = palette().color(QPalette::Active, QPalette::WindowText);
  outline.setAlphaF(0.6f);
  painter.setPen(outline);
  painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

// ---- Click pass-through

NonResponsiveImageView::NonResponsiveImageView(QWidget* parent) : QLabel(parent) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

NonResponsiveTextField::NonResponsiveTextField(const QString& text, QWidget* parent)
    : CollapsibleTextField(text, parent) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

void NonResponsiveView::mousePressEvent(QMouseEvent* event) { event->accept(); }

// ---- ThemeBox

void ThemeBox::paintEvent(QPaintEvent* event) {
  QPainter painter(this);
  const QRect dirty = event->rect();
  if (dirty != rect() && rect().contains(dirty)) {
    theme::fillThemeRect(painter, dirty);
    return;
  }
  theme::drawThemeRect(painter, QRect(0, 1, width() - 1, height() - 1));
}

// ---- NoScrollView

NoScrollView::NoScrollView(QWidget* parent) : QScrollArea(parent) {
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setFrameShape(QFrame::NoFrame);
  setBackgroundRole(QPalette::NoRole);
  viewport()->setAutoFillBackground(false);
  setAutoFillBackground(false);
}

NoScrollView* NoScrollView::nonScrollingEmbeddedView(QWidget* view, QWidget* parent) {
  auto* scroll = new NoScrollView(parent);
  scroll->setDocumentView(view);
  scroll->mPinnedWidth = true;
  scroll->pinDocumentWidth();
  return scroll;
}

void NoScrollView::setDocumentView(QWidget* view) {
  if (QWidget* old = widget()) old->removeEventFilter(this);
  setWidget(view);
  if (view) {
    view->setAutoFillBackground(false);
    view->installEventFilter(this);
  }
  updateGeometry();
}

bool NoScrollView::eventFilter(QObject* watched, QEvent* event) {
  // The document's frame or wishes changed: the size is worked out again at the next layout.
  if (watched == widget() && (event->type() == QEvent::Resize || event->type() == QEvent::LayoutRequest))
    updateGeometry();
  return QScrollArea::eventFilter(watched, event);
}

void NoScrollView::resizeEvent(QResizeEvent* event) {
  QScrollArea::resizeEvent(event);
  if (mPinnedWidth) pinDocumentWidth();
}

void NoScrollView::pinDocumentWidth() {
  QWidget* view = widget();
  if (!view) return;
  const int width = viewport()->width();
  const int height = view->hasHeightForWidth() ? view->heightForWidth(width) : view->sizeHint().height();
  view->resize(width, height > 0 ? height : view->height());
}

QSize NoScrollView::fittingSize() {
  QWidget* view = widget();
  const QSize doc = view ? view->size() : QSize(0, 0);
  // A document with a layout knows its size; a bare one is as large as its frame.
  const QSize wish = view ? view->sizeHint() : QSize();
  double width = wish.isValid() ? wish.width() : doc.width();
  double height = wish.isValid() ? wish.height() : doc.height();
  if (allowsHorizontalCompression) width = -1;
  if (allowsVerticalCompression) height = -1;

  if (maxHeight && height > *maxHeight) {
    mEnableScrollEvents = true;
    if (verticalScrollBarPolicy() != Qt::ScrollBarAsNeeded) setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    height = *maxHeight;
  } else {
    if (minHeight && *minHeight > height) height = *minHeight;
    mEnableScrollEvents = false;
    if (verticalScrollBarPolicy() != Qt::ScrollBarAlwaysOff) setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  }
  if (maxWidth && width > *maxWidth) {
    if (horizontalScrollBarPolicy() != Qt::ScrollBarAsNeeded) setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    width = *maxWidth;
  } else {
    if (minWidth && *minWidth > width) width = *minWidth;
    if (horizontalScrollBarPolicy() != Qt::ScrollBarAlwaysOff) setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  }
  return QSize(int(std::ceil(width)), int(std::ceil(height)));
}

QSize NoScrollView::sizeHint() const {
  // Working out the size also shows or hides the scroll bars, as the layout asks for it.
  return const_cast<NoScrollView*>(this)->fittingSize();
}

void NoScrollView::wheelEvent(QWheelEvent* event) {
  if (mEnableScrollEvents) {
    QScrollArea::wheelEvent(event);
    return;
  }
  event->ignore();  // the page around scrolls instead
}

// ---- SizedTableView

SizedTableView::SizedTableView(QWidget* parent) : QTableView(parent) {
  connect(verticalHeader(), &QHeaderView::sectionResized, this, &SizedTableView::noteHeightOfRowsChanged);
  connect(horizontalHeader(), &QHeaderView::sectionResized, this, &SizedTableView::noteHeightOfRowsChanged);
}

void SizedTableView::setModel(QAbstractItemModel* model) {
  if (QAbstractItemModel* old = this->model()) disconnect(old, nullptr, this, nullptr);
  QTableView::setModel(model);
  if (!model) return;
  for (auto signal : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved})
    connect(model, signal, this, &SizedTableView::noteHeightOfRowsChanged);
  connect(model, &QAbstractItemModel::modelReset, this, &SizedTableView::noteHeightOfRowsChanged);
  updateGeometry();
}

void SizedTableView::noteHeightOfRowsChanged() { updateGeometry(); }

QSize SizedTableView::sizeHint() const {
  const int rows = model() ? model()->rowCount(rootIndex()) : 0;
  if (rows == 0) return QSize(0, 0);
  int height = 0;
  for (int row = 0; row < rows; ++row) height += rowHeight(row);
  // Every row spans all columns, so the widest row is the columns' length.
  return QSize(horizontalHeader()->length(), height);
}

PageTabs makePageTabs(QWidget* page, int spacing) {
  page->setAutoFillBackground(true);
  QPalette palette = page->palette();
  palette.setColor(QPalette::Window, Colors::sharedInstance().controlBackground);
  page->setPalette(palette);
  PageTabs tabs;
  tabs.layout = new QVBoxLayout(page);
  tabs.layout->setContentsMargins(margin_set::kGapAbove);
  tabs.layout->setSpacing(spacing);
  tabs.tabControl = new QTabBar(page);
  tabs.tabControl->setObjectName(QStringLiteral("tabControl"));
  // What a screen reader calls the bar before it reads its tabs.
  tabs.tabControl->setAccessibleName(localizedString(QStringLiteral("PageSections")));
  tabs.tabControl->setExpanding(false);
  tabs.tabControl->setDrawBase(false);
  tabs.tabView = new QStackedWidget(page);
  tabs.tabView->setObjectName(QStringLiteral("tabView"));
  tabs.layout->addWidget(tabs.tabControl, 0, Qt::AlignHCenter);
  tabs.layout->addWidget(tabs.tabView, 1);
  return tabs;
}

QScrollArea* plainScrollArea(QWidget* parent, const char* name) {
  auto* scroll = new QScrollArea(parent);
  if (name) scroll->setObjectName(QString::fromLatin1(name));
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  return scroll;
}

void scrollsItsControls(QScrollArea* area) { area->setFocusPolicy(Qt::NoFocus); }

QProgressBar* busySpinner(QWidget* parent, const char* name) {
  auto* bar = new QProgressBar(parent);
  if (name) bar->setObjectName(QString::fromLatin1(name));
  bar->setRange(0, 0);
  bar->setTextVisible(false);
  return bar;
}
