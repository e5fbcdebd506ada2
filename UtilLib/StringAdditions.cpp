#include "UtilLib/StringAdditions.h"

#include "platform/StandardPaths.h"

#include <QUuid>
#include <memory>
#include <unicode/regex.h>
#include <unicode/unistr.h>

static_assert(sizeof(wchar_t) == 4, "wide strings hold UTF-32 code points");

QString stringByAppendingPath(const QString& base, const QString& component) {
  if (base.isEmpty()) return component;
  QString left = base;
  while (left.size() > 1 && left.endsWith(QLatin1Char('/'))) left.chop(1);
  QString right = component;
  while (right.startsWith(QLatin1Char('/'))) right.remove(0, 1);
  if (left == QLatin1String("/")) return left + right;
  return left + QLatin1Char('/') + right;
}

QString stringByAppendingPathComponents(const QString& base, const QStringList& components) {
  QString joined = base;
  for (const QString& c : components) joined += QLatin1Char('/') + c;
  joined = platform::expandTilde(joined);
  const bool absolute = joined.startsWith(QLatin1Char('/'));
  QStringList out;
  for (const QString& part : joined.split(QLatin1Char('/'))) {
    if (part.isEmpty() || part == QLatin1String(".")) continue;
    if (part == QLatin1String("..")) {
      if (!out.isEmpty() && out.last() != QLatin1String("..")) {
        out.removeLast();
        continue;
      }
      if (absolute) continue;  // nothing above the root
    }
    out << part;
  }
  const QString result = out.join(QLatin1Char('/'));
  return absolute ? QLatin1Char('/') + result : result;
}

QString stringByAppendingTrailingSlash(const QString& text) {
  return text.endsWith(QLatin1Char('/')) ? text : text + QLatin1Char('/');
}

QString nsGuid() { return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper(); }

namespace {
icu::UnicodeString toIcu(const QString& s) {
  return icu::UnicodeString(reinterpret_cast<const UChar*>(s.utf16()), int32_t(s.size()));
}
}  // namespace

bool matchesRegex(const QString& text, const QString& pattern, bool ignoreCase) {
  UErrorCode status = U_ZERO_ERROR;
  UParseError parseError;
  std::unique_ptr<icu::RegexPattern> compiled(
      icu::RegexPattern::compile(toIcu(pattern), ignoreCase ? UREGEX_CASE_INSENSITIVE : 0, parseError, status));
  if (U_FAILURE(status) || !compiled) return false;
  const icu::UnicodeString input = toIcu(text);
  std::unique_ptr<icu::RegexMatcher> matcher(compiled->matcher(input, status));
  if (U_FAILURE(status) || !matcher) return false;
  const bool found = matcher->find(status);
  return U_SUCCESS(status) && found;
}

QString escapedRegexPattern(const QString& text) {
  // \Q...\E quotes everything but "\E" itself, which is split out.
  QString quoted = text;
  quoted.replace(QLatin1String("\\E"), QLatin1String("\\E\\\\E\\Q"));
  return QLatin1String("\\Q") + quoted + QLatin1String("\\E");
}

QString sanitizedFilePathString(const QString& text) {
  static const QString kForbidden = QStringLiteral("\\/\"*:<>?|");
  QString kept;
  kept.reserve(text.size());
  for (const char32_t cp : text.toUcs4()) {
    const auto category = QChar::category(cp);
    if (category == QChar::Other_Control || category == QChar::Other_Format) continue;
    if (cp < 0x80 && kForbidden.contains(QChar(cp))) continue;
    kept += QString::fromUcs4(&cp, 1);
  }
  // Trim space separators and tabs at both ends.
  auto isTrimmed = [](QChar c) { return c == QLatin1Char('\t') || c.category() == QChar::Separator_Space; };
  qsizetype start = 0, end = kept.size();
  while (start < end && isTrimmed(kept.at(start))) ++start;
  while (end > start && isTrimmed(kept.at(end - 1))) --end;
  const QString result = kept.mid(start, end - start);
  // "." and ".." are no usable names: they would name the folder itself or its parent.
  if (result == QLatin1String(".") || result == QLatin1String("..")) return {};
  return result;
}

QString stringWithWString(const std::wstring& wide) { return QString::fromStdWString(wide); }
std::wstring getWString(const QString& text) { return text.toStdWString(); }

QByteArray dataFromHexString(const QString& text) {
  QByteArray out;
  out.reserve(text.size() / 2 + 1);
  for (qsizetype i = 0; i < text.size(); i += 2) {
    unsigned value = 0;
    for (qsizetype j = i; j < std::min(i + 2, text.size()); ++j) {
      const int digit = QChar(text.at(j)).isDigit() && text.at(j).unicode() < 0x80
                            ? text.at(j).unicode() - '0'
                            : (text.at(j).toLower() >= QLatin1Char('a') && text.at(j).toLower() <= QLatin1Char('f')
                                   ? text.at(j).toLower().unicode() - 'a' + 10
                                   : -1);
      if (digit < 0) break;  // the number ends at the first character that is no hex digit
      value = value * 16 + unsigned(digit);
    }
    out.append(char(value));
  }
  return out;
}
