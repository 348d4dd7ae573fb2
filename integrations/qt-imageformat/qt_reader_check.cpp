// Checks for the installed Qt image plugin, run by integrations/test.sh with
// QT_PLUGIN_PATH set to the private prefix. Knows nothing of the format: everything
// goes through QImageReader, as in any Qt program.
//   qt_reader_check formats          fif among the formats and image/x-fif among the
//                                    MIME types
//   qt_reader_check same IN WANT     IN reads (by content) to exactly the pixels of the
//                                    picture WANT (a PNG); size and count from the header
//   qt_reader_check refuse IN        IN is refused with a reader error
//   qt_reader_check mime IN          prints the MIME type Qt finds for IN and its
//                                    comment in Russian (what Qt's file dialog shows)
#include <QCoreApplication>
#include <QImage>
#include <QImageReader>
#include <QLocale>
#include <QMimeDatabase>
#include <QStringList>
#include <cstdio>
#include <cstring>

namespace {

int Fail(const QString& what) {
  std::fprintf(stderr, "qt_reader_check: %s\n", qPrintable(what));
  return 1;
}

int Formats() {
  if (!QImageReader::supportedImageFormats().contains("fif"))
    return Fail("fif is not among the supported image formats");
  if (!QImageReader::supportedMimeTypes().contains("image/x-fif"))
    return Fail("image/x-fif is not among the supported MIME types");
  return 0;
}

int Same(const QString& in, const QString& want) {
  QImageReader reader(in);
  reader.setDecideFormatFromContent(true);
  if (reader.format() != "fif") return Fail(in + ": format '" + reader.format() + "', not fif");
  const QSize announced = reader.size();
  if (reader.imageCount() != 1) return Fail(in + ": image count is not 1");
  const QImage got = reader.read();
  if (got.isNull()) return Fail(in + ": " + reader.errorString());
  const QImage expected = QImage(want).convertToFormat(QImage::Format_RGB888);
  if (expected.isNull()) return Fail(want + ": cannot be read");
  if (got.format() != QImage::Format_RGB888) return Fail(in + ": not RGB888");
  if (got.size() != expected.size() || announced != got.size())
    return Fail(QString("%1: %2x%3 (announced %4x%5), expected %6x%7")
                    .arg(in)
                    .arg(got.width())
                    .arg(got.height())
                    .arg(announced.width())
                    .arg(announced.height())
                    .arg(expected.width())
                    .arg(expected.height()));
  const auto rowBytes = static_cast<size_t>(3 * got.width());
  for (int y = 0; y < got.height(); ++y) {
    if (std::memcmp(got.constScanLine(y), expected.constScanLine(y), rowBytes) != 0)
      return Fail(QString("%1: row %2 differs").arg(in).arg(y));
  }
  return 0;
}

int Refuse(const QString& in) {
  QImageReader reader(in, "fif");
  const QImage got = reader.read();
  if (!got.isNull()) return Fail(in + ": read, though it should be refused");
  std::printf("%s: %s\n", qPrintable(in), qPrintable(reader.errorString()));
  return 0;
}

int Mime(const QString& in) {
  QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
  const QMimeType type = QMimeDatabase().mimeTypeForFile(in);
  std::printf("%s\t%s\n", qPrintable(type.name()), qPrintable(type.comment()));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const QStringList args = QCoreApplication::arguments();
  if (args.size() == 2 && args[1] == "formats") return Formats();
  if (args.size() == 4 && args[1] == "same") return Same(args[2], args[3]);
  if (args.size() == 3 && args[1] == "refuse") return Refuse(args[2]);
  if (args.size() == 3 && args[1] == "mime") return Mime(args[2]);
  std::fprintf(stderr, "usage: qt_reader_check formats | same IN WANT.png | refuse IN | mime IN\n");
  return 2;
}
