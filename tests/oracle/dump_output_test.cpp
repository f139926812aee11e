// `jet dump FILE` of every fixture prints exactly the bytes recorded in
// dump_digests.txt: the length and FNV-1a hash of its standard output and its
// exit status. Faster formatting must not change a byte of the output; a line
// that differs names the fixture, whose output can then be compared with the
// one an earlier build prints.
#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/oracle/run_command.h"

namespace oracle {
namespace {

uint64_t Fnv1a64(const std::string& bytes) {
  uint64_t hash = 0xcbf29ce484222325;
  for (const char c : bytes) {
    hash ^= static_cast<uint8_t>(c);
    hash *= 0x100000001b3;
  }
  return hash;
}

std::string DigestLine(const std::string& fixture, const CommandResult& result) {
  char hash[17];
  std::snprintf(hash, sizeof hash, "%016" PRIx64, Fnv1a64(result.out));
  return fixture + " " + std::to_string(result.exit_status) + " " +
         std::to_string(result.out.size()) + " " + hash;
}

TEST(DumpOutputTest, EveryFixtureDumpsTheRecordedBytes) {
  std::ifstream digests(DUMP_DIGESTS_FILE);
  ASSERT_TRUE(digests) << "cannot read " << DUMP_DIGESTS_FILE;
  std::string expected;
  int fixtures = 0;
  while (std::getline(digests, expected)) {
    if (expected.empty()) continue;
    const std::string fixture = expected.substr(0, expected.find(' '));
    const std::vector<std::string> argv{JET_PROGRAM, "dump",
                                        std::string(TAVI_TEST_DATA_DIR) + "/" + fixture};
    // Without a password the encrypted fixtures fail the same way each time.
    const CommandResult result = RunCommand(argv, {{"JET_PASSWORD", ""}});
    EXPECT_EQ(DigestLine(fixture, result), expected) << Describe(argv, result);
    ++fixtures;
  }
  EXPECT_GT(fixtures, 0);
}

}  // namespace
}  // namespace oracle
