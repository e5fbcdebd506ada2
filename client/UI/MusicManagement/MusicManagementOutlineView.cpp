#include "client/UI/MusicManagement/MusicManagementOutlineView.h"

#include "client/UI/MusicManagement/AlbumModel.h"
#include "client/UI/MusicManagement/ArtistModel.h"
#include "client/UI/MusicManagement/AudiobookModel.h"
#include "client/UI/MusicManagement/GenreModel.h"
#include "client/UI/MusicManagement/PlaylistModel.h"
#include "client/UI/MusicManagement/PodcastModel.h"
#include "client/UI/Util/OstrelImages.h"
#include "client/Util/Colors.h"
#include "client/Util/Texts.h"
#include "client/Util/UpdateUtilities.h"
#include "client/Util/WidgetHelpers.h"
#include "core/Media/AlbumArtHelper.h"

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStyleOptionButton>

namespace {

QString joined(const QString& a, const QString& b) { return a + QStringLiteral(" • ") + b; }
QString orUnknown(const QString& value) { return value.isEmpty() ? text("Unknown") : value; }
QString songCountText(quint64 count) {
  return count == 1 ? text("OneSong") : fillPlaceholders(text("SongsLowercase"), {QString::number(count)});
}

constexpr int kCheckBoxSide = 16;
constexpr int kMargin = 10;
constexpr int kArtSide = 50;
constexpr int kMarkSide = 16;

// The on-device mark: a green disc with a white tick.
void drawOnDeviceMark(QPainter& p, const QRectF& r) {
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(Colors::sharedInstance().green);
  p.drawEllipse(r);
  QPen pen(Qt::white, r.width() * 0.14, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
  p.setPen(pen);
  const QPainterPath tick = ostrel_images::pathThrough(r, {{0.27, 0.52}, {0.44, 0.7}, {0.74, 0.32}});
  p.setBrush(Qt::NoBrush);
  p.drawPath(tick);
  p.restore();
}

// The default album art: a grey square with a note.
void drawDefaultArt(QPainter& p, const QRectF& r) {
  p.setRenderHint(QPainter::Antialiasing);
  p.fillRect(r, QColor(214, 218, 222));
  const QColor ink(150, 156, 162);
  p.setPen(Qt::NoPen);
  p.setBrush(ink);
  const double w = r.width();
  p.drawEllipse(QPointF(r.left() + w * 0.38, r.top() + w * 0.7), w * 0.11, w * 0.09);
  p.drawEllipse(QPointF(r.left() + w * 0.66, r.top() + w * 0.62), w * 0.11, w * 0.09);
  QPen stem(ink, w * 0.05);
  p.setPen(stem);
  p.drawLine(QPointF(r.left() + w * 0.48, r.top() + w * 0.7), QPointF(r.left() + w * 0.48, r.top() + w * 0.26));
  p.drawLine(QPointF(r.left() + w * 0.76, r.top() + w * 0.62), QPointF(r.left() + w * 0.76, r.top() + w * 0.2));
  p.drawLine(QPointF(r.left() + w * 0.48, r.top() + w * 0.26), QPointF(r.left() + w * 0.76, r.top() + w * 0.2));
}

}  // namespace

struct MusicManagementOutlineViewDelegate::Node {
  MediaModelPtr model;
  Node* parent = nullptr;
  int row = 0;
  // Made when first asked for.
  std::vector<std::unique_ptr<Node>> children;
  bool childrenMade = false;
};

MusicManagementOutlineViewDelegate::MusicManagementOutlineViewDelegate(MusicOutlineOwner* owner,
                                                                       AlbumArtHelper* albumArtHelper, QObject* parent)
    : QAbstractItemModel(parent),
      mOwner(owner),
      mAlbumArtHelper(albumArtHelper ? albumArtHelper : &AlbumArtHelper::sharedInstance()),
      mRoot(std::make_unique<Node>()) {
  // The picture of a song without album art, drawn here: registered with the first outline.
  static const bool registered = [] {
    ostrel_images::registerImage(QString::fromLatin1(kDefaultAlbumArt), QSize(kArtSide, kArtSide), drawDefaultArt);
    return true;
  }();
  (void)registered;
}

MusicManagementOutlineViewDelegate::~MusicManagementOutlineViewDelegate() = default;

void MusicManagementOutlineViewDelegate::setMediaItems(const QList<MediaModelPtr>& items, quint64 type) {
  beginResetModel();
  mItems = items;
  mCategoryType = type;
  mRoot = std::make_unique<Node>();
  endResetModel();
}

void MusicManagementOutlineViewDelegate::setSelectedStateForAllItems(qint64 state) {
  for (const auto& item : mItems) {
    if (!item || item->isOnDevice()) continue;
    item->setSelectedStateForAllItems(state);
    item->setSelectedState(state);
  }
  refreshRows();
}

qint64 MusicManagementOutlineViewDelegate::aggregateSelectedState() const {
  bool on = false, off = false;
  for (const auto& item : mItems) {
    if (!item || item->isOnDevice()) continue;
    const qint64 state = dynamic_cast<const PlaylistModel*>(item.get()) ? item->selectedState()
                                                                        : item->calculateAggregateSelectedState();
    if (state == kSelectedStateMixed) return kSelectedStateMixed;
    (state == kSelectedStateOn ? on : off) = true;
  }
  if (on && off) return kSelectedStateMixed;
  return on ? kSelectedStateOn : kSelectedStateOff;
}

QString MusicManagementOutlineViewDelegate::getFormattedDurationString(quint64 milliseconds) {
  return music_content::formattedDuration(milliseconds);
}

void MusicManagementOutlineViewDelegate::sortDescriptorsDidChange(const QList<MediaSortDescriptor>& descriptors) {
  mSortDescriptors = descriptors;
  beginResetModel();
  music_content::sortModels(mItems, descriptors);
  mRoot = std::make_unique<Node>();
  endResetModel();
}

void MusicManagementOutlineViewDelegate::refreshRows() {
  if (mItems.isEmpty()) return;
  // Every row below the top level may have changed with its group.
  emit layoutAboutToBeChanged();
  emit layoutChanged();
  emit dataChanged(index(0, 0), index(int(mItems.size()) - 1, 0));
}

int MusicManagementOutlineViewDelegate::heightOfRowByItem(const MediaModelBase& model) const {
  const quint64 kind = model.mediaType();
  const auto* song = dynamic_cast<const SongModel*>(&model);
  switch (mCategoryType) {
    case kMediaCategoryPlaylists: return kind == kMediaCategoryPlaylists || kind == kMediaCategoryArtists ? 50 : 70;
    case kMediaCategoryArtists: return kind == kMediaCategoryArtists ? 50 : (kind == kMediaCategorySongs ? 35 : 70);
    case kMediaCategoryAlbums:
      if (kind == kMediaCategorySongs) return song && song->partOfCompilation ? 55 : 35;
      return 70;
    case kMediaCategorySongs: return 70;
    case kMediaCategoryGenres:
      switch (kind) {
        case kMediaCategoryGenres: return 50;
        case kMediaCategorySongs: return 35;
        case kMediaCategoryAlbums:
        case kMediaCategoryPodcasts:
        case kMediaCategoryAudiobooks: return 70;
        default: return 50;
      }
    case kMediaCategoryPodcasts:
      if (kind == kMediaCategoryPodcasts || kind == kMediaCategoryAudiobooks) return 70;
      if (kind == kMediaCategorySongs) return song && !song->podcastDescription.isEmpty() ? 114 : 60;
      return 50;
    case kMediaCategoryAudiobooks:
      return kind == kMediaCategoryAudiobooks ? 70 : (kind == kMediaCategorySongs ? 35 : 50);
    default: return 50;
  }
}

bool MusicManagementOutlineViewDelegate::isItemExpandable(const MediaModelBase* model) const {
  if (mCategoryType == kMediaCategorySongs) return true;
  if (mCategoryType == kMediaCategoryPlaylists && mOwner && mOwner->deviceTableHasSelectedRow()) return true;
  return model && model->isItemExpandable();
}

MediaModelBase* MusicManagementOutlineViewDelegate::modelAt(const QModelIndex& index) {
  return index.isValid() ? static_cast<Node*>(index.internalPointer())->model.get() : nullptr;
}

MusicManagementOutlineViewDelegate::Node* MusicManagementOutlineViewDelegate::nodeOf(const QModelIndex& index) const {
  return index.isValid() ? static_cast<Node*>(index.internalPointer()) : mRoot.get();
}

MusicManagementOutlineViewDelegate::Node* MusicManagementOutlineViewDelegate::childNode(Node* parent, int row) const {
  if (!parent->childrenMade) {
    parent->childrenMade = true;
    const qint64 count =
        parent == mRoot.get() ? mItems.size() : (parent->model ? parent->model->numberOfChildrenItems() : 0);
    parent->children.reserve(size_t(count));
    for (qint64 i = 0; i < count; ++i) {
      auto node = std::make_unique<Node>();
      node->model = parent == mRoot.get() ? mItems.at(i) : parent->model->childAtIndex(i);
      node->parent = parent;
      node->row = int(i);
      parent->children.push_back(std::move(node));
    }
  }
  if (row < 0 || size_t(row) >= parent->children.size()) return nullptr;
  return parent->children.at(size_t(row)).get();
}

QModelIndex MusicManagementOutlineViewDelegate::index(int row, int column, const QModelIndex& parent) const {
  if (column != 0) return {};
  Node* node = childNode(nodeOf(parent), row);
  return node ? createIndex(row, 0, node) : QModelIndex();
}

QModelIndex MusicManagementOutlineViewDelegate::parent(const QModelIndex& child) const {
  if (!child.isValid()) return {};
  Node* parentNode = static_cast<Node*>(child.internalPointer())->parent;
  if (!parentNode || parentNode == mRoot.get()) return {};
  return createIndex(parentNode->row, 0, parentNode);
}

int MusicManagementOutlineViewDelegate::rowCount(const QModelIndex& parent) const {
  if (parent.column() > 0) return 0;
  if (!parent.isValid()) return int(mItems.size());
  const Node* node = nodeOf(parent);
  if (!node->model || !isItemExpandable(node->model.get())) return 0;
  return int(node->model->numberOfChildrenItems());
}

int MusicManagementOutlineViewDelegate::columnCount(const QModelIndex&) const { return 1; }

bool MusicManagementOutlineViewDelegate::hasChildren(const QModelIndex& parent) const {
  if (!parent.isValid()) return !mItems.isEmpty();
  return isItemExpandable(nodeOf(parent)->model.get());
}

QImage MusicManagementOutlineViewDelegate::artFor(const std::optional<QImage>& own, const QString& artist,
                                                  const QString& album) const {
  if (own && !own->isNull()) return *own;
  if (mAlbumArtHelper) {
    const QImage cached = mAlbumArtHelper->getImageFromCacheForArtist(artist, album);
    if (!cached.isNull()) return cached;
  }
  return ostrel_images::image(QString::fromLatin1(kDefaultAlbumArt), QSize(kArtSide, kArtSide)).toImage();
}

QVariantMap MusicManagementOutlineViewDelegate::fieldsOf(const MediaModelBase& model, QString* identifier,
                                                         bool* checkBox, double* alpha, QImage* image) const {
  QVariantMap f;
  *checkBox = true;
  *alpha = 1.0;
  switch (model.mediaType()) {
    case kMediaCategoryPlaylists: {
      const auto& p = dynamic_cast<const PlaylistModel&>(model);
      *identifier = QStringLiteral("PlaylistCellView");
      // Playlists of one name are told apart by where they live.
      f[QStringLiteral("name")] =
          p.place.isEmpty() ? p.name : fillText(QStringLiteral("PlaylistNameAndPlace"), {p.name, p.place});
      // "1 song", never "1 songs".
      const QString count = songCountText(p.trackCount);
      f[QStringLiteral("duration")] =
          p.duration != 0
              ? count + QStringLiteral(" • ") + UpdateUtilities::commaStringForTimeInterval(double(p.duration / 1000))
              : count;
      break;
    }
    case kMediaCategoryArtists: {
      const auto& a = dynamic_cast<const ArtistModel&>(model);
      *identifier = QStringLiteral("ArtistCellView");
      f[QStringLiteral("name")] = a.name;
      f[QStringLiteral("songCount")] = songCountText(a.songCount);
      break;
    }
    case kMediaCategoryAlbums: {
      const auto& a = dynamic_cast<const AlbumModel&>(model);
      *image = artFor(a.artwork(), a.artist, a.name);
      f[QStringLiteral("genre")] = a.genre;
      if (mCategoryType == kMediaCategoryArtists || mCategoryType == kMediaCategoryGenres) {
        *identifier = QStringLiteral("SimpleAlbumCellView");
        *checkBox = false;
        f[QStringLiteral("name")] = a.name;
      } else {
        *identifier = QStringLiteral("AlbumCellView");
        f[QStringLiteral("albumName")] = a.name;
        f[QStringLiteral("artistName")] = a.artist;
      }
      break;
    }
    case kMediaCategoryGenres: {
      const auto& g = dynamic_cast<const GenreModel&>(model);
      *identifier = QStringLiteral("GenreCellView");
      f[QStringLiteral("name")] = g.genre;
      const QString albums = g.albumCount == 1
                                 ? text("OneAlbum")
                                 : fillPlaceholders(text("AlbumsLowercase"), {QString::number(g.albumCount)});
      f[QStringLiteral("songCount")] = joined(albums, songCountText(quint64(g.songCount)));
      break;
    }
    case kMediaCategoryPodcasts: {
      const auto& p = dynamic_cast<const PodcastModel&>(model);
      *identifier = QStringLiteral("PodcastCellView");
      f[QStringLiteral("podcastTitle")] = p.name;
      f[QStringLiteral("episodeCount")] =
          p.podcasts.size() == 1 ? text("OneEpisodeLowercase")
                                 : fillPlaceholders(text("EpisodesLowercase"), {QString::number(p.podcasts.size())});
      const QString artist = p.podcasts.isEmpty() ? QString() : p.podcasts.first()->artist;
      *image = artFor(p.artwork(), artist, p.name);
      break;
    }
    case kMediaCategoryAudiobooks: {
      const auto& b = dynamic_cast<const AudiobookModel&>(model);
      *identifier = QStringLiteral("AudiobookCellView");
      f[QStringLiteral("bookTitle")] = b.title;
      f[QStringLiteral("bookAuthor")] = b.author;
      f[QStringLiteral("duration")] = UpdateUtilities::commaStringForTimeInterval(double(b.duration / 1000));
      *image = artFor(b.image(), b.author, b.title);
      break;
    }
    case kMediaCategorySongs: {
      const auto& s = dynamic_cast<const SongModel&>(model);
      const QString duration = getFormattedDurationString(s.duration);
      const QString track = s.trackNumber == 0 ? QString() : QString::number(s.trackNumber);
      bool dims = true;
      if (mCategoryType == kMediaCategoryArtists || mCategoryType == kMediaCategoryGenres ||
          mCategoryType == kMediaCategoryAudiobooks ||
          (mCategoryType == kMediaCategoryAlbums && !s.partOfCompilation)) {
        *identifier = QStringLiteral("SimpleSongCellView");
        f[QStringLiteral("name")] = s.name;
        f[QStringLiteral("trackNumber")] = track;
        f[QStringLiteral("duration")] = duration;
      } else if (mCategoryType == kMediaCategoryAlbums) {
        *identifier = QStringLiteral("CompilationAlbumSongCellView");
        f[QStringLiteral("name")] = s.name;
        f[QStringLiteral("artistName")] = orUnknown(s.artist);
        f[QStringLiteral("trackNumber")] = track;
        f[QStringLiteral("duration")] = duration;
        dims = false;
      } else if (mCategoryType == kMediaCategoryPlaylists) {
        *identifier = QStringLiteral("DetailedSongCellView");
        *checkBox = false;
        f[QStringLiteral("songName")] = s.name;
        f[QStringLiteral("albumName")] = joined(orUnknown(s.artist), orUnknown(s.album));
        f[QStringLiteral("genre")] = s.genre;
        f[QStringLiteral("duration")] = duration;
        *image = artFor(s.artwork(), s.artist, s.album);
      } else if (mCategoryType == kMediaCategoryPodcasts) {
        *identifier = QStringLiteral("DetailedPodcastCellView");
        f[QStringLiteral("name")] = s.name;
        f[QStringLiteral("releaseDate")] = s.podcastDate ? music_content::monthDayString(*s.podcastDate) : QString();
        f[QStringLiteral("descriptionText")] = s.podcastDescription;
        f[QStringLiteral("duration")] = duration;
        dims = false;
      } else {
        *identifier = QStringLiteral("SongCellView");
        f[QStringLiteral("songName")] = s.name;
        f[QStringLiteral("albumName")] = joined(s.artist, s.album);
        f[QStringLiteral("genre")] = s.genre;
        f[QStringLiteral("duration")] = duration;
      }
      if (dims && s.isDRMProtected) *alpha = 0.2;
      break;
    }
    default:
      identifier->clear();
      *checkBox = false;
      break;
  }
  return f;
}

QVariant MusicManagementOutlineViewDelegate::data(const QModelIndex& index, int role) const {
  const MediaModelBase* model = modelAt(index);
  if (!model) return {};
  if (role == Qt::SizeHintRole) return QSize(-1, heightOfRowByItem(*model));
  if (role == kModelRole) return QVariant::fromValue(static_cast<void*>(const_cast<MediaModelBase*>(model)));
  if (role == kOnDeviceRole) return model->isOnDevice();
  QString identifier;
  bool checkBox = false;
  double alpha = 1.0;
  QImage image;
  const QVariantMap fields = fieldsOf(*model, &identifier, &checkBox, &alpha, &image);
  switch (role) {
    case kCellIdentifierRole: return identifier;
    case kCellFieldsRole: return fields;
    case kHasCheckBoxRole: return checkBox && !model->isOnDevice();
    case kAlphaRole: return alpha;
    case Qt::DecorationRole: return image.isNull() ? QVariant() : QVariant(image);
    case Qt::DisplayRole:
      for (const char* key : {"name", "songName", "albumName", "podcastTitle", "bookTitle"})
        if (fields.contains(QLatin1String(key))) return fields.value(QLatin1String(key));
      return {};
    case Qt::CheckStateRole: {
      if (!checkBox || model->isOnDevice()) return {};
      const qint64 state = model->selectedState();
      return state == kSelectedStateMixed ? Qt::PartiallyChecked
                                          : (state == kSelectedStateOn ? Qt::Checked : Qt::Unchecked);
    }
    case Qt::ToolTipRole:
      if (model->isOnDevice() && mOwner) return mOwner->onDeviceToolTip();
      if (alpha < 1.0) return text("DrmProtectedToolTip");
      return {};
    default: return {};
  }
}

bool MusicManagementOutlineViewDelegate::setData(const QModelIndex& index, const QVariant& value, int role) {
  MediaModelBase* model = modelAt(index);
  if (!model || role != Qt::CheckStateRole) return false;
  emit itemChecked(model, value.toInt() == Qt::Checked ? kSelectedStateOn : kSelectedStateOff);
  return true;
}

Qt::ItemFlags MusicManagementOutlineViewDelegate::flags(const QModelIndex& index) const {
  if (!index.isValid()) return Qt::NoItemFlags;
  return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable;
}

// Drawing

QRect MusicManagementCellDelegate::checkBoxRect(const QRect& row, int) {
  return QRect(row.left() + kMargin, row.center().y() - kCheckBoxSide / 2, kCheckBoxSide, kCheckBoxSide);
}

QSize MusicManagementCellDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
  const QVariant hint = index.data(Qt::SizeHintRole);
  return hint.isValid() ? QSize(option.rect.width(), hint.toSize().height())
                        : QStyledItemDelegate::sizeHint(option, index);
}

void MusicManagementCellDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                        const QModelIndex& index) const {
  const Colors& colors = Colors::sharedInstance();
  const QRect row = option.rect;
  painter->save();
  // Groups on the list's own colour, their items on the page's; each row's check box is filled with
  // the other colour, so it stands out on light and dark palettes alike.
  const QColor fill = index.parent().isValid() ? colors.background : option.palette.color(QPalette::Base);
  const QColor boxFill = index.parent().isValid() ? option.palette.color(QPalette::Base) : colors.background;
  painter->fillRect(row, fill);
  painter->setPen(colors.lightGrey);
  painter->drawLine(row.bottomLeft(), row.bottomRight());

  const QString identifier = index.data(MusicManagementOutlineViewDelegate::kCellIdentifierRole).toString();
  const QVariantMap fields = index.data(MusicManagementOutlineViewDelegate::kCellFieldsRole).toMap();
  const bool onDevice = index.data(MusicManagementOutlineViewDelegate::kOnDeviceRole).toBool();
  const double alpha = index.data(MusicManagementOutlineViewDelegate::kAlphaRole).toDouble();
  int x = row.left() + kMargin;
  const QRect box = checkBoxRect(row, 0);
  if (index.data(MusicManagementOutlineViewDelegate::kHasCheckBoxRole).toBool()) {
    QStyleOptionButton check;
    check.rect = box;
    check.palette = option.palette;
    check.palette.setColor(QPalette::Base, boxFill);
    const int state = index.data(Qt::CheckStateRole).toInt();
    check.state = QStyle::State_Enabled |
                  (state == Qt::Checked ? QStyle::State_On
                                        : (state == Qt::PartiallyChecked ? QStyle::State_NoChange : QStyle::State_Off));
    QApplication::style()->drawPrimitive(QStyle::PE_IndicatorCheckBox, &check, painter);
  }
  x += kCheckBoxSide + kMargin;
  if (onDevice)
    drawOnDeviceMark(
        *painter, QRectF(row.right() - kMargin - kMarkSide, row.center().y() - kMarkSide / 2.0, kMarkSide, kMarkSide));
  const QVariant decoration = index.data(Qt::DecorationRole);
  if (decoration.isValid()) {
    const QImage art = decoration.value<QImage>();
    const int side = qMin(kArtSide, row.height() - 10);
    const QRect artRect(x, row.center().y() - side / 2, side, side);
    painter->setOpacity(identifier == QLatin1String("DetailedSongCellView") ? alpha : 1.0);
    painter->drawImage(artRect, art);
    painter->setOpacity(1.0);
    x += side + kMargin;
  }

  // Texts: a title line and a detail line, the duration (or count) at the trailing edge.
  static const QHash<QString, QStringList> kLayouts{
      {QStringLiteral("PlaylistCellView"), {QStringLiteral("name"), QStringLiteral("duration")}},
      {QStringLiteral("ArtistCellView"), {QStringLiteral("name"), QStringLiteral("songCount")}},
      {QStringLiteral("SimpleAlbumCellView"), {QStringLiteral("name"), QStringLiteral("genre")}},
      {QStringLiteral("AlbumCellView"),
       {QStringLiteral("albumName"), QStringLiteral("artistName"), QStringLiteral("genre")}},
      {QStringLiteral("SimpleSongCellView"),
       {QStringLiteral("trackNumber"), QStringLiteral("name"), QString(), QStringLiteral("duration")}},
      {QStringLiteral("SongCellView"),
       {QStringLiteral("songName"), QStringLiteral("albumName"), QStringLiteral("genre"), QStringLiteral("duration")}},
      {QStringLiteral("CompilationAlbumSongCellView"),
       {QStringLiteral("trackNumber"), QStringLiteral("name"), QStringLiteral("artistName"),
        QStringLiteral("duration")}},
      {QStringLiteral("DetailedSongCellView"),
       {QStringLiteral("songName"), QStringLiteral("albumName"), QStringLiteral("genre"), QStringLiteral("duration")}},
      {QStringLiteral("GenreCellView"), {QStringLiteral("name"), QStringLiteral("songCount")}},
      {QStringLiteral("PodcastCellView"), {QStringLiteral("podcastTitle"), QStringLiteral("episodeCount")}},
      {QStringLiteral("DetailedPodcastCellView"),
       {QStringLiteral("name"), QStringLiteral("releaseDate"), QStringLiteral("descriptionText"),
        QStringLiteral("duration")}},
      {QStringLiteral("AudiobookCellView"),
       {QStringLiteral("bookTitle"), QStringLiteral("bookAuthor"), QStringLiteral("duration")}},
  };
  QStringList layout = kLayouts.value(identifier);
  QFont font = option.font;
  const int right = row.right() - kMargin - (onDevice ? kMarkSide + kMargin : 0);
  QColor ink = colors.almostBlack;
  ink.setAlphaF(float(alpha));
  QColor detailInk = colors.darkGrey;
  detailInk.setAlphaF(float(alpha));
  // The simple song rows: track number in a narrow column first.
  if (!layout.isEmpty() && layout.first() == QLatin1String("trackNumber")) {
    painter->setPen(detailInk);
    painter->setFont(font);
    painter->drawText(QRect(x, row.top(), 28, row.height()), Qt::AlignVCenter | Qt::AlignLeft,
                      fields.value(QStringLiteral("trackNumber")).toString());
    x += 32;
    layout.removeFirst();
  }
  if (!layout.isEmpty() && layout.last() == QLatin1String("duration") && layout.size() > 2) {
    painter->setPen(detailInk);
    painter->setFont(font);
    painter->drawText(QRect(right - 80, row.top(), 80, row.height()), Qt::AlignVCenter | Qt::AlignRight,
                      fields.value(QStringLiteral("duration")).toString());
    layout.removeLast();
  }
  const int width = right - 90 - x;
  QStringList lines;
  for (const QString& key : layout)
    if (!key.isEmpty() && !fields.value(key).toString().isEmpty()) lines << fields.value(key).toString();
  const QFontMetrics metrics(font);
  const int lineHeight = metrics.height() + 2;
  int y = row.center().y() - lines.size() * lineHeight / 2;
  for (int i = 0; i < lines.size(); ++i) {
    QFont lineFont = font;
    lineFont.setBold(i == 0 && index.parent().isValid() == false);
    painter->setFont(lineFont);
    painter->setPen(i == 0 ? ink : detailInk);
    const QFontMetrics lineMetrics(lineFont);
    painter->drawText(QRect(x, y, qMax(width, 40), lineHeight), Qt::AlignVCenter | Qt::AlignLeft,
                      lineMetrics.elidedText(lines.at(i), Qt::ElideRight, qMax(width, 40)));
    y += lineHeight;
  }
  painter->restore();
}

