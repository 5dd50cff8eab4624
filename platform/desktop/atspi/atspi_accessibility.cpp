#include "platform/desktop/atspi/atspi_accessibility.h"

#include <atspi/atspi.h>
#include <pthread.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>

#include <cstring>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

#include "platform/log/app_subsystem.h"
#include "platform/log/logger.h"

namespace platform::desktop {
namespace {

const log::Logger& accessibilityLogger() {
  static const log::Logger instance(std::string(log::kAppSubsystem), "Accessibility");
  return instance;
}

// Applications answer within this long, or the call fails (libatspi's default is 800 ms).
constexpr int kCallTimeoutMs = 3000;
// A bound on the elements walked while looking for the focused one.
constexpr int kSearchLimit = 5000;

// One reference to a GObject of libatspi, given back when it goes.
template <typename T>
class Ref {
 public:
  Ref() = default;
  explicit Ref(T* object) : object_(object) {}
  ~Ref() {
    if (object_ != nullptr) g_object_unref(object_);
  }
  Ref(Ref&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
  Ref& operator=(Ref&& other) noexcept {
    std::swap(object_, other.object_);
    return *this;
  }
  T* get() const { return object_; }
  explicit operator bool() const { return object_ != nullptr; }

 private:
  T* object_ = nullptr;
};

using Accessible = Ref<AtspiAccessible>;

// A failed call's message; the error is freed.
std::string take(GError*& error) {
  std::string message = error != nullptr && error->message != nullptr ? error->message : "";
  if (error != nullptr) g_error_free(error);
  error = nullptr;
  return message;
}

bool hasState(AtspiAccessible* element, AtspiStateType state) {
  Ref<AtspiStateSet> states(atspi_accessible_get_state_set(element));
  return states && atspi_state_set_contains(states.get(), state);
}

std::string nameOf(AtspiAccessible* element) {
  GError* error = nullptr;
  gchar* name = atspi_accessible_get_name(element, &error);
  take(error);
  std::string result = name != nullptr ? name : "";
  g_free(name);
  return result;
}

AtspiRole roleOf(AtspiAccessible* element) {
  GError* error = nullptr;
  const AtspiRole role = atspi_accessible_get_role(element, &error);
  take(error);
  return role;
}

std::vector<Accessible> childrenOf(AtspiAccessible* element) {
  GError* error = nullptr;
  const int count = atspi_accessible_get_child_count(element, &error);
  take(error);
  std::vector<Accessible> children;
  for (int index = 0; index < count; ++index) {
    Accessible child(atspi_accessible_get_child_at_index(element, index, &error));
    take(error);
    if (child) children.push_back(std::move(child));
  }
  return children;
}

// The applications other than this process, and which of their windows is active.
Accessible activeApplication() {
  Accessible desktop(atspi_get_desktop(0));
  if (!desktop) return {};
  for (Accessible& application : childrenOf(desktop.get())) {
    GError* error = nullptr;
    const guint pid = atspi_accessible_get_process_id(application.get(), &error);
    take(error);
    if (pid == static_cast<guint>(getpid())) continue;
    for (Accessible& window : childrenOf(application.get())) {
      if (hasState(window.get(), ATSPI_STATE_ACTIVE)) return std::move(application);
    }
  }
  return {};
}

Accessible activeWindowOf(AtspiAccessible* application) {
  for (Accessible& window : childrenOf(application)) {
    if (hasState(window.get(), ATSPI_STATE_ACTIVE)) return std::move(window);
  }
  return {};
}

Accessible findFocused(AtspiAccessible* element, int& budget) {
  if (--budget < 0) return {};
  for (Accessible& child : childrenOf(element)) {
    if (hasState(child.get(), ATSPI_STATE_FOCUSED)) return std::move(child);
    if (!hasState(child.get(), ATSPI_STATE_SHOWING)) continue;
    if (Accessible found = findFocused(child.get(), budget)) return found;
  }
  return {};
}

Accessible findRole(AtspiAccessible* element, AtspiRole role, int depth) {
  for (Accessible& child : childrenOf(element)) {
    if (roleOf(child.get()) == role) return std::move(child);
    if (depth > 0) {
      if (Accessible found = findRole(child.get(), role, depth - 1)) return found;
    }
  }
  return {};
}

bool isMenuContainer(AtspiRole role) {
  return role == ATSPI_ROLE_MENU || role == ATSPI_ROLE_POPUP_MENU;
}

// A menu entry by name among the children of a menu or menu item; toolkits that put the entries
// of an item into an unnamed menu below it are looked through.
Accessible findEntry(AtspiAccessible* menu, const std::string& name) {
  for (Accessible& child : childrenOf(menu)) {
    if (nameOf(child.get()) == name) return std::move(child);
    if (isMenuContainer(roleOf(child.get())) && nameOf(child.get()).empty()) {
      if (Accessible found = findEntry(child.get(), name)) return found;
    }
  }
  return {};
}

bool hasEntries(AtspiAccessible* item) {
  GError* error = nullptr;
  const int count = atspi_accessible_get_child_count(item, &error);
  take(error);
  return count > 0;
}

std::optional<TextInsertionFailure> replaceSelection(const std::string& text) {
  const Accessible application = activeApplication();
  if (!application) return TextInsertionFailure::focusedElementNotFound;
  const Accessible window = activeWindowOf(application.get());
  if (!window) return TextInsertionFailure::focusedElementNotFound;
  int budget = kSearchLimit;
  const Accessible focused = findFocused(window.get(), budget);
  if (!focused) return TextInsertionFailure::focusedElementNotFound;

  Ref<AtspiEditableText> editable(atspi_accessible_get_editable_text_iface(focused.get()));
  Ref<AtspiText> textual(atspi_accessible_get_text_iface(focused.get()));
  if (!editable || !textual || !hasState(focused.get(), ATSPI_STATE_EDITABLE)) {
    return TextInsertionFailure::elementDoesNotSupportTextEditing;
  }

  GError* error = nullptr;
  int position = atspi_text_get_caret_offset(textual.get(), &error);
  if (error != nullptr) {
    take(error);
    return TextInsertionFailure::elementDoesNotSupportTextEditing;
  }
  const int selections = atspi_text_get_n_selections(textual.get(), &error);
  take(error);
  if (selections > 0) {
    AtspiRange* range = atspi_text_get_selection(textual.get(), 0, &error);
    take(error);
    if (range != nullptr) {
      if (range->end_offset > range->start_offset) {
        if (!atspi_editable_text_delete_text(editable.get(), range->start_offset, range->end_offset,
                                             &error)) {
          const std::string reason = take(error);
          accessibilityLogger().error("Could not remove the selection: %{public}s", reason);
          g_free(range);
          return TextInsertionFailure::failedToInsertText;
        }
        position = range->start_offset;
      }
      g_free(range);
    }
  }
  // The length is in characters.
  if (!atspi_editable_text_insert_text(editable.get(), position, text.c_str(),
                                       static_cast<int>(g_utf8_strlen(text.c_str(), -1)), &error)) {
    const std::string reason = take(error);
    accessibilityLogger().error("Could not insert the text: %{public}s", reason);
    return TextInsertionFailure::failedToInsertText;
  }
  return std::nullopt;
}

MenuPasteOutcome pasteFromMenu() {
  const Accessible application = activeApplication();
  if (!application) return {};
  const Accessible menuBar = findRole(application.get(), ATSPI_ROLE_MENU_BAR, 3);
  if (!menuBar) return {};
  const Accessible edit = findEntry(menuBar.get(), "Edit");
  if (!edit) return {};
  Accessible paste = findEntry(edit.get(), "Paste");
  if (!paste) return {};
  // "Edit" may hold a submenu "Paste" whose own "Paste" is the command.
  if (hasEntries(paste.get())) {
    Accessible nested = findEntry(paste.get(), "Paste");
    if (!nested) return {};
    paste = std::move(nested);
  }
  if (!hasState(paste.get(), ATSPI_STATE_ENABLED) &&
      !hasState(paste.get(), ATSPI_STATE_SENSITIVE)) {
    return {};
  }
  Ref<AtspiAction> action(atspi_accessible_get_action_iface(paste.get()));
  if (!action) return {};
  GError* error = nullptr;
  const int count = atspi_action_get_n_actions(action.get(), &error);
  take(error);
  int chosen = 0;
  for (int index = 0; index < count; ++index) {
    gchar* name = atspi_action_get_action_name(action.get(), index, &error);
    take(error);
    const bool press =
        name != nullptr && (std::strcmp(name, "click") == 0 || std::strcmp(name, "press") == 0 ||
                            std::strcmp(name, "Press") == 0);
    g_free(name);
    if (press) {
      chosen = index;
      break;
    }
  }
  if (!atspi_action_do_action(action.get(), chosen, &error)) {
    return MenuPasteOutcome{false, take(error)};
  }
  return MenuPasteOutcome{true, std::nullopt};
}

}  // namespace

// The one thread that talks to libatspi, which is not made for several.
class AtspiAccessibility::Worker {
 public:
  Worker() : context_(g_main_context_new()), thread_([this] { run(); }) {}
  ~Worker() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    g_main_context_wakeup(context_);
    thread_.join();
    g_main_context_unref(context_);
  }

