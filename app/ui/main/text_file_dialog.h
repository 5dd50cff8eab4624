#pragma once

#include <QString>
#include <QUrl>

#include <functional>

class QWindow;

namespace sayl {

// The one dialog that asks where to save a transcript as a text file, for the note page and the
// history's entry page alike: kept above `parent`, the window that asked, and opening in the
// documents folder (the home folder where there is none) with `suggestedName` filled in. It does
// not block, and it is gone once answered, so nothing hidden stays behind that a later launch
// could bring back. `chosen` runs with the file after the user accepted; nothing runs on Cancel.
void chooseTextFile(QWindow* parent, const QString& suggestedName,
                    std::function<void(const QUrl&)> chosen);

// Tells the user of a failure that has no place in the window that asked: a small message
// window that goes when closed.
void showProblem(const QString& title, const QString& text);

// Starts a mail to no one yet with `text` as its body, in the user's mail application; says so
// when there is none.
void emailText(const QString& text);

}  // namespace sayl
