// The update-helper program: one session (broker, elevated stager or
// worker) per run, chosen by the command line.
#include <cstdio>
#include <string>
#include <vector>

#include "nuv_windows_update/helper.h"
#include "platform/update_os/update_os.h"

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    auto env = helper::Environment::built_in(platform::update_os::system_services());
    auto result = helper::run(args, env);
    if (result) return 0;
    std::fprintf(stderr, "NUV updater: %s\n", result.error().c_str());
    return 1;
}
