#include "vkos/vkos_trace.h"

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include <stdlib.h>
#include <unistd.h>

namespace {

std::vector<std::string> linesOf(const std::string& path)
{
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// One process, one trace file: chosen at the first line, appended to, each
// line whole and stamped with the monotonic clock.
TEST(VkosViewTrace, AppendsStampedWholeLinesToTheFileNamedAtTheFirstLine)
{
    char dir[] = "/tmp/vkos-trace-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string path = std::string(dir) + "/view.trace";
    {
        std::ofstream earlier(path);
        earlier << "earlier line\n";
    }
    ASSERT_EQ(setenv("VK_VIEW_TRACE", path.c_str(), 1), 0);
    vkos::viewTrace("cell", "player %d shown at %d,%d", 3, 10, 20);
    // Later changes of the variable do not move the trace.
    ASSERT_EQ(setenv("VK_VIEW_TRACE", (std::string(dir) + "/other.trace").c_str(), 1), 0);
    const std::string longText(600, 'x');
    std::thread other([&] {
        for (int i = 0; i < 50; ++i)
            vkos::viewTrace("engine", "view %d %s", i, longText.c_str());
    });
    for (int i = 0; i < 50; ++i)
        vkos::viewTrace("cell", "resized to %dx%d", i, i);
    other.join();

    // Line-buffered: everything is in the file without a close.
    const std::vector<std::string> lines = linesOf(path);
    ASSERT_EQ(lines.size(), 102u);
    EXPECT_EQ(lines[0], "earlier line");
    const std::regex stamped(R"(^(\d+)\.(\d{3}) (cell|engine) (.*)$)");
    std::smatch m;
    ASSERT_TRUE(std::regex_match(lines[1], m, stamped)) << lines[1];
    EXPECT_EQ(m[3], "cell");
    EXPECT_EQ(m[4], "player 3 shown at 10,20");
    // Each writer's own lines in the order of its clock.
    double last[2] = {0, 0};
    int engine = 0;
    for (size_t i = 1; i < lines.size(); ++i) {
        ASSERT_TRUE(std::regex_match(lines[i], m, stamped)) << "line " << i << ": " << lines[i];
        const double at = std::stod(m[1].str() + "." + m[2].str());
        const int writer = m[3] == "engine" ? 1 : 0;
        EXPECT_GE(at, last[writer]) << "line " << i;
        last[writer] = at;
        if (writer == 1) {
            ++engine;
            // The text is cut, the line still whole.
            EXPECT_EQ(m[4].length(), 511u);
        }
    }
    EXPECT_EQ(engine, 50);
    EXPECT_EQ(access((std::string(dir) + "/other.trace").c_str(), F_OK), -1);
}

} // namespace
