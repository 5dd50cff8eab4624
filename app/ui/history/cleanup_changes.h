#pragma once

#include <QMetaObject>

#include <functional>
#include <vector>

class QObject;

namespace sayl {

class TextCleanupManager;

// Calls `react` on `receiver`'s thread whenever a setting that changes how cleaned text reads
// changes. The connections end with `receiver`.
std::vector<QMetaObject::Connection> onCleanupChange(const TextCleanupManager& cleanup,
                                                     QObject* receiver,
                                                     const std::function<void()>& react);

}  // namespace sayl
