// What every accepted release must satisfy, whichever fuzzer produced it.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "nuv_windows_update/signed_manifest.h"
#include "update_fuzz_context.h"
#include "fuzz/check.h"

namespace update_fuzz {

using nuv_fuzz::check;


inline void check_outcome(std::string_view envelope, const signed_manifest::CheckResult& result) {
  if (!result) {
    check(!result.error().text().empty(), "a refusal without a reason");
    return;
  }
  if (!result->has_value()) return;
  const signed_manifest::VerifiedUpdate& update = **result;
  check(update.envelope == envelope, "the accepted envelope is not the bytes checked");
  check(platform::base::compare_precedence(context().current_version, update.version) < 0,
        "an accepted release is not newer");
  check(update.artifact_url.scheme == "https" && update.artifact_url.origin() == context().trusted_origin.origin(),
        "an accepted artifact is off the trusted origin");
  check(update.sha256.size() == 64, "an accepted digest is not 64 digits");
  check(update.size_bytes > 0, "an accepted artifact is empty");
  check(update.expires_at > kNow, "an accepted release has expired");
  check(signed_manifest::verify_envelope(context(), envelope, kNow) == result, "a second check disagrees");
}

}  // namespace update_fuzz
