// SPDX-License-Identifier: MIT
// Runs the built offerscan in a temporary HOME and TARN_ROOT and captures
// its status, standard output and standard error.
#pragma once

#include <sys/types.h>
#include <string>
#include <vector>

struct RunResult {
  int status = -1;  // exit status, or 128 + signal
  std::string out;
  std::string err;
};

/// A temporary tree with home/ and root/ below it, removed on destruction.
class TempTree {
 public:
  /// In base when given, else in the temporary directory.
  explicit TempTree(const std::string& base = "");
  ~TempTree();
  TempTree(const TempTree&) = delete;
  TempTree& operator=(const TempTree&) = delete;

  const std::string& path() const { return path_; }
  std::string home() const { return path_ + "/home"; }
  std::string root() const { return path_ + "/root"; }
  std::string servicesDir() const { return home() + "/.plinth/services"; }
  std::string cachePath() const;
  std::string lockPath() const { return servicesDir() + "/.lock"; }
  std::string appListPath() const;

  /// Writes a file below the tree (relative path), creating its directories.
  std::string write(const std::string& relative, const std::string& contents, mode_t mode = 0644) const;
  /// Creates a directory below the tree with its parents.
  std::string mkdir(const std::string& relative) const;

 private:
  std::string path_;
};

struct RunOptions {
  /// The program to run; the built offerscan when empty.
  std::string program;
  bool unsetHome = false;
  /// The directory the program starts in; the test's own when empty.
  std::string workingDirectory;
  /// Run as this user id (for tests that need permissions to bite as root).
  int uid = -1;
  /// When not 0, the run is killed by SIGALRM after this many seconds (status
  /// 128 + SIGALRM), so that a run that hangs fails its test instead of
  /// blocking the suite.
  unsigned timeLimitSeconds = 0;
  /// The file mode creation mask of the run; the test's own when negative.
  int umask = -1;
  /// A descriptor of the test's (of /dev/full, or of a pipe) that becomes
  /// the run's standard output instead of a file that collects it.
  int standardOutput = -1;
  /// When not 0, the largest file the run may write (RLIMIT_FSIZE), in bytes.
  unsigned long fileSizeLimit = 0;
  /// When not 0, the run may have descriptors below this number only
  /// (RLIMIT_NOFILE): as if its parent had left all others open.
  unsigned long descriptorLimit = 0;
};

/// A run started in the background.
struct StartedRun {
  pid_t pid = -1;
  std::string outPath;
  std::string errPath;
};

StartedRun startOfferscanBinary(const TempTree& tree, const std::vector<std::string>& arguments,
                                const RunOptions& options = {});
/// Waits for a started run and collects what it printed.
RunResult finishOfferscanBinary(const StartedRun& run);
/// What a started run that has ended printed, with its wait status.
RunResult resultOfEndedRun(const StartedRun& run, int waitStatus);

RunResult runOfferscanBinary(const TempTree& tree, const std::vector<std::string>& arguments,
                             const RunOptions& options = {});
/// Runs the built offerscan-inspect the same way.
RunResult runInspectBinary(const TempTree& tree, const std::vector<std::string>& arguments);

std::string readFile(const std::string& path);
bool fileExists(const std::string& path);
/// Gives a file or directory, and everything below it, to the user id;
/// throws when one of them cannot be given.
void chownTree(const std::string& path, int uid);
/// Sets a file's modification time to secondsAgo before now.
void ageFile(const std::string& path, double secondsAgo);
