#include "app/ui/history/cleanup_changes.h"

#include "app/text/text_cleanup_manager.h"

namespace sayl {

std::vector<QMetaObject::Connection> onCleanupChange(const TextCleanupManager& cleanup,
                                                     QObject* receiver,
                                                     const std::function<void()>& react) {
  using Signal = void (TextCleanupManager::*)();
  constexpr Signal kSignals[] = {
      &TextCleanupManager::isEnabledChanged,
      &TextCleanupManager::autoCapitalizeChanged,
      &TextCleanupManager::restoreLoanwordAccentsChanged,
      &TextCleanupManager::spellingVariantChanged,
      &TextCleanupManager::rulesChanged,
      &TextCleanupManager::remappingsChanged,
      &TextCleanupManager::snippetsChanged,
  };
  std::vector<QMetaObject::Connection> connections;
  for (const Signal signal : kSignals) {
    connections.push_back(QObject::connect(&cleanup, signal, receiver, react));
  }
  return connections;
}

}  // namespace sayl
