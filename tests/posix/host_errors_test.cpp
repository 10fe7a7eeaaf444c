// Host errors as DOS error codes: the table, and the missing name versus
// the missing directory on the way as the calls meet them.
#include <gtest/gtest.h>

#include <cerrno>

#include "hosttree.h"

namespace {

using posixtest::HostTree;

TEST(HostErrors, MappingTable) {
  struct Case {
    int hostError;
    dos::DosError dosError;
  };
  // Several host errors share one code, so the mapping cannot be reversed: EMFILE and ENFILE both
  // give 4, ENOSPC and EDQUOT both give 101.
  const Case cases[] = {
      {ENOENT, 2},  {ENOTDIR, 3}, {EMFILE, 4},     {ENFILE, 4},  {EACCES, 5},    {EPERM, 5},
      {EXDEV, 17},  {EEXIST, 80}, {ENOSPC, 101},   {EDQUOT, 101}, {EROFS, 150},  {ENXIO, 152},
      {ENOMEDIUM, 152}, {EIO, 162},
  };
  for (const Case& c : cases) EXPECT_EQ(host::fromErrno(c.hostError), c.dosError) << "errno " << c.hostError;
}

// The second argument changes the answer for ENOENT, which is 2 in the table above and
// kPathNotFound here; EACCES stays a denial with it.
TEST(HostErrors, AMissingNameIsAMissingPathForAChangeOfDirectory) {
  EXPECT_EQ(host::fromErrno(ENOENT, true), dos::kPathNotFound);
  EXPECT_EQ(host::fromErrno(EACCES, true), dos::kAccessDenied);
}

class HostErrorCalls : public HostTree {};

TEST_F(HostErrorCalls, MissingNameOrMissingDirectory) {
  makeDir("dir");
  writeFile("plain.txt");
  start();
  dos::Handle handle = -1;
  EXPECT_EQ(dos::openRead("dir\\missing.txt", &handle), dos::kFileNotFound);
  // The host reports ENOENT for this open and for the one above alike, so errno alone cannot tell
  // the two codes apart: the directory part has to be looked at too.
  EXPECT_EQ(dos::openRead("nodir\\missing.txt", &handle), dos::kPathNotFound);
  // A plain file used as a directory is ENOTDIR on the host, which the table maps to 3.
  EXPECT_EQ(dos::openRead("plain.txt\\x", &handle), dos::kPathNotFound);
  EXPECT_EQ(dos::createFile("nodir\\new.txt", &handle), dos::kPathNotFound);
  EXPECT_EQ(dos::eraseFile("dir\\missing.txt"), dos::kFileNotFound);
  uint8_t attributes = 0;
  EXPECT_EQ(dos::getAttributes("missing", &attributes), dos::kFileNotFound);
  EXPECT_EQ(dos::getAttributes("nodir\\missing", &attributes), dos::kPathNotFound);
}

TEST_F(HostErrorCalls, DirectoriesAreNotFiles) {
  makeDir("dir");
  start();
  dos::Handle handle = -1;
  // A read-only open of a directory succeeds on a POSIX host, so this refusal has to come from the
  // call itself and not from a host error.
  EXPECT_EQ(dos::openRead("dir", &handle), dos::kAccessDenied);
  EXPECT_EQ(dos::createFile("dir", &handle), dos::kAccessDenied);
  EXPECT_EQ(dos::eraseFile("dir"), dos::kAccessDenied);
  EXPECT_TRUE(exists("dir"));
}

}  // namespace
