#include "support/files.h"

#include <dirent.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace testing_support {

ScratchDir::ScratchDir() {
  char cwd[4096];
  if (!getcwd(cwd, sizeof cwd)) throw std::runtime_error("getcwd failed");
  previous_ = cwd;
  std::string tmpl = (std::filesystem::temp_directory_path() / "drXXXXXX").string();
  if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
  path_ = tmpl;
  if (chdir(path_.c_str()) != 0) throw std::runtime_error("chdir failed");
}

ScratchDir::~ScratchDir() {
  if (chdir(previous_.c_str()) != 0) {
    // Nothing sensible to do in a destructor; the removal below still uses absolute paths.
  }
  std::error_code ec;
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::add, ec);
  std::filesystem::remove_all(path_, ec);
}

void ScratchDir::write(const std::string& name, const std::string& bytes) const {
  std::ofstream out(path_ + "/" + name, std::ios::binary | std::ios::trunc);
  out << bytes;
}

int inChild(const std::function<int()>& body) {
  pid_t pid = ::fork();
  if (pid == 0) {
    int status = 100;
    try {
      status = body();
    } catch (...) {
      status = 99;
    }
    ::_exit(status);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string ScratchDir::read(const std::string& name) const {
  return readFile(path_ + "/" + name);
}

bool ScratchDir::exists(const std::string& name) const {
  struct stat st;
  return ::lstat((path_ + "/" + name).c_str(), &st) == 0;
}

std::vector<std::string> ScratchDir::entries() const {
  std::vector<std::string> names;
  if (DIR* d = opendir(path_.c_str())) {
    while (dirent* e = readdir(d)) {
      std::string n = e->d_name;
      if (n != "." && n != "..") names.push_back(n);
    }
    closedir(d);
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::string userName(unsigned uid) {
  const struct passwd* pw = ::getpwuid(uid);
  return pw ? std::string(pw->pw_name) : std::to_string(uid);
}

std::string inFolder(const std::string& folder, const std::string& line) {
  const std::string name = "doorrpt: ";
  return line.starts_with(name) ? name + folder + ": " + line.substr(name.size()) : line;
}

std::string offTerminal(const std::string& folder, const std::string& dosLines) {
  std::string lines;
  size_t at = 0;
  for (size_t end; (end = dosLines.find("\r\n", at)) != std::string::npos; at = end + 2)
    lines += "doscmd: " + folder + ": " + dosLines.substr(at, end - at) + "\n";
  return lines + dosLines.substr(at);  // the lines of a refused command line stay as they are
}

}  // namespace testing_support
