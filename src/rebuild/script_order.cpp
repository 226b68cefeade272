/*
 * Works out which scripts a rebuild folder runs, and in what order, from the isql command lines in
 * its runme.sh or, when that cannot be read, its runme.bat. Both kinds of line pass through the
 * same switch skipping, and then the quoting of the shell or of the batch file is undone to get
 * the plain name. The resulting list is accepted only when it begins with database.sql, which must
 * also exist in the folder.
 */
#include "rebuild/script_order.h"

#include "platform/codepage.h"
#include "platform/file.h"
#include "platform/paths.h"

namespace rebuild {

namespace {

bool ReadWhole(const std::u16string& path, std::string* text) {
  return platform::ReadWholeFile(path, 64 << 20, text);
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(std::move(line));
    // Steps past the newline, so a text that ends in one gives no extra empty line at the end.
    start = end + 1;
  }
  return lines;
}

// The rest of a batch line after `program` and isql's own switches (such as
// -nodbtriggers) up to and including "-i ": empty when the line runs no script.
std::string AfterInputSwitch(const std::string& line, const std::string& program) {
  // The program must stand at the very start of the line; an indented call counts as running no
  // script.
  if (line.compare(0, program.size(), program) != 0) return {};
  size_t at = program.size();
  while (at < line.size() && line[at] == ' ') ++at;
  // A switch with a separate value ends this loop, since the value does not start with '-', and
  // the line then gives an empty result.
  while (at < line.size() && line[at] == '-') {
    const size_t end = line.find(' ', at);
    if (end == std::string::npos) return {};
    if (line.compare(at, end - at, "-i") == 0) return line.substr(end + 1);
    at = end + 1;
    while (at < line.size() && line[at] == ' ') ++at;
  }
  return {};
}

}  // namespace

// "$ISQL" [-switch ...] -i 'NAME' with each ' of the name written '\''.
std::vector<std::string> ShellScriptNames(const std::string& text) {
  std::vector<std::string> names;
  for (const std::string& line : Lines(text)) {
    const std::string rest = AfterInputSwitch(line, "\"$ISQL\"");
    if (rest.size() < 2 || rest.front() != '\'' || rest.back() != '\'') continue;
    std::string quoted = rest.substr(1, rest.size() - 2);
    std::string name;
    for (size_t i = 0; i < quoted.size(); ++i) {
      // The name it'\''s.sql becomes it's.sql: four characters give one apostrophe, three skipped
      // here and one by the loop.
      if (quoted.compare(i, 4, "'\\''") == 0) {
        name += '\'';
        i += 3;
      } else {
        name += quoted[i];
      }
    }
    names.push_back(name);
  }
  return names;
}

// %1isql.exe [-switch ...] -i NAME, or -i "NAME" with each % doubled.
std::vector<std::string> BatchScriptNames(const std::string& text) {
  std::vector<std::string> names;
  for (const std::string& line : Lines(text)) {
    std::string rest = AfterInputSwitch(line, "%1isql.exe");
    if (rest.size() >= 2 && rest.front() == '"' && rest.back() == '"') {
      std::string name;
      for (size_t i = 1; i + 1 < rest.size(); ++i) {
        name += rest[i];
        // "a%%b.sql" gives a%b.sql: the first % is kept and its twin skipped.
        if (rest[i] == '%' && rest[i + 1] == '%') ++i;
      }
      rest = name;
    }
    if (!rest.empty()) names.push_back(rest);
  }
  return names;
}

bool ScriptOrder(const std::u16string& folder, std::vector<std::string>* scripts, std::string* error) {
  const std::string where = platform::ToUtf8(folder);
  if (!platform::FileExists(platform::JoinPath(folder, u"database.sql"))) {
    *error = where + " holds no database.sql: it is not a rebuild folder";
    return false;
  }
  std::string text;
  if (ReadWhole(platform::JoinPath(folder, u"runme.sh"), &text)) {
    *scripts = ShellScriptNames(text);
  } else if (ReadWhole(platform::JoinPath(folder, u"runme.bat"), &text)) {
    *scripts = BatchScriptNames(text);
  } else {
    *error = where + " holds neither runme.sh nor runme.bat, which give the order of the scripts";
    return false;
  }
  // The test for an empty list comes first because front() needs an element.
  if (scripts->empty() || scripts->front() != "database.sql") {
    *error = "the batch file of " + where + " does not start with database.sql";
    return false;
  }
  return true;
}

}  // namespace rebuild
