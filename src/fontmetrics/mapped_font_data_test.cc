// SPDX-License-Identifier: MIT
#include "fontmetrics/mapped_font_data.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/tp_regular_file.h"
#include "run_helper.h"
#include "sparse_file.h"

namespace {

// Pretends that every file lives on a network volume.
int statOnNetworkVolume(const char* path, struct stat* info) {
  // Only the device number is altered: a missing file still fails as the real stat does, and the
  // size and mode stay those of the real file, so the code under test reads the genuine contents
  // while believing the volume is networked.
  if (::stat(path, info) != 0) return -1;
  info->st_dev = makedev(255, 7);
  return 0;
}

// The file mapped into this process whose range holds address, or "".
std::string mappedFileAt(const void* address) {
  // Each line of /proc/self/maps holds a hex "start-end" range, permissions, offset, device and
  // inode, then a path that may contain spaces (hence the final getline). Anonymous regions have
  // no path, so an address in ordinary heap memory also yields "".
  auto at = reinterpret_cast<uintptr_t>(address);
  std::ifstream maps("/proc/self/maps");
  std::string line;
  while (std::getline(maps, line)) {
    std::istringstream fields(line);
    std::string range, permissions, offset, device, inode, path;
    fields >> range >> permissions >> offset >> device >> inode;
    std::getline(fields >> std::ws, path);
    uintptr_t start = std::stoull(range.substr(0, range.find('-')), nullptr, 16);
    uintptr_t end = std::stoull(range.substr(range.find('-') + 1), nullptr, 16);
    // The end of each range is exclusive.
    if (start <= at && at < end) return path;
  }
  return "";
}

bool isMapped(const void* address, std::size_t length) {
  // msync fails with ENOMEM only when part of the range is unmapped; success or any other error
  // counts as mapped. After fixNFSData releases a mapping, msync on the old address gives ENOMEM
  // and this returns false.
  return ::msync(const_cast<void*>(address), length, MS_ASYNC) == 0 || errno != ENOMEM;
}

class MappedFontData : public testing::Test {
 protected:
  // Resetting here and in TearDown keeps one test's fontFileStat replacement from reaching the
  // next test.
  void SetUp() override {
    resetAfmUtils();
    contents_ = "StartFontMetrics 2.0\nFontName Times-Roman\nEndFontMetrics\n";
    path_ = tree_.write("Times-Roman.afm", contents_);
  }
  void TearDown() override { resetAfmUtils(); }

  // The file mapped the way a caller of fixNFSData maps it.
  vm_address_t mapFile() {
    // The descriptor is closed at once; a private read-only mapping stays valid after close.
    // EXPECT_NE records a failure but still returns the address.
    int fd = ::open(path_.c_str(), O_RDONLY);
    void* region = ::mmap(nullptr, contents_.size(), PROT_READ, MAP_PRIVATE, fd, 0);
    ::close(fd);
    EXPECT_NE(region, MAP_FAILED);
    return reinterpret_cast<vm_address_t>(region);
  }

  TempTree tree_;
  std::string contents_;
  std::string path_;
};

// The cases check the major number alone: any minor with major 255 counts, minor 255 alone does
// not, and major 511 (255 + 256) is refused, so a major number wider than one byte is not cut down
// to its low byte.
TEST(NetworkVolume, MajorDevice255IsANetworkVolume) {
  struct Case {
    dev_t device;
    bool network;
  };
  const Case cases[] = {
      {makedev(255, 0), true},  {makedev(255, 40), true}, {makedev(8, 1), false},
      {makedev(0, 255), false}, {makedev(254, 0), false}, {makedev(255 + 256, 0), false},
  };
  for (const Case& c : cases) {
    struct stat info {};
    info.st_dev = c.device;
    EXPECT_EQ(isOnNetworkVolume(info), c.network) << major(c.device) << ":" << minor(c.device);
  }
}

TEST_F(MappedFontData, FixNFSDataLeavesLocalContentsMapped) {
  vm_address_t address = mapFile();
  const vm_address_t mapped = address;
  vm_size_t length = contents_.size();
  // regionSize differs from length on purpose, so the test sees that a local file leaves it
  // untouched; the empty stderr shows that the stat succeeded.
  vm_size_t regionSize = 4096;
  testing::internal::CaptureStderr();
  fixNFSData(path_.c_str(), &address, &length, &regionSize);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(address, mapped);
  EXPECT_EQ(regionSize, 4096u);
  EXPECT_EQ(mappedFileAt(reinterpret_cast<void*>(address)), path_);
  ::munmap(reinterpret_cast<void*>(address), length);
}

TEST_F(MappedFontData, FixNFSDataCopiesNetworkContentsAndReleasesTheMapping) {
  fontFileStat = statOnNetworkVolume;
  vm_address_t address = mapFile();
  const vm_address_t mapped = address;
  vm_size_t length = contents_.size();
  // regionSize equals the mapping's length, so vm_deallocate releases exactly the region mapFile
  // created, and isMapped on the old address can then prove it gone.
  vm_size_t regionSize = contents_.size();
  fixNFSData(path_.c_str(), &address, &length, &regionSize);
  ASSERT_NE(address, mapped);
  EXPECT_EQ(regionSize, length);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(address), length), contents_);
  EXPECT_NE(mappedFileAt(reinterpret_cast<void*>(address)), path_);
  EXPECT_FALSE(isMapped(reinterpret_cast<void*>(mapped), length));
  vm_deallocate(task_self_, address, regionSize);
}

