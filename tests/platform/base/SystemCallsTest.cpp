#include "platform/base/SystemCalls.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <gtest/gtest.h>

#include "support/TempDir.h"

namespace {

[[gnu::noinline]] bool CallerComesSecond() {
    void* addresses[8];
    const int count = Base::SystemCalls::ReturnAddresses(addresses, 8);
    // The first lies in this function; the second is where its caller goes on.
    return count >= 2 && addresses[1] == __builtin_return_address(0);
}

} // namespace

TEST(SystemCalls, ReturnAddressesStartInTheCallerLikeBacktrace) {
    EXPECT_TRUE(CallerComesSecond());
}

TEST(SystemCalls, ReturnAddressesStopAtTheBuffersEnd) {
    void* addresses[2];
    EXPECT_EQ(Base::SystemCalls::ReturnAddresses(addresses, 2), 2);
}

// What the loader gets where a kernel has no memfd_create: a file no other program can find by name,
// readable by its /proc path.
TEST(SystemCalls, TheUnlinkedFileLeavesNoNameAndReadsBackByItsDescriptor) {
    KXTest::TempDir folder;
    const int fd = Base::SystemCalls::UnlinkedFile(folder.path().c_str());
    ASSERT_GE(fd, 0);
    const std::string bytes = "\x7f" "ELF image bytes";
    ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    EXPECT_TRUE(std::filesystem::is_empty(folder.path()));
    std::ifstream in("/proc/self/fd/" + std::to_string(fd), std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), bytes);
    ::close(fd);
}

TEST(SystemCalls, TheUnlinkedFileFailsInAMissingFolder) {
    KXTest::TempDir folder;
    EXPECT_LT(Base::SystemCalls::UnlinkedFile((folder.path() / "missing").c_str()), 0);
}
