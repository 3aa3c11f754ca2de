#pragma once

#include <QCoroTask>
#include <QString>

#include <functional>
#include <optional>

class QWidget;

namespace papyrion {

// How the editor asks the user for files. Each answer is a path or none when the user cancels;
// a failure to show the dialog is thrown. Tests put their own answers in place of the dialogs.
struct FileDialogs
{
    // One existing file with the extension "pdf".
    using PickFile = std::function<QCoro::Task<std::optional<QString>>(QWidget *parent)>;
    // Where to save a file of this extension ("pdf", without the dot), starting from
    // suggestedName; the user has confirmed replacing an existing file.
    using PickSavePath = std::function<QCoro::Task<std::optional<QString>>(
        QWidget *parent, QString suggestedName, QString extension)>;

    // An existing folder.
    using PickDirectory = std::function<QCoro::Task<std::optional<QString>>(QWidget *parent)>;

    PickFile pickPdf;
    PickSavePath pickSavePath;
    PickDirectory pickDirectory {}; // empty: the editor says the chooser is unavailable

    // Qt's file dialogs, window-modal over parent, awaited without blocking the interface.
    static FileDialogs platform();
};

} // namespace papyrion
