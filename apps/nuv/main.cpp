// The editor program. Started with "diff" as its first argument it runs the
// Markdown diff command and exits without opening a window.
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "markdown_diff/markdown_diff.h"
#include "platform/os/memory.h"

int main(int argc, char** argv) {
    platform::os::tune_allocator_for_documents();
    if (argc >= 2 && std::string_view(argv[1]) == "diff") {
        const std::vector<std::string> arguments(argv + 2, argv + argc);
        auto result = markdown_diff::run_diff_command(arguments);
        if (result) return *result;
        std::fflush(stdout);
        std::fwrite(result.error().data(), 1, result.error().size(), stderr);
        std::fputc('\n', stderr);
        std::fflush(stderr);
        return 2;
    }
    return 0;
}
