#pragma once
// The open dialog. Qt's own dialog rather than the desktop's, so that it looks and
// behaves the same everywhere.
#include <QString>

class QWidget;

namespace fif::vellisk {

// Shows the dialog over `owner`, starting in `initialFolder` (empty: the current
// folder). Returns true and sets *fileName when the user chose a file, false when the
// dialog was cancelled.
bool ChooseFile(QWidget* owner, const QString& title, const QString& initialFolder,
                const QString& filter, QString* fileName);

}  // namespace fif::vellisk
