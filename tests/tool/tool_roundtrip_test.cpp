// The zarn tool on the S&P 500 file: every number it writes reads back to the
// bits of the batch call.
#include <zarn.hpp>

#include <charconv>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace zarn::test {
namespace {

// Runs the tool through the shell and returns its standard output, or an empty string when popen
// fails. The caller notices an empty result because read_last_two then finds no header line.
std::string run_tool(const std::string& args) {
    const std::string command = std::string("\"") + ZARN_TOOL + "\" " + args;
    std::FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return {};
    std::string out;
    char buffer[1 << 16];
    std::size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, got);
    EXPECT_EQ(pclose(pipe), 0) << command;
    return out;
}

// The last two fields of each data line, as floats.
void read_last_two(const std::string& csv, std::vector<float>& vel, std::vector<float>& acc) {
    std::istringstream lines(csv);
    std::string line;
    std::getline(lines, line);
    EXPECT_TRUE(line.ends_with(",avg_vel,avg_acc")) << line;
    while (std::getline(lines, line)) {
        const std::size_t a = line.rfind(',');
        const std::size_t v = line.rfind(',', a - 1);
        float x = 0.0f, y = 0.0f;
        const auto rv = std::from_chars(line.data() + v + 1, line.data() + a, x);
        const auto ra = std::from_chars(line.data() + a + 1, line.data() + line.size(), y);
        ASSERT_TRUE(rv.ec == std::errc() && ra.ec == std::errc()) << line;
        vel.push_back(x);
        acc.push_back(y);
    }
}

TEST(Tool, Sp500OutputReadsBackToTheBatchBits) {
    const auto closes = sp500_closes();
    if (!closes) GTEST_SKIP() << "sp500-2000.csv not found in " ZARN_TEST_DATA_DIR;
    for (const auto& [length, smooth] : {std::pair{14, 5}, std::pair{1, 1}, std::pair{50, 30}}) {
        // The path goes inside double quotes so that the shell keeps a data folder with spaces as
        // one argument.
        const std::string csv = run_tool("--empty marker --length " + std::to_string(length) +
                                         " --smooth " + std::to_string(smooth) + " \"" +
                                         ZARN_TEST_DATA_DIR "/sp500-2000.csv\"");
        // Fresh vectors for each setting, since read_last_two appends.
        std::vector<float> vel, acc;
        read_last_two(csv, vel, acc);
        EXPECT_TRUE(same_series(avg_vel(*closes, length, smooth), vel)) << length << "/" << smooth;
        EXPECT_TRUE(same_series(avg_acc(*closes, length, smooth), acc)) << length << "/" << smooth;
    }
}

}  // namespace
}  // namespace zarn::test
