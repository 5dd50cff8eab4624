#pragma once

#include <exception>
#include <string>

namespace sayl {

// The hub a message names: "Hugging Face" for the public hub, else "the model hub at " + its
// host (and port), so a user who set REGISTRY_URL or MODEL_REGISTRY_URL sees the one they set.
std::string modelHubName(const std::string& hubBaseURL);

// What a failed model download tells the user: what failed, in plain words, and what to check
// next. `hubBaseURL` is the hub the download asked. The technical description stays in the log.
// Whatever of it the hub wrote (a name, a reason) shows with its control characters escaped.
std::string downloadFailureMessage(const std::exception_ptr& error, const std::string& hubBaseURL);

// The technical description of a failed download, for the log: the error's own text with its
// control characters escaped, since much of it may be the hub's.
std::string downloadFailureDescription(const std::exception_ptr& error);

}  // namespace sayl