  // Runs `job` on the worker and waits for it, serving the calling thread's Qt events
  // meanwhile when it has an event loop.
  template <typename Result>
  Result call(std::function<Result(bool initialised)> job) {
    auto task = std::make_shared<std::packaged_task<Result()>>(
        [this, job = std::move(job)] { return job(initialised_); });
    std::future<Result> result = task->get_future();
    {
      std::lock_guard lock(mutex_);
      jobs_.push_back([task] { (*task)(); });
    }
    g_main_context_wakeup(context_);
    const bool serveEvents = QCoreApplication::instance() != nullptr &&
                             QThread::currentThread() == QCoreApplication::instance()->thread();
    while (result.wait_for(std::chrono::milliseconds(serveEvents ? 2 : 100)) !=
           std::future_status::ready) {
      if (serveEvents) QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 5);
    }
    return result.get();
  }

 private:
  void run() {
    ::pthread_setname_np(::pthread_self(), "atspi-worker");
    // libatspi learns of applications coming and going from bus signals, dispatched in its main
    // context: a private one, iterated here, so that nothing of it runs on another thread (Qt's
    // main thread iterates the default one). The thread sleeps in it until the bus has something
    // or a job wakes it: the application runs all day, and a thread that looked for jobs on a
    // timer woke several times a second for nothing.
    g_main_context_push_thread_default(context_);
    initialise(context_);
    while (true) {
      std::deque<std::function<void()>> jobs;
      {
        std::lock_guard lock(mutex_);
        if (stopping_ && jobs_.empty()) break;
        jobs.swap(jobs_);
      }
      if (jobs.empty()) {
        // A wake-up given before the thread gets here still ends this wait at once.
        g_main_context_iteration(context_, TRUE);
        continue;
      }
      for (auto& job : jobs) {
        while (g_main_context_iteration(context_, FALSE)) {
        }
        // The accessibility bus may have come up since a failed start.
        if (!initialised_) initialise(context_);
        job();
      }
    }
    g_main_context_pop_thread_default(context_);
  }

