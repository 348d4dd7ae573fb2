#include "apps/vellisk/qt/translations.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLocale>
#include <QString>

namespace fif::vellisk {

namespace {

bool HasCyrillic(const QString& text) {
  for (const QChar c : text)
    if (c.unicode() >= 0x0400 && c.unicode() <= 0x04FF) return true;
  return false;
}

// The open dialog's own labels and buttons, as Qt's translations name them: every one
// comes out in Russian once the translations are loaded.
TEST(QtTranslations, DialogTextsInRussian) {
  int argc = 1;
  char name[] = "translations_test";
  char* argv[] = {name, nullptr};
  QCoreApplication app(argc, argv);
  ASSERT_TRUE(LoadQtTranslations()) << "qtbase_ru.qm not found (qt6-translations-l10n)";
  EXPECT_EQ(QLocale().language(), QLocale::Russian);
  const char* texts[][2] = {
      {"QFileDialog", "Look in:"},       {"QFileDialog", "File &name:"},
      {"QFileDialog", "Files of type:"}, {"QPlatformTheme", "Cancel"},
      {"QFileSystemModel", "Name"},      {"QFileSystemModel", "Size"},
  };
  for (const auto& text : texts) {
    const QString shown = QCoreApplication::translate(text[0], text[1]);
    EXPECT_TRUE(HasCyrillic(shown)) << text[0] << " " << text[1] << ": " << qPrintable(shown);
  }
}

}  // namespace

}  // namespace fif::vellisk
