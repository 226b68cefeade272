#include "support/firebird.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>

extern char** environ;

namespace fbtest {
namespace {

namespace fs = std::filesystem;

const char* const kInstalledRoots[] = {
    "/usr/lib/x86_64-linux-gnu/firebird/3.0",
    "/usr/lib/i386-linux-gnu/firebird/3.0",
    "/usr/lib/aarch64-linux-gnu/firebird/3.0",
    "/usr/lib/firebird/3.0",
    "/opt/firebird",
};

// isql's SQLDA type codes of blob columns (nullable and not).
constexpr int kSqlBlob = 520;

std::string BuildDir() {
  return QYV_BINARY_DIR;
}

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

bool WriteFile(const fs::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  out.close();
  return !out.fail();
}

// Writes `text` to `path` through a temporary file and a rename, so that a test
// process running at the same time never reads half a file.
bool ReplaceFile(const fs::path& path, const std::string& text) {
  fs::path temp = path;
  temp += ".tmp." + std::to_string(getpid());
  if (!WriteFile(temp, text)) return false;
  std::error_code ec;
  fs::rename(temp, path, ec);
  if (ec) fs::remove(temp, ec);
  return !ec;
}

std::string FindInstalledRoot() {
  if (const char* root = std::getenv("QYV_FIREBIRD_INSTALL"); root && *root) return root;
  for (const char* root : kInstalledRoots) {
    std::error_code ec;
    if (fs::exists(fs::path(root) / "plugins" / "libEngine12.so", ec)) return root;
  }
  return {};
}

std::string FindIsql() {
  if (const char* isql = std::getenv("QYV_ISQL"); isql && *isql) return isql;
  const char* path = std::getenv("PATH");
  std::stringstream folders(path ? path : "/usr/bin:/bin");
  std::string folder;
  while (std::getline(folders, folder, ':')) {
    if (folder.empty()) continue;
    fs::path candidate = fs::path(folder) / "isql-fb";
    if (access(candidate.c_str(), X_OK) == 0) return candidate.string();
  }
  return {};
}

std::string ConfigText() {
  return "# Private configuration of the test engine: embedded only, nothing outside\n"
         "# the build folder is used or changed.\n"
         "Providers = Engine12\n"
         "ServerMode = Super\n"
         "UdfAccess = Restrict " + BuildDir() + "/bin\n";
}

// The engine's private state: its root, lock and temporary folders, and isql.
struct Engine {
  std::string isql;
  std::string root;
  std::string lock;
  std::string temp;
  std::string error;  // why the engine cannot be used; empty when it can
};

// Makes <build>/firebird-root: a symlink to every entry of the installed root,
// except firebird.conf, which is ours. Test programs may run at the same time,
// so the folder is built under a temporary name and renamed into place.
std::string MakeRoot(const std::string& installed, const fs::path& root) {
  std::error_code ec;
  // A root of an older build linked its intl folder; it is made anew.
  if (fs::is_symlink(root / "intl", ec)) fs::remove_all(root, ec);
  if (!fs::is_directory(root, ec)) {
    fs::path temp = root;
    temp += ".tmp." + std::to_string(getpid());
    fs::remove_all(temp, ec);
    fs::create_directories(temp, ec);
    if (ec) return "cannot create " + temp.string() + ": " + ec.message();
    for (const fs::directory_entry& entry : fs::directory_iterator(installed, ec)) {
      const fs::path name = entry.path().filename();
      if (name == "firebird.conf") continue;
      if (name == "intl") continue;  // copied below
      fs::create_symlink(entry.path(), temp / name, ec);
      if (ec) return "cannot link " + (temp / name).string() + ": " + ec.message();
    }
    if (ec) return "cannot list " + installed + ": " + ec.message();
    // The engine loads its character-set module only as a file of its own root: a
    // linked module loads, but every character set outside the built-in ones is then
    // reported as not installed. So the intl folder is a copy.
    fs::create_directory(temp / "intl", ec);
    for (const fs::directory_entry& entry : fs::directory_iterator(fs::path(installed) / "intl", ec)) {
      fs::copy_file(fs::canonical(entry.path(), ec), temp / "intl" / entry.path().filename(), ec);
      if (ec) return "cannot copy " + entry.path().string() + ": " + ec.message();
    }
    if (!WriteFile(temp / "firebird.conf", ConfigText())) return "cannot write firebird.conf";
    fs::rename(temp, root, ec);
    if (ec) fs::remove_all(temp, ec);  // another process was faster; use its folder
    if (!fs::is_directory(root)) return "cannot create " + root.string();
  }
  // A root left by an older build keeps its links; its configuration is refreshed.
  if (ReadFile(root / "firebird.conf") != ConfigText() &&
      !ReplaceFile(root / "firebird.conf", ConfigText())) {
    return "cannot write " + (root / "firebird.conf").string();
  }
  return {};
}

Engine SetUpEngine() {
  Engine engine;
  engine.isql = FindIsql();
  if (engine.isql.empty()) {
    engine.error = "isql-fb not found (install firebird3.0-utils)";
    return engine;
  }
  const std::string installed = FindInstalledRoot();
  if (installed.empty()) {
    engine.error = "Firebird 3 engine not installed (install firebird3.0-server-core)";
    return engine;
  }
  const fs::path build = BuildDir();
  engine.root = (build / "firebird-root").string();
  engine.lock = (build / "firebird-lock").string();
  engine.temp = (build / "firebird-tmp").string();
  std::error_code ec;
  fs::create_directories(engine.lock, ec);
  fs::create_directories(engine.temp, ec);
  engine.error = MakeRoot(installed, engine.root);
  return engine;
}

const Engine& TheEngine() {
  static const Engine engine = SetUpEngine();
  return engine;
}

std::string Quote(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) {
    quoted += c;
    if (c == '\'') quoted += '\'';
  }
  return quoted + "'";
}

std::string& TempDirPath() {
  static std::string path;
  return path;
}

// Removes the temporary folder at exit when every test of the program passed.
void RemoveTempDirIfPassed() {
  const ::testing::UnitTest* tests = ::testing::UnitTest::GetInstance();
  if (tests && tests->Passed() && !TempDirPath().empty()) {
    std::error_code ec;
    fs::remove_all(TempDirPath(), ec);
  }
}

std::string ProgramName() {
  std::error_code ec;
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  return ec ? std::string("test") : exe.filename().string();
}

// Runs isql with the script `sql` on its standard input and fails the test
// with isql's messages when it reports an error.
bool RunChecked(const std::vector<std::string>& args, const std::string& sql, std::string* output,
                const std::string& what) {
  std::string out;
  std::string errors;
  const int status = Isql(args, sql, &out, &errors);
  if (output) *output = out;
  if (status != 0 || !errors.empty()) {
    ADD_FAILURE() << what << " failed (isql status " << status << ")\n"
                  << errors << (errors.empty() ? out : "") << "\n--- script ---\n"
                  << sql;
    return false;
  }
  return true;
}

std::vector<std::string> BaseArgs() {
  return {"-q", "-b", "-sqldialect", "3", "-user", "SYSDBA"};
}

std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

struct Column {
  std::string alias;
  bool blob = false;
};

// True when `line` is the first line of column `column`'s value: its alias, padded
// with spaces to at least 31 characters, one more space, then the value.
bool IsHeader(const std::string& line, const Column& column) {
  const std::string& alias = column.alias;
  const size_t width = std::max<size_t>(alias.size(), 31) + 1;
  if (line.size() < width || line.compare(0, alias.size(), alias) != 0) return false;
  for (size_t i = alias.size(); i < width; ++i) {
    if (line[i] != ' ') return false;
  }
  return true;
}

std::string HeaderValue(const std::string& line, const Column& column) {
  return line.substr(std::max<size_t>(column.alias.size(), 31) + 1);
}

// Reads the column list that SET SQLDA_DISPLAY ON prints before the rows:
//   OUTPUT message field count: 2
//   01: sqltype: 496 LONG Nullable scale: 0 subtype: 0 len: 4
//     :  name: A  alias: A
//     : table: T  owner: SYSDBA
// and returns the index of the first line after it.
size_t ReadColumns(const std::vector<std::string>& lines, std::vector<Column>* columns) {
  const std::string countTag = "OUTPUT message field count: ";
  size_t i = 0;
  while (i < lines.size() && lines[i].rfind(countTag, 0) != 0) ++i;
  if (i == lines.size()) return i;
  const size_t count = std::strtoul(lines[i].c_str() + countTag.size(), nullptr, 10);
  ++i;
  for (; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    const size_t typeTag = line.find(": sqltype: ");
    if (typeTag != std::string::npos && typeTag >= 2 && line[0] != ' ') {
      Column column;
      column.blob = (std::atoi(line.c_str() + typeTag + 11) & ~1) == kSqlBlob;
      columns->push_back(column);
    } else if (line.rfind("  :", 0) == 0) {
      const size_t aliasTag = line.rfind("  alias: ");
      if (aliasTag != std::string::npos && line.find(" name: ") < aliasTag && !columns->empty()) {
        columns->back().alias = line.substr(aliasTag + 9);
      }
    } else {
      break;
    }
  }
  if (columns->size() != count) columns->clear();
  return i;
}

std::string Join(const std::vector<std::string>& pieces, size_t from) {
  std::string text;
  for (size_t i = from; i < pieces.size(); ++i) {
    if (i > from) text += '\n';
    text += pieces[i];
  }
  return text;
}

// Parses the rows printed in SET LIST ON mode. Each row starts with an empty
// line, then every column in order: its header line, then the lines of a value
// that holds line breaks. A blob prints its id on the header line ("80:0") and
// its content on the lines after it. Two empty lines end the output.
bool ParseRows(const std::vector<std::string>& allLines, size_t first,
               const std::vector<Column>& columns,
               std::vector<std::vector<std::string>>* rows, std::string* error) {
  std::vector<std::string> lines(allLines.begin() + first, allLines.end());
  for (int i = 0; i < 2 && !lines.empty() && lines.back().empty(); ++i) lines.pop_back();
  const size_t n = columns.size();
  size_t i = 0;
  while (i < lines.size()) {
    if (!lines[i].empty() || i + 1 >= lines.size() || !IsHeader(lines[i + 1], columns[0])) {
      *error = "unexpected line " + std::to_string(first + i + 1) + ": " + lines[i];
      return false;
    }
    ++i;
    std::vector<std::string> row;
    for (size_t c = 0; c < n; ++c) {
      if (i >= lines.size() || !IsHeader(lines[i], columns[c])) {
        *error = "column " + columns[c].alias + " missing at line " + std::to_string(first + i + 1);
        return false;
      }
      std::vector<std::string> pieces{HeaderValue(lines[i], columns[c])};
      ++i;
      while (i < lines.size()) {
        const bool next = c + 1 < n ? IsHeader(lines[i], columns[c + 1])
                                    : lines[i].empty() && i + 1 < lines.size() &&
                                          IsHeader(lines[i + 1], columns[0]);
        if (next) break;
        pieces.push_back(lines[i++]);
      }
      if (columns[c].blob && pieces[0] != "<null>") {
        row.push_back(Join(pieces, 1));
      } else {
        row.push_back(Join(pieces, 0));
      }
    }
    rows->push_back(std::move(row));
  }
  return true;
}

}  // namespace

