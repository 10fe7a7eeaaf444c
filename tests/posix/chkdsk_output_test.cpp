// The checker's report on a standard handle that another program left
// non-blocking: "not ready" is waited out, never taken for a failed write.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <string>
#include <thread>

#include "../../tools/chkdsk/output.h"

namespace {

// Reads the pipe to its end, starting only after the writer has filled it.
std::string drainLate(int fd) {
  usleep(100 * 1000);
  std::string drained;
  char chunk[4096];
  for (;;) {
    const ssize_t n = read(fd, chunk, sizeof chunk);
    if (n == 0) break;
    if (n > 0) drained.append(chunk, static_cast<size_t>(n));
    else usleep(1000);
  }
  return drained;
}

TEST(ChkdskOutput, AReportLargerThanAFullNonBlockingPipeArrivesWhole) {
  int pipeFds[2];
  ASSERT_EQ(pipe(pipeFds), 0);
  ASSERT_EQ(fcntl(pipeFds[1], F_SETFL, O_NONBLOCK), 0);
  ASSERT_EQ(fcntl(pipeFds[0], F_SETFL, O_NONBLOCK), 0);
  std::string drained;
  std::thread reader([&] { drained = drainLate(pipeFds[0]); });

  // Several times what the pipe holds, in the lines a report is made of,
  // so that both the held text and the final write meet a full pipe.
  std::string expected;
  chkdsk::beginCheck(pipeFds[1]);
  for (int i = 0; i < 4000; ++i) {
    const std::string line = "C:\\WORK\\FILE" + std::to_string(i) + ".DAT    Contains 3 non-contiguous blocks\r\n";
    chkdsk::report(line);
    expected += line;
  }
  const int status = chkdsk::endCheck();
  close(pipeFds[1]);
  reader.join();
  close(pipeFds[0]);

  EXPECT_EQ(status, 0);
  EXPECT_FALSE(chkdsk::failed());
  EXPECT_EQ(drained.size(), expected.size());
  EXPECT_TRUE(drained == expected);
}

TEST(ChkdskOutput, AReportThatCannotBeWrittenFailsTheCheck) {
  int pipeFds[2];
  ASSERT_EQ(pipe(pipeFds), 0);
  close(pipeFds[0]);   // no reader: the write is refused (EPIPE)
  signal(SIGPIPE, SIG_IGN);
  chkdsk::beginCheck(pipeFds[1]);
  chkdsk::report("C:\\WORK\\A.DAT    Contains 2 non-contiguous blocks\r\n");
  EXPECT_EQ(chkdsk::endCheck(), chkdsk::kWriteFailed);
  close(pipeFds[1]);
}

}  // namespace
