// The application behind X11ClipboardOwner: it takes the X server's CLIPBOARD and reports "ready"
// on the descriptor named by its first argument once it owns it. Its second argument says how it
// answers:
//   silent SELECTION   owns SELECTION (CLIPBOARD, PRIMARY) and never answers a request, as a hung
//                      program
//   formats N TEXT TARGET first|last
//                      answers at once for TEXT (as TARGET, listed before or after the others)
//                      and N more formats ("application/x-sayl-format-<i>", each holding
//                      "format <i>"), as an application whose content comes in a great many forms
//   manager            the clipboard manager: owns CLIPBOARD_MANAGER, and asked to save the
//                      clipboard (SAVE_TARGETS), reads its owner's UTF8_STRING, answers, and owns
//                      the clipboard with that text from then on
//   large N            a Qt application whose clipboard holds N bytes as
//   "application/x-sayl-large",
//                      which Qt sends in pieces
#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QTimer>

#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

// After the Qt headers, which its macros (Bool, Status) break.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace {

void report(int fd) {
  const char line[] = "ready\n";
  [[maybe_unused]] const auto written = write(fd, line, sizeof line - 1);
}

// Owns `selection` on a connection of its own; none when the server gives it to another.
Display* own(Window& window, const char* selection = "CLIPBOARD") {
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return nullptr;
  window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
  const Atom clipboard = XInternAtom(display, selection, False);
  XSetSelectionOwner(display, clipboard, window, CurrentTime);
  XSync(display, False);
  return XGetSelectionOwner(display, clipboard) == window ? display : nullptr;
}

int ownSilently(int reportFd, const char* selection) {
  Window window = None;
  if (own(window, selection) == nullptr) return 1;
  report(reportFd);
  // Its requests pile up unread.
  for (;;) pause();
}

int ownInManyFormats(int reportFd, int count, const std::string& text, const std::string& target,
                     bool textLast) {
  Window window = None;
  Display* display = own(window);
  if (display == nullptr) return 1;
  std::vector<std::string> names{"TARGETS"};
  for (int index = 0; index < count; ++index) {
    names.push_back("application/x-sayl-format-" + std::to_string(index));
  }
  const std::size_t textAt = textLast ? names.size() : 1;
  names.insert(names.begin() + static_cast<std::ptrdiff_t>(textAt), target);
  std::vector<char*> pointers;
  for (std::string& name : names) pointers.push_back(name.data());
  std::vector<Atom> atoms(names.size());
  XInternAtoms(display, pointers.data(), static_cast<int>(pointers.size()), False, atoms.data());
  report(reportFd);
  for (;;) {
    XEvent event;
    XNextEvent(display, &event);
    if (event.type == SelectionClear) return 0;
    if (event.type != SelectionRequest) continue;
    const XSelectionRequestEvent& request = event.xselectionrequest;
    XEvent notice{};
    notice.xselection.type = SelectionNotify;
    notice.xselection.requestor = request.requestor;
    notice.xselection.selection = request.selection;
    notice.xselection.target = request.target;
    notice.xselection.time = request.time;
    notice.xselection.property = request.property;
    const auto found = std::find(atoms.begin(), atoms.end(), request.target);
    if (found == atoms.begin()) {
      std::vector<long> offered(atoms.begin(), atoms.end());
      XChangeProperty(display, request.requestor, request.property, XA_ATOM, 32, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(offered.data()),
                      static_cast<int>(offered.size()));
    } else if (found != atoms.end()) {
      const std::size_t index = static_cast<std::size_t>(found - atoms.begin());
      const std::size_t format = index - (index > textAt ? 2 : 1);
      const std::string data = index == textAt ? text : "format " + std::to_string(format);
      XChangeProperty(display, request.requestor, request.property, request.target, 8,
                      PropModeReplace, reinterpret_cast<const unsigned char*>(data.data()),
                      static_cast<int>(data.size()));
    } else {
      notice.xselection.property = None;
    }
    XSendEvent(display, request.requestor, False, NoEventMask, &notice);
    XFlush(display);
  }
}

