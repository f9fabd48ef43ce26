// SPDX-License-Identifier: MIT
// Faults around a run: a full file system, a cache path that cannot be
// replaced, unreadable and changing providers, link loops, named pipes and
// paths at the length limit. The run ends with the right status and message,
// never hangs or crashes, keeps the old cache when it cannot install a new
// one, and whatever it installs is a valid cache.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

#include "provider_fixtures.h"
#include "run_helper.h"
#include "strings_file_bytes.h"
#include "under_sanitizer.h"

namespace {

namespace fs = std::filesystem;

constexpr int nobody = 65534;
constexpr unsigned timeLimit = 60;  // a hang fails the test instead of blocking the suite
const std::string couldNotCreate = "offerscan: could not create cache file.\n";

std::string requestText(const std::string& name) {
  return "Message: " + name + "\nPort: P\nSend Type: t\nMenu Item: " + name + "\n";
}

std::string servicesPlist(const std::string& name) {
  return "{ TPServices = ({ TPMessage = " + name +
         "; TPPortName = P; TPSendTypes = (s); TPMenuItem = { default = " + name + "; }; }); }";
}

RunOptions bounded() {
  RunOptions options;
  options.timeLimitSeconds = timeLimit;
  return options;
}

// As root, permissions bite only for another user: the run then works as
// nobody in a home that nobody owns.
RunOptions asOwnerOfHome(const TempTree& tree) {
  RunOptions options = bounded();
  if (::geteuid() == 0) {
    chownTree(tree.home(), nobody);
    options.uid = nobody;
  }
  return options;
}

// A small tmpfs mounted on a directory for the life of the object; mounted()
// is false where the machine does not allow it.
class SmallFileSystem {
 public:
  SmallFileSystem(const std::string& directory, const std::string& options) : directory_(directory) {
    mounted_ = ::mount("tmpfs", directory.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) == 0;
  }
  ~SmallFileSystem() {
    if (mounted_) ::umount2(directory_.c_str(), MNT_DETACH);
  }
  SmallFileSystem(const SmallFileSystem&) = delete;
  SmallFileSystem& operator=(const SmallFileSystem&) = delete;
  bool mounted() const { return mounted_; }

