/*
 * Tests FileDescriptor against real kernel descriptors, covering destruction, reset, close, move
 * and release. Each test keeps the raw number beside the object and asks the kernel about it, so
 * it sees what happened to the descriptor itself and not just what the object reports.
 */
#include "app/FileDescriptor.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace {

// Whether `fd` names an open descriptor of this process.
bool isOpen(int fd) {
    // errno is read only after fcntl has failed, so an older value cannot mislead. A failure other
    // than EBADF counts as open.
    return ::fcntl(fd, F_GETFD) != -1 || errno != EBADF;
}

int freshDescriptor() {
    const int fd = ::eventfd(0, EFD_CLOEXEC);
    EXPECT_GE(fd, 0);
    return fd;
}

TEST(FileDescriptorTest, ClosesWhatItHoldsWhenItGoes) {
    int raw = -1;
    {
        const FileDescriptor fd(freshDescriptor());
        raw = fd.get();
        EXPECT_TRUE(fd.valid());
        EXPECT_TRUE(isOpen(raw));
    }
    EXPECT_FALSE(isOpen(raw));
    const FileDescriptor none;
    EXPECT_FALSE(none.valid());
    EXPECT_EQ(none.get(), -1);
}

TEST(FileDescriptorTest, ResetClosesTheOldOneAndTakesTheNew) {
    FileDescriptor fd(freshDescriptor());
    const int first = fd.get();
    // Opened while the first is still open, so the numbers differ. The kernel reuses freed
    // numbers, and a shared one would make the check on `first` meaningless.
    const int second = freshDescriptor();
    fd.reset(second);
    EXPECT_FALSE(isOpen(first));
    EXPECT_EQ(fd.get(), second);
    EXPECT_TRUE(isOpen(second));
    fd.reset();
    EXPECT_FALSE(fd.valid());
    EXPECT_FALSE(isOpen(second));
}

TEST(FileDescriptorTest, CloseSaysWhetherTheSystemClosedIt) {
    FileDescriptor fd(freshDescriptor());
    const int raw = fd.get();
    EXPECT_TRUE(fd.close());
    EXPECT_FALSE(fd.valid());
    EXPECT_FALSE(isOpen(raw));
    EXPECT_TRUE(fd.close()) << "nothing held: nothing to fail";
    // A number that names no descriptor: the system refuses to close it.
    const int unused = freshDescriptor();
    ASSERT_EQ(::close(unused), 0);
    FileDescriptor stale(unused);
    EXPECT_FALSE(stale.close());
    // The number is dropped even after a failed close, so the destructor has nothing left to
    // close.
    EXPECT_FALSE(stale.valid());
}

TEST(FileDescriptorTest, AMoveHandsTheDescriptorOverAndReleaseGivesItUp) {
    FileDescriptor first(freshDescriptor());
    const int raw = first.get();
    FileDescriptor second(std::move(first));
    EXPECT_EQ(second.get(), raw);
    EXPECT_FALSE(first.valid()); // NOLINT(bugprone-use-after-move,clang-analyzer-cplusplus.Move)
    FileDescriptor third(freshDescriptor());
    const int replaced = third.get();
    third = std::move(second);
    EXPECT_FALSE(isOpen(replaced)) << "the one it held before is closed";
    EXPECT_EQ(third.get(), raw);
    // From here the test owns the descriptor and must close it itself.
    const int released = third.release();
    EXPECT_EQ(released, raw);
    EXPECT_FALSE(third.valid());
    EXPECT_TRUE(isOpen(released)) << "released, not closed";
    ::close(released);
}

} // namespace
