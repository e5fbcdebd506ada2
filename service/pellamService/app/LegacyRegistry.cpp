#include "service/pellamService/app/LegacyRegistry.h"

#include "platform/UserDefaults.h"

#include <QVariantMap>

namespace {

const QString kRegistryRoot = QStringLiteral("RegistryRoot");
// A tree nested deeper than this in the preferences file is cut there (the file is outside input).
constexpr int kMaxDepth = 64;

QString toQt(const glo::PlatformString& text) { return QString::fromUtf16(text.data(), qsizetype(text.size())); }

glo::PlatformString fromQt(const QString& text) { return text.toStdU16String(); }

QVariantMap toVariant(const win::RegDictionary_t& tree, int depth) {
  QVariantMap out;
  for (const auto& [name, entry] : tree) {
    if (const auto* text = std::get_if<glo::PlatformString>(&entry.value)) {
      out.insert(toQt(name), toQt(*text));
    } else if (const auto* bytes = std::get_if<std::vector<uint8_t>>(&entry.value)) {
      out.insert(toQt(name), QByteArray(reinterpret_cast<const char*>(bytes->data()), qsizetype(bytes->size())));
    } else if (const auto* number = std::get_if<int64_t>(&entry.value)) {
      out.insert(toQt(name), qlonglong(*number));
    } else if (const auto* key = std::get_if<std::shared_ptr<win::RegDictionary_t>>(&entry.value)) {
      if (*key && depth < kMaxDepth) out.insert(toQt(name), toVariant(**key, depth + 1));
    }
  }
  return out;
}

win::RegDictionary_t fromVariant(const QVariantMap& map, int depth) {
  win::RegDictionary_t tree;
  for (auto it = map.cbegin(); it != map.cend(); ++it) {
    const QVariant& value = it.value();
    win::RegEntry_t entry;
    switch (value.typeId()) {
      case QMetaType::QVariantMap:
        if (depth >= kMaxDepth) continue;
        entry.value = std::make_shared<win::RegDictionary_t>(fromVariant(value.toMap(), depth + 1));
        break;
      case QMetaType::QByteArray: {
        const QByteArray bytes = value.toByteArray();
        entry.value = std::vector<uint8_t>(bytes.cbegin(), bytes.cend());
        break;
      }
      case QMetaType::QString: entry.value = fromQt(value.toString()); break;
      case QMetaType::Int:
      case QMetaType::LongLong:
      case QMetaType::UInt:
      case QMetaType::ULongLong:
      case QMetaType::Bool: entry.value = int64_t(value.toLongLong()); break;
      default: continue;  // a kind the registry has no form for
    }
    tree.emplace(fromQt(it.key()), std::move(entry));
  }
  return tree;
}

}  // namespace

win::RegistryBackend_t registryBackendOver(platform::UserDefaults& defaults) {
  win::RegistryBackend_t backend;
  backend.load = [&defaults]() -> std::optional<win::RegDictionary_t> {
    const QVariant stored = defaults.objectForKey(kRegistryRoot);
    if (stored.typeId() != QMetaType::QVariantMap) return std::nullopt;
    return fromVariant(stored.toMap(), 0);
  };
  backend.store = [&defaults](const win::RegDictionary_t& tree) {
    defaults.setObject(toVariant(tree, 0), kRegistryRoot);
  };
  backend.readBool = [&defaults](const std::string& key) -> std::optional<bool> {
    const QVariant value = defaults.objectForKey(QString::fromStdString(key));
    if (!value.isValid()) return std::nullopt;
    return value.toBool();
  };
  return backend;
}
