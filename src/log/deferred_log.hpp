// Log lines held back while a lock is held and written once it is released.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "log/activity_log.hpp"

namespace ostrel {

/// Collects log lines and writes them to the activity log, in order, on `flush` or at the
/// latest when it goes. The log's listener writes every line to disk, so a component that
/// decides what to say under its lock says it into one of these, declared before the lock.
class DeferredLog {
  public:
    DeferredLog() = default;
    DeferredLog(const DeferredLog&) = delete;
    DeferredLog& operator=(const DeferredLog&) = delete;
    ~DeferredLog() { flush(); }

    void info(std::string tag, std::string text) {
        lines_.push_back({std::move(tag), std::move(text), 0});
    }
    void error(std::string tag, std::string text) {
        lines_.push_back({std::move(tag), std::move(text), 2});
    }

    /// The lines not yet written, oldest first.
    const std::vector<LogEntry>& lines() const { return lines_; }

    /// Writes the lines held so far and forgets them.
    void flush() {
        std::vector<LogEntry> lines = std::move(lines_);
        lines_.clear();
        for (LogEntry& e : lines)
            ActivityLog::instance().append(std::move(e.tag), std::move(e.text), e.level);
    }

  private:
    std::vector<LogEntry> lines_;
};

}  // namespace ostrel