std::vector<std::string> EngineEnvironment() {
  const Engine& engine = TheEngine();
  return {"FIREBIRD=" + engine.root, "FIREBIRD_LOCK=" + engine.lock,
          "FIREBIRD_TMP=" + engine.temp, "ISC_USER=SYSDBA"};
}

// Creates a probe database once per process; returns why that failed ("" when it worked).
static const std::string& ProbeEngine() {
  static const std::string reason = [] {
    const Engine& engine = TheEngine();
    if (!engine.error.empty()) return engine.error;
    const std::string probe = TempDir() + "/engine-probe.fdb";
    std::error_code ec;
    fs::remove(probe, ec);
    std::string out;
    std::string errors;
    const int status = Isql(BaseArgs(), "CREATE DATABASE " + Quote(probe) + ";\n", &out, &errors);
    const bool made = fs::exists(probe, ec);
    fs::remove(probe, ec);
    if (status != 0 || !made) {
      return "the engine cannot create a database (isql status " + std::to_string(status) +
             "): " + errors + out;
    }
    return std::string();
  }();
  return reason;
}

bool Available() {
  return ProbeEngine().empty();
}

const std::string& UnavailableReason() {
  return ProbeEngine();
}

std::string TempDir() {
  static std::once_flag once;
  std::call_once(once, [] {
    fs::path dir = fs::path(BuildDir()) / "test-tmp" /
                   (ProgramName() + "-" + std::to_string(getpid()));
    std::error_code ec;
    fs::remove_all(dir, ec);
    fs::create_directories(dir, ec);
    TempDirPath() = dir.string();
    std::atexit(RemoveTempDirIfPassed);
  });
  return TempDirPath();
}

