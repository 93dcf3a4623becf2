// The onboarding dialog is offered by at most one window per settings
// folder during one run of the program.
#pragma once

#include <string>

namespace onboarding {

// True for the first call with this folder in this process, false afterwards.
bool claim_first_run(const std::string& app_data_folder);

}  // namespace onboarding
