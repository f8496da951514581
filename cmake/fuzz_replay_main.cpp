// Replays fuzzer inputs (files or folders of files) through the fuzz entry
// point when the tree is not built with libFuzzer.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

static int runFile(const std::filesystem::path& p)
{
    std::ifstream in(p, std::ios::binary);
    std::vector<char> buf((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(buf.data()), buf.size());
    return 1;
}

int main(int argc, char** argv)
{
    int n = 0;
    for (int i = 1; i < argc; ++i) {
        std::filesystem::path p(argv[i]);
        if (std::filesystem::is_directory(p)) {
            for (const auto& e : std::filesystem::recursive_directory_iterator(p))
                if (e.is_regular_file())
                    n += runFile(e.path());
        } else if (std::filesystem::exists(p)) {
            n += runFile(p);
        }
    }
    // Empty input is always a case worth running.
    LLVMFuzzerTestOneInput(nullptr, 0);
    // stderr: a target may have sent stdout to /dev/null.
    std::fprintf(stderr, "replayed %d inputs\n", n);
    return 0;
}
