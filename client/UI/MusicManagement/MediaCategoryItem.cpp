#include "client/UI/MusicManagement/MediaCategoryItem.h"

#include "client/Util/Colors.h"
#include "client/Util/WidgetHelpers.h"

#include <QFontMetrics>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyledItemDelegate>

namespace {
const char* const kCategoryKeys[] = {"Playlists", "Artists", "Albums", "Songs", "Genres", "Podcasts", "Audiobooks"};

// Each row in its own colours: the chosen one blue with light text, whatever the selection.
class CategoryRowDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    painter->save();
    const QVariant background = index.data(Qt::BackgroundRole);
    painter->fillRect(option.rect, background.isValid() ? background.value<QColor>() : option.palette.base().color());
    painter->setFont(index.data(Qt::FontRole).value<QFont>());
    painter->setPen(index.data(Qt::ForegroundRole).value<QColor>());
    const QRect text = option.rect.adjusted(12, 0, -8, 0);
    painter->drawText(text, Qt::AlignVCenter | Qt::AlignLeft,
                      QFontMetrics(painter->font()).elidedText(index.data().toString(), Qt::ElideRight, text.width()));
    painter->restore();
  }
};
}  // namespace

std::shared_ptr<MediaCategoryItem> MediaCategoryItem::initWithType(quint64 type) {
  if (type == 0 || type == 8) return nullptr;
  auto item = std::make_shared<MediaCategoryItem>();
  item->mType = type;
  if (type <= 7) item->mTitle = localizedString(QString::fromLatin1(kCategoryKeys[type - 1]));
  return item;
}

std::shared_ptr<MediaCategoryItem> MediaCategoryItem::initWithTitle(const QString& title, quint64 type) {
  auto item = std::make_shared<MediaCategoryItem>();
  item->mTitle = title;
  item->mType = type;
  return item;
}

void MediaCategoryTableViewDelegate::setItems(const QList<MediaCategoryItemPtr>& items) {
  beginResetModel();
  mItems = items;
  endResetModel();
}

void MediaCategoryTableViewDelegate::setChosenRow(int row) {
  mChosenRow = row;
  if (!mItems.isEmpty()) emit dataChanged(index(0), index(int(mItems.size()) - 1));
}

int MediaCategoryTableViewDelegate::heightOfRow(int row, const QFont& font) const {
  if (row < 0 || row >= mItems.size()) return 1;
  const int minimum = row == 0 ? kTitleRowHeight : kRowHeight;
  const int fitting = QFontMetrics(font).height() + 8;
  return qMax(fitting, minimum);
}

int MediaCategoryTableViewDelegate::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : int(mItems.size());
}

QVariant MediaCategoryTableViewDelegate::data(const QModelIndex& index, int role) const {
  const int row = index.row();
  if (!index.isValid() || row < 0 || row >= mItems.size() || !mItems.at(row)) return {};
  const Colors& colors = Colors::sharedInstance();
  switch (role) {
    case Qt::DisplayRole: return mItems.at(row)->title();
    case Qt::ForegroundRole:
      // The source's heading in the grey of secondary texts, which stays readable on the list's
      // colour on light and dark palettes alike (the medium grey is too faint on both).
      if (row == 0) return colors.darkGrey;
      return row == mChosenRow ? colors.lightGrey : colors.almostBlack;
    case Qt::BackgroundRole:
      if (row == 0) return QVariant();
      return row == mChosenRow ? colors.blue : colors.lightGrey;
    case Qt::SizeHintRole: return QSize(-1, heightOfRow(row, QFont()));
    case Qt::FontRole: {
      QFont font;
      if (row == 0) font.setBold(true);
      return font;
    }
    default: return {};
  }
}

Qt::ItemFlags MediaCategoryTableViewDelegate::flags(const QModelIndex& index) const {
  if (!index.isValid()) return Qt::NoItemFlags;
  return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

MediaCategoryTableView::MediaCategoryTableView(QWidget* parent) : QListView(parent) {
  setSelectionMode(QAbstractItemView::SingleSelection);
  setFrameShape(QFrame::NoFrame);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setSpacing(0);
  setItemDelegate(new CategoryRowDelegate(this));
  // The chosen row is drawn by the rows' colours, not by the selection.
  QPalette p = palette();
  p.setColor(QPalette::Highlight, Qt::transparent);
  p.setColor(QPalette::HighlightedText, Colors::sharedInstance().lightGrey);
  p.setColor(QPalette::Base, Colors::sharedInstance().lightGrey);
  setPalette(p);
}

int MediaCategoryTableView::selectedRow() const {
  const QModelIndexList rows = selectionModel() ? selectionModel()->selectedRows() : QModelIndexList();
  return rows.isEmpty() ? -1 : rows.first().row();
}

void MediaCategoryTableView::selectRow(int row) {
  if (!model() || !selectionModel()) return;
  selectionModel()->select(model()->index(row, 0), QItemSelectionModel::ClearAndSelect);
}

void MediaCategoryTableView::deselectAll() {
  if (selectionModel()) selectionModel()->clearSelection();
}

void MediaCategoryTableView::setModel(QAbstractItemModel* model) {
  QListView::setModel(model);
  const auto fit = [this] { setFixedHeight(sizeHint().height()); };
  if (model) connect(model, &QAbstractItemModel::modelReset, this, fit);
  fit();
}

QSize MediaCategoryTableView::sizeHint() const {
  int height = 0;
  if (model())
    for (int r = 0; r < model()->rowCount(); ++r) height += sizeHintForRow(r);
  return QSize(QListView::sizeHint().width(), height + 2);
}

void MediaCategoryTableView::mouseReleaseEvent(QMouseEvent* event) {
  QListView::mouseReleaseEvent(event);
  if (event->button() == Qt::LeftButton) emit rowClicked();
}

void MediaCategoryTableView::keyPressEvent(QKeyEvent* event) {
  const int before = currentIndex().row();
  QListView::keyPressEvent(event);
  if (currentIndex().row() != before) emit rowClicked();
}