int Isql(const std::vector<std::string>& args, const std::string& input, std::string* output,
         std::string* errors, const std::string& workDir) {
  const Engine& engine = TheEngine();
  if (engine.isql.empty()) {
    if (errors) *errors = engine.error;
    return -1;
  }
  static std::atomic<int> serial{0};
  const std::string base = TempDir() + "/isql-" + std::to_string(++serial);
  const std::string inPath = base + ".in";
  const std::string outPath = base + ".out";
  const std::string errPath = base + ".err";
  if (!WriteFile(inPath, input)) return -1;

  std::vector<std::string> env;
  const std::vector<std::string> ours = EngineEnvironment();
  for (char** entry = environ; *entry; ++entry) {
    const std::string text = *entry;
    const std::string name = text.substr(0, text.find('='));
    bool replaced = false;
    for (const std::string& own : ours) replaced |= own.compare(0, name.size() + 1, name + "=") == 0;
    // A password from the caller's environment would make isql log in; embedded needs none.
    if (!replaced && name != "ISC_PASSWORD") env.push_back(text);
  }
  env.insert(env.end(), ours.begin(), ours.end());

  std::vector<char*> argv{const_cast<char*>(engine.isql.c_str())};
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (std::string& entry : env) envp.push_back(entry.data());
  envp.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, inPath.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (!workDir.empty()) posix_spawn_file_actions_addchdir_np(&actions, workDir.c_str());
  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, engine.isql.c_str(), &actions, nullptr, argv.data(),
                                   envp.data());
  posix_spawn_file_actions_destroy(&actions);
  int status = -1;
  if (spawned == 0) {
    int wstatus = 0;
    while (waitpid(pid, &wstatus, 0) < 0 && errno == EINTR) {
    }
    status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
  }
  if (output) *output = ReadFile(outPath);
  if (errors) *errors = spawned == 0 ? ReadFile(errPath) : std::string(std::strerror(spawned));
  std::error_code ec;
  fs::remove(inPath, ec);
  fs::remove(outPath, ec);
  fs::remove(errPath, ec);
  return status;
}

