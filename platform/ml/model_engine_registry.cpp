#include <map>
#include <mutex>
#include <string>

#include "platform/ml/model_engine.h"

namespace platform::ml {
namespace {

struct Registry {
  std::mutex mutex;
  std::map<std::string, ModelEngineFactory> factories;
};

Registry& registry() {
  static Registry instance;
  return instance;
}

std::string key(const std::filesystem::path& url) {
  std::string text = std::filesystem::absolute(url).lexically_normal().string();
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  return text;
}

}  // namespace

void setModelEngineOverride(const std::filesystem::path& url, ModelEngineFactory factory) {
  const std::lock_guard lock(registry().mutex);
  registry().factories[key(url)] = std::move(factory);
}

void clearModelEngineOverride(const std::filesystem::path& url) {
  const std::lock_guard lock(registry().mutex);
  registry().factories.erase(key(url));
}

ModelEngineFactory modelEngineOverride(const std::filesystem::path& url) {
  const std::lock_guard lock(registry().mutex);
  const auto found = registry().factories.find(key(url));
  return found == registry().factories.end() ? ModelEngineFactory{} : found->second;
}

}  // namespace platform::ml
