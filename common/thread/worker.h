// One worker thread of an object (status thread, command channel, progress
// meter, watchdog, ...), the one way this system runs a thread:
// - the running flag is set before the thread is created and cleared again
//   when creation fails, so a Stop that races a Start is never lost;
// - Stop clears the flag and wakes the worker's sleeps at once;
// - Stop(wait) joins the thread. Never stop from DllMain or a static
//   destructor: the thread cannot finish while the loader lock is held.
// The body runs inside the export guard: an exception ends the worker, not
// the process. Workers report through a MessageSink and never touch windows.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace vrx {

class Worker {
 public:
  Worker() = default;
  ~Worker();  // Stop(true)
  Worker(const Worker&) = delete;
  Worker& operator=(const Worker&) = delete;

  // Runs |body| on a new thread; |name| names it in the log. False when it is
  // already running or the thread cannot be created. A previous thread that
  // was stopped without waiting is joined first.
  [[nodiscard]] bool Start(const wchar_t* name, std::function<void(Worker&)> body);
  // Clears the running flag and wakes SleepFor; with |wait| joins the thread.
  void Stop(bool wait = true);

  // Set from Start until Stop, or until the body returned.
  [[nodiscard]] bool running() const { return running_.load(); }
  // Sleeps |duration| or until Stop; returns whether the worker still runs.
  [[nodiscard]] bool SleepFor(std::chrono::milliseconds duration);

 private:
  void Join();

  std::atomic<bool> running_{false};
  std::mutex mutex_;  // guards the wake-up and the thread object
  std::condition_variable wake_;
  std::thread thread_;
};

}  // namespace vrx