bool CreateDatabase(const std::string& path, const std::string& sql, int pageSize,
                    const std::string& charset) {
  std::error_code ec;
  fs::remove(path, ec);
  const std::string script = "CREATE DATABASE " + Quote(path) + " PAGE_SIZE " +
                             std::to_string(pageSize) + " DEFAULT CHARACTER SET " + charset +
                             ";\n" + sql + "\nCOMMIT;\n";
  return RunChecked(BaseArgs(), script, nullptr, "creating " + path);
}

bool RunScript(const std::string& path, const std::string& sql, std::string* output) {
  std::vector<std::string> args = BaseArgs();
  if (!path.empty()) args.push_back(path);
  return RunChecked(args, sql + "\nCOMMIT;\n", output, "script on " + path);
}

std::vector<std::vector<std::string>> Select(const std::string& path, const std::string& select) {
  std::string statement = select;
  while (!statement.empty() && (std::isspace(static_cast<unsigned char>(statement.back())) ||
                                statement.back() == ';')) {
    statement.pop_back();
  }
  const std::string script =
      "SET LIST ON;\nSET BLOB ALL;\nSET SQLDA_DISPLAY ON;\n" + statement + ";\n";
  std::vector<std::string> args = BaseArgs();
  args.push_back(path);
  std::string out;
  if (!RunChecked(args, script, &out, "select on " + path)) return {};
  const std::vector<std::string> lines = SplitLines(out);
  std::vector<Column> columns;
  const size_t first = ReadColumns(lines, &columns);
  if (columns.empty()) {
    ADD_FAILURE() << "no column list in isql's output for " << statement << "\n" << out;
    return {};
  }
  std::vector<std::vector<std::string>> rows;
  std::string error;
  if (!ParseRows(lines, first, columns, &rows, &error)) {
    ADD_FAILURE() << "cannot read isql's rows for " << statement << ": " << error << "\n" << out;
    return {};
  }
  return rows;
}

}  // namespace fbtest
