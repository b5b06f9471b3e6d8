// The door program's command line: one row per option, saying what it
// takes and which form of the line it belongs to.
#include "game/command_line.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "door/port_argument.h"
#include "pc/pc.h"

namespace game {

using namespace door;

namespace {

constexpr char kSessionUsage[] = "Usage: tavro <configuration file> [<port argument>] [--dropfile <path>]";
constexpr char kNewMonthUsage[] = "Usage: tavro --new-month [--force] <configuration file>";

// Which forms of the line an option goes with.
namespace form {
constexpr unsigned kSession = 1;   // the door's session
constexpr unsigned kNewMonth = 2;  // the rollover
constexpr unsigned kAlone = 4;     // nothing else on the line
}  // namespace form

// How an option takes its value.
enum class Takes {
  kNothing,    // a flag
  kValue,      // the next word, or after "="
  kFileAfter,  // the line's file: after "=", or the first word after the option
};

struct OptionRow {
  const char* name;
  Takes takes;
  const char* value;  // what it takes, for the message when it is missing
  bool needs_text;    // an empty value is refused (an empty --dropfile is told later, as a drop file)
  unsigned forms;
  const char* CommandLine::*text;  // where a value goes
  bool CommandLine::*flag;         // where a flag goes
};

constexpr OptionRow kOptions[] = {
    {"--dropfile", Takes::kValue, "the drop file's path", false, form::kSession, &CommandLine::drop_path, nullptr},
    {"--log", Takes::kValue, "the log file's name", true, form::kSession, &CommandLine::log_path, nullptr},
    {"--new-month", Takes::kFileAfter, "the configuration file", true, form::kNewMonth, &CommandLine::config_path,
     &CommandLine::new_month},
    {"--force", Takes::kNothing, nullptr, false, form::kNewMonth, nullptr, &CommandLine::force},
    {"--help", Takes::kNothing, nullptr, false, form::kAlone, nullptr, &CommandLine::help},
    {"-h", Takes::kNothing, nullptr, false, form::kAlone, nullptr, &CommandLine::help},
    {"--version", Takes::kNothing, nullptr, false, form::kAlone, nullptr, &CommandLine::version},
};

constexpr std::size_t kShownWord = 60;  // bytes of a word named in a message

// A word of the line as a message may show it: nothing in it can act on
// the terminal or the BBS's log, and a long one is cut.
std::string shown(const char* word) { return pc::log_text(word, kShownWord); }

const OptionRow* find_option(const char* word, const char** value) {
  *value = nullptr;
  for (const OptionRow& row : kOptions) {
    std::size_t n = std::strlen(row.name);
    if (std::strncmp(word, row.name, n) != 0) continue;
    if (word[n] == '\0') return &row;
    if (word[n] == '=') {
      *value = word + n + 1;
      return &row;
    }
  }
  return nullptr;
}

bool refuse(char* why, unsigned why_size, const std::string& text) {
  std::snprintf(why, why_size, "%s", text.c_str());
  return false;
}

}  // namespace

bool read_command_line(int argc, char** argv, CommandLine& line, char* why, unsigned why_size) {
  line = CommandLine{};
  if (why_size) why[0] = '\0';
  if (argc < 2) return false;
  const char* words[2] = {};
  int word_at[2] = {};
  int word_count = 0;
  int new_month_at = 0;
  for (int i = 1; i < argc; ++i) {
    const char* word = argv[i];
    if (word[0] != '-' || word[1] == '\0') {
      if (word_count == 2) return refuse(why, why_size, shown(word) + ": one argument too many");
      word_at[word_count] = i;
      words[word_count++] = word;
      continue;
    }
    const char* value = nullptr;
    const OptionRow* row = find_option(word, &value);
    if (!row) return refuse(why, why_size, shown(word) + ": no such option");
    const std::string name = row->name;
    if ((row->flag && line.*row->flag) || (row->text && line.*row->text))
      return refuse(why, why_size, name + ": given twice");
    // Set first, so that a refusal below shows the usage of the form meant.
    if (row->flag) line.*row->flag = true;
    if (row->flag == &CommandLine::new_month) new_month_at = i;
    if (row->takes == Takes::kNothing) {
      if (value) return refuse(why, why_size, name + ": takes no value");
      continue;
    }
    // The next word is the value, unless it is an option itself: a BBS's
    // empty placeholder must not make the next option a path.
    const char* ignored = nullptr;
    if (row->takes == Takes::kValue && !value && i + 1 < argc && !find_option(argv[i + 1], &ignored))
      value = argv[++i];
    if (!value && row->takes == Takes::kFileAfter) continue;
    if (!value || (row->needs_text && !*value))
      return refuse(why, why_size, name + ": expected " + row->value + " after it");
    line.*row->text = value;
  }

  auto present = [&line](const OptionRow& row) {
    return (row.text && line.*row.text) || (row.flag && line.*row.flag);
  };
  if (line.help || line.version) {
    if (argc != 2) return refuse(why, why_size, std::string(line.help ? "--help" : "--version") + ": goes alone");
    return true;
  }
  const unsigned form = line.new_month ? form::kNewMonth : form::kSession;
  for (const OptionRow& row : kOptions) {
    if (present(row) && !(row.forms & form))
      return refuse(why, why_size,
                    std::string(row.name) + (line.new_month ? ": not with --new-month" : ": only with --new-month"));
  }
  if (line.new_month) {
    int first = 0;  // the first word that is not the configuration file
    if (!line.config_path) {
      if (word_count == 0) return refuse(why, why_size, "--new-month: expected the configuration file after it");
      if (word_at[0] < new_month_at)
        return refuse(why, why_size, shown(words[0]) + ": the configuration file comes after --new-month");
      line.config_path = words[0];
      first = 1;
    }
    if (first < word_count) return refuse(why, why_size, shown(words[first]) + ": one argument too many");
    return true;
  }
  if (word_count == 0) return refuse(why, why_size, "no configuration file");
  line.config_path = words[0];
  if (word_count == 2) {
    // A word the port argument's parse would pass over is no port argument:
    // taken silently, the port the sysop meant would go unused.
    if (!is_port_argument(words[1]))
      return refuse(why, why_size, "Port syntax error: - " + shown(words[1]) + " (expected PORT:F:n or PORT:hhhh:i)");
    line.port_arg = words[1];
  }
  return true;
}

const char* command_line_usage(const CommandLine& line) { return line.new_month ? kNewMonthUsage : kSessionUsage; }

}  // namespace game
