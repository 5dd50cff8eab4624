#include "engine/asr/offline/forms/cua_s1_forms_package.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <string>
#include <system_error>

#include "engine/asr/offline/forms/cua_s1_forms_error.h"

namespace corvane {
namespace {

namespace fs = std::filesystem;

struct FormsCopyBudget {
  const CuaS1FormsPackage::Limits& limits;
  std::int64_t entries = 0;
  std::int64_t bytes = 0;
};

CuaS1FormsError formsPackageTooLarge() {
  return CuaS1FormsError::invalidModel("Package is larger than a model can be");
}

// Closes a descriptor when it goes out of scope.
struct FormsDescriptor {
  int fd = -1;
  ~FormsDescriptor() {
    if (fd >= 0) ::close(fd);
  }
};

[[noreturn]] void throwFormsSystemError(const fs::path& path) {
  throw fs::filesystem_error("Cannot copy", path, std::error_code(errno, std::generic_category()));
}

// Copies a regular file's bytes while the budget lasts: a file may grow, or claim no size at
// all, while it is read.
void copyFormsFile(const fs::path& source, const fs::path& destination, FormsCopyBudget& budget) {
  FormsDescriptor in{::open(source.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK)};
  if (in.fd < 0) throwFormsSystemError(source);
  FormsDescriptor out{
      ::open(destination.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600)};
  if (out.fd < 0) throwFormsSystemError(destination);
  std::array<char, 1 << 16> buffer;
  for (;;) {
    const ssize_t got = ::read(in.fd, buffer.data(), buffer.size());
    if (got < 0) {
      if (errno == EINTR) continue;
      throwFormsSystemError(source);
    }
    if (got == 0) return;
    budget.bytes += got;
    if (budget.bytes > budget.limits.maxBytes) throw formsPackageTooLarge();
    for (ssize_t written = 0; written < got;) {
      const ssize_t put =
          ::write(out.fd, buffer.data() + written, static_cast<size_t>(got - written));
      if (put < 0) {
        if (errno == EINTR) continue;
        throwFormsSystemError(destination);
      }
      written += put;
    }
  }
}

void copyFormsEntry(const fs::path& source, const fs::path& destination,
                    const std::set<fs::path>& visited, int depth, FormsCopyBudget& budget) {
  if (++budget.entries > budget.limits.maxEntries || depth > budget.limits.maxDepth) {
    throw formsPackageTooLarge();
  }
  const fs::path resolved = fs::canonical(source);
  const fs::file_status status = fs::status(resolved);
  if (fs::is_regular_file(status)) {
    copyFormsFile(resolved, destination, budget);
    return;
  }
  if (!fs::is_directory(status)) {
    throw CuaS1FormsError::invalidModel(
        "Package contains an entry that is neither a file nor a "
        "folder");
  }
  if (visited.contains(resolved)) {
    throw CuaS1FormsError::invalidModel("Package contains a symbolic-link cycle");
  }
  std::set<fs::path> branch = visited;
  branch.insert(resolved);
  fs::create_directory(destination);
  for (const fs::directory_entry& entry : fs::directory_iterator(resolved)) {
    // A listed name is one component, so the copy stays inside `destination`.
    copyFormsEntry(entry.path(), destination / entry.path().filename(), branch, depth + 1, budget);
  }
}

bool containsLink(const fs::path& folder) {
  std::error_code error;
  fs::recursive_directory_iterator walk(folder, error);
  if (error) return false;
  for (const fs::recursive_directory_iterator end; walk != end; walk.increment(error)) {
    if (error) return false;
    std::error_code linkError;
    if (walk->is_symlink(linkError)) return true;
  }
  return false;
}

fs::path makePrivateTemporaryFolder() {
  std::string pattern = (fs::temp_directory_path() / "sayl-forms-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) throwFormsSystemError(pattern);
  return pattern;
}

}  // namespace

void CuaS1FormsPackage::copyResolvingLinks(const fs::path& source, const fs::path& destination,
                                           const std::set<fs::path>& visited,
                                           const Limits& limits) {
  FormsCopyBudget budget{limits};
  copyFormsEntry(source, destination, visited, 0, budget);
}

CuaS1FormsPackage CuaS1FormsPackage::prepare(const fs::path& url) { return prepare(url, {}); }

CuaS1FormsPackage CuaS1FormsPackage::prepare(const fs::path& url, const Limits& limits) {
  const fs::path resolved = fs::weakly_canonical(url);
  if (!containsLink(resolved)) return {resolved, std::nullopt};
  const fs::path temporary = makePrivateTemporaryFolder();
  const fs::path destination = temporary / resolved.filename();
  try {
    copyResolvingLinks(resolved, destination, {}, limits);
  } catch (...) {
    std::error_code ignored;
    fs::remove_all(temporary, ignored);
    throw;
  }
  return {destination, temporary};
}

void CuaS1FormsPackage::removeTemporaryDirectory() const {
  if (!temporaryDirectory) return;
  std::error_code ignored;
  fs::remove_all(*temporaryDirectory, ignored);
}

}  // namespace corvane
