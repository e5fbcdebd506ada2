#pragma once
// fmt formatters for the Qt value types and Error, so log lines and messages can take them
// directly. platform/Log.h includes this; Error.h itself stays free of fmt.

#include "platform/Error.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariant>
#include <fmt/format.h>

template <>
struct fmt::formatter<QString> : fmt::formatter<std::string_view> {
  template <typename Ctx>
  auto format(const QString& s, Ctx& ctx) const {
    const QByteArray utf8 = s.toUtf8();
    return fmt::formatter<std::string_view>::format(std::string_view(utf8.constData(), size_t(utf8.size())), ctx);
  }
};

template <>
struct fmt::formatter<QByteArray> : fmt::formatter<std::string_view> {
  template <typename Ctx>
  auto format(const QByteArray& b, Ctx& ctx) const {
    return fmt::formatter<std::string_view>::format(std::string_view(b.constData(), size_t(b.size())), ctx);
  }
};

template <>
struct fmt::formatter<QStringList> : fmt::formatter<std::string_view> {
  template <typename Ctx>
  auto format(const QStringList& l, Ctx& ctx) const {
    const QByteArray utf8 = ("(" + l.join(", ") + ")").toUtf8();
    return fmt::formatter<std::string_view>::format(std::string_view(utf8.constData(), size_t(utf8.size())), ctx);
  }
};

// URLs are logged without their query and fragment: queries carry tokens and keys.
template <>
struct fmt::formatter<QUrl> : fmt::formatter<std::string_view> {
  template <typename Ctx>
  auto format(const QUrl& u, Ctx& ctx) const {
    const QByteArray s = u.toString(QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::RemoveUserInfo).toUtf8();
    return fmt::formatter<std::string_view>::format(std::string_view(s.constData(), size_t(s.size())), ctx);
  }
};

template <>
struct fmt::formatter<QVariant> : fmt::formatter<std::string_view> {
  template <typename Ctx>
  auto format(const QVariant& v, Ctx& ctx) const {
    const QByteArray s = v.toString().toUtf8();
    return fmt::formatter<std::string_view>::format(std::string_view(s.constData(), size_t(s.size())), ctx);
  }
};

template <>
struct fmt::formatter<Error> : fmt::formatter<std::string_view> {
  template <typename Ctx>
  auto format(const Error& e, Ctx& ctx) const {
    const QByteArray s = QStringLiteral("Error Domain=%1 Code=%2 \"%3\"")
                             .arg(e.domain())
                             .arg(e.code())
                             .arg(e.localizedDescription())
                             .toUtf8();
    return fmt::formatter<std::string_view>::format(std::string_view(s.constData(), size_t(s.size())), ctx);
  }
};
