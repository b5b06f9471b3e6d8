// A caller's TCP connection (accepted by listen:, or handed over by the BBS
// as socket:FD or on standard I/O): telnet unless the setting says raw.
// Hanging up shuts the connection down, so the caller sees it close even
// while the BBS still holds its own copy of the descriptor.
#pragma once

#include "host/posix/line_stream.h"

namespace host {

class SocketLine : public StreamLine {
 public:
  explicit SocketLine(const Setup& setup);

 protected:
  void hang_up() override;
};

// The setup of a caller's connection on `fd`, telnet unless `options` say
// raw; `owns` when the line closes the descriptor (one it accepted or dialled).
StreamLine::Setup socket_setup(int fd, const LineOptions& options, bool owns);

// True when `fd` is a socket with a peer.
bool is_connected_socket(int fd);

}  // namespace host
