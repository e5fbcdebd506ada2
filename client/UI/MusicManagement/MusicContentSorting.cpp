#include "client/UI/MusicManagement/MusicContentSorting.h"

#include "client/UI/MusicManagement/AlbumModel.h"
#include "client/UI/MusicManagement/ArtistModel.h"
#include "client/UI/MusicManagement/AudiobookModel.h"
#include "client/UI/MusicManagement/GenreModel.h"
#include "client/UI/MusicManagement/PlaylistModel.h"
#include "client/UI/MusicManagement/PodcastModel.h"

#include <QCollator>
#include <QLocale>
#include <QTimeZone>
#include <algorithm>
#include <unicode/dtptngen.h>
#include <unicode/normalizer2.h>
#include <unicode/smpdtfmt.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

namespace music_content {

namespace {

icu::UnicodeString icuString(const QString& text) {
  return icu::UnicodeString(reinterpret_cast<const char16_t*>(text.utf16()), int32_t(text.size()));
}

QString qtString(const icu::UnicodeString& text) {
  return QString(reinterpret_cast<const QChar*>(text.getBuffer()), text.length());
}

QVariant text(const QString& value) { return value; }
QVariant optionalText(const std::optional<QString>& value) { return value ? QVariant(*value) : QVariant(); }

// The name-like value of a model under "name" or "nameSortKey".
QVariant nameOf(const MediaModelBase& model, bool sortKey) {
  if (const auto* song = dynamic_cast<const SongModel*>(&model)) return text(sortKey ? song->nameSortKey : song->name);
  if (const auto* album = dynamic_cast<const AlbumModel*>(&model))
    return text(sortKey ? album->nameSortKey : album->name);
  if (const auto* artist = dynamic_cast<const ArtistModel*>(&model))
    return text(sortKey ? artist->nameSortKey : artist->name);
  if (const auto* playlist = dynamic_cast<const PlaylistModel*>(&model))
    return text(sortKey ? playlist->nameSortKey : playlist->name);
  if (const auto* podcast = dynamic_cast<const PodcastModel*>(&model))
    return text(sortKey ? podcast->nameSortKey : podcast->name);
  return {};
}

// Plain comparison: numbers as numbers, texts by their UTF-16 code units.
int comparePlain(const QVariant& a, const QVariant& b) {
  if (a.typeId() == QMetaType::QString || b.typeId() == QMetaType::QString) {
    const int c = QString::compare(a.toString(), b.toString(), Qt::CaseSensitive);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
  }
  const quint64 x = a.toULongLong(), y = b.toULongLong();
  return x < y ? -1 : (x > y ? 1 : 0);
}

}  // namespace

QVariant sortValue(const MediaModelBase& model, const QString& key) {
  if (key == QLatin1String("sortKey")) return optionalText(model.sortKey());
  if (key == QLatin1String("name")) return nameOf(model, false);
  if (key == QLatin1String("nameSortKey")) return nameOf(model, true);
  if (const auto* song = dynamic_cast<const SongModel*>(&model)) {
    if (key == QLatin1String("artistSortKey")) return song->artistSortKey;
    if (key == QLatin1String("albumSortKey")) return song->albumSortKey;
    if (key == QLatin1String("genreSortKey")) return song->genreSortKey;
    if (key == QLatin1String("genre")) return song->genre;
    if (key == QLatin1String("trackNumber")) return QVariant::fromValue(song->trackNumber);
    if (key == QLatin1String("duration")) return QVariant::fromValue(song->duration);
    return {};
  }
  if (const auto* genre = dynamic_cast<const GenreModel*>(&model)) {
    if (key == QLatin1String("genre")) return genre->genre;
    if (key == QLatin1String("genreSortKey")) return genre->genreSortKey;
    return {};
  }
  if (const auto* book = dynamic_cast<const AudiobookModel*>(&model)) {
    if (key == QLatin1String("title")) return book->title;
    if (key == QLatin1String("titleSortKey")) return book->titleSortKey;
    if (key == QLatin1String("authorSortKey")) return book->authorSortKey;
    if (key == QLatin1String("duration")) return QVariant::fromValue(book->duration);
    return {};
  }
  if (const auto* playlist = dynamic_cast<const PlaylistModel*>(&model)) {
    if (key == QLatin1String("duration")) return QVariant::fromValue(playlist->duration);
  }
  return {};
}

void sortModels(QList<MediaModelPtr>& models, const QList<MediaSortDescriptor>& descriptors) {
  if (descriptors.isEmpty() || models.size() < 2) return;
  QCollator collator;
  collator.setCaseSensitivity(Qt::CaseInsensitive);
  // Each model's values once, so that the comparisons stay cheap and consistent.
  struct Entry {
    MediaModelPtr model;
    QList<QVariant> values;
  };
  std::vector<Entry> entries;
  entries.reserve(size_t(models.size()));
  for (const auto& model : models) {
    Entry entry{model, {}};
    for (const auto& descriptor : descriptors) entry.values << (model ? sortValue(*model, descriptor.key) : QVariant());
    entries.push_back(std::move(entry));
  }
  std::stable_sort(entries.begin(), entries.end(), [&](const Entry& a, const Entry& b) {
    for (qsizetype i = 0; i < descriptors.size(); ++i) {
      const QVariant& x = a.values.at(i);
      const QVariant& y = b.values.at(i);
      int c = 0;
      if (!x.isValid() || !y.isValid()) {
        c = x.isValid() == y.isValid() ? 0 : (x.isValid() ? 1 : -1);
      } else if (descriptors.at(i).caseInsensitive) {
        const int r = collator.compare(x.toString(), y.toString());
        c = r < 0 ? -1 : (r > 0 ? 1 : 0);
      } else {
        c = comparePlain(x, y);
      }
      if (c != 0) return descriptors.at(i).ascending ? c < 0 : c > 0;
    }
    return false;
  });
  models.clear();
  for (auto& entry : entries) models << std::move(entry.model);
}

QString searchForm(const QString& value) {
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* nfd = icu::Normalizer2::getNFDInstance(status);
  if (U_FAILURE(status) || !nfd) return value.toCaseFolded();
  icu::UnicodeString folded = icuString(value);
  folded.foldCase();
  const icu::UnicodeString decomposed = nfd->normalize(folded, status);
  if (U_FAILURE(status)) return value.toCaseFolded();
  icu::UnicodeString stripped;
  for (int32_t i = 0; i < decomposed.length();) {
    const UChar32 c = decomposed.char32At(i);
    if (u_charType(c) != U_NON_SPACING_MARK) stripped.append(c);
    i += U16_LENGTH(c);
  }
  return qtString(stripped);
}

bool containsIgnoringCaseAndAccents(const QString& value, const QString& search) {
  if (search.isEmpty()) return true;
  return searchForm(value).contains(searchForm(search));
}

QString formattedDuration(quint64 milliseconds) {
  const quint64 seconds = milliseconds / 1000;
  const auto two = [](quint64 v) { return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0')); };
  if (milliseconds >= 3601000) return two(seconds / 3600) + ':' + two(seconds / 60 % 60) + ':' + two(seconds % 60);
  return two(seconds / 60) + ':' + two(seconds % 60);
}

QString monthDayString(const QDateTime& date) {
  if (!date.isValid()) return {};
  UErrorCode status = U_ZERO_ERROR;
  const icu::Locale locale(QLocale().name().toLatin1().constData());
  std::unique_ptr<icu::DateTimePatternGenerator> generator(
      icu::DateTimePatternGenerator::createInstance(locale, status));
  if (U_FAILURE(status) || !generator) return QLocale().toString(date.date(), QStringLiteral("MMMM d"));
  const icu::UnicodeString pattern = generator->getBestPattern(icu::UnicodeString(u"MMMMd"), status);
  icu::SimpleDateFormat format(pattern, locale, status);
  if (U_FAILURE(status)) return QLocale().toString(date.date(), QStringLiteral("MMMM d"));
  format.setTimeZone(*icu::TimeZone::getGMT());
  // The day as the calendar shows it here: its local midnight as a UTC instant.
  const QDateTime local = date.toLocalTime();
  const QDateTime day(local.date(), QTime(12, 0), QTimeZone::utc());
  icu::UnicodeString out;
  format.format(UDate(day.toMSecsSinceEpoch()), out);
  return qtString(out);
}

}  // namespace music_content