bool MusicManagementCellDelegate::editorEvent(QEvent* event, QAbstractItemModel* model,
                                              const QStyleOptionViewItem& option, const QModelIndex& index) {
  if (event->type() != QEvent::MouseButtonRelease) return QStyledItemDelegate::editorEvent(event, model, option, index);
  const auto* mouse = static_cast<QMouseEvent*>(event);
  if (mouse->button() != Qt::LeftButton) return false;
  if (index.data(MusicManagementOutlineViewDelegate::kHasCheckBoxRole).toBool() &&
      checkBoxRect(option.rect, 0).adjusted(-4, -4, 4, 4).contains(mouse->position().toPoint())) {
    toggleCheckBox(model, index);
    return true;
  }
  emit rowClicked(index);
  return true;
}

void MusicManagementCellDelegate::toggleCheckBox(QAbstractItemModel* model, const QModelIndex& index) {
  const int state = index.data(Qt::CheckStateRole).toInt();
  model->setData(index, state == Qt::Checked ? Qt::Unchecked : Qt::Checked, Qt::CheckStateRole);
}

MusicManagementOutlineView::MusicManagementOutlineView(QWidget* parent)
    : QTreeView(parent), mCellDelegate(new MusicManagementCellDelegate(this)) {
  setObjectName(QStringLiteral("outlineView"));
  setItemDelegate(mCellDelegate);
  setHeaderHidden(true);
  setRootIsDecorated(false);
  setIndentation(24);
  setUniformRowHeights(false);
  setExpandsOnDoubleClick(false);
  setSelectionMode(QAbstractItemView::NoSelection);
  setFrameShape(QFrame::NoFrame);
  setAllColumnsShowFocus(true);
}

void MusicManagementOutlineView::setSortDescriptors(const QList<MediaSortDescriptor>& descriptors) {
  mSortDescriptors = descriptors;
  if (auto* outline = qobject_cast<MusicManagementOutlineViewDelegate*>(model()))
    outline->sortDescriptorsDidChange(descriptors);
}

void MusicManagementOutlineView::keyPressEvent(QKeyEvent* event) {
  const QModelIndex current = currentIndex();
  const bool space = event->key() == Qt::Key_Space;
  if (current.isValid() && (space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
    if (!space) emit mCellDelegate->rowClicked(current);
    else if (current.data(MusicManagementOutlineViewDelegate::kHasCheckBoxRole).toBool())
      MusicManagementCellDelegate::toggleCheckBox(model(), current);
    event->accept();
    return;
  }
  QTreeView::keyPressEvent(event);
}

void MusicManagementOutlineView::drawBranches(QPainter*, const QRect&, const QModelIndex&) const {
  // No disclosure marks: a group opens by a click on its row.
}
