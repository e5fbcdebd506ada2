#include "map-image-library/mac-wrapper/ImageManifest.h"

#include "UtilLib/SafeXML.h"

#include <QDir>
#include <QFile>
#include <charconv>
#include <libxml/tree.h>
#include <utility>

namespace {

// The name as written, prefix included: elements and attributes are matched without namespace
// processing.
QString qualifiedName(const xmlChar* name, const xmlNs* ns) {
  QString local = QString::fromUtf8(reinterpret_cast<const char*>(name));
  if (ns && ns->prefix) return QString::fromUtf8(reinterpret_cast<const char*>(ns->prefix)) + QLatin1Char(':') + local;
  return local;
}

// The attribute's value, or a null string when the element has none of that name.
QString attribute(const xmlNode* element, const QString& name) {
  for (const xmlAttr* attr = element->properties; attr; attr = attr->next) {
    if (qualifiedName(attr->name, attr->ns) != name) continue;
    xmlChar* value = xmlNodeListGetString(element->doc, attr->children, 1);
    const QString text = value ? QString::fromUtf8(reinterpret_cast<const char*>(value)) : QStringLiteral("");
    xmlFree(value);
    return text;
  }
  return {};
}

// The elements from `node` on, each followed by its descendants: the order of their start tags.
// Stops, answering false, at the first element for which `visit` answers false. (The parser
// refuses documents nested deeper than 256 elements.)
template <typename Visit>
bool walkElements(const xmlNode* node, Visit& visit) {
  for (; node; node = node->next) {
    if (node->type != XML_ELEMENT_NODE) continue;
    if (!visit(node) || !walkElements(node->children, visit)) return false;
  }
  return true;
}

QString appendComponent(const QString& folder, const QString& component) {
  if (folder.isEmpty()) return component;
  return folder + QLatin1Char('/') + component;
}

// The text after leading white space and an optional sign, and whether the sign was a minus.
std::pair<std::string_view, bool> unsignedPart(const std::string& text) {
  std::string_view view(text);
  while (!view.empty() && (view.front() == ' ' || (view.front() >= '\t' && view.front() <= '\r')))
    view.remove_prefix(1);
  const bool negative = !view.empty() && view.front() == '-';
  if (!view.empty() && (view.front() == '+' || view.front() == '-')) view.remove_prefix(1);
  return {view, negative};
}

}  // namespace

QString ImageManifest::standardizedPath(const QString& path) {
  QString expanded = path;
  if (expanded == QLatin1String("~") || expanded.startsWith(QLatin1String("~/")))
    expanded = QDir::homePath() + expanded.mid(1);
  return QDir::cleanPath(expanded);
}

float ImageManifest::leadingFloat(const QString& text) {
  const std::string bytes = text.toStdString();
  const auto [view, negative] = unsignedPart(bytes);
  // Only a decimal number counts: no sign after the sign, no "inf" or "nan".
  if (view.empty() || !((view.front() >= '0' && view.front() <= '9') || view.front() == '.')) return 0;
  float value = 0;
  const auto result = std::from_chars(view.data(), view.data() + view.size(), value, std::chars_format::general);
  if (result.ec != std::errc()) return 0;
  return negative ? -value : value;
}

long long ImageManifest::leadingInteger(const QString& text) {
  const std::string bytes = text.toStdString();
  const auto [view, negative] = unsignedPart(bytes);
  long long value = 0;
  const auto result = std::from_chars(view.data(), view.data() + view.size(), value);
  if (result.ec == std::errc::result_out_of_range) return negative ? -1 : 1;  // Non-zero whatever its size.
  if (result.ec != std::errc()) return 0;
  return negative ? -value : value;
}

std::optional<ImageManifest> ImageManifest::withContentsOfFile(const QString& path) {
  const QString manifestPath = standardizedPath(path);
  QFile file(manifestPath);
  if (!file.open(QIODevice::ReadOnly) || file.size() > kMaximumSafeXMLSize) return std::nullopt;
  const QByteArray data = file.readAll();
  const XmlDocument document = parseSafeXML(data);
  if (!document) return std::nullopt;

  ImageManifest manifest;
  const int slash = manifestPath.lastIndexOf(QLatin1Char('/'));
  manifest.mRootDirectory = slash < 0 ? QString() : slash == 0 ? QStringLiteral("/") : manifestPath.left(slash);
  bool complete = true;
  auto visit = [&](const xmlNode* element) {
    const QString name = qualifiedName(element->name, element->ns);
    if (name == QLatin1String("Image")) {
      manifest.mImageName = attribute(element, QStringLiteral("Name"));
      manifest.mVolume = attribute(element, QStringLiteral("VolumeLabel"));
      manifest.mPartNumber = attribute(element, QStringLiteral("PartNumber"));
      manifest.mVersion = leadingFloat(attribute(element, QStringLiteral("Version")));
      manifest.mEncrypt = leadingInteger(attribute(element, QStringLiteral("Encrypted"))) != 0;
    } else if (name == QLatin1String("File")) {
      QString relative = attribute(element, QStringLiteral("RelativePath"));
      if (relative.isNull()) {
        complete = false;
        return false;
      }
      relative.replace(QLatin1Char('\\'), QLatin1Char('/'));
      manifest.mFiles.append(standardizedPath(appendComponent(manifest.mRootDirectory, relative)));
    }
    return true;
  };
  walkElements(xmlDocGetRootElement(document.get()), visit);
  if (!complete) return std::nullopt;
  return manifest;
}