 private:
  std::string directory_;
  bool mounted_ = false;
};

// Fills the file system that holds directory: one file takes every free
// block, then empty files take every free inode when inodes is set. Names
// begin with "." so that the search passes them over.
void fillFileSystem(const std::string& directory, bool inodes) {
  int fd = ::open((directory + "/.filler").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(fd, 0);
  std::string block(4096, 'x');
  while (::write(fd, block.data(), block.size()) > 0) {
  }
  ::close(fd);
  for (int i = 0; inodes && i < 100000; ++i) {
    int empty = ::open((directory + "/.empty" + std::to_string(i)).c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    if (empty < 0) break;
    ::close(empty);
  }
}

TEST(Faults, AFullFileSystemKeepsTheOldCacheAndLeavesNoLock) {
  struct Case {
    const char* what;
    bool inodes;  // also no free inode: not even the lock file can be made
  };
  for (Case c : {Case{"no free block", false}, Case{"no free block or inode", true}}) {
    SCOPED_TRACE(c.what);
    TempTree tree;
    tree.mkdir("home/.plinth/services");
    SmallFileSystem small(tree.servicesDir(), "size=64k,nr_inodes=64,mode=0755");
    if (!small.mounted()) GTEST_SKIP() << "cannot mount a tmpfs here: " << std::strerror(errno);
    addBundleProviders(tree, 0, 10);
    ASSERT_EQ(runOfferscanBinary(tree, {}, bounded()).status, 0);
    const std::string oldCache = readValidCache(tree);
    addBundleProviders(tree, 10, 40);
    fillFileSystem(tree.servicesDir(), c.inodes);

    RunResult run = runOfferscanBinary(tree, {}, bounded());
    EXPECT_EQ(run.status, 1);
    // Without an inode the image cannot even be made in the directory.
    EXPECT_EQ(run.err, couldNotCreate + ("offerscan: " + (c.inodes ? tree.servicesDir() : tree.cachePath())) +
                           ": No space left on device.\n");
    EXPECT_EQ(readFile(tree.cachePath()), oldCache);
    EXPECT_FALSE(fileExists(tree.lockPath()));

    // With room again, the next run builds.
    for (const fs::directory_entry& entry : fs::directory_iterator(tree.servicesDir())) {
      if (entry.path().filename().string().rfind(".empty", 0) == 0 || entry.path().filename() == ".filler") {
        fs::remove(entry.path());
      }
    }
    RunResult again = runOfferscanBinary(tree, {}, bounded());
    EXPECT_EQ(again.status, 0);
    EXPECT_EQ(again.err, "");
    EXPECT_EQ(decodedCache(tree).entries.size(), 40u);
  }
}

TEST(Faults, ACachePathThatCannotBeReplacedFailsAndRemovesTheLock) {
  TempTree tree;
  addBundleProviders(tree, 0, 3);
  // A directory that is not empty: the lock file cannot be moved onto it.
  tree.write(tree.cachePath().substr(tree.path().size() + 1) + "/kept", "kept");
  RunResult run = runOfferscanBinary(tree, {}, bounded());
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, couldNotCreate + ("offerscan: " + tree.cachePath()) + ": Is a directory.\n");
  EXPECT_EQ(readFile(tree.cachePath() + "/kept"), "kept");
  EXPECT_FALSE(fileExists(tree.lockPath()));
}

// A umask without owner write: the lock and the image are written through
// the descriptors that created them, never opened again by path, and the
// directories the run makes stay writable by their owner. The cache is
// installed readable and writable by its owner whatever the umask: one of
// mode 000 (umask 777) would pass for installed and be read by no one.
TEST(Faults, AUmaskWithoutOwnerWriteStillInstalls) {
  for (int mask : {0222, 0277, 0777}) {
    for (bool servicesDirectoryExists : {true, false}) {
      SCOPED_TRACE("umask " + std::to_string(mask) + (servicesDirectoryExists ? "" : ", a new account"));
      TempTree tree;
      addBundleProviders(tree, 0, 3);
      if (servicesDirectoryExists) tree.mkdir("home/.plinth/services");
      RunOptions options = asOwnerOfHome(tree);
      options.umask = mask;
      // The second run replaces the read-only cache the first one made.
      for (int run = 0; run < 2; ++run) {
        RunResult result = runOfferscanBinary(tree, {}, options);
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.err, "");
        EXPECT_EQ(decodedCache(tree).entries.size(), 3u);
        EXPECT_FALSE(fileExists(tree.lockPath()));
      }
      struct stat info;
      ASSERT_EQ(::stat(tree.cachePath().c_str(), &info), 0);
      EXPECT_EQ(info.st_mode & 0777, (0644u & ~static_cast<unsigned>(mask)) | 0600u);
      decodedCache(tree);  // the owner reads it
    }
  }
}

// A listing that cannot be written fails the run (status 1, with a
// message); with -v the old cache then stays, as for any failed run.
TEST(Faults, OutputThatCannotBeWrittenFailsTheRun) {
  const std::string cannotWrite = "offerscan: error writing standard output.\n";
  struct Case {
    std::vector<std::string> arguments;
    int status;
    std::string err;
    bool installs;
  };
  for (const Case& c : {Case{{"-d"}, 1, cannotWrite, false}, Case{{"-v"}, 1, cannotWrite, false},
                        Case{{"-v", "-d"}, 1, cannotWrite, false}, Case{{}, 0, "", true}}) {
    SCOPED_TRACE(c.arguments.empty() ? "no option" : c.arguments[0]);
    TempTree tree;
    const std::string oldCache = installCacheOfBundles(tree, 2);
    addBundleProviders(tree, 2, 5);
    RunOptions options = bounded();
    options.standardOutput = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
    ASSERT_GE(options.standardOutput, 0);
    RunResult run = runOfferscanBinary(tree, c.arguments, options);
    ::close(options.standardOutput);
    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(run.err, c.err);
    EXPECT_EQ(decodedCache(tree).entries.size(), c.installs ? 5u : 2u);
    if (!c.installs) {
      EXPECT_EQ(readFile(tree.cachePath()), oldCache);
    }
    EXPECT_FALSE(fileExists(tree.lockPath()));
  }
}

// A listing piped to a reader that has gone: the run dies of SIGPIPE, as
// programs do, but removes its lock first; the old cache stays.
TEST(Faults, AReaderThatGoesAwayLeavesNoLock) {
  TempTree tree;
  const std::string oldCache = installCacheOfBundles(tree, 2);
  addBundleProviders(tree, 2, 5);
  int ends[2];
  ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
  ::close(ends[0]);
  RunOptions options = bounded();
  options.standardOutput = ends[1];
  RunResult run = runOfferscanBinary(tree, {"-v"}, options);
  ::close(ends[1]);
  struct sigaction pipeAction;
  ::sigaction(SIGPIPE, nullptr, &pipeAction);
  if (pipeAction.sa_handler == SIG_IGN) {
    // Started with SIGPIPE ignored, the run meets a write error instead.
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "offerscan: error writing standard output.\n");
  } else {
    EXPECT_EQ(run.status, 128 + SIGPIPE);
  }
  EXPECT_EQ(readFile(tree.cachePath()), oldCache);
  EXPECT_FALSE(fileExists(tree.lockPath()));
}

