/*
 * Keeps a use count for each pair of module instance and class name, and registers or unregisters
 * the window class as the count leaves or reaches zero. One mutex is held over both the count and
 * the system call, so two threads cannot register the same class twice or release it halfway
 * through.
 */
#include "common/gui/window_class_win.h"

#include <map>
#include <mutex>
#include <utility>

namespace vrx::gui {
namespace {

using Key = std::pair<HINSTANCE, std::wstring>;

struct Registry {
  std::mutex lock;
  std::map<Key, int> uses;
};

// Never destroyed: windows may be released from other modules' detach paths.
Registry& TheRegistry() {
  static auto* registry = new Registry;
  return *registry;
}

}  // namespace

bool AcquireWindowClass(const WNDCLASSEXW& window_class) {
  if (!window_class.lpszClassName || !*window_class.lpszClassName) return false;
  Registry& registry = TheRegistry();
  std::lock_guard guard(registry.lock);
  Key key{window_class.hInstance, window_class.lpszClassName};
  auto found = registry.uses.find(key);
  if (found != registry.uses.end()) {
    // Only instance and name are compared; the other fields of a later caller, such as its window
    // procedure, have no effect.
    ++found->second;
    return true;
  }
  WNDCLASSEXW copy = window_class;
  copy.cbSize = sizeof(copy);
  // Counted only after success, so an entry in the map stands for a class registered here.
  if (!RegisterClassExW(&copy)) return false;
  registry.uses.emplace(std::move(key), 1);
  return true;
}

void ReleaseWindowClass(HINSTANCE instance, const wchar_t* class_name) {
  if (!class_name) return;
  Registry& registry = TheRegistry();
  std::lock_guard guard(registry.lock);
  auto found = registry.uses.find(Key{instance, class_name});
  if (found == registry.uses.end()) return;
  if (--found->second > 0) return;
  registry.uses.erase(found);
  UnregisterClassW(class_name, instance);
}

int WindowClassUseCount(HINSTANCE instance, const wchar_t* class_name) {
  if (!class_name) return 0;
  Registry& registry = TheRegistry();
  std::lock_guard guard(registry.lock);
  auto found = registry.uses.find(Key{instance, class_name});
  return found == registry.uses.end() ? 0 : found->second;
}

}  // namespace vrx::gui
