/*
 * Converts the core's cp1250 text to Qt's UTF-16 strings and back through the Cp1250 helpers. It
 * also converts filesystem paths to QString and back, using the Windows wide native form or the
 * non-Windows byte form.
 */
#include "platform/qt/QtText.h"

#include <QByteArray>
#include <QFile>
#include <QStringView>

#include "platform/Cp1250.h"

namespace platform {

QString ToQString(std::string_view cp1250) {
  const std::u16string utf16 = text::Cp1250ToUtf16(cp1250);
  return QString::fromUtf16(utf16.data(), static_cast<qsizetype>(utf16.size()));
}

std::string FromQString(const QString& text) {
  const QStringView view(text);
  return text::Utf16ToCp1250(
      std::u16string_view(view.utf16(), static_cast<std::size_t>(view.size())));
}

QString ToDisplayText(std::string_view cp1250) {
  QString display = ToQString(cp1250);
  // Only CR LF pairs become LF; a lone CR or LF is left as it is.
  display.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  return display;
}

QString PathToQString(const std::filesystem::path& path) {
#ifdef _WIN32
  return QString::fromStdWString(path.native());
#else
  // Non-Windows native paths are plain bytes; decodeName reads them the way Qt reads file names,
  // and encodeName in QStringToPath turns them back into bytes.
  return QFile::decodeName(QByteArray::fromStdString(path.native()));
#endif
}

std::filesystem::path QStringToPath(const QString& text) {
#ifdef _WIN32
  return std::filesystem::path(text.toStdWString());
#else
  return std::filesystem::path(QFile::encodeName(text).toStdString());
#endif
}

}  // namespace platform
