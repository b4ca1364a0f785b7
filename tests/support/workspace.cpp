/*
 * Gives each test a fresh folder under the system temp directory, named rip-test-, then the
 * process id, then a random number. When the Workspace ends, the folder and everything in it are
 * removed. write, read and entries all take names relative to that folder.
 */
#include "tests/support/workspace.h"

#include <random>
#include <stdexcept>
#include <system_error>

#include "tests/support/leftovers.h"

namespace rip_test {

Workspace::Workspace() {
  // A function-local static runs the sweep once per process, before the first folder is made.
  [[maybe_unused]] static const bool swept = (removeLeftoversOfEndedProcesses("rip-test-"), true);
  std::random_device random;
  const auto base = std::filesystem::temp_directory_path();
  const std::string stem = "rip-test-" + std::to_string(processId()) + "-";
  for (int attempt = 0; attempt < 100; ++attempt) {
    const auto candidate = base / (stem + std::to_string(random()));
    // create_directory returns false when the name already exists, so a clash just draws another
    // number; after 100 clashes construction throws.
    if (std::filesystem::create_directory(candidate)) {
      path_ = candidate;
      return;
    }
  }
  throw std::runtime_error("cannot create a temporary folder");
}

Workspace::~Workspace() {
  // A test may have taken away write permission; give it back to clean up.
  std::error_code error;
  // Every call here takes an error_code, so a failure is swallowed rather than thrown from the
  // destructor.
  for (const auto& entry : std::filesystem::recursive_directory_iterator(path_, error)) {
    if (entry.is_directory(error) && !entry.is_symlink(error)) {
      std::filesystem::permissions(entry.path(), std::filesystem::perms::owner_all,
                                   std::filesystem::perm_options::add, error);
    }
  }
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::add, error);
  std::filesystem::remove_all(path_, error);
}

void Workspace::write(const std::string& name, const fixture::Bytes& bytes) const {
  fixture::writeFile(path_ / name, bytes);
}

fixture::Bytes Workspace::read(const std::string& name) const {
  return fixture::readFile(path_ / name);
}

std::set<std::string> Workspace::entries() const {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(path_)) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

}  // namespace rip_test
