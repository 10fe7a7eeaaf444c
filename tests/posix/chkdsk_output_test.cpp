// The checker's report on a standard handle that another program left
// non-blocking: "not ready" is waited out, never taken for a failed write.
// A check carried out ahead keeps a bounded report.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "../../tools/chkdsk/check.h"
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

// Every write of a report larger than one write takes ends at a line's
// end, so that neither a buffer that holds it nor a break between two
// writes leaves a line begun. A socket of packets keeps each write apart.
TEST(ChkdskOutput, AReportIsWrittenInPiecesOfWholeLines) {
  int fds[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_SEQPACKET, 0, fds), 0);
  const int room = 1 << 20;
  setsockopt(fds[0], SOL_SOCKET, SO_RCVBUF, &room, sizeof room);
  setsockopt(fds[1], SOL_SOCKET, SO_SNDBUF, &room, sizeof room);
  std::vector<std::string> pieces;
  std::thread reader([&] {
    std::vector<char> packet(1 << 17);
    for (ssize_t n; (n = recv(fds[0], packet.data(), packet.size(), 0)) > 0;)
      pieces.emplace_back(packet.data(), static_cast<size_t>(n));
  });

  std::string expected;
  chkdsk::beginCheck(fds[1]);
  for (int i = 0; i < 4000; ++i) {
    const std::string line = "C:\\WORK\\FILE" + std::to_string(i) + ".DAT    Contains 3 non-contiguous blocks\r\n";
    chkdsk::report(line);
    expected += line;
  }
  EXPECT_EQ(chkdsk::endCheck(), 0);
  shutdown(fds[1], SHUT_WR);
  reader.join();
  close(fds[0]);
  close(fds[1]);

  std::string drained;
  for (const std::string& piece : pieces) {
    EXPECT_EQ(piece.substr(piece.size() - 2), "\r\n") << "a piece of " << piece.size() << " bytes";
    drained += piece;
  }
  EXPECT_GT(pieces.size(), 3u) << "the report was written in pieces";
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

// A check ahead keeps what it would report, up to a bound: a report beyond
// it is not kept at all, and the check gives up at once, to be made again
// at its turn, so that checks of large directories read ahead hold little
// memory. A warning after that is not kept either.
TEST(ChkdskOutput, ACheckAheadKeepsAReportUpToItsBoundAndNothingBeyond) {
  struct Case {
    const char* what;
    int lines;
    bool kept;
  };
  const Case cases[] = {
      {"a small report", 10, true},
      {"some 200 KiB", 2000, true},
      {"some 2 MiB", 20000, false},
  };
  const std::string line(96, 'n');
  for (const Case& c : cases) {
    chkdsk::CapturedCheck captured;
    chkdsk::captureInto(&captured);
    chkdsk::beginCheck(-1);
    for (int i = 0; i < c.lines && !chkdsk::failed(); ++i) chkdsk::report(line + "\r\n");
    chkdsk::warn("a file that could not be examined");
    chkdsk::endCheck();
    chkdsk::captureInto(nullptr);

    size_t bytes = 0;
    for (const chkdsk::CapturedCheck::Piece& piece : captured.pieces) bytes += piece.text.size();
    EXPECT_EQ(bytes, c.kept ? c.lines * (line.size() + 2) + std::strlen("a file that could not be examined") : 0)
        << c.what;
    EXPECT_EQ(captured.bytes, bytes) << c.what;
    EXPECT_EQ(captured.outgrown, !c.kept) << c.what;
  }
}

}  // namespace
