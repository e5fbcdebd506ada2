#pragma once
// What the music page's lists need of text and order: sort descriptors over the models' keys
// (case-insensitive ones by the locale's collation, plain ones by value), the search's match
// that ignores case and accents, and the duration and date texts of the rows.

#include "client/UI/MusicManagement/MediaModelBase.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QVariant>

struct MediaSortDescriptor {
  QString key;
  bool ascending = true;
  // The locale's case-insensitive comparison of strings; else the plain comparison of values.
  bool caseInsensitive = false;
};

namespace music_content {

// The model's value for a key ("sortKey", "name", "nameSortKey", "artistSortKey",
// "albumSortKey", "genreSortKey", "titleSortKey", "authorSortKey", "genre", "title",
// "trackNumber", "duration"); invalid when the model has no such value.
QVariant sortValue(const MediaModelBase& model, const QString& key);

// Sorts stably by the descriptors, most significant first; a missing value sorts before any
// other. No descriptors: the order is kept.
void sortModels(QList<MediaModelPtr>& models, const QList<MediaSortDescriptor>& descriptors);

// The text for matching: case folded, decomposed, the combining marks taken out.
QString searchForm(const QString& text);
// Whether `text` holds `search` regardless of case and accents (an empty search matches).
bool containsIgnoringCaseAndAccents(const QString& text, const QString& search);

// Minutes and seconds, zero-padded ("03:05"), with hours from 3,601,000 ms on ("01:00:01");
// whole seconds, rounded down.
QString formattedDuration(quint64 milliseconds);
// Month name and day in the current locale's order ("December 19").
QString monthDayString(const QDateTime& date);

}  // namespace music_content