// A search the system cannot carry out is a failure, never an empty
// directory: running out of descriptors or memory, or an I/O error, while a
// search directory is listed ends the run with the path and the error, and
// the old cache stays. Only "not there" and "not allowed" mean missing.
TEST(Faults, ResourceErrorsWhileADirectoryIsListedFailTheRun) {
  struct Case {
    int error;
    bool fails;
  };
  for (Case c : {Case{EIO, true}, Case{ENOMEM, true}, Case{EMFILE, true}, Case{ENFILE, true}, Case{EACCES, false},
                 Case{ENOENT, false}}) {
    SCOPED_TRACE(std::strerror(c.error));
    TempTree tree;
    const std::string oldCache = installCacheOfBundles(tree, 2);
    addBundleProviders(tree, 2, 3);
    tree.write("root/LocalLibrary/Services/Other.plist", servicesPlist("local"));
    RunOptions options = bounded();
    options.program = OFFERSCAN_FAULTY_BINARY;
    const std::string listed = tree.home() + "/Library/Services";
    RunResult run = runOfferscanBinary(tree, {"getdents64", std::to_string(c.error), "/Library/Services"}, options);
    if (c.fails) {
      EXPECT_EQ(run.status, 1);
      EXPECT_EQ(run.err, "offerscan: " + listed + ": " + std::strerror(c.error) + ".\n");
      EXPECT_EQ(readFile(tree.cachePath()), oldCache);
    } else {
      // Passed over as a directory that cannot be listed; the others count.
      EXPECT_EQ(run.status, 0);
      EXPECT_EQ(run.err, "");
      EXPECT_EQ(messages(decodedCache(tree)), std::vector<std::string>{"local"});
    }
    EXPECT_FALSE(fileExists(tree.lockPath()));
  }
}

