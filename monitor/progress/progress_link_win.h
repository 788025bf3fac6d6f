// The link to the maker's progress interface: the progress module loaded
// beside the running program and called by ordinal, or the progress service
// on the print server called through its RPC interface. Every call into the
// module and every remote call runs inside the fault guard: a missing
// service makes the stub-less client raise rather than return, and that
// must end as a failed operation with the RPC code as last error.
#pragma once

#include <windows.h>
#include <rpc.h>

#include <optional>
#include <string>

#include "common/win/handles_win.h"
#include "monitor/progress/progress_interface.h"
#include "monitor/progress/progress_link.h"

namespace vrx::progress::win {

// Test seam: the mode the link takes instead of asking the system (Wine never
// reports an EMF job, so remote mode cannot be chosen there for real).
struct LinkSeams {
  std::optional<LinkMode> force_mode;
};

// The system's answers to the mode choice for |printer| and its starting job.
[[nodiscard]] ModeQueries SystemModeQueries(const std::wstring& printer, DWORD starting_job);

// This computer's name, read once.
[[nodiscard]] const std::u16string& ComputerName();

// Frees an RPC binding when it goes.
class RpcBindingHolder {
 public:
  RpcBindingHolder() = default;
  ~RpcBindingHolder() { reset(); }
  RpcBindingHolder(const RpcBindingHolder&) = delete;
  RpcBindingHolder& operator=(const RpcBindingHolder&) = delete;

  [[nodiscard]] RPC_BINDING_HANDLE get() const { return binding_; }
  [[nodiscard]] RPC_BINDING_HANDLE* put() {
    reset();
    return &binding_;
  }
  void reset();

 private:
  RPC_BINDING_HANDLE binding_ = nullptr;
};

class ProgressLinkWin final : public ProgressInterface {
 public:
  explicit ProgressLinkWin(LinkSeams seams = {}) : seams_(seams) {}
  ~ProgressLinkWin() override;
  ProgressLinkWin(const ProgressLinkWin&) = delete;
  ProgressLinkWin& operator=(const ProgressLinkWin&) = delete;

  bool Load(std::u16string_view module_name, std::u16string_view printer, std::uint32_t starting_job,
            std::u16string_view service_name) override;
  bool Free() override;
  ProgressHandle Open(std::u16string_view printer, std::u16string_view port, std::uint32_t level,
                      std::uint32_t job) override;
  int Close(ProgressHandle handle) override;
  int Test(ProgressHandle handle) override;
  std::uint32_t GetCurrentJob(ProgressHandle handle) override;
  int TestJob(ProgressHandle handle, std::uint32_t job) override;
  int SetJobInfo(ProgressHandle handle, std::uint32_t job, std::uint32_t info_id,
                 std::span<const std::uint8_t> data) override;
  int GetJobInfo(ProgressHandle handle, std::uint32_t job, std::uint32_t info_id, std::span<std::uint8_t> buffer,
                 std::uint32_t& needed) override;
  int StartProgress(ProgressHandle handle, std::uint32_t job) override;
  int EndProgress(ProgressHandle handle, std::uint32_t job) override;

  [[nodiscard]] LinkMode mode() const { return mode_; }
  [[nodiscard]] bool loaded() const { return module_ || context_ != nullptr; }
  // The string binding of remote mode ("" in module mode).
  [[nodiscard]] const std::u16string& binding_string() const { return binding_string_; }

 private:
  [[nodiscard]] bool LoadModule(std::u16string_view module_name);
  [[nodiscard]] bool LoadRemote(const std::u16string& server, std::u16string_view printer,
                                std::u16string_view module_name, std::u16string_view service_name);
  [[nodiscard]] FARPROC Export(ProgressOp op) const;
  void DropRemote();

  LinkSeams seams_;
  LinkMode mode_ = LinkMode::kModule;
  vrx::win::UniqueModule module_;
  RpcBindingHolder binding_;
  void* context_ = nullptr;  // the service's load context
  long load_handle_ = 0;
  long open_handle_ = 0;
  std::u16string binding_string_;
};

}  // namespace vrx::progress::win
