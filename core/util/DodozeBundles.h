#pragma once
// How the three programs find one another's resources, texts of the user interface looked up
// from the service, localized text with styled insertions, and small digests.
//
// On Linux the programs are installed side by side in one folder, so the "bundle" of each is
// that folder: the paths between bundles are the same folder.

#include "platform/Bundle.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QTextCharFormat>
#include <QUrl>
#include <memory>

class DodozeBundles {
 public:
  static bool isOstrelClientBundle(const platform::Bundle& bundle);
  static bool isOstrelServiceBundle(const platform::Bundle& bundle);
  static bool isOstrelCrashReporterBundle(const platform::Bundle& bundle);

  // Null where the calling program has no way to the bundle.
  static std::shared_ptr<platform::Bundle> ostrelClientBundle();
  static std::shared_ptr<platform::Bundle> ostrelServiceBundle();

  static QString clientBundlePathFromService();
  static QString serviceBundlePathFromClient();
  static QString serviceBundlePathFromCrashReporter();

  // The user interface's text for `key` (table "Localizable"); the key itself when missing.
  static QString getClientLocalizedString(const QString& key);
  // Reads the user interface's main strings table on a background queue; the service starts it
  // first thing, so that its status menu finds the table read.
  static void readClientStringsAhead();
};

// A run of text with its character format.
struct AttributedRun {
  QString text;
  QTextCharFormat attributes;
};
using AttributedString = QList<AttributedRun>;

// Looks `key` up in the calling program's strings and puts replacement i, with the
// replacement attributes, at the i-th "%1$@" marker. When the counts differ it logs an error
// and returns the whole text with the default attributes.
AttributedString localizedStringWithFormat(const QString& key, const QStringList& replacements,
                                           const QTextCharFormat& attributes, const QTextCharFormat& defaultAttributes);
AttributedString localizedStringWithFormat(const QString& key, const QStringList& replacements,
                                           const QTextCharFormat& attributes);

// The download page of the maker's map-planning program for the current locale.
QUrl quarrowUrl();

// SHA-1 as 40 lower-case hex digits, of bytes or of a string's ASCII bytes.
QString sha1(const QByteArray& data);
QString sha1(const QString& text);
