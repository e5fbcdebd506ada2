#pragma once
// Texts of the strings table for keys the code names as Latin-1 literals: `text("Cancel")`.
// (localizedString in WidgetHelpers.h takes any key and a replacement.)

#include <QString>
#include <QStringList>

// The text for `key` in the user's language, else English, else the key itself.
QString text(const char* key);

// The one way to fill a text's places: `format` with each place, left to right, filled once by
// the next of `arguments` ("%@" a text, "%d", "%i", "%u", "%ld" or "%lu" a number). What an
// argument brings in is never filled in turn (a device named "A %@ B" keeps its name); a place
// without an argument is left empty, arguments beyond the last place are not used.
QString fillPlaceholders(const QString& format, const QStringList& arguments);
// The text for the strings table's `key` (localizedString) so filled.
QString fillText(const QString& key, const QStringList& arguments);

// A control's title as it reads: its mnemonics' "&" left out ("&&" is a plain "&").
QString withoutMnemonics(QString title);

// What a screen reader reads for one of several controls of the same title, each acting on its own
// thing (a row's "Settings", "Delete"): the title (mnemonics left out) with the name of that thing.
QString actionOn(const QString& title, const QString& thing);
