#include "apps/vellisk/qt/translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace fif::vellisk {

bool LoadQtTranslations() {
  const QLocale russian(QLocale::Russian, QLocale::Russia);
  // Texts Qt takes from the default locale, such as the comments of MIME types in the
  // dialog's type column, follow too.
  QLocale::setDefault(russian);
  auto* translator = new QTranslator(QCoreApplication::instance());
  if (!translator->load(russian, QStringLiteral("qtbase"), QStringLiteral("_"),
                        QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    delete translator;
    return false;
  }
  return QCoreApplication::installTranslator(translator);
}

}  // namespace fif::vellisk