// A parent that left nearly every descriptor open: whatever number is left,
// the run installs the whole cache or fails and keeps the old one; it never
// installs a cache that misses providers.
TEST(Faults, ARunWithFewDescriptorsLeftNeverInstallsAPartialCache) {
  // Without descriptors the sanitizers' runtime cannot look at memory (it
  // does so through a pipe) and reports objects it cannot read as broken.
  if (underSanitizer) GTEST_SKIP() << "the sanitizers' runtime needs descriptors of its own";
  TempTree tree;
  const std::string oldCache = installCacheOfBundles(tree, 2);
  addBundleProviders(tree, 2, 3);
  tree.write("root/LocalLibrary/Services/Local.app/Info.plist", servicesPlist("local"));
  tree.write("root/LocalLibrary/Services/Local.app/French.lproj/ServicesMenu.strings", "\"local\" = \"locale\";\n");
  RunResult whole = runOfferscanBinary(tree, {"-d"}, bounded());
  ASSERT_EQ(whole.status, 0);
  const std::size_t services = 4;
  int failed = 0, installed = 0;
  for (unsigned long limit = 4; limit <= 24; ++limit) {
    SCOPED_TRACE("descriptors below " + std::to_string(limit));
    tree.write(tree.cachePath().substr(tree.path().size() + 1), oldCache);
    RunOptions options = bounded();
    options.descriptorLimit = limit;
    RunResult run = runOfferscanBinary(tree, {}, options);
    if (run.status == 127) continue;  // too few even to load the program
    if (run.status == 0) {
      ++installed;
      EXPECT_EQ(run.err, "");
      EXPECT_EQ(decodedCache(tree).entries.size(), services);
    } else {
      ++failed;
      EXPECT_EQ(run.status, 1);
      // The path that could not be opened or listed, and why.
      EXPECT_TRUE(run.err.starts_with("offerscan: ") && run.err.ends_with(": Too many open files.\n")) << run.err;
      EXPECT_EQ(readFile(tree.cachePath()), oldCache);
    }
    EXPECT_FALSE(fileExists(tree.lockPath())) << run.err;
    if (HasFailure()) return;
  }
  EXPECT_GT(failed, 0);
  EXPECT_GT(installed, 0);
}

// An I/O error reading a provider's file skips that provider with a
// message, as any other unreadable provider; the rest are installed.
TEST(Faults, AProviderFileThatFailsWithAnIOErrorIsSkippedWithAMessage) {
  const std::string services = "home/Library/Services/";
  for (std::string failing : {"Bad.plist", "Plain", "Bad.app/Info.plist", "ServicesMenu.strings"}) {
    SCOPED_TRACE(failing);
    TempTree tree;
    addBundleProvider(tree, "home/Library/Services", 1);
    tree.write(services + "Bad.plist", servicesPlist("badPlist"));
    tree.write(services + "Plain", requestText("badPlain"));
    tree.write(services + "Bad.app/Info.plist", servicesPlist("badBundle"));
    tree.write(services + "Open.app/Info.plist",
               "{ TPServices = ({ TPMessage = Open; TPPortName = P; TPSendTypes = (s); "
               "TPMenuItem = { default = Open; French = Open; }; }); }");
    tree.write(services + "Open.app/French.lproj/ServicesMenu.strings", "\"Open\" = \"Ouvrir\";\n");
    RunOptions options = bounded();
    options.program = OFFERSCAN_FAULTY_BINARY;
    RunResult run = runOfferscanBinary(tree, {"pread", std::to_string(EIO), "/" + failing}, options);
    EXPECT_EQ(run.status, 0);
    std::string path = tree.home() + "/Library/Services/" + failing;
    std::string provider = path;
    if (failing == "Bad.app/Info.plist") provider = tree.home() + "/Library/Services/Bad.app";
    // A strings file is skipped alone: the provider keeps its other titles.
    if (failing == "ServicesMenu.strings") {
      path = provider = tree.home() + "/Library/Services/Open.app/French.lproj/ServicesMenu.strings";
    }
    EXPECT_EQ(run.err, "Skipping file " + provider + " due to exception: TPFileReadException: " + path +
                           ": Input/output error\n");
    std::vector<std::string> expected = {"badBundle", "badPlist", "Open", "badPlain", "service1"};
    if (failing == "Bad.plist") expected.erase(expected.begin() + 1);
    if (failing == "Plain") expected.erase(expected.begin() + 3);
    if (failing == "Bad.app/Info.plist") expected.erase(expected.begin());
    DecodedCache cache = decodedCache(tree);
    EXPECT_EQ(messages(cache), expected);
    auto open = std::find_if(cache.entries.begin(), cache.entries.end(),
                             [](const DecodedEntry& e) { return e.message == "Open"; });
    ASSERT_NE(open, cache.entries.end());
    EXPECT_EQ(open->menuItems.size(), failing == "ServicesMenu.strings" ? 2u : 3u);
  }
}