TEST_F(MappedFontData, FixNFSDataKeepsTheMappingWhenNoCopyCanBeMade) {
  fontFileStat = statOnNetworkVolume;
  vm_address_t address = mapFile();
  const vm_address_t mapped = address;
  // With nothing copied, the function returns before releasing anything, so the original mapping
  // must still be live and unchanged.
  vm_size_t length = 0;  // nothing to copy: no memory is allocated
  vm_size_t regionSize = contents_.size();
  fixNFSData(path_.c_str(), &address, &length, &regionSize);
  EXPECT_EQ(address, mapped);
  EXPECT_EQ(regionSize, contents_.size());
  EXPECT_TRUE(isMapped(reinterpret_cast<void*>(mapped), contents_.size()));
  ::munmap(reinterpret_cast<void*>(mapped), contents_.size());
}

TEST_F(MappedFontData, FixNFSDataOfAMissingFileIsReportedAndChangesNothing) {
  // The address is never dereferenced: stat fails first, so fixNFSData returns before copying or
  // releasing anything.
  vm_address_t address = 0x1000;
  vm_size_t length = 10;
  vm_size_t regionSize = 20;
  testing::internal::CaptureStderr();
  fixNFSData((tree_.path() + "/missing.afm").c_str(), &address, &length, &regionSize);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Assertion failed: Couldn't stat file we just opened\n");
  EXPECT_EQ(address, 0x1000u);
  EXPECT_EQ(regionSize, 20u);
}

TEST_F(MappedFontData, LocalFileIsMappedAndChangesStayInTheCopy) {
  std::optional<TPMutableData> data = safelyMappedMutableDataForFile(TPString(path_.c_str()));
  ASSERT_TRUE(data);
  ASSERT_EQ(data->length(), contents_.size());
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(data->bytes()), data->length()), contents_);
  EXPECT_EQ(mappedFileAt(data->bytes()), path_);

  // Writing a byte and appending bytes change only the data; readFile afterwards confirms that the
  // file on disk still holds the original contents.
  data->mutableBytes()[0] = 's';
  const char tail[] = "Comment added\n";
  data->appendBytes(tail, sizeof tail - 1);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(data->bytes()), data->length()),
            "s" + contents_.substr(1) + tail);
  EXPECT_EQ(readFile(path_), contents_);
}

TEST_F(MappedFontData, NetworkFileIsReadIntoMemory) {
  fontFileStat = statOnNetworkVolume;
  std::optional<TPMutableData> data = safelyMappedMutableDataForFile(TPString(path_.c_str()));
  ASSERT_TRUE(data);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(data->bytes()), data->length()), contents_);
  EXPECT_NE(mappedFileAt(data->bytes()), path_);
}

TEST_F(MappedFontData, NetworkFileTooLargeToReadIntoMemoryGivesNone) {
  fontFileStat = statOnNetworkVolume;
  // Sparse files reach sizes above TPFileSizeLimit without using disk; reading them into memory
  // throws, and safelyMappedMutableDataForFile turns that into none.
  for (uint64_t size : {uint64_t{TPFileSizeLimit} + 1, kEightTebibytes}) {
    const std::string path = writeSparseFile(tree_.path() + "/Huge.afm", "StartFontMetrics", size);
    EXPECT_FALSE(safelyMappedMutableDataForFile(TPString::stringWithCString(path))) << size;
  }
}

TEST_F(MappedFontData, FilesThatCannotBeExaminedOrReadGiveNone) {
  std::string directory = tree_.mkdir("fonts");
  // Four failures: a missing file fails stat; a directory passes stat but its contents cannot be
  // read; a character without a file system representation throws in the conversion; an embedded
  // NUL is refused before stat, since stat would otherwise examine path_ itself.
  const TPString paths[] = {
      TPString((tree_.path() + "/missing.afm").c_str()),
      TPString(directory.c_str()),
      TPString(u"/tmp/\u0100.afm"),  // no file name can hold this character
      TPString::stringWithCString(std::string(path_ + '\0' + "x", path_.size() + 2)),
  };
  for (const TPString& path : paths) {
    EXPECT_FALSE(safelyMappedMutableDataForFile(path)) << path.displayBytes();
  }
}

}  // namespace
