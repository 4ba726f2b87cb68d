// A scratch data folder for engine tests: the engine reads and writes its files there.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "config/data_locations.hpp"
#include "engine/hold_timed_mutex.hpp"
#include "log/activity_log.hpp"

namespace ostrel::testing {

class EngineFixture : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "ostrel-engine-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir_ = pattern + "/";
        set_data_directory_override(dir_);
        ::unsetenv("TRADIER_ACCESS_TOKEN");
        // The log's listener writes each line to disk: no line may be written under the lock.
        ActivityLog::instance().set_listener([seen = under_lock_](const LogEntry& e) {
            if (!HoldTimedMutex::held_on_this_thread()) return;
            std::lock_guard lock(seen->mutex);
            seen->lines.push_back(e.tag + ": " + e.text);
        });
    }
    void TearDown() override {
        ActivityLog::instance().set_listener(nullptr);
        for (const std::string& line : under_lock_->lines)
            ADD_FAILURE() << "logged under the engine lock: " << line;
        set_data_directory_override(std::nullopt);
        std::filesystem::remove_all(dir_);
    }
    void write(const std::string& name, const std::string& text) {
        std::ofstream(dir_ + name, std::ios::binary) << text;
    }
    std::string read(const std::string& name) {
        std::ifstream in(dir_ + name, std::ios::binary);
        std::ostringstream out;
        out << in.rdbuf();
        return out.str();
    }
    std::string dir_;

  private:
    struct LinesUnderLock {
        std::mutex mutex;
        std::vector<std::string> lines;
    };
    std::shared_ptr<LinesUnderLock> under_lock_ = std::make_shared<LinesUnderLock>();
};

}  // namespace ostrel::testing