// Under a file-size limit below the image, the write fails (no SIGXFSZ
// ends the run): status 1, the message, no lock, and the old cache.
TEST(Faults, AWritePastTheFileSizeLimitFailsTheRun) {
  TempTree tree;
  const std::string oldCache = installCacheOfBundles(tree, 2);
  addBundleProviders(tree, 2, 200);
  const unsigned long limit = 8192;
  ASSERT_LT(oldCache.size(), limit);
  RunOptions options = bounded();
  options.fileSizeLimit = limit;
  RunResult run = runOfferscanBinary(tree, {}, options);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, couldNotCreate + "offerscan: " + tree.cachePath() + ": File too large.\n");
  EXPECT_EQ(readFile(tree.cachePath()), oldCache);
  EXPECT_FALSE(fileExists(tree.lockPath()));
  EXPECT_EQ(std::distance(fs::directory_iterator(tree.servicesDir()), fs::directory_iterator()), 1);
  // Without the limit the same tree installs an image larger than it.
  ASSERT_EQ(runOfferscanBinary(tree, {}, bounded()).status, 0);
  EXPECT_GT(readValidCache(tree).size(), limit);
}

TEST(Faults, UnreadableProvidersAreSkippedAndTheRestInstalled) {
  TempTree tree;
  const std::string services = "home/Library/Services/";
  addBundleProvider(tree, "home/Library/Services", 1);
  tree.write(services + "Closed.app/Info.plist", servicesPlist("closedBundle"));
  tree.write(services + "Hidden.app/Info.plist", servicesPlist("hiddenInfo"), 0000);
  tree.write(services + "Text.service/services", requestText("hiddenText"), 0000);
  tree.write(services + "Locked.plist", servicesPlist("lockedPlist"), 0000);
  tree.write(services + "Plain", requestText("lockedPlain"), 0000);
  tree.write(services + "Tool", elfWithSections(requestText("lockedTool")), 0111);
  // A readable provider whose translations and executable cannot be read.
  tree.write(services + "Open.app/Info.plist",
             "{ TPServices = ({ TPMessage = open; TPPortName = P; TPSendTypes = (s); TPMenuItem = { default = Open; "
             "}; }, { TPMessage = run; TPPortName = P; TPSendTypes = (s); TPMenuItem = { default = Run; }; "
             "TPExecutable = Runner; }); }");
  tree.write(services + "Open.app/French.lproj/ServicesMenu.strings", "\"Open\" = \"Ouvrir\";\n", 0000);
  tree.write(services + "Open.app/Runner", "#!/bin/sh\n", 0111);
  tree.write("root/LocalLibrary/Services/Shut/Inside.plist", servicesPlist("shutDirectory"));
  RunOptions options = asOwnerOfHome(tree);
  ::chmod((tree.home() + "/" + services.substr(5) + "Closed.app").c_str(), 0000);
  ::chmod((tree.root() + "/LocalLibrary/Services").c_str(), 0000);

  RunResult run = runOfferscanBinary(tree, {}, options);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "");
  DecodedCache cache = decodedCache(tree);
  // Of Open.app, the service without an executable of its own; its title
  // stays untranslated.
  EXPECT_EQ(messages(cache), (std::vector<std::string>{"open", "service1"}));
  ASSERT_FALSE(cache.entries.empty());
  EXPECT_EQ(cache.entries[0].menuItems, (std::vector<std::pair<std::string, std::string>>{{"default", "Open"}}));
}

