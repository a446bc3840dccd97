#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

#include "base/direct_writer.h"
#include "base/file_io.h"
#include "support/test_support.h"

namespace orv {
namespace {

struct DirectWriterTest : TempDirTest {};

TEST_F(DirectWriterTest, PiecesOfEveryLengthComeOutWholeAndInOrder) {
    // Lengths on both sides of the disk's block and of the writer's buffers, and a last partial
    // block: the file must be exactly the pieces, whether the file system takes direct writes
    // or not.
    const size_t lengths[] = {
        1,  4095, 4096,    4097, size_t(3) << 20,         (size_t(5) << 20) + 3,
        17, 0,    8 << 20, 511,  (size_t(4) << 20) - 4096};
    std::string expected;
    const int fd = ::open("out.bin", O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    {
        DirectWriter w(fd);
        for (size_t i = 0; i < std::size(lengths); ++i) {
            std::string piece(lengths[i], '\0');
            for (size_t j = 0; j < piece.size(); ++j)
                piece[j] = static_cast<char>('a' + (i * 7 + j / 4093) % 26);
            ASSERT_TRUE(w.write(piece));
            expected += piece;
        }
        EXPECT_EQ(w.finish(), 0);
    }
    ::close(fd);
    EXPECT_TRUE(read_file("out.bin") == expected); // not printed: tens of megabytes
    EXPECT_EQ(read_file("out.bin").size(), expected.size());
}

TEST_F(DirectWriterTest, AFullDiskIsReportedNeverWrittenOff) {
    const int fd = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
    if (fd < 0) GTEST_SKIP() << "/dev/full n'existe pas ici";
    for (size_t bytes : {size_t(100), size_t(9) << 20}) {
        DirectWriter w(fd);
        const std::string piece(bytes, 'x');
        bool accepted = w.write(piece);
        const int end = w.finish();
        EXPECT_EQ(end, ENOSPC) << bytes << " octets";
        // Whatever write said, finish never hides the failure; a failure once seen stays.
        if (!accepted) {
            EXPECT_EQ(w.error(), ENOSPC);
        }
    }
    ::close(fd);
}

TEST_F(DirectWriterTest, AFileRemovedSoonLosesItsNameAtOnceLargeOrSmall) {
    // The large one is sparse: its size, not its blocks, makes it large.
    for (off_t size : {off_t{10}, off_t{17} << 20}) {
        const int fd = ::open("gone.txt", O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::ftruncate(fd, size), 0);
        ::close(fd);
        remove_soon("gone.txt");
        EXPECT_FALSE(std::filesystem::exists("gone.txt")) << size << " octets";
    }
    std::filesystem::create_directory("folder");
    EXPECT_EQ(hold_large_file("folder"), -1);
    EXPECT_EQ(hold_large_file("missing.txt"), -1);
    release_held_file(-1);
}

} // namespace
} // namespace orv
