/*
 * Runs a body on one thread and ends it through a shared flag and a condition variable. Stopping
 * is cooperative: the body must check the flag or use SleepFor, or a join waits for it.
 */
#include "common/thread/worker.h"

#include <system_error>
#include <utility>

#include "common/log/export_guard.h"
#include "common/log/scope_log.h"

namespace vrx {

Worker::~Worker() { Stop(true); }

bool Worker::Start(const wchar_t* name, std::function<void(Worker&)> body) {
  std::unique_lock lock(mutex_);
  if (running_.load()) return false;
  if (thread_.joinable()) {
    // Stopped earlier without waiting: it ends soon, as its flag is clear.
    std::thread previous = std::move(thread_);
    lock.unlock();
    previous.join();
    lock.lock();
  }
  running_.store(true);
  try {
    // Only the pointer |name| is captured, so its text must outlive the thread.
    thread_ = std::thread([this, name, body = std::move(body)] {
      GuardExportVoid(name, [&] { body(*this); });
      running_.store(false);  // ended by itself (or by an exception): it may be started again
    });
  } catch (const std::system_error&) {
    running_.store(false);
    LogScope log(name);
    log.Print(L"Error : the thread could not be started\n");
    return false;
  }
  return true;
}

void Worker::Stop(bool wait) {
  {
    const std::lock_guard lock(mutex_);
    // Cleared under the mutex so that it cannot fall between SleepFor's test and its wait, where
    // the wake-up would be lost.
    running_.store(false);
  }
  wake_.notify_all();
  if (wait) Join();
}

void Worker::Join() {
  std::thread finishing;
  {
    const std::lock_guard lock(mutex_);
    // A body that stops its own worker returns here, since a thread cannot join itself.
    if (!thread_.joinable() || thread_.get_id() == std::this_thread::get_id()) return;
    finishing = std::move(thread_);
  }
  // Joined without the mutex, which a waking SleepFor needs to return.
  finishing.join();
}

bool Worker::SleepFor(std::chrono::milliseconds duration) {
  std::unique_lock lock(mutex_);
  wake_.wait_for(lock, duration, [this] { return !running_.load(); });
  return running_.load();
}

}  // namespace vrx