TEST(Faults, ProvidersThatChangeWhileTheyAreReadNeverBreakTheCache) {
  TempTree tree;
  const std::string services = tree.mkdir("home/Library/Services");
  addBundleProviders(tree, 0, 5);
  const std::string bundle = services + "/Changing.app";
  fs::create_directories(bundle + "/French.lproj");
  struct Versions {
    std::string path, a, b;
  };
  const std::vector<Versions> files = {
      {services + "/Changing.plist", servicesPlist("plistA"),
       "{ TPServices = ({ TPMessage = plistB; TPPortName = Q; TPReturnTypes = (r, s, t); "
       "TPMenuItem = { default = B; German = Bee; }; TPKeyEquivalent = { default = b; }; }); }"},
      {bundle + "/Info.plist", servicesPlist("bundleA") + "\n",
       "{ TPServices = ({ TPMessage = bundleB; TPPortName = Q; TPSendTypes = (x); TPMenuItem = { default = Open; }; "
       "TPExecutable = Changing; }); }"},
      {bundle + "/Changing", elfWithSections(), "#!/bin/sh\nexit 0\n"},
      {bundle + "/French.lproj/ServicesMenu.strings", "\"Open\" = \"Ouvrir\";\n", utf16File(u"\"Open\" = \"X\";")},
      {services + "/Plain", requestText("plainA"), requestText("plainB") + requestText("plainC")},
      {services + "/Tool", elfWithSections(requestText("toolA")),
       elfWithSections(requestText("toolB") + "Timeout: 9\n")},
  };
  for (const Versions& v : files) {
    std::ofstream(v.path, std::ios::binary) << v.a;
    ::chmod(v.path.c_str(), 0755);
  }

  // Rewrites every file in turn: truncated, then written a piece at a time;
  // or replaced at once by a rename, sometimes by a named pipe.
  std::atomic<bool> stop{false};
  std::atomic<long> changes{0};
  std::thread changer([&] {
    for (unsigned round = 0; !stop; ++round) {
      for (const Versions& v : files) {
        const std::string& text = round % 2 ? v.b : v.a;
        if (round % 3 == 2) {
          std::string temporary = v.path + ".swap";
          if (round % 5 == 0) {
            ::mkfifo(temporary.c_str(), 0755);
          } else {
            std::ofstream(temporary, std::ios::binary) << text;
            ::chmod(temporary.c_str(), 0755);
          }
          ::rename(temporary.c_str(), v.path.c_str());
        } else {
          int fd = ::open(v.path.c_str(), O_WRONLY | O_TRUNC | O_NONBLOCK);
          struct stat info;
          if (fd >= 0 && (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))) {
            ::close(fd);  // a pipe swapped in last round: never written to
            fd = -1;
          }
          if (fd < 0) {
            ::unlink(v.path.c_str());
            fd = ::open(v.path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0755);
          }
          for (std::size_t at = 0; fd >= 0 && at < text.size(); at += 7) {
            if (::write(fd, text.data() + at, std::min<std::size_t>(7, text.size() - at)) < 0) break;
          }
          if (fd >= 0) ::close(fd);
        }
        ++changes;
      }
    }
  });
  int runs = 0;
  for (; runs < 20; ++runs) {
    RunResult run = runOfferscanBinary(tree, {}, bounded());
    ASSERT_EQ(run.status, 0) << run.err;
    decodedCache(tree);  // checks the installed cache
    EXPECT_FALSE(fileExists(tree.lockPath()));
  }
  stop = true;
  changer.join();
  EXPECT_GT(changes.load(), 0);
}

