// A batch gathers the flushes of the state files it rewrites after every request: each
// replacement is seen at once, whole; its data and its name reach the disk at the group's flush;
// a file that did not exist yet, or one the user names, is flushed before its name appears.

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <functional>
#include <thread>

#include <linux/magic.h>
#include <sys/vfs.h>

#include "base/file_io.h"
#include "base/unicode.h"
#include "support/test_support.h"

using namespace orv;
using namespace std::chrono_literals;

namespace {

struct GroupedFlushTest : TempDirTest {
    void SetUp() override {
        TempDirTest::SetUp();
        clear_file_faults();
        // Only where the file system writes a replacing file's data before its rename.
        struct statfs fs {};
        ASSERT_EQ(::statfs(dir.c_str(), &fs), 0);
        if (fs.f_type != EXT4_SUPER_MAGIC && fs.f_type != TMPFS_MAGIC)
            GTEST_SKIP() << "every write is flushed before its rename on this file system";
    }
    void TearDown() override {
        group_flushes(0ms);
        clear_file_faults();
        TempDirTest::TearDown();
    }
};

TEST_F(GroupedFlushTest, FlushesFollowTheReplacementOnlyWhenGroupedAndReplacing) {
    struct Case {
        const char* name;
        bool grouping;
        bool exists;
        Durability durability;
        int flushed_by_write; // fsyncs during the write itself
        int flushed_by_group; // fsyncs at the group's flush: the file, then its folder
    };
    const Case cases[] = {
        {"grouped replacement", true, true, Durability::grouped, 0, 2},
        {"grouped, new file", true, false, Durability::grouped, 1, 0},
        {"the user's file", true, true, Durability::now, 1, 0},
        {"grouping off", false, true, Durability::grouped, 1, 0},
    };
    for (const Case& c : cases) {
        const std::filesystem::path file = dir / (std::string(c.name) + ".EXP");
        if (c.exists) write_file(file, "ancien");
        group_flushes(c.grouping ? 1h : 0ms);
        clear_file_faults();
        EXPECT_EQ(write_file_atomically(file, "12*34+ABS[-5]", c.durability), std::nullopt);
        EXPECT_EQ(read_file(file), "12*34+ABS[-5]") << c.name;
        EXPECT_EQ(file_steps_seen(FileStep::fsync), c.flushed_by_write) << c.name;
        EXPECT_EQ(flush_grouped_writes(), std::nullopt);
        EXPECT_EQ(file_steps_seen(FileStep::fsync), c.flushed_by_write + c.flushed_by_group)
            << c.name;
        group_flushes(0ms);
    }
}

// One flush per interval, by the first grouped write after it has passed, for every file
// replaced since.
TEST_F(GroupedFlushTest, TheFirstWriteAfterTheIntervalFlushesEveryPendingFile) {
    write_file(dir / "a.EXP", "0");
    write_file(dir / "b.ORV", "{}");
    // The interval starts when grouping is turned on; shortened afterwards, it has passed once
    // the writes are done, however slow the machine.
    group_flushes(1h);
    clear_file_faults();
    for (int k = 0; k < 20; ++k) {
        ASSERT_EQ(write_file_atomically(dir / "a.EXP", std::to_string(k), Durability::grouped),
                  std::nullopt);
        ASSERT_EQ(write_file_atomically(dir / "b.ORV", "{\"n\": " + std::to_string(k) + "}",
                                        Durability::grouped),
                  std::nullopt);
    }
    EXPECT_EQ(file_steps_seen(FileStep::fsync), 0);
    group_flushes(1ms);
    std::this_thread::sleep_for(5ms);
    EXPECT_EQ(write_file_atomically(dir / "a.EXP", "20", Durability::grouped), std::nullopt);
    EXPECT_EQ(file_steps_seen(FileStep::fsync), 3); // both files, their one folder
    EXPECT_EQ(read_file(dir / "a.EXP"), "20");
}

// A file that holds the text already is left alone (a batch repeating a request), whoever wrote
// it; one that holds anything else, though of the same size, is replaced.
TEST_F(GroupedFlushTest, AFileHoldingTheTextAlreadyIsLeftAlone) {
    struct Case {
        const char* name;
        std::function<void(const std::filesystem::path&)> meanwhile;
        int renames;
    };
    const Case cases[] = {
        {"untouched", [](const std::filesystem::path&) {}, 0},
        {"rewritten in place, same size", [](const auto& f) { write_file(f, "y"); }, 1},
        {"replaced, same text", [](const auto& f) { write_file(f, "x"); }, 0},
        {"emptied", [](const auto& f) { write_file(f, ""); }, 1},
    };
    for (const Case& c : cases) {
        const std::filesystem::path file = dir / "a.EXP";
        write_file(file, "ancien");
        group_flushes(1h);
        ASSERT_EQ(write_file_atomically(file, "x", Durability::grouped), std::nullopt);
        c.meanwhile(file);
        clear_file_faults();
        EXPECT_EQ(write_file_atomically(file, "x", Durability::grouped), std::nullopt);
        EXPECT_EQ(read_file(file), "x") << c.name;
        EXPECT_EQ(file_steps_seen(FileStep::rename), c.renames) << c.name;
        group_flushes(0ms);
    }
}

// A flush that fails is said, in French, though the file already holds its new content.
TEST_F(GroupedFlushTest, AFailedGroupFlushIsReported) {
    for (int nth : {1, 2}) {
        write_file(dir / "a.EXP", "ancien");
        group_flushes(1h);
        ASSERT_EQ(write_file_atomically(dir / "a.EXP", "nouveau", Durability::grouped),
                  std::nullopt);
        inject_file_fault(FileStep::fsync, nth, EIO);
        auto failure = flush_grouped_writes();
        ASSERT_TRUE(failure.has_value()) << nth;
        EXPECT_NE(to_utf8(*failure).find("erreur d'entrée-sortie"), std::string::npos);
        EXPECT_EQ(read_file(dir / "a.EXP"), "nouveau");
        clear_file_faults();
        EXPECT_EQ(flush_grouped_writes(), std::nullopt); // nothing left pending
        EXPECT_EQ(file_steps_seen(FileStep::fsync), 0);
        group_flushes(0ms);
    }
}

} // namespace
