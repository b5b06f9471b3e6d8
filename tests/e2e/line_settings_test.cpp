// TAVRO_COMn values a door cannot use: the run ends before the session
// opens, with exit code 1 and a message on standard error that names the
// setting, and nothing written (no output, no game file touched).
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>

#include "caller_line.h"
#include "process.h"

namespace tavro::test {
namespace {

// A port on 127.0.0.1 that is taken while the returned socket is open.
int taken_port(int& fd) {
  fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  listen(fd, 1);
  socklen_t len = sizeof a;
  getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  return ntohs(a.sin_port);
}

TEST(LineSettings, AValueThatCannotBeALineEndsTheRunBeforeTheSession) {
  int busy_fd;
  int busy = taken_port(busy_fd);
  // A port nothing listens on: the BBS that should wait for the door there
  // is not there.
  int gone_fd;
  int gone = taken_port(gone_fd);
  close(gone_fd);
  const struct {
    std::string setting;
    std::string says;
  } cases[] = {
      {"TAVRO_COM1=modem", "TAVRO_COM1=modem: unknown kind 'modem'"},
      {"TAVRO_COM2=stdio,fast", "TAVRO_COM2=stdio,fast: unknown option 'fast'"},
      {"TAVRO_COM1=tty:/dev/no-such-port", "TAVRO_COM1=tty:/dev/no-such-port: /dev/no-such-port: no such device"},
      {"TAVRO_COM1=socket:77", "TAVRO_COM1=socket:77: descriptor 77 is not open"},
      {"TAVRO_COM1=socket:0", "TAVRO_COM1=socket:0: descriptor 0 is not a connected socket"},
      {"TAVRO_COM1=listen:1.2.3", "TAVRO_COM1=listen:1.2.3: malformed port"},
      {"TAVRO_COM1=listen:1.2.3:23", "TAVRO_COM1=listen:1.2.3:23: malformed address 1.2.3"},
      {"TAVRO_COM4=listen:" + std::to_string(busy), "the port is in use"},
      {"TAVRO_COM1=connect:" + std::to_string(gone), "TAVRO_COM1=connect:" + std::to_string(gone) +
                                                         ": cannot connect to 127.0.0.1 port " +
                                                         std::to_string(gone) + ": nothing listens there"},
      {"TAVRO_COM1=connect:0", "TAVRO_COM1=connect:0: malformed port '0'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.setting);
    TempDir dir;
    write_remote_node(dir.path());
    ProcessResult r = run_process(tavro_binary(), {"tavro.cfg"}, dir.path(), {"TAVRO_CONSOLE=none", c.setting});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << "one line: " << r.err;
    EXPECT_EQ(dir.read("tavro.usr"), "") << "the game must not have run";
    EXPECT_FALSE(std::filesystem::exists(dir.file("tavro.scr")));
  }
  close(busy_fd);
}

}  // namespace
}  // namespace tavro::test