TEST(Faults, SymbolicLinkLoopsAndLinksToDirectories) {
  TempTree tree;
  const std::string services = tree.mkdir("home/Library/Services");
  addBundleProvider(tree, "home/Library/Services", 1);
  std::string elsewhere = tree.write("elsewhere/Real.app/Info.plist", servicesPlist("linkedBundle"));
  elsewhere = elsewhere.substr(0, elsewhere.rfind('/'));
  std::string loops = tree.write("elsewhere/Loops.app/Info.plist", servicesPlist("loopsInside"));
  loops = loops.substr(0, loops.rfind('/'));
  fs::create_symlink("Self", services + "/Self");
  fs::create_symlink("Self.app", services + "/Self.app");
  fs::create_symlink("Self.plist", services + "/Self.plist");
  fs::create_symlink("B.service", services + "/A.service");
  fs::create_symlink("A.service", services + "/B.service");
  fs::create_symlink(".", services + "/Here.app");
  fs::create_symlink("..", services + "/Up.service");
  fs::create_symlink(tree.path(), services + "/Tree");
  fs::create_symlink(elsewhere, services + "/Linked.app");
  fs::create_symlink(loops, services + "/Loops.app");
  fs::create_symlink(tree.path() + "/nowhere", services + "/Dangling.plist");
  // Inside a bundle: its executable, its request text and a language
  // directory are loops; another language directory is a link upwards.
  fs::create_symlink("Loops", loops + "/Loops");
  fs::create_symlink("services", loops + "/services");
  fs::create_symlink("French.lproj", loops + "/French.lproj");
  fs::create_symlink("..", loops + "/German.lproj");
  fs::create_symlink("Inner", loops + "/Inner");

  RunResult run = runOfferscanBinary(tree, {services + "/Here.app"}, bounded());
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "");
  // The search directory is also walked a second time through its link.
  EXPECT_EQ(messages(decodedCache(tree)), (std::vector<std::string>{"linkedBundle", "loopsInside", "service1",
                                                                    "linkedBundle", "loopsInside", "service1"}));
}

TEST(Faults, NamedPipesNeverHangTheRun) {
  TempTree tree;
  const std::string services = tree.mkdir("home/Library/Services");
  addBundleProvider(tree, "home/Library/Services", 1);
  auto pipe = [&](const std::string& path, mode_t mode = 0644) {
    fs::create_directories(fs::path(path).parent_path());
    ASSERT_EQ(::mkfifo(path.c_str(), mode), 0) << path;
  };
  pipe(services + "/Pipe");
  pipe(services + "/Pipe.plist");
  pipe(services + "/Pipe.app/Info.plist");
  pipe(services + "/Resource.app/Resources/Info.plist");
  pipe(services + "/Text.service/services");
  pipe(services + "/Script.app/Script", 0755);  // the executable: not runnable
  tree.write("home/Library/Services/Script.app/Info.plist", servicesPlist("pipeExecutable"));
  pipe(services + "/Open.app/French.lproj/ServicesMenu.strings");
  tree.write("home/Library/Services/Open.app/Info.plist", servicesPlist("open"));
  pipe(tree.path() + "/listed");
  tree.mkdir("home/.plinth/services");
  pipe(tree.appListPath());

  RunResult run = runOfferscanBinary(tree, {}, bounded());
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(messages(decodedCache(tree)), (std::vector<std::string>{"open", "service1"}));

  // A pipe named in the application list.
  ::unlink(tree.appListPath().c_str());
  tree.write(tree.appListPath().substr(tree.path().size() + 1), tree.path() + "/listed" + '\0');
  run = runOfferscanBinary(tree, {}, bounded());
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(messages(decodedCache(tree)), (std::vector<std::string>{"open", "service1"}));
}