// Answers `request` with `text` where it asks for TARGETS or UTF8_STRING, and refuses it otherwise.
void answer(Display* display, const XSelectionRequestEvent& request, const std::string& text) {
  const Atom targets = XInternAtom(display, "TARGETS", False);
  const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
  XEvent notice{};
  notice.xselection.type = SelectionNotify;
  notice.xselection.requestor = request.requestor;
  notice.xselection.selection = request.selection;
  notice.xselection.target = request.target;
  notice.xselection.time = request.time;
  notice.xselection.property = request.property;
  if (request.target == targets) {
    const long offered[] = {static_cast<long>(targets), static_cast<long>(utf8)};
    XChangeProperty(display, request.requestor, request.property, XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(offered), 2);
  } else if (request.target == utf8) {
    XChangeProperty(display, request.requestor, request.property, utf8, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(text.data()),
                    static_cast<int>(text.size()));
  } else {
    notice.xselection.property = None;
  }
  XSendEvent(display, request.requestor, False, NoEventMask, &notice);
  XFlush(display);
}

int manageTheClipboard(int reportFd) {
  Window window = None;
  Display* display = own(window, "CLIPBOARD_MANAGER");
  if (display == nullptr) return 1;
  const Atom manager = XInternAtom(display, "CLIPBOARD_MANAGER", False);
  const Atom clipboard = XInternAtom(display, "CLIPBOARD", False);
  const Atom saveTargets = XInternAtom(display, "SAVE_TARGETS", False);
  const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
  const Atom saved = XInternAtom(display, "SAYL_SAVED", False);
  report(reportFd);
  std::string text;
  for (;;) {
    XEvent event;
    XNextEvent(display, &event);
    if (event.type != SelectionRequest) continue;
    XSelectionRequestEvent request = event.xselectionrequest;
    if (request.selection == clipboard) {
      answer(display, request, text);
      continue;
    }
    if (request.selection != manager || request.target != saveTargets) {
      answer(display, request, {});
      continue;
    }
    // Saves the clipboard's text, then answers, then offers it itself.
    XConvertSelection(display, clipboard, utf8, saved, window, CurrentTime);
    XEvent notice;
    do {
      XNextEvent(display, &notice);
    } while (notice.type != SelectionNotify || notice.xselection.selection != clipboard);
    if (notice.xselection.property != None) {
      Atom type = None;
      int format = 0;
      unsigned long count = 0;
      unsigned long after = 0;
      unsigned char* data = nullptr;
      XGetWindowProperty(display, window, saved, 0, 1 << 20, True, AnyPropertyType, &type, &format,
                         &count, &after, &data);
      text.assign(reinterpret_cast<const char*>(data), count);
      XFree(data);
    }
    XEvent done{};
    done.xselection.type = SelectionNotify;
    done.xselection.requestor = request.requestor;
    done.xselection.selection = manager;
    done.xselection.target = saveTargets;
    done.xselection.time = request.time;
    done.xselection.property = request.property;
    XSendEvent(display, request.requestor, False, NoEventMask, &done);
    XSetSelectionOwner(display, clipboard, window, CurrentTime);
    XFlush(display);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  const int reportFd = std::stoi(argv[1]);
  const std::string mode = argv[2];
  if (mode == "silent" && argc >= 4) return ownSilently(reportFd, argv[3]);
  if (mode == "manager") return manageTheClipboard(reportFd);
  if (mode == "formats" && argc >= 7) {
    return ownInManyFormats(reportFd, std::stoi(argv[3]), argv[4], argv[5],
                            std::string(argv[6]) == "last");
  }

  QGuiApplication application(argc, argv);
  auto* data = new QMimeData;
  if (mode == "large" && argc >= 4) {
    QByteArray bytes(std::stoi(argv[3]), '\0');
    for (qsizetype index = 0; index < bytes.size(); ++index) bytes[index] = char(index % 251);
    data->setData(QStringLiteral("application/x-sayl-large"), bytes);
  } else {
    return 2;
  }
  QClipboard* clipboard = QGuiApplication::clipboard();
  clipboard->setMimeData(data);
  QTimer::singleShot(0, [reportFd, clipboard] {
    if (clipboard->ownsClipboard()) {
      report(reportFd);
    } else {
      QCoreApplication::exit(1);
    }
  });
  return application.exec();
}
