// SPDX-License-Identifier: MIT
#include "entries/file_tests.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <functional>
#include <string>
#include <vector>

#include "provider_fixtures.h"
#include "run_helper.h"
#include "under_sanitizer.h"

namespace {

// Runs body in a child process (whose user or limits it may change without
// touching the test's) and gives the status the child exits with.
void runInChild(const std::function<int()>& body, int& exitStatus) {
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) ::_exit(body());
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  exitStatus = WEXITSTATUS(status);
}

// Files and whether they can be started.
struct RunnableCase {
  const char* name;
  std::string contents;
  mode_t mode;
  bool runnable;
};
std::vector<RunnableCase> runnableCases() {
  return {
      {"script", "#!/bin/sh\nexit 0\n", 0755, true},
      {"bare #!", "#!", 0700, true},
      {"one byte", "#", 0755, false},
      {"empty", "", 0755, false},
      {"text, no object file", "echo hello\n", 0755, false},
      {"#! but not executable", "#!/bin/sh\n", 0644, false},
      {"reversed magic", "!#/bin/sh\n", 0755, false},
      {"program", elfWithSections(), 0755, true},
      {"program, not executable", elfWithSections(), 0644, false},
  };
}

TEST(IsRunnable, ScriptsRunAndOtherFilesDoNot) {
  TempTree tree;
  for (const RunnableCase& c : runnableCases()) {
    std::string path = tree.write(std::string("bin/") + c.name, c.contents, c.mode);
    EXPECT_EQ(isRunnable(path.c_str()), c.runnable) << c.name;
  }
  const std::string script = tree.path() + "/bin/script";
  const std::string link = tree.path() + "/bin/link";
  ASSERT_EQ(::symlink(script.c_str(), link.c_str()), 0);
  EXPECT_TRUE(isRunnable(link.c_str())) << "a link to a script";
  EXPECT_FALSE(isRunnable((tree.path() + "/bin/missing").c_str()));
  EXPECT_FALSE(isRunnable((tree.path() + "/bin").c_str())) << "a directory";
  EXPECT_FALSE(isRunnable(nullptr));
}

// Execute permission without read permission: the first bytes cannot be
// read, so the file cannot be judged a script. Checked as an ordinary user,
// since root reads every file.
TEST(IsRunnable, ExecutableButUnreadableIsNotRunnable) {
  TempTree tree;
  std::string readable = tree.write("bin/readable", "#!/bin/sh\n", 0755);
  std::string secret = tree.write("bin/secret", "#!/bin/sh\n", 0311);
  ASSERT_EQ(::chmod(tree.path().c_str(), 0755), 0);
  ASSERT_EQ(::chmod((tree.path() + "/bin").c_str(), 0755), 0);
  int status = -1;
  runInChild(
      [&] {
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) return 3;
        return (isRunnable(readable.c_str()) ? 0 : 1) | (isRunnable(secret.c_str()) ? 2 : 0);
      },
      status);
  EXPECT_EQ(status, 0) << "1: the readable script was refused; 2: the unreadable one accepted";
}

}  // namespace

namespace {

TEST(IsRunnable, EachPathIsJudgedOncePerRun) {
  TempTree tree;
  std::string tool = tree.write("bin/tool", "#!/bin/sh\n", 0755);
  resetFileTests();
  EXPECT_TRUE(isRunnable(tool.c_str()));
  ::chmod(tool.c_str(), 0644);
  EXPECT_TRUE(isRunnable(tool.c_str())) << "the first judgement stands for the run";
  resetFileTests();
  EXPECT_FALSE(isRunnable(tool.c_str()));
  resetFileTests();
}

// A judgement that raises (no descriptor left to open the tool with) leaves
// no answer behind: the next service that names the tool has it judged
// again. In a child, whose descriptor limit the test may lower.
TEST(IsRunnable, AJudgementThatRaisesIsNotRemembered) {
  // Without descriptors the sanitizers' runtime cannot look at memory (it
  // does so through a pipe) and reports objects it cannot read as broken.
  if (underSanitizer) GTEST_SKIP() << "the sanitizers' runtime needs descriptors of its own";
  TempTree tree;
  std::string tool = tree.write("bin/tool", "#!/bin/sh\n", 0755);
  int status = -1;
  runInChild(
      [&] {
        resetFileTests();
        rlimit saved{};
        if (::getrlimit(RLIMIT_NOFILE, &saved) != 0) return 3;
        // The lowest free descriptor becomes the limit: the next open fails.
        int lowestFree = ::dup(0);
        if (lowestFree < 0) return 3;
        ::close(lowestFree);
        rlimit lowered = saved;
        lowered.rlim_cur = static_cast<rlim_t>(lowestFree);
        if (::setrlimit(RLIMIT_NOFILE, &lowered) != 0) return 3;
        bool raised = false;
        try {
          isRunnable(tool.c_str());
        } catch (...) {
          raised = true;
        }
        if (::setrlimit(RLIMIT_NOFILE, &saved) != 0) return 3;
        return !raised ? 1 : isRunnable(tool.c_str()) ? 0 : 2;
      },
      status);
  EXPECT_EQ(status, 0) << "1: nothing raised without descriptors; 2: the failed judgement was remembered";
}

}  // namespace

namespace {

// A tool read for its request section is judged through the file already
// open: the answer must be the one its path gets, and it stands for the run.
TEST(IsRunnable, AnOpenFileIsJudgedAsItsPathIs) {
  TempTree tree;
  for (const RunnableCase& c : runnableCases()) {
    std::string path = tree.write(std::string("bin/") + c.name, c.contents, c.mode);
    resetFileTests();
    EXPECT_EQ(isRunnable(path.c_str()), c.runnable) << c.name;
    resetFileTests();
    std::optional<TPRegularFile> file = TPRegularFile::openAtPath(TPString::stringWithCString(path));
    ASSERT_TRUE(file) << c.name;
    judgeRunnableFile(*file);
    ASSERT_EQ(::unlink(path.c_str()), 0);
    EXPECT_EQ(isRunnable(path.c_str()), c.runnable) << c.name << ": the open file's judgement is remembered";
  }
  resetFileTests();
}

}  // namespace
