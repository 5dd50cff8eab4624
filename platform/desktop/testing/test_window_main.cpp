// The application behind TestWindow: a window with a text area that takes the focus and a menu
// "Edit" > "Paste". After every change it writes the text area's content to the file named by
// its first argument; once its window has the focus it reports "ready <window id>" on the
// descriptor named by its second argument. With a third, "--terminal-panel", it holds a
// pseudo-terminal's master open as an editor with a terminal panel does.
#include <QApplication>
#include <QFile>
#include <QMainWindow>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QSaveFile>
#include <QTimer>
#include <QWindow>

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <string>

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  const QString textFile = QString::fromLocal8Bit(argv[1]);
  const int reportFd = std::stoi(argv[2]);
  // Held for the life of the process.
  if (argc > 3 && std::string(argv[3]) == "--terminal-panel" &&
      posix_openpt(O_RDWR | O_NOCTTY) < 0) {
    return 2;
  }
  QApplication application(argc, argv);
  QMainWindow window;
  window.setWindowTitle(QStringLiteral("sayl-test-window"));
  auto* text = new QPlainTextEdit(&window);
  window.setCentralWidget(text);
  QMenu* edit = window.menuBar()->addMenu(QStringLiteral("Edit"));
  QAction* paste = edit->addAction(QStringLiteral("Paste"));
  QObject::connect(paste, &QAction::triggered, text, &QPlainTextEdit::paste);
  QObject::connect(text, &QPlainTextEdit::textChanged, [&] {
    QSaveFile file(textFile);
    if (!file.open(QIODevice::WriteOnly)) return;
    file.write(text->toPlainText().toUtf8());
    file.commit();
  });
  window.resize(480, 320);
  window.show();
  window.activateWindow();
  text->setFocus();

  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    if (QGuiApplication::focusWindow() != window.windowHandle()) {
      window.activateWindow();
      return;
    }
    poll.stop();
    const std::string line = "ready " + std::to_string(window.winId()) + "\n";
    [[maybe_unused]] const auto written = write(reportFd, line.data(), line.size());
  });
  poll.start(20);
  return application.exec();
}
