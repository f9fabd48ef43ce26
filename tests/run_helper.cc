// SPDX-License-Identifier: MIT
#include "run_helper.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "cache/processor_suffix.h"

namespace fs = std::filesystem;

TempTree::TempTree(const std::string& base) {
  // mkdtemp replaces the trailing XXXXXX in place, so pattern holds the created directory's path
  // afterwards.
  std::string pattern =
      ((base.empty() ? fs::temp_directory_path() : fs::path(base)) / "offerscan-test-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
  ::chmod(path_.c_str(), 0755);  // reachable by a test that drops to another user
  mkdir("home");
  mkdir("root");
}

TempTree::~TempTree() {
  std::error_code ignored;
  // Restore permissions a test took away, so that the tree can be removed.
  for (auto it = fs::recursive_directory_iterator(path_, fs::directory_options::skip_permission_denied, ignored);
       it != fs::recursive_directory_iterator(); it.increment(ignored)) {
    // Symbolic links are skipped because chmod follows them and could change a mode outside the
    // tree.
    if (it->is_directory(ignored) && !it->is_symlink(ignored)) ::chmod(it->path().c_str(), 0755);
  }
  // Errors are collected and ignored so the destructor never throws.
  fs::remove_all(path_, ignored);
}

std::string TempTree::cachePath() const { return servicesDir() + "/.cache_4_0" + processorSuffix; }

std::string TempTree::appListPath() const { return servicesDir() + "/.applist" + processorSuffix; }

std::string TempTree::write(const std::string& relative, const std::string& contents, mode_t mode) const {
  fs::path file = fs::path(path_) / relative;
  fs::create_directories(file.parent_path());
  // The temporary stream is closed at the end of this statement, so the contents are on disk
  // before the mode is applied.
  std::ofstream(file, std::ios::binary | std::ios::trunc) << contents;
  ::chmod(file.c_str(), mode);
  return file.string();
}

std::string TempTree::mkdir(const std::string& relative) const {
  fs::path directory = fs::path(path_) / relative;
  fs::create_directories(directory);
  return directory.string();
}

StartedRun startOfferscanBinary(const TempTree& tree, const std::vector<std::string>& arguments,
                                const RunOptions& options) {
  // Joined with the process id, the counter gives each run its own output file names within one
  // test process, such as ".stdout-4242-3".
  static int counter = 0;
  StartedRun run;
  std::string tag = std::to_string(::getpid()) + "-" + std::to_string(++counter);
  run.outPath = tree.path() + "/.stdout-" + tag;
  run.errPath = tree.path() + "/.stderr-" + tag;
  run.pid = ::fork();
  if (run.pid < 0) throw std::runtime_error("fork failed");
  if (run.pid == 0) {
    // A caller's descriptor replaces the output file; outPath is then never created, and reading
    // it later yields an empty string.
    int out = options.standardOutput >= 0 ? options.standardOutput
                                          : ::open(run.outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int err = ::open(run.errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::dup2(out, STDOUT_FILENO);
    ::dup2(err, STDERR_FILENO);
    if (options.unsetHome) {
      ::unsetenv("HOME");
    } else {
      ::setenv("HOME", tree.home().c_str(), 1);
    }
    ::setenv("TARN_ROOT", tree.root().c_str(), 1);
    // The group is dropped first, because after setuid to another user the process can no longer
    // change its group. The distinct exit codes 126, 125 and 124 tell which setup step failed.
    if (options.uid >= 0 && (::setgid(options.uid) != 0 || ::setuid(options.uid) != 0)) _exit(126);
    if (!options.workingDirectory.empty() && ::chdir(options.workingDirectory.c_str()) != 0) _exit(125);
    if (options.timeLimitSeconds != 0) ::alarm(options.timeLimitSeconds);  // survives the exec
    if (options.umask >= 0) ::umask(static_cast<mode_t>(options.umask));
    // A zero limit means none is set, here and for descriptors below.
    if (options.fileSizeLimit != 0) {
      struct rlimit limit = {options.fileSizeLimit, options.fileSizeLimit};
      if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(124);
    }
    if (options.descriptorLimit != 0) {
      struct rlimit limit = {options.descriptorLimit, options.descriptorLimit};
      if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) _exit(124);
    }
    std::vector<char*> argv;
    std::string program = options.program.empty() ? OFFERSCAN_BINARY : options.program;
    argv.push_back(program.data());
    // execv takes non-const char pointers, so the arguments are copied into strings whose buffers
    // live until the exec.
    std::vector<std::string> copies = arguments;
    for (std::string& a : copies) argv.push_back(a.data());
    argv.push_back(nullptr);
    ::execv(program.c_str(), argv.data());
    _exit(127);
  }
  return run;
}

RunResult finishOfferscanBinary(const StartedRun& run) {
  int status = 0;
  // Retries only when a signal interrupted the wait. Any other failure leaves status at 0, which
  // reads as a normal exit with 0.
  while (::waitpid(run.pid, &status, 0) < 0 && errno == EINTR) {
  }
  return resultOfEndedRun(run, status);
}

RunResult resultOfEndedRun(const StartedRun& run, int status) {
  RunResult result;
  // A run ended by a signal is reported as 128 plus its number, the way the shell does. The
  // reliability tests compare against 128 + SIGTERM this way.
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  result.out = readFile(run.outPath);
  result.err = readFile(run.errPath);
  ::unlink(run.outPath.c_str());
  ::unlink(run.errPath.c_str());
  return result;
}

RunResult runOfferscanBinary(const TempTree& tree, const std::vector<std::string>& arguments,
                             const RunOptions& options) {
  return finishOfferscanBinary(startOfferscanBinary(tree, arguments, options));
}

RunResult runInspectBinary(const TempTree& tree, const std::vector<std::string>& arguments) {
  RunOptions options;
  options.program = OFFERSCAN_INSPECT_BINARY;
  return runOfferscanBinary(tree, arguments, options);
}

// A file that cannot be opened yields an empty string, since nothing is inserted from its buffer.
std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream contents;
  contents << in.rdbuf();
  return contents.str();
}

bool fileExists(const std::string& path) {
  struct stat info;
  // lstat makes a dangling or looping symbolic link count as present, which the lock tests need.
  return ::lstat(path.c_str(), &info) == 0;
}

void chownTree(const std::string& path, int uid) {
  // A file left to root would let a test pass for the wrong reason.
  auto give = [uid](const std::string& file) {
    // lchown changes a link itself, never what it names.
    if (::lchown(file.c_str(), uid, uid) != 0) {
      throw std::runtime_error("chown " + file + ": " + std::strerror(errno));
    }
  };
  give(path);
  std::error_code ignored;
  for (auto it = fs::recursive_directory_iterator(path, ignored); it != fs::recursive_directory_iterator();
       it.increment(ignored)) {
    give(it->path());
  }
}

void ageFile(const std::string& path, double secondsAgo) {
  struct timeval now;
  ::gettimeofday(&now, nullptr);
  // A negative age dates the file ahead of now: -30 gives now plus 30 seconds.
  double when = static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_usec) / 1e6 - secondsAgo;
  struct timeval times[2];
  // Access and modification times get the same value. For when = 1000.25, tv_sec is 1000 and
  // tv_usec is 250000.
  times[0].tv_sec = times[1].tv_sec = static_cast<time_t>(when);
  times[0].tv_usec = times[1].tv_usec = static_cast<suseconds_t>((when - static_cast<double>(times[0].tv_sec)) * 1e6);
  ::lutimes(path.c_str(), times);
}
