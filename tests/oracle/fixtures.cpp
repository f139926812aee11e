/*
 * Finds the fixture databases by walking three folders under the data root, attaches a password
 * where the file name calls for one, and turns each path into a name that gtest accepts for a
 * parameterized test.
 */
#include "tests/oracle/fixtures.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

namespace oracle {

std::vector<Fixture> AllFixtures() {
  namespace fs = std::filesystem;
  const fs::path root = TAVI_TEST_DATA_DIR;
  std::vector<Fixture> fixtures;
  for (const char* folder : {"access", "tavi", "tavi-1041"}) {
    for (const auto& entry : fs::recursive_directory_iterator(root / folder)) {
      if (entry.path().extension() != ".mdb") continue;
      Fixture fixture{entry.path().string(), std::nullopt};
      const std::string name = entry.path().filename().string();
      if (name.find("with-password") != std::string::npos) fixture.password = "password";
      if (name == "tavi-v5-password.mdb") fixture.password = "pass;word\"1";
      fixtures.push_back(std::move(fixture));
    }
  }
  // Directory iteration order is unspecified; sorting keeps the parameter order the same between
  // runs.
  std::sort(fixtures.begin(), fixtures.end(),
            [](const Fixture& a, const Fixture& b) { return a.path < b.path; });
  return fixtures;
}

std::string FixtureTestName(const Fixture& fixture) {
  const std::string root = TAVI_TEST_DATA_DIR;
  // The extra 1 skips the slash after the root, so access/V2003/testV2003.mdb ends up as
  // access_V2003_testV2003.
  std::string name = fixture.path.substr(root.size() + 1);
  name = name.substr(0, name.size() - 4);  // ".mdb"
  for (char& c : name) {
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  }
  return name;
}

}  // namespace oracle