// An empty language key, a language that strips to nothing, or an empty
// translation gives no pair: a 0 word would end a pair list early for every
// reader of the cache and hide the pairs after it.
TEST(Faults, EmptyLanguagesAndTranslationsNeverEndAPairList) {
  using Titles = std::vector<std::pair<std::string, std::string>>;
  using Keys = std::vector<std::pair<std::string, uint32_t>>;
  TempTree tree;
  const std::string services = "home/Library/Services/";
  // The list would begin with a 0 word: the service has no title at all.
  tree.write(services + "Empty.plist",
             "{ TPServices = ( { TPMessage = open; TPPortName = P; TPSendTypes = (x); TPMenuItem = { \"\" = A; "
             "}; } ); }");
  tree.write(services + "Open.app/Info.plist",
             "{ TPServices = ({ TPMessage = bundle; TPPortName = P; TPSendTypes = (s); TPMenuItem = { default = "
             "Open; \" \" = Blank; French = Open; }; TPKeyEquivalent = { \"\" = k; French = q; }; }); }");
  const std::string translations[][2] = {{"French", "\"Open\" = \"\";\n\"q\" = \"\";\n"},
                                         {"German", "\"Open\" = \"Offnen\";\n\"q\" = \"Q\";\n"}};
  for (const std::string* t : {translations[0], translations[1]}) {
    tree.write(services + "Open.app/" + t[0] + ".lproj/ServicesMenu.strings", t[1]);
    tree.write(services + "Text.service/" + t[0] + ".lproj/ServicesMenu.strings", t[1]);
  }
  tree.write(services + "Text.service/services",
             "Message: text\nPort: P\nSend Type: s\nMenu Item: Open\n"
             "Key Equivalent: q\n");

  RunResult run = runOfferscanBinary(tree, {"-v"}, bounded());
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "");
  DecodedCache cache = decodedCache(tree);  // checks every rule of the format
  ASSERT_EQ(messages(cache), (std::vector<std::string>{"bundle", "text"}));
  const DecodedEntry& bundle = cache.entries[0];
  EXPECT_EQ(bundle.menuItems, (Titles{{"default", "Open"}, {"french", "Open"}, {"German", "Offnen"}}));
  EXPECT_EQ(bundle.keyEquivalents, (Keys{{"french", 'q'}, {"German", 'Q'}}));
  const DecodedEntry& text = cache.entries[1];
  EXPECT_EQ(text.menuItems, (Titles{{"default", "Open"}, {"German", "Offnen"}}));
  EXPECT_EQ(text.keyEquivalents, (Keys{{"default", 'q'}, {"German", 'Q'}}));
  RunResult inspected = runInspectBinary(tree, {});
  EXPECT_EQ(inspected.status, 0) << inspected.err;
  EXPECT_EQ(inspected.out, run.out);
}

// A directory below the tree whose path, joined with "/" and a name of
// nameLength bytes, is exactly length bytes long.
std::string directoryForPathLength(const TempTree& tree, std::size_t length, std::size_t nameLength) {
  std::string directory = tree.path() + "/long" + std::to_string(length) + "-" + std::to_string(nameLength);
  std::size_t wanted = length - nameLength - 1;
  std::size_t remaining = wanted - directory.size();
  while (remaining > 201) {
    std::size_t component = remaining == 202 ? 199 : 200;  // never leave the "/" alone
    directory += '/';
    directory.append(component, 'd');
    remaining -= component + 1;
  }
  directory += '/';
  directory.append(remaining - 1, 'd');
  EXPECT_EQ(directory.size(), wanted);
  fs::create_directories(directory);
  return directory;
}

TEST(Faults, ProviderPathsAtTheLengthLimit) {
  struct Case {
    std::size_t length;
    bool requestTextRead;  // paths of 1024 bytes or more get no request text
  };
  for (Case c : {Case{1023, true}, Case{1024, false}, Case{1025, false}}) {
    SCOPED_TRACE(c.length);
    TempTree tree;
    std::string plain = directoryForPathLength(tree, c.length, 5);
    std::ofstream(plain + "/Plain", std::ios::binary) << requestText("plain");
    std::string object = directoryForPathLength(tree, c.length, 4);
    std::ofstream(object + "/Tool", std::ios::binary) << elfWithSections(requestText("tool"));
    std::string plist = directoryForPathLength(tree, c.length, 7);
    std::ofstream(plist + "/P.plist", std::ios::binary) << servicesPlist("plist");
    // A bundle whose request text would be read at this length.
    std::string bundle = directoryForPathLength(tree, c.length - 9, 9);
    fs::create_directories(bundle + "/T.service");
    std::ofstream(bundle + "/T.service/services", std::ios::binary) << requestText("bundle");

    RunResult run = runOfferscanBinary(tree, {plain, object, plist, bundle}, bounded());
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
    std::vector<std::string> expected;
    if (c.requestTextRead) expected = {"plain", "tool"};
    expected.push_back("plist");  // the property-list road has no buffer to fit
    if (c.requestTextRead) expected.push_back("bundle");
    EXPECT_EQ(messages(decodedCache(tree)), expected);
  }
}

}  // namespace
