// tarnstat metrics as a fleet consumes it: the file is accepted by promtool and scraped through
// a node exporter's textfile collector that the test starts on 127.0.0.1 and stops itself.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <regex>
#include <string>

#include "TestSupport.h"
#include "tarn/UniqueFd.h"

namespace {

namespace fs = std::filesystem;

// A port on the loopback that nothing listens on just now.
int freePort() {
  tarn::UniqueFd fd(socket(AF_INET, SOCK_STREAM, 0));
  // Value-initialised, so sin_port is 0: bind then lets the kernel pick an unused port, and
  // getsockname writes the pick back into this same structure.
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // getsockname reads this as the room it has and overwrites it with the size it used, so it must
  // be set before the call.
  socklen_t length = sizeof address;
  // The order matters: each step needs the one before it, and || stops at the first that fails.
  // The -1 returned then cannot be mistaken for a port.
  if (!fd || bind(fd.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      getsockname(fd.get(), reinterpret_cast<sockaddr*>(&address), &length) != 0)
    return -1;
  // The kernel fills in the port in network byte order. Port 9100 is 0x238C, and without ntohs a
  // little-endian machine would read it as 0x8C23, which is 35875.
  return ntohs(address.sin_port);
}

// The body of GET path from 127.0.0.1:port, or nothing when no server answers.
std::optional<std::string> httpGet(int port, const std::string& path) {
  tarn::UniqueFd fd(socket(AF_INET, SOCK_STREAM, 0));
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // A refused connection is the usual result while the exporter is still starting; metrics() takes
  // the empty answer as a reason to try again.
  if (!fd || connect(fd.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
    return std::nullopt;
  // HTTP/1.0 without keep-alive makes the server close the connection after its answer, and that
  // close is what ends the read loop below.
  const std::string request = "GET " + path + " HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n";
  if (write(fd.get(), request.data(), request.size()) != static_cast<ssize_t>(request.size()))
    return std::nullopt;
  std::string response;
  char buffer[65536];
  // One read may return only a piece of the page, so pieces are appended until read gives 0 at the
  // end of the stream or -1 on an error.
  for (ssize_t n; (n = read(fd.get(), buffer, sizeof buffer)) > 0;)
    response.append(buffer, static_cast<size_t>(n));
  const size_t body = response.find("\r\n\r\n");
  // The first 12 bytes hold the version and the status code. Any status but 200, or an empty
  // response, counts as no answer, so metrics() retries it too.
  if (response.compare(0, 12, "HTTP/1.0 200") != 0 && response.compare(0, 12, "HTTP/1.1 200") != 0)
    return std::nullopt;
  // The 4 skips the blank line "\r\n\r\n" that ends the headers. A 200 without that line gives an
  // empty body, which is still an answer.
  return body == std::string::npos ? "" : response.substr(body + 4);
}

// A node exporter with only its textfile collector, on the loopback; stopped when it goes.
class NodeExporter {
 public:
  // Starts the exporter as a child and returns at once, without waiting for it to listen;
  // metrics() does the waiting. If fork fails, pid_ is -1 and the destructor has nothing to stop.
  NodeExporter(const std::string& textfileDir, const std::string& logFile) : port_(freePort()) {
    pid_ = fork();
    if (pid_ == 0) {
      const std::string listen = "--web.listen-address=127.0.0.1:" + std::to_string(port_);
      const std::string dir = "--collector.textfile.directory=" + textfileDir;
      // Both streams go to the log that the tests print when no page arrives. The second open
      // appends, so it does not truncate the file that the first has just made.
      freopen(logFile.c_str(), "w", stdout);
      freopen(logFile.c_str(), "a", stderr);
      // The default collectors are turned off first and the textfile one is then turned on by
      // name. The argument list is variadic, so its end must be a null of pointer type, hence the
      // cast.
      execlp("prometheus-node-exporter", "prometheus-node-exporter", listen.c_str(),
             "--collector.disable-defaults", "--collector.textfile", dir.c_str(),
             static_cast<char*>(nullptr));
      // Reached only when the exec fails. _exit leaves without flushing the stdio buffers or
      // running the exit handlers that the child copied from the test process; 127 is the shell's
      // status for a command not found.
      _exit(127);
    }
  }
  ~NodeExporter() {
    // kill gives such values a wider meaning: 0 signals the caller's own process group and -1
    // every process it may signal.
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    int status = 0;
    // waitpid gives 0 while the child still runs, so this allows 50 waits of 0.1 seconds, five
    // seconds in all, for it to end after SIGTERM.
    for (int tries = 0; tries < 50 && waitpid(pid_, &status, WNOHANG) == 0; ++tries) usleep(100000);
    // If the loop has reaped the child, this call returns -1 and no SIGKILL is sent. A 0 means the
    // child outlived the five seconds; it is killed and then reaped with a blocking wait, so no
    // zombie stays.
    if (waitpid(pid_, &status, WNOHANG) == 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, &status, 0);
    }
  }
  // Two copies would hold the same pid, and both destructors would signal it, the second after the
  // process had been reaped.
  NodeExporter(const NodeExporter&) = delete;
  NodeExporter& operator=(const NodeExporter&) = delete;

  // The metrics page, waiting at most ten seconds for the exporter to listen.
  std::optional<std::string> metrics() const {
    // An exporter that never started costs the full 100 tries before the caller gets nothing,
    // since the child's own state is not looked at here.
    for (int tries = 0; tries < 100; ++tries) {
      if (auto body = httpGet(port_, "/metrics")) return body;
      usleep(100000);
    }
    return std::nullopt;
  }

 private:
  int port_;
  // Zero only in the child, which never leaves the constructor: it either becomes the exporter or
  // exits.
  pid_t pid_ = -1;
};

// Googletest makes a new fixture object for each test, so each starts from its own root, a newly
// made chassis and an empty textfile directory.
class TarnstatMetricsTests : public testing::Test {
 protected:
  void SetUp() override {
    run("tools/platsim/platsim init");
    // Must exist before the first run with --output: tarnstat does not make a missing directory
    // but fails with status 6, as AFailedWriteKeepsTheOldFile shows.
    fs::create_directories(textfileDir());
  }
  // Only the first word is taken as a program below the build directory and quoted; the rest, with
  // its leading space, goes to the shell as written. "tools/platsim/platsim init" becomes
  // '<build>/tools/platsim/platsim' init. The command must contain a space, or the last substr
  // throws.
  tarntest::RunResult run(const std::string& command) {
    return tarntest::run("'" + tarntest::buildDir() + "/" + command.substr(0, command.find(' ')) +
                         "'" + command.substr(command.find(' ')));
  }
  std::string textfileDir() const { return root_.dir() + "/textfile"; }
  // An absolute path, as tarnstat needs it. root_.readFile and writeFile take paths below the
  // root, so the tests cut root_.dir() off the front, which leaves "/textfile/tarn.prom".
  std::string promFile() const { return textfileDir() + "/tarn.prom"; }

  tarntest::TempRoot root_;
};

// The samples are compared as text, so the labels must stand in the order in which tarnstat writes
// them.
const std::string kP0 = "{location=\"SB3/P0\",type=\"processor\"}";
const std::string kP1 = "{location=\"SB3/P1\",type=\"processor\"}";

TEST_F(TarnstatMetricsTests, AfterASetTheComponentIsUnhealthyAndItsNeighboursAreNot) {
  // -y answers the question. With -q alone and no answer, the status would stay as it was.
  ASSERT_EQ(run("cmd/tarnstat/tarnstat -q -y set SB3/P1 faulty --reason test").status, 0);
  const tarntest::RunResult r = run("cmd/tarnstat/tarnstat metrics --output '" + promFile() + "'");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out + r.err, "");
  const std::string text = root_.readFile(promFile().substr(root_.dir().size()));
  EXPECT_NE(text.find("# TYPE tarn_component_healthy gauge\n"), std::string::npos);
  // The leading and trailing newlines make this match a whole line, so neither a comment line nor
  // a longer value can pass for the sample.
  EXPECT_NE(text.find("\ntarn_component_healthy" + kP1 + " 0\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\ntarn_component_healthy" + kP0 + " 1\n"), std::string::npos);
  // 192 is 0xC0, the code that show prints for Faulty.
  EXPECT_NE(text.find("\ntarn_component_status_code" + kP1 + " 192\n"), std::string::npos);
  // The class admits an exponent, since a short duration may be written like 1.5e-05.
  EXPECT_TRUE(std::regex_search(text, std::regex("\ntarn_scan_duration_seconds [0-9.e-]+\n")));
  EXPECT_TRUE(std::regex_search(text, std::regex("\ntarn_scan_timestamp_seconds [0-9]+\n")));
  struct stat st {};
  ASSERT_EQ(stat(promFile().c_str(), &st), 0);
  // There was no earlier file to take the mode from, so this is the mode of a new one: readable by
  // an exporter that runs as another user.
  EXPECT_EQ(st.st_mode & 0777, 0644u);
  // The one entry is tarn.prom itself: no temporary file stays beside it.
  EXPECT_EQ(std::distance(fs::directory_iterator(textfileDir()), fs::directory_iterator()), 1);

  // On standard output the same families.
  const tarntest::RunResult out = run("cmd/tarnstat/tarnstat metrics");
  EXPECT_EQ(out.status, 0);
  EXPECT_NE(out.out.find("\ntarn_component_healthy" + kP1 + " 0\n"), std::string::npos);

  // Asked for only here, so that the checks above do not depend on promtool being installed.
  TARN_REQUIRE_PROGRAM("promtool");
  const tarntest::RunResult lint = tarntest::run("promtool check metrics < '" + promFile() + "'");
  EXPECT_EQ(lint.status, 0) << lint.out << lint.err;
  // A remark printed along with a zero status would fail the test as well.
  EXPECT_EQ(lint.out + lint.err, "");
}

TEST_F(TarnstatMetricsTests, TheNodeExporterServesTheFile) {
  TARN_REQUIRE_PROGRAM("prometheus-node-exporter");
  ASSERT_EQ(run("cmd/tarnstat/tarnstat -q -y set SB3/P1 faulty --reason test").status, 0);
  ASSERT_EQ(run("cmd/tarnstat/tarnstat metrics --output '" + promFile() + "'").status, 0);
  // A local object, so it is destroyed before the fixture's root_: the exporter has stopped by the
  // time its directory can go.
  NodeExporter exporter(textfileDir(), root_.dir() + "/exporter.log");
  const std::optional<std::string> page = exporter.metrics();
  ASSERT_TRUE(page) << root_.readFile("/exporter.log");
  EXPECT_NE(page->find("\ntarn_component_healthy" + kP1 + " 0\n"), std::string::npos) << *page;
  EXPECT_NE(page->find("\ntarn_component_healthy" + kP0 + " 1\n"), std::string::npos);
  // The collector read the file without complaint.
  EXPECT_NE(page->find("node_textfile_scrape_error 0\n"), std::string::npos);
}

TEST_F(TarnstatMetricsTests, AFailedWriteKeepsTheOldFile) {
  ASSERT_EQ(run("cmd/tarnstat/tarnstat metrics --output '" + promFile() + "'").status, 0);
  const std::string before = root_.readFile(promFile().substr(root_.dir().size()));
  const tarntest::RunResult r =
      run("cmd/tarnstat/tarnstat metrics --output '" + textfileDir() + "/missing/tarn.prom'");
  // Status 6 goes with "Item does not exist". The line has three parts: what could not be done,
  // the system's reason, and the text of the exit status.
  EXPECT_EQ(r.status, 6);
  EXPECT_EQ(r.err, "tarnstat: cannot write " + textfileDir() +
                       "/missing/tarn.prom: No such file or directory: Item does not exist\n");
  EXPECT_EQ(root_.readFile(promFile().substr(root_.dir().size())), before);
}

// The file it replaces keeps its permission bits; what is not a plain file (or a link, which is
// replaced, not followed) is left as it is.
TEST_F(TarnstatMetricsTests, OnlyAPlainFileIsReplacedAndItKeepsItsPermissions) {
  root_.writeFile(promFile().substr(root_.dir().size()), "old\n");
  // 0640 differs from the 0644 that a new file gets, so a kept mode can be told from a default
  // one.
  ASSERT_EQ(chmod(promFile().c_str(), 0640), 0);
  ASSERT_EQ(run("cmd/tarnstat/tarnstat metrics --output '" + promFile() + "'").status, 0);
  struct stat st {};
  ASSERT_EQ(stat(promFile().c_str(), &st), 0);
  // The wider mask also takes in the set-user-ID, set-group-ID and sticky bits, which must not
  // appear.
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_NE(root_.readFile(promFile().substr(root_.dir().size())), "old\n");

  const std::string fifo = textfileDir() + "/pipe.prom";
  // Opening a FIFO for writing normally blocks until a reader comes, so a run that did not look at
  // its target first would hang here.
  ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
  struct Case {
    std::string target;
    std::string err;
  };
  const Case cases[] = {
      {fifo, "not a plain file"},
      {textfileDir(), "Is a directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    const tarntest::RunResult r = run("cmd/tarnstat/tarnstat metrics --output '" + c.target + "'");
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err,
              "tarnstat: cannot write " + c.target + ": " + c.err + ": Command usage error\n");
  }
  // No file name at all is refused as such, before the chassis is read.
  const tarntest::RunResult unnamed = run("cmd/tarnstat/tarnstat metrics --output ''");
  EXPECT_EQ(unnamed.status, 2);
  EXPECT_EQ(unnamed.out, "");
  EXPECT_EQ(unnamed.err, "tarnstat: the --output file name is empty: Command usage error\n");
  // lstat does not follow a link, so a link put in the FIFO's place would be noticed too.
  ASSERT_EQ(lstat(fifo.c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
  // tarn.prom and pipe.prom: the refused runs left nothing of their own.
  EXPECT_EQ(std::distance(fs::directory_iterator(textfileDir()), fs::directory_iterator()), 2);
}

TEST_F(TarnstatMetricsTests, ADirectoryItMayNotWriteIsRefusedPermission) {
  const std::string dir = root_.dir() + "/readonly";
  fs::create_directories(dir);
  ASSERT_EQ(chmod(dir.c_str(), 0555), 0);
  // Spelled out instead of going through run(), so that setpriv can be put in front of it below.
  std::string command = "'" + tarntest::buildDir() + "/cmd/tarnstat/tarnstat' metrics --output '" +
                        dir + "/tarn.prom'";
  if (geteuid() == 0) {
    // The superuser writes anywhere: the run is made as nobody, who may read the root.
    TARN_REQUIRE_PROGRAM("setpriv");
    // Nobody must be able to pass through the root, or the refusal would come from there and not
    // from the read-only directory.
    ASSERT_EQ(chmod(root_.dir().c_str(), 0755), 0);
    command = "setpriv --reuid=65534 --regid=65534 --clear-groups " + command;
  }
  const tarntest::RunResult r = tarntest::run(command);
  EXPECT_EQ(r.status, 4);
  // The text appears twice because the system's reason and the text of status 4 happen to be the
  // same.
  EXPECT_EQ(r.err,
            "tarnstat: cannot write " + dir + "/tarn.prom: Permission denied: Permission denied\n");
  EXPECT_TRUE(fs::is_empty(dir));
}

// Components that cannot be read are there to alert on: readable 0, no status samples, and the
// scan's own families. The file is still one promtool and the node exporter take.
TEST_F(TarnstatMetricsTests, ComponentsThatCannotBeReadAreCountedAndNamed) {
  // Two different causes make components unreadable, a board without power and a board that is not
  // ready. SB1 stays readable and gets a fault, to show that its samples are still written.
  ASSERT_EQ(run("tools/platsim/platsim power SB2 off").status, 0);
  ASSERT_EQ(run("tools/platsim/platsim ready SB3 no").status, 0);
  ASSERT_EQ(run("cmd/tarnstat/tarnstat -q -y set SB1/P1 faulty --reason test").status, 0);
  const tarntest::RunResult r = run("cmd/tarnstat/tarnstat metrics --output '" + promFile() + "'");
  // Unlike show, which ends with status 20 when something cannot be read, metrics reports it in
  // the samples and succeeds.
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out + r.err, "");
  const std::string text = root_.readFile(promFile().substr(root_.dir().size()));
  const std::string sb2 = "{location=\"SB2/P1\",type=\"processor\"}";
  const std::string sb3 = "{location=\"SB3/P1/B0/D2\",type=\"dimm\"}";
  const std::string sb1 = "{location=\"SB1/P1\",type=\"processor\"}";
  // The line is matched from its start only. Samples that must be absent are given without a
  // value, so that any value would be found.
  struct Sample {
    std::string line;
    bool present;
  };
  const Sample samples[] = {
      {"tarn_component_readable" + sb2 + " 0", true},
      {"tarn_component_readable" + sb3 + " 0", true},
      {"tarn_component_readable" + sb1 + " 1", true},
      {"tarn_component_healthy" + sb1 + " 0", true},
      {"tarn_component_healthy" + sb2, false},
      {"tarn_component_status_code" + sb3, false},
      {"tarn_component_last_change_timestamp_seconds" + sb2, false},
      {"tarn_scan_success 1", true},
      {"tarn_scan_unreadable_components 218", true},
  };
  for (const Sample& s : samples) {
    SCOPED_TRACE(s.line);
    EXPECT_EQ(text.find("\n" + s.line) != std::string::npos, s.present) << text.substr(0, 400);
  }

  TARN_REQUIRE_PROGRAM("promtool");
  const tarntest::RunResult lint = tarntest::run("promtool check metrics < '" + promFile() + "'");
  EXPECT_EQ(lint.status, 0) << lint.out << lint.err;
  EXPECT_EQ(lint.out + lint.err, "");

  TARN_REQUIRE_PROGRAM("prometheus-node-exporter");
  NodeExporter exporter(textfileDir(), root_.dir() + "/exporter.log");
  const std::optional<std::string> page = exporter.metrics();
  ASSERT_TRUE(page) << root_.readFile("/exporter.log");
  EXPECT_NE(page->find("\ntarn_component_readable" + sb2 + " 0\n"), std::string::npos);
  EXPECT_NE(page->find("\ntarn_scan_unreadable_components 218\n"), std::string::npos);
  EXPECT_NE(page->find("node_textfile_scrape_error 0\n"), std::string::npos);
}

// A scan that cannot run replaces the last good file with one that says so: the exporter must
// not go on serving health that is no longer read. The temporary a killed writer left goes too.
TEST_F(TarnstatMetricsTests, AScanThatCannotRunStillReplacesTheFile) {
  ASSERT_EQ(run("cmd/tarnstat/tarnstat metrics --output '" + promFile() + "'").status, 0);
  // The writer's temporary has the target's name with ".new" added; a good run must not leave it
  // there.
  root_.writeFile(promFile().substr(root_.dir().size()) + ".new", "# half a scan\n");
  const std::string lost = root_.dir() + "/lost";
  // TARN_ROOT is set for this command alone: the chassis is looked for in a directory that was
  // never made, while the output still goes to the existing textfile directory.
  const tarntest::RunResult r =
      tarntest::run("TARN_ROOT='" + lost + "' '" + tarntest::buildDir() +
                    "/cmd/tarnstat/tarnstat' metrics --output '" + promFile() + "'");
  EXPECT_EQ(r.status, 7);
  // A root that is not there has no message log to send the reader to.
  EXPECT_EQ(r.err, "tarnstat: " + lost + " is not a system controller's root: " + lost +
                       ": No such file or directory\n");
  const std::string text = root_.readFile(promFile().substr(root_.dir().size()));
  EXPECT_NE(text.find("\ntarn_scan_success 0\n"), std::string::npos) << text;
  EXPECT_TRUE(std::regex_search(text, std::regex("\ntarn_scan_timestamp_seconds [0-9]+\n")));
  // Searched without a leading newline, so not even a HELP or TYPE line of a component family may
  // remain.
  EXPECT_EQ(text.find("tarn_component_"), std::string::npos);
  EXPECT_EQ(text.find("tarn_scan_unreadable_components"), std::string::npos);
  EXPECT_EQ(std::distance(fs::directory_iterator(textfileDir()), fs::directory_iterator()), 1);

  TARN_REQUIRE_PROGRAM("promtool");
  const tarntest::RunResult lint = tarntest::run("promtool check metrics < '" + promFile() + "'");
  EXPECT_EQ(lint.status, 0) << lint.out << lint.err;
  EXPECT_EQ(lint.out + lint.err, "");
}

}  // namespace
