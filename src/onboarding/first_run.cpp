/*
 * Inserting into a process-wide set under a mutex tells the first caller from later ones.
 */
#include "onboarding/first_run.h"

#include <mutex>
#include <set>

namespace onboarding {

bool claim_first_run(const std::string& app_data_folder) {
    static std::mutex mutex;
    static std::set<std::string> claimed;
    std::lock_guard lock(mutex);
    return claimed.insert(app_data_folder).second;
}

}  // namespace onboarding
