/*
 * Shows UTF-8 caption and text in a modal box, blocking the caller until it is dismissed.
 */
#include "apps/vellisk/qt/message_box.h"

#include <QMessageBox>
#include <QString>

namespace fif::vellisk {

void ShowMessageBox(const char* caption, const char* text) {
  QMessageBox box(QMessageBox::NoIcon, QString::fromUtf8(caption), QString::fromUtf8(text),
                  QMessageBox::Ok);
  box.exec();
}

}  // namespace fif::vellisk
