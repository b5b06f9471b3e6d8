// The door program's command line, read from a table of its options:
//
//   tavro <configuration file> [<port argument>] [--dropfile <path>] [--log FILE]
//   tavro --new-month [--force] <configuration file>
//   tavro --help | --version
//
// An option that takes a value takes it as the next word or after "=";
// the rollover's configuration file is the first word after --new-month
// (--force may stand between) or follows it after "=".  A line that is not
// one of these forms (an unknown option, a word too many, an option that
// does not go with the others, a second word that is no port argument) is
// refused as a whole: a BBS's typo must not start a session on some other
// node's drop file, nor a rollover nobody asked for.
#pragma once

namespace game {

struct CommandLine {
  const char* config_path = nullptr;  // the session's first word, or the rollover's file
  const char* port_arg = nullptr;     // the session's second word
  const char* drop_path = nullptr;    // --dropfile; nullptr: the configuration's
  const char* log_path = nullptr;     // --log
  bool new_month = false;             // --new-month: the month's rollover
  bool force = false;                 // --force: roll the month over even when it was
  bool help = false;                  // --help, -h
  bool version = false;               // --version
};

// Reads argv into `line`.  Returns true, or false with the reason in
// `why` (empty when there are no arguments at all: the usage says it all);
// `why` holds why_size bytes and names the word at fault, cut and with
// control characters shown as "?".
bool read_command_line(int argc, char** argv, CommandLine& line, char* why, unsigned why_size);

// The usage line for the form the line was meant as (the rollover's when
// --new-month was given), without a line end.
const char* command_line_usage(const CommandLine& line);

}  // namespace game
