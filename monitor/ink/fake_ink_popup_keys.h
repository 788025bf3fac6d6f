// Test helper: the registry of the per-ink popup records in memory, with a
// switch that makes the machine key read-only (a standard user) and a count
// of the writes.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "monitor/ink/ink_monitor_popup.h"

namespace vrx::test {

// Keys live in one flat map from full path to values, so a parent exists only if it was inserted
// itself. Key objects hold a reference to this store plus a path and look the path up again on
// each call, so the store must outlive them, and a change made through one is seen by the others
// at once.
class FakeInkPopupKeys final : public InkPopupKeyStore {
 public:
  using Value = std::variant<uint32_t, std::wstring>;
  using Values = std::map<std::wstring, Value>;

  // Full paths: "HKLM\..." and "HKCU\...".
  std::map<std::wstring, Values> keys;
  // Checked in WriteMachineDword alone; a test can still fill |keys| directly while it is false.
  bool machine_writable = true;
  // When false, CreateUserKey returns null before it touches the map; subkeys made through a key
  // already handed out are not affected.
  bool user_creatable = true;
  int writes = 0;  // values written or deleted, keys created or deleted

  static std::wstring Machine(const std::wstring& path) { return L"HKLM\\" + path; }
  static std::wstring User(const std::wstring& path) { return L"HKCU\\" + path; }

  // A value stored as text reads as nullopt here, the same as a missing key or name, because the
  // variant must hold a uint32_t.
  [[nodiscard]] std::optional<uint32_t> Dword(const std::wstring& key, const std::wstring& name) const {
    const auto k = keys.find(key);
    if (k == keys.end()) return std::nullopt;
    const auto v = k->second.find(name);
    if (v == k->second.end() || !std::holds_alternative<uint32_t>(v->second)) return std::nullopt;
    return std::get<uint32_t>(v->second);
  }
  [[nodiscard]] std::optional<std::wstring> String(const std::wstring& key, const std::wstring& name) const {
    const auto k = keys.find(key);
    if (k == keys.end()) return std::nullopt;
    const auto v = k->second.find(name);
    if (v == k->second.end() || !std::holds_alternative<std::wstring>(v->second)) return std::nullopt;
    return std::get<std::wstring>(v->second);
  }
  [[nodiscard]] bool Has(const std::wstring& key) const { return keys.count(key) != 0; }

  std::unique_ptr<const PopupKey> OpenMachineKey(const std::wstring& path) override {
    if (!Has(Machine(path))) return nullptr;
    return std::make_unique<Key>(*this, Machine(path), false);
  }
  // Does not create the key: a missing one fails just as a read-only one does, and a failed call
  // leaves both the map and the write count alone.
  bool WriteMachineDword(const std::wstring& path, const wchar_t* name, uint32_t value) override {
    if (!machine_writable || !Has(Machine(path))) return false;
    keys[Machine(path)][name] = value;
    ++writes;
    return true;
  }
  std::unique_ptr<PopupKey> CreateUserKey(const std::wstring& path) override {
    if (!user_creatable) return nullptr;
    Create(User(path));
    return std::make_unique<Key>(*this, User(path), true);
  }

 private:
  // operator[] inserts the path with no values. Only a new key counts as a write, so opening an
  // existing one through CreateUserKey or CreateSubkey leaves the count alone.
  void Create(const std::wstring& path) {
    if (Has(path)) return;
    keys[path];
    ++writes;
  }

  class Key final : public PopupKey {
   public:
    Key(FakeInkPopupKeys& store, std::wstring path, bool writable)
        : store_(store), path_(std::move(path)), writable_(writable) {}

    std::optional<uint32_t> ReadDword(const wchar_t* name) const override { return store_.Dword(path_, name); }
    std::optional<std::wstring> ReadString(const wchar_t* name) const override { return store_.String(path_, name); }
    bool WriteDword(const wchar_t* name, uint32_t value) override { return Put(name, value); }
    bool WriteString(const wchar_t* name, const std::wstring& text) override { return Put(name, text); }
    bool DeleteValue(const wchar_t* name) override {
      if (!writable_) return false;
      store_.keys[path_].erase(name);
      ++store_.writes;
      return true;
    }
    // The map is sorted, so lower_bound lands on the first entry below this key, if there is one.
    // With path "HKCU\A" and entry "HKCU\A\B\C" the prefix has 7 characters, the next backslash is
    // at index 8, and the result is "B"; without a further backslash, substr runs to the end.
    std::optional<std::wstring> FirstSubkey() const override {
      const std::wstring prefix = path_ + L"\\";
      for (auto it = store_.keys.lower_bound(prefix); it != store_.keys.end(); ++it) {
        if (it->first.compare(0, prefix.size(), prefix) != 0) break;
        return it->first.substr(prefix.size(), it->first.find(L'\\', prefix.size()) - prefix.size());
      }
      return std::nullopt;
    }
    bool DeleteSubkey(const std::wstring& name) override {
      if (!writable_) return false;
      const std::wstring top = path_ + L"\\" + name;
      if (!store_.Has(top)) return false;
      for (auto it = store_.keys.begin(); it != store_.keys.end();) {
        // The added backslash limits the match to real descendants: deleting "1" takes "1\x" along
        // but leaves its sibling "10".
        const bool below = it->first == top || it->first.compare(0, top.size() + 1, top + L"\\") == 0;
        it = below ? store_.keys.erase(it) : std::next(it);
      }
      // The whole subtree counts as one write, however many entries went.
      ++store_.writes;
      return true;
    }
    std::unique_ptr<PopupKey> CreateSubkey(const std::wstring& name) override {
      if (!writable_) return nullptr;
      store_.Create(path_ + L"\\" + name);
      return std::make_unique<Key>(store_, path_ + L"\\" + name, true);
    }

   private:
    bool Put(const wchar_t* name, Value value) {
      if (!writable_) return false;
      store_.keys[path_][name] = std::move(value);
      ++store_.writes;
      return true;
    }

    FakeInkPopupKeys& store_;
    std::wstring path_;
    bool writable_;
  };
};

// The calls the ink monitor was asked for.
class RecordingInkMonitor final : public InkMonitorExecutor {
 public:
  struct Call {
    wchar_t kind;
    int slot;
    bool operator==(const Call&) const = default;
  };
  // Appends to both lists, so identities[i] and calls[i] describe the same call.
  void InkMonitorExec(const std::wstring& printer, const std::wstring& driver, const std::wstring& port,
                      const std::wstring& model, wchar_t kind, int slot) override {
    identities.push_back(printer + L"|" + driver + L"|" + port + L"|" + model);
    calls.push_back({kind, slot});
  }
  std::vector<Call> calls;
  std::vector<std::wstring> identities;
};

}  // namespace vrx::test
