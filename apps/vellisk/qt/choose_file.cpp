/*
 * Runs Qt's own open dialog modally and reduces its result to a flag plus a path.
 */
#include "apps/vellisk/qt/choose_file.h"

#include <QFileDialog>

namespace fif::vellisk {

bool ChooseFile(QWidget* owner, const QString& title, const QString& initialFolder,
                const QString& filter, QString* fileName) {
  const QString chosen = QFileDialog::getOpenFileName(owner, title, initialFolder, filter, nullptr,
                                                      QFileDialog::DontUseNativeDialog);
  // Cancelling yields an empty string; *fileName then keeps its previous value.
  if (chosen.isEmpty()) return false;
  *fileName = chosen;
  return true;
}

}  // namespace fif::vellisk