  void initialise(GMainContext* context) {
    const int status = atspi_init();
    initialised_ = status == 0 || status == 1;
    if (!initialised_) {
      accessibilityLogger().error("The accessibility service is unavailable (atspi_init gave %d)",
                                  status);
      return;
    }
    atspi_set_main_context(context);
    atspi_set_timeout(kCallTimeoutMs, -1);
  }

  std::mutex mutex_;
  std::deque<std::function<void()>> jobs_;
  bool stopping_ = false;
  bool initialised_ = false;
  GMainContext* context_;  // made before the thread that iterates it
  std::thread thread_;
};

AtspiAccessibility::AtspiAccessibility() : worker_(std::make_unique<Worker>()) {}

AtspiAccessibility::~AtspiAccessibility() = default;

std::optional<TextInsertionFailure> AtspiAccessibility::replaceFocusedSelection(
    std::string_view text) {
  return worker_->call<std::optional<TextInsertionFailure>>(
      [text = std::string(text)](bool initialised) -> std::optional<TextInsertionFailure> {
        if (!initialised) return TextInsertionFailure::focusedElementNotFound;
        return replaceSelection(text);
      });
}

MenuPasteOutcome AtspiAccessibility::pasteViaMenuItem() {
  return worker_->call<MenuPasteOutcome>([](bool initialised) {
    if (!initialised) return MenuPasteOutcome{false, "the accessibility service is unavailable"};
    return pasteFromMenu();
  });
}

}  // namespace platform::desktop
